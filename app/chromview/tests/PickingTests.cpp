// Pixels to scans and back, zoom arithmetic and the key and wheel clamps.
#include <gtest/gtest.h>

#include <vector>

#include "app/chromview/ChromPicking.h"

using namespace chromview;

namespace {

struct Series {
    std::vector<std::uint32_t> times;
    std::vector<double> data;
};

// n scans one second apart, entry s-1 for scan s plus the spare entry.
Series series(int n) {
    Series s;
    for (int i = 0; i <= n; ++i) {
        s.times.push_back(static_cast<std::uint32_t>(i * 1000));
        s.data.push_back(10);
    }
    return s;
}

PickContext context(const Series& s, int n, bool scans = true) {
    PickContext c;
    c.plot = {50, 450, 1, 220};
    c.firstScan = 0;
    c.lastScan = n;
    c.scanScale = 400.0f / n;
    c.timeScale = 400.0 / (s.times[static_cast<std::size_t>(n - 1)] - s.times[0]);
    c.useScanNumbers = scans;
    c.times = s.times;
    c.data = s.data;
    c.fileScanCount = n;
    return c;
}

}  // namespace

TEST(ScanAtX, DensePlotPicksTheHighestOfSixNeighbours) {
    Series s = series(1000);  // 0.4 pixels a scan
    s.data[503] = 500;        // scan 504
    const PickContext c = context(s, 1000);
    // x = 50 + 200 -> c = 501: indices 498..503 are looked at.
    EXPECT_EQ(scanAtX(c, 250), 504);
    s.data[504] = 900;  // index 504 lies outside the six
    EXPECT_EQ(scanAtX(c, 250), 504);
}

TEST(ScanAtX, DensePlotWithoutValuesTakesTheScanAfter) {
    Series s = series(1000);
    std::fill(s.data.begin(), s.data.end(), 0.0);
    EXPECT_EQ(scanAtX(context(s, 1000), 250), 502);
}

TEST(ScanAtX, SparsePlotPicksTheNearestScan) {
    const Series s = series(40);  // 10 pixels a scan
    const PickContext c = context(s, 40);
    EXPECT_EQ(scanAtX(c, 50), 1);
    EXPECT_EQ(scanAtX(c, 54), 1);
    EXPECT_EQ(scanAtX(c, 56), 2);
    EXPECT_EQ(scanAtX(c, 60), 2);
}

TEST(ScanAtX, BeyondTheLastScanGivesTheScanCount) {
    const Series s = series(40);
    EXPECT_EQ(scanAtX(context(s, 40), 900), 40);
}

// By number scan s stands at 50 + (s - 1) x 400 / n, so the last scan stands one step short of the
// right edge at 450: a pixel there lies nearer the place of a scan n + 1 that the run does not have.
struct EdgePick {
    int scans;
    int x;
};
class RightEdgeByNumber : public ::testing::TestWithParam<EdgePick> {};
TEST_P(RightEdgeByNumber, PicksTheLastScan) {
    const EdgePick& e = GetParam();
    const Series s = series(e.scans);
    const PickContext c = context(s, e.scans);
    EXPECT_EQ(scanAtX(c, e.x), e.scans);
    EXPECT_EQ(valleyScanAtX(c, e.x), e.scans);
}
INSTANTIATE_TEST_SUITE_P(Scans, RightEdgeByNumber,
                         ::testing::Values(EdgePick{4, 449},    // 4.99 scans from the left: rounds to 5
                                           EdgePick{4, 401},    // 4.51
                                           EdgePick{40, 449},   // 40.9
                                           EdgePick{4, 450}));  // 5.0, past the last scan

// On a dense plot the valley search looks up to the entry after the last scan; when that spare
// entry is the lowest, the valley is still the last scan.
TEST(ValleyScanAtX, DensePlotNeverGoesPastTheLastScan) {
    Series s = series(1000);
    s.data[1000] = 0;
    // x = 449 -> c = 998.5: indices 995..1000 are looked at.
    EXPECT_EQ(valleyScanAtX(context(s, 1000), 449), 1000);
}

// A run scanned every 0.5 s from 3 min, zoomed to scans 701..800 over 400 pixels: scan s is drawn
// at 50 + trunc((s - 701) x 500 ms x 400 / 49500 ms), so scan 767 at x 316 and scan 768 at x 320.
// A pixel stands for (x - 50) x 123.75 ms after scan 701.
struct TimePick {
    int x;
    int scan;
};

class ZoomedTimeAxis : public ::testing::TestWithParam<TimePick> {};

