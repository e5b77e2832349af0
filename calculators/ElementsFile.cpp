/*
 * Reads an element list, made of leading ';' comment lines followed by rows of five
 * blank-separated fields, and prepares its texts for display. The path and string forms both end
 * in the stream reader, which hands each row to parseRow. A path that cannot be opened gives
 * nullopt, whereas an empty text gives an ElementsFile without rows.
 */
#include "calculators/ElementsFile.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace calculators {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next blank-separated field of `line` from `pos` on; empty at the end of the line.
std::string_view nextField(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

template <class T>
bool parseWhole(std::string_view field, T& value) {
    // from_chars does not accept a leading plus sign. It also reports numbers out of range, and
    // the end check below rejects trailing characters such as "12x".
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

std::optional<ElementsFileRow> parseRow(std::string_view line) {
    std::size_t pos = 0;
    ElementsFileRow row;
    const auto mass = nextField(line, pos);
    const auto symbol = nextField(line, pos);
    const auto exact = nextField(line, pos);
    const auto abundance = nextField(line, pos);
    const auto valence = nextField(line, pos);
    // The isfinite tests are needed because from_chars reads "inf" and "nan" as valid numbers.
    // Fields after the fifth are ignored.
    if (!parseWhole(mass, row.nominalMass) || symbol.empty() || !parseWhole(exact, row.exactMass) ||
        !parseWhole(abundance, row.abundance) || !parseWhole(valence, row.valence) || !std::isfinite(row.exactMass) ||
        !std::isfinite(row.abundance))
        return std::nullopt;
    row.symbol = std::string(symbol);
    return row;
}

}  // namespace

ElementsFile readElementsFile(std::istream& in) {
    ElementsFile file;
    std::string line;
    bool comments = true;
    while (platform::readLine(in, line)) {
        if (comments && !line.empty() && line[0] == ';') {
            file.comments.push_back(line);
            continue;
        }
        // Any other line, even a blank one, closes the comment block. A later ';' line is then
        // parsed as a row, fails and ends the reading.
        comments = false;
        if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
        auto row = parseRow(line);
        // The first malformed row ends the reading; the rows before it are kept.
        if (!row) break;
        file.rows.push_back(std::move(*row));
    }
    return file;
}

ElementsFile readElementsText(std::string_view text) {
    std::istringstream in{std::string(text)};
    return readElementsFile(in);
}

std::optional<ElementsFile> readElementsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return readElementsFile(in);
}

std::vector<std::string> elementInfoLines(const ElementsFile& file) {
    // Leaves out the last two comment lines: five give three. The test keeps the unsigned
    // subtraction from wrapping when there are fewer than two.
    const std::size_t shown = file.comments.size() > 2 ? file.comments.size() - 2 : 0;
    return {file.comments.begin(), file.comments.begin() + static_cast<std::ptrdiff_t>(shown)};
}

std::array<std::string, 5> elementColumnTexts(const ElementsFileRow& row) {
    return {std::to_string(row.nominalMass), row.symbol, platform::cformat("%9.6f", row.exactMass),
            platform::cformat("%9.6f", row.abundance), std::to_string(row.valence)};
}

std::optional<std::string> findElementsFile(std::string_view programDir) {
    // The program's folder takes precedence over the current one.
    if (!programDir.empty())
        if (auto beside = platform::findInFolder(programDir, "elements.txt"); beside && platform::isRegularFile(*beside))
            return beside;
    if (auto here = platform::findCaseInsensitive("elements.txt"); here && platform::isRegularFile(*here)) return here;
    return std::nullopt;
}

}  // namespace calculators
