#pragma once
// Starts a program of a test's with its standard output and error both in one log file, as a
// user's terminal would hold them, so the test can read what it said.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrum_test {

/// Starts `argv` (its first entry the program's path) with the environment `env`, writing its
/// output into `log`, made anew or, with `append`, added to. Returns posix_spawn's answer (0 when
/// it started) and the process id in `pid`.
inline int spawnLogged(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log,
                       bool append, pid_t& pid) {
    std::vector<char*> a, v;
    for (auto& s : argv) a.push_back(s.data());
    for (auto& s : env) v.push_back(s.data());
    a.push_back(nullptr);
    v.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid = 0;
    const int failed = ::posix_spawn(&pid, a[0], &io, nullptr, a.data(), v.data());
    posix_spawn_file_actions_destroy(&io);
    if (failed != 0) pid = 0;
    return failed;
}

}  // namespace kestrum_test
