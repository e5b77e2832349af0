#pragma once
// What the composition dialog makes of a search: the summary and table lines it prints and copies,
// the text and CSV reports it saves, the formula a double click hands over, and a row replaced by
// an element picked from the element table. All of it without windows.
#include "calculators/CompositionSearch.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calculators {

struct CompositionInfoLines {
    /// Everything Copy puts on the clipboard: an empty line, the four summary lines, an empty
    /// line, the column heading and one line per hit row.
    std::vector<std::string> infoLines;
    /// The four summary lines printed above the list.
    std::vector<std::string> summary;
};

/// The lines of the search's last inputs (its table's ranges, capped after a search; tolerance,
/// measured mass and charge) and of `rows`, in the order the list shows them.
CompositionInfoLines BuildInfoLines(const CompositionSearch& search, std::span<const CompositionHit> rows);

/// The clipboard text: every line followed by a line feed.
std::string compositionCopyText(std::span<const std::string> infoLines);

/// The texts of the edit boxes as typed, which the CSV report repeats.
struct CompositionReportTexts {
    std::string mass;
    std::string charge;
    std::string tolerance;
};

/// The text report: tab-separated, every line ended by a line feed alone.
std::string compositionTextReport(std::span<const CompositionHit> rows);
/// The CSV report: comma-separated, every line ended by a line feed alone; a typed text holding a
/// comma or a quote is one quoted cell (platform::csvCell).
std::string compositionCsvReport(const CompositionReportTexts& texts, std::span<const CompositionHit> rows);

/// True when the file name's extension is "csv", whatever its letter case.
bool isCsvReportPath(std::string_view path);

/// Writes the CSV report to a ".csv" path (any case), the text report otherwise. A file that
/// cannot be written gives "Invalid drive or directory" / "File error" and false.
bool WriteCompositionReport(const std::string& path, const CompositionReportTexts& texts,
                            std::span<const CompositionHit> rows);

/// The formula a double click on a hit row hands to the molecular-weight calculator, or nothing
/// when it holds an isotope label ("[13]C"): that calculator would read the label's digits as a count.
std::optional<std::string> compositionHandOverFormula(std::string_view formula);

/// Replaces a row by an element picked in the element table: its symbol, the exact-mass text as
/// shown there and its valence. Nothing changes (false) for an empty symbol or an exact mass that
/// is not a number above 0, which the search would divide by.
bool applyElementPick(CompositionElement& row, std::string_view symbol, std::string_view exactMassText,
                      std::string_view valenceText);

}  // namespace calculators
