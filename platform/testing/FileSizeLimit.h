#pragma once
// A full disk made real for a test: while a ScopedFileSizeLimit lives, no file of this process may
// grow past a given size, and a write that would is refused with EFBIG ("File too large") as a full
// disk refuses one with ENOSPC, instead of the process being killed by SIGXFSZ. Writers under test
// then fail at a real system call, at the byte where the limit falls.
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace kestrum_test {

/// The limit is the process's: hold one only while the code under test writes, on one thread.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_savedAction);
        const rlim_t wanted = m_saved.rlim_max == RLIM_INFINITY || bytes < m_saved.rlim_max ? bytes : m_saved.rlim_max;
        const rlimit limit{wanted, m_saved.rlim_max};
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    /// Whether the limit holds (a test that needs it fails when it does not).
    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    struct sigaction m_savedAction {};
    bool m_active = false;
};

}  // namespace kestrum_test
