/*
 * Compares the peak model's derived quantities with the analytic Gaussian, and then with the
 * model's own curve. The curve is sampled at the reported half-height points and integrated
 * numerically, so the closed formulas and the point-by-point evaluation must agree with each
 * other. A separate test covers a peak of zero width.
 */
#include "outside/peakcalc/GaussPeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using ABMath::GaussPeak;

struct PeakCase {
    const char* name;
    double height, position, sigma, baseline;
};

class GaussModel : public ::testing::TestWithParam<PeakCase> {};

TEST_P(GaussModel, AgreesWithTheAnalyticGaussian) {
    const auto& c = GetParam();
    const GaussPeak peak(c.height, c.position, c.sigma, c.baseline);
    // Rounding in position +- k * sigma grows with the position as well as the width, so both
    // enter the tolerance.
    const double tolerance = 1e-12 * (std::fabs(c.position) + c.sigma);

    EXPECT_NEAR(peak.QPeakStart(), c.position - 4.0 * c.sigma, tolerance);
    EXPECT_NEAR(peak.QPeakEnd(), c.position + 4.0 * c.sigma, tolerance);
    EXPECT_DOUBLE_EQ(peak.Qd(), c.sigma);
    // Full width at half height of a Gaussian: 2 sqrt(2 ln 2) sigma = 2.354820045 sigma.
    EXPECT_NEAR(peak.QHalfHeightRightX() - peak.QHalfHeightLeftX(), 2.3548200450309493 * c.sigma, tolerance);
    // The width alone would miss both points shifted the same way; their sum fixes the midpoint at
    // the position.
    EXPECT_NEAR(peak.QHalfHeightLeftX() + peak.QHalfHeightRightX(), 2.0 * c.position, tolerance);

    // The model itself: its top, one sigma out, and half height where the half-height points say.
    EXPECT_DOUBLE_EQ(peak.QPeakPointAmp(c.position), c.baseline + c.height);
    EXPECT_NEAR(peak.QPeakPointAmp(c.position + c.sigma), c.baseline + c.height * std::exp(-0.5),
                1e-12 * std::fabs(c.height));
    EXPECT_NEAR(peak.QPeakPointAmp(peak.QHalfHeightLeftX()), c.baseline + c.height / 2, 1e-12 * std::fabs(c.height));
    EXPECT_NEAR(peak.QPeakPointAmp(peak.QHalfHeightRightX()), c.baseline + c.height / 2, 1e-12 * std::fabs(c.height));

    // Area above the baseline: height sigma sqrt(2 pi), against the model summed over +-10 sigma.
    EXPECT_NEAR(peak.QArea(), c.height * c.sigma * 2.5066282746310002, 1e-12 * std::fabs(peak.QArea()));
    const int steps = 20000;
    // Trapezoidal rule with steps of 0.001 sigma. Summing only between QPeakStart and QPeakEnd
    // would miss about 6e-5 of the area, far more than the 1e-9 allowed below.
    const double from = c.position - 10 * c.sigma, step = 20 * c.sigma / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i) {
        // The two end samples each bound one interval instead of two, so they count half.
        const double w = (i == 0 || i == steps) ? 0.5 : 1.0;
        sum += w * (peak.QPeakPointAmp(from + i * step) - c.baseline);
    }
    EXPECT_NEAR(sum * step, peak.QArea(), 1e-9 * std::fabs(peak.QArea()));
}

INSTANTIATE_TEST_SUITE_P(Peaks, GaussModel,
                         ::testing::Values(PeakCase{"Narrow", 1000.0, 250.5, 3.2 / 2.35, 40.0},
                                           PeakCase{"WideWithoutBaseline", 12.5, 10003.25, 41.0, 0.0},
                                           PeakCase{"OnANegativeBaseline", 3e9, 7.0, 0.8, -15.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 12.5 the exponent is -0.25 / 0, minus infinity, and the exponential is 0, leaving the
// baseline 3. At 12 the centre case answers 3 + 50 = 53.
TEST(GaussModel, ZeroWidthIsASpikeOnTheBaseline) {
    const GaussPeak spike(50.0, 12.0, 0.0, 3.0);
    EXPECT_DOUBLE_EQ(spike.QPeakPointAmp(12.0), 53.0);
    EXPECT_DOUBLE_EQ(spike.QPeakPointAmp(12.5), 3.0);
    EXPECT_DOUBLE_EQ(spike.QArea(), 0.0);
    EXPECT_DOUBLE_EQ(spike.QPeakStart(), 12.0);
    EXPECT_DOUBLE_EQ(spike.QPeakEnd(), 12.0);
}

}  // namespace
