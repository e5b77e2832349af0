/*
 * Fills a FileStamp from stat or fstat, by path or by descriptor; a failed look gives one not
 * present.
 */
#include "platform/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileStamp stampOf(const struct stat& st) {
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? stampOf(st) : FileStamp{};
}

FileStamp stampOfOpened(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return stampOf(st);
    // The name may have passed to a FIFO or a terminal since the stat, hence O_NONBLOCK and
    // O_NOCTTY.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ENOENT: removed since the stat. Otherwise, as without read permission, the stat's answer
    // stands.
    if (fd < 0) return errno == ENOENT ? FileStamp{} : stampOf(st);
    const FileStamp stamp = stampOfOpen(fd);
    ::close(fd);
    return stamp;
}

FileStamp stampOfOpen(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp{};
}

}  // namespace platform
