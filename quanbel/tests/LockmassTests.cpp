// Lock-mass recalibration of one spectrum on synthetic peaks of known bins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/ZLMException.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/PeakTable.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {

using CALVAULT::TofCalibrate;

// Builds synthetic spectra whose peaks sit at known bins and checks that two lock masses bring a
// shifted calibration back to the right one. The cases turn m/z values into bins with binOf, draw
// Gaussian peaks there with spectrumWith, set masses and span through lockPreferences, and pass
// the result to ZovCmds::CalculateLockmass or CalcLockmassFile. The outcome is read from three
// places that have to agree: the coefficients passed by reference, the spectrum's current
// calibration and its peak table. Failures come back as false with a text, or as an exception.
struct Ion {
    double bin;
    double height;
};

// Spectrum 12 from bin `start`: Gaussian peaks (sigma 3 points) over a baseline of 10 with a
// little ripple, its stored calibration sqrt(m/z) = `coefficients`.
Spectrum spectrumWith(std::int32_t start, std::int32_t bins, const std::vector<Ion>& ions,
                      const std::vector<double>& coefficients, bool ripple = true) {
    std::vector<double> y(static_cast<std::size_t>(bins));
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Ion bins are absolute, so the start bin is added before the distance is taken: with
        // start 500, an ion at bin 1000 peaks at index 500.
        const double x = start + static_cast<double>(i);
        // The remainder runs from 0 to 12, so the ripple stays between -1.8 and 1.8 and is the
        // same in each run.
        y[i] = 10.0 + (ripple ? 0.3 * static_cast<double>(static_cast<int>((i * 7919) % 13) - 6) : 0.0);
        for (const Ion& ion : ions) y[i] += ion.height * std::exp(-0.5 * (x - ion.bin) * (x - ion.bin) / 9.0);
    }
    CALVAULT::RawSpectrum raw;
    raw.Info.WSpectrumNum(12);
    raw.SpecTune.Info.StartBin = start;
    raw.SpecTune.Info.TotalBins = bins;
    raw.SpecTune.PolyCoefficients = coefficients;
    // The order is one less than the number of coefficients: {0.0, 0.01} is a straight line of
    // order 1.
    raw.SpecTune.Control.PolyOrder = static_cast<std::int32_t>(coefficients.size()) - 1;
    raw.AmplPts = CURVE_AMPLArray(std::move(y));
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    return spectrum;
}

Preferences lockPreferences(std::set<double> masses, double span = 1.0) {
    Preferences prefs;
    prefs.SpectrumParams().baseline.width = 31;
    prefs.SpectrumParams().noise.width = 41;
    prefs.Calibrant().WLockmass(std::move(masses));
    prefs.Calibrant().WSpanAMU(span);
    return prefs;
}

// The bin at which sqrt(m/z) = c0 + c1 b + c2 b^2 reaches m/z.
double binOf(const std::vector<double>& c, double mz) {
    const double r = std::sqrt(mz) - c[0];
    // The plus sign picks the root that approaches r / c1 as c2 goes to zero. A c2 of exactly zero
    // needs the linear branch, as the quadratic form would divide by it. With c = {0, 0.01}, m/z
    // 100 gives r = 10 and bin 1000.
    return c.size() < 3 || c[2] == 0.0 ? r / c[1] : (-c[1] + std::sqrt(c[1] * c[1] + 4 * c[2] * r)) / (2 * c[2]);
}

double mzAt(const TofCalibrate& cal, double bin) { return ZovCmds::BinToMZ(cal, bin); }

std::vector<double> coefficientsOf(const TofCalibrate& cal) {
    std::vector<double> c;
    cal.QPolyCoefficients(c);
    // A shorter list is padded with zeros, so linear and quadratic calibrations can be compared
    // element by element.
    c.resize(3);
    return c;
}

