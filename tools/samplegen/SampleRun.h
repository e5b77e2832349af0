#pragma once
// A realistic ChemStation MSD run ("data.ms"): compounds eluting as Gaussian peaks over a noisy
// baseline, each scan holding that moment's EI spectrum plus background ions. Used for the
// default sample the program opens and for large benchmark runs.
#include <cstdint>
#include <string>
#include <vector>

namespace samplegen {

struct Options {
    int scans = 1500;
    int peaksPerScan = 150;          // every scan holds exactly this many peaks (4 .. 5000)
    std::uint32_t seed = 1;
    std::uint32_t startMs = 180000;  // first scan at 3 minutes
    std::uint32_t scanIntervalMs = 500;
};

struct Ion {
    double mz;          // as stored: a multiple of 0.05
    double relative;    // percent of the base peak
};

struct Compound {
    std::string name;
    double apexFraction;         // where in the run it elutes (0..1)
    double height;               // TIC at its apex
    std::vector<Ion> spectrum;   // EI spectrum, base peak first
};

/// The compounds every generated run holds, in elution order.
const std::vector<Compound>& compounds();
/// Scan (1-based) at which a compound's apex lies in a run of `scans` scans.
int apexScan(const Compound& c, int scans);

/// The whole file as bytes (big-endian layout of a ChemStation MSD data file).
/// Throws std::invalid_argument for options out of range.
std::vector<std::uint8_t> makeChemStationRun(const Options& options);
/// Writes the run to `path`, creating its folder; throws std::runtime_error when it cannot.
void writeChemStationRun(const std::string& path, const Options& options);

/// A GC/MS run as JCAMP-DX text, the way other programs export one: a block whose scans are
/// "##PAGE=" records, each with its "##NPOINTS=" and a peak table of one "mass, intensity" pair a
/// line, and no "##END=" anywhere. The defaults make a run of 3.8 MB whose header listing is
/// 220,052 lines long.
struct JcampOptions {
    int pages = 2103;
    int peaks = 0;             // in all, spread evenly over the pages (at least one a page); 0: as
                               // many a page as the defaults hold, 213,733 over the 2,103 pages
    std::uint32_t seed = 1;
    double firstMinutes = 3.0;
    double pageMinutes = 0.01;  // between two pages
};

/// The run as text; throws std::invalid_argument for options out of range.
std::string makeJcampPagedRun(const JcampOptions& options);
/// Writes the run to `path`, creating its folder; throws std::runtime_error when it cannot.
void writeJcampPagedRun(const std::string& path, const JcampOptions& options);

}  // namespace samplegen
