// Times the mass-intensity listing over profile spectra of 10^5 and 10^6 points: the rows formatted
// once when the listing opens, and the refill that each keystroke in the threshold edit does (no
// threshold, 5 % and 50 % of the base peak), beside copying the same cells into a plain vector.
#include "bench/support/MedianTime.h"
#include "app/specview/MassListing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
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

void run(std::size_t points) {
    const auto peaks = profile(points);
    double max = 0;
    for (const auto& p : peaks) max = std::max(max, p.Abundance);
    const specview::ListedSpectrum spectrum{peaks, max, "profile.ms", nullptr};
    const int runs = points > 200000 ? 3 : 7;
    const double open = timeMs(runs, [&] { specview::MassListingRows rows(spectrum); });
    const specview::MassListingRows rows(spectrum);
    for (const char* threshold : {"", "5", "50"}) {
        kestrum::ListModel list;
        const double fill = timeMs(runs, [&] { rows.fill(list, threshold); });
        std::vector<std::array<std::string, 4>> plain;
        const double copy = timeMs(runs, [&] {
            plain.clear();
            for (std::size_t i = 0; i < rows.size(); ++i) plain.push_back(rows.cells(i));
        });
        std::printf("%8zu points  open %8.2f ms  threshold %-3s refill %7.2f ms (%7zu rows)  plain copy %7.2f ms\n",
                    points, open, *threshold ? threshold : "-", fill, static_cast<std::size_t>(list.rowCount()), copy);
    }
}

}  // namespace

int main() {
    run(100000);
    run(1000000);
    return 0;
}
