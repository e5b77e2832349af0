#include "platform/MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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
    if (::stat(path.c_str(), &st) != 0) return systemReason(errno);
    return typeProblem(st.st_mode);
}

std::unique_ptr<MappedFile> MappedFile::open(const std::string& path, std::string* why) {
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
    }
    ::close(fd);  // the mapping stays valid without the descriptor
    return f;
}

void MappedFile::release(std::size_t offset) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = std::min(offset, m_size) / page * page;
    // The mapping is private and never written: dropped pages come back from the file unchanged.
    if (bytes > 0) ::madvise(const_cast<std::uint8_t*>(m_data), bytes, MADV_DONTNEED);
}

MappedFile::~MappedFile() {
    if (m_data) ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

}  // namespace platform
