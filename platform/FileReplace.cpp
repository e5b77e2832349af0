#include "platform/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace platform {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
std::atomic<unsigned> gTempCounter {0};
constexpr std::string_view kTempMark = ".tmp";   // path + kTempMark + pid + "-" + counter

std::string systemReason(int error) { return std::strerror(error); }

/// Creates a fresh file beside `path` that no other writer can be using; returns its descriptor.
int createTemporary(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter++);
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

constexpr std::size_t kBlockBytes = 1 << 20;

// The process number in a temporary file's name after its file's name (".tmp<pid>-<n>"); 0 when
// the rest is not of that form.
int pidOfTemporary(std::string_view rest) {
    if (!rest.starts_with(kTempMark)) return 0;
    rest.remove_prefix(kTempMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = rest.substr(0, dash), counter = rest.substr(dash + 1);
    const auto digits = [](std::string_view t) { return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos; };
    if (!digits(pid) || !digits(counter)) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
    return ec == std::errc() && end == pid.data() + pid.size() && value > 0 ? value : 0;
}

// Whether a process of this number runs (or cannot be told not to: only "no such process" says so).
bool processRuns(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }
}  // namespace

FileReplacement::FileReplacement(std::string path) : m_path(std::move(path)) { m_fd = createTemporary(m_path, m_tempPath); }

FileReplacement::~FileReplacement() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

void FileReplacement::write(std::string_view bytes) {
    if (m_fd < 0) throw std::logic_error("a write after the commit of " + m_path);
    if (m_pending.size() + bytes.size() > kBlockBytes) flush();
    if (bytes.size() >= kBlockBytes) writeAll(m_fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), m_tempPath);
    else m_pending += bytes;
}

void FileReplacement::flush() {
    writeAll(m_fd, reinterpret_cast<const std::uint8_t*>(m_pending.data()), m_pending.size(), m_tempPath);
    m_pending.clear();
}

void FileReplacement::commit() {
    if (m_fd < 0) throw std::logic_error("a second commit of " + m_path);
    flush();
    // On disk before the rename, so a crash cannot leave the new name with missing content.
    if (::fsync(m_fd) != 0) throw std::runtime_error("cannot write " + m_tempPath + ": " + systemReason(errno));
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) throw std::runtime_error("cannot write " + m_tempPath + ": " + systemReason(errno));
    if (tBeforeReplace) tBeforeReplace(m_tempPath);
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        throw std::runtime_error("cannot replace " + m_path + ": " + systemReason(errno));
    m_tempPath.clear();
}

void replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    FileReplacement replacement(path);
    replacement.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    replacement.commit();
}

void replaceFileContents(const std::string& path, std::span<const char> bytes) {
    replaceFileContents(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size()));
}

std::vector<AbandonedTemporary> removeAbandonedTemporaries(const std::string& path) {
    std::vector<AbandonedTemporary> found;
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    if (name.empty()) return found;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() <= name.size() || !istartsWith(entry, name)) continue;
        const int pid = pidOfTemporary(std::string_view(entry).substr(name.size()));
        std::error_code statEc;
        if (pid == 0 || !std::filesystem::is_regular_file(it->symlink_status(statEc)) || processRuns(pid)) continue;
        AbandonedTemporary left{it->path().string(), pid, {}};
        if (::unlink(left.path.c_str()) != 0) left.error = systemReason(errno);
        found.push_back(std::move(left));
    }
    return found;
}

ScopedBeforeReplace::ScopedBeforeReplace(std::function<void(const std::string&)> hook)
    : m_previous(std::move(tBeforeReplace)) {
    tBeforeReplace = std::move(hook);
}

ScopedBeforeReplace::~ScopedBeforeReplace() { tBeforeReplace = std::move(m_previous); }

}  // namespace platform
