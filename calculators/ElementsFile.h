#pragma once
// "elements.txt", the element table the element picker lists: a block of comment lines (each
// beginning with ";"), then one isotope a line: nominal mass, symbol, exact mass (u), abundance (%),
// valence, separated by blanks. The program's build writes it beside the program.
#include <array>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calculators {

struct ElementsFileRow {
    int nominalMass = 0;
    std::string symbol;      ///< "C" for the most abundant isotope, "[13]C" for another
    double exactMass = 0;    ///< u
    double abundance = 0;    ///< percent of the element
    int valence = 0;
};

struct ElementsFile {
    std::vector<std::string> comments;  ///< the leading comment lines, ";" kept
    std::vector<ElementsFileRow> rows;
};

/// Reads the comment block and then rows up to the end or up to the first line that is not a row
/// (blank lines are skipped). Lines and symbols may be of any length; anything after the fifth
/// field of a row is ignored. Numbers are read the C way whatever the locale.
ElementsFile readElementsFile(std::istream& in);
ElementsFile readElementsText(std::string_view text);
/// The file at `path`, or nothing when it cannot be opened.
std::optional<ElementsFile> readElementsFile(const std::string& path);

/// The comment lines shown above the table: all but the last two, which are for people reading
/// the file itself.
std::vector<std::string> elementInfoLines(const ElementsFile& file);

/// A row as the table shows it: "%d", the symbol, "%9.6f", "%9.6f", "%d".
std::array<std::string, 5> elementColumnTexts(const ElementsFileRow& row);

/// "elements.txt" beside the program (in `programDir`), else in the current folder, whatever the
/// letter case of its name; nothing when neither holds it.
std::optional<std::string> findElementsFile(std::string_view programDir);

}  // namespace calculators
