#pragma once
// A file held open to tell later whether it was written, cut short or grown since it was opened,
// wherever its names went meanwhile: renamed or removed, it is still the file that was read.
#include <string>

#include "platform/FileStamp.h"

namespace platform {

class FileWatch {
public:
    /// Follows nothing: never changed.
    FileWatch() = default;
    /// Follows the file open on `fd` through a descriptor of its own; `path` names it in messages.
    static FileWatch ofOpen(int fd, std::string path);
    /// Opens `path` to follow it; follows nothing when it cannot be opened.
    static FileWatch of(const std::string& path);
    ~FileWatch();
    FileWatch(FileWatch&& other) noexcept;
    FileWatch& operator=(FileWatch&& other) noexcept;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool following() const { return m_fd >= 0; }
    /// Written, cut short or grown since it was opened: its size or its last write are not what they
    /// were then, or it can no longer be looked at. A new name or a removed one is no change.
    bool changed() const;
    /// Its name names another file now, or none: removed, moved away, or new files put in its place
    /// (a folder removed and copied anew, a rebuild renamed over it). What was opened by name and is
    /// looked up by name again (a library) must be opened again; a run reads on from what it opened.
    bool replaced() const;
    const std::string& path() const { return m_path; }
    /// What the file was when it was opened.
    const FileStamp& opened() const { return m_opened; }

private:
    int m_fd = -1;
    FileStamp m_opened;
    std::string m_path;
};

}  // namespace platform
