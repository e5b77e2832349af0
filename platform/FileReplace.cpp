#include "platform/FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/DisplayText.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"

namespace platform {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
thread_local std::function<void(std::uint64_t)> tWritingInPlace;
std::atomic<unsigned> gTempCounter {0};
constexpr std::string_view kTempMark = ".tmp";   // path + kTempMark + pid + "-" + counter
// The old content of a file written over in place, kept beside it until the new content is whole
// there: path + kKeptMark + pid + "-" + counter. Never removed as a temporary is: should the
// process die midway, it is the only whole copy left.
constexpr std::string_view kKeptMark = ".old";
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

// The longest name a file may have in `folder` (NAME_MAX where the file system does not say).
std::size_t longestName(const std::filesystem::path& folder) {
    const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : std::size_t{NAME_MAX};
}

// The part of `name` that a file of ours beside it keeps before `suffix`: all of it where the two
// fit in a name of `most` bytes, else as much of its start as fits, cut between characters.
std::string_view namePartBefore(std::string_view name, std::size_t suffix, std::size_t most) {
    if (name.size() + suffix <= most) return name;
    return cutUtf8(name, most > suffix ? most - suffix : 0);
}

// `target` + `mark` + pid + "-" + counter, its name cut to what the folder takes.
std::string nameBeside(const std::string& target, std::string_view mark, unsigned counter) {
    const std::string suffix = std::string(mark) + std::to_string(::getpid()) + "-" + std::to_string(counter);
    const std::filesystem::path file(target);
    const std::string name = file.filename().string();
    const std::string_view kept = namePartBefore(name, suffix.size(), longestName(file.parent_path()));
    if (kept.size() == name.size()) return target + suffix;
    return (file.parent_path() / (std::string(kept) + suffix)).string();
}

/// Creates a fresh file beside `target` named with `mark` that no other writer can be using;
/// returns its descriptor. It is private to its owner while it is written: the new file's
/// permissions come at the commit. It stays locked while it is open, so that a process that finds
/// it can tell it is in use whichever machine writes it.
int createBeside(const std::string& path, const std::string& target, std::string_view mark, mode_t mode,
                 std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = nameBeside(target, mark, gTempCounter++);
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Where the file system has no locks, the process number alone tells.
            static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
            return fd;
        }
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

// The process number of `entry` when it is named as a temporary file of `name` (whatever the
// letter case), in a folder whose names hold at most `most` bytes; else 0. A name too long to take
// the mark after it whole is cut as nameBeside cuts it, and only that cut counts.
int pidOfTemporaryFor(std::string_view entry, std::string_view name, std::size_t most) {
    const std::size_t mark = entry.rfind(kTempMark);
    if (mark == std::string_view::npos) return 0;
    const std::string_view part = entry.substr(0, mark), rest = entry.substr(mark);
    const int pid = pidOfTemporary(rest);
    if (pid == 0 || part.empty()) return 0;
    const std::string_view expected = namePartBefore(name, rest.size(), most);
    return part.size() == expected.size() && iequals(part, expected) ? pid : 0;
}

// Whether a process of this number runs (or cannot be told not to: only "no such process" says so).
bool processRuns(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Reads from `from` at `offset` until `size` bytes went to `to` at the same offsets, calling `each`
// before every block with the bytes copied so far. Throws the system's reason naming `path`.
void copyBytes(int from, int to, std::uint64_t size, const std::string& path,
               const std::function<void(std::uint64_t)>& each = {}) {
    std::vector<char> block(std::min<std::uint64_t>(size, kBlockBytes));
    for (std::uint64_t done = 0; done < size;) {
        if (each) each(done);
        const ssize_t n = ::pread(from, block.data(), std::min<std::uint64_t>(block.size(), size - done),
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(FileReplaceError::Step::Write, path, errno);
        if (n == 0) throw FileReplaceError(FileReplaceError::Step::Write, path, "it ended before its size", 0);
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::pwrite(to, block.data() + put, static_cast<std::size_t>(n - put),
                                       static_cast<off_t>(done) + put);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) fail(FileReplaceError::Step::Write, path, errno);
            put += w;
        }
        done += static_cast<std::uint64_t>(n);
    }
}

// Makes the content of `to` the first `size` bytes of `from`, on disk.
void copyWhole(int from, int to, std::uint64_t size, const std::string& path,
               const std::function<void(std::uint64_t)>& each = {}) {
    copyBytes(from, to, size, path, each);
    if (::ftruncate(to, static_cast<off_t>(size)) != 0 || ::fsync(to) != 0) fail(FileReplaceError::Step::Write, path, errno);
}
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
    } else if (errno != ENOENT) {
        // Its folder cannot be searched, or a part of its path is no folder: nothing can be made there.
        fail(FileReplaceError::Step::Create, m_path, errno, m_target);
    }
    // What an earlier save of this file left when its process was killed goes now.
    removeAbandonedTemporaries(m_target);
    // A new file takes 0666 less the umask at its creation; the copy of one that exists is kept to
    // its owner until it takes that file's permissions.
    m_fd = createBeside(m_path, m_target, kTempMark, m_replacing ? 0600 : 0666, m_tempPath);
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
    bool inPlace = false;
    struct stat st {};
    // The file there now is the one replaced.
    if (m_replacing && ::stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A rename would give the file the owner of its copy (only the administrator may give a
        // file away, and a user only to a group they are in) and leave its other links with the old
        // content: such a file is written over in place instead, its owner and links kept.
        // The owner first: a change of owner takes the set-user-ID bits away.
        inPlace = st.st_nlink > 1 || ::fchown(m_fd, st.st_uid, st.st_gid) != 0;
        if (!inPlace && ::fchmod(m_fd, st.st_mode & 07777) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    }
    // On disk before the rename, so a crash cannot leave the new name with missing content.
    if (::fsync(m_fd) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    if (tBeforeReplace) tBeforeReplace(m_tempPath);
    if (inPlace) {
        writeInPlace();
        ::unlink(m_tempPath.c_str());
    } else if (std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail(FileReplaceError::Step::Replace, m_path, errno);
    }
    m_tempPath.clear();
}

namespace {
// A file descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
private:
    int m_fd;
};

std::string reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileReplaceError& e) {
        return e.reason();
    } catch (const std::exception& e) {
        return e.what();
    }
}
}  // namespace