TEST(Lockmass, TheClosedFormExample) {
    // {100, 200} at bins 1000 and 2000 with c0 = 0.
    const double c2 = (10.0 / 1000.0 - std::sqrt(200.0) / 2000.0) / (1000.0 - 2000.0);
    // Dividing sqrt(m/z) by the bin leaves c1 + c2 b. The quotients 0.01 and 0.00707, over a bin
    // difference of -1000, give c2 = -2.929e-6, and c1 follows as 0.012929.
    const double c1 = 10.0 / 1000.0 - c2 * 1000.0;
    // These start values place the peaks near m/z 100.07 and 200.37, still within the 0.5 that a
    // span of 1.0 leaves on either side. Without ripple the peaks are symmetric, which the 1e-9
    // centroid checks below rely on.
    Spectrum spectrum = spectrumWith(0, 3000, {{1000.0, 500.0}, {2000.0, 500.0}}, {0.0, c1 * 1.00005, c2 * 0.999}, false);
    std::vector<double> start {0.0, c1 * 1.00005, c2 * 0.999};
    std::wstring error;
    ASSERT_TRUE(ZovCmds::CalculateLockmass(spectrum, start, lockPreferences({100.0, 200.0}), error)) << error;
    Spectrum::MZ_PEAK_ATTR first, second;
    ASSERT_TRUE(spectrum.QPeakTableEntry(0, first));
    ASSERT_TRUE(spectrum.QPeakTableEntry(1, second));
    EXPECT_NEAR(first.centroidBin, 1000.0, 1e-9);
    EXPECT_NEAR(second.centroidBin, 2000.0, 1e-9);
    const TofCalibrate current = spectrum.QCurrentCalibration();
    EXPECT_EQ(current.QPolyOrder(), 2);
    const std::vector<double> c = coefficientsOf(current);
    // Two masses settle only two unknowns, so c0 is held exactly while c1 and c2 are solved.
    EXPECT_EQ(c[0], 0.0);
    EXPECT_NEAR(c[1], c1, 1e-12 * std::fabs(c1));
    EXPECT_NEAR(c[2], c2, 1e-9 * std::fabs(c2));
    // The call has written the new coefficients back into its argument, so they must equal the
    // spectrum's own bit for bit.
    start.resize(3);
    EXPECT_EQ(start, c);
    EXPECT_NEAR(mzAt(current, first.centroidBin), 100.0, 1e-9);
    EXPECT_NEAR(mzAt(current, second.centroidBin), 200.0, 1e-9);
}

// A calibration drifted in c1 and c2: both lock-mass peaks land on their masses and a third ion
// within 10 ppm of its m/z.
TEST(Lockmass, CorrectsADriftedCalibration) {
    const std::vector<double> truth {0.02, 0.0005, 1e-10};
    // The drift enters only through this argument, as the spectrum itself is stored with the true
    // values. It puts the 250 ion about 0.057 too low, some 226 ppm.
    const std::vector<double> drifted {0.02, 0.0005 * (1 + 2e-4), 1e-10 * 0.95};
    // The ions fall near bins 24336, 31386 and 37101, inside the range 20000 to 39999 that the
    // spectrum covers.
    const std::vector<Ion> ions {{binOf(truth, 150.0), 800.0}, {binOf(truth, 250.0), 500.0}, {binOf(truth, 350.0), 900.0}};
    Spectrum spectrum = spectrumWith(20000, 20000, ions, truth);
    std::vector<double> coefficients = drifted;
    std::wstring error;
    const Preferences prefs = lockPreferences({150.0, 350.0});
    ASSERT_TRUE(ZovCmds::CalculateLockmass(spectrum, coefficients, prefs, error)) << error;
    // Only the two lock-mass peaks are recorded; the ion at 250 lies in the data but is not
    // searched for.
    EXPECT_EQ(spectrum.QPeakCount(), 2u);
    const TofCalibrate current = spectrum.QCurrentCalibration();
    coefficients.resize(3);
    EXPECT_EQ(coefficients, coefficientsOf(current));
    Spectrum::MZ_PEAK_ATTR d;
    ASSERT_TRUE(spectrum.QPeakTableEntry(0, d));
    EXPECT_NEAR(mzAt(current, d.centroidBin), 150.0, 1e-9);
    ASSERT_TRUE(spectrum.QPeakTableEntry(1, d));
    EXPECT_NEAR(mzAt(current, d.centroidBin), 350.0, 1e-9);
    // The search position is an index into the points, not a bin, so the start bin is taken off:
    // bin 31385 becomes 11385. The centroid comes back as an absolute bin and can go straight into
    // mzAt.
    ASSERT_TRUE(spectrum.DetectOnePeak(prefs, static_cast<std::uint32_t>(ions[1].bin) - 20000, d, false));
    EXPECT_NEAR(mzAt(current, d.centroidBin), 250.0, 250.0 * 10e-6);
}

TEST(Lockmass, SearchesWithinHalfASpanOfAtMostHalfAnMZ) {
    // The first lock-mass peak lies 0.3 above 100.
    const std::vector<double> c {0.0, 0.01};
    struct Case {
        double span;
        bool found;
    };
    // Half the spans are 1.0, 0.35 and 0.05, against a peak that is 0.3 away; only the last is too
    // narrow to reach it.
    for (const Case& k : std::vector<Case> {{2.0, true}, {0.7, true}, {0.1, false}}) {
        Spectrum spectrum = spectrumWith(500, 1500, {{binOf(c, 100.3), 500.0}, {binOf(c, 200.0), 500.0}}, c);
        std::vector<double> coefficients = c;
        std::wstring error;
        EXPECT_EQ(ZovCmds::CalculateLockmass(spectrum, coefficients, lockPreferences({100.0, 200.0}, k.span), error),
                  k.found)
            << k.span;
        EXPECT_EQ(error, k.found ? L"" : L"failed to find peak 100") << k.span;
    }
}

