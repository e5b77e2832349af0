/*
 * Manages a spectrum's peak list and derives from it the search spectrum and an evenly spaced mass
 * grid. ReplacePeaks and ReplaceGrid provide the storage, and the other methods read the list
 * through peaks(), which follows NumPeaks. Both search builders overwrite the program-wide
 * TheSearchSpectrum, so the last one run decides what it holds. For the grid, ReplaceGrid sets the
 * size, BuildGrid lays out the masses and clears the sums, and AddToGrid then adds the current
 * peaks. The text methods put into words why peaks or scans are absent.
 */
#include "app/core/MassSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "spectra/All_Libraries.h"
#include "platform/Text.h"
#include "platform/Ui.h"

int BackgroundIsAverage = 0;

namespace {

// Whole-number conversion of the search forms: truncation toward zero, held inside int.
std::int32_t truncToInt(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast.
    if (!(v == v)) return 0;  // NaN
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void lowMemory() {
    platform::ui().messageBox(" Low memory", "Mem error", platform::MsgIcon::Warning);
}

}  // namespace

// The flag is program-wide: creating any spectrum resets it for all of them.
MassSpectrum::MassSpectrum() { BackgroundIsAverage = 0; }

std::span<MS_PEAK> MassSpectrum::peaks() {
    // The count is clamped so that a wrong NumPeaks cannot make the span negative or longer than
    // the capacity.
    return {Peaks.data(), static_cast<std::size_t>(std::clamp(NumPeaks, 0, Capacity()))};
}
std::span<const MS_PEAK> MassSpectrum::peaks() const {
    return {Peaks.data(), static_cast<std::size_t>(std::clamp(NumPeaks, 0, Capacity()))};
}

std::string MassSpectrum::ChangedFileText() const {
    return ChangedFile.empty() ? std::string() : "not read: " + ChangedFile + " changed since it was opened";
}

std::string MassSpectrum::PeaksStateText() const {
    // A changed file takes precedence over the state of the peaks, here and in LeftOutText.
    if (!ChangedFile.empty()) return ChangedFileText();
    switch (PeaksState) {
    case ScanPeaks::Lost: return "its peaks are lost (the file ends before them)";
    case ScanPeaks::Damaged: return "its peaks are damaged";
    case ScanPeaks::Held: break;
    }
    return {};
}

std::string MassSpectrum::LeftOutText() const {
    if (!ChangedFile.empty()) return ChangedFileText();
    const int left = ScansLost + ScansDamaged;
    if (left <= 0) return {};
    // Both ends count: scans 10 to 19 make 10. A reversed range gives 0 instead of wrapping round.
    const unsigned long long range = LastScan >= FirstScan ? LastScan - FirstScan + 1ull : 0ull;
    const char* why = ScansDamaged == 0 ? "peaks lost" : ScansLost == 0 ? "peaks damaged" : "peaks lost or damaged";
    return platform::cformat("%d of %llu scans left out (%s)", left, range, why);
}

bool MassSpectrum::ReplacePeaks(int count) {
    // Swapping with an empty vector releases the memory, which clear() need not do, so the old and
    // new lists are not held at once. The old peaks are therefore gone even when the call fails.
    std::vector<MS_PEAK>().swap(Peaks);
    NumPeaks = 0;
    if (count > kMaxPeaks) {
        lowMemory();
        return false;
    }
    try {
        // NumPeaks stays 0 after success too: peaks() is empty until the caller sets the count.
        Peaks.resize(static_cast<std::size_t>(std::max(count, 0)));
    } catch (const std::bad_alloc&) {
        std::vector<MS_PEAK>().swap(Peaks);
        lowMemory();
        return false;
    } catch (const std::length_error&) {
        std::vector<MS_PEAK>().swap(Peaks);
        lowMemory();
        return false;
    }
    return true;
}

bool MassSpectrum::ReplaceGrid(unsigned count) {
    // The old grid is released first, as in ReplacePeaks, and a failure leaves it empty. The new
    // points carry no masses until BuildGrid runs.
    std::vector<MS_PEAK>().swap(Grid);
    try {
        Grid.resize(count);
    } catch (const std::bad_alloc&) {
        std::vector<MS_PEAK>().swap(Grid);
        lowMemory();
        return false;
    } catch (const std::length_error&) {
        std::vector<MS_PEAK>().swap(Grid);
        lowMemory();
        return false;
    }
    return true;
}

void MassSpectrum::ClearBins() {
    BinSum.assign(kBins, 0.0);
    BinMass.assign(kBins, 0.0f);
}

bool MassSpectrum::Ascending() const {
    const auto p = peaks();
    // Only the first two masses are compared, so the list is taken to be sorted one way or the
    // other. Fewer than two peaks, or two equal masses, count as ascending.
    return p.size() < 2 || !(p[0].Mass > p[1].Mass);
}

double MassSpectrum::searchScale() const {
    if (MaxAbundance > 0) return MaxAbundance;
    double m = 0;
    for (const auto& pk : peaks()) m = std::max(m, pk.Abundance);
    // Falls back to the largest abundance in the list and then to 1, so the builders never divide
    // by zero.
    return m > 0 ? m : 1.0;
}

// Picks the strongest remaining peak up to 40 times, so the entries come out by falling abundance,
// not by mass. Flags serves as the marker during the selection: 16 means still available, 0
// already taken.
void MassSpectrum::BuildSearchSpectrumTop40(float massAddend) {
    auto list = peaks();
    const double scale = searchScale();
    const int k = std::min(static_cast<int>(list.size()), 40);
    int written = 0;
    for (int t = 0; t < k; ++t) {
        int best = -1;
        double bestAbundance = 0;  // abundance 0 never qualifies
        for (std::size_t i = 0; i < list.size(); ++i) {
            const MS_PEAK& p = list[i];
            // The mass limit applies to the peak's own mass, before massAddend. Of equal
            // abundances the earlier peak wins, because the comparison is strict.
            if (p.Flags == 16 && p.Mass > 15.0f && p.Abundance > bestAbundance) {
                best = static_cast<int>(i);
                bestAbundance = p.Abundance;
            }
        }
        if (best < 0) break;
        SearchPeak& out = TheSearchSpectrum[static_cast<std::size_t>(written++)];
        out.mass = truncToInt(static_cast<double>(list[best].Mass + massAddend));
        // With a scale of 2000, an abundance of 500 becomes 2500. The floor of 1 keeps a very weak
        // peak from truncating to 0.
        out.abundance = std::max(truncToInt(list[best].Abundance * 10000 / scale), 1);
        list[best].Flags = 0;
    }
    // Makes all peaks available for the next search; without it the taken ones would be passed
    // over.
    for (auto& p : list) p.Flags = 16;
    // Zeroes the rest, so no entries of a longer earlier search spectrum remain.
    for (std::size_t j = static_cast<std::size_t>(written); j < TheSearchSpectrum.size(); ++j) TheSearchSpectrum[j] = {};
}

void MassSpectrum::BuildSearchSpectrum999(float massAddend) const {
    const auto list = peaks();
    const double scale = searchScale();
    std::size_t written = 0;
    auto pair = [&](const MS_PEAK& p) {
        SearchPeak& out = TheSearchSpectrum[written++];
        out.mass = truncToInt(static_cast<double>(p.Mass + massAddend));
        out.abundance = std::max(truncToInt(p.Abundance * 999 / scale), 1);
    };
    // The cut is by position, not by abundance: the first 800 peaks of the list are used.
    const std::size_t m = std::min<std::size_t>(list.size(), 800);
    if (list.size() >= 2) {
        if (list[0].Mass > list[1].Mass) {
            // A descending list is walked backwards, so the entries run from light to heavy either
            // way.
            for (std::size_t j = m; j-- > 0;) pair(list[j]);
        } else {
            for (std::size_t j = 0; j < m; ++j) pair(list[j]);
        }
    } else if (list.size() == 1) {
        // A lone peak gets the full 999 whatever MaxAbundance says.
        TheSearchSpectrum[0] = {truncToInt(static_cast<double>(list[0].Mass + massAddend)), 999};
        written = 1;
    }
    for (std::size_t j = written; j < TheSearchSpectrum.size(); ++j) TheSearchSpectrum[j] = {};
}

void MassSpectrum::BuildGrid() {
    const auto list = peaks();
    // Without a first peak there is no starting mass, and the grid keeps what it held.
    if (list.empty()) return;
    // Stricter than Ascending(): a single peak or two equal first masses make the grid run
    // downward. AddToGrid uses the same test, and its walk needs grid and list to run the same
    // way.
    const bool ascending = list.size() >= 2 && list[1].Mass > list[0].Mass;
    for (std::size_t j = 0; j < Grid.size(); ++j) {
        // Multiplied out from the start mass, so rounding errors do not build up from point to
        // point. From mass 50 with step 0.5, point 3 is 51.5 ascending or 48.5 descending.
        const float offset = static_cast<float>(j) * MassStep;
        Grid[j].Mass = ascending ? list[0].Mass + offset : list[0].Mass - offset;
        Grid[j].Abundance = 0;
        Grid[j].Flags = 16;
    }
}

void MassSpectrum::AddToGrid() {
    const auto list = peaks();
    const bool ascending = list.size() >= 2 && list[1].Mass > list[0].Mass;
    const float h = MassStep * 0.5f;
    // The peak index is not reset between grid points, so a peak is added at most once and the
    // pass stays linear. Peaks beyond the last grid point are left out.
    std::size_t i = 0;
    for (std::size_t j = 0; j < Grid.size() && i < list.size(); ++j) {
        const float g = Grid[j].Mass;
        const float c = list[i].Mass;
        // Sums are added to what the grid already holds, so several lists can accumulate.
        // Descending with step 1, peaks 99.7 and 99.6 both go to grid point 100: the first here,
        // the second in the loop below, being above 99.5.
        if (c - h <= g && g <= c + h) Grid[j].Abundance += list[i++].Abundance;
        if (ascending) {
            while (i < list.size() && g - h > list[i].Mass) Grid[j].Abundance += list[i++].Abundance;
        } else {
            while (i < list.size() && list[i].Mass > g - h) Grid[j].Abundance += list[i++].Abundance;
        }
    }
}
