/*
 * Checks the window rules, the running variance, the running median and the noise estimate against
 * slow references worked out afresh for each window. Signals come from fixed seeds, so a failure
 * repeats. The variance reference reads each window twice and the median reference sorts it again;
 * the last tests then hold the full estimate against those same results, edges included.
 */
#include "../NoiseEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using hushcom::checkWindows;
using hushcom::estimateNoise;
using hushcom::RunningMedian;
using hushcom::runningVariance;

// A repeatable noisy signal: a large offset plus a small ripple.
std::vector<double> noisySignal(std::size_t n, double offset, std::uint32_t seed = 12345) {
    std::vector<double> x(n);
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        // s >> 8 leaves 24 bits, so the fraction lies in [0, 1) and the ripple, scaled by 1 to 7,
        // stays within 3.5 of the offset.
        x[i] = offset + (static_cast<double>(s >> 8) / double(1 << 24) - 0.5) * (1 + i % 7);
    }
    return x;
}

// Two passes over each window: mean first, then squared deviations.
double twoPassVariance(const std::vector<double>& x, std::size_t centre, std::size_t w) {
    long double mean = 0;
    // Needs w <= centre and centre + w < x.size(): the indices are unsigned, so a smaller centre
    // would wrap round.
    for (std::size_t k = centre - w; k <= centre + w; ++k) mean += x[k];
    mean /= (2 * w + 1);
    long double q = 0;
    for (std::size_t k = centre - w; k <= centre + w; ++k) q += (x[k] - mean) * (x[k] - mean);
    // The window has 2w + 1 points, so dividing by 2w gives the sample variance; w must be at
    // least 1.
    return static_cast<double>(q / (2 * w));
}

struct Windows {
    const char* name;
    std::int64_t w, m, n;
    bool accepted;
};

class WindowCheck : public ::testing::TestWithParam<Windows> {};

TEST_P(WindowCheck, AcceptsOnlyWindowsThatFitTheSignal) {
    const auto& c = GetParam();
    EXPECT_EQ(checkWindows(c.w, c.m, c.n), c.accepted ? S_OK : E_INVALIDARG);
}

// With W = 2 and N = 10 there are 10 - 4 = 6 variance centres: M = 1 needs 3 of them and passes, M
// = 3 needs 7 and fails. W = 5 needs 11 points.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowCheck,
    ::testing::Values(Windows{"TenPointsWidthTwoMedianOne", 2, 1, 10, true},
                      Windows{"VarianceWindowAsWideAsTheSignal", 5, 0, 10, false},
                      Windows{"MedianWindowZero", 2, 0, 10, true},
                      Windows{"MedianFillsWhatIsLeft", 2, 3, 10, false},
                      Windows{"NoVarianceWindow", 0, 1, 10, false}, Windows{"NegativeMedian", 2, -1, 10, false},
                      Windows{"NoPoints", 1, 0, 0, false},
                      // 2W and 2M would wrap around in 32-bit arithmetic and pass the check.
                      Windows{"HugeVarianceWindow", 0x40000000, 0, 0x7FFFFFFF, false},
                      Windows{"HugeMedianWindow", 1, 0x40000000, 0x7FFFFFFF, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RunningVariance, AgreesWithTwoPassesOnALargeOffset) {
    const std::size_t w = 4;
    const auto x = noisySignal(20000, 1.0e7);
    // No variance is negative, so -1 shows an entry that was not written; the centres run from 4
    // to 19995.
    std::vector<double> t(x.size(), -1.0);
    runningVariance(x, w, false, t);
    EXPECT_EQ(t[w - 1], -1.0);  // outside the centres nothing is written
    EXPECT_EQ(t[x.size() - w], -1.0);
    for (std::size_t i = w; i + w < x.size(); ++i) {
        const double ref = twoPassVariance(x, i, w);
        // The tolerance is relative for variances above 1 and absolute below.
        ASSERT_NEAR(t[i], ref, 1e-9 * std::max(1.0, ref)) << "at " << i;
    }
}

TEST(RunningVariance, GivesTheDeviationWhenAsked) {
    const auto x = noisySignal(200, 50.0);
    std::vector<double> v(x.size()), d(x.size());
    runningVariance(x, 3, false, v);
    runningVariance(x, 3, true, d);
    for (std::size_t i = 3; i + 3 < x.size(); ++i) EXPECT_NEAR(d[i], std::sqrt(v[i]), 1e-12);
}

class SlidingMedian : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SlidingMedian, StaysSortedAndAgreesWithASort) {
    const std::size_t width = GetParam();
    // Few distinct values, so the window is full of equal ones.
    std::vector<double> v(2000);
    std::uint32_t s = 7;
    for (double& e : v) {
        s = s * 1103515245u + 12345u;
        e = static_cast<double>((s >> 16) % 13) - 6.0;
    }
    RunningMedian median(std::span<const double>(v).first(width));
    for (std::size_t start = 1; start + width <= v.size(); ++start) {
        // At width 3 and start 1, v[0] leaves and v[3] enters, giving v[1..3]. Each step builds on
        // the one before, so an error would carry over.
        median.replace(v[start - 1], v[start + width - 1]);
        std::vector<double> ref(v.begin() + std::ptrdiff_t(start), v.begin() + std::ptrdiff_t(start + width));
        std::sort(ref.begin(), ref.end());
        ASSERT_EQ(median.sorted(), ref) << "window starting at " << start;
        ASSERT_EQ(median.median(), ref[width / 2]);
    }
}

