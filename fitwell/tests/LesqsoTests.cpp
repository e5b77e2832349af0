/*
 * Runs the least-squares solver lesqso on small matrices and judges it by the solution matrix and
 * the global orv_err_code. Solvable systems are compared with a known answer, with a second call,
 * or with normalEquations, which solves the same problem by another route. Failing calls are
 * checked for their code and mostly also for a solution that keeps its fill value. As the code is
 * global, a test has to read it before another call replaces it.
 */
#include "fitwell/Fitwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A matrix as row pointers over its own storage, the form the export takes.
struct Rows {
    // The row pointers are taken once data has its full size, so data must not be resized later or
    // they would dangle. The cast to size_t comes before the multiplication, which therefore is
    // not done in int.
    Rows(int r, int c, double fill = 0) : data(std::size_t(r) * c, fill), rows(r), cols(c) {
        for (int i = 0; i < r; ++i) ptrs.push_back(data.data() + std::size_t(i) * c);
    }
    Rows(const Rows& o) : Rows(o.rows, o.cols) { data = o.data; }  // own row pointers over own storage
    Rows& operator=(const Rows&) = delete;
    double& operator()(int i, int j) { return data[std::size_t(i) * cols + j]; }
    double** p() { return ptrs.data(); }
    std::vector<double> data;
    std::vector<double*> ptrs;
    int rows, cols;
};

// The state wraps modulo 2^32, and its upper 24 bits are scaled to [-0.5, 0.5): an s >> 8 of 0
// gives -0.5, and 2^23 gives 0. The caller holds the state, so a fixed seed repeats the same data.
double pseudoRandom(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return double(s >> 8) / double(1 << 24) - 0.5;
}

// The independent answer: the normal equations A'A x = A'b by Gaussian elimination.
std::vector<double> normalEquations(Rows& a, Rows& b, int column) {
    const int n = a.cols;
    // Each row carries A'b in its extra last column. Forming A'A squares the condition number of
    // A, and long double wins back some of the digits this costs.
    std::vector<std::vector<long double>> m(n, std::vector<long double>(n + 1, 0));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < a.rows; ++r) m[i][j] += (long double)a(r, i) * a(r, j);
        for (int r = 0; r < a.rows; ++r) m[i][n] += (long double)a(r, i) * b(r, column);
    }
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs((double)m[r][c]) > std::fabs((double)m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        // Clearing the column above the pivot as well as below it leaves a diagonal system, so the
        // solution needs one division per row and no back substitution.
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const long double f = m[r][c] / m[c][c];
            for (int k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
        }
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = double(m[i][n] / m[i][i]);
    return x;
}

TEST(Lesqso, AgreesWithTheNormalEquationsForEveryRightHandSide) {
    const int m = 9, n = 4, n1 = 3;
    Rows a(m, n), b(m, n1), x(m, n1, -7.0);
    std::uint32_t s = 4242;
    for (auto& v : a.data) v = pseudoRandom(s) * 10;
    for (auto& v : b.data) v = pseudoRandom(s) * 100;
    // The reference works on copies taken before the call, so the comparison holds even if the
    // solver overwrites a and b.
    Rows a0 = a, b0 = b;
    // A stale code is planted so that the 0 expected below proves that a successful call resets
    // it.
    orv_err_code = 99;
    EXPECT_EQ(lesqso(m, m, m, n, a.p(), b.p(), n1, x.p()), 0);
    EXPECT_EQ(orv_err_code, 0);
    for (int k = 0; k < n1; ++k) {
        const auto ref = normalEquations(a0, b0, k);
        // The tolerance is relative for values above 1 and absolute below, so answers near zero do
        // not demand impossible precision.
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x(i, k), ref[i], 1e-10 * std::max(1.0, std::fabs(ref[i]))) << i << "," << k;
    }
    EXPECT_EQ(x(n, 0), -7.0);  // rows past n are not written
}

TEST(Lesqso, SolvesASquareSystemExactly) {
    Rows a(3, 3), b(3, 1), x(3, 1);
    const double av[3][3] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = av[i][j];
    // These right-hand sides belong to x = (2, 3, -1); the first row gives 2*2 + 3 + 1 = 8.
    b(0, 0) = 8;
    b(1, 0) = -11;
    b(2, 0) = -3;
    lesqso(3, 3, 3, 3, a.p(), b.p(), 1, x.p());
    EXPECT_EQ(orv_err_code, 0);
    EXPECT_NEAR(x(0, 0), 2, 1e-12);
    EXPECT_NEAR(x(1, 0), 3, 1e-12);
    EXPECT_NEAR(x(2, 0), -1, 1e-12);
}

