/*
 * Checks peak detection against Gaussians whose centre, area and width are known exactly.
 * ExecutePeakDetect searches the whole curve or an m/z window and leaves its finds in curve.peaks,
 * ordered by position; DoSinglePeakDetect starts from one point and appends at most one peak,
 * returning its index or -1. Both judge a peak by its signal against the noise, using the limit in
 * the curve's parameters. Where a test supplies no baseline, the evaluation has to find its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "outside/zmmseval/Evaluation.h"
#include "outside/zmmseval/tests/Synthetic.h"

using namespace ZMMSEVAL;
using zmmseval_test::comCurve;
using zmmseval_test::curveOf;
using zmmseval_test::Gaussian;

// Positions and widths are in points. The test curve has x equal to the point index, so results
// compare directly with the Gaussian's own numbers.
struct AccuracyCase {
    const char* name;
    Gaussian peak;
    double slope;        // of the baseline, amplitude per point
    double noise;        // standard deviation
    bool knownBaseline;  // hand the true baseline over, else the evaluation computes it
};

class PeakAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

// A computed baseline (rolling minimum, then its average) lies about two noise deviations under
// noisy data, and the area above it grows by that much over the peak's width: cases of low
// signal against the noise, or narrow peaks, take the true baseline so that the detection alone
// is measured.
TEST_P(PeakAccuracy, FindsAGaussianPeakWithItsCentroidAreaAndWidth) {
    const AccuracyCase& c = GetParam();
    const std::size_t n = 1200;
    // Five noise patterns keep a case from passing by one lucky draw; for the noiseless case the
    // runs are identical.
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("noise seed " + std::to_string(seed));
        ComCurve curve = comCurve(curveOf(n, {c.peak}, 200.0, c.slope, c.noise, seed));
        if (c.knownBaseline) {
            curve.baseline = curveOf(n, {}, 200.0, c.slope, 0.0);
            curve.AddStatus(Curve::HasBaseline);
        }
        // Half of 151 points is more than nine sigmas of the widest case (sigma 8), so a computed
        // baseline passes under the peak instead of climbing into it.
        curve.params.baseline.width = 151;
        curve.params.noise.width = 201;
        // The weakest case stands 100 noise deviations high, far above this limit, while single
        // noise spikes stay well below it.
        curve.params.peakDetect.minSignalToNoise = 10;
        Changed changed;
        std::wstring error;
        ASSERT_TRUE(ExecutePeakDetect(curve, changed, error)) << std::string(error.begin(), error.end());
        EXPECT_TRUE(changed.peaks);
        // Must stop the test when it fails, because front() on an empty vector is undefined.
        ASSERT_EQ(curve.peaks.size(), 1u) << "noise must not make peaks of its own";
        const PeakInfo& p = curve.peaks.front();
        EXPECT_NEAR(p.maxPosition, c.peak.centre, 0.5);
        // The key point is the highest sample, which noise may move to a neighbour of the centre.
        EXPECT_LE(std::abs(static_cast<double>(p.keyPoint) - c.peak.centre), 1.5);
        // Compared exactly: the key amplitude is the sample itself, baseline included, not a
        // fitted value.
        EXPECT_EQ(p.keyAmplitude, curve.y[p.keyPoint]);
        EXPECT_NEAR(p.centroidPosition, c.peak.centre, 0.05);
        // For height 1000 and sigma 4 the true area is about 10027 and the width at half height
        // about 9.42 points, so the tolerances are about 200 and 0.47.
        EXPECT_NEAR(p.area, c.peak.area(), 0.02 * c.peak.area());
        EXPECT_NEAR(p.rightHalfPosition - p.leftHalfPosition, c.peak.fwhm(), 0.05 * c.peak.fwhm());
        EXPECT_NEAR(p.shape, 1.0, 0.25);
        // The amplitude at the top includes the baseline. In the first sloped case the baseline
        // there is about 200 + 0.8 * 600.63 = 680, which has to come off before comparing heights.
        EXPECT_NEAR(p.maxAmplitude - p.maxBaseline, c.peak.height, 0.03 * c.peak.height);
        EXPECT_LT(p.firstPoint, p.keyPoint);
        EXPECT_GT(p.lastPoint, p.keyPoint);
        EXPECT_LE(p.startPosition, p.leftHalfPosition);
        EXPECT_GE(p.endPosition, p.rightHalfPosition);
    }
}

// The falling slope of -0.1 still leaves the baseline at about 80 at the last of the 1200 points,
// so no case runs into negative amplitudes.
INSTANTIATE_TEST_SUITE_P(
    Baselines, PeakAccuracy,
    ::testing::Values(AccuracyCase {"FlatNoiseless", {600.37, 4.0, 1000.0}, 0.0, 0.0, false},
                      AccuracyCase {"FlatNoisy", {600.37, 4.0, 1000.0}, 0.0, 1.0, false},
                      AccuracyCase {"FlatNoisyWide", {777.52, 8.0, 500.0}, 0.0, 0.5, false},
                      AccuracyCase {"FlatNoisyNarrowKnownBaseline", {410.81, 2.5, 2000.0}, 0.0, 2.0, true},
                      AccuracyCase {"FlatWeakKnownBaseline", {500.25, 4.0, 200.0}, 0.0, 2.0, true},
                      AccuracyCase {"SlopedKnownBaseline", {600.63, 4.0, 1000.0}, 0.8, 1.0, true},
                      AccuracyCase {"SlopedKnownBaselineNarrow", {300.15, 3.0, 800.0}, -0.1, 1.0, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PeakDetect, SeparatesNeighboursAtTheirValleyAndOrdersThemByPosition) {
    // Halfway between the close peaks, at 315, both are 3.75 sigmas away and add only about 1.2
    // above the baseline.
    ComCurve curve = comCurve(curveOf(800, {{300, 4, 500}, {330, 4, 900}, {600, 5, 300}}, 20.0, 0.0, 0.5, 3));
    curve.params.peakDetect.minSignalToNoise = 10;
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecutePeakDetect(curve, changed, error)) << error;
    ASSERT_EQ(curve.peaks.size(), 3u);
    EXPECT_NEAR(curve.peaks[0].maxPosition, 300, 0.5);
    EXPECT_NEAR(curve.peaks[1].maxPosition, 330, 0.5);
    EXPECT_NEAR(curve.peaks[2].maxPosition, 600, 0.5);
    // The two close peaks meet at one valley point between them.
    EXPECT_EQ(curve.peaks[0].lastPoint, curve.peaks[1].firstPoint);
    // The valley floor is almost flat and the noise is 0.5, so the lowest point may fall anywhere
    // on it; the bounds only demand that it lies clear of both tops.
    EXPECT_GT(curve.peaks[0].lastPoint, 305u);
    EXPECT_LT(curve.peaks[0].lastPoint, 325u);
}

// The lock-mass search: a copy of the spectrum's set narrowed to one m/z window, strongest peak only.
TEST(PeakDetect, SearchRangeAndLimitFindTheStrongestPeakNearALockMass) {
    const std::size_t n = 3000;
    ComCurve curve = comCurve(curveOf(n, {{800, 3, 300}, {820, 3, 900}, {1500, 3, 5000}, {2500, 3, 700}}, 10.0, 0.0, 0.5));
    // m/z grows with the square of the point index, as a time-of-flight axis does.
    for (std::size_t i = 0; i < n; ++i) curve.x[i] = std::pow(10.0 + 0.01 * static_cast<double>(i), 2);
    // low and high are m/z values, but expected holds point indices: maxPosition counts in points
    // even though this axis is not the index.
    struct Case {
        const char* name;
        bool wholeCurve;
        double low, high;
        bool limit;
        std::uint32_t maxPeaks;
        std::vector<double> expected;  // centres found
    };
    // Point 800 lies at 18 squared = 324 and point 820 at 18.2 squared = 331.24; neighbouring
    // points are about 0.36 apart there.
    const double m800 = curve.x[800], m820 = curve.x[820];
    // A range of 0.2 either side of 324 contains only the sample at point 800, yet that peak must
    // be found. The strongest two are picked by height but listed by position, so 820 precedes
    // 1500. A maximum of 0 means no peaks when the limit is on and is ignored when it is off. The
    // axis starts at 100, so the range 1 to 2 is empty, which is a success without peaks.
    const std::vector<Case> cases = {
        {"WholeCurve", true, 0, 0, false, 0, {800, 820, 1500, 2500}},
        {"WholeCurveStrongestTwo", true, 0, 0, true, 2, {820, 1500}},
        {"RangeOnly", false, m800 - 1, m820 + 1, false, 0, {800, 820}},
        {"RangeStrongestOne", false, m800 - 1, m820 + 1, true, 1, {820}},
        {"RangeAroundTheWeakerAlone", false, m800 - 0.2, m800 + 0.2, true, 1, {800}},
        {"EmptyRange", false, 1.0, 2.0, true, 1, {}},
        {"LimitOfNone", true, 0, 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so neither peaks nor computed data from one search
        // reach the next.
        ComCurve copy = curve;
        copy.params.peakDetect.wholeCurve = c.wholeCurve;
        copy.params.peakDetect.lowMZ = c.low;
        copy.params.peakDetect.highMZ = c.high;
        copy.params.peakDetect.limitPeaks = c.limit;
        copy.params.peakDetect.maxPeaks = c.maxPeaks;
        copy.params.peakDetect.minSignalToNoise = 10;
        Changed changed;
        std::wstring error;
        ASSERT_TRUE(ExecutePeakDetect(copy, changed, error)) << c.name << ": " << std::string(error.begin(), error.end());
        ASSERT_EQ(copy.peaks.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(copy.peaks[k].maxPosition, c.expected[k], 0.5) << c.name << " peak " << k;
    }
}

TEST(PeakDetect, MarksThePeakTopOrCentroidAsTheSetSays) {
    ComCurve curve = comCurve(curveOf(300, {{150, 3, 100}}, 0.0, 0.0, 0.0));
    // The result carries the opposite flag: without the centroid, usePeakTop must be set.
    curve.params.peakDetect.useCentroid = false;
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecutePeakDetect(curve, changed, error));
    ASSERT_EQ(curve.peaks.size(), 1u);
    EXPECT_TRUE(curve.peaks[0].usePeakTop);
    EXPECT_EQ(curve.peaks[0].overlapGroup, 0);
}

TEST(DoSinglePeakDetect, ClimbsToTheMaximumAndAppendsThatPeak) {
    ComCurve curve = comCurve(curveOf(600, {{200.4, 4, 400}, {420, 5, 250}}, 30.0, 0.0, 0.5, 9));
    curve.params.peakDetect.minSignalToNoise = 10;
    curve.peaks.push_back(PeakInfo {});  // peaks already there stay
    struct Case {
        const char* name;
        std::size_t point;
        int index;
        double centre;
    };
    // The cases share one curve and their order matters, since each success lengthens the list.
    // The blank entry holds index 0, so the finds get 1, 2 and 3. The third is the same peak as
    // the first and is appended again. Point 600 is one past the last index, 599.
    const std::vector<Case> cases = {
        {"FromTheLeftFlank", 193, 1, 200.4},
        {"FromTheRightFlank", 427, 2, 420},
        {"AtTheTop", 200, 3, 200.4},
        {"FlatBaselineRegion", 20, -1, 0},
        {"BeyondTheCurve", 600, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DoSinglePeakDetect(curve, c.point), c.index) << c.name;
        if (c.index >= 0) {
            // Checks that exactly one peak was added before back() is taken as the new one.
            ASSERT_EQ(curve.peaks.size(), static_cast<std::size_t>(c.index) + 1) << c.name;
            EXPECT_NEAR(curve.peaks.back().maxPosition, c.centre, 0.5) << c.name;
        }
    }

    // A constant curve offers no rise to climb, so there is no maximum to report.
    ComCurve flat = comCurve(std::vector<double>(50, 7.0));
    EXPECT_EQ(DoSinglePeakDetect(flat, 25), -1);
    // A bump below the signal-to-noise asked for is not a peak.
    ComCurve weak = comCurve(curveOf(400, {{200, 3, 4}}, 10.0, 0.0, 1.0, 4));
    // The bump is 4 high in noise of 1, a ratio of about 4 where 10 is asked for. A refusal must
    // leave the list empty.
    weak.params.peakDetect.minSignalToNoise = 10;
    EXPECT_EQ(DoSinglePeakDetect(weak, 200), -1);
    EXPECT_TRUE(weak.peaks.empty());
}