// Both sides of the switch from swaps to binary searches.
INSTANTIATE_TEST_SUITE_P(Widths, SlidingMedian, ::testing::Values(1u, 3u, 21u, 49u, 51u, 61u));

TEST(RunningMedian, KeepsNotANumberInOrder) {
    const double nan = std::nan("");
    std::vector<double> v = {3, 1, 2};
    RunningMedian median(v);
    // The window becomes 2, 3, NaN, so a median of 3 shows NaN sorting above the numbers. The next
    // call must find the NaN to remove it, although NaN compares unequal even to itself.
    median.replace(1, nan);
    EXPECT_EQ(median.median(), 3);
    median.replace(nan, 0);
    EXPECT_EQ(median.median(), 2);
}

TEST(EstimateNoise, MedianWindowZeroGivesTheVarianceWithCopiedEdges) {
    const auto x = noisySignal(40, 100.0);
    const std::size_t w = 3;
    std::vector<double> y(x.size());
    ASSERT_EQ(estimateNoise(x, w, 0, false, y), S_OK);
    for (std::size_t i = w; i + w < x.size(); ++i) EXPECT_NEAR(y[i], twoPassVariance(x, i, w), 1e-9);
    // The centres run from 3 to 36, so entries 0 to 2 repeat y[3] and 37 to 39 repeat y[36].
    for (std::size_t i = 0; i < w; ++i) EXPECT_EQ(y[i], y[w]);
    for (std::size_t i = x.size() - w; i < x.size(); ++i) EXPECT_EQ(y[i], y[x.size() - w - 1]);
}

TEST(EstimateNoise, SmallestAcceptedSignalHasOneMedianCentre) {
    // N = 10, W = 2, M = 2: the variance has 6 centres, the median window 5: two centres.
    const std::vector<double> x = {1, 5, 2, 8, 3, 9, 4, 7, 6, 0};
    ASSERT_EQ(checkWindows(2, 2, 10), S_OK);
    std::vector<double> y(10);
    ASSERT_EQ(estimateNoise(x, 2, 2, false, y), S_OK);
    std::vector<double> t(10);
    runningVariance(x, 2, false, t);
    // Variances exist at 2 to 7, so the two median windows are t[2..6] and t[3..7], centred on 4
    // and 5; the entries outside copy the nearer median.
    std::vector<double> a(t.begin() + 2, t.begin() + 7), b(t.begin() + 3, t.begin() + 8);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(y[i], a[2]);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(y[i], b[2]);
}

}  // namespace
