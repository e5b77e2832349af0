/*
 * Turns a list model into text built whole in one string, then hands it to the platform to save.
 * The file form and the clipboard form share appendTable for headers and rows and tableSize for
 * the reservation; they differ in line ends, separators, underscore lines and quoting. The Save As
 * functions ask for a name, settle its extension and write under it; for a listing the final path
 * also picks the separator. A cancelled dialog and a failed write both come back as nullopt.
 */
#include "app/lists/ListingText.h"

#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace kestrum {

namespace {

const std::string kUnderscores(49, '_');

std::size_t cellBytes(const ListModel& list) {
    std::size_t n = 0;
    for (int r = 0; r < list.rowCount(); ++r)
        for (int c = 0; c < list.columnCount(); ++c) n += list.cell(r, c).size();
    return n;
}

// A text of the file: in a CSV file one cell, quoted where it holds a comma, a quote or a line end
// ("2,4-DINITROPHENOL" stays one name); elsewhere as it stands.
void appendText(std::string& out, std::string_view text, bool csv) {
    if (csv) platform::appendCsvCell(out, text);
    else out.append(text);
}

// Headers then rows, each text followed by `separator`, each line by `eol`.
void appendTable(std::string& out, const ListModel& list, std::string_view separator, std::string_view eol,
                 bool csv) {
    for (const ListColumn& c : list.columns()) {
        appendText(out, c.text, csv);
        out.append(separator);
    }
    out.append(eol);
    for (int r = 0; r < list.rowCount(); ++r) {
        for (int c = 0; c < list.columnCount(); ++c) {
            appendText(out, list.cell(r, c), csv);
            out.append(separator);
        }
        out.append(eol);
    }
}

// An estimate for reserve, not a limit: CSV quotes are not counted, and the string grows if they
// need more. The factor 4 covers the line ends of the empty line, both underscore lines and the
// header line, with room to spare for the underscores. Three rows of two columns with five spaces
// and CR LF add 3 * (2 * 5 + 2) = 36 bytes beside their texts.
std::size_t tableSize(std::span<const std::string> infoLines, const ListModel& list, std::size_t separator,
                      std::size_t eol) {
    std::size_t n = cellBytes(list) + 4 * (kUnderscores.size() + eol);
    for (const auto& l : infoLines) n += l.size() + eol;
    for (const auto& c : list.columns()) n += c.text.size() + separator;
    n += static_cast<std::size_t>(list.rowCount()) *
         (static_cast<std::size_t>(list.columnCount()) * separator + eol);
    return n;
}

}  // namespace

std::string listSeparatorFor(std::string_view path) {
    return platform::hasExtension(path, "csv") ? "," : "     ";
}

std::string listFileText(std::span<const std::string> infoLines, const ListModel& list, std::string_view separator) {
    constexpr std::string_view eol = "\r\n";
    // The separator alone decides the quoting, so a caller passing "," gets CSV whatever the file
    // is called.
    const bool csv = separator == ",";
    std::string out;
    out.reserve(tableSize(infoLines, list, separator.size(), eol.size()));
    out.append(eol);
    out.append(kUnderscores).append(eol);
    for (const auto& l : infoLines) {
        // An information line counts as one CSV cell: a comma in it brings quotes instead of
        // starting a second column.
        appendText(out, l, csv);
        out.append(eol);
    }
    out.append(kUnderscores).append(eol);
    appendTable(out, list, separator, eol, csv);
    return out;
}

std::string listClipboardText(std::span<const std::string> infoLines, const ListModel& list) {
    std::string out;
    out.reserve(tableSize(infoLines, list, 1, 1));
    for (const auto& l : infoLines) out.append(l).append("\n");
    out.append("\n");
    appendTable(out, list, "\t", "\n", false);
    return out;
}

bool writeTextFile(const std::string& path, std::string_view text) { return platform::saveFile(path, text); }

bool writeListFile(const std::string& path, std::span<const std::string> infoLines, const ListModel& list,
                   std::string_view separator) {
    return writeTextFile(path, listFileText(infoLines, list, separator));
}

namespace {

// Asks for a file to save under; a name without an extension gets ".txt".
std::optional<std::string> chooseTextFile(const char* initialName, const char* filter) {
    platform::FileChoice choice;
    choice.save = true;
    choice.initialName = initialName;
    choice.defaultExt = "txt";
    choice.filter = filter;
    const auto chosen = platform::ui().chooseFile(choice);
    if (!chosen) return std::nullopt;
    return withDefaultExtension(*chosen, "txt");
}

}  // namespace

std::optional<std::string> saveListingAs(std::span<const std::string> infoLines, const ListModel& list) {
    const auto path = chooseTextFile("Listing", "Text files (*.txt)|*.txt|Excel csv files|*.csv|All Files (*.*)|*.*");
    // The path has its extension by now: "run" has become "run.txt" and takes five spaces. After a
    // cancel nothing is written.
    if (!path || !writeListFile(*path, infoLines, list, listSeparatorFor(*path))) return std::nullopt;
    return path;
}

std::optional<std::string> saveHeaderLinesAs(std::span<const std::string> lines) {
    const auto path = chooseTextFile("Header", "Text files (*.txt)|*.txt|All Files (*.*)|*.*");
    if (!path || !writeTextFile(*path, joinLines(lines, "\r\n"))) return std::nullopt;
    return path;
}

std::string joinLines(std::span<const std::string> lines, std::string_view eol) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.size() + eol.size();
    std::string out;
    out.reserve(n);
    for (const auto& l : lines) out.append(l).append(eol);
    return out;
}

std::string withDefaultExtension(std::string path, std::string_view ext) {
    // A name ending in a dot stays as typed, and so does a path with no last component. "Header"
    // becomes "Header.txt", "notes.log" is kept.
    if (platform::extension(path).empty() && !platform::lastComponent(path).empty() && path.back() != '.')
        path.append(".").append(ext);
    return path;
}

}  // namespace kestrum
