#include "platform/FileReplace.h"

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/CutSaves.h"
#include "platform/DisplayText.h"
#include "platform/FileReplaceInternal.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace platform {
namespace file_replace {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
thread_local std::function<void(std::uint64_t)> tWritingInPlace;
thread_local std::function<void(InPlaceStep, std::uint64_t)> tInPlaceStep;
std::atomic<unsigned> gTempCounter {0};
std::atomic<bool> gNoExchange {false};
// As many links as the system follows in one path before it says ELOOP.
constexpr int kMostLinks = 40;
constexpr std::size_t kBlockBytes = 1 << 20;

std::string whatOf(FileReplaceError::Step step, const std::string& path, const std::string& reason) {
    switch (step) {
        case FileReplaceError::Step::Create: {
            const std::filesystem::path file(path);
            const std::string folder = file.parent_path().string();
            return "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + " for " +
                   file.filename().string() + ": " + reason;
        }
        case FileReplaceError::Step::Write:
        case FileReplaceError::Step::Unfinished: return "cannot write " + path + ": " + reason;
        case FileReplaceError::Step::Replace: break;
    }
    return "cannot replace " + path + ": " + reason;
}

std::string reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileReplaceError& e) {
        return e.reason();
    } catch (const std::exception& e) {
        return e.what();
    }
}

void step(InPlaceStep at, std::uint64_t bytes) {
    if (tInPlaceStep) tInPlaceStep(at, bytes);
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
        tempPath = nameBeside(target, mark, nextNumber());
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

// A number as this program writes it: decimal digits, no sign, no leading zero.
bool isWrittenNumber(std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos && (t.size() == 1 || t[0] != '0');
}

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

// Gives a copy kept beside another user's `file` the access that file gives: its owner (its group
// where only that can be given) and its group may read it as they may read the file, never only
// the saver. The saver keeps reading and writing it.
void giveAccessOf(int fd, const struct stat& file) {
    if (file.st_uid == ::geteuid()) return;   // the saver's own file: its copies stay theirs alone
    if (::fchown(fd, file.st_uid, file.st_gid) == 0) {   // the administrator gives the copy away
        static_cast<void>(::fchmod(fd, (file.st_mode & 0066) | 0600));
        return;
    }
    // A group the saver is in (a group folder's): one that is not stays out of the copy's mode.
    const bool inGroup = ::fchown(fd, static_cast<uid_t>(-1), file.st_gid) == 0;
    static_cast<void>(::fchmod(fd, (file.st_mode & (inGroup ? 0066 : 0006)) | 0600));
    // Its owner need not be in its group, nor others read it: where the file system keeps access
    // lists, the owner and the group are named in the copy's.
    const auto perm = [](unsigned bits) { return static_cast<std::uint16_t>(bits & (ACL_READ | ACL_WRITE)); };
    const unsigned owner = (file.st_mode >> 6) & 7, group = (file.st_mode >> 3) & 7, other = file.st_mode & 7;
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    std::vector<Entry> entries = {{ACL_USER_OBJ, 6, static_cast<std::uint32_t>(ACL_UNDEFINED_ID)},
                                  {ACL_USER, perm(owner), file.st_uid},
                                  {ACL_GROUP_OBJ, perm(inGroup ? group : 0), static_cast<std::uint32_t>(ACL_UNDEFINED_ID)}};
    if (!inGroup) entries.push_back({ACL_GROUP, perm(group), file.st_gid});
    entries.push_back({ACL_MASK, perm(owner | group), static_cast<std::uint32_t>(ACL_UNDEFINED_ID)});
    entries.push_back({ACL_OTHER, perm(other), static_cast<std::uint32_t>(ACL_UNDEFINED_ID)});
    std::string value(sizeof(posix_acl_xattr_header) + entries.size() * sizeof(posix_acl_xattr_entry), '\0');
    posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
    std::memcpy(value.data(), &header, sizeof header);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const posix_acl_xattr_entry e{htole16(entries[i].tag), htole16(entries[i].perm), htole32(entries[i].id)};
        std::memcpy(value.data() + sizeof header + i * sizeof e, &e, sizeof e);
    }
    // A file system without access lists keeps the group and mode above.
    static_cast<void>(::fsetxattr(fd, "system.posix_acl_access", value.data(), value.size(), 0));
}

}  // namespace

