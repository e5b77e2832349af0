#pragma once
// Paths as users and data files write them: either separator, any letter case. On Linux a '\' is
// also a character a name may hold (a Windows zip unpacks "run.D\DATA.MS" into one name): it is a
// separator only where the path as written names nothing, and what it would separate is there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Splits at the separators toNativePath sees, dropping empty components (a leading '/' is kept by
/// joinPath callers).
std::vector<std::string> splitPath(std::string_view path);
/// The path as the file system names it: as written when that names a file or folder. Else a '\'
/// becomes '/' where the name before it is a folder that is there (the longest such name first);
/// past the last name found the '\' of names not there stay (a file to be made may hold one),
/// unless the path's first name is not there at all: a path from elsewhere ("C:\data\run.D")
/// has all its '\' turned. Only '\' change, one character each, so positions in both agree. The
/// path helpers below split where this does.
std::string toNativePath(std::string_view path);
/// Last component ("run.D" of "C:\data\run.D\"), trailing separators ignored.
std::string lastComponent(std::string_view path);
/// Everything before the last component, without its trailing separator ("" when none).
std::string parentPath(std::string_view path);
/// Extension of the last component without the dot ("ms" of "DATA.MS"), "" when none.
std::string extension(std::string_view path);
/// The path with the last component's extension replaced (newExt without dot; "" removes it).
std::string replaceExtension(std::string_view path, std::string_view newExt);
/// True when the last component's extension equals ext (no dot), ignoring case.
bool hasExtension(std::string_view path, std::string_view ext);
/// Joins with '/' (none more when `dir` ends in a separator).
std::string joinPath(std::string_view dir, std::string_view name);

/// A data file's name without its folder and extension, as a name proposed for what is saved from
/// it starts ("/data/HP_MS.CDF" -> "HP_MS", "yellow.D" -> "yellow").
std::string runStem(std::string_view runFileName);
/// The name a save dialog proposes: `name` with the characters a file name cannot hold (a separator,
/// a control character) made "-", followed by ".ext" ("Listing.ext" for a blank name). Proposed beside
/// a data file, it is never that file's own name, so one Enter in the dialog cannot replace the data.
std::string proposedFileName(std::string_view name, std::string_view ext);

/// Finds an existing file or folder whose components match `path` ignoring letter case,
/// component by component ("DATA.MS", "_header.txt", "pdata/1/1r"). The exact path wins when it
/// exists; a component no entry matches whole is tried as folders at its '\' (longest name first).
std::optional<std::string> findCaseInsensitive(std::string_view path);
/// Finds the existing file or folder a path typed or copied from the screen names: as
/// findCaseInsensitive, and a component also matches a name the screen shows otherwise than its bytes
/// by the text shown for it (displayName: "lat\xE9" by "laté", a line end by its mark). The file
/// system's own bytes come back.
std::optional<std::string> findShownPath(std::string_view shown);
/// Finds `name` (which may hold separators) inside `dir` whatever its case.
std::optional<std::string> findInFolder(std::string_view dir, std::string_view name);
/// Finds a file whose name the program made from that of a file it holds (a run's companion, a
/// library's other parts): as findCaseInsensitive, but every '\' is part of a name, as it is in the
/// name it was made from; a file of the name the '\' would spell is never taken for it.
std::optional<std::string> findCompanion(std::string_view path);

bool isDirectory(std::string_view path);
bool isRegularFile(std::string_view path);

/// The user's home folder: $HOME where it names one by its whole path, else the home the account's
/// entry names (a program started by a service or by `env -i` has no HOME), as the toolkit finds it;
/// "" when neither names one. A trailing '/' is no part of it; "/" stays "/".
std::string userHome();
/// A folder of the user's files as the XDG rules find it: $`variable` ("XDG_CONFIG_HOME") where it
/// names one by its whole path (a relative one is ignored), else `inHome` (".config") in userHome();
/// "" without a home.
std::string userFolder(const char* variable, std::string_view inHome);

/// The folder shared data of the instrument software lives in: $KESTRUM_COMMON_APPDATA when set,
/// else kestrum in userFolder("XDG_DATA_HOME", ".local/share") (".local/share/kestrum" in the
/// current folder without a home). Linux has no
/// folder that every user may write, so it is per user unless the variable names one. Not created.
std::string CommonAppDataDir();

}  // namespace platform
