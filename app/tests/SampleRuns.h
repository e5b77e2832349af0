#pragma once
// Generated runs for the window tests that open data files, written by the sample writer of tools/.
#include <cstdint>
#include <string>

#include "tools/samplegen/SampleRun.h"

namespace kestrum_test {

/// Writes a ChemStation run of `scans` scans holding `peaksPerScan` peaks each at `path` (its
/// folders made); returns the path.
inline std::string sampleRun(const std::string& path, int scans, int peaksPerScan = 20, std::uint32_t seed = 1) {
    samplegen::Options o;
    o.scans = scans;
    o.peaksPerScan = peaksPerScan;
    o.seed = seed;
    samplegen::writeChemStationRun(path, o);
    return path;
}

}  // namespace kestrum_test