TEST(Lesqso, LargerLeadingDimensionsGiveTheSameAnswerWithinTheCallersRows) {
    const int m = 6, n = 2;
    Rows a(m, n), b(m, 1), x(m, 1), x2(m, 1);
    std::uint32_t s = 17;
    for (auto& v : a.data) v = pseudoRandom(s);
    for (auto& v : b.data) v = pseudoRandom(s);
    Rows a2 = a, b2 = b;
    lesqso(m, m, m, n, a.p(), b.p(), 1, x.p());
    lesqso(m + 5, m + 3, m, n, a2.p(), b2.p(), 1, x2.p());  // once addressed past the copies
    EXPECT_EQ(orv_err_code, 0);
    EXPECT_NEAR(x2(0, 0), x(0, 0), 1e-14);
    EXPECT_NEAR(x2(1, 0), x(1, 0), 1e-14);
}

TEST(Lesqso, ReportsARankDeficientMatrixAndLeavesXAlone) {
    Rows a(4, 2), b(4, 1, 1.0), x(4, 1, 5.0);
    for (int i = 0; i < 4; ++i) a(i, 0) = i + 1;  // the second column is zero
    lesqso(4, 4, 4, 2, a.p(), b.p(), 1, x.p());
    EXPECT_EQ(orv_err_code, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(x(i, 0), 5.0);
}

TEST(Lesqso, WorkVectorLargerThanTheArenaGivesItsCode) {
    // The identity matrix has full rank, so the code expected here cannot be mistaken for a rank
    // failure.
    const int n = 999;
    Rows a(n, n), b(n, 1), x(n, 1, 3.0);
    for (int i = 0; i < n; ++i) a(i, i) = 1;
    lesqso(n, n, n, n, a.p(), b.p(), 1, x.p());
    EXPECT_EQ(orv_err_code, -56);
    EXPECT_EQ(x(0, 0), 3.0);
}

struct BadShape {
    const char* name;
    int ii, jj, m, n, n1;
    int code;
    const char* message;
};

class LesqsoArguments : public ::testing::TestWithParam<BadShape> {};

// These once ended the whole process; now the host lives on with the code.
TEST_P(LesqsoArguments, ReturnWithTheFatalCodeAndMessageInsteadOfEndingTheProcess) {
    const auto& c = GetParam();
    // The arrays are large enough for each shape in the table, and their different fill values
    // reveal a write to a or x.
    Rows a(4, 4, 1.0), b(4, 2, 2.0), x(4, 2, 3.0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lesqso(c.ii, c.jj, c.m, c.n, a.p(), b.p(), c.n1, x.p()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(orv_err_code, c.code);
    EXPECT_EQ(out, std::string("Orvelin: Fatal Run Time Error\n") + c.message);
    for (double v : a.data) EXPECT_EQ(v, 1.0);
    for (double v : x.data) EXPECT_EQ(v, 3.0);
}

// Each row breaks exactly one rule, so the expected code does not depend on the order in which the
// rules are tested.
INSTANTIATE_TEST_SUITE_P(Table, LesqsoArguments,
                         ::testing::Values(BadShape{"LeadingDimensionBelowRows", 3, 4, 4, 2, 1, 1, " lesqso: ii < m"},
                                           BadShape{"SolutionRowsBelowColumns", 4, 1, 4, 2, 1, 2, " lesqso: jj < n"},
                                           BadShape{"NoColumns", 4, 4, 4, 0, 1, 3, " lesqso: n < 1"},
                                           BadShape{"MoreColumnsThanRows", 4, 4, 3, 4, 1, 4, " lesqso: n > m"},
                                           BadShape{"NoRightHandSide", 4, 4, 4, 2, 0, 5, " lesqso: n1 < 1"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Lesqso, NullMatricesAreRefused) {
    Rows a(2, 1, 1.0), x(2, 1);
    ::testing::internal::CaptureStdout();
    // Only b is null. The output is captured to keep it off the test log and is then dropped, as
    // this test looks at the code alone.
    lesqso(2, 2, 2, 1, a.p(), nullptr, 1, x.p());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(orv_err_code, ORV_ERR_BAD_ARGUMENTS);
}

}  // namespace
