#include "platform/MappedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileWatch.h"

namespace platform {

namespace {

// The mappings a read of a cut file is caught in. The signal handler walks them as they stand, so
// each is a pair of atomics, set before the mapping is read and cleared before it is unmapped.
struct Guard {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> cut{false};
};
constexpr int kGuards = 4096;
Guard g_guards[kGuards];
struct sigaction g_previous {};
std::uintptr_t g_pageMask = 0;

// A page of a guarded mapping past its file's end becomes a page of zeros, and the read goes on.
// Any other SIGBUS goes where it went before: the handler installed earlier (the sanitizers'), else
// the system's end of the program.
void onBusError(int sig, siginfo_t* info, void* context) {
    // Only the kernel's fault of a page that has no file behind it names an address.
    const auto at = info->si_code == BUS_ADRERR ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    for (Guard& g : g_guards) {
        if (at == 0) break;
        const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= g.end.load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(at & g_pageMask);
        if (::mmap(page, ~g_pageMask + 1, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            g.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
    } else if ((g_previous.sa_flags & SA_SIGINFO) == 0 && g_previous.sa_handler != SIG_DFL &&
               g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
    } else {
        // Ended as the system ends it: a faulting read would fault again on return, but a bus error
        // sent by a process (raise, kill) would not, so it is sent again, to be taken on return.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
}

// A place for the mapping [data, data + size), the handler installed first; -1 when all are taken.
int guardMapping(const std::uint8_t* data, std::size_t size) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageMask = ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
    for (int i = 0; i < kGuards; ++i) {
        bool expected = false;
        if (!g_guards[i].taken.compare_exchange_strong(expected, true)) continue;
        g_guards[i].cut.store(false);
        g_guards[i].end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
        g_guards[i].begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        return i;
    }
    return -1;
}

void unguard(int i) {
    if (i < 0) return;
    g_guards[i].begin.store(0, std::memory_order_release);
    g_guards[i].end.store(0, std::memory_order_release);
    g_guards[i].taken.store(false, std::memory_order_release);
}

// The reason a file of this type is not read; "" for a regular file.
std::string typeProblem(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    const std::string_view kind = specialFileKind(mode);
    return kind.empty() ? std::string("Not a regular file") : "Not a regular file (" + std::string(kind) + ")";
}

std::string systemReason(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

std::string_view specialFileKind(unsigned mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return {};
}

std::string whyNotRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link loop answers ELOOP here rather than at the open.
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // A link whose file is gone stands there: it is said, not taken for a name without a file.
        if (error == ENOENT)
            if (std::string link = whatStandsAt(path); !link.empty()) return link;
        return systemReason(error);
    }
    return typeProblem(st.st_mode);
}

std::string whatStandsAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) {
            const int error = errno;
            if (error == ELOOP) return "a link loop";
            if (error != ENOENT && error != ENOTDIR) return {};
            std::string named(4096, '\0');
            const ssize_t n = ::readlink(path.c_str(), named.data(), named.size());
            named.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return named.empty() ? std::string("a link to nothing") : "a link to nothing (it names " + named + ")";
        }
        st = target;
    }
    if (S_ISDIR(st.st_mode)) return "a folder";
    return std::string(specialFileKind(st.st_mode));
}

std::unique_ptr<MappedFile> MappedFile::open(const std::string& path, std::string* why, FileWatch* watch) {
    const auto refuse = [&](std::string reason) -> std::unique_ptr<MappedFile> {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    // The type is checked before the open: opening a FIFO for reading waits for a writer.
    if (std::string problem = whyNotRegularFile(path); !problem.empty()) return refuse(std::move(problem));
    // Should the path have been replaced by a FIFO since, O_NONBLOCK keeps the open from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(systemReason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(systemReason(error));
    }
    if (std::string problem = typeProblem(st.st_mode); !problem.empty()) {
        ::close(fd);
        return refuse(std::move(problem));
    }
    std::unique_ptr<MappedFile> f(new MappedFile);
    f->m_path = path;
    f->m_size = static_cast<std::size_t>(st.st_size);
    if (f->m_size > 0) {
        void* p = ::mmap(nullptr, f->m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            return refuse(systemReason(error));
        }
        f->m_data = static_cast<const std::uint8_t*>(p);
        f->m_guard = guardMapping(f->m_data, f->m_size);
        if (f->m_guard < 0) {
            // Unguarded, a file cut short under a read would end the program: it is read unmapped.
            ::close(fd);
            return refuse(std::strerror(EMFILE));
        }
    }
    if (watch) *watch = FileWatch::ofOpen(fd, path);
    ::close(fd);  // the mapping stays valid without the descriptor
    return f;
}

void MappedFile::release(std::size_t offset) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = std::min(offset, m_size) / page * page;
    // The mapping is private and never written: dropped pages come back from the file unchanged.
    if (bytes > 0) ::madvise(const_cast<std::uint8_t*>(m_data), bytes, MADV_DONTNEED);
}

bool MappedFile::cutUnderRead() const {
    return m_guard >= 0 && g_guards[m_guard].cut.load(std::memory_order_acquire);
}

MappedFile::~MappedFile() {
    unguard(m_guard);
    if (m_data) ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

}  // namespace platform
