#pragma once
// Tests of what a user is told about a file they may not read run where the tests run as root too
// (a build machine, a container): for its lifetime a ScopedFilePermissions holds the calling thread
// to files' permissions as any user is.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrum_test {

/// Sets aside, for the calling thread, the administrator's power to read, write and search every
/// file whatever its permissions (the capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, which
/// Linux keeps per thread), and gives it back at the end. A user without that power: no change.
class ScopedFilePermissions {
public:
    ScopedFilePermissions() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0) return;
        __user_cap_data_struct held[2] = {m_saved[0], m_saved[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &header, held) == 0;
    }
    ~ScopedFilePermissions() {
        if (!m_changed) return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

}  // namespace kestrum_test
