/*
 * Builds a synthetic time-of-flight run from a set of options and writes it, with an optional
 * calibration companion, through the CALVAULT library. parseArguments turns the command line into
 * Options, which writeRun checks before it touches the disk. writeRun then lays out one
 * calibration and one tune per polarity step, draws compounds from the seeded generator, and sums
 * Gaussian peaks plus noise into one spectrum after another. The method and its tunes go in before
 * the spectra, and the file is closed before its creation time is patched or its companion
 * written. One Random serves compounds and noise alike, so adding, dropping or reordering a draw
 * changes everything drawn after it.
 */
#include "tools/tofgen/TofRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "calvault/CalDataFile.h"
#include "calvault/DataFileIntf.h"
#include "calvault/LockMassTable.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "outside/tunesets/Preferences.h"

namespace tofgen {
namespace {
// The m/z range of a run: storedCalibration puts the low end on the first bin and the high end on
// the last, whatever the number of bins.
constexpr double kLowMz = 50.0;
constexpr double kHighMz = 1600.0;
// The most calibrants a tune gets; fewer when the built-in table has fewer inside the run's range.
constexpr std::size_t kCalibrants = 5;
// Run times are stored in 5 ms units; one spectrum every half second.
constexpr std::uint32_t kRunTimeStep = 100;
// Must agree with kRunTimeStep: 100 units of 5 ms are 0.5 s. Elution is computed from this
// constant and the stored run time from the other, so changing one alone moves the peaks off their
// recorded times.
constexpr double kSecondsPerSpectrum = 0.5;
constexpr std::int32_t kPulsesPerSpectrum = 10000;
constexpr std::int32_t kPositive = 1, kNegative = 0;
// Lock-mass recalibration keeps c0 and follows slow drifts of c1 and c2.
constexpr double kDriftC1 = 3e-5, kDriftC2 = -2e-4;
constexpr double kLockMassHeight = 1500.0;
// The external calibration: the stored one with its constant term moved by this much.
constexpr double kExternalShift = 1e-3;
// The container header: version word, then the creation time (signed 64-bit) at this offset.
constexpr std::streamoff kCreationTimeAt = 4;

/// splitmix64: the same numbers on every platform for one seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The state is advanced before it is mixed, and all arithmetic is modulo 2^64, so every seed
    // is usable, 0 included.
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// In [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    /// Standard normal (Box-Muller).
    double normal() {
        // uniform() can return 0 but not 1, so 1 - uniform() lies in (0, 1] and the logarithm
        // stays finite. Each call uses two draws; the sine partner of the pair is not kept.
        const double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }

private:
    std::uint64_t m_state;
};

// One line of a compound's spectrum. The share is relative to the compound's strongest ion, which
// has 1.0.
struct Ion {
    double mz;
    double share;
};

struct Compound {
    double retention;  // seconds
    double width;      // seconds (standard deviation)
    double height;     // counts at the apex of its strongest ion
    std::vector<Ion> ions;
};

// The last bin is inclusive: start 1000 with 100 bins gives 1099.
std::int32_t lastBin(const Options& o) { return o.startBin + static_cast<std::int32_t>(o.bins) - 1; }

// Fills in a tune without its calibration, which calibrate() adds. Index 0 is positive and
// polarity alternates from there; names count from 1, so index 0 is "Tune 1".
CALVAULT::Tune makeTune(const Options& o, std::uint32_t index, long long saved) {
    CALVAULT::Tune tune;
    auto& info = tune.Info;
    info.Name = L"Tune " + std::to_wstring(index + 1);
    info.Comment = L"Written by tofgen";
    info.LastSave = saved;
    info.IonPolarity = index % 2 == 0 ? kPositive : kNegative;
    info.StartBin = o.startBin;
    info.TotalBins = static_cast<std::int32_t>(o.bins);
    // The tunes take turns, so each gets only its part of the overall rate: with two tunes and a
    // spectrum every 0.5 s, each records 1 spectrum per second.
    info.SpecPerSec = static_cast<float>(1.0 / (kSecondsPerSpectrum * o.tunes));
    info.FuncType = 0;

    auto& source = tune.Source;
    source.SourceGroup = L"1 - ESI";
    source.CoronaNeedleVolt = 0.0f;
    source.EndPlate = -500.0f;
    // Differs from tune to tune: -4500, -4400, -4300 and so on.
    source.CapEnter = -4500.0f + 100.0f * static_cast<float>(index);
    source.DryGasTemp = 300.0f;
    source.DryGasFlow = 5.0f;
    source.NebGasPres = 15.0f;
    source.ApciVapTemp = 0.0f;
    source.EndPlateHeater = TEMP_LEVELS_FW {4};

    auto& c = tune.Control;
    c.CapExit = 120.0f;
    c.IonExit3 = 2.0f;
    c.IonExit4 = -20.0f;
    c.Skimmer = 40.0f;
    c.IonGuideOff = 5.0f;
    c.IonRFAmp = 350.0f;
    c.GeneratorFreq = 3.0f;
    c.IonExit1A = 10.0f;
    c.IonExit1B = 8.0f;
    c.IonExit2 = 6.0f;
    c.PulseVolt3 = 900.0f;
    c.PulseVoltA = 1000.0f;
    c.PulseVoltB = 400.0f;
    c.FlightTube = 7000.0f;
    c.IonReflector = 1100.0f;
    c.ElecMultVolt = 1800.0f;
    c.DeadTime = 2.5f;
    c.DataDensity = 1;
    c.PulsesPerSpectrum = kPulsesPerSpectrum;
    c.TriggerDelay = 0.5f;
    c.Delay.clear();
    // Sixteen delays, from 50 to 1550 in steps of 100.
    for (std::int32_t d = 0; d < 16; ++d) c.Delay.push_back(100 * d + 50);
    c.MinSToNRatio = 3.0f;
    c.PolyOrder = 2;
    c.LowMZ = static_cast<std::int32_t>(kLowMz);
    c.HighMZ = static_cast<std::int32_t>(kHighMz);
    c.AutoPulseFreq = 1;

    tune.Syringe.Name = L"Syringe 1";
    tune.Syringe.Diameter = 4.61f;
    tune.Syringe.FlowRate = 10.0f;
    tune.Syringe.SyringeModel = L"1 ml";
    return tune;
}

/// Gives `tune` the calibration `cal` with each calibrant at the bin that inverts it, so a refit
/// of the points returns the coefficients.
void calibrate(CALVAULT::Tune& tune, const Calibration& cal, const std::vector<double>& masses) {
    // Built once, on the first call, from the library's default calibrant list, and used only to
    // look up names.
    static const std::vector<std::pair<double, std::wstring>> names = [] {
        std::vector<std::pair<double, std::wstring>> table;
        const CALVAULT::TofCalibrate builtIn;
        for (int i = 0; i < builtIn.QNCalPoints(); ++i) {
            double mz = 0.0, bin = 0.0;
            std::wstring name;
            builtIn.QCurrentCalPt(i, mz, bin, name);
            table.push_back({mz, name});
        }
        return table;
    }();
    tune.CalPoints.clear();
    for (const double mass : masses) {
        CALVAULT::TuneCalPoint point;
        // The exact comparison of doubles works because calibrantMasses takes its values unchanged
        // from the same built-in list. A mass from elsewhere would keep the point's default name.
        for (const auto& [mz, name] : names)
            if (mz == mass) point.CalPointName = name;
        point.CalPoint = {mass, cal.bin(mass)};
        tune.CalPoints.push_back(std::move(point));
    }
    // Lowest power first, for sqrt(m/z) = c0 + c1*bin + c2*bin^2. The order of 2 set below has to
    // match these three coefficients.
    tune.PolyCoefficients = {cal.c0, cal.c1, cal.c2};
    tune.Control.PolyOrder = 2;
}

std::vector<Compound> makeCompounds(const Options& o, Random& random) {
    const double duration = o.spectra * kSecondsPerSpectrum;
    std::vector<Compound> compounds(o.compounds);
    for (auto& c : compounds) {
        // Apexes stay within the middle 80% of the run, away from its start and end.
        c.retention = random.uniform(0.1, 0.9) * duration;
        // At least one spectrum interval wide, so that in a short run a compound does not fall
        // between two spectra.
        c.width = std::max(kSecondsPerSpectrum, duration * random.uniform(0.01, 0.03));
        c.height = random.uniform(200.0, 5000.0);
        // The draw is below 3 and is truncated, so a compound has 2, 3 or 4 ions.
        const int ions = 2 + static_cast<int>(random.uniform() * 3.0);
        const double parent = random.uniform(150.0, 1500.0);
        c.ions.push_back({parent, 1.0});
        // Fragments lie between m/z 60 and the parent, with shares below 1, which leaves the
        // parent the strongest. Braces evaluate left to right, so m/z is drawn before the share
        // and a seed gives the same compounds.
        for (int i = 1; i < ions; ++i) c.ions.push_back({random.uniform(kLowMz + 10.0, parent), random.uniform(0.2, 0.9)});
    }
    return compounds;
}

/// Adds a peak of `height` counts at `mz`, its width the resolution's, on the bins of `cal`.
void addPeak(std::vector<double>& signal, const Options& o, const Calibration& cal, double mz, double height) {
    const double centre = cal.bin(mz);
    // FWHM in m/z, then in sqrt(m/z), then in bins through the slope there.
    const double slope = cal.c1 + 2.0 * cal.c2 * centre;
    // A width in m/z divided by 2*sqrt(m/z) is the width in sqrt(m/z), and dividing by the slope
    // gives bins. At m/z 400 and resolution 10000: 0.04, then 0.04 / 40 = 0.001, then 2 bins if
    // the slope is 0.0005.
    const double fwhmBins = (mz / o.resolution) / (2.0 * std::sqrt(mz)) / slope;
    // 2.3548 is 2*sqrt(2*ln 2), the ratio of FWHM to sigma of a Gaussian. The floor of 0.3 bins
    // keeps a very narrow peak from vanishing between two bins.
    const double sigma = std::max(0.3, fwhmBins / 2.3548200450309493);
    // The peak is cut at 5 sigma and at the ends of the run. For one wholly outside, first ends up
    // above last and nothing is added, so the index below stays inside the signal.
    const double first = std::max<double>(o.startBin, std::floor(centre - 5.0 * sigma));
    const double last = std::min<double>(lastBin(o), std::ceil(centre + 5.0 * sigma));
    for (double bin = first; bin <= last; bin += 1.0) {
        const double d = (bin - centre) / sigma;
        signal[static_cast<std::size_t>(bin - o.startBin)] += height * std::exp(-0.5 * d * d);
    }
}

// Turns a failed library step into an exception that names the step. It must be called right after
// the step, while the file's last error still belongs to it.
void require(bool ok, const CALVAULT::DataFileIntf& file, const char* step) {
    if (!ok) throw std::runtime_error(std::string(step) + ": " + ABWideToUtf8(file.QLastError()));
}

void removeCompanions(const std::wstring& out) {
    std::wstring name;
    // The name is asked for again after each removal until none is reported; the count of 8 bounds
    // the loop.
    for (int i = 0; i < 8 && CALVAULT::CalDataFile::GetExtCalFilename(out, name); ++i)
        std::filesystem::remove_all(ABNativePath(name));
}

void patchCreationTime(const std::string& path, long long time) {
    // Opening for both reading and writing keeps the existing contents; writing alone would
    // truncate the run.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char bytes[8];
    // Lowest byte first whatever the machine's own byte order: 258 is written as 02 01 followed by
    // six zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(static_cast<unsigned long long>(time) >> (8 * i));
    f.seekp(kCreationTimeAt);
    f.write(reinterpret_cast<const char*>(bytes), 8);
    if (!f) throw std::runtime_error("cannot set the creation time of " + path);
}
}  // namespace

