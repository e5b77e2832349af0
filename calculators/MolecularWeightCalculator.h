#pragma once
// The molecular-weight and isotope-pattern calculator without its window: formula expansion
// (groups, dotted parts, abbreviations), the element-count parse, the isotope pattern and the
// weights, with the texts the dialog shows, prints, saves and copies.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calculators {

/// Most atoms a formula may hold, in all; more is refused as "Bad Formula". The pattern costs one
/// convolution step per atom, so this bounds the work (a large protein has some 20,000 atoms).
inline constexpr std::int32_t kMaxAtomCount = 100000;

struct FormulaToken {
    std::string Text;       ///< symbol and count as the expanded formula shows it ("C6", "Cl")
    std::string Symbol;
    std::string CountText;
    /// While collecting: 0 before the first capital letter, 1 after; when finished: the atom count.
    std::int32_t Count = 0;
};

struct ElementCount {
    std::int32_t Element;  ///< 1-based index into MwElementTable
    std::int32_t Count;
};

struct IsotopePeak {
    double Mass;      ///< u
    float Intensity;  ///< probability while computing; percent of the largest peak when finished
};

/// One row of the pattern list: mass, intensity, bar of '*'.
struct PatternRow {
    std::string mass;
    std::string intensity;
    std::string bar;
};

/// The pattern's pruning limit from its text (a typed number: a decimal comma is the point), divided by
/// 1000 when positive.
double intensityLimitFromText(std::string_view text);

/// The isotope pattern of parsed element counts: one convolution step per atom, peaks within 0.4 u
/// merged at their intensity-weighted mean mass, steps of more than 10 peaks pruned to the span of
/// peaks above `limit`, the result scaled to 100 for the largest. Empty when there is no atom.
/// Throws std::bad_alloc when memory runs out.
std::vector<IsotopePeak> computeIsotopePattern(std::span<const ElementCount> pairs, double limit);

/// The report texts of one pattern peak. The bar is 60 '*' for the largest peak and as long in the
/// list, the report file, the copy and the printed table, whatever room a window has for it.
std::string patternBar(float intensityPercent);
PatternRow patternRow(const IsotopePeak& peak);
std::string patternReportLine(const IsotopePeak& peak);  ///< " %12.6f %15.6f   |bar"
std::string monoisotopicLine(double weight);              ///< "Monoisotopic Mwt :  78.04695019"
std::string averageLine(double weight);                   ///< "Average Mwt        :  78.1118"

/// The nominal weight of a formula, as spectral-library builders give an entry that states none:
/// each element's count times the mass number of its most abundant isotope, summed (C12H10 is
/// 154, CH3Br 94). Groups, dotted parts and abbreviations expand as the calculator expands them;
/// blanks and charge signs are passed over. nullopt, without a word, for a formula that names
/// anything that is no element or abbreviation (it would weigh less than it is), that holds
/// brackets ("[13C]") or other signs, no atom, or more atoms than kMaxAtomCount.
std::optional<std::int32_t> nominalWeightOf(std::string_view formula);

class MolecularWeightCalculator {
public:
    MolecularWeightCalculator();
    ~MolecularWeightCalculator();
    MolecularWeightCalculator(const MolecularWeightCalculator&) = delete;
    MolecularWeightCalculator& operator=(const MolecularWeightCalculator&) = delete;

    /// The Calculate button: expands `formula`, computes the pattern and, when the formula
    /// parsed, the weights; false for a bad formula (then `m_formula` is emptied). Messages go
    /// through the platform's message box.
    bool Calculate(std::string_view formula, std::string_view intenLimit);

    /// Expansion of `m_formula` into the element tokens and the expanded formula (also in `m_formula`).
    void ExpandFormula();

    void ExpandParentheses();
    void ExpandDotGroups();
    void TokenizeFormula(std::string_view text);
    void ExpandAbbreviation(std::string_view text, std::int64_t multiplier);
    void AddToken(std::unique_ptr<FormulaToken> token);
    void RebuildFormula();
    void ClearTokens();
    /// Fills m_pairs from an expanded formula; 1 on success, 0 on a bad or too long formula.
    int ParseElementCounts(std::string_view text);

    void CalcIsotopePattern();
    void CalcMolecularWeight();

    // The calculation's state and outputs, read by the dialog.
    int m_formulaError = 0;
    int m_unknownSymbols = 0;       ///< symbols the last expansion passed over: no element, no abbreviation
    std::array<ElementCount, 50> m_pairs{};
    int m_pairCount = 0;
    std::string m_formula;          ///< as typed, then the expanded formula
    std::string m_originalFormula;  ///< as typed for the last calculation
    std::string m_workFormula;
    std::string m_formulaBuffer;    ///< the expanded formula the pattern parses (whole, never cut)
    std::string m_intenLimit = "0.000001";
    std::vector<std::unique_ptr<FormulaToken>> m_tokens;

    std::vector<IsotopePeak> m_pattern;      ///< the listed peaks, in calculation order
    std::vector<PatternRow> m_list;          ///< pattern list rows ("Invalid Formula" alone on failure)
    std::vector<std::string> m_reportLines;
    std::vector<std::string> m_infoList;     ///< information lines
    std::string m_monoisotopicText;          ///< result field 1051
    std::string m_averageText;               ///< result field 1052
    std::string m_massPercentText;           ///< result field 1053
    double m_monoisotopicWeight = 0;
    double m_averageWeight = 0;

private:
    enum class Finish { AsTyped, Multiplied };
    void collectTokens(std::string_view text, Finish mode, std::int64_t multiplier);
    void finishToken(std::unique_ptr<FormulaToken> token, Finish mode, std::int64_t multiplier);
};

}  // namespace calculators