void FileReplacement::writeInPlace() {
    using Step = FileReplaceError::Step;
    // The old content is copied aside first: without it the file is not written over.
    const Descriptor old(::open(m_target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (old.get() < 0) {
        const int error = errno;
        throw FileReplaceError(Step::Replace, m_path,
                               "its owner and links are kept only by writing it in place, and its old content, "
                               "kept aside until the new is whole, cannot be read (" + systemReason(error) + ")",
                               error);
    }
    const Descriptor content(::open(m_tempPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat was {}, now {};
    if (content.get() < 0 || ::fstat(old.get(), &was) != 0 || ::fstat(content.get(), &now) != 0)
        fail(Step::Write, m_path, errno);
    const auto oldSize = static_cast<std::uint64_t>(was.st_size), newSize = static_cast<std::uint64_t>(now.st_size);
    std::string keptPath;
    const Descriptor kept(createBeside(m_path, m_target, kKeptMark, 0600, keptPath));
    try {
        copyWhole(old.get(), kept.get(), oldSize, m_path);
    } catch (...) {
        ::unlink(keptPath.c_str());
        throw;
    }
    const Descriptor into(::open(m_target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (into.get() < 0) {
        const int error = errno;
        ::unlink(keptPath.c_str());
        fail(Step::Replace, m_path, error);
    }
    try {
        copyWhole(content.get(), into.get(), newSize, m_path, tWritingInPlace);
    } catch (...) {
        // What was written over is put back from the copy kept aside; only where that fails too
        // does the copy stay, named in the message.
        const std::exception_ptr failure = std::current_exception();
        try {
            copyWhole(kept.get(), into.get(), oldSize, m_path);
        } catch (const FileReplaceError&) {
            throw FileReplaceError(Step::Write, m_path, reasonOf(failure) + "; its old content is kept in " + keptPath, 0);
        }
        ::unlink(keptPath.c_str());
        std::rethrow_exception(failure);
    }
    ::unlink(keptPath.c_str());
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
    const std::size_t most = longestName(folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const int pid = pidOfTemporaryFor(entry, name, most);
        if (pid == 0 || processRuns(pid)) continue;
        // Its process number may be another machine's, or its process may have passed the file to
        // another: only one that no process holds locked is left by a killed save. It is removed
        // while locked, so no save can take it up meanwhile.
        AbandonedTemporary left{it->path().string(), pid, {}};
        const Descriptor held(::open(left.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (held.get() < 0 || ::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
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

ScopedWritingInPlace::ScopedWritingInPlace(std::function<void(std::uint64_t written)> hook)
    : m_previous(std::move(tWritingInPlace)) {
    tWritingInPlace = std::move(hook);
}

ScopedWritingInPlace::~ScopedWritingInPlace() { tWritingInPlace = std::move(m_previous); }

}  // namespace platform
