// Times the mass-intensity listing over profile spectra of 10^5 and 10^6 points: opening it (the
// rows, the first fill and the cells of a screenful), the refill that each keystroke in the
// threshold edit does (no threshold, 5 % and 50 % of the base peak), and reading every cell once
// (what the first sort, copy or save does), beside copying the same cells into a plain vector.
#include "bench/support/MedianTime.h"
#include "app/specview/MassListing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {


using bench_support::timeMs;

// A profile scan: Gaussian peaks every 7 mass units on a low baseline, one point every 0.01.
std::vector<MS_PEAK> profile(std::size_t points) {
    std::vector<MS_PEAK> peaks(points);
    for (std::size_t i = 0; i < points; ++i) {
        const double m = 50.0 + 0.01 * static_cast<double>(i);
        const double d = std::fmod(m, 7.0) - 3.5;
        peaks[i] = {static_cast<float>(m), 20.0 + 10000.0 * std::exp(-d * d / 0.02), 16};
    }
    return peaks;
}

// The cells a listing window shows at once.
constexpr std::size_t kScreenful = 40;

void run(std::size_t points) {
    const auto peaks = profile(points);
    double max = 0;
    for (const auto& p : peaks) max = std::max(max, p.Abundance);
    const specview::ListedSpectrum spectrum{peaks, max, "profile.ms", nullptr};
    const int runs = points > 200000 ? 3 : 7;
    std::size_t shown = 0;
    const double open = timeMs(runs, [&] {
        specview::MassListingRows rows(spectrum);
        kestrum::ListModel list;
        rows.fill(list, "");
        for (int r = 0; r < list.rowCount() && static_cast<std::size_t>(r) < kScreenful; ++r)
            for (int c = 0; c < 4; ++c) shown += list.cell(r, c).size();
    });
    std::unique_ptr<specview::MassListingRows> fresh;
    const double everyCell = timeMs(
        runs, [&] { fresh = std::make_unique<specview::MassListingRows>(spectrum); },
        [&] {
            for (std::size_t i = 0; i < fresh->size(); ++i) shown += fresh->cells(i)[3].size();
        });
    const specview::MassListingRows rows(spectrum);
    kestrum::ListModel list;
    rows.fill(list, "");
    std::printf("%8zu points  open %8.2f ms  every cell read once %8.2f ms\n", points, open, everyCell);
    for (const char* threshold : {"", "5", "50"}) {
        // Keystrokes alternate with another threshold, as typing does.
        const char* before = *threshold ? "" : "50";
        const double fill = timeMs(runs, [&] { rows.fill(list, before); }, [&] { rows.fill(list, threshold); });
        const int listed = list.rowCount();
        std::vector<std::array<std::string, 4>> plain;
        const double copy = timeMs(runs, [&] {
            plain.clear();
            for (std::size_t i = 0; i < rows.size(); ++i) plain.push_back(rows.cells(i));
        });
        std::printf("%8zu points  threshold %-3s refill %7.2f ms (%7d rows)  plain copy %7.2f ms\n", points,
                    *threshold ? threshold : "-", fill, listed, copy);
    }
    if (shown == 0) std::printf("nothing shown\n");
}

}  // namespace

int main() {
    run(100000);
    run(1000000);
    return 0;
}
