#pragma once
// A piece of work run in a process of its own that is killed midway, as a user's kill ends a run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kestrum_test {

/// Runs `work` in a child process, which is killed with SIGKILL where `work` kills it (through
/// killThisProcess) or else as soon as it returns; waits for it and returns its process number,
/// which then no longer runs. Nothing of the child's unwinds: what it left on disk stays.
inline int runInAKilledProcess(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return pid;
}

/// Ends this process at once, as SIGKILL from outside would.
inline void killThisProcess() { ::kill(::getpid(), SIGKILL); }

}  // namespace kestrum_test
