/*
 * Checks the moving mean, moving median and Savitzky-Golay smoothers against slow reference
 * versions written out here. Seeded input goes through the raw-array entry points and through
 * naive() or normalEquationWeights(), and the two results are compared; fixed cases pin down
 * truncation, known weight tables, the sentinel after the last value and refused input.
 * effectiveWindow() has to follow the library's window rules, because naive() takes its half width
 * from it. Arrays returned to the raw tests are freed there with std::free, while Curve frees
 * those a curve holds.
 */
#include "CurveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using curvix_test::Curve;
using curvix_test::values;

std::vector<std::int32_t> pseudoRandom(std::size_t n, std::uint32_t seed, int spread = 2000) {
    std::vector<std::int32_t> v(n);
    for (auto& e : v) {
        seed = seed * 1664525u + 1013904223u;
        // With the default spread the values run from -500 to 1499. The mix of signs matters: it
        // exposes differences between truncating and flooring that positive data would hide. The
        // remainder is cast before the subtraction so that the result can go negative.
        e = static_cast<std::int32_t>((seed >> 8) % spread) - spread / 4;
    }
    return v;
}

// The moving statistics written plainly: a window of the effective width, centred on j and
// shrunk symmetrically where it would pass an end.
int effectiveWindow(int window, int count) {
    int w = std::max(window, 1);
    if (w % 2 == 0) ++w;
    // The cap follows the step to an odd width, and 151 is itself odd, so the width stays odd: 300
    // becomes 301, then 151. A window of -6 has already become 1.
    w = std::min(w, 151);
    // Takes the largest odd width that fits the curve: window 7 over 4 values gives 3, and window
    // 9 over 5 values gives 5.
    if (count < w) w = count % 2 == 0 ? count - 1 : count;
    return w;
}

std::vector<std::int32_t> naive(const std::vector<std::int32_t>& v, int window, bool median) {
    const int n = int(v.size());
    const int h = effectiveWindow(window, n) / 2;
    std::vector<std::int32_t> out(n);
    for (int j = 0; j < n; ++j) {
        // The radius shrinks on both sides at once, so the window stays centred and odd. With h =
        // 2 and n = 20, j = 0 uses one value, j = 1 three, j = 2 five, and j = 19 one again.
        const int r = std::min({h, j, n - 1 - j});
        std::vector<std::int64_t> w(v.begin() + (j - r), v.begin() + (j + r + 1));
        if (median) {
            std::sort(w.begin(), w.end());
            out[j] = std::int32_t(w[w.size() / 2]);  // the middle of an odd window
        } else {
            std::int64_t s = 0;
            for (auto x : w) s += x;
            out[j] = std::int32_t(s / std::int64_t(w.size()));
        }
    }
    return out;
}

struct MovingCase {
    const char* name;
    int window;
    int count;
};

class MovingSmoothers : public ::testing::TestWithParam<MovingCase> {};

TEST_P(MovingSmoothers, AgreeWithNaiveWindowsIncludingTheEnds) {
    const auto& c = GetParam();
    // The seed depends on the count, so a case gets the same data on every run and a failure can
    // be repeated.
    const auto v = pseudoRandom(std::size_t(c.count), 77u + c.count);
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* mean = nullptr;
    std::int32_t* median = nullptr;
    ASSERT_EQ(SmoothMean::SmoothMA_1(in, &mean, std::int16_t(c.window), c.count), kCurveOk);
    ASSERT_EQ(SmoothMed::SmoothMedian_1(in, &median, std::int16_t(c.window), c.count), kCurveOk);
    EXPECT_EQ(values(mean, v.size()), naive(v, c.window, false));
    EXPECT_EQ(values(median, v.size()), naive(v, c.window, true));
    EXPECT_EQ(mean[c.count], kCurveSentinel);
    EXPECT_EQ(median[c.count], kCurveSentinel);
    EXPECT_EQ(mean[0], v[0]);  // the first output sees one value
    std::free(in);
    std::free(mean);
    std::free(median);
}

