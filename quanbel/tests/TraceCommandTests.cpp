// The trace commands over synthetic spectra: windows from both forms of the trace preferences,
// extracted-ion points summed over them, and the BIC point of a window's strongest peak.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "outside/tunesets/ICEval.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/tests/SpectrumFixtures.h"

namespace {

using ZovCmds::EICParams;

// Ten points at m/z 100, 101, ..., 109 with amplitudes 1 to 10.
Spectrum tenPoints() {
    // The m/z values are written straight in as whole numbers instead of being derived from a
    // calibration, so each window edge in these tests can be checked by hand: point i lies at m/z
    // 100 + i and has amplitude i + 1.
    const auto raw = quanbel_test::rawSpectrum(5000, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    spectrum.WUpdateMZArray(MZArray {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
    // The status goes up only after the array is in place, so the spectrum never claims m/z values
    // it does not yet hold.
    spectrum.WStatus(STATUS_MZ_ASSIGNED);
    return spectrum;
}

TEST(InitTraceDef, TurnsTheCommonToleranceTracesIntoWindows) {
    const Spectrum spectrum = tenPoints();
    ICEICPrefs prefs;
    prefs.WCommonTolerance(1.0);
    prefs.WTraces({102.0, 200.0, 104.5, 99.0, 95.0});
    std::vector<EICParams> traces;
    ZovCmds::InitTraceDef(traces, spectrum, prefs);
    EXPECT_EQ(traces, (std::vector<EICParams> {
                          {101.0, 2},   // 101 to 103: points 1 to 3
                          {199.0, 0},   // above the spectrum
                          {103.5, 2},   // 103.5 to 105.5: points 4 to 6
                          {98.0, 1},    // 98 to 100: both ends on point 0
                          {94.0, 0},    // below it
                      }));
}

// The entry marked as not EIC is skipped without leaving a gap, so the second window comes from
// the third entry: 107 with tolerance 0.5 runs from 106.5 to 107.5, which is points 7 to 8 and a
// count of 1.
TEST(InitTraceDef, TakesTheEICEntriesOfTheEvaluationWithTheirOwnTolerances) {
    const Spectrum spectrum = tenPoints();
    ICEval eval;
    ICEvalEntry eic;
    eic.WMZ(102.0);
    eic.WTolerance(1.0);
    eval.AddEntry(eic);
    ICEvalEntry bic;
    bic.WIsEIC(false);
    bic.WMZ(105.0);
    eval.AddEntry(bic);
    eic.WMZ(107.0);
    eic.WTolerance(0.5);
    eval.AddEntry(eic);
    ICEvalPrefs prefs;
    prefs.WICEval(eval);
    std::vector<EICParams> traces;
    ZovCmds::InitTraceDef(traces, spectrum, prefs);
    EXPECT_EQ(traces, (std::vector<EICParams> {{101.0, 2}, {106.5, 1}}));
}

// A filled list is left alone by both overloads, so repeated calls over a run keep the windows
// first set up. An empty list has to be built from m/z values, and a spectrum without them raises
// an exception.
TEST(InitTraceDef, LeavesAListThatHoldsTracesAndNeedsMZValues) {
    const Spectrum spectrum = tenPoints();
    ICEICPrefs prefs;
    prefs.WTraces({102.0});
    std::vector<EICParams> traces {{5.0, 3}};
    ZovCmds::InitTraceDef(traces, spectrum, prefs);
    ZovCmds::InitTraceDef(traces, spectrum, ICEvalPrefs {});
    EXPECT_EQ(traces, (std::vector<EICParams> {{5.0, 3}}));

    std::vector<EICParams> none;
    EXPECT_THROW(ZovCmds::InitTraceDef(none, Spectrum {}, prefs), std::invalid_argument);
}

TEST(EIC, SumsEachWindowIntoOnePointOfTheSpectrum) {
    const Spectrum spectrum = tenPoints();
    ICPointArray points {{1, 2, 3, 4.0}};  // existing points stay
    // The windows are given directly, so this test does not depend on InitTraceDef. A count of 2
    // from 101.0 takes points 1 and 2 and leaves out the point at 103, where the window ends.
    const std::vector<EICParams> traces {{101.0, 2}, {199.0, 0}, {103.5, 2}, {107.5, 5}, {98.0, 1}};
    ASSERT_TRUE(ZovCmds::EIC(spectrum, traces, points));
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[0], (ICPoint {1, 2, 3, 4.0}));
    const std::vector<double> sums {
        2 + 3,      // points 1 and 2
        0,          // a window above the spectrum
        5 + 6,      // points 4 and 5
        9 + 10,     // from point 8, cut at the last point
        1,          // point 0
    };
    // Results follow the point already present, hence the offset of one. A window with no points
    // still adds an entry with amplitude 0, which keeps results and traces aligned by index.
    for (std::size_t j = 0; j < sums.size(); ++j) {
        EXPECT_DOUBLE_EQ(points[j + 1].amplitude, sums[j]) << j;
        EXPECT_EQ(points[j + 1].runTimeMS, 125500u);
        EXPECT_EQ(points[j + 1].spectrumNum, 7u);
        EXPECT_EQ(points[j + 1].tuneNum, 3u);
    }
}

TEST(EIC, WithoutTracesAddsNothing) {
    ICPointArray points;
    EXPECT_FALSE(ZovCmds::EIC(tenPoints(), {}, points));
    EXPECT_TRUE(points.empty());
}

// A loaded spectrum with m/z values over every point.
Spectrum assigned(std::vector<double> amplitudes) {
    // Bins start at 1000 and m/z is the square of 0.01 times the bin, so point 0 lies at 100,
    // point 1 at 100.2001 and point 2 at 100.4004.
    const auto raw = quanbel_test::rawSpectrum(1000, static_cast<std::int32_t>(amplitudes.size()), amplitudes);
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    ZovCmds::Assign(spectrum);
    return spectrum;
}

// The m/z window covers every test spectrum, so the outcome depends on the amplitudes alone.
// Baseline and noise widths of 3 fit inside the seven points.
Preferences wholeWindow(bool centroid) {
    Preferences prefs;
    prefs.BICWindow() = {0.0, 1e6};
    prefs.SpectrumParams().peakDetect.useCentroid = centroid;
    prefs.SpectrumParams().baseline.width = 3;
    prefs.SpectrumParams().noise.width = 3;
    prefs.SpectrumParams().peakDetect.minSignalToNoise = 0.01;  // seven points have little to tell noise by
    return prefs;
}

// Every field gets the same nonzero marker, so a value that BIC failed to write, or wrote when it
// should have refused, shows up as 123.
BICPoint filledPoint() {
    BICPoint p;
    p.runTimeMS = p.spectrumNum = p.tuneNum = 123;
    p.amplitude = p.resolution = p.mass = p.noise = p.baseline = p.signalToNoise = p.area = p.bin = 123.0;
    return p;
}

TEST(BIC, KeepsTheHighestCandidateOfTheWindow) {
    Spectrum spectrum = assigned({0, 5, 9, 9, 2, 7, 3});
    BICPoint point = filledPoint();
    ASSERT_TRUE(ZovCmds::BIC(spectrum, wholeWindow(false), point));
    // Point 2 (9 > 5, 9 >= 9) rather than point 5 (7).
    EXPECT_GT(point.amplitude, 8.0);
    // The two equal tops are bins 1002 and 1003. The limits leave one bin on either side, since
    // the reported position may be fractional.
    EXPECT_GT(point.bin, 1001.0);
    EXPECT_LT(point.bin, 1004.0);
    EXPECT_NEAR(point.mass, (0.01 * point.bin) * (0.01 * point.bin), 1e-9);
    EXPECT_EQ(point.runTimeMS, 125500u);
    EXPECT_EQ(point.spectrumNum, 7u);
    EXPECT_EQ(point.tuneNum, 3u);

    BICPoint centroid;
    ASSERT_TRUE(ZovCmds::BIC(spectrum, wholeWindow(true), centroid));
    EXPECT_GT(centroid.amplitude, 8.0);
    EXPECT_GT(centroid.bin, 1001.0);
    EXPECT_LT(centroid.bin, 1004.0);
}

// No candidate: the amplitude and every peak value are 0, whatever the point held before.
TEST(BIC, AFallingWindowGivesAPointOfZeros) {
    Spectrum spectrum = assigned({9, 8, 7, 6, 5, 4, 3});
    for (bool centroid : {false, true}) {
        BICPoint point = filledPoint();
        ASSERT_TRUE(ZovCmds::BIC(spectrum, wholeWindow(centroid), point));
        EXPECT_EQ(point.runTimeMS, 125500u);
        // Comparing through the base class leaves out the run time, which is still filled in when
        // there is no peak. The call also returns true here, unlike the refusals in the next test.
        EXPECT_EQ(static_cast<const BICCurves&>(point), BICCurves {}) << centroid;
        EXPECT_EQ(point.amplitude, 0.0);
    }
}

// One marked point is passed through all three refusals, so the single check at the end shows that
// none of them wrote an amplitude.
TEST(BIC, RefusesAnEmptyWindowAndShortSpectra) {
    Spectrum spectrum = assigned({0, 5, 9, 9, 2, 7, 3});
    BICPoint point = filledPoint();
    Preferences narrow = wholeWindow(false);
    narrow.BICWindow() = {100.25, 100.3};  // between points 1 and 2
    EXPECT_FALSE(ZovCmds::BIC(spectrum, narrow, point));
    Preferences inverted = wholeWindow(false);
    inverted.BICWindow() = {200.0, 100.0};
    EXPECT_FALSE(ZovCmds::BIC(spectrum, inverted, point));
    Spectrum two = assigned({1, 5});
    EXPECT_FALSE(ZovCmds::BIC(two, wholeWindow(false), point));
    EXPECT_EQ(point.amplitude, 123.0);  // untouched when refused
}

}  // namespace
