#pragma once
// A whole file mapped read-only, for formats read at random many times (spectral libraries, data
// files). Only regular files are mapped: the file's type is checked before it is opened, so a FIFO,
// a device or a socket named as a data file is refused at once instead of blocking a read.
// Another program may cut the file short while it is mapped (a `cp` of a smaller file over it):
// a read of a page past its new end, which the system answers with SIGBUS, reads zeros instead, and
// the mapping says it was cut (cutUnderRead), so that its reader drops what it read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class FileWatch;

/// Why `path` is not a regular file that can be read, without opening it: "" when it is one;
/// "Not a regular file (a FIFO)" (or a device, a socket, "Is a directory") for special files; else
/// the system's reason ("Too many levels of symbolic links", "No such file or directory"); for a link
/// whose file is not there, what whatStandsAt says of it.
std::string whyNotRegularFile(const std::string& path);
/// What stands at `path` in place of a regular file, as messages name it: "a folder", "a link to
/// nothing (it names /gone/x)", "a link loop", or a special file as specialFileKind names it ("a
/// FIFO"); a link is said as the file it names. "" when nothing stands there, a regular file does, or
/// it cannot be looked at.
std::string whatStandsAt(const std::string& path);
/// What a file of type `mode` (a stat's st_mode) is when it is a special one, as messages name it: "a
/// FIFO", "a character device", "a block device" or "a socket"; "" for any other type.
std::string_view specialFileKind(unsigned mode);

class MappedFile {
public:
    /// Maps `path`; nullptr when it cannot be opened or mapped, with the reason in `why` when given
    /// (see whyNotRegularFile; a failed open or map gives the system's reason). An empty file maps
    /// to an empty span. With `watch` given, it follows the file mapped (see FileWatch) from then on.
    static std::unique_ptr<MappedFile> open(const std::string& path, std::string* why = nullptr,
                                            FileWatch* watch = nullptr);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
    std::size_t size() const { return m_size; }
    const std::string& path() const { return m_path; }
    /// Gives back the memory of the bytes before `offset`, for a file read once from start to end:
    /// they stay readable (read again from the file when touched), but no longer count in the
    /// process's memory.
    void release(std::size_t offset);
    /// A read met a page the file no longer holds (it was cut short since it was mapped): that page
    /// reads as zeros from then on, and nothing read from the mapping can be trusted.
    bool cutUnderRead() const;

private:
    MappedFile() = default;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_path;
    int m_guard = -1;   // the mapping's place among those a cut file's read is caught in; -1: none
};

}  // namespace platform