// Runs each failure on a fresh spectrum, because a search can leave peaks behind and a held peak
// is itself one of the failures. The expected texts also show progress: a mass already found is
// written, with a tab, ahead of the message for the next one.
TEST(Lockmass, ReportsEachFailureInItsOwnWords) {
    const std::vector<double> c {0.0, 0.01};
    const auto both = [&] { return spectrumWith(500, 1500, {{binOf(c, 100.0), 500.0}, {binOf(c, 200.0), 500.0}}, c); };
    struct Case {
        const char* name;
        std::function<Spectrum()> spectrum;
        std::function<void(Preferences&)> prefs;
        std::set<double> masses;
        std::wstring error;
    };
    const std::vector<Case> cases {
        {"baseline", both, [](Preferences& p) { p.SpectrumParams().baseline.width = 0; }, {100.0, 200.0},
         L"Baseline failed"},
        {"noise", both, [](Preferences& p) { p.SpectrumParams().noise.width = 1; }, {100.0, 200.0}, L"Noise failed"},
        {"a peak already held",
         [&] {
             // The held peak spans indices 10 to 14, bins 510 to 514, far from the lock mass at
             // bin 1000. The search for 100 is still reported as failed.
             Spectrum s = both();
             PEAK_ATTR held;
             held.fpIdx = 10;
             held.ftIdx = 12;
             held.lpIdx = 14;
             s.WPeak(held);
             return s;
         },
         [](Preferences&) {}, {100.0, 200.0}, L"failed to find peak 100"},
        {"second peak missing", [&] { return spectrumWith(500, 1500, {{binOf(c, 100.0), 500.0}}, c); },
         [](Preferences&) {}, {100.0, 200.0}, L"100\tfailed to find peak 200"},
        // Both searches find the one peak: two peaks at one bin.
        {"one bin", [&] { return spectrumWith(500, 1500, {{binOf(c, 100.1), 500.0}}, c); }, [](Preferences&) {},
         {100.0, 100.2}, L"\t100\t100.2\tfailed to lockmass calibrate\n"},
        {"fewer than two masses", both, [](Preferences&) {}, {100.0}, L"At least two lock masses are required"},
    };
    for (const Case& k : cases) {
        Spectrum spectrum = k.spectrum();
        Preferences prefs = lockPreferences(k.masses);
        // The change comes after the common settings, so it overrides the working widths.
        k.prefs(prefs);
        // A text set beforehand shows that the call replaces the old content rather than appending
        // to it.
        std::wstring error = L"untouched";
        EXPECT_FALSE(ZovCmds::CalcLockmassFile(spectrum, prefs, k.masses, 0.5, error)) << k.name;
        EXPECT_EQ(error, k.error) << k.name;
    }

    // Three masses: false before any search, the text untouched.
    Spectrum spectrum = both();
    std::vector<double> coefficients = c;
    std::wstring error = L"untouched";
    EXPECT_FALSE(ZovCmds::CalculateLockmass(spectrum, coefficients, lockPreferences({100.0, 150.0, 200.0}), error));
    EXPECT_EQ(error, L"untouched");
    // No peak was stored, so the refusal came before the spectrum was changed.
    EXPECT_EQ(spectrum.QPeakCount(), 0u);
}

TEST(Lockmass, ExceptionsInsideNameTheSpectrum) {
    const std::vector<double> c {0.0, 0.01};
    // A calibration without points cannot give m/z values.
    Spectrum pointless = spectrumWith(500, 100, {}, c);
    // The calibration is taken out, emptied and written back; the spectrum keeps its data and its
    // number 12.
    TofCalibrate cal = pointless.QCurrentCalibration();
    cal.ClearAllCalPoints();
    pointless.WCurrentCalibration(cal);
    std::wstring error;
    try {
        ZovCmds::CalcLockmassFile(pointless, lockPreferences({100.0, 200.0}), {100.0, 200.0}, 0.5, error);
        ADD_FAILURE() << "no exception";
    } catch (const ZLMException& e) {
        // CalcLockmassFile puts the spectrum number in front of the inner message; 12 is the
        // number set by spectrumWith.
        EXPECT_EQ(e.QMessage(), L"Error calculating lockmass for spectrum 12 -- Invalid CalPoint Index.");
    }
    // An empty spectrum is the m/z assignment's refusal, passed through.
    Spectrum empty;
    std::vector<double> coefficients = c;
    try {
        // CalculateLockmass is called directly here, so the inner exception arrives with its own
        // type and text, without the spectrum number.
        ZovCmds::CalculateLockmass(empty, coefficients, lockPreferences({100.0, 200.0}), error);
        ADD_FAILURE() << "no exception";
    } catch (const ZOVException& e) {
        EXPECT_EQ(e.message, L"The curve to be analyzed contains no data.");
        EXPECT_EQ(e.line, 160);
    }
}

}  // namespace
