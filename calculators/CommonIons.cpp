/*
 * Matches a spectrum's peaks to the rows of a table of common ions and turns an ion's text into a
 * formula for the calculator. A typed mass defect becomes a number, which is added to a peak's m/z
 * to give a nominal mass, and that mass selects a range of table rows. The functions keep no state
 * between calls, and the table is only read.
 */
#include "calculators/CommonIons.h"

#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace calculators {

std::array<std::string_view, 2> commonIonInfoLines(bool withSpectrum) {
    if (withSpectrum) return {"Possible Composition of mass ions", "In the current Mass spectrum"};
    return {"Frequently found common ions", "In Electron impact Mass spectrometry"};
}

// Two binary searches, so CommonIonTable must be sorted by rising NominalMass. The result is
// half-open, first row to one past the last; a mass not in the table gives two equal indices.
std::pair<int, int> commonIonRowsOf(std::int64_t nominalMass) {
    const auto below = [](const CommonIon& row, std::int64_t m) { return row.NominalMass < m; };
    const auto above = [](std::int64_t m, const CommonIon& row) { return m < row.NominalMass; };
    const auto first = std::lower_bound(CommonIonTable.begin(), CommonIonTable.end(), nominalMass, below);
    const auto end = std::upper_bound(first, CommonIonTable.end(), nominalMass, above);
    return {static_cast<int>(first - CommonIonTable.begin()), static_cast<int>(end - CommonIonTable.begin())};
}

// The sum is cut, not rounded: 56.95 with a defect of 0.1 gives 57, without it 56. On false, as
// for a NaN m/z, `nominal` is left untouched.
bool commonIonNominalMass(double mz, double massDefect, std::int64_t& nominal) {
    if (!std::isfinite(massDefect)) massDefect = 0;
    const double m = std::trunc(mz + massDefect);
    // Beyond any table mass either way; also keeps the conversion defined.
    if (!(m > -1e9 && m < 1e9)) return false;
    nominal = static_cast<std::int64_t>(m);
    return true;
}

double commonIonMassDefect(std::string_view text) {
    const double d = platform::typedDouble(text);
    return std::isfinite(d) ? d : 0.0;
}

// True when the next peak lies 0 to 1.5 above this one and is strictly higher; equal abundances do
// not pass a peak over.
bool commonIonPassedOver(double mz, double abundance, double nextMz, double nextAbundance) {
    return nextMz >= mz && nextMz - mz <= 1.5 && nextAbundance > abundance;
}

std::string commonIonFormula(std::string_view ion) {
    std::string text(ion);
    if (!text.empty()) text.erase(0, 1);
    if (const auto bracket = text.find(']'); bracket != std::string::npos) text.erase(bracket, 5);
    // "[COOC4H9+2H]+" adds two hydrogens: the calculator reads a count after the atom it counts,
    // and "+2H" would join the 2 to the H9 before it (C5H93O2). "+2H" goes over as "+H2".
    for (std::size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', plus + 1)) {
        std::size_t digits = plus + 1;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        // A plus without a count, or without a capital after it, stays as it is.
        if (digits == plus + 1 || digits >= text.size() || !std::isupper(static_cast<unsigned char>(text[digits]))) continue;
        std::size_t symbol = digits + 1;
        if (symbol < text.size() && std::islower(static_cast<unsigned char>(text[symbol]))) ++symbol;
        const std::string count = text.substr(plus + 1, digits - plus - 1);
        text.erase(plus + 1, count.size());
        // `symbol` was measured before the count was erased, so it moves back by the count's
        // length. A two-letter symbol stays whole: "+2Na" becomes "+Na2".
        text.insert(symbol - count.size(), count);
    }
    return text;
}

}  // namespace calculators
