#pragma once
// Peaks as the NIST text engine keeps and compares them: nominal masses, abundances on a 0-999
// scale of the base peak, the masses an entry is filed under for the pre-search, and a searched
// spectrum's weights. Shared by the attach, the searches and the fetch; no state.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "nistsearch/NistSearch.h"

namespace msp {

/// Each entry is filed under this many of its most abundant masses for the pre-search.
inline constexpr int kFiledMasses = 16;

/// A peak of the index: a nominal mass and its abundance 0-999 of the entry's base peak.
struct IndexedPeak {
    std::uint16_t mass;
    std::uint16_t abundance;
};

/// A spectrum on one scale: nominal masses ascending, each once, abundances 1-999.
struct ScaledPeak {
    std::int32_t mass;
    std::int32_t abundance;
};
using RawPeaks = std::vector<std::pair<std::int32_t, double>>;
/// A peak as a record writes it: mass, abundance.
using ReadPeak = std::pair<double, double>;

/// Nominal masses ascending, each once with its largest abundance; masses outside 1-65535 and
/// abundances that are not above 0 are left out.
void mergeInPlace(RawPeaks& peaks);
RawPeaks merged(RawPeaks peaks);
/// Scaled to 999 of the base peak; peaks that scale to 0 are left out.
void scaleTo999(const RawPeaks& peaks, std::vector<ScaledPeak>& out);
std::vector<ScaledPeak> scaledTo999(const RawPeaks& peaks);
/// merged, then scaled.
std::vector<ScaledPeak> scaled(RawPeaks peaks);

/// The peaks of an entry as the index and the fetch keep them: each peak of its record first as
/// the spectrum window's search writes a spectrum (nistNominalMass; the abundance x 999 of the
/// record's largest, truncated, at least 1), then read as a searched spectrum is (scaled(): each
/// nominal mass once with its largest abundance, 999 the largest). So an entry built from a scan's
/// export holds the very peaks that scan is searched with. A record without an abundance above 0
/// keeps no peaks. `work` is room reused between records.
void entryPeaks(const ReadPeak* peaks, std::size_t n, RawPeaks& work, std::vector<ScaledPeak>& out);

/// The usual record's loops, in AVX2 where the processor has it (KESTRUM_SIMD=none keeps them
/// plain; the answers are the same). `plain`: whether each nominal mass comes once, ascending, all
/// within 1-65535, every abundance above 0, and then the largest abundance. `scale`: such peaks
/// as entryPeaks keeps them, into `out` (room for n); returns the number written (n).
struct PlainPeakLoops {
    bool (*plain)(const ReadPeak* peaks, std::size_t n, double& largest);
    std::size_t (*scale)(const ReadPeak* peaks, std::size_t n, double largest, IndexedPeak* out);
};
const PlainPeakLoops& plainPeakLoops();

/// The kFiledMasses masses an entry of `count` peaks (abundances 1-999) is filed under, appended
/// to `keys`: its most abundant, the lower mass first among equals, 0 for those it lacks.
void fileUnderTopMasses(const IndexedPeak* peaks, std::size_t count, std::vector<std::uint16_t>& keys);

/// The browse peak test: an abundance of 0-999 strictly inside percent bounds (the base peak, 999,
/// reads as 99.9 percent, so the base-peak query 99-100 finds it).
inline bool insideBounds(std::int32_t abundance, std::int32_t lower, std::int32_t upper) {
    return static_cast<long long>(lower) * 10 < abundance && abundance < static_cast<long long>(upper) * 10;
}

/// The weight of a peak in the scores: its mass x the square root of its abundance.
double peakWeight(std::int32_t mass, std::int32_t abundance);

/// A searched spectrum, scaled, with each mass's weight.
struct Unknown {
    std::vector<ScaledPeak> peaks;  // ascending mass
    std::vector<double> weight;     // by mass, 0 where the unknown has no peak
    double sumSquares = 0;
    std::int32_t lowest = 0, highest = 0;
};
Unknown unknownOf(const NistSpectrum& s);

}  // namespace msp
