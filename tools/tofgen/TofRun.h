#pragma once
// Realistic TOF data files (".TOFdata2") written through the repository's own writers: one method
// of a few tunes and one time period, spectra in time order with the tunes in turn, compounds
// eluting as Gaussians whose ions give peaks of the width the resolution asks for, over a noisy
// baseline. Optionally a calibration companion: an external calibration slightly shifted from the
// stored one, or a lock-mass table of per-spectrum coefficients with two lock-mass ions in every
// spectrum. The same seed gives the same file; with a fixed creation time, the same bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tofgen {

enum class Companion { None, External, LockMass };

struct Options {
    std::string out;
    std::uint64_t seed = 1;
    std::uint32_t spectra = 100;
    std::uint32_t bins = 20000;
    std::int32_t startBin = 0;
    std::uint32_t tunes = 2;
    std::uint32_t compounds = 8;
    /// m / FWHM of a peak.
    double resolution = 2000.0;
    Companion companion = Companion::None;
    /// Seconds since 1970 written as the file's creation time and the tunes' save time.
    std::optional<long long> fixedTime;
};

/// The calibration polynomial of a tune, sqrt(m/z) = c0 + c1 bin + c2 bin^2.
struct Calibration {
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    double sqrtMz(double bin) const { return c0 + (c1 + c2 * bin) * bin; }
    double mz(double bin) const { return sqrtMz(bin) * sqrtMz(bin); }
    /// The bin at which `mz` appears (the root in the run's bin range).
    double bin(double mz) const;
};

/// The stored calibration of tune `tune` for the options' bin range: m/z 50 at the first bin and
/// about 1600 at the last.
Calibration storedCalibration(const Options& options, std::uint32_t tune);
/// The calibrant masses (of the built-in calibrant table) that fall in the range, at most five.
std::vector<double> calibrantMasses(const Options& options);
/// The lock masses added to every spectrum of a lock-mass run.
std::vector<double> lockMasses();

/// Writes the run (and its companion) to options.out; std::runtime_error with the writer's text
/// when anything fails.
void writeRun(const Options& options);

/// The options from command-line arguments (without the program name); std::invalid_argument
/// for an unknown or malformed one.
Options parseArguments(const std::vector<std::string>& arguments);
std::string usage();

}  // namespace tofgen
