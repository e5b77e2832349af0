/*
 * Checks baseline extraction step by step and then as a whole. The early tests cover the linked
 * list of baseline points, the spline through it, the erosion, dilation and opening filters, the
 * peak width and the default parameters. Later ones cover gluing a baseline to its signal and run
 * ExtractBaselineMorph on synthetic curves whose true baseline is known. Filter results are
 * compared with a slow but simple reference, the extraction with a tolerance.
 */
#include "CurveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using curvix_test::Curve;
using curvix_test::values;

// Turns a point list into (x, y) pairs and frees each node on the way, so the list must come from
// malloc and is gone after the call. The next pointer is read before the node is freed.
std::vector<std::pair<int, int>> listOf(_CURVEPOINT* p) {
    std::vector<std::pair<int, int>> v;
    while (p) {
        v.emplace_back(p->x, p->y);
        auto* n = p->next;
        std::free(p);
        p = n;
    }
    return v;
}

TEST(BaselinePoints, FlatCurveGivesStartMiddleAndTheTripleEnd) {
    std::vector<std::int32_t> v(20, 7);
    // Positions 0..19 put the middle point at 9, and the last position is expected three times.
    const auto points = listOf(BaselineMorph().FindBaselinePointsMorph(v.data(), 20, 5));
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{0, 7}, {9, 7}, {19, 7}, {19, 7}, {19, 7}}));
}

TEST(BaselinePoints, WithoutFlatRunsOnlyTheEndsAndASplineFromFirstToLast) {
    std::vector<std::int32_t> v(30);
    for (int i = 0; i < 30; ++i) v[i] = 100 + 3 * i;
    _CURVEPOINT* points = BaselineMorph().FindBaselinePointsMorph(v.data(), 30, 5);
    Curve c;
    // The spline has to be built before listOf, which frees the points it reads.
    ASSERT_EQ(BaselineMorph().BSpline(&c.c, points, 1), kCurveOk);
    const auto list = listOf(points);
    // The ramp ends at 100 + 3 * 29 = 187.
    EXPECT_EQ(list, (std::vector<std::pair<int, int>>{{0, 100}, {29, 187}, {29, 187}, {29, 187}}));
    ASSERT_EQ(c.c.count1, 30);
    EXPECT_EQ(c.c.values1[0], 100);
    EXPECT_EQ(c.c.values1[29], 187);
    EXPECT_EQ(c.c.values1[30], kCurveSentinel);
    for (int i = 1; i < 30; ++i) EXPECT_GE(c.c.values1[i], c.c.values1[i - 1]) << i;
}

TEST(BSpline, NeedsTwoPoints) {
    Curve c;
    // This node lives on the stack, so it must not be passed to listOf.
    _CURVEPOINT one{0, 5, 0, nullptr};
    EXPECT_EQ(BaselineMorph().BSpline(&c.c, &one, 1), kCurveNoBaselinePoints);
    EXPECT_EQ(BaselineMorph().BSpline(&c.c, nullptr, 1), kCurveNoBaselinePoints);
}

// Reference for the fast filters: looks at every position of the window from i - width / 2, so
// width 4 covers i - 2 to i + 1. Positions outside the data count as INT32_MAX for a minimum and
// INT32_MIN for a maximum, and so cannot win against a real value.
std::vector<std::int32_t> naiveExtreme(const std::vector<std::int32_t>& v, int width, bool minimum) {
    const int n = int(v.size()), half = width / 2;
    std::vector<std::int32_t> out(n);
    for (int i = 0; i < n; ++i) {
        std::int32_t e = minimum ? INT32_MAX : INT32_MIN;
        for (int k = i - half; k < i - half + width; ++k) {
            const std::int32_t x = (k < 0 || k >= n) ? (minimum ? INT32_MAX : INT32_MIN) : v[k];
            e = minimum ? std::min(e, x) : std::max(e, x);
        }
        out[i] = e;
    }
    return out;
}

class Morphology : public ::testing::TestWithParam<int> {};

