#pragma once
// What the molecular-weight calculator's dialog does besides showing controls: the formula and
// intensity limit it keeps in the profile, each calculation with its list sorted by mass, and the
// report file and clipboard text it writes. No window code, so it runs headless.
#include "calculators/MolecularWeightCalculator.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calculators {

/// The report SaveAs writes (with writeReportFile of calculators/ReportFile.h): the information lines (':' becomes a tab; the "Mass Percent" line
/// runs on into the next), the formula typed and expanded, a heading, 67 dashes and one line per
/// row. Line feeds alone end the lines.
std::string molecularWeightReport(std::span<const std::string> infoLines, std::string_view originalFormula,
                                  std::string_view expandedFormula, std::span<const PatternRow> rows);

/// The text Copy puts on the clipboard: the information lines as in the report, an empty line and
/// the rows with their cells separated by tabs.
std::string molecularWeightCopyText(std::span<const std::string> infoLines, std::span<const PatternRow> rows);

/// The name SaveAs proposes: "iso distribution of " and the formula as typed.
std::string molecularWeightReportName(std::string_view originalFormula);

/// `rows` sorted by the mass column ascending, as the list is after every calculation.
std::vector<PatternRow> rowsByMass(std::vector<PatternRow> rows);

/// One opening of the dialog: "ISO"/"Formula" (default "C6H6") and "ISO"/"IntenLimit" (default
/// "0.000001") read when it opens, the calculations, and what OK and the closing store.
class MolecularWeightSession {
public:
    MolecularWeightSession();

    /// Calculate with the texts of the edit boxes. After a good formula `formula()` is the
    /// expanded formula; after a bad one it stays as typed, so the profile never gets an empty
    /// formula from a typing slip. False for a bad formula.
    bool calculate(std::string_view typedFormula, std::string_view typedLimit);
    /// OK (Enter): stores the texts as typed.
    void ok(std::string_view typedFormula, std::string_view typedLimit);
    /// The dialog goes (OK, Escape or the close box): stores `formula()` and `intenLimit()`.
    void close();

    const std::string& formula() const { return m_formula; }
    const std::string& intenLimit() const { return m_intenLimit; }
    /// The formula as typed for the last calculation.
    const std::string& originalFormula() const { return m_calculator.m_originalFormula; }
    const MolecularWeightCalculator& calculator() const { return m_calculator; }
    /// The list rows of the last calculation, sorted by mass ("Invalid Formula" alone after a bad one).
    const std::vector<PatternRow>& rows() const { return m_rows; }

private:
    MolecularWeightCalculator m_calculator;
    std::string m_formula;
    std::string m_intenLimit;
    std::vector<PatternRow> m_rows;
};

}  // namespace calculators
