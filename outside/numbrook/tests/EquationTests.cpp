/*
 * Checks the two halves of one calculation: evaluating a polynomial from a coefficient list,
 * lowest power first, and finding the x at which it takes a given value. Two tables drive the
 * parameterised tests, one of values and one of roots, and in the root table an empty expectation
 * stands for a refusal. The last test joins the halves, evaluating a curve at a known bin and
 * asking the bisection to lead back to it.
 */
#include "outside/numbrook/Equation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using numbrook::Equation::Polynomial;
using numbrook::Equation::PolynomialBiSectionSolution;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// `order` is given apart from the list so that the two can disagree: {1, 2, 3, 4} with order 1 at
// x = 10 uses just 1 + 2 * 10 = 21.
struct ValueCase {
    const char* name;
    std::vector<double> coefficients;
    unsigned order;
    double x;
    double expected;
};

class PolynomialValue : public ::testing::TestWithParam<ValueCase> {};

// The lists are heap vectors of exactly their length, so a read past the end shows under ASan.
TEST_P(PolynomialValue, ReadsOnlyTheCoefficientsTheListHolds) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(Polynomial(c.x, c.coefficients, c.order), c.expected);
}

// unsigned(-1) is the largest unsigned value, so an order + 1 computed in that type wraps to 0.
// The expected 1 + 4 + 12 = 17 holds only if the list's length ends the sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolynomialValue,
    ::testing::Values(ValueCase{"Cubic", {1, -2, 0.5, 3}, 3, 2.0, 1 - 4 + 2 + 24},
                      ValueCase{"OrderBelowListUsesLeadingCoefficients", {1, 2, 3, 4}, 1, 10.0, 21},
                      ValueCase{"OrderZeroIsTheConstant", {7, 2, 3}, 0, 10.0, 7},
                      ValueCase{"ShortListCountsMissingAsZero", {1, 2}, 5, 3.0, 7},
                      ValueCase{"NegativeOrderReadAsUnsignedStopsAtTheList", {1, 2, 3}, unsigned(-1), 2.0, 17},
                      ValueCase{"EmptyListIsZero", {}, 5, 3.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RootCase {
    const char* name;
    std::vector<double> coefficients;
    unsigned order;
    double target, low, high;
    std::optional<double> expected;
};

class BiSection : public ::testing::TestWithParam<RootCase> {};

TEST_P(BiSection, FindsTheRootInsideTheBracketOrRefuses) {
    const auto& c = GetParam();
    const auto root = PolynomialBiSectionSolution(c.target, c.low, c.high, c.coefficients, c.order);
    // Must be an ASSERT: the next step dereferences `root`, which is allowed only once both
    // optionals are known to agree.
    ASSERT_EQ(root.has_value(), c.expected.has_value());
    if (c.expected) {
        // The tolerance is relative above 1 and absolute below it, so the root 5e4 may be off by
        // 5e-8 and the root 0 by 1e-12.
        EXPECT_NEAR(*root, *c.expected, 1e-12 * std::max(1.0, std::fabs(*c.expected)));
    }
}

// A bracket is accepted when the target lies between the values at its ends, the ends included.
// x^2 - 1 is 3 at both -2 and 2, so target 0 is refused although two roots lie inside. Plain
// halving needs about a thousand steps to shrink the 1e300 bracket to the tolerance, so a small
// fixed step limit would fail that case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BiSection,
    ::testing::Values(
        RootCase{"Line", {0, 1e-3}, 1, 50.0, 0.0, 1e6, 5e4},
        RootCase{"Falling", {100, -1}, 1, 30.0, 0.0, 100.0, 70.0},
        RootCase{"Quadratic", {-2, 0, 1}, 2, 0.0, 0.0, 5.0, std::sqrt(2.0)},
        RootCase{"RootAtLowEnd", {0, 1}, 1, 0.0, 0.0, 10.0, 0.0},
        RootCase{"RootAtHighEnd", {0, 1}, 1, 10.0, 0.0, 10.0, 10.0},
        RootCase{"ShortList", {1, 2}, 5, 7.0, 0.0, 10.0, 3.0},
        RootCase{"FarBracketStillConverges", {-12345.678, 1}, 1, 0.0, 0.0, 1e300, 12345.678},
        RootCase{"TwoRootsMeanNoSignChange", {-1, 0, 1}, 2, 0.0, -2.0, 2.0, std::nullopt},
        RootCase{"TargetBeyondTheBracket", {0, 1}, 1, 20.0, 0.0, 10.0, std::nullopt},
        RootCase{"TargetNotANumber", {0, 1}, 1, kNaN, 0.0, 10.0, std::nullopt},
        RootCase{"EndNotANumber", {0, 1}, 1, 5.0, 0.0, kNaN, std::nullopt},
        RootCase{"ReversedBracket", {0, 1}, 1, 5.0, 10.0, 0.0, std::nullopt},
        RootCase{"EmptyList", {}, 3, 1.0, 0.0, 10.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A quintic calibration curve (sqrt(m/z) against flight-time bin), rising up to its maximum near
// bin 4.5e5, inverted over the calibrated bins.
TEST(BiSection, InvertsACalibrationCurveToAMillionthOfABin) {
    const std::vector<double> c{0.0213, 4.2e-4, 3.0e-11, -2.0e-16, 1.0e-21, -3.0e-27};
    // The fractional step gives 61 bins, nearly all of them off whole numbers.
    for (double bin = 26000.0; bin <= 130000.0; bin += 1733.3) {
        const auto back = PolynomialBiSectionSolution(Polynomial(bin, c, 5), 0.0, 4e5, c, 5);
        ASSERT_TRUE(back.has_value()) << bin;
        EXPECT_NEAR(*back, bin, 1e-6) << bin;
    }
}

}  // namespace
