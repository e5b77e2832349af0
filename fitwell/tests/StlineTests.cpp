/*
 * Tests stline, which fits a line by least absolute deviation and reports intercept, slope and
 * mean deviation through pointers. Exact data must give back its line, and scattered data must
 * come close to the best line found by brute force. Degenerate input must set an error code with
 * finite results, while a NaN in the data must come out as NaN.
 */
#include "fitwell/Fitwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The sum is divided by the number of points to match the deviation stline reports. The vectors
// must have equal length and not be empty, as 0 / 0 would give NaN.
double absDev(const std::vector<double>& x, const std::vector<double>& y, double a, double b) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) s += std::fabs(y[i] - (a + b * x[i]));
    return s / x.size();
}

TEST(Stline, PointsOnALineGiveThatLine) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5}, y = {1, 3.5, 6, 8.5, 11, 13.5};
    double a = 0, b = 0, dev = -1;
    stline(x.data(), y.data(), 6, &a, &b, &dev);
    EXPECT_EQ(orv_err_code, 0);
    EXPECT_NEAR(a, 1, 1e-12);
    EXPECT_NEAR(b, 2.5, 1e-12);
    EXPECT_NEAR(dev, 0, 1e-12);
}

class StlineSearch : public ::testing::TestWithParam<int> {};

// The best line passes through two of the points: trying every pair finds it.
TEST_P(StlineSearch, MatchesAnExhaustiveSearchOverPointPairs) {
    const int n = GetParam();
    std::vector<double> x(n), y(n);
    std::uint32_t s = 1000u + n;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        // The jitter stays below 0.5 and the step is 0.7, so x strictly increases and no two
        // points share an x.
        x[i] = i * 0.7 + double(s % 100) / 200;
        y[i] = 3 - 1.5 * x[i] + double(int(s >> 20) % 9 - 4) * 0.3;
        if (i % 5 == 3) y[i] += 40;  // outliers least squares would follow
    }
    double a = 0, b = 0, dev = 0;
    stline(x.data(), y.data(), n, &a, &b, &dev);
    ASSERT_EQ(orv_err_code, 0);
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (x[i] == x[j]) continue;
            const double bb = (y[j] - y[i]) / (x[j] - x[i]);
            best = std::min(best, absDev(x, y, y[i] - bb * x[i], bb));
        }
    EXPECT_NEAR(dev, absDev(x, y, a, b), 1e-9);  // the reported deviation is of the line returned
    // The fit may miss the optimum by a tenth of a percent, but it cannot beat it, so the lower
    // bound below allows for rounding only.
    EXPECT_LE(dev, best * (1 + 1e-3));
    EXPECT_GE(dev, best * (1 - 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StlineSearch, ::testing::Values(7, 8, 25, 60));

TEST(Stline, FewerThanTwoPointsGiveACodeInsteadOfADivisionByZero) {
    const double x[1] = {1}, y[1] = {2};
    double a = 9, b = 9, dev = 9;
    stline(x, y, 1, &a, &b, &dev);
    EXPECT_EQ(orv_err_code, ORV_ERR_TOO_FEW_POINTS);
    stline(x, y, 0, &a, &b, &dev);
    EXPECT_EQ(orv_err_code, ORV_ERR_TOO_FEW_POINTS);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(dev));
}

TEST(Stline, EqualXValuesGiveACodeInsteadOfADivisionByZero) {
    // 0.1 has no exact binary form, so sums over it may round and a determinant computed from them
    // need not be exactly zero.
    const std::vector<double> x(5, 0.1), y = {1, 2, 3, 4, 5};
    double a = 9, b = 9, dev = 9;
    stline(x.data(), y.data(), 5, &a, &b, &dev);
    EXPECT_EQ(orv_err_code, ORV_ERR_X_ALL_EQUAL);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(dev));
}

TEST(Stline, NotANumberInTheDataGivesNotANumberRatherThanALine) {
    std::vector<double> x = {0, 1, 2, 3, 4}, y = {0, 1, std::nan(""), 3, 4};
    double a = 0, b = 0, dev = 0;
    stline(x.data(), y.data(), 5, &a, &b, &dev);
    // The least-squares start is not a number, so neither bracketing nor bisection runs: the
    // results say there is no line, and no error code is invented for it.
    EXPECT_EQ(orv_err_code, 0);
    EXPECT_TRUE(std::isnan(a)) << a;
    EXPECT_TRUE(std::isnan(b)) << b;
    EXPECT_TRUE(std::isnan(dev)) << dev;
}

}  // namespace
