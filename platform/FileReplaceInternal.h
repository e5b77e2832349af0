#pragma once
// What FileReplace.cpp and CutSaves.cpp share: the files a save keeps beside the file it writes
// (their names, how they are written and copied), and the record that a save over a file in place
// keeps while it runs, which a later save or start reads to finish it should it be cut short.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileReplace.h"

namespace platform::file_replace {

constexpr std::string_view kTempMark = ".tmp";   // path + kTempMark + pid + "-" + counter
// The old content of a file written over in place, kept beside it until the new content is whole
// there: path + kKeptMark + pid + "-" + counter. Never removed as a temporary is: should the
// process die midway, it may be the only whole copy left.
constexpr std::string_view kKeptMark = ".old";
// The record of a save that writes over its file in place (path + kRecordMark + pid + "-" +
// counter): the copies it keeps beside the file and how far it went, so that whoever finds it after
// the save was cut short knows which text is whole. Removed last.
constexpr std::string_view kRecordMark = ".save";

// ---- Files beside a file (FileReplace.cpp) ----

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

std::string systemReason(int error);
[[noreturn]] void fail(FileReplaceError::Step step, const std::string& path, int error, const std::string& target = {});

// The next number of a file this process names (beside a file, or in the list of saves under way).
unsigned nextNumber();
// The longest name a file may have in `folder` (NAME_MAX where the file system does not say).
std::size_t longestName(const std::filesystem::path& folder);
std::filesystem::path folderOf(const std::string& file);
// Puts the names in `folder` on disk, so that a power cut keeps the files made or removed there.
void syncFolder(const std::filesystem::path& folder);
// The file a save of `path` writes, its links followed; nullopt for a link loop (no save of it ever
// began) or a path that names no file.
std::optional<std::string> savedFile(const std::string& path);

// The process number in the name of a file of ours after its file's name (`mark` + pid + "-" +
// counter); 0 when the rest is not of that form.
int pidAfterMark(std::string_view rest, std::string_view mark);
// The process number of `entry` when it is named exactly as a file of ours with `mark` beside the
// file `name`, in a folder whose names hold at most `most` bytes; else 0. A name too long to take
// the mark after it whole is cut as nameBeside cuts it, and only that cut counts.
int pidOfFileBeside(std::string_view entry, std::string_view name, std::string_view mark, std::size_t most);
// Whether a process of this number runs (or cannot be told not to: only "no such process" says so).
bool processRuns(int pid);

// Writes everything or throws the system's reason, naming `path` (the file being replaced).
void writeAll(int fd, std::string_view text, const std::string& path);
// Makes the content of `to` the first `size` bytes of `from`, on disk, calling `each` before every
// block with the bytes copied so far. Throws the system's reason naming `path`.
void copyWhole(int from, int to, std::uint64_t size, const std::string& path,
               const std::function<void(std::uint64_t)>& each = {});

// ---- The record of a save over a file in place (CutSaves.cpp) ----

// The process that wrote a record, told apart from one given its number since.
struct ProcessMark {
    int pid = 0;
    std::uint64_t started = 0;   // clock ticks after the boot; 0 when not known
    std::string boot;            // the system's boot id; "" when not known
};

ProcessMark thisProcess();

// While alive, the record or list entry open as `fd` is known as a save under way in this process.
class UnderWayHere {
public:
    explicit UnderWayHere(int fd);
    ~UnderWayHere();
    UnderWayHere(const UnderWayHere&) = delete;
    UnderWayHere& operator=(const UnderWayHere&) = delete;

private:
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_identity;
};

struct SaveRecord {
    ProcessMark process;
    std::string file;                   // the name of the file written over, in its folder
    std::uint64_t device = 0, inode = 0;
    std::string newName, oldName;       // the copies beside it: the new text, the old text
    std::uint64_t newSize = 0, oldSize = 0;
    // The file as the save found it: its names (0: not recorded) and when it was last written, so
    // that a name replaced since, or an edit made since, is told from what the save left.
    std::uint64_t links = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> modified;   // seconds, nanoseconds
    // Appended as the save goes on, each line on disk before what it tells of is done.
    bool writing = false;               // the old text is whole beside it and the file is being written
    bool putBack = false;               // the save failed: the old text is to go back
    std::optional<bool> done;           // the file holds a text whole again: the new one (true) or the old
    bool changed = false;               // found changed since it was cut short: never finished, its copies kept
};

std::string recordText(const SaveRecord& r);
// Adds a line to a record, on disk before the step it tells of. False when it could not.
bool appendLine(int fd, std::string_view line);
// The temporary files named by `records`, records beside the file `name` in a folder whose names
// hold at most `most` bytes: theirs to finish, not to remove.
std::set<std::string> namedByRecords(const std::vector<std::string>& records, const std::string& name, std::size_t most);

// An entry in the list of saves under way, naming the file, while one writes over it in place;
// removed with it. Best kept: a save goes on without it (the next save of the file still finds what
// a cut one left beside it).
class ListedSave {
public:
    explicit ListedSave(const std::string& target);
    ~ListedSave();
    ListedSave(const ListedSave&) = delete;
    ListedSave& operator=(const ListedSave&) = delete;
    /// Left for the next start: the save left what it kept beside the file.
    void keep() { m_kept = true; }

private:
    static void say(const std::string& what);
    void remove();
    std::string m_path;
    Descriptor m_fd;
    std::optional<UnderWayHere> m_underWay;
    bool m_kept = false;
};

}  // namespace platform::file_replace
