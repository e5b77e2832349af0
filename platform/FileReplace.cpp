#include "platform/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/MappedFile.h"
#include "platform/Text.h"

namespace platform {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
std::atomic<unsigned> gTempCounter {0};
constexpr std::string_view kTempMark = ".tmp";   // path + kTempMark + pid + "-" + counter
// As many links as the system follows in one path before it says ELOOP.
constexpr int kMostLinks = 40;

std::string systemReason(int error) { return std::strerror(error); }

[[noreturn]] void fail(FileReplaceError::Step step, const std::string& path, int error, const std::string& target = {}) {
    throw FileReplaceError(step, path, systemReason(error), error, target);
}

std::string whatOf(FileReplaceError::Step step, const std::string& path, const std::string& reason) {
    switch (step) {
        case FileReplaceError::Step::Create: {
            const std::filesystem::path file(path);
            const std::string folder = file.parent_path().string();
            return "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + " for " +
                   file.filename().string() + ": " + reason;
        }
        case FileReplaceError::Step::Write: return "cannot write " + path + ": " + reason;
        case FileReplaceError::Step::Replace: break;
    }
    return "cannot replace " + path + ": " + reason;
}

/// Creates a fresh file beside `target` that no other writer can be using; returns its descriptor.
/// It is private to its owner while it is written: the new file's permissions come at the commit.
int createTemporary(const std::string& path, const std::string& target, mode_t mode, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            const int error = errno;
            tempPath.clear();
            fail(FileReplaceError::Step::Create, path, error, target);
        }
    }
    tempPath.clear();
    throw FileReplaceError(FileReplaceError::Step::Create, path, "every temporary name is taken", 0, target);
}

// Writes everything or throws the system's reason, naming `path` (the file being replaced).
void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(FileReplaceError::Step::Write, path, errno);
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

FileReplaceError::FileReplaceError(Step step, std::string path, std::string reason, int code, std::string target)
    : std::runtime_error(whatOf(step, step == Step::Create && !target.empty() ? target : path, reason)),
      m_step(step),
      m_path(std::move(path)),
      m_target(target.empty() ? m_path : std::move(target)),
      m_reason(std::move(reason)),
      m_code(code) {}

std::string followedLinks(const std::string& path) {
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // Whatever cannot be looked at is left to the steps that use it, which say why.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (links == 0) return at;
            // Named in messages: "/home/u/dotfiles/x.ini", not "/home/u/.config/k/../../dotfiles/x.ini".
            std::error_code ec;
            const std::filesystem::path plain = std::filesystem::weakly_canonical(at, ec);
            return ec ? at : plain.string();
        }
        if (links == kMostLinks) fail(FileReplaceError::Step::Replace, path, ELOOP);
        std::error_code ec;
        const std::filesystem::path named = std::filesystem::read_symlink(at, ec);
        if (ec) return at;
        // A relative link is read from the folder that holds it.
        at = (std::filesystem::path(at).parent_path() / named).string();
    }
}

FileReplacement::FileReplacement(std::string path) : m_path(std::move(path)), m_target(followedLinks(m_path)) {
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw FileReplaceError(FileReplaceError::Step::Replace, m_path, whyNotRegularFile(m_target), 0);
        // A file its user may not write is not replaced behind their back because its folder may be
        // written. Asked with the rights the process acts with, as the open of the file would be.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) fail(FileReplaceError::Step::Replace, m_path, errno);
        m_replacing = true;
        m_mode = st.st_mode & 07777;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    } else if (errno != ENOENT) {
        // Its folder cannot be searched, or a part of its path is no folder: nothing can be made there.
        fail(FileReplaceError::Step::Create, m_path, errno, m_target);
    }
    // A new file takes 0666 less the umask at its creation; the copy of one that exists is kept to
    // its owner until it takes that file's permissions.
    m_fd = createTemporary(m_path, m_target, m_replacing ? 0600 : 0666, m_tempPath);
}

FileReplacement::~FileReplacement() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

void FileReplacement::write(std::string_view bytes) {
    if (m_fd < 0) throw std::logic_error("a write after the commit of " + m_path);
    if (m_pending.size() + bytes.size() > kBlockBytes) flush();
    if (bytes.size() >= kBlockBytes) writeAll(m_fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), m_path);
    else m_pending += bytes;
}

void FileReplacement::flush() {
    writeAll(m_fd, reinterpret_cast<const std::uint8_t*>(m_pending.data()), m_pending.size(), m_path);
    m_pending.clear();
}

void FileReplacement::commit() {
    if (m_fd < 0) throw std::logic_error("a second commit of " + m_path);
    flush();
    if (m_replacing) {
        // The owner first: a change of owner takes the set-user-ID bits away. Only the administrator
        // may give a file away; a user's copy keeps the group where the user is in it, else it stays
        // the user's own, which the permissions below still guard.
        const bool owned = ::fchown(m_fd, m_uid, m_gid) == 0 || ::fchown(m_fd, static_cast<uid_t>(-1), m_gid) == 0;
        static_cast<void>(owned);
        if (::fchmod(m_fd, m_mode) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    }
    // On disk before the rename, so a crash cannot leave the new name with missing content.
    if (::fsync(m_fd) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    if (tBeforeReplace) tBeforeReplace(m_tempPath);
    if (std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) fail(FileReplaceError::Step::Replace, m_path, errno);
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
    std::string target = path;
    try {
        target = followedLinks(path);
    } catch (const FileReplaceError&) {
        return found;   // a link loop: no replacement of it ever began
    }
    const std::filesystem::path file(target);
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
