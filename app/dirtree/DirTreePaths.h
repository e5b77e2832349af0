#pragma once
// The directory tree's path logic without windows: which roots to show, how a folder's entries are
// listed and ordered, how an item's path is joined and how a path's components pick tree items.
#include <string>
#include <string_view>
#include <vector>

namespace dirtree {

/// The entries of one folder as full paths, sub-folders and files apart, each sorted without
/// regard to case. A folder that cannot be read gives nothing.
struct FolderListing {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

/// Hidden, on this system, means a name starting with '.'.
bool isHiddenName(std::string_view name);

/// Orders names without regard to (ASCII) case; names equal that way keep a fixed order by bytes.
bool lessIgnoringCase(std::string_view a, std::string_view b);
void sortIgnoringCase(std::vector<std::string>& paths);

/// Lists a folder: every sub-folder and, with `withFiles`, every other entry (hidden ones included).
FolderListing listFolder(const std::string& folder, bool withFiles);

/// Whether a folder has something to show: a sub-folder, or with `withFiles` a file that is not
/// hidden. Stops at the first one; false for a folder that cannot be read.
bool hasChildren(const std::string& folder, bool withFiles);

/// The mount points of /proc/mounts' text (second field, with its octal escapes such as "\040"
/// decoded) that lie under /media, /run/media or /mnt, in the order listed, each once.
std::vector<std::string> removableMounts(std::string_view procMounts);

/// The tree's roots: "/", the home folder (when set and not "/"), then the removable mounts.
std::vector<std::string> systemRoots();

/// The text an item shows for a path: the whole path at a root, the last component below it.
std::string itemText(const std::string& path, bool atRoot);

/// Joins item texts from a root down to an item with '/', without a trailing separator
/// (the root "/" alone stays "/").
std::string joinItemTexts(const std::vector<std::string>& fromRoot);

/// The path with '\' turned into '/', repeated separators folded and trailing ones removed
/// (but "/" stays "/").
std::string normalisePath(std::string_view path);

/// Of `roots`, the longest that begins `path` at a component boundary, compared exactly first and
/// then without regard to case; -1 when none does. `rest` receives the components after it.
int matchRoot(const std::vector<std::string>& roots, const std::string& path, std::vector<std::string>& rest);

/// Of the item texts `children`, the one equal to `component`: an exact match first, else the first
/// equal without regard to case; -1 when none.
int matchComponent(const std::vector<std::string>& children, std::string_view component);

}  // namespace dirtree
