#include "platform/FileReplace.h"

#include <endian.h>
#include <fcntl.h>
#include <limits.h>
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
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/DisplayText.h"
#include "platform/Logging.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace platform {
namespace {
thread_local std::function<void(const std::string&)> tBeforeReplace;
thread_local std::function<void(std::uint64_t)> tWritingInPlace;
thread_local std::function<void(InPlaceStep, std::uint64_t)> tInPlaceStep;
std::atomic<unsigned> gTempCounter {0};
constexpr std::string_view kTempMark = ".tmp";   // path + kTempMark + pid + "-" + counter
// The old content of a file written over in place, kept beside it until the new content is whole
// there: path + kKeptMark + pid + "-" + counter. Never removed as a temporary is: should the
// process die midway, it may be the only whole copy left.
constexpr std::string_view kKeptMark = ".old";
// The record of a save that writes over its file in place (path + kRecordMark + pid + "-" +
// counter): the copies it keeps beside the file and how far it went, so that whoever finds it after
// the save was cut short knows which text is whole. Removed last.
constexpr std::string_view kRecordMark = ".save";
constexpr std::string_view kRecordFirstLine = "Kestrum save over a file in place 1";
// As many links as the system follows in one path before it says ELOOP.
constexpr int kMostLinks = 40;
// More than any record or list entry this program writes.
constexpr std::size_t kLargestRecord = 64 * 1024;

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

// A file descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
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

void step(InPlaceStep at, std::uint64_t bytes) {
    if (tInPlaceStep) tInPlaceStep(at, bytes);
}

// The longest name a file may have in `folder` (NAME_MAX where the file system does not say).
std::size_t longestName(const std::filesystem::path& folder) {
    const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : std::size_t{NAME_MAX};
}

std::filesystem::path folderOf(const std::string& file) {
    const std::filesystem::path path(file);
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Puts the names in `folder` on disk, so that a power cut keeps the files made or removed there.
void syncFolder(const std::filesystem::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) static_cast<void>(::fsync(fd.get()));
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

void writeAll(int fd, std::string_view text, const std::string& path) {
    writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), path);
}

constexpr std::size_t kBlockBytes = 1 << 20;

// A number as this program writes it: decimal digits, no sign, no leading zero.
bool isWrittenNumber(std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos && (t.size() == 1 || t[0] != '0');
}

// The process number in the name of a file of ours after its file's name (`mark` + pid + "-" +
// counter); 0 when the rest is not of that form.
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

// The process number of `entry` when it is named exactly as a file of ours with `mark` beside the
// file `name`, in a folder whose names hold at most `most` bytes; else 0. A name too long to take
// the mark after it whole is cut as nameBeside cuts it, and only that cut counts.
int pidOfFileBeside(std::string_view entry, std::string_view name, std::string_view mark, std::size_t most) {
    const std::size_t at = entry.rfind(mark);
    if (at == std::string_view::npos) return 0;
    const std::string_view part = entry.substr(0, at), rest = entry.substr(at);
    const int pid = pidAfterMark(rest, mark);
    if (pid == 0 || part.empty()) return 0;
    return part == namePartBefore(name, rest.size(), most) ? pid : 0;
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

// ---- Which process wrote a record, and whether it still runs ----

struct ProcessMark {
    int pid = 0;
    std::uint64_t started = 0;   // clock ticks after the boot; 0 when not known
    std::string boot;            // the system's boot id; "" when not known
};

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(512, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

const std::string& bootId() {
    static const std::string id = [] {
        std::string text = readSmallFile("/proc/sys/kernel/random/boot_id");
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == ' '; }), text.end());
        return text;
    }();
    return id;
}