std::string systemReason(int error) { return std::strerror(error); }

[[noreturn]] void fail(FileReplaceError::Step step, const std::string& path, int error, const std::string& target) {
    throw FileReplaceError(step, path, systemReason(error), error, target);
}

unsigned nextNumber() { return gTempCounter++; }

std::size_t longestName(const std::filesystem::path& folder) {
    const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : std::size_t{NAME_MAX};
}

std::filesystem::path folderOf(const std::string& file) {
    const std::filesystem::path path(file);
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void syncFolder(const std::filesystem::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) static_cast<void>(::fsync(fd.get()));
}

std::optional<std::string> savedFile(const std::string& path) {
    try {
        std::string target = followedLinks(path);
        if (std::filesystem::path(target).filename().empty()) return std::nullopt;
        return target;
    } catch (const FileReplaceError&) {
        return std::nullopt;
    }
}

int pidAfterMark(std::string_view rest, std::string_view mark) {
    if (!rest.starts_with(mark)) return 0;
    rest.remove_prefix(mark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = rest.substr(0, dash), counter = rest.substr(dash + 1);
    if (!isWrittenNumber(pid) || !isWrittenNumber(counter)) return 0;
    unsigned n = 0;
    const auto [counterEnd, counterError] = std::from_chars(counter.data(), counter.data() + counter.size(), n);
    if (counterError != std::errc() || counterEnd != counter.data() + counter.size()) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
    return ec == std::errc() && end == pid.data() + pid.size() && value > 0 ? value : 0;
}

int pidOfFileBeside(std::string_view entry, std::string_view name, std::string_view mark, std::size_t most) {
    const std::size_t at = entry.rfind(mark);
    if (at == std::string_view::npos) return 0;
    const std::string_view part = entry.substr(0, at), rest = entry.substr(at);
    const int pid = pidAfterMark(rest, mark);
    if (pid == 0 || part.empty()) return 0;
    return part == namePartBefore(name, rest.size(), most) ? pid : 0;
}

bool processRuns(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

void writeAll(int fd, std::string_view text, const std::string& path) {
    writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), path);
}

void copyWhole(int from, int to, std::uint64_t size, const std::string& path,
               const std::function<void(std::uint64_t)>& each) {
    copyBytes(from, to, size, path, each);
    if (::ftruncate(to, static_cast<off_t>(size)) != 0 || ::fsync(to) != 0) fail(FileReplaceError::Step::Write, path, errno);
}

}  // namespace file_replace

using namespace file_replace;

FileReplaceError::FileReplaceError(Step step, std::string path, std::string reason, int code, std::string target)
    : std::runtime_error(whatOf(step, step == Step::Create && !target.empty() ? target : path, reason)),
      m_step(step),
      m_path(std::move(path)),
      m_target(target.empty() ? m_path : std::move(target)),
      m_reason(std::move(reason)),
      m_code(code) {}

namespace {
// The system's entry for the account `uid`, its texts held in `buffer`; null where it knows none.
const struct passwd* accountEntry(unsigned uid, struct passwd& entry, std::vector<char>& buffer) {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.assign(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd* found = nullptr;
    while (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_name ? found : nullptr;
}

// The groups of the account `uid`: this process's own, else those the system lists for the account
// (none where it knows no such account).
std::vector<gid_t> groupsOf(unsigned uid) {
    std::vector<gid_t> groups;
    if (uid == ::geteuid()) {
        groups.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        groups.push_back(::getegid());
        return groups;
    }
    struct passwd entry {};
    std::vector<char> buffer;
    const struct passwd* found = accountEntry(uid, entry, buffer);
    if (!found) return groups;
    groups.resize(64);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0 &&
           static_cast<std::size_t>(count) > groups.size())
        groups.resize(static_cast<std::size_t>(count));
    groups.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(groups.size()))));
    return groups;
}
}  // namespace