INSTANTIATE_TEST_SUITE_P(Table, MovingSmoothers,
                         ::testing::Values(MovingCase{"EvenWindowGrows", 4, 20}, MovingCase{"ShortCurveShrinksTheWindow", 7, 4},
                                           MovingCase{"OddCountShrinksTheWindow", 9, 5}, MovingCase{"Five", 5, 50},
                                           MovingCase{"Widest", 151, 400}, MovingCase{"CappedAt151", 300, 400},
                                           MovingCase{"WindowOfOne", 1, 10}, MovingCase{"NegativeWindow", -6, 10},
                                           // Counts past 16 bits were once left unsmoothed with status 0.
                                           MovingCase{"LongCurve", 11, 40000}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MovingSmoothers, ShortOrMissingInputGivesNoArrayAndSuccess) {
    std::int32_t one[2] = {5, kCurveSentinel};
    // Starts as a non-null pointer, so the null checks below prove that the call itself cleared
    // the output.
    std::int32_t* out = one;
    EXPECT_EQ(SmoothMean::SmoothMA_1(one, &out, 5, 1), kCurveOk);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(SmoothMed::SmoothMedian_1(nullptr, &out, 5, 10), kCurveOk);
    EXPECT_EQ(out, nullptr);
}

TEST(MovingSmoothers, AverageTruncatesTowardZeroAndMedianPicksFromTheTop) {
    std::int32_t v[] = {-3, -4};
    // The sum is -7 and -7 / 2 is -3.5, which truncates to -3; flooring would give -4.
    EXPECT_EQ(SmoothMean::Average(v, 2), -3);
    std::int32_t big[] = {INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(SmoothMean::Average(big, 3), INT32_MAX);  // no overflow on the way
    std::int32_t w[] = {1, 4, 2, 3};
    EXPECT_EQ(SmoothMed::Median(w, 4), 2);  // {4, 3, 2, 1}[2]
}

TEST(CurveSmoothers, MovingAverageGivesTheOutputItsOwnSecondArray) {
    Curve in({1, 2, 3, 4, 5, 6, 7, 8});
    in.c.values2 = curvix_test::withSentinel({9, 8, 7});
    in.c.count2 = 3;
    std::strcpy(in.c.yUnit, "counts");
    in.c.scale1 = 2.5;
    Curve out(1);
    ASSERT_EQ(SmoothMean().SmoothMA(&in.c, &out.c, 3), kCurveOk);
    ASSERT_NE(out.c.values2, nullptr);
    EXPECT_NE(out.c.values2, in.c.values2);  // both curves are freed: one block each
    // Reads one element past the three values to check that the sentinel was copied with them.
    EXPECT_EQ(values(out.c.values2, 4), (std::vector<std::int32_t>{9, 8, 7, kCurveSentinel}));
    EXPECT_EQ(out.c.status, 0);
    EXPECT_EQ(out.c.kind, 2);
    EXPECT_STREQ(out.c.yUnit, "counts");
    EXPECT_EQ(out.c.scale1, 2.5);
    EXPECT_EQ(out.c.count1, 8);
    EXPECT_STREQ(out.c.name, "02: ");  // the output keeps its own name
    // A straight ramp passes through unchanged: each inner mean, such as (1 + 2 + 3) / 3 = 2,
    // equals its centre, and the two end values are averaged alone.
    EXPECT_EQ(values(out.c.values1, 8), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CurveSmoothers, RefuseACurveWithoutData) {
    Curve empty, out;
    EXPECT_EQ(SmoothMean().SmoothMA(&empty.c, &out.c, 5), kCurveInvalidInput);
    EXPECT_EQ(SmoothMed::SmoothMedian(&empty.c, &out.c, 5), kCurveInvalidInput);
    EXPECT_EQ(SmoothSavGol().SmoothSavitskyGolay(&empty.c, &out.c, 5, 2), kCurveInvalidInput);
}

// Least-squares weights from the normal equations: evaluate at t the polynomial fitted to
// offsets -m..m, as the row of (V'V)^-1 V' times the powers of t.
std::vector<double> normalEquationWeights(int m, int order, int t) {
    const int n = order + 1;
    // Each row holds V'V on the left and the identity on the right. Gauss-Jordan elimination turns
    // the left half into the identity, which leaves the inverse in columns n to 2n - 1.
    std::vector<std::vector<long double>> g(n, std::vector<long double>(2 * n, 0));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            for (int k = -m; k <= m; ++k) g[i][j] += std::pow((long double)k, i + j);
        g[i][n + i] = 1;
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs((double)g[r][c]) > std::fabs((double)g[p][c])) p = r;
        std::swap(g[c], g[p]);
        // Copied before the row is divided, because the division changes g[c][c] itself. The
        // factor f below is copied for the same reason.
        const long double d = g[c][c];
        for (auto& v : g[c]) v /= d;
        for (int r = 0; r < n; ++r)
            if (r != c) {
                const long double f = g[r][c];
                for (int k = 0; k < 2 * n; ++k) g[r][k] -= f * g[c][k];
            }
    }
    std::vector<double> w;
    for (int j = -m; j <= m; ++j) {
        // For m = 2, order 2 and t = 0 only a = 0 contributes. The inverse's first row is 17/35,
        // 0, -1/7, so offset 0 weighs 17/35, offset 1 weighs 17/35 - 5/35 = 12/35 and offset 2
        // weighs 17/35 - 20/35 = -3/35.
        long double s = 0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) s += std::pow((long double)t, a) * g[a][n + b] * std::pow((long double)j, b);
        w.push_back(double(s));
    }
    return w;
}

struct Weights {
    const char* name;
    int m, order, t;
    std::vector<double> expected;  // empty: compare with the normal equations only
};

class SavGolWeightTable : public ::testing::TestWithParam<Weights> {};