TEST_P(Morphology, ErosionDilationAndOpeningAgreeWithNaiveWindows) {
    const int width = GetParam();
    std::vector<std::int32_t> v(80);
    // A fixed start value and wrapping unsigned arithmetic give the same 80 values on each run.
    // They lie in 0..39, so many windows contain equal values.
    std::uint32_t s = 3;
    for (auto& e : v) {
        s = s * 1664525u + 1013904223u;
        e = std::int32_t((s >> 20) % 40);
    }
    std::vector<std::int32_t> out(v.size());
    BaselineMorph m;
    ASSERT_EQ(m.Erosion(v.data(), out.data(), 80, width), kCurveOk);
    EXPECT_EQ(out, naiveExtreme(v, width, true));
    ASSERT_EQ(m.Dilation(v.data(), out.data(), 80, width), kCurveOk);
    EXPECT_EQ(out, naiveExtreme(v, width, false));
    // Open is expected to limit the width to the length and then make it odd, unlike Erosion and
    // Dilation, which are compared at the width given: 4 becomes 5, and 200 becomes 80 and then
    // 81.
    int w = std::min(width, 80);
    if (w % 2 == 0) ++w;
    ASSERT_EQ(m.Open(v.data(), out.data(), 80, width), kCurveOk);
    EXPECT_EQ(out, naiveExtreme(naiveExtreme(v, w, true), w, false));
}

// Includes the single-point window, an even width and one wider than the 80 values.
INSTANTIATE_TEST_SUITE_P(Widths, Morphology, ::testing::Values(1, 3, 4, 9, 31, 200));

TEST(Morphology, RefusesEmptyInputAndNonPositiveWidths) {
    std::int32_t v[3] = {1, 2, 3}, out[3];
    EXPECT_EQ(BaselineMorph().Open(v, out, 0, 3), kCurveInvalidInput);
    EXPECT_EQ(BaselineMorph().Open(v, out, 3, 0), kCurveBadWidth);
    // An empty range yields the neutral value of the operation, so combining it with another
    // minimum or maximum changes nothing.
    EXPECT_EQ(BaselineMorph().Min(v, 0), INT32_MAX);
    EXPECT_EQ(BaselineMorph().Max(v, 0), INT32_MIN);
    EXPECT_EQ(BaselineMorph().Max(v, 3), 3);
}

TEST(PeakWidth, IsTheWidestDistanceBetweenFallingFlankEnds) {
    struct Case {
        std::vector<std::int32_t> d;
        std::uint32_t width;
    };
    // In the third case the flank ends lie 3 and 5 apart, and the larger distance is the expected
    // width.
    const std::vector<Case> cases = {
        {{0, 0, 0}, 0},
        {{0, 0, 5, 5, -3, -3, 0, 0}, 9},               // one peak: counted from before the start
        {{4, -1, 4, -1, 0, 6, 6, 6, -2, -2, 1}, 5},    // flank ends at 2, 5 and 10
        {{-1, -1, 3, -1}, 3},
    };
    for (const auto& c : cases) {
        auto d = c.d;
        EXPECT_EQ(BaselineMorph().FindPeakWidth(d.data(), std::int32_t(d.size())), c.width);
    }
}

TEST(DefaultParameters, NarrowPeaksGiveTheSmallestWidthAndLimit) {
    Curve flat(std::vector<std::int32_t>(50, 300));
    flat.c.scale1 = 1.0;
    flat.c.rangeHigh = 10000;
    flat.c.rangeLow = 0;
    // Starting from zero shows that the call really writes all three results.
    std::int32_t width = 0, limit = 0, tolerance = 0;
    ASSERT_EQ(BaselineMorph().GetDefaultBaselineParametersMorph(&flat.c, 1, &width, &limit, &tolerance), kCurveOk);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(limit, 3);
    EXPECT_EQ(tolerance, 35);
    Curve empty;
    EXPECT_EQ(BaselineMorph().GetDefaultBaselineParametersMorph(&empty.c, 1, &width, &limit, &tolerance),
              kCurveInvalidInput);
}