std::optional<std::string> accountName(unsigned uid) {
    struct passwd entry {};
    std::vector<char> buffer;
    const struct passwd* found = accountEntry(uid, entry, buffer);
    if (!found) return std::nullopt;
    return std::string(found->pw_name);
}

std::string userNamed(unsigned uid) {
    const auto name = accountName(uid);
    return "user " + (name ? *name : std::to_string(uid));
}

bool accountMay(unsigned uid, const struct stat& st, int access) {
    // The access bits stand as the owner's, the group's and the others' rwx bits do.
    static_assert(R_OK == 4 && W_OK == 2 && X_OK == 1);
    if (uid == 0) return true;
    int shift = 0;
    if (uid == st.st_uid) {
        shift = 6;
    } else {
        const std::vector<gid_t> groups = groupsOf(uid);
        if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) shift = 3;
    }
    return ((static_cast<unsigned>(st.st_mode) >> shift) & static_cast<unsigned>(access)) == static_cast<unsigned>(access);
}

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
    // What an earlier save of this file left when its process was killed: a save cut short while it
    // wrote over the file is finished first (said), then the temporaries of the others go.
    std::vector<CutSave> finished = finishSavesCutShort(m_target);
    const auto unfinished = std::find_if(finished.begin(), finished.end(),
                                         [](const CutSave& c) { return c.outcome == CutSave::Outcome::NotFinished; });
    std::optional<CutSave> stuck;
    if (unfinished != finished.end()) {
        stuck = *unfinished;
        finished.erase(unfinished);
    }
    if (!finished.empty()) ui().messageBox(cutSavesText(finished), kCutSavesCaption, MsgIcon::Warning);
    // Written over in place now, the file would take the older text when that save is finished.
    if (stuck) throw FileReplaceError(FileReplaceError::Step::Unfinished, m_path, cutSaveReason(*stuck), 0);
    removeAbandonedTemporaries(m_target);
    // A new file takes 0666 less the umask at its creation; the copy of one that exists is kept to
    // its owner until it takes that file's permissions.
    m_fd = createBeside(m_path, m_target, kTempMark, m_replacing ? 0600 : 0666, m_tempPath);
}

FileReplacement::~FileReplacement() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    if (!m_displaced.empty()) ::unlink(m_displaced.c_str());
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

void FileReplacement::commit() { put(nullptr); }

FileReplacement::Put FileReplacement::commitExchanging(const FileStamp& expected) { return put(&expected); }

FileReplacement::Put FileReplacement::exchangeOrMake() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) return Put::Exchanged;
        // No file there (removed since): the name is taken only while none is put there.
        if (errno == ENOENT) {
            if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) return Put::Made;
            if (errno == EEXIST) continue;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return Put::Replaced;
        fail(FileReplaceError::Step::Replace, m_path, errno);
    }
    return Put::Replaced;
}