std::optional<std::uint64_t> numberOf(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// When process `pid` started (its 22nd field in /proc); 0 when it does not run or cannot be told.
std::uint64_t startOf(int pid) {
    const std::string text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // Its name, in parentheses, may hold spaces and parentheses: the fields count from the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::string_view rest = std::string_view(text).substr(close + 1);
    for (int field = 3;; ++field) {
        const std::size_t from = rest.find_first_not_of(' ');
        if (from == std::string_view::npos) return 0;
        rest.remove_prefix(from);
        const std::size_t to = std::min(rest.find(' '), rest.size());
        if (field == 22) return numberOf(rest.substr(0, to)).value_or(0);
        rest.remove_prefix(to);
    }
}

ProcessMark thisProcess() {
    const int pid = static_cast<int>(::getpid());
    return {pid, startOf(pid), bootId()};
}

// Whether the process that wrote a record may still run here. One of another boot (a power cut
// since) or machine does not: its lock alone tells whether it is under way. A number taken since by
// another process is told by its start.
bool mayRun(const ProcessMark& mark) {
    if (!mark.boot.empty() && !bootId().empty() && mark.boot != bootId()) return false;
    if (!processRuns(mark.pid)) return false;
    if (mark.started == 0) return true;
    const std::uint64_t now = startOf(mark.pid);
    return now == 0 || now == mark.started;
}

std::string markLine(const ProcessMark& mark) {
    return "process " + std::to_string(mark.pid) + " " + std::to_string(mark.started) + " " +
           (mark.boot.empty() ? std::string("-") : mark.boot);
}

std::optional<ProcessMark> markOf(std::string_view line) {
    if (!line.starts_with("process ")) return std::nullopt;
    line.remove_prefix(8);
    const std::size_t a = line.find(' '), b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const auto pid = numberOf(line.substr(0, a)), started = numberOf(line.substr(a + 1, b - a - 1));
    if (!pid || !started || *pid == 0 || *pid > INT_MAX) return std::nullopt;
    const std::string_view boot = line.substr(b + 1);
    return ProcessMark{static_cast<int>(*pid), *started, boot == "-" ? std::string() : std::string(boot)};
}

bool isThisProcess(const ProcessMark& mark) {
    const ProcessMark me = thisProcess();
    return mark.pid == me.pid && mark.started == me.started && mark.boot == me.boot;
}

// The records and list entries of the saves under way in this process, by device and inode: any
// other of its own is of a save that ended (one whose old text could not go back), to finish.
std::mutex gUnderWayMutex;
std::set<std::pair<std::uint64_t, std::uint64_t>> gUnderWay;

std::pair<std::uint64_t, std::uint64_t> identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class UnderWayHere {
public:
    explicit UnderWayHere(int fd) {
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) return;
        m_identity = identityOf(st);
        const std::lock_guard lock(gUnderWayMutex);
        gUnderWay.insert(*m_identity);
    }
    ~UnderWayHere() {
        if (!m_identity) return;
        const std::lock_guard lock(gUnderWayMutex);
        gUnderWay.erase(*m_identity);
    }
    UnderWayHere(const UnderWayHere&) = delete;
    UnderWayHere& operator=(const UnderWayHere&) = delete;

private:
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_identity;
};

// Whether the save that wrote the record or list entry `st`, by the process `mark`, may be under
// way: this process knows its own; another is told by its number and start (its lock is asked too).
bool mayBeUnderWay(const struct stat& st, const ProcessMark& mark) {
    if (!isThisProcess(mark)) return mayRun(mark);
    const std::lock_guard lock(gUnderWayMutex);
    return gUnderWay.contains(identityOf(st));
}

// Takes the lock of a record or list entry; false when another holds it (a save under way). Where
// the file system has no locks, the process that wrote it alone tells.
bool lockedHere(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// ---- The record beside a file written over in place ----

// A name in a record's line: its backslashes and line ends written as escapes.
std::string escaped(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\') out += '\\';
        else if (text[i] == 'n') out += '\n';
        else return std::nullopt;
    }
    return out;
}

struct SaveRecord {
    ProcessMark process;
    std::string file;                   // the name of the file written over, in its folder
    std::uint64_t device = 0, inode = 0;
    std::string newName, oldName;       // the copies beside it: the new text, the old text
    std::uint64_t newSize = 0, oldSize = 0;
    // Appended as the save goes on, each line on disk before what it tells of is done.
    bool writing = false;               // the old text is whole beside it and the file is being written
    bool putBack = false;               // the save failed: the old text is to go back
    std::optional<bool> done;           // the file holds a text whole again: the new one (true) or the old
};

std::string recordText(const SaveRecord& r) {
    return std::string(kRecordFirstLine) + "\n" + markLine(r.process) + "\nfile " + escaped(r.file) + "\ninode " +
           std::to_string(r.device) + " " + std::to_string(r.inode) + "\nnew " + std::to_string(r.newSize) + " " +
           escaped(r.newName) + "\nold " + std::to_string(r.oldSize) + " " + escaped(r.oldName) + "\nend\n";
}

