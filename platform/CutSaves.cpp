#include "platform/CutSaves.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/FileReplaceInternal.h"
#include "platform/Logging.h"
#include "platform/Text.h"

namespace platform {
namespace file_replace {
namespace {
constexpr std::string_view kRecordFirstLine = "Kestrum save over a file in place 1";
// More than any record or list entry this program writes.
constexpr std::size_t kLargestRecord = 64 * 1024;

// ---- Which process wrote a record, and whether it still runs ----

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

// A record as written whole beside the file `fileName`, in a folder whose names hold at most `most`
// bytes; nullopt for one cut off while it was written (a line after the last line end counts as not
// written) or not as this program writes it. Anyone who may write in a shared folder could have
// written it: the copies it names must be that file's, named as a save names them, so that no record
// makes a file elsewhere (a path) or another of the folder copied over the file or removed.
std::optional<SaveRecord> parseRecord(std::string_view text, std::string_view fileName, std::size_t most) {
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
        pidOfFileBeside(r.newName, fileName, kTempMark, most) == 0 ||
        pidOfFileBeside(r.oldName, fileName, kKeptMark, most) == 0)
        return std::nullopt;
    // What a record has after its end: the file as the save found it (written with the record, and
    // absent from records of earlier versions), then how far the save and its finish went.
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line == "writing") r.writing = true;
        else if (line == "put back") r.putBack = true;
        else if (line == "done new") r.done = true;
        else if (line == "done old") r.done = false;
        else if (line == "changed") r.changed = true;
        else if (line.starts_with("links ")) r.links = numberOf(line.substr(6)).value_or(0);
        else if (line.starts_with("modified ")) {
            const std::string_view both = line.substr(9);
            const std::size_t space = both.find(' ');
            const auto seconds = numberOf(both.substr(0, space));
            const auto nanoseconds = space == std::string_view::npos ? std::nullopt : numberOf(both.substr(space + 1));
            if (seconds && nanoseconds && *seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && *nanoseconds < 1000000000)
                r.modified = {static_cast<std::int64_t>(*seconds), static_cast<std::int64_t>(*nanoseconds)};
        }
    }
    return r;
}

// Reads up to `size` bytes at `offset`, fewer only at the end of the file; nullopt on a failure.
std::optional<std::size_t> readAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A record or list entry whole; nothing when it cannot be read.
std::string readOpen(int fd) {
    std::string text(kLargestRecord, '\0');
    text.resize(readAt(fd, text.data(), text.size(), 0).value_or(0));
    return text;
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

// Whether this process may remove the file `st` from `folder`.
bool mayRemoveIn(const std::filesystem::path& folder, const struct stat& st) {
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0 || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    // In a folder with the sticky bit only a file's owner, the folder's or the administrator may.
    const uid_t me = ::geteuid();
    return !(f.st_mode & S_ISVTX) || me == 0 || me == st.st_uid || me == f.st_uid;
}

// Who can remove what a save by `saver` left in `folder`: in a folder with the sticky bit that
// user too, while the system still knows the account; else the folder's owner, who may make it
// writable again, or an administrator. The one told is never sent to ask themself.
std::string whoMayRemove(const std::filesystem::path& folder, uid_t saver) {
    std::vector<std::string> who;
    struct stat f {};
    const bool known = ::stat(folder.c_str(), &f) == 0;
    if (known && (f.st_mode & S_ISVTX) && (f.st_mode & 0222) && saver != ::geteuid() && saver != f.st_uid &&
        accountName(saver))
        who.push_back(userNamed(saver) + " (whose they are)");
    if (known)
        who.push_back(f.st_uid == ::geteuid() ? std::string("you (the folder's owner: make it writable first)")
                                              : "the folder's owner (" + userNamed(f.st_uid) + ")");
    who.push_back("an administrator");
    return joined(who, " or ");
}

// Who can finish a save by `saver` over the file `target`: whoever may write the file and read
// the copies, which carry its owner's access; not the one who could not finish it here.
std::string whoMayFinish(const std::string& target, uid_t saver) {
    std::vector<std::string> who;
    const uid_t me = ::geteuid();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (st.st_uid != me)
            who.push_back("the file's owner (" + userNamed(st.st_uid) +
                          ((st.st_mode & S_IWUSR) ? std::string(")") : ", after making it writable)"));
        if (saver != me && saver != st.st_uid && accountName(saver) && accountMay(saver, st, W_OK))
            who.push_back(userNamed(saver) + " (whose save it was)");
    }
    who.push_back("an administrator");
    return joined(who, " or ");
}

