/*
 * Tests the smoothing and derivative filter coefficients that stgssm writes into an array in
 * wrap-around order. The results are compared with published integer tables and with reference,
 * which derives them separately in order of offset; slot translates between the two orders.
 * Refused arguments must set the error code, print a message and leave the array as it was.
 */
#include "fitwell/Fitwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The coefficients for offsets -nl..nr from the pseudo-inverse of the Vandermonde matrix,
// written independently: row ld of (V'V)^-1 V' by Gauss-Jordan in long double.
std::vector<double> reference(int nl, int nr, int ld, int m) {
    const int n = m + 1;
    std::vector<std::vector<long double>> g(n, std::vector<long double>(2 * n, 0));
    // Entry (i, j) is the sum of k^(i+j) over the window, and the right half starts as the
    // identity so that elimination turns it into the inverse. pow(0, 0) is 1, which the constant
    // term needs at offset 0.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            for (int k = -nl; k <= nr; ++k) g[i][j] += std::pow((long double)k, i) * std::pow((long double)k, j);
        g[i][n + i] = 1;
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs((double)g[r][c]) > std::fabs((double)g[p][c])) p = r;
        std::swap(g[c], g[p]);
        // The pivot is copied first because the division below also changes g[c][c].
        const long double d = g[c][c];
        for (auto& v : g[c]) v /= d;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const long double f = g[r][c];
            for (int k = 0; k < 2 * n; ++k) g[r][k] -= f * g[c][k];
        }
    }
    std::vector<double> coef;
    for (int k = -nl; k <= nr; ++k) {
        long double s = 0;
        // This yields the weight of offset k in the fitted coefficient of t^ld. It is not
        // multiplied by ld!, so for ld = 2 the result is half the second derivative.
        for (int j = 0; j < n; ++j) s += g[ld][n + j] * std::pow((long double)k, j);
        coef.push_back(double(s));
    }
    return coef;
}

// The wrap-around slot of offset k.
int slot(int k, int np) { return ((np - k) % np + np) % np; }

TEST(Stgssm, FivePointQuadraticInWrapAroundOrder) {
    std::vector<double> c(5);
    stgssm(c.data(), 5, 2, 2, 0, 2);
    EXPECT_EQ(orv_err_code, 0);
    // Slots 0 to 4 stand for offsets 0, -1, -2, 2, 1, so the centre weight 17 comes first and the
    // two -3 of the window's ends meet in the middle.
    const double expected[5] = {17, 12, -3, -3, 12};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(c[i], expected[i] / 35, 1e-14) << i;
}

TEST(Stgssm, FivePointFirstDerivative) {
    std::vector<double> c(5);
    stgssm(c.data(), 5, 2, 2, 1, 2);
    // The slope of the fit is the sum of k*y over the sum of k*k, here 4 + 1 + 0 + 1 + 4 = 10. The
    // quadratic term does not alter it because the window is symmetric.
    const double byOffset[5] = {-2, -1, 0, 1, 2};  // offsets -2..2, over 10
    for (int k = -2; k <= 2; ++k) EXPECT_NEAR(c[slot(k, 5)], byOffset[k + 2] / 10, 1e-14) << k;
}

struct Window {
    const char* name;
    int np, nl, nr, ld, m;
};

class StgssmReference : public ::testing::TestWithParam<Window> {};

TEST_P(StgssmReference, AgreesWithThePseudoInverse) {
    const auto& w = GetParam();
    // The fill of 9 makes a slot that stgssm fails to clear show up in the last loop.
    std::vector<double> c(w.np, 9.0);
    stgssm(c.data(), w.np, w.nl, w.nr, w.ld, w.m);
    ASSERT_EQ(orv_err_code, 0);
    const auto ref = reference(w.nl, w.nr, w.ld, w.m);
    std::vector<bool> used(w.np, false);
    for (int k = -w.nl; k <= w.nr; ++k) {
        EXPECT_NEAR(c[slot(k, w.np)], ref[k + w.nl], 1e-11) << "offset " << k;
        used[slot(k, w.np)] = true;
    }
    for (int i = 0; i < w.np; ++i) {
        if (!used[i]) {
            EXPECT_EQ(c[i], 0.0) << "slot " << i;
        }
    }
}

// RoomToSpare uses slots 0 to 3 and 13 to 15 of 16, so slots 4 to 12 must be zero. Lopsided leaves
// just slot 3 unused.
INSTANTIATE_TEST_SUITE_P(Table, StgssmReference,
                         ::testing::Values(Window{"SevenQuadratic", 7, 3, 3, 0, 2}, Window{"SevenQuartic", 7, 3, 3, 0, 4},
                                           Window{"LeftOnly", 5, 4, 0, 0, 2}, Window{"Lopsided", 9, 2, 5, 1, 3},
                                           Window{"SecondDerivative", 11, 5, 5, 2, 4},
                                           Window{"RoomToSpare", 16, 3, 3, 0, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Stgssm, SevenPointTablesOfTheLiterature) {
    std::vector<double> c(7);
    // Both divisors, 21 and 231, are the sums of their tables: the weights add up to 1, so a
    // constant signal passes unchanged.
    stgssm(c.data(), 7, 3, 3, 0, 2);
    const double quadratic[7] = {-2, 3, 6, 7, 6, 3, -2};
    for (int k = -3; k <= 3; ++k) EXPECT_NEAR(c[slot(k, 7)], quadratic[k + 3] / 21, 1e-14);
    stgssm(c.data(), 7, 3, 3, 0, 4);
    const double quartic[7] = {5, -30, 75, 131, 75, -30, 5};
    for (int k = -3; k <= 3; ++k) EXPECT_NEAR(c[slot(k, 7)], quartic[k + 3] / 231, 1e-13);
}

struct BadWindow {
    const char* name;
    int np, nl, nr, ld, m;
};

class StgssmArguments : public ::testing::TestWithParam<BadWindow> {};

TEST_P(StgssmArguments, ReturnWithTheCodeInsteadOfEndingTheProcess) {
    const auto& w = GetParam();
    // Eight values cover the largest np in the table, and the whole array is checked, not just the
    // first np entries.
    std::vector<double> c(8, 4.0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stgssm(c.data(), w.np, w.nl, w.nr, w.ld, w.m), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Orvelin run time error\nstgssm: bad input arguments\n");
    EXPECT_EQ(orv_err_code, ORV_ERR_BAD_ARGUMENTS);
    for (double v : c) EXPECT_EQ(v, 4.0);
}

// The negative sides come with an order of 1, which still fits nl + nr = 1, so only the sign is
// wrong. NegativeOrder keeps ld equal to m, so a test for ld > m alone would let it through.
INSTANTIATE_TEST_SUITE_P(Table, StgssmArguments,
                         ::testing::Values(BadWindow{"ArrayTooShort", 4, 2, 2, 0, 2}, BadWindow{"NegativeLeft", 5, -1, 2, 0, 1},
                                           BadWindow{"NegativeRight", 5, 2, -1, 0, 1},
                                           BadWindow{"DerivativeAboveOrder", 5, 2, 2, 3, 2},
                                           BadWindow{"OrderAboveWindow", 8, 1, 1, 0, 3},
                                           BadWindow{"NegativeOrder", 5, 2, 2, -1, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