FileReplacement::Put FileReplacement::put(const FileStamp* expected) {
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
        // Kept beside another user's file, the new text is theirs to read too.
        if (inPlace) giveAccessOf(m_fd, st);
    }
    // On disk before the rename, so a crash cannot leave the new name with missing content.
    if (::fsync(m_fd) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    // Held open, the new file is looked at once it has its name, which changes its status time.
    const Descriptor content(::dup(m_fd));
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    if (tBeforeReplace) tBeforeReplace(m_tempPath);
    // Another program's write while this content went to disk: it is left for the caller to take.
    // Opened, as a network file system shows another machine's write at an open.
    if (expected && stampOfOpened(m_target) != *expected) return Put::Changed;
    Put how = Put::Replaced;
    if (inPlace) {
        writeInPlace();
        m_committed = stampOf(m_target);
    } else {
        if (expected && !gNoExchange) how = exchangeOrMake();
        if (how == Put::Replaced && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
            fail(FileReplaceError::Step::Replace, m_path, errno);
        m_committed = stampOfOpen(content.get());
    }
    if (how == Put::Exchanged) m_displaced = m_tempPath;
    m_tempPath.clear();
    return how;
}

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
    const std::filesystem::path folder = folderOf(m_target);
    const auto nameOf = [](const std::string& p) { return std::filesystem::path(p).filename().string(); };

    // Listed for the next start of the program, then recorded beside the file for whoever comes
    // next, each on disk before the file is touched.
    ListedSave listed(m_target);
    std::string recordPath, keptPath;
    const Descriptor record(createBeside(m_path, m_target, kRecordMark, 0600, recordPath));
    const UnderWayHere recordUnderWay(record.get());
    Descriptor kept;
    // Until the record is gone, what is beside the file is to be finished, not removed.
    const auto removeAll = [&] {
        // The new text first: a record found without it and not yet writing leaves the file as it is.
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        if (!keptPath.empty()) ::unlink(keptPath.c_str());
        ::unlink(recordPath.c_str());
        syncFolder(folder);
    };
    try {
        giveAccessOf(record.get(), was);
        SaveRecord r;
        r.process = thisProcess();
        r.file = nameOf(m_target);
        r.device = static_cast<std::uint64_t>(was.st_dev);
        r.inode = static_cast<std::uint64_t>(was.st_ino);
        r.newName = nameOf(m_tempPath);
        r.newSize = newSize;
        r.oldSize = oldSize;
        r.links = static_cast<std::uint64_t>(was.st_nlink);
        r.modified = {static_cast<std::int64_t>(was.st_mtim.tv_sec), static_cast<std::int64_t>(was.st_mtim.tv_nsec)};
        // The record names the copy of the old text before that is made.
        for (int attempt = 0; attempt < 100 && kept.get() < 0; ++attempt) {
            const std::string name = nameBeside(m_target, kKeptMark, nextNumber());
            r.oldName = nameOf(name);
            const std::string text = recordText(r);
            if (::ftruncate(record.get(), 0) != 0 ||
                ::pwrite(record.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
                ::fsync(record.get()) != 0)
                fail(Step::Write, m_path, errno);
            kept.reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (kept.get() >= 0) keptPath = name;
            else if (errno != EEXIST) fail(Step::Create, m_path, errno, m_target);
        }
        if (kept.get() < 0) throw FileReplaceError(Step::Create, m_path, "every temporary name is taken", 0, m_target);
        giveAccessOf(kept.get(), was);
        // The names of the new text, the record and the copy on disk with them.
        syncFolder(folder);
        step(InPlaceStep::NewTextBeside, newSize);
        copyWhole(old.get(), kept.get(), oldSize, m_path, [](std::uint64_t done) { step(InPlaceStep::KeepingOldText, done); });
        step(InPlaceStep::OldTextKept, oldSize);
    } catch (...) {
        removeAll();
        throw;
    }
    const Descriptor into(::open(m_target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (into.get() < 0 || !appendLine(record.get(), "writing")) {
        const int error = errno;
        removeAll();
        fail(Step::Replace, m_path, error);
    }
    try {
        copyWhole(content.get(), into.get(), newSize, m_path, [](std::uint64_t done) {
            if (tWritingInPlace) tWritingInPlace(done);
            step(InPlaceStep::WritingOver, done);
        });
        step(InPlaceStep::Written, newSize);
    } catch (...) {
        // What was written over is put back from the copy kept aside; only where that fails too
        // does the copy stay, with the record that puts it back at the next save or start.
        const std::exception_ptr failure = std::current_exception();
        try {
            copyWhole(kept.get(), into.get(), oldSize, m_path);
        } catch (const FileReplaceError&) {
            static_cast<void>(appendLine(record.get(), "put back"));
            ::unlink(m_tempPath.c_str());
            m_tempPath.clear();
            listed.keep();
            throw FileReplaceError(Step::Write, m_path,
                                   reasonOf(failure) + "; its old content is kept in " + keptPath +
                                       ", put back at the next save of it or the next start of the program",
                                   0);
        }
        removeAll();
        std::rethrow_exception(failure);
    }
    // The record last: until it goes, what is beside the file finishes the save.
    ::unlink(keptPath.c_str());
    syncFolder(folder);
    ::unlink(recordPath.c_str());
    ::unlink(m_tempPath.c_str());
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

namespace {
// Where the saves of a file write their temporaries: the folder of the file a save puts in place,
// its name there, and the longest name the folder takes.
struct SaveFolder {
    std::string name;
    std::filesystem::path folder;
    std::size_t most = 0;
};
std::optional<SaveFolder> saveFolderOf(const std::string& path) {
    const std::optional<std::string> target = savedFile(path);
    if (!target) return std::nullopt;
    std::filesystem::path folder = folderOf(*target);
    const std::size_t most = longestName(folder);
    return SaveFolder{std::filesystem::path(*target).filename().string(), std::move(folder), most};
}
}  // namespace

std::vector<AbandonedTemporary> removeAbandonedTemporaries(const std::string& path) {
    std::vector<AbandonedTemporary> found;
    const std::optional<SaveFolder> at = saveFolderOf(path);
    if (!at) return found;
    const auto& [name, folder, most] = *at;
    // One look at the folder finds the temporaries and the records of saves over the file in place.
    std::vector<std::pair<std::string, int>> temporaries;
    std::vector<std::string> records;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (const int pid = pidOfFileBeside(entry, name, kTempMark, most)) temporaries.emplace_back(std::move(entry), pid);
        else if (pidOfFileBeside(entry, name, kRecordMark, most)) records.push_back(it->path().string());
    }
    // The new text of a save that wrote over the file in place is its record's to finish.
    const std::set<std::string> recorded = namedByRecords(records, name, most);
    for (const auto& [entry, pid] : temporaries) {
        if (recorded.contains(entry) || processRuns(pid)) continue;
        // Its process number may be another machine's, or its process may have passed the file to
        // another: only one that no process holds locked is left by a killed save. It is removed
        // while locked, so no save can take it up meanwhile.
        AbandonedTemporary left{(folder / entry).string(), pid, {}};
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

std::vector<SaveUnderWay> savesUnderWay(const std::string& path) {
    std::vector<SaveUnderWay> found;
    const std::optional<SaveFolder> at = saveFolderOf(path);
    if (!at) return found;
    const auto& [name, folder, most] = *at;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const int pid = pidOfFileBeside(entry, name, kTempMark, most);
        if (pid == 0 || pid == ::getpid()) continue;
        SaveUnderWay save{(folder / entry).string(), pid};
        if (stillUnderWay(save)) found.push_back(std::move(save));
    }
    return found;
}

bool stillUnderWay(const SaveUnderWay& save) {
    struct stat st {};
    if (::lstat(save.temporary.c_str(), &st) != 0) return false;
    if (processRuns(save.pid)) return true;
    // Another machine's process: under way while it holds its temporary locked.
    const Descriptor held(::open(save.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return held.get() >= 0 && ::flock(held.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

ScopedBeforeReplace::ScopedBeforeReplace(std::function<void(const std::string&)> hook)
    : m_previous(std::move(tBeforeReplace)) {
    tBeforeReplace = std::move(hook);
}

ScopedBeforeReplace::~ScopedBeforeReplace() { tBeforeReplace = std::move(m_previous); }

ScopedNoExchange::ScopedNoExchange() : m_previous(gNoExchange.exchange(true)) {}

ScopedNoExchange::~ScopedNoExchange() { gNoExchange = m_previous; }

ScopedWritingInPlace::ScopedWritingInPlace(std::function<void(std::uint64_t written)> hook)
    : m_previous(std::move(tWritingInPlace)) {
    tWritingInPlace = std::move(hook);
}

ScopedWritingInPlace::~ScopedWritingInPlace() { tWritingInPlace = std::move(m_previous); }

ScopedInPlaceStep::ScopedInPlaceStep(std::function<void(InPlaceStep, std::uint64_t)> hook)
    : m_previous(std::move(tInPlaceStep)) {
    tInPlaceStep = std::move(hook);
}

ScopedInPlaceStep::~ScopedInPlaceStep() { tInPlaceStep = std::move(m_previous); }

}  // namespace platform
