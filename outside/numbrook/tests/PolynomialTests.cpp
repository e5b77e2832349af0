#include "outside/numbrook/Polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using numbrook::Polynomial;

struct ExtremaCase {
    const char* name;
    std::vector<double> coefficients;
    std::vector<double> expected;
    double relative = 1e-12;
};

class Extrema : public ::testing::TestWithParam<ExtremaCase> {};

TEST_P(Extrema, AreTheSignChangesOfTheSlopeAscending) {
    const auto& c = GetParam();
    std::vector<double> extrema{-99.0, 99.0};  // replaced, not appended to
    Polynomial(c.coefficients).GetExtremaX(extrema);
    ASSERT_EQ(extrema.size(), c.expected.size());
    for (std::size_t i = 0; i < extrema.size(); ++i)
        EXPECT_NEAR(extrema[i], c.expected[i], c.relative * std::max(1.0, std::fabs(c.expected[i]))) << i;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, Extrema,
    ::testing::Values(
        ExtremaCase{"Empty", {}, {}},
        ExtremaCase{"Constant", {3}, {}},
        ExtremaCase{"Line", {1, 2}, {}},
        ExtremaCase{"QuadraticMinimum", {10, -6, 1}, {3}},
        ExtremaCase{"QuadraticMaximum", {-4.5, -6, -2}, {-1.5}},
        // P' = 3(x - 1)(x - 4)
        ExtremaCase{"CubicWithTwo", {5, 12, -7.5, 1}, {1, 4}},
        ExtremaCase{"CubicInflectionOnly", {0, 0, 0, 1}, {}},
        ExtremaCase{"CubicWithoutCriticalPoint", {0, 1, 0, 1}, {}},
        // P' = 4x^3 changes sign at its triple root.
        ExtremaCase{"QuarticFlatMinimum", {0, 0, 0, 0, 1}, {0}},
        // P' = 4(x + 2) x (x - 3)
        ExtremaCase{"QuarticWithThree", {1, 0, -12, -4.0 / 3.0, 1}, {-2, 0, 3}},
        // P' = (x - 2)^2 (x - 5): the double root is an inflection.
        ExtremaCase{"QuarticDoubleRootOfTheSlope", {0, -20, 12, -3, 0.25}, {5}},
        // P' = 5(x - 1)(x - 2)(x - 3)(x - 4)
        ExtremaCase{"QuinticWithFour", {0, 120, -125, 175.0 / 3.0, -12.5, 1}, {1, 2, 3, 4}},
        // A calibration curve that turns over at bin 4.2e5.
        ExtremaCase{"CalibrationTurningOver", {0.02, 4.2e-4, -4.2e-4 / (2 * 4.2e5)}, {4.2e5}},
        ExtremaCase{"ZeroLeadingCoefficients", {1, 2, 0, 0, 0}, {}},
        ExtremaCase{"ZeroLeadingAboveASquare", {0, 0, 1, 0, 0}, {0}},
        // A tiny fifth-order term adds a far extremum where 5e-30 x^4 + 2x - 6 = 0.
        ExtremaCase{"TinyLeadingCoefficient", {10, -6, 1, 0, 0, 1e-30}, {-std::cbrt(4e29), 3}, 1e-8},
        ExtremaCase{"CoefficientNotANumber", {10, -6, kNaN}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Polynomial, EvaluatesDifferentiatesAndKnowsItsDegree) {
    const Polynomial p({1, -2, 0.5, 3, 0, 0});
    EXPECT_DOUBLE_EQ(p.Evaluate(2.0), 23.0);
    EXPECT_EQ(p.Degree(), 3u);
    EXPECT_EQ(p.Derivative().Coefficients(), (std::vector<double>{-2, 1, 9, 0, 0}));
    EXPECT_EQ(Polynomial({}).Degree(), 0u);
    EXPECT_EQ(Polynomial({4}).Derivative().Coefficients(), std::vector<double>{});
}

}  // namespace