// The records this process said were left beside their file, with what the save kept: said once.
std::mutex gSaidMutex;
std::set<std::string> gSaidLeft;

bool saidBefore(const std::string& recordPath, const struct stat& st) {
    const std::lock_guard lock(gSaidMutex);
    return !gSaidLeft.insert(recordPath + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).second;
}

// A file's bytes against the two texts of a save over it, as the copies beside it hold them: a
// byte past what a copy still holds (one cut short, or removed) may be that text's.
struct Likeness {
    std::uint64_t size = 0;
    std::uint64_t newUpTo = 0;   // its bytes before this may be the new text's beginning
    std::uint64_t oldFrom = 0;   // its bytes from this on may be the old text's, each at its place
    bool eachEither = true;      // each of its bytes may be the new or the old text's at its place
};

// nullopt when the file cannot be read.
std::optional<Likeness> likenessOf(int file, int newCopy, std::uint64_t newSize, int oldCopy, std::uint64_t oldSize) {
    constexpr std::size_t kBlock = 1 << 20;
    struct stat st {};
    if (::fstat(file, &st) != 0) return std::nullopt;
    Likeness l;
    l.size = static_cast<std::uint64_t>(st.st_size);
    bool newSoFar = true;
    std::vector<char> f(kBlock), n(kBlock), o(kBlock);
    // A copy that fails to read holds nothing known from there on.
    const auto copyAt = [](int fd, std::vector<char>& into, std::size_t want, std::uint64_t at, std::uint64_t textSize) {
        if (fd < 0 || at >= textSize) return std::size_t{0};
        return readAt(fd, into.data(), std::min<std::uint64_t>(want, textSize - at), at).value_or(0);
    };
    for (std::uint64_t at = 0; at < l.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, l.size - at));
        const auto got = readAt(file, f.data(), want, at);
        if (!got) return std::nullopt;
        const std::size_t nn = copyAt(newCopy, n, *got, at, newSize), on = copyAt(oldCopy, o, *got, at, oldSize);
        for (std::size_t i = 0; i < *got; ++i) {
            const std::uint64_t p = at + i;
            const bool isNew = p < newSize && (i >= nn || f[i] == n[i]);
            const bool isOld = p < oldSize && (i >= on || f[i] == o[i]);
            if (!isNew && newSoFar) {
                l.newUpTo = p;
                newSoFar = false;
            }
            if (!isOld) l.oldFrom = p + 1;
            if (!isNew && !isOld) l.eachEither = false;
        }
        at += *got;
        // Shorter than it was a moment ago: its end is where the reading ended.
        if (*got < want) l.size = at;
    }
    if (newSoFar) l.newUpTo = l.size;
    return l;
}

// Whether a file whose bytes are `l`, modified at `st`, holds only what the save `r` could have
// left there: the new text's beginning over the old text, as the save writes it from the start
// (and as a finish writing it again does), or one of the two whole. Where the old text went back
// over it (a failed save, or a finish with the old text, cut short in turn) any byte may be either
// text's; before the save wrote over it, it is its old text as the save found it.
bool asTheSaveLeftIt(const SaveRecord& r, const Likeness& l, const struct stat& st, bool newTextWhole) {
    const std::uint64_t size = l.size, n = r.newSize, o = r.oldSize;
    if (!r.writing && !r.putBack)
        return size == o && l.oldFrom == 0 &&
               (!r.modified || (r.modified->first == static_cast<std::int64_t>(st.st_mtim.tv_sec) &&
                                r.modified->second == static_cast<std::int64_t>(st.st_mtim.tv_nsec)));
    if (r.putBack || !newTextWhole) return l.eachEither && size >= std::min(o, n) && size <= std::max(o, n);
    return (size == o && l.oldFrom <= l.newUpTo) || (size > o && l.newUpTo == size) || (size == n && l.newUpTo == n);
}

