#pragma once
// What a file is at one moment (which file, how long, when last written), to tell later whether it
// was replaced or changed in place since it was read.
#include <cstdint>
#include <string>

struct stat;

namespace platform {

struct FileStamp {
    bool present = false;  // false: nothing could be looked at under that name
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
    /// The same file (device and inode), whatever was written to it since.
    bool sameFile(const FileStamp& other) const {
        return present && other.present && device == other.device && inode == other.inode;
    }
    /// Holding what it held when `before` was taken: the same size and last write (to the
    /// nanosecond), in the same file or in one its file system numbered anew. For the same file the
    /// change time is left out: a chmod, a hard link or a rename moves it without a byte changing.
    /// A file system that forgets a file's number once the kernel lets go of it (sshfs after memory
    /// pressure, a remount) gives it another at the next look, and the file keeps its change time;
    /// a file put in its place (renamed over it, copied there with its times kept) bears its own.
    bool sameContent(const FileStamp& before) const {
        if (!present || !before.present || size != before.size || modified != before.modified) return false;
        return sameFile(before) || changed == before.changed;
    }
};

FileStamp stampOf(const struct stat& st);
/// The file `path` names now, its links followed; not present when there is none to look at.
FileStamp stampOf(const std::string& path);
/// The file `path` names now, as an open of it finds it: a network file system that checks a file
/// with its server at each open (NFS's close-to-open rule) shows another machine's write since, which
/// a look at the details it keeps may not. Only a regular file is opened (without waiting); what
/// cannot be opened is looked at as stampOf(path) looks.
FileStamp stampOfOpened(const std::string& path);
/// The file open on `fd`, wherever its names went since.
FileStamp stampOfOpen(int fd);

}  // namespace platform
