#pragma once
// Files written for the user (listings, exports, reports, printed pages): each replaces its target
// only once whole (platform/FileReplace), so a failure at any byte leaves the old file as it was,
// and a failure is said with the file's name and the system's reason.
//
//   if (!platform::saveFile(path, text)) return false;      // the user was told why
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class FileReplacement;

/// The texts of a save's failure message: `cannotCreate` comes first when the file cannot be
/// created or opened for writing at all (the program's own words for that), then the file and why.
struct SaveTexts {
    std::string_view cannotCreate = "Invalid drive or directory";
    std::string_view caption = "File error";
};

/// Why a save failed.
struct SaveFailure {
    /// The file could not be created or opened for writing (no such folder, a folder or a file the
    /// user may not write, not a regular file); false when writing or replacing it failed.
    bool notCreated = false;
    /// The file and the system's reason: "/x/a.txt: Permission denied" when it could not be created,
    /// "Cannot write /x/a.txt: File too large" when writing it failed.
    std::string detail;
};

/// Fills a replacement of the file; may throw std::runtime_error (the save then fails with it).
using WriteContent = std::function<void(FileReplacement&)>;

/// Makes what `write` writes the content of `path` (created when missing), the old file replaced
/// only once the new one is whole; an existing file the user may not write, or one that is not a
/// regular file, is left alone. Nullopt when written; else why not (the old file, if any, as it
/// was and no temporary left).
std::optional<SaveFailure> tryReplaceFile(const std::string& path, const WriteContent& write);

/// The message a failed save shows: `texts.cannotCreate` and the detail on a line of its own when
/// the file could not be created, else the detail alone.
std::string saveFailureText(const SaveFailure& failure, const SaveTexts& texts = {});

/// tryReplaceFile, its failure said through ui() (caption `texts.caption`, question icon).
/// True when the file was written.
bool saveFile(const std::string& path, const WriteContent& write, const SaveTexts& texts = {});
bool saveFile(const std::string& path, std::string_view bytes, const SaveTexts& texts = {});

}  // namespace platform