TEST_P(ZoomedTimeAxis, AClickPicksTheScanDrawnNearest) {
    Series s;
    for (int i = 0; i <= 1000; ++i) {
        s.times.push_back(180'000 + 500 * static_cast<std::uint32_t>(i));
        s.data.push_back(10);
    }
    PickContext c = context(s, 1000, false);
    c.firstScan = 700;
    c.lastScan = 800;
    c.scanScale = 4.0f;
    c.timeScale = 400.0 / (s.times[799] - s.times[700]);
    EXPECT_EQ(scanAtX(c, GetParam().x), GetParam().scan);
    EXPECT_EQ(valleyScanAtX(c, GetParam().x), GetParam().scan);
}

INSTANTIATE_TEST_SUITE_P(
    ScansHalfASecondApart, ZoomedTimeAxis,
    ::testing::Values(TimePick{50, 701},    // on the first scan shown
                      TimePick{316, 767},   // 32917.5 ms: 82.5 before scan 767
                      TimePick{317, 767},   // 33041.25 ms: 41.25 after 767, 458.75 before 768
                      TimePick{318, 767},   // 33165 ms: 165 after 767, 335 before 768
                      TimePick{319, 768},   // 33288.75 ms: 211.25 before 768
                      TimePick{320, 768}),  // 33412.5 ms
    [](const auto& i) { return "AtX" + std::to_string(i.param.x); });

TEST(ScanAtX, DenseTimeModeAlsoTakesTheHighestNeighbour) {
    Series s = series(1000);
    s.data[501] = 500;  // scan 502, two scans after the cursor time
    const PickContext c = context(s, 1000, false);
    EXPECT_EQ(scanAtX(c, 250), 502);
}

TEST(ValleyScanAtX, DensePlotPicksTheLowestOfTheNeighbours) {
    Series s = series(1000);
    s.data[500] = 1;
    EXPECT_EQ(valleyScanAtX(context(s, 1000), 250), 501);
}

TEST(Zoom, RubberBandBecomesScanAndIntensityRange) {
    const Series s = series(40);
    const PickContext c = context(s, 40);
    const float iscale = 219.0f / 1000;
    const ShownRange r = zoomTo(c, iscale, {0, 40, 1000, 0}, {250, 110}, {150, 200});
    EXPECT_EQ(r.firstScan, 11);
    EXPECT_EQ(r.lastScan, 21);
    EXPECT_NEAR(r.topIntensity, 110 / iscale, 0.5);
    EXPECT_EQ(r.bottomIntensity, static_cast<std::uint32_t>(20 / iscale));
}

TEST(Zoom, AFlatBandStillLeavesTopAboveBottom) {
    const Series s = series(40);
    const ShownRange r = zoomTo(context(s, 40), 0.2f, {0, 40, 1000, 0}, {250, 100}, {150, 100});
    EXPECT_GT(r.topIntensity, r.bottomIntensity);
}

struct ClampCase {
    const char* name;
    ShownRange start;
    RangeStep step;
    int times;
};
class RangeClamps : public ::testing::TestWithParam<ClampCase> {};
TEST_P(RangeClamps, RangeNeverTurnsOverNorLeavesTheFile) {
    ShownRange r = GetParam().start;
    for (int i = 0; i < GetParam().times; ++i) r = stepRange(r, GetParam().step, 1, 100);
    EXPECT_GE(r.firstScan, 1);
    EXPECT_LT(r.firstScan, r.lastScan);
    EXPECT_LE(r.lastScan, 100);
    EXPECT_GT(r.topIntensity, r.bottomIntensity);
}
INSTANTIATE_TEST_SUITE_P(
    Steps, RangeClamps,
    ::testing::Values(ClampCase{"UpArrowOnALowTop", {1, 100, 1001, 1000}, RangeStep::LowerTop, 50},
                      ClampCase{"WheelAwayOnAZeroTop", {1, 100, 0.5, 0}, RangeStep::LowerTop, 3},
                      ClampCase{"ShiftWheelBackPastTheStart", {3, 100, 10, 0}, RangeStep::MoveFirstBack, 5},
                      ClampCase{"ShiftWheelOnPastTheEnd", {1, 2, 10, 0}, RangeStep::MoveFirstOn, 5},
                      ClampCase{"ShiftWheelOnAtTheEnd", {98, 100, 10, 0}, RangeStep::MoveFirstOn, 5},
                      ClampCase{"RightArrowShrinks", {1, 100, 10, 0}, RangeStep::ShrinkEnd, 200},
                      ClampCase{"ExtendsToTheScanCount", {1, 90, 10, 0}, RangeStep::ExtendEnd, 20}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RangeSteps, ArrowsChangeTheTopByATenth) {
    EXPECT_DOUBLE_EQ(stepRange({1, 100, 1000, 0}, RangeStep::LowerTop, 1, 100).topIntensity, 900);
    EXPECT_DOUBLE_EQ(stepRange({1, 100, 1000, 0}, RangeStep::RaiseTop, 1, 100).topIntensity, 1100);
    EXPECT_EQ(stepRange({1, 100, 10, 0}, RangeStep::ShrinkEnd, 1, 100).lastScan, 95);
    EXPECT_EQ(stepRange({1, 80, 10, 0}, RangeStep::ExtendEnd, 1, 100).lastScan, 84);
    EXPECT_EQ(stepRange({1, 80, 10, 0}, RangeStep::MoveFirstOn, 1, 100).firstScan, 3);
}

TEST(MarkerMapping, ScanToMarkerAndBackIsTheSameScan) {
    for (int n : {40, 400}) {
        const Series s = series(n);
        for (bool scans : {true, false}) {
            const MarkerMapping m{context(s, n, scans)};
            for (int scan = 1; scan <= n; ++scan) ASSERT_EQ(m.scanAtX(m.xOfScan(scan)), scan) << n << scans;
        }
    }
}

TEST(MarkerMapping, MarkerSitsWhereTheTraceDrawsItsScan) {
    const Series s = series(40);
    const MarkerMapping m{context(s, 40)};
    EXPECT_EQ(m.xOfScan(1), 50);
    EXPECT_EQ(m.xOfScan(11), 150);
    EXPECT_EQ(m.xOfScan(0), 50);
    EXPECT_EQ(m.xOfScan(41), 450);
}
