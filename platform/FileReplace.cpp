#include "platform/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/Paths.h"

namespace platform {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
std::atomic<unsigned> gTempCounter {0};

std::string systemReason(int error) { return std::strerror(error); }

/// Creates a fresh file beside `path` that no other writer can be using; returns its descriptor.
int createTemporary(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            const std::string folder = parentPath(path);
            throw std::runtime_error("cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                                     systemReason(errno));
        }
    }
    throw std::runtime_error("cannot create a temporary file beside " + path);
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& tempPath) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot write " + tempPath + ": " + systemReason(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}
}  // namespace

void replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string tempPath;
    int fd = createTemporary(path, tempPath);
    try {
        writeAll(fd, bytes.data(), bytes.size(), tempPath);
        // On disk before the rename, so a crash cannot leave the new name with missing content.
        if (::fsync(fd) != 0) throw std::runtime_error("cannot write " + tempPath + ": " + systemReason(errno));
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) throw std::runtime_error("cannot write " + tempPath + ": " + systemReason(errno));
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tempPath.c_str());
        throw;
    }
    try {
        if (tBeforeReplace) tBeforeReplace(tempPath);
        if (std::rename(tempPath.c_str(), path.c_str()) != 0)
            throw std::runtime_error("cannot replace " + path + ": " + systemReason(errno));
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
}

void replaceFileContents(const std::string& path, std::span<const char> bytes) {
    replaceFileContents(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size()));
}

ScopedBeforeReplace::ScopedBeforeReplace(std::function<void(const std::string&)> hook)
    : m_previous(std::move(tBeforeReplace)) {
    tBeforeReplace = std::move(hook);
}

ScopedBeforeReplace::~ScopedBeforeReplace() { tBeforeReplace = std::move(m_previous); }

}  // namespace platform
