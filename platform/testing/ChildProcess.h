#pragma once
// A piece of work run in a process of its own, where a test may take another user's identity
// without changing its own.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kestrum_test {

/// Runs `work` in a child process and returns the text it returned ("no pipe" when none could be
/// made); waits for the child.
inline std::string inAChildProcess(const std::function<std::string()>& work) {
    int said[2];
    if (::pipe(said) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        const std::string text = work();
        const bool written = ::write(said[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(said[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

}  // namespace kestrum_test
