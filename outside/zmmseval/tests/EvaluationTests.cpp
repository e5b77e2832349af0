/*
 * Runs the smoothing, baseline, subtraction and noise steps on small synthetic curves and compares
 * the results with values known from a formula, from hand arithmetic or from a slow direct
 * computation. A test builds a ComCurve, writes the parameter set into curve.params, and hands the
 * curve to an Execute function together with a Changed record and an error text. The step works on
 * the curve in place and returns false with a text when it refuses. Data a step needs from an
 * earlier one, such as a baseline, is put into the curve by hand along with its status bit.
 * CurveEval, which pairs a step with its parameter set, is checked last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "outside/zmmseval/CurveEval.h"
#include "outside/zmmseval/Evaluation.h"
#include "outside/zmmseval/tests/Synthetic.h"

using namespace ZMMSEVAL;
using zmmseval_test::comCurve;
using zmmseval_test::curveOf;

namespace {
// Coefficients run from the constant term upwards. With n = 200 the positions go from -10 to 9.9,
// so {3, -2} gives 3 - 2 * -10 = 23 at point 0.
std::vector<double> polynomial(std::size_t n, const std::vector<double>& coefficients) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Positions centred on the curve keep the values moderate for high degrees.
        const double x = (static_cast<double>(i) - static_cast<double>(n) / 2) / 10.0;
        // p is the running power of x; starting at 1 makes the first coefficient the constant
        // term.
        double v = 0, p = 1;
        for (double c : coefficients) {
            v += c * p;
            p *= x;
        }
        y[i] = v;
    }
    return y;
}
}  // namespace

// The width counts the points of the whole window and must be odd, and the order must be below it;
// the refusal test further down covers the sets that break this.
struct SmoothCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t order;
};

class SmoothPolynomial : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothPolynomial, ReproducesAPolynomialOfItsOrderAwayFromTheEnds) {
    const SmoothCase& c = GetParam();
    std::vector<double> coefficients = {3.0, -2.0, 0.5, 0.25, -0.125, 0.0625, -0.03125, 0.015625, -0.0078125};
    // Keeps order + 1 coefficients, so the degree equals the order under test. Nine are listed,
    // enough for order 8; a higher order would be padded with zeros and no longer test that
    // degree.
    coefficients.resize(c.order + 1);
    const std::vector<double> y = polynomial(200, coefficients);
    ComCurve curve = comCurve(y);
    curve.params.smooth = {c.width, c.order};
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteSmooth(curve, changed, error)) << error;
    EXPECT_TRUE(changed.yValues);
    // Only points with a full window are compared. Width 101 gives h = 50, so points 50 to 149 of
    // the 200 count.
    const std::size_t h = (c.width - 1) / 2;
    // Written as i + h < size because the indices are unsigned. The tolerance grows with the
    // value, since high orders reach large amplitudes near the ends.
    for (std::size_t i = h; i + h < y.size(); ++i)
        EXPECT_NEAR(curve.y[i], y[i], 1e-9 * (1 + std::abs(y[i]))) << "point " << i;
    // The window shrinks to the point itself at both ends.
    EXPECT_DOUBLE_EQ(curve.y.front(), y.front());
    EXPECT_DOUBLE_EQ(curve.y.back(), y.back());
}

INSTANTIATE_TEST_SUITE_P(Orders, SmoothPolynomial,
                         ::testing::Values(SmoothCase {"MovingAverageKeepsAConstant", 9, 0},
                                           SmoothCase {"OrderOneKeepsALine", 7, 1},
                                           SmoothCase {"Quadratic", 5, 2}, SmoothCase {"Cubic", 9, 3},
                                           SmoothCase {"Quartic", 11, 4}, SmoothCase {"SixthOrder", 21, 6},
                                           SmoothCase {"EighthOrderWideWindow", 101, 8}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Smooth, WeightsAnImpulseWithTheKnownFivePointQuadraticFilter) {
    std::vector<double> y(11, 0.0);
    // The filter's weights are -3, 12, 17, 12, -3 over 35, so an impulse of 35 turns them into
    // whole numbers. Point 3 sees the impulse at the right edge of its window and becomes -3;
    // point 2 does not reach it and stays 0.
    y[5] = 35.0;
    ComCurve curve = comCurve(y);
    curve.params.smooth = {5, 2};
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteSmooth(curve, changed, error));
    const std::vector<double> expected = {0, 0, 0, -3, 12, 17, 12, -3, 0, 0, 0};
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(curve.y[i], expected[i], 1e-12) << i;
}

TEST(Smooth, MovingAverageShrinksItsWindowAtTheEnds) {
    ComCurve curve = comCurve({1, 2, 4, 8, 16, 32, 64});
    curve.params.smooth = {5, 0};
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteSmooth(curve, changed, error));
    // The window stays symmetric as it shrinks: point 1 averages three values, (1 + 2 + 4) / 3,
    // point 2 has all five, 31 / 5, and the end points average only themselves.
    const std::vector<double> expected = {1, 7.0 / 3, 31.0 / 5, 62.0 / 5, 124.0 / 5, 112.0 / 3, 64};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(curve.y[i], expected[i]) << i;
}

TEST(Baseline, IsTheRollingMinimumAveragedOverTheSameWindow) {
    // A straight rise: the minimum of the window centred on i is the value h points before, and
    // the average of those minima over the window is that value again.
    std::vector<double> y(60);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = 2.0 * static_cast<double>(i);
    ComCurve curve = comCurve(y);
    curve.params.baseline.width = 9;
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteBaseline(curve, changed, error)) << error;
    ASSERT_EQ(curve.baseline.size(), y.size());
    EXPECT_TRUE(changed.baseline);
    EXPECT_TRUE(curve.HasStatus(Curve::HasBaseline));
    // Width 9 reaches h = 4 points to each side, and 4 points at slope 2 make the offset of 8.
    // Both passes need full windows, so the check starts at 2h = 8: the minima of points 4 to 12
    // are 0 to 16, their average is 8, and y[8] - 8 is 8.
    for (std::size_t i = 8; i + 4 < y.size(); ++i) EXPECT_DOUBLE_EQ(curve.baseline[i], y[i] - 8.0) << i;
    // At the start the window is cut: minimum 0 for the first 5 points.
    EXPECT_DOUBLE_EQ(curve.baseline[0], 0.0);
}

TEST(Baseline, AgreesWithTheDefinitionComputedTheLongWay) {
    // Noise with whole-number ties, so that equal minima and windows cut at both ends all occur.
    std::vector<double> y = curveOf(300, {{150, 5, 40}}, 20.0, 0.05, 3.0, 21);
    for (double& v : y) v = std::round(v);
    // Width 1 must give the curve itself, the even widths have lopsided windows, and 1000 covers
    // all 300 points from everywhere, so the baseline becomes the single lowest value.
    for (std::uint32_t width : {1u, 2u, 5u, 8u, 9u, 64u, 299u, 300u, 1000u}) {
        // l + r + 1 equals the width. An even width takes its extra point on the right: width 8
        // gives l = 3 and r = 4.
        const std::size_t n = y.size(), l = (width - 1) / 2, r = width / 2;
        std::vector<double> minima(n), expected(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The test of i against l comes first because i - l would wrap round in unsigned
            // arithmetic near the start.
            const std::size_t from = i >= l ? i - l : 0, to = std::min(n - 1, i + r);
            minima[i] = *std::min_element(y.begin() + static_cast<long>(from), y.begin() + static_cast<long>(to) + 1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t from = i >= l ? i - l : 0, to = std::min(n - 1, i + r);
            double sum = 0;
            for (std::size_t j = from; j <= to; ++j) sum += minima[j];
            // Divides by the number of points left in the cut window, not by the width; otherwise
            // the baseline would sag towards zero at both ends.
            expected[i] = sum / static_cast<double>(to - from + 1);
        }
        ComCurve curve = comCurve(y);
        curve.params.baseline.width = width;
        Changed changed;
        std::wstring error;
        ASSERT_TRUE(ExecuteBaseline(curve, changed, error));
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(curve.baseline[i], expected[i], 1e-9) << "width " << width << " point " << i;
    }
}

TEST(Baseline, PassesUnderAPeakNarrowerThanItsWindow) {
    ComCurve curve = comCurve(curveOf(400, {{200.3, 4.0, 1000.0}}, 50.0, 0.0, 0.0));
    // The window reaches 30 points to each side, about 7.5 sigmas of this peak. Even centred on
    // the top it touches flat ground, where the 1000-high peak has fallen far below the tolerance
    // of 1e-6.
    curve.params.baseline.width = 61;
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteBaseline(curve, changed, error));
    for (double b : curve.baseline) EXPECT_NEAR(b, 50.0, 1e-6);
}

TEST(Subtractions, FloorAtZeroAndKeepWhatTheyShould) {
    ComCurve flat = comCurve({5, 1, 9, 3});
    flat.baseline = {4};  // one value: a flat baseline
    flat.AddStatus(Curve::HasBaseline);
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteBaselineSubtract(flat, changed, error)) << error;
    // 5 - 4 = 1 and 9 - 4 = 5, while 1 - 4 and 3 - 4 are floored at 0.
    EXPECT_EQ(flat.y, (std::vector<double> {1, 0, 5, 0}));
    // The single value has become one zero per point, so the baseline fits the curve it was taken
    // from.
    EXPECT_EQ(flat.baseline, (std::vector<double> {0, 0, 0, 0}));

    ComCurve curved = comCurve({5, 1, 9, 3});
    // One value per point is subtracted point by point: 5 - 1, 1 - 2 floored, 9 - 3, 3 - 4
    // floored.
    curved.baseline = {1, 2, 3, 4};
    curved.AddStatus(Curve::HasBaseline);
    ASSERT_TRUE(ExecuteBaselineSubtract(curved, changed, error));
    EXPECT_EQ(curved.y, (std::vector<double> {4, 0, 6, 0}));

    ComCurve thresholded = comCurve({5, 1, 9, 3});
    thresholded.params.threshold.threshold = 3;
    thresholded.AddStatus(Curve::HasThreshold);
    ASSERT_TRUE(ExecuteThresholdSubtract(thresholded, changed, error));
    EXPECT_EQ(thresholded.y, (std::vector<double> {2, 0, 6, 0}));
    // The test sets only the parameter, so the curve's own threshold field must have been filled
    // by the step, with the amount subtracted.
    EXPECT_EQ(thresholded.threshold, 3.0);
    EXPECT_TRUE(changed.threshold);
}

TEST(Noise, EstimatesTheStandardDeviationOfNormalNoiseAtEveryPoint) {
    ComCurve curve = comCurve(curveOf(5000, {}, 100.0, 0.01, 2.0, 11));
    // The true baseline, so that the estimate measures the noise alone.
    curve.baseline = curveOf(5000, {}, 100.0, 0.01, 0.0);
    curve.AddStatus(Curve::HasBaseline);
    curve.params.noise.width = 401;
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteNoise(curve, changed, error)) << error;
    ASSERT_EQ(curve.noise.size(), curve.y.size());
    EXPECT_TRUE(changed.noise);
    double sum = 0;
    for (double v : curve.noise) {
        // A single window of 401 points may stray by a fifth of the true value, but the mean over
        // the curve is held to a twentieth, which would reveal a steady bias.
        EXPECT_NEAR(v, 2.0, 0.4);
        sum += v;
    }
    EXPECT_NEAR(sum / static_cast<double>(curve.noise.size()), 2.0, 0.1);
}

TEST(Noise, IgnoresAFewPeaksInItsWindow) {
    // A plain root mean square would fail here: over 400 points the 500-high peak alone would
    // contribute about 58 against a true noise of 1.
    ComCurve curve = comCurve(curveOf(2000, {{500, 3, 500}, {1200, 3, 800}}, 10.0, 0.0, 1.0, 5));
    // One value stands for a flat baseline, here the offset the curve was made with.
    curve.baseline = {10.0};
    curve.AddStatus(Curve::HasBaseline);
    Changed changed;
    std::wstring error;
    ASSERT_TRUE(ExecuteNoise(curve, changed, error));
    for (double v : curve.noise) EXPECT_NEAR(v, 1.0, 0.35);
}

TEST(Evaluations, RefuseInconsistentCurvesAndInvalidSetsWithATextAndLeaveTheCurve) {
    using Step = std::function<bool(ComCurve&, Changed&, std::wstring&)>;
    // spoil breaks a valid curve or its parameters in one respect, and step is the evaluation that
    // has to notice it.
    struct Case {
        const char* name;
        std::function<void(ComCurve&)> spoil;
        Step step;
    };
    // The smoothing entries mark the limits of a valid set: an odd width, an order below the
    // width, and no order 9 even in a window of 31, while order 8 passes in the polynomial tests.
    const std::vector<Case> cases = {
        {"AxesOfTwoLengths", [](ComCurve& c) { c.x.pop_back(); }, ExecuteSmooth},
        {"AxesOfTwoLengthsForPeaks", [](ComCurve& c) { c.x.clear(); }, ExecutePeakDetect},
        {"EvenSmoothingWidth", [](ComCurve& c) { c.params.smooth.width = 6; }, ExecuteSmooth},
        {"OrderNotBelowWidth", [](ComCurve& c) { c.params.smooth = {5, 5}; }, ExecuteSmooth},
        {"OrderTooHigh", [](ComCurve& c) { c.params.smooth = {31, 9}; }, ExecuteSmooth},
        {"BaselineWidthZero", [](ComCurve& c) { c.params.baseline.width = 0; }, ExecuteBaseline},
        {"NoiseWidthTwo", [](ComCurve& c) { c.params.noise.width = 2; }, ExecuteNoise},
        {"NegativeThreshold", [](ComCurve& c) { c.params.threshold.threshold = -1; }, ExecuteThresholdSubtract},
        {"NoBaselineToSubtract", [](ComCurve&) {}, ExecuteBaselineSubtract},
        {"BaselineOfAnotherLength",
         [](ComCurve& c) {
             // Two values for eight points. A single value would not do for this case, because it
             // is accepted as a flat baseline.
             c.baseline = {1, 2};
             c.AddStatus(Curve::HasBaseline);
         },
         ExecuteBaselineSubtract},
        {"NoiseOfAnotherLength",
         [](ComCurve& c) {
             // Unlike a baseline, noise of one value is not taken as constant over the curve.
             c.noise = {1};
             c.AddStatus(Curve::HasNoise);
         },
         ExecutePeakDetect},
        {"RangeNotANumber",
         [](ComCurve& c) {
             // The m/z limits count only when the whole curve is not searched. NaN compares false
             // with everything, so a plain test for low above high would let it through.
             c.params.peakDetect.wholeCurve = false;
             c.params.peakDetect.lowMZ = std::nan("");
         },
         ExecutePeakDetect},
        {"RangeBackwards",
         [](ComCurve& c) {
             c.params.peakDetect.wholeCurve = false;
             c.params.peakDetect.lowMZ = 5;
             c.params.peakDetect.highMZ = 4;
         },
         ExecutePeakDetect},
        {"NegativeSignalToNoise", [](ComCurve& c) { c.params.peakDetect.minSignalToNoise = -1; }, ExecutePeakDetect},
    };
    for (const Case& c : cases) {
        ComCurve curve = comCurve({1, 3, 7, 3, 1, 2, 1, 0});
        c.spoil(curve);
        // Copied after the spoiling, so that the comparison shows what the step alone did to the
        // amplitudes.
        const std::vector<double> before = curve.y;
        Changed changed;
        std::wstring error;
        EXPECT_FALSE(c.step(curve, changed, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(curve.y, before) << c.name;
        EXPECT_TRUE(curve.peaks.empty()) << c.name;
    }
}

TEST(CurveEval, TellsItsStepAndKeepsItsParameterSet) {
    SmoothParams smooth {9, 4};
    // The kind follows from the type of the parameter set. Asking for a set of another type yields
    // a null pointer, not a conversion.
    const CurveEval bySet(smooth);
    EXPECT_EQ(bySet.QKind(), CurveEval::Kind::Smooth);
    ASSERT_NE(bySet.QParams<SmoothParams>(), nullptr);
    EXPECT_EQ(*bySet.QParams<SmoothParams>(), smooth);
    EXPECT_EQ(bySet.QParams<NoiseParams>(), nullptr);
    // The two subtractions are built from a bare enumerator and have no set passed in, so their
    // kind is what has to tell them apart in the comparison below.
    EXPECT_EQ(CurveEval(CurveEval::BaselineSubtract).QKind(), CurveEval::Kind::BaselineSubtract);
    EXPECT_EQ(CurveEval(CurveEval::ThresholdSubtract).QKind(), CurveEval::Kind::ThresholdSubtract);
    EXPECT_EQ(CurveEval(PeakDetectParams {}).QKind(), CurveEval::Kind::PeakDetect);
    EXPECT_FALSE(CurveEval(CurveEval::BaselineSubtract) == CurveEval(CurveEval::ThresholdSubtract));
}
