#pragma once
// The common-ions table: ions often met in electron-impact spectra, each with the compound classes
// that show it, and the list's work on it: the rows matching a spectrum's prominent peaks, the two
// lines above the list, and the formula a double click hands to the molecular-weight calculator.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calculators {

struct CommonIon {
    std::int32_t NominalMass;   ///< integer m/z
    const char* Ion;            ///< "[formula]" and its charge: "+", "+." or "2+" (UTF-8)
    const char* Description;    ///< compound classes (UTF-8); empty for some rows
};

inline constexpr int kCommonIonCount = 541;
/// Generated at build time from calculators/data/common_ions.csv; NominalMass never decreases.
extern const std::array<CommonIon, kCommonIonCount> CommonIonTable;

/// The two information lines: the whole table, or the rows matching a spectrum.
std::array<std::string_view, 2> commonIonInfoLines(bool withSpectrum);

/// The rows of one nominal mass, as [first, end) indices into CommonIonTable (empty when none).
std::pair<int, int> commonIonRowsOf(std::int64_t nominalMass);

/// A peak's nominal mass as the spectrum window labels it: trunc(m/z + mass defect). A mass defect
/// that is not a finite number counts as 0; false when the m/z is not a number or out of range.
bool commonIonNominalMass(double mz, double massDefect, std::int64_t& nominal);

/// The document's mass-defect text as a number, as typed (a decimal comma is the point), 0 when none.
double commonIonMassDefect(std::string_view text);

/// A peak is passed over when the next one lies within 1.5 u above it and is more abundant: that
/// peak then stands for the pair.
bool commonIonPassedOver(double mz, double abundance, double nextMz, double nextAbundance);

/// The table rows that match a spectrum's prominent peaks, in peak order and, within a peak, in
/// table order; a row can come again for another peak. A peak counts when its abundance is above
/// 5 % of `largestAbundance` (the scan's largest as the reader reports it) and it is not passed
/// over; the last peak always has its turn. No peaks, or a largest abundance that is not above 0,
/// match nothing. `Peak` is any record with `Mass` (m/z) and `Abundance`, such as MS_PEAK.
template <class Peak>
std::vector<int> matchCommonIons(std::span<const Peak> peaks, double largestAbundance, double massDefect) {
    std::vector<int> rows;
    if (!(largestAbundance > 0)) return rows;
    const double floor = 0.05 * largestAbundance;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double mz = static_cast<double>(peaks[i].Mass);
        const double abundance = static_cast<double>(peaks[i].Abundance);
        if (i + 1 < peaks.size() &&
            commonIonPassedOver(mz, abundance, static_cast<double>(peaks[i + 1].Mass),
                                static_cast<double>(peaks[i + 1].Abundance)))
            continue;
        if (!(abundance > floor)) continue;
        std::int64_t nominal = 0;
        if (!commonIonNominalMass(mz, massDefect, nominal)) continue;
        const auto [first, end] = commonIonRowsOf(nominal);
        for (int r = first; r < end; ++r) rows.push_back(r);
    }
    return rows;
}

/// The formula a double click hands over: the ion text less its first character ("[") and five
/// characters from its first "]" on (the bracket and the charge mark), an added "+2H" written
/// "+H2" so that the molecular-weight calculator reads the ion's composition. Empty stays empty.
std::string commonIonFormula(std::string_view ion);

}  // namespace calculators
