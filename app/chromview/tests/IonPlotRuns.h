#pragma once
// Small generated ChemStation runs on disk for the ion-plot tests: one compound whose ions 43, 57
// and 91 rise to a peak at a given scan, over a flat background.
#include <cmath>
#include <string>

#include "platform/testing/TestSupport.h"
#include "readers/tests/ChemStationFixture.h"

namespace ion_runs {

/// `scans` scans `stepMs` apart from `startMs` with the compound's apex at scan `apex`; `scale`
/// multiplies every abundance.
inline kestrum_test::ChemStationRun runAt(int scans, std::uint32_t startMs, std::uint32_t stepMs, int apex,
                                          double scale, std::string name) {
    kestrum_test::ChemStationRun r;
    r.sampleName = std::move(name);
    r.startMs = startMs;
    for (int s = 1; s <= scans; ++s) {
        const double g = std::exp(-0.5 * std::pow((s - apex) / 4.0, 2));
        const auto abundance = [&](double base, double top) {
            return kestrum_test::packAbundance(static_cast<std::uint32_t>(scale * (base + top * g)));
        };
        // Descending mass, as the instruments store them.
        r.scans.push_back({startMs + static_cast<std::uint32_t>(s - 1) * stepMs,
                           {{91 * 20, abundance(50, 3000)}, {57 * 20, abundance(80, 9000)}, {43 * 20, abundance(120, 2000)}},
                           {}, {}, {}});
    }
    return r;
}

/// `scans` scans one second apart (the first at one second) with the compound's apex at `apex`;
/// `scale` multiplies every abundance.
inline kestrum_test::ChemStationRun run(int scans, int apex, double scale = 1.0, std::string name = "Ion plot run") {
    return runAt(scans, 1000, 1000, apex, scale, std::move(name));
}

/// Writes `r` as `<folder>/DATA.MS` inside `dir`; the path of the data file.
inline std::string write(const kestrum_test::TempDir& dir, const std::string& folder, const kestrum_test::ChemStationRun& r) {
    return dir.write(folder + "/DATA.MS", r.bytes());
}

}  // namespace ion_runs
