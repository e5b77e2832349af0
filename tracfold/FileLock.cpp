/*
 * Opens a file and puts a lock on it in one call, so the caller gets either a locked descriptor or
 * none at all.
 */
#include "tracfold/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>


namespace TRACFOLD {

int openLocked(const std::string& path, LockKind kind) {
    const int flags = kind == LockKind::Shared ? O_RDONLY : O_RDWR | O_CREAT;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct flock lock {};
    lock.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however it grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // close may change errno, so the reason for the refused lock is put back afterwards.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace TRACFOLD