// The names in `folder` of the file `device`/`inode`.
std::vector<std::string> namesOfFileIn(const std::filesystem::path& folder, std::uint64_t device, std::uint64_t inode) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode)
            names.push_back(it->path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Finishes the save whose record is at `recordPath`, beside `target`: nullopt when that save may
// still be under way (its process runs, or another process holds the record), the record is
// another file's, or all that is left of it is what this process said already.
std::optional<CutSave> finishRecord(const std::string& recordPath, int namedPid, const std::string& target) {
    using Outcome = CutSave::Outcome;
    using Holds = CutSave::Copy::Holds;
    // Write access to mark it finished; where it is only readable, it must go once the file is whole.
    Descriptor fd(::open(recordPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const bool markable = fd.get() >= 0;
    if (!markable) fd.reset(::open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lockedHere(fd.get()))
        return std::nullopt;
    // Finished by another process while this one waited for it.
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return std::nullopt;
    const std::filesystem::path folder = folderOf(target);
    const std::string name = std::filesystem::path(target).filename().string();
    CutSave cut{target, Outcome::Untouched, {}, {}, {}};
    const std::optional<SaveRecord> record = parseRecord(readOpen(fd.get()), name, longestName(folder));
    if (record && (record->file != name || mayBeUnderWay(st, record->process))) return std::nullopt;
    // Cut off while it was written, before anything of the file was touched (or none of ours).
    if (!record && processRuns(namedPid)) return std::nullopt;
    const std::string newPath = record ? (folder / record->newName).string() : std::string();
    const std::string oldPath = record ? (folder / record->oldName).string() : std::string();
    const auto sizeOf = [](const std::string& p) -> std::optional<std::uint64_t> {
        struct stat s {};
        if (p.empty() || ::lstat(p.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(s.st_size);
    };
    const auto keptNow = [&] {
        std::vector<CutSave::Copy> kept;
        if (const auto size = sizeOf(newPath))
            kept.push_back({newPath, size == record->newSize ? Holds::NewText : Holds::PartOfNewText});
        if (const auto size = sizeOf(oldPath))
            kept.push_back({oldPath, size == record->oldSize ? Holds::OldText : Holds::PartOfOldText});
        if (::access(recordPath.c_str(), F_OK) == 0) kept.push_back({recordPath, Holds::Record});
        return kept;
    };
    // What the save kept stays beside the file, with its record, until removed by hand: said once
    // in a process. Nothing is said once both copies are gone, and the record goes with them.
    const auto keptBeside = [&]() -> std::optional<CutSave> {
        if (!sizeOf(newPath) && !sizeOf(oldPath)) {
            if (::unlink(recordPath.c_str()) == 0) syncFolder(folder);
            return std::nullopt;
        }
        cut.kept = keptNow();
        if (saidBefore(recordPath, st)) return std::nullopt;
        return cut;
    };
    // Whether the record says the file was put whole, where this finish wrote it.
    bool marked = true;
    std::string from;
    if (record) {
        struct stat now {};
        const bool same = ::lstat(target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
                          static_cast<std::uint64_t>(now.st_dev) == record->device &&
                          static_cast<std::uint64_t>(now.st_ino) == record->inode;
        if (record->changed) {
            // Found changed since: never written by a finish, whatever it holds now.
            cut.outcome = Outcome::ChangedSince;
            return keptBeside();
        }
        if (!same) {
            // Replaced, moved or removed since: what the cut save kept is older than what is there.
            // What it left midway may live on under another name of that file, or under its one
            // name in another folder (unseen from here: a file moved keeps what it holds), and its
            // copies then hold the only whole texts. They go only where the save never wrote over
            // the file, or its finish put the file whole.
            cut.outcome = Outcome::LeftAlone;
            if ((record->writing || record->putBack) && !record->done) {
                cut.names = record->links;
                cut.stillNamed = namesOfFileIn(folder, record->device, record->inode);
                if (auto kept = keptBeside()) return kept;
                if (::access(recordPath.c_str(), F_OK) == 0) return std::nullopt;
                cut.names = 0;
                cut.stillNamed.clear();
            }
        } else if (record->done) {
            cut.outcome = Outcome::FinishedBefore;
        } else if (!record->putBack && sizeOf(newPath) == record->newSize) {
            from = newPath;
            cut.outcome = Outcome::NewText;
        } else if (record->writing && sizeOf(oldPath) == record->oldSize) {
            from = oldPath;
            cut.outcome = Outcome::OldText;
        } else if (record->writing) {
            cut.outcome = Outcome::Mixed;
        }
        // else: cut before the file was written, which holds its old text as it was
        if (!from.empty()) {
            const auto notFinished = [&](std::string why) {
                cut.outcome = Outcome::NotFinished;
                cut.error = std::move(why);
                cut.kept = keptNow();
                cut.who = whoMayFinish(target, st.st_uid);
                return cut;
            };
            // Written over only while it holds what the save left there: an edit made since (by
            // its owner, in place) is no text of that save's to finish.
            {
                const Descriptor file(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                struct stat held {};
                if (file.get() < 0 || ::fstat(file.get(), &held) != 0)
                    return notFinished("the file cannot be read here to tell that nothing was written to it since (" +
                                       systemReason(errno) + ")");
                const Descriptor newCopy(::open(newPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                const Descriptor oldCopy(::open(oldPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                const auto likeness = likenessOf(file.get(), newCopy.get(), record->newSize, oldCopy.get(), record->oldSize);
                if (!likeness)
                    return notFinished("the file cannot be read here to tell that nothing was written to it since (" +
                                       systemReason(errno) + ")");
                if (!asTheSaveLeftIt(*record, *likeness, held, cut.outcome == Outcome::NewText)) {
                    // Said so in the record, lest it later hold by chance what the save could have left.
                    if (markable) static_cast<void>(appendLine(fd.get(), "changed"));
                    cut.outcome = Outcome::ChangedSince;
                    return keptBeside();
                }
            }
            // Once the file is whole, its record must say so or go: else a later start or save
            // would write this text again over whatever was saved since.
            if (!markable && !mayRemoveIn(folder, st))
                return notFinished("its record " + std::filesystem::path(recordPath).filename().string() +
                                   " can be neither marked finished nor removed here");
            const Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (source.get() < 0)
                return notFinished(std::filesystem::path(from).filename().string() + ", which holds the whole " +
                                   (from == newPath ? "new" : "old") + " text, cannot be read here (" +
                                   systemReason(errno) + ")");
            const Descriptor into(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (into.get() < 0) return notFinished("the file cannot be written here (" + systemReason(errno) + ")");
            // A finish cut short in turn leaves the new text's beginning over the old text, as the save
            // does: so said first, lest the next finish take it for an edit of the old text.
            if (!record->writing && markable) static_cast<void>(appendLine(fd.get(), "writing"));
            try {
                copyWhole(source.get(), into.get(), cut.outcome == Outcome::NewText ? record->newSize : record->oldSize, target);
            } catch (const FileReplaceError& e) {
                return notFinished(e.reason());
            }
            marked = appendLine(fd.get(), cut.outcome == Outcome::NewText ? "done new" : "done old");
        }
    }
    int failed = 0;
    for (const std::string& p : {oldPath, newPath, recordPath})
        if (!p.empty() && ::unlink(p.c_str()) != 0 && errno != ENOENT && failed == 0) failed = errno;
    syncFolder(folder);
    // Whole, but its record neither says so nor went: saves of the file wait until it does.
    if (!marked && ::access(recordPath.c_str(), F_OK) == 0) {
        cut.outcome = Outcome::NotFinished;
        cut.error = "its record " + std::filesystem::path(recordPath).filename().string() +
                    " could not be marked finished nor removed (" + systemReason(failed) + ")";
        cut.kept = keptNow();
        cut.who = whoMayFinish(target, st.st_uid);
        return cut;
    }
    // Finished before, and what it kept now gone: nothing to say.
    if (cut.outcome == Outcome::FinishedBefore && failed == 0) return std::nullopt;
    if (failed != 0) {
        cut.error = systemReason(failed);
        cut.kept = keptNow();
        cut.who = whoMayRemove(folder, st.st_uid);
        // What stays of a save finished before is said once in a process, not at each save.
        if (saidBefore(recordPath, st)) return std::nullopt;
    }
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

}  // namespace

ProcessMark thisProcess() {
    const int pid = static_cast<int>(::getpid());
    return {pid, startOf(pid), bootId()};
}

UnderWayHere::UnderWayHere(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    m_identity = identityOf(st);
    const std::lock_guard lock(gUnderWayMutex);
    gUnderWay.insert(*m_identity);
}

UnderWayHere::~UnderWayHere() {
    if (!m_identity) return;
    const std::lock_guard lock(gUnderWayMutex);
    gUnderWay.erase(*m_identity);
}

std::string recordText(const SaveRecord& r) {
    return std::string(kRecordFirstLine) + "\n" + markLine(r.process) + "\nfile " + escaped(r.file) + "\ninode " +
           std::to_string(r.device) + " " + std::to_string(r.inode) + "\nnew " + std::to_string(r.newSize) + " " +
           escaped(r.newName) + "\nold " + std::to_string(r.oldSize) + " " + escaped(r.oldName) + "\nend\n" +
           (r.links == 0 ? std::string() : "links " + std::to_string(r.links) + "\n") +
           (r.modified ? "modified " + std::to_string(r.modified->first) + " " + std::to_string(r.modified->second) + "\n"
                       : std::string());
}

bool appendLine(int fd, std::string_view line) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::string text = std::string(line) + "\n";
    return ::pwrite(fd, text.data(), text.size(), st.st_size) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
}

std::set<std::string> namedByRecords(const std::vector<std::string>& records, const std::string& name, std::size_t most) {
    std::set<std::string> named;
    for (const std::string& path : records) {
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) continue;
        if (const auto r = parseRecord(readOpen(fd.get()), name, most); r && r->file == name) named.insert(r->newName);
    }
    return named;
}

ListedSave::ListedSave(const std::string& target) {
    const std::string folder = listFolder();
    if (folder.empty()) return;
    // Made with the settings' own folder when missing, never the folders above them.
    const std::filesystem::path list(folder);
    for (const std::filesystem::path& f : {list.parent_path(), list}) static_cast<void>(::mkdir(f.c_str(), 0700));
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(target, ec);
    for (int attempt = 0; attempt < 100 && m_fd.get() < 0; ++attempt) {
        m_path = (std::filesystem::path(folder) / (std::string(kListedMark) + std::to_string(::getpid()) + "-" +
                                                   std::to_string(nextNumber()))).string();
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

ListedSave::~ListedSave() {
    if (!m_kept) remove();
}

void ListedSave::say(const std::string& what) { KESTRUM_LOG("files", LogLevel::Warn, "Saves under way: " + what); }

void ListedSave::remove() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    m_fd.reset();
    m_underWay.reset();
}

}  // namespace file_replace

using namespace file_replace;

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

namespace {
// "a.tmp1-0 (the new text, whole), a.old1-1 (the old text, whole) and a.save1-2 (the save's record)"
std::string copiesText(const std::vector<CutSave::Copy>& kept) {
    std::vector<std::string> named;
    for (const CutSave::Copy& copy : kept) {
        std::string text = std::filesystem::path(copy.path).filename().string() + " (";
        switch (copy.holds) {
            case CutSave::Copy::Holds::NewText: text += "the new text, whole"; break;
            case CutSave::Copy::Holds::PartOfNewText: text += "part of the new text"; break;
            case CutSave::Copy::Holds::OldText: text += "the old text, whole"; break;
            case CutSave::Copy::Holds::PartOfOldText: text += "part of the old text"; break;
            case CutSave::Copy::Holds::Record: text += "the save's record"; break;
        }
        named.push_back(text + ")");
    }
    return joined(named, " and ");
}

// What a save kept, staying beside a file it may not write over: which copy holds what.
std::string stayingText(const std::vector<CutSave::Copy>& kept) {
    return " What the save kept stays beside it until removed by hand, and no save or start puts it over the file: " +
           copiesText(kept) + ".";
}
}  // namespace

std::string cutSaveReason(const CutSave& cut) {
    std::string text = "an earlier save of it was cut short and cannot be finished here: " + cut.error;
    if (!cut.kept.empty()) text += "; beside it are " + copiesText(cut.kept);
    if (!cut.who.empty()) text += "; " + cut.who + " can finish it by saving the file";
    return text;
}

std::string cutSavesText(const std::vector<CutSave>& finished) {
    std::string text = finished.size() == 1 ? "A save over a file was cut short (its program ended midway):"
                                            : "Saves over files were cut short (their program ended midway):";
    for (const CutSave& cut : finished) {
        text += "\n\n" + cut.path;
        switch (cut.outcome) {
            case CutSave::Outcome::NewText: text += " is whole again, with the new text that save wrote."; break;
            case CutSave::Outcome::OldText: text += " is whole again, with its old text."; break;
            case CutSave::Outcome::Untouched:
                text += " was not written over: the save ended before it began to write over it, and the file keeps "
                        "its old text as it was.";
                break;
            case CutSave::Outcome::FinishedBefore: text += " was put whole again before."; break;
            case CutSave::Outcome::LeftAlone:
                text += " was replaced or removed since and is left as it is.";
                if (cut.kept.empty()) break;
                text += " The file that save wrote over ";
                if (!cut.stillNamed.empty()) text += "is still named " + joined(cut.stillNamed, " and ") + ", which may";
                else if (cut.names > 1)
                    text += "had " + std::to_string(cut.names) + " names, and " + (cut.names == 2 ? "the other" : "the others") + " may";
                else if (cut.names == 1) text += "had this one name and may have been moved to another folder, where it may";
                else text += "may have other names, which may";
                text += " still hold what the save left there, parts of both texts." + stayingText(cut.kept);
                break;
            case CutSave::Outcome::ChangedSince:
                text += " was written since that save was cut short, and is left as it is." + stayingText(cut.kept);
                break;
            case CutSave::Outcome::Mixed:
                text += " could not be put whole again: neither its new nor its old text was whole beside it, and it "
                        "may hold parts of both.";
                break;
            case CutSave::Outcome::NotFinished: text += " could not be put whole again: " + cutSaveReason(cut) + "."; break;
        }
        if (cut.outcome != CutSave::Outcome::NotFinished && !cut.error.empty()) {
            text += " What the save kept beside it cannot be removed here (" + cut.error + ")";
            if (!cut.kept.empty()) text += ": " + copiesText(cut.kept);
            text += cut.kept.size() == 1 ? ". It stays until " + cut.who + " removes it; no save or start puts it back over the file."
                                         : ". They stay until " + cut.who + " removes them; no save or start puts their text back "
                                           "over the file.";
        }
    }
    const bool removed = std::any_of(finished.begin(), finished.end(), [](const CutSave& c) {
        return c.outcome != CutSave::Outcome::NotFinished && c.error.empty() && c.kept.empty();
    });
    if (removed) text += "\n\nThe copies such a save keeps beside a file were removed.";
    return text;
}

ScopedSavesUnderWayIn::ScopedSavesUnderWayIn(std::string folder) : m_previous(savesUnderWayFolder()) {
    listSavesUnderWayIn(std::move(folder));
}

ScopedSavesUnderWayIn::~ScopedSavesUnderWayIn() { listSavesUnderWayIn(std::move(m_previous)); }

}  // namespace platform
