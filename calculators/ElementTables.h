#pragma once
// The molecular-weight calculator's constant tables: elements with their monoisotopic and
// average weights, the natural isotopes of each element, and the formula abbreviations.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace calculators {

/// One natural isotope: exact mass in u, abundance as a fraction (an element's rows add to ~1).
struct IsotopeRecord {
    double ExactMass;
    float Abundance;
};

/// One element row. `Isotopes` points at the element's first row of IsotopeTable (ascending mass).
struct MwElement {
    const char* Symbol;
    std::int32_t IsotopeCount;
    const IsotopeRecord* Isotopes;
    double MonoisotopicMass;  ///< exact mass of the most abundant isotope
    float AverageWeight;      ///< standard atomic weight
};

/// A formula abbreviation ("Ph" -> "C6H5"); Description words are joined by 0xA0 (cp1252 no-break space).
struct FormulaAbbreviation {
    const char* Abbreviation;
    const char* Formula;
    const char* Description;
};

inline constexpr int kMwElementCount = 95;
inline constexpr int kIsotopeCount = 299;
inline constexpr int kAbbreviationCount = 108;

/// Ordered by atomic number, with D (deuterium) as row 2; formula element numbers are 1-based indices.
extern const std::array<MwElement, kMwElementCount> MwElementTable;
extern const std::array<IsotopeRecord, kIsotopeCount> IsotopeTable;
extern const std::array<FormulaAbbreviation, kAbbreviationCount> AbbreviationTable;

/// 1-based index of the first element whose symbol equals `symbol` exactly (case-sensitive), 0 when none.
int LookupElement(std::string_view symbol);
/// The first abbreviation equal to `symbol` exactly, or nullptr.
const FormulaAbbreviation* LookupAbbreviation(std::string_view symbol);
/// The element of a 1-based index; index must be 1..kMwElementCount.
const MwElement& elementAt(int index);
/// The isotopes of the element of a 1-based index.
std::span<const IsotopeRecord> isotopesOf(int index);

}  // namespace calculators