// The inverse of sqrtMz: solves c0 + c1*x + c2*x^2 = sqrt(mz) for a fractional bin.
double Calibration::bin(double mz) const {
    const double s = std::sqrt(mz);
    double x = 0.0;
    if (c2 == 0.0) {
        x = (s - c0) / c1;
    } else {
        // Clamped at 0, so a mass beyond the turning point of the parabola gives a number instead
        // of NaN.
        const double root = std::sqrt(std::max(0.0, c1 * c1 - 4.0 * c2 * (c0 - s)));
        // The increasing branch, in the form that does not cancel.
        x = c1 >= 0.0 ? 2.0 * (s - c0) / (c1 + root) : (-c1 + root) / (2.0 * c2);
    }
    // Two Newton steps remove the rounding error left by the closed form, so that the calibrant
    // bins reproduce their masses closely.
    for (int i = 0; i < 2; ++i) x -= (sqrtMz(x) - s) / (c1 + 2.0 * c2 * x);
    return x;
}

// The curve passes exactly through m/z 50 at the first bin and m/z 1600 at the last. It needs at
// least two bins, since it divides by their span; writeRun asks for 16 before calling it.
Calibration storedCalibration(const Options& o, std::uint32_t tune) {
    const double b0 = o.startBin, b1 = lastBin(o);
    const double s0 = std::sqrt(kLowMz), s1 = std::sqrt(kHighMz);
    const double span = b1 - b0;
    // A little curvature, a little more for each further tune.
    const double curvature = 0.02 + 0.005 * (tune % 4);
    Calibration cal;
    // With a curvature of 0.02 the slope is 0.98 of the mean at the first bin and 1.02 at the
    // last. It stays positive throughout, so each mass in range has one bin. Tune 4 repeats the
    // curvature of tune 0.
    cal.c2 = curvature * (s1 - s0) / (span * span);
    cal.c1 = (s1 - s0 - cal.c2 * (b1 * b1 - b0 * b0)) / span;
    cal.c0 = s0 - cal.c1 * b0 - cal.c2 * b0 * b0;
    return cal;
}

