/*
 * Checks the polynomial least-squares fit in three ways. Points taken from a known curve must give
 * that curve back, measured points with residuals must agree with a separate long double solution,
 * and unusable input must throw without touching the output. The fits are judged mainly by the
 * squared value of the polynomial, since the curve describes sqrt(m/z), and fitted coefficients
 * are evaluated through the Polynomial function of Equation.h.
 */
#include "outside/numbrook/Equation.h"
#include "outside/numbrook/LeastSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using numbrook::Equation::Polynomial;
using numbrook::LeastSquares::PolynomialCoefs;

// A calibration-like curve: sqrt(m/z) against flight-time bin, every term of its own size at the
// bins of a spectrum. A case of order N uses the first N+1 coefficients.
const std::vector<long double> kTrueCurve{0.0213L, 4.2e-4L, 3.0e-11L, -2.0e-16L, 1.0e-21L, -3.0e-27L};
constexpr double kFirstBin = 2.6e4;
constexpr double kLastBin = 1.3e5;

// Horner's scheme in long double, from the highest power down. The loop tests k before
// decrementing it, so the unsigned counter ends after k = 0 without running on from a wrapped
// value. `order` may be at most 5, the last index of kTrueCurve.
long double trueValue(unsigned order, long double x) {
    long double v = 0.0L;
    for (unsigned k = order + 1; k-- > 0;) v = v * x + kTrueCurve[k];
    return v;
}

// Evenly spaced bins with both ends included; 17 points lie 6500 bins apart. `count` must be at
// least 2, because the spacing divides by count - 1.
std::vector<double> binsOver(int count) {
    std::vector<double> bins;
    for (int i = 0; i < count; ++i) bins.push_back(kFirstBin + (kLastBin - kFirstBin) * i / (count - 1));
    return bins;
}

struct KnownCase {
    unsigned order;
    int points;
};

class KnownPolynomial : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownPolynomial, ComesBackToABillionthInMZ) {
    const auto [order, points] = GetParam();
    const auto x = binsOver(points);
    std::vector<double> y;
    // Rounding to double here gives the fit the precision a caller's data would have, while the
    // expected values stay in long double.
    for (double b : x) y.push_back(static_cast<double>(trueValue(order, b)));

    std::vector<double> fitted;
    PolynomialCoefs(x, y, order, fitted);
    ASSERT_EQ(fitted.size(), order + 1);

    // m/z = P(bin)^2, at the sampled bins and between them.
    for (double b = kFirstBin; b <= kLastBin; b += 997.0) {
        const long double mz = trueValue(order, b) * trueValue(order, b);
        // Squaring doubles the relative error of the fitted value, so 1e-9 in m/z leaves about
        // 5e-10 for the polynomial itself.
        const double got = Polynomial(b, fitted, order);
        EXPECT_NEAR(got * got, static_cast<double>(mz), 1e-9 * static_cast<double>(mz)) << "bin " << b;
    }
    // Each coefficient, weighed by what it adds at the last bin.
    const double scale = static_cast<double>(trueValue(order, kLastBin));
    for (unsigned k = 0; k <= order; ++k)
        EXPECT_NEAR(fitted[k] * std::pow(kLastBin, k), static_cast<double>(kTrueCurve[k]) * std::pow(kLastBin, k),
                    1e-9 * scale)
            << "c" << k;
}

std::vector<KnownCase> knownCases() {
    std::vector<KnownCase> cases;
    for (unsigned order = 1; order <= 5; ++order) {
        // With as many points as coefficients the curve must pass through every point, leaving no
        // residual to average out.
        cases.push_back({order, static_cast<int>(order) + 1});  // interpolation
        cases.push_back({order, 17});                           // overdetermined
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OrdersOneToFive, KnownPolynomial, ::testing::ValuesIn(knownCases()),
                         [](const auto& info) {
                             // The point count belongs in the name because each order occurs twice
                             // and test names must be unique, as in Order1Points2 and
                             // Order1Points17.
                             return "Order" + std::to_string(info.param.order) + "Points" +
                                    std::to_string(info.param.points);
                         });

// An independent reference: the normal equations in the centred and scaled variable, solved in
// long double by Gaussian elimination with partial pivoting.
std::vector<long double> referenceFit(const std::vector<double>& x, const std::vector<double>& y, unsigned order,
                                      long double& centre, long double& half) {
    // Takes the first and last x as the extremes, so x must be sorted and its ends must differ.
    // For the calibrant table this gives a centre of 74934.97 and a half width of 48829.44, which
    // maps the bins onto -1 to 1. Without that mapping the sums for order 5 would hold tenth
    // powers of bins near 1e5 and the elimination would lose most of its digits.
    centre = (static_cast<long double>(x.front()) + x.back()) / 2;
    half = (static_cast<long double>(x.back()) - x.front()) / 2;
    const std::size_t m = order + 1;
    // Each row holds the m matrix entries followed by the right-hand side in column m, so row
    // swaps and eliminations carry both along.
    std::vector<std::vector<long double>> a(m, std::vector<long double>(m + 1, 0.0L));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double t = (x[i] - centre) / half;
        std::vector<long double> p(m);
        p[0] = 1.0L;
        for (std::size_t j = 1; j < m; ++j) p[j] = p[j - 1] * t;
        for (std::size_t r = 0; r < m; ++r) {
            for (std::size_t c = 0; c < m; ++c) a[r][c] += p[r] * p[c];
            a[r][m] += p[r] * y[i];
        }
    }
    for (std::size_t k = 0; k < m; ++k) {
        // Choosing the largest remaining entry keeps every factor f at 1 or below in magnitude,
        // which limits the growth of rounding errors.
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < m; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[pivot][k])) pivot = r;
        std::swap(a[k], a[pivot]);
        for (std::size_t r = k + 1; r < m; ++r) {
            const long double f = a[r][k] / a[k][k];
            // Starts at column k, as the columns to its left are already eliminated, and runs
            // through m to update the right-hand side too.
            for (std::size_t c = k; c <= m; ++c) a[r][c] -= f * a[k][c];
        }
    }
    std::vector<long double> d(m);
    // Back substitution from the last row, where a single unknown is left. Each earlier row
    // subtracts the unknowns already solved.
    for (std::size_t k = m; k-- > 0;) {
        long double s = a[k][m];
        for (std::size_t c = k + 1; c < m; ++c) s -= a[k][c] * d[c];
        d[k] = s / a[k][k];
    }
    // These are coefficients of powers of t = (x - centre) / half, not of x, so a caller needs
    // `centre` and `half` to evaluate them.
    return d;
}