TEST(Glue, StretchesWithinTheToleranceTakeTheSignalAndClipLowersTheRest) {
    // Signal below the baseline by 1 over 0..3, then above it far from it, then crossing back.
    std::vector<std::int32_t> signal = {9, 9, 9, 9, 50, 60, 50, 10, 12};
    std::vector<std::int32_t> baseline = {10, 10, 10, 10, 10, 10, 10, 11, 11};
    BaselineMorph().BaselineGlue(signal.data(), baseline.data(), 9, 2, 0);
    // At 0..3 and 7..8 the two differ by 1, within the tolerance of 2, so the baseline takes the
    // signal, even upward from 11 to 12 at the end. At 4..6 the gap is at least 40 and the
    // baseline stays at 10.
    EXPECT_EQ(baseline, (std::vector<std::int32_t>{9, 9, 9, 9, 10, 10, 10, 10, 12}));
    std::vector<std::int32_t> high = {20, 20, 20};
    std::vector<std::int32_t> low = {10, 30, 10};
    BaselineMorph().BaselineGlue(low.data(), high.data(), 3, 0, 1);
    // With clipping on, each point becomes the lower of signal and baseline: 10, 20, 10.
    EXPECT_EQ(high, (std::vector<std::int32_t>{10, 20, 10}));
}

TEST(ExtractBaseline, ZeroLimitIsRefusedBeforeAnythingElse) {
    // Both curves are null here, so getting kCurveBadWidth shows that the zero in fifth place is
    // tested before the pointers.
    EXPECT_EQ(BaselineMorph().ExtractBaselineMorph(nullptr, nullptr, 1, 10, 0, 0, 0), kCurveBadWidth);
    Curve empty, out;
    EXPECT_EQ(BaselineMorph().ExtractBaselineMorph(&empty.c, &out.c, 1, 10, 5, 0, 0), kCurveInvalidInput);
}

// A slowly bending baseline with Gaussian peaks on it.
struct PeakyCurve {
    std::vector<std::int32_t> baseline, signal;
    explicit PeakyCurve(int n) : baseline(n), signal(n) {
        // The peaks at 300 and 330 overlap: halfway between them each still adds about 9, so the
        // signal stays some 18 above the baseline there, and the extraction has to bridge both.
        const double centres[] = {120, 300, 330, 520, 700, 880};
        for (int i = 0; i < n; ++i) {
            const double b = 1000 + 0.08 * i + 40 * std::sin(i / 250.0);
            double s = b;
            for (double c : centres) s += 800 * std::exp(-0.5 * std::pow((i - c) / 5.0, 2));
            baseline[i] = std::int32_t(std::lround(b));
            signal[i] = std::int32_t(std::lround(s));
        }
    }
};

TEST(ExtractBaseline, RecoversAKnownBaselineUnderGaussianPeaks) {
    const int n = 1000;
    PeakyCurve data(n);
    Curve in(data.signal, 4);
    Curve out(9);
    ASSERT_EQ(BaselineMorph().ExtractBaselineMorph(&in.c, &out.c, 1, 61, 20, 0, 0), kCurveOk);
    ASSERT_EQ(out.c.count1, n);
    ASSERT_NE(out.c.values1, nullptr);
    EXPECT_EQ(out.c.values1[n], kCurveSentinel);
    int worst = 0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(out.c.values1[i] - data.baseline[i]));
    EXPECT_LE(worst, 6) << "largest difference from the true baseline (peaks are 800 high)";
    // Clipping must hold the result at or below the signal at each point, noticeably stricter than
    // the tolerance of 6 above.
    for (int i = 0; i < n; ++i) EXPECT_LE(out.c.values1[i], data.signal[i]) << "clipped at " << i;
    EXPECT_EQ(out.c.status, 0);
    EXPECT_EQ(out.c.kind, 2);
    EXPECT_EQ(out.c.sourceIndex, 4);  // in is curve "05: "
    EXPECT_NE(out.c.baselinePoints, nullptr);
}

TEST(ExtractBaseline, SecondArrayBaselineReachesTheOutputsSecondArray) {
    const int n = 400;
    PeakyCurve data(n);
    // The flat first array differs from the true baseline by about a thousand, so reading the
    // wrong array would fail the comparison below.
    Curve in(std::vector<std::int32_t>(n, 5));
    in.c.values2 = curvix_test::withSentinel(data.signal);
    in.c.count2 = n;
    Curve out;
    // The third argument picks the array: 0 the second, 1 the first as in the test above.
    ASSERT_EQ(BaselineMorph().ExtractBaselineMorph(&in.c, &out.c, 0, 61, 20, 0, 0), kCurveOk);
    ASSERT_NE(out.c.values2, nullptr);
    ASSERT_EQ(out.c.count2, n);
    EXPECT_EQ(out.c.values1, nullptr);  // the first array is not touched
    int worst = 0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(out.c.values2[i] - data.baseline[i]));
    EXPECT_LE(worst, 6);
}

}  // namespace