// Takes the first built-in calibrants, in table order, that fall within the run. Tune 0 can stand
// for all tunes because their calibrations share the same end points.
std::vector<double> calibrantMasses(const Options& o) {
    std::vector<double> masses;
    const CALVAULT::TofCalibrate builtIn;
    const Calibration cal = storedCalibration(o, 0);
    for (int i = 0; i < builtIn.QNCalPoints() && masses.size() < kCalibrants; ++i) {
        double mz = 0.0, bin = 0.0;
        builtIn.QCurrentCalPt(i, mz, bin);
        if (mz >= cal.mz(o.startBin) && mz <= cal.mz(lastBin(o))) masses.push_back(mz);
    }
    return masses;
}

// The second mass is also written out in the error text in writeRun; change them together.
std::vector<double> lockMasses() { return {121.050873, 922.009798}; }

void writeRun(const Options& o) {
    if (o.out.empty()) throw std::invalid_argument("no output file (--out)");
    if (!platform::hasExtension(o.out, "TOFdata2")) throw std::invalid_argument("the output file must end in .TOFdata2");
    // The TOF library takes names as UTF-8: bytes that are not would write a file of another name.
    if (!platform::isUtf8(o.out))
        throw std::invalid_argument("the output file's name must be UTF-8 text: " + platform::displayText(o.out));
    // Zero tunes would divide by zero when tunes are assigned to spectra. The negated comparison
    // refuses a NaN resolution as well.
    if (o.spectra == 0 || o.bins < 16 || o.tunes == 0 || o.tunes > 100 || !(o.resolution > 0.0))
        throw std::invalid_argument("spectra, bins (16 or more), tunes (1 to 100) and resolution must be positive");
    const std::wstring out = ABUtf8ToWide(o.out);
    const long long now = o.fixedTime ? *o.fixedTime : static_cast<long long>(std::time(nullptr));
    Random random(o.seed);
    const auto masses = calibrantMasses(o);
    const bool lockMass = o.companion == Companion::LockMass;

    // Done before writing, so that a calibration left from an earlier run of this name does not
    // stay beside the new one.
    removeCompanions(out);
    CALVAULT::DataFileIntf file;
    require(file.OpenWrite(out), file, "OpenWrite");  // restarts the tune ids at 0
    require(file.WCreateUser(L"tofgen"), file, "WCreateUser");
    require(file.WDescription(L"Synthetic TOF run, seed " + std::to_wstring(o.seed)), file, "WDescription");

    CALVAULT::Method method;
    method.WName(L"tofgen method");
    method.WDescription(L"One period of " + std::to_wstring(o.tunes) + L" tunes in turn");
    std::vector<Calibration> stored;
    std::vector<std::uint32_t> tuneIds;
    std::vector<CALVAULT::Tune> tunes;
    // stored, tuneIds and tunes run in parallel: index t means the same tune in all three. Spectra
    // must refer to the id that AddTune returned.
    for (std::uint32_t t = 0; t < o.tunes; ++t) {
        stored.push_back(storedCalibration(o, t));
        CALVAULT::Tune tune = makeTune(o, t, now);
        calibrate(tune, stored.back(), masses);
        tuneIds.push_back(method.AddTune(tune));
        tunes.push_back(std::move(tune));
    }
    // Rounds up so that a last, partial turn is counted, and stops at 10000: 10 spectra over 3
    // tunes give 4 loops.
    const auto loops = static_cast<std::int32_t>(std::min<std::uint32_t>(10000, (o.spectra + o.tunes - 1) / o.tunes));
    if (!method.AddTimePeriod(loops, tuneIds, std::vector<std::uint32_t>(o.tunes, 1), _8ByteBin, true))
        throw std::runtime_error("the method refused its time period");
    require(file.WMethod(method), file, "WMethod");

    // Drawn before any noise, so the compounds for a seed do not depend on the number of bins.
    const auto compounds = makeCompounds(o, random);
    CALVAULT::LockMassTable table = [] {
        Preferences preferences;
        const auto locks = lockMasses();
        preferences.Calibrant().WLockmass(std::set<double>(locks.begin(), locks.end()));
        return CALVAULT::LockMassTable(preferences);
    }();
    std::vector<double> signal(o.bins);
    CURVE_AMPLArray amplitudes;
    amplitudes.SetSize(static_cast<std::ptrdiff_t>(o.bins));
    for (std::uint32_t k = 0; k < o.spectra; ++k) {
        const std::uint32_t t = k % o.tunes;
        const double seconds = k * kSecondsPerSpectrum;
        // A copy, so the drift below is measured from the stored calibration each time and does
        // not build up from spectrum to spectrum.
        Calibration cal = stored[t];
        if (lockMass) {
            // Runs from 0 to just under 1, so the first spectrum has the stored calibration and
            // the last almost the full drift.
            const double f = static_cast<double>(k) / o.spectra;
            cal.c1 *= 1.0 + kDriftC1 * f;
            cal.c2 *= 1.0 + kDriftC2 * f;
            table.WCoefficients(k, {cal.c0, cal.c1, cal.c2});
            // One spectrum, the middle one, carries an error as well as its coefficients: number 5
            // of 10.
            if (k == o.spectra / 2) table.WError(k, L"Lock mass 922.009798 found with a poor signal");
        }
        std::fill(signal.begin(), signal.end(), 0.0);
        const double polarityShare = tunes[t].Info.IonPolarity == kPositive ? 1.0 : 0.6;
        for (const auto& c : compounds) {
            const double d = (seconds - c.retention) / c.width;
            // Beyond 6 sigma even the highest compound, 5000 counts, gives less than 0.0001 count.
            if (std::abs(d) > 6.0) continue;
            const double elution = c.height * polarityShare * std::exp(-0.5 * d * d);
            for (const auto& ion : c.ions) addPeak(signal, o, cal, ion.mz, elution * ion.share);
        }
        // Placed with the drifted calibration, like the compounds, so the peaks sit where the
        // table's coefficients for this spectrum expect them.
        if (lockMass)
            for (const double mz : lockMasses()) addPeak(signal, o, cal, mz, kLockMassHeight);
        double tic = 0.0;
        for (std::uint32_t i = 0; i < o.bins; ++i) {
            // The baseline of 1.5 keeps the mean above 0 for the square root. The noise imitates
            // counting statistics: a mean of 100 scatters by about 10. Rounding and the floor at 0
            // leave whole counts.
            const double mean = 1.5 + signal[i];
            const double counts = std::max(0.0, std::round(mean + std::sqrt(mean) * random.normal()));
            amplitudes[static_cast<std::ptrdiff_t>(i)] = counts;
            // Summed from the counts as stored, noise included, so the recorded total matches the
            // spectrum.
            tic += counts;
        }
        CALVAULT::RawSpectrumInfo info;
        info.WRunTime(k * kRunTimeStep);
        info.WTuneNum(tuneIds[t]);
        info.WPolarity(POLARITY {tunes[t].Info.IonPolarity});
        info.WAcqRate(DATA_DENSITY {1});
        info.WCompressed(_8ByteBin);
        info.WTotalSums(kPulsesPerSpectrum);
        info.WTIC(tic);
        require(file.WSpectrum(info, amplitudes), file, "WSpectrum");
    }
    require(file.Close(), file, "Close");
    // Only after Close, when the library no longer writes to the file.
    if (o.fixedTime) patchCreationTime(ABNativePath(out), *o.fixedTime);

    if (o.companion == Companion::External) {
        // Based on the first tune only. At m/z 900 the shift of 0.001 in sqrt(m/z) moves a mass by
        // about 2 * 30 * 0.001 = 0.06.
        Calibration shifted = stored[0];
        shifted.c0 += kExternalShift;
        CALVAULT::Tune external = makeTune(o, 0, now);
        external.Info.Name = L"External calibration";
        calibrate(external, shifted, masses);
        std::wstring companion;
        CALVAULT::CalDataFile::GetExtCalFilename(out, companion);
        if (!CALVAULT::CalDataFile::SaveExternalCalibration(companion, external))
            throw std::runtime_error("cannot write the external calibration " + ABWideToUtf8(companion));
    } else if (lockMass) {
        // The finished run is opened again to attach the table, which by now has coefficients for
        // every spectrum.
        CALVAULT::CalDataFile calibrated;
        if (!calibrated.OpenRead(out) || !calibrated.SaveCalibration(table))
            throw std::runtime_error("cannot write the lock-mass table: " + ABWideToUtf8(calibrated.QLastError()));
        calibrated.Close();
    }
}