// A record as written whole beside the file `name`, in a folder whose names hold at most `most`
// bytes; nullopt for one cut off while it was written (a line after the last line end counts as not
// written) or not as this program writes it. Anyone who may write in a shared folder could have
// written it: the copies it names must be that file's, named as createBeside names them, so that no
// record makes a file elsewhere (a path) or another of the folder copied over the file or removed.
std::optional<SaveRecord> parseRecord(std::string_view text, std::string_view name, std::size_t most) {
    std::vector<std::string_view> lines;
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        lines.push_back(text.substr(0, end));
    if (lines.size() < 7 || lines[0] != kRecordFirstLine || lines[6] != "end") return std::nullopt;
    SaveRecord r;
    const auto mark = markOf(lines[1]);
    if (!mark || !lines[2].starts_with("file ")) return std::nullopt;
    r.process = *mark;
    const auto file = unescaped(lines[2].substr(5));
    if (!file) return std::nullopt;
    r.file = *file;
    const auto sizeAndName = [](std::string_view line, std::string_view key, std::uint64_t& size, std::string& name) {
        if (!line.starts_with(key)) return false;
        line.remove_prefix(key.size());
        const std::size_t space = line.find(' ');
        const auto n = numberOf(line.substr(0, space));
        const auto named = space == std::string_view::npos ? std::nullopt : unescaped(line.substr(space + 1));
        if (!n || !named || named->empty()) return false;
        size = *n;
        name = *named;
        return true;
    };
    std::string inode;
    if (!sizeAndName(lines[3], "inode ", r.device, inode) || !numberOf(inode)) return std::nullopt;
    r.inode = *numberOf(inode);
    if (!sizeAndName(lines[4], "new ", r.newSize, r.newName) || !sizeAndName(lines[5], "old ", r.oldSize, r.oldName) ||
        pidOfFileBeside(r.newName, name, kTempMark, most) == 0 || pidOfFileBeside(r.oldName, name, kKeptMark, most) == 0)
        return std::nullopt;
    for (std::size_t i = 7; i < lines.size(); ++i) {
        if (lines[i] == "writing") r.writing = true;
        else if (lines[i] == "put back") r.putBack = true;
        else if (lines[i] == "done new") r.done = true;
        else if (lines[i] == "done old") r.done = false;
    }
    return r;
}

std::string readOpen(int fd) {
    std::string text(kLargestRecord, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// Adds a line to a record, on disk before the step it tells of. False when it could not.
bool appendLine(int fd, std::string_view line) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::string text = std::string(line) + "\n";
    return ::pwrite(fd, text.data(), text.size(), st.st_size) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
}

// The records beside the file `name` in `folder`: their paths, with the process number in each name.
std::vector<std::pair<std::string, int>> recordsBeside(const std::filesystem::path& folder, const std::string& name) {
    std::vector<std::pair<std::string, int>> found;
    const std::size_t most = longestName(folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (const int pid = pidOfFileBeside(entry, name, kRecordMark, most)) found.emplace_back(it->path().string(), pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The temporary files named by the records beside `file`: theirs to finish, not to remove.
std::set<std::string> namedByRecords(const std::filesystem::path& folder, const std::string& name) {
    std::set<std::string> named;
    const std::size_t most = longestName(folder);
    for (const auto& [path, pid] : recordsBeside(folder, name)) {
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) continue;
        if (const auto r = parseRecord(readOpen(fd.get()), name, most); r && r->file == name) named.insert(r->newName);
    }
    return named;
}

// Whether this process may remove what another left in `folder` (owned by `owner`).
bool mayRemoveIn(const std::filesystem::path& folder, uid_t owner) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    // In a folder with the sticky bit only a file's owner, the folder's or the administrator may.
    const uid_t me = ::geteuid();
    return !(st.st_mode & S_ISVTX) || me == 0 || me == owner || me == st.st_uid;
}

void removeFile(const std::string& path, std::vector<std::string>& failures) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) failures.push_back(path + ": " + systemReason(errno));
}

