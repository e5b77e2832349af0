#pragma once
// A listing as text: the file a list dialog saves and the text it copies to the clipboard, both in
// the list's current (sorted) order. Texts are UTF-8 and written whole; in a CSV file a text holding
// a comma, a double quote or a line end is quoted, its quotes doubled.
#include "app/lists/ListModel.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrum {

/// The separator of a saved listing: "," for a ".csv" file (any letter case), else five spaces.
std::string listSeparatorFor(std::string_view path);

/// The file form, every line ended by CR LF: an empty line, 49 underscores, the information lines,
/// the underscores again, the column headers and then each row's cells, each text followed by
/// `separator` (the last of a line too). With "," (CSV) every text is a cell (platform::csvCell):
/// an information line or cell holding a comma, a quote or a line end is quoted.
std::string listFileText(std::span<const std::string> infoLines, const ListModel& list, std::string_view separator);

/// The clipboard form, lines ended by LF: the information lines, an empty line, the column headers
/// and each row's cells, each followed by a TAB. No underscore lines.
std::string listClipboardText(std::span<const std::string> infoLines, const ListModel& list);

/// Makes `text` the content of `path`, an old file replaced only once the new one is whole. A file
/// that cannot be created gives "Invalid drive or directory" ("File error") with the file and the
/// system's reason, any other failure the file and the reason; then false, the old file as it was.
[[nodiscard]] bool writeTextFile(const std::string& path, std::string_view text);

/// A list dialog's WriteListFile: the file form written to `path`; false after the message when the
/// file cannot be written.
[[nodiscard]] bool writeListFile(const std::string& path, std::span<const std::string> infoLines, const ListModel& list,
                   std::string_view separator);

/// A list dialog's Save As: asks for a file (default "Listing", extension "txt"; text, CSV or any
/// file) and writes the listing with listSeparatorFor(path). The path written, or nullopt when the
/// user cancelled or the file could not be written.
std::optional<std::string> saveListingAs(std::span<const std::string> infoLines, const ListModel& list);

/// The header dialog's Save As: asks for a file (default "Header", extension "txt") and writes the
/// lines, each ended by CR LF, under the name chosen. The path written, or nullopt.
std::optional<std::string> saveHeaderLinesAs(std::span<const std::string> lines);

/// The lines each followed by `eol` (the header dialog's file and clipboard text).
std::string joinLines(std::span<const std::string> lines, std::string_view eol);

/// A chosen save name without an extension gets `.ext` (as the file dialog's default extension).
std::string withDefaultExtension(std::string path, std::string_view ext);

}  // namespace kestrum