namespace {
// Reads the whole text as a decimal number no greater than max, or throws with the option's name.
std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t max) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoull stops at the first odd character, so "12x" uses 2 of 3 and is refused. It also
    // accepts a minus sign and wraps the value, hence the test for '-'. Empty text needs its own
    // test because used and size are then both 0.
    if (used != text.size() || text.empty() || text[0] == '-' || value > max)
        throw std::invalid_argument(option + " takes a whole number up to " + std::to_string(max));
    return value;
}
}  // namespace

// Each option takes the argument after it as its value, whatever that looks like, and a repeated
// option overrides the earlier one. The ranges across options and the file's extension are left to
// writeRun.
Options parseArguments(const std::vector<std::string>& arguments) {
    Options o;
    static const std::vector<std::string> options = {"--out",       "--seed",       "--spectra",   "--bins",
                                                     "--start-bin", "--tunes",      "--compounds", "--resolution",
                                                     "--companion", "--fixed-time"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Checked before the value is looked for, so a misspelt last option is reported as unknown
        // and not as lacking a value.
        if (std::find(options.begin(), options.end(), option) == options.end()) {
            // A bare name is most likely the output file given without its option.
            if (!option.starts_with("-")) throw std::invalid_argument("the output file is given with --out, not alone: " + option);
            throw std::invalid_argument("unknown option " + option);
        }
        if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " needs a value");
        const std::string& value = arguments[++i];
        if (option == "--out") o.out = value;
        else if (option == "--seed") o.seed = number(option, value, UINT64_MAX);
        else if (option == "--spectra") o.spectra = static_cast<std::uint32_t>(number(option, value, 1000000));
        else if (option == "--bins") o.bins = static_cast<std::uint32_t>(number(option, value, 2000000));
        else if (option == "--start-bin") o.startBin = static_cast<std::int32_t>(number(option, value, 1000000));
        else if (option == "--tunes") o.tunes = static_cast<std::uint32_t>(number(option, value, 100));
        else if (option == "--compounds") o.compounds = static_cast<std::uint32_t>(number(option, value, 10000));
        else if (option == "--resolution") {
            // C locale whatever the environment's.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), o.resolution);
            // The number must use up the whole text: "5000x" is refused, and so is NaN.
            if (error != std::errc() || end != value.data() + value.size() || !(o.resolution > 0.0)) throw std::invalid_argument("--resolution takes a number above 0");
        } else if (option == "--companion") {
            if (value == "none") o.companion = Companion::None;
            else if (value == "external") o.companion = Companion::External;
            else if (value == "lockmass") o.companion = Companion::LockMass;
            else throw std::invalid_argument("--companion takes none, external or lockmass");
        } else if (option == "--fixed-time") {
            o.fixedTime = static_cast<long long>(number(option, value, 0x7FFFFFFFFFFFFFFFull));
        }
    }
    if (o.out.empty()) throw std::invalid_argument("--out is required");
    return o;
}

// The tool tests expect the help to begin with "usage: tofgen " and to end with a newline.
std::string usage() {
    return "usage: tofgen --out FILE.TOFdata2 [--seed N] [--spectra N] [--bins N] [--start-bin N] [--tunes N]\n"
           "              [--compounds N] [--resolution R] [--companion none|external|lockmass]\n"
           "              [--fixed-time SECONDS]\n"
           "Writes a synthetic TOF run; an existing calibration companion of FILE is replaced or removed.\n";
}

}  // namespace tofgen