// Finishes the save whose record is at `recordPath`, beside `target`: nullopt when that save may
// still be under way (its process runs, or another process holds the record) or the record is
// another file's.
std::optional<CutSave> finishRecord(const std::string& recordPath, int namedPid, const std::string& target) {
    using Outcome = CutSave::Outcome;
    // Write access to append its end; its owner's colleague may only read it.
    Descriptor fd(::open(recordPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fd.reset(::open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lockedHere(fd.get()))
        return std::nullopt;
    // Finished by another process while this one waited for it.
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return std::nullopt;
    const std::filesystem::path folder = folderOf(target);
    const std::string name = std::filesystem::path(target).filename().string();
    CutSave cut{target, Outcome::OldText, {}, {}};
    const std::optional<SaveRecord> record = parseRecord(readOpen(fd.get()), name, longestName(folder));
    if (!record) {
        // Cut off while it was written, before anything of the file was touched (or none of ours).
        if (processRuns(namedPid)) return std::nullopt;
        std::vector<std::string> failures;
        removeFile(recordPath, failures);
        if (!failures.empty()) cut.error = failures.front();
        return cut;
    }
    if (record->file != name || mayBeUnderWay(st, record->process)) return std::nullopt;
    const std::string newPath = (folder / record->newName).string(), oldPath = (folder / record->oldName).string();
    const auto keptNow = [&] {
        std::vector<std::string> kept;
        for (const std::string& p : {newPath, oldPath, recordPath})
            if (::access(p.c_str(), F_OK) == 0) kept.push_back(p);
        return kept;
    };
    if (!mayRemoveIn(folder, st.st_uid)) {
        cut.outcome = Outcome::NotFinished;
        cut.error = "what it kept beside the file cannot be removed here (" + systemReason(EACCES) + ")";
        cut.kept = keptNow();
        return cut;
    }
    const auto sizeOf = [](const std::string& p) -> std::optional<std::uint64_t> {
        struct stat s {};
        if (::lstat(p.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(s.st_size);
    };
    struct stat now {};
    const bool same = ::lstat(target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
                      static_cast<std::uint64_t>(now.st_dev) == record->device &&
                      static_cast<std::uint64_t>(now.st_ino) == record->inode;
    if (!same) {
        // Replaced or removed since: what the cut save kept is older than what is there.
        cut.outcome = Outcome::LeftAlone;
    } else if (record->done) {
        cut.outcome = *record->done ? Outcome::NewText : Outcome::OldText;
    } else {
        std::string from;
        if (!record->putBack && sizeOf(newPath) == record->newSize) {
            from = newPath;
            cut.outcome = Outcome::NewText;
        } else if (record->writing && sizeOf(oldPath) == record->oldSize) {
            from = oldPath;
        } else if (record->writing) {
            cut.outcome = Outcome::Mixed;
        }
        // else: cut before the file was written, which holds its old text
        if (!from.empty()) {
            try {
                const Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (source.get() < 0) fail(FileReplaceError::Step::Write, target, errno);
                const Descriptor into(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (into.get() < 0) fail(FileReplaceError::Step::Write, target, errno);
                const std::uint64_t size = cut.outcome == Outcome::NewText ? record->newSize : record->oldSize;
                copyWhole(source.get(), into.get(), size, target);
            } catch (const FileReplaceError& e) {
                cut.outcome = Outcome::NotFinished;
                cut.error = e.reason();
                cut.kept = keptNow();
                return cut;
            }
            // Should the copies not go, the text is not written over the file again later.
            static_cast<void>(appendLine(fd.get(), cut.outcome == Outcome::NewText ? "done new" : "done old"));
        }
    }
    std::vector<std::string> failures;
    for (const std::string& p : {oldPath, newPath, recordPath}) removeFile(p, failures);
    syncFolder(folder);
    if (!failures.empty()) cut.error = failures.front();
    return cut;
}

// ---- The list of saves under way kept for the next start ----

std::mutex gListMutex;
std::string gListFolder;
constexpr std::string_view kListedMark = "save";   // kListedMark + pid + "-" + counter

std::string listFolder() {
    const std::lock_guard lock(gListMutex);
    return gListFolder;
}

// An entry in the list of saves under way, naming the file, while one writes over it in place;
// removed with it. Best kept: a save goes on without it (the next save of the file still finds what
// a cut one left beside it).
class ListedSave {
public:
    explicit ListedSave(const std::string& target) {
        const std::string folder = listFolder();
        if (folder.empty()) return;
        // Made with the settings' own folder when missing, never the folders above them.
        const std::filesystem::path list(folder);
        for (const std::filesystem::path& f : {list.parent_path(), list}) static_cast<void>(::mkdir(f.c_str(), 0700));
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(target, ec);
        for (int attempt = 0; attempt < 100 && m_fd.get() < 0; ++attempt) {
            m_path = (std::filesystem::path(folder) / (std::string(kListedMark) + std::to_string(::getpid()) + "-" +
                                                       std::to_string(gTempCounter++))).string();
            m_fd.reset(::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (m_fd.get() < 0 && errno != EEXIST) break;
        }
        if (m_fd.get() < 0) {
            say("cannot list a save of " + target + " in " + folder + ": " + systemReason(errno));
            m_path.clear();
            return;
        }
        static_cast<void>(::flock(m_fd.get(), LOCK_EX | LOCK_NB));
        m_underWay.emplace(m_fd.get());
        const std::string text = markLine(thisProcess()) + "\n" + (ec ? target : whole.string());
        try {
            writeAll(m_fd.get(), text, m_path);
            if (::fsync(m_fd.get()) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
            syncFolder(folder);
        } catch (const FileReplaceError& e) {
            say("cannot list a save of " + target + ": " + e.what());
            remove();
        }
    }
    ~ListedSave() {
        if (!m_kept) remove();
    }
    ListedSave(const ListedSave&) = delete;
    ListedSave& operator=(const ListedSave&) = delete;
    /// Left for the next start: the save left what it kept beside the file.
    void keep() { m_kept = true; }

private:
    static void say(const std::string& what) {
        KESTRUM_LOG("files", LogLevel::Warn, "Saves under way: " + what);
    }
    void remove() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
        m_path.clear();
        m_fd.reset();
        m_underWay.reset();
    }
    std::string m_path;
    Descriptor m_fd;
    std::optional<UnderWayHere> m_underWay;
    bool m_kept = false;
};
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
    if (stuck) throw FileReplaceError(FileReplaceError::Step::Replace, m_path, cutSaveReason(*stuck), 0);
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
        // Kept beside another user's file, the new text is theirs to read too.
        if (inPlace) giveAccessOf(m_fd, st);
    }
    // On disk before the rename, so a crash cannot leave the new name with missing content.
    if (::fsync(m_fd) != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(FileReplaceError::Step::Write, m_path, errno);
    if (tBeforeReplace) tBeforeReplace(m_tempPath);
    if (inPlace) {
        writeInPlace();
    } else if (std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail(FileReplaceError::Step::Replace, m_path, errno);
    }
    m_tempPath.clear();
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
        // The record names the copy of the old text before that is made.
        for (int attempt = 0; attempt < 100 && kept.get() < 0; ++attempt) {
            const std::string name = nameBeside(m_target, kKeptMark, gTempCounter++);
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
// The file a save of `path` writes, its links followed; nullopt for a link loop (no save of it ever
// began) or a path that names no file.
std::optional<std::string> savedFile(const std::string& path) {
    try {
        std::string target = followedLinks(path);
        if (std::filesystem::path(target).filename().empty()) return std::nullopt;
        return target;
    } catch (const FileReplaceError&) {
        return std::nullopt;
    }
}
}  // namespace

std::vector<AbandonedTemporary> removeAbandonedTemporaries(const std::string& path) {
    std::vector<AbandonedTemporary> found;
    const std::optional<std::string> target = savedFile(path);
    if (!target) return found;
    const std::string name = std::filesystem::path(*target).filename().string();
    const std::filesystem::path folder = folderOf(*target);
    const std::size_t most = longestName(folder);
    // The new text of a save that wrote over the file in place is its record's to finish.
    const std::set<std::string> recorded = namedByRecords(folder, name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const int pid = pidOfFileBeside(entry, name, kTempMark, most);
        if (pid == 0 || recorded.contains(entry) || processRuns(pid)) continue;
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

std::vector<CutSave> finishSavesCutShort(const std::string& path) {
    std::vector<CutSave> finished;
    const std::optional<std::string> target = savedFile(path);
    if (!target) return finished;
    const std::string name = std::filesystem::path(*target).filename().string();
    for (const auto& [record, pid] : recordsBeside(folderOf(*target), name))
        if (auto cut = finishRecord(record, pid, *target)) finished.push_back(std::move(*cut));
    return finished;
}

void listSavesUnderWayIn(std::string folder) {
    const std::lock_guard lock(gListMutex);
    gListFolder = std::move(folder);
}

std::string savesUnderWayFolder() { return listFolder(); }

std::vector<CutSave> finishSavesCutShort() {
    std::vector<CutSave> finished;
    const std::string folder = listFolder();
    if (folder.empty()) return finished;
    std::error_code ec;
    std::vector<std::string> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (pidAfterMark(it->path().filename().string(), kListedMark)) entries.push_back(it->path().string());
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
        const Descriptor fd(::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lockedHere(fd.get())) continue;
        const std::string text = readOpen(fd.get());
        const std::size_t end = text.find('\n');
        const auto mark = end == std::string::npos ? std::nullopt : markOf(std::string_view(text).substr(0, end));
        if (mark && mayBeUnderWay(st, *mark)) continue;
        bool keep = false;
        if (mark && end + 1 < text.size()) {
            const std::string target = text.substr(end + 1);
            // A folder out of reach now (a network share not mounted) is looked at the next time.
            std::error_code unreachable;
            std::filesystem::directory_iterator probe(folderOf(target), unreachable);
            if (unreachable) continue;
            for (CutSave& cut : finishSavesCutShort(target)) {
                keep = keep || cut.outcome == CutSave::Outcome::NotFinished;
                finished.push_back(std::move(cut));
            }
            removeAbandonedTemporaries(target);
        }
        // One cut off while it was written names nothing to finish.
        if (!keep) ::unlink(entry.c_str());
    }
    return finished;
}

std::string cutSaveReason(const CutSave& cut) {
    std::string text = "an earlier save of it was cut short and cannot be finished: " + cut.error;
    if (!cut.kept.empty()) {
        text += "; what it kept is beside it:";
        for (const std::string& k : cut.kept) {
            text += ' ';
            text += std::filesystem::path(k).filename().string();
        }
    }
    return text;
}

std::string cutSavesText(const std::vector<CutSave>& finished) {
    std::string text = finished.size() == 1 ? "A save was cut short while it wrote over a file (its program ended midway):"
                                            : "Saves were cut short while they wrote over files (their program ended midway):";
    for (const CutSave& cut : finished) {
        text += "\n\n" + cut.path;
        switch (cut.outcome) {
            case CutSave::Outcome::NewText: text += " is whole again, with the new text that save wrote."; break;
            case CutSave::Outcome::OldText: text += " is whole again, with its old text."; break;
            case CutSave::Outcome::LeftAlone: text += " was replaced or removed since and is left as it is."; break;
            case CutSave::Outcome::Mixed:
                text += " could not be put whole again: neither its new nor its old text was whole beside it, and it "
                        "may hold parts of both.";
                break;
            case CutSave::Outcome::NotFinished: text += " could not be put whole again: " + cutSaveReason(cut) + "."; break;
        }
        if (cut.outcome != CutSave::Outcome::NotFinished && !cut.error.empty())
            text += " What the save kept beside it could not all be removed: " + cut.error + ".";
    }
    const bool removed = std::any_of(finished.begin(), finished.end(), [](const CutSave& c) {
        return c.outcome != CutSave::Outcome::NotFinished && c.error.empty();
    });
    if (removed) text += "\n\nThe copies such a save keeps beside a file were removed.";
    return text;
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

ScopedInPlaceStep::ScopedInPlaceStep(std::function<void(InPlaceStep, std::uint64_t)> hook)
    : m_previous(std::move(tInPlaceStep)) {
    tInPlaceStep = std::move(hook);
}

ScopedInPlaceStep::~ScopedInPlaceStep() { tInPlaceStep = std::move(m_previous); }

ScopedSavesUnderWayIn::ScopedSavesUnderWayIn(std::string folder) : m_previous(savesUnderWayFolder()) {
    listSavesUnderWayIn(std::move(folder));
}

ScopedSavesUnderWayIn::~ScopedSavesUnderWayIn() { listSavesUnderWayIn(std::move(m_previous)); }

}  // namespace platform
