#pragma once
// A machine busy on every core while it lives, as a build beside the tests or a shared CI machine
// is: processes of the test's own that only spin, ended with it (or with the test, however it ends).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace kestrum_test {

class BusyMachine {
public:
    /// `perCore` spinning processes a core.
    explicit BusyMachine(unsigned perCore = 2) {
        const unsigned loops = perCore * std::max(1u, std::thread::hardware_concurrency());
        const pid_t test = ::getpid();
        for (unsigned i = 0; i < loops; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != test) ::_exit(0);
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) m_loops.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (const pid_t pid : m_loops) ::kill(pid, SIGKILL);
        for (const pid_t pid : m_loops) ::waitpid(pid, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    /// How many spin.
    std::size_t loops() const { return m_loops.size(); }

private:
    std::vector<pid_t> m_loops;
};

}  // namespace kestrum_test