TEST_P(SavGolWeightTable, EqualTheClassicTablesAndTheNormalEquations) {
    const auto& c = GetParam();
    // Filled with a value no weight here comes near, so a slot that SavGolWeights leaves unwritten
    // fails the comparison.
    std::vector<double> w(std::size_t(2 * c.m + 1), -99.0);
    SmoothSavGol().SavGolWeights(w.data(), c.m, c.order, c.t);
    const auto ref = normalEquationWeights(c.m, c.order, c.t);
    for (std::size_t j = 0; j < w.size(); ++j) {
        EXPECT_NEAR(w[j], ref[j], 1e-10) << "offset " << int(j) - c.m;
        if (!c.expected.empty()) {
            EXPECT_NEAR(w[j], c.expected[j], 1e-12) << "offset " << int(j) - c.m;
        }
    }
}

// A non-zero t evaluates the fit away from the window's centre, as the first and last points of a
// curve need. The weights for t = -2 are those for t = 2 in reverse order. With three points and
// order 2 the parabola meets every point, hence 0, 1, 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SavGolWeightTable,
    ::testing::Values(Weights{"FivePointQuadratic", 2, 2, 0, {-3 / 35., 12 / 35., 17 / 35., 12 / 35., -3 / 35.}},
                      Weights{"SevenPointQuadratic", 3, 2, 0, {-2 / 21., 3 / 21., 6 / 21., 7 / 21., 6 / 21., 3 / 21., -2 / 21.}},
                      Weights{"SevenPointQuartic", 3, 4, 0,
                              {5 / 231., -30 / 231., 75 / 231., 131 / 231., 75 / 231., -30 / 231., 5 / 231.}},
                      Weights{"FivePointQuadraticFirstEdge", 2, 2, -2, {31 / 35., 9 / 35., -3 / 35., -5 / 35., 3 / 35.}},
                      Weights{"FivePointQuadraticSecondEdge", 2, 2, -1, {9 / 35., 13 / 35., 12 / 35., 6 / 35., -5 / 35.}},
                      Weights{"FivePointQuadraticLastEdge", 2, 2, 2, {3 / 35., -5 / 35., -3 / 35., 9 / 35., 31 / 35.}},
                      Weights{"NinePointCubic", 4, 3, 1, {}}, Weights{"ElevenPointQuintic", 5, 5, -5, {}},
                      Weights{"OrderAsHighAsThePoints", 1, 2, 0, {0, 1, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SavitzkyGolay, OrderAboveWhatTheWindowHoldsIsLimitedInsteadOfGivingNotANumber) {
    std::vector<double> w(3);
    // Order 3 has four coefficients but the window only three points, so the unlimited normal
    // equations would be singular. Limited to order 2, the fit passes through the points and the
    // centre weight is 1.
    SmoothSavGol().SavGolWeights(w.data(), 1, 3, 0);
    for (double x : w) EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(w[1], 1.0, 1e-12);

    // Window 3 with order 3, and a two-point curve (window 1): the input comes back.
    const std::vector<std::int32_t> v = {5, -7, 11, 2, 0, 9};
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* out = nullptr;
    ASSERT_EQ(SmoothSavGol().SmoothSavitskyGolay_1(in, &out, 3, 3, 6), kCurveOk);
    EXPECT_EQ(values(out, 6), v);
    std::free(out);
    ASSERT_EQ(SmoothSavGol().SmoothSavitskyGolay_1(in, &out, 5, 2, 2), kCurveOk);
    // The third element must be the sentinel, not the input's 11: the count passed in, 2, decides
    // where the output ends.
    EXPECT_EQ(values(out, 3), (std::vector<std::int32_t>{5, -7, kCurveSentinel}));
    std::free(out);
    std::free(in);
}

TEST(SavitzkyGolay, SmoothsWithEdgeWeightsAndRoundsHalfAwayFromZero) {
    const auto v = pseudoRandom(60, 5);
    const int window = 7, order = 3, m = 3, n = int(v.size());
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* out = nullptr;
    ASSERT_EQ(SmoothSavGol().SmoothSavitskyGolay_1(in, &out, window, order, n), kCurveOk);
    for (int i = 0; i < n; ++i) {
        // Inner points use a window centred on i with t = 0. Near an end the window stops moving
        // and t moves instead: i = 0 reads from 0 with t = -3, and i = 59 reads from 53 with t =
        // 3.
        int t = 0, first = i - m;
        if (i < m) t = i - m, first = 0;
        if (i >= n - m) t = i + m - n + 1, first = n - window;
        const auto w = normalEquationWeights(m, order, t);
        double s = 0;
        for (int j = 0; j < window; ++j) s += w[j] * v[first + j];
        if (std::fabs(std::fabs(s - std::trunc(s)) - 0.5) < 1e-6) continue;  // too close to a tie to judge
        // Adding half away from zero and then truncating rounds to the nearest integer on both
        // sides: -2.6 becomes -3.1, then -3.
        EXPECT_EQ(out[i], std::int32_t(s >= 0 ? s + 0.5 : s - 0.5)) << i;
    }
    EXPECT_EQ(out[n], kCurveSentinel);
    std::free(in);
    std::free(out);
}

}  // namespace
