#pragma once
// Files replaced whole: the new content is written to a temporary file in the same folder, which
// is then renamed over the old one, so a save that fails midway leaves the old file as it was.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Makes `bytes` the content of `path` (created when missing). A failure throws
/// std::runtime_error with the step and the system's reason ("cannot create a file in /x: ...");
/// the old file is then untouched and no temporary file is left behind.
void replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes);
void replaceFileContents(const std::string& path, std::span<const char> bytes);

/// A replacement of `path` written in pieces, for content too large to hold at once: the pieces go
/// to a temporary file beside `path`, which commit() renames over it. Until then `path` is as it
/// was; destroyed without a commit (a failure, an exception), the temporary file is removed.
/// Failures throw std::runtime_error as replaceFileContents does.
class FileReplacement {
public:
    /// Creates the temporary file.
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view bytes);
    /// Puts the content on disk and renames it over `path`.
    void commit();

private:
    void flush();
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    std::string m_pending;   // written in large blocks rather than a system call a piece
};

/// A temporary file that a replacement left beside its file when its process ended before the
/// commit (the process was killed), and what became of it.
struct AbandonedTemporary {
    std::string path;
    int pid = 0;          // of the process that wrote it, which no longer runs
    std::string error;    // why it could not be removed; empty when it was
};

/// Removes the temporary files that replacements of `path` left beside it when their process was
/// killed: regular files named as FileReplacement names them (`path` + ".tmp" + pid + "-" + n,
/// whatever the letter case of the file's own name) whose process no longer runs. A file whose
/// process runs is left: a replacement under way, or one whose number another process has taken
/// since. Returns what it found, removed or not.
std::vector<AbandonedTemporary> removeAbandonedTemporaries(const std::string& path);

/// Test seam: while alive, `hook` runs with the temporary file's path once that file is complete
/// and before the rename, on this thread; a hook that throws aborts the save as a failed write does.
class ScopedBeforeReplace {
public:
    explicit ScopedBeforeReplace(std::function<void(const std::string& tempPath)> hook);
    ~ScopedBeforeReplace();
    ScopedBeforeReplace(const ScopedBeforeReplace&) = delete;
    ScopedBeforeReplace& operator=(const ScopedBeforeReplace&) = delete;

private:
    std::function<void(const std::string&)> m_previous;
};

}  // namespace platform
