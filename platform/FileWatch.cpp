#include "platform/FileWatch.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileWatch FileWatch::ofOpen(int fd, std::string path) {
    FileWatch w;
    w.m_path = std::move(path);
    if (fd < 0) return w;
    w.m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (w.m_fd >= 0) w.m_opened = stampOfOpen(w.m_fd);
    return w;
}

FileWatch FileWatch::of(const std::string& path) {
    // O_NONBLOCK: a FIFO put in the file's place keeps the open from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    FileWatch w = ofOpen(fd, path);
    if (fd >= 0) ::close(fd);
    return w;
}

FileWatch::~FileWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

FileWatch::FileWatch(FileWatch&& other) noexcept { *this = std::move(other); }

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
    if (this == &other) return *this;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    m_opened = other.m_opened;
    m_path = std::move(other.m_path);
    other.m_fd = -1;
    return *this;
}

bool FileWatch::changed() const {
    if (m_fd < 0) return false;
    const FileStamp now = stampOfOpen(m_fd);
    // The change time moves with a rename or a removed link too: only the size and the last write
    // tell that what the file holds changed.
    return !now.present || now.size != m_opened.size || now.modified != m_opened.modified;
}

bool FileWatch::replaced() const {
    if (m_fd < 0) return false;
    return !stampOf(m_path).sameFile(m_opened);
}

}  // namespace platform