class CalibrantTable : public ::testing::TestWithParam<unsigned> {};

// Seven calibrant masses and the bins they were seen at: the fit has residuals, so it is compared
// with the reference fit rather than with a known curve.
TEST_P(CalibrantTable, FitAgreesWithALongDoubleReference) {
    const unsigned order = GetParam();
    // The two lists pair up by index. Seven points leave one degree of freedom even at order 5,
    // which has six coefficients.
    const std::vector<double> mz{118.086255, 322.048121, 622.02896, 922.009799, 1521.971476, 2121.933153, 2721.89483};
    const std::vector<double> x{26105.53, 42844.13, 59381.84, 72205.98, 92651.96, 109324.9, 123764.41};
    std::vector<double> y;
    // The fit models sqrt(m/z), so the masses are converted first and the results squared again
    // before comparison.
    for (double v : mz) y.push_back(std::sqrt(v));

    std::vector<double> fitted;
    PolynomialCoefs(x, y, order, fitted);
    long double centre = 0, half = 1;
    const auto reference = referenceFit(x, y, order, centre, half);

    for (double b = x.front(); b <= x.back(); b += 1013.0) {
        long double want = 0.0L;
        // The reference is evaluated in its own scaled variable. Expanding it into powers of x
        // would bring back the cancellation it was built to avoid.
        for (std::size_t k = reference.size(); k-- > 0;) want = want * ((b - centre) / half) + reference[k];
        const double got = Polynomial(b, fitted, order);
        EXPECT_NEAR(got * got, static_cast<double>(want * want), 1e-11 * static_cast<double>(want * want))
            << "bin " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(OrdersOneToFive, CalibrantTable, ::testing::Values(1u, 2u, 3u, 4u, 5u));

struct RefusalCase {
    const char* name;
    std::vector<double> x, y;
    unsigned order;
    bool domain;  // std::domain_error, else std::invalid_argument
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, ThrowsAndLeavesTheCoefficientsAlone) {
    const auto& c = GetParam();
    // Starts with recognisable contents, so that clearing, resizing or partly filling the output
    // before the throw would show.
    std::vector<double> coefficients{1.0, 2.0};
    // EXPECT_THROW needs its exception type at compile time, hence two branches. Neither type
    // derives from the other, so throwing the wrong one fails the test.
    if (c.domain)
        EXPECT_THROW(PolynomialCoefs(c.x, c.y, c.order, coefficients), std::domain_error);
    else
        EXPECT_THROW(PolynomialCoefs(c.x, c.y, c.order, coefficients), std::invalid_argument);
    EXPECT_EQ(coefficients, (std::vector<double>{1.0, 2.0}));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts that cannot work are invalid arguments, while values that cannot work are domain errors.
// Order unsigned(-1) makes order + 1 wrap to 0, which a plain comparison with the point count
// would let through. Four points are enough for a quadratic by count, but bins 5 and 7 are just
// two distinct positions where three are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(RefusalCase{"LengthsDiffer", {1, 2, 3}, {1, 2}, 1, false},
                      RefusalCase{"FewerPointsThanCoefficients", {1, 2}, {1, 2}, 2, false},
                      RefusalCase{"NoPoints", {}, {}, 0, false},
                      RefusalCase{"OrderReadFromMinusOne", {1, 2}, {1, 2}, unsigned(-1), false},
                      RefusalCase{"BinNotANumber", {1, kNaN, 3}, {1, 2, 3}, 1, true},
                      RefusalCase{"InfiniteValue", {1, 2, 3}, {1, kInf, 3}, 1, true},
                      RefusalCase{"AllBinsEqual", {5, 5, 5}, {1, 2, 3}, 1, true},
                      RefusalCase{"TwoDistinctBinsForAQuadratic", {5, 5, 7, 7}, {1, 2, 3, 4}, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A constant needs one distinct bin, so the equal bins refused for order 1 are accepted here: (1 +
// 2 + 6) / 3 = 3.
TEST(LeastSquares, OrderZeroIsTheMean) {
    std::vector<double> c;
    PolynomialCoefs(std::vector<double>{4, 4, 4}, std::vector<double>{1, 2, 6}, 0, c);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_DOUBLE_EQ(c[0], 3.0);
}

}  // namespace
