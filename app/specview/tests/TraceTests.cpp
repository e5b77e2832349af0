/*
 * Draws small made-up spectra, and one scan read from a data file, and checks the scales, pixel
 * positions and canvas items that result. Properties go into f.props before draw is called,
 * because draw works out the mapping that f.plot then holds and records the texts and lines that
 * f.dc returns. The last argument of sceneOf selects the trace: bars when it is left out, 1 for a
 * profile polyline, 2 for a polyline whose axis runs from high to low. Many expected numbers rest
 * on a frame that runs from x 71 to 990 and ends at y 779, so a change to its margins touches many
 * tests at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/CKestrum32Doc.h"
#include "app/specview/tests/PlotFixture.h"
#include "platform/testing/TestSupport.h"

using namespace specview_test;
using Op = platform::RecordingCanvas::Op;

// The mass 30 has abundance 5000 but lies below 40, so it must neither be drawn nor set the
// height: the scale comes from the 1000 at mass 100.
TEST(CentroidPeaks, StandAsLinesWithTheTallestInRangeAtFullHeight) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    f.draw(sceneOf({{30, 5000}, {50, 100}, {100, 1000}, {150, 500}}, 40, 160));
    EXPECT_EQ(f.plot.plotLeft, 71);
    EXPECT_EQ(f.plot.plotBottom, 779);
    // Room for the range and a tenth of it on the right.
    EXPECT_FLOAT_EQ(f.plot.xScale, 919.0f / 132.0f);
    // The lower mass 40 times 6.962 pixels is 278.48, cut to 278. Mass 100 then falls at 696.2 -
    // 207 = 489, the x expected below.
    EXPECT_EQ(f.plot.xOrigin, 71 - 278);
    const auto lines = f.peakLines();
    ASSERT_EQ(lines.size(), 3u);  // 30 lies outside the display range
    EXPECT_EQ(lines[1]->points[0], (platform::Point{489, 779}));
    EXPECT_EQ(lines[1]->points[1], (platform::Point{489, f.plot.plotTop}));
    const float yScale = static_cast<float>((779 - f.plot.plotTop) / 1000.0);
    // The product is cut to whole pixels only after the subtraction from 779. Doing the cut
    // earlier can move the top by a pixel.
    EXPECT_EQ(lines[0]->points[1].y, static_cast<int>(779 - yScale * 100.0));
    // A peak outside the range keeps its slot with 0 for both coordinates, so that peakX and peakY
    // stay indexed like the scene's peaks.
    EXPECT_EQ(f.plot.peakX[0], 0);
    EXPECT_EQ(f.plot.peakY[0], 0);
    // One entry past the last peak holds the lower right corner of the frame. With four peaks that
    // is index 4.
    EXPECT_EQ(f.plot.peakX[4], f.plot.plotRight);  // sentinel
    EXPECT_EQ(f.plot.peakY[4], f.plot.plotBottom);
}

// A zoom left a tenth of its range free on the right, so the frame showed more than was chosen
// and the spectrum seemed to stop short of its edge (3755 to 4420 ended at about 4356 of a frame
// read as reaching 4420). A range the user fixed fills the frame; unzoomed the tenth stays.
TEST(CentroidPeaks, AZoomFillsTheFrameToItsRightEdge) {
    PlotFixture f;  // the frame from x 71 to 990: 919 pixels
    f.props.labelPeaks = 0;
    // Both limits have to be marked as fixed. With them off, as in the test before, the range gets
    // its extra tenth and 140 would land well short of the right edge.
    f.props.lowMassEnabled = f.props.highMassEnabled = 1;
    // Dragged from 120 to 140 at 0.1 a pixel: 120 to 140.1, so 919 / 20.1 = 45.72 pixels a mass.
    f.draw(sceneOf({{114, 300}, {120, 1000}, {122, 400}, {140, 700}, {150, 500}}, 120, 140.1f));
    EXPECT_NEAR(f.plot.xScale, 919 / 20.1, 0.01);
    EXPECT_GE(f.plot.peakX[1], 71);
    EXPECT_LE(f.plot.peakX[1], 72);            // 120 at the left edge
    EXPECT_EQ(f.plot.peakX[3], 71 + 914);      // 140: 20 x 45.72 = 914 pixels on, 5 short of 990
    EXPECT_EQ(f.plot.peakX[0] + f.plot.peakX[4], 0);  // 114 and 150 lie outside
    EXPECT_NEAR(f.plot.massAt(990), 140.1, 0.03);

    // A profile stored as points (an mzXML scan), 0.4 apart from 3000 to 5000, zoomed to 3755 to
    // 4420: the 201 points from 4340 to 4420 are drawn, the last at the right edge.
    std::vector<std::pair<float, double>> pts;
    // Each mass is computed from k instead of by repeated adding, so rounding errors do not pile
    // up. 4340 is k = 3350 and 4420 is k = 3550, which gives the 201 points counted below.
    for (int k = 0; k <= 5000; ++k) pts.push_back({static_cast<float>(3000 + 0.4 * k), 100.0 + (k % 7) * 10});
    f.draw(sceneOf(pts, 3755, 4420));
    int drawn = 0, lastX = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (pts[i].first >= 4340 && pts[i].first <= 4420) {
            // The comparison adds 1 for a point inside the frame. A point left out has x 0 and
            // adds nothing.
            drawn += f.plot.peakX[i] >= 71 && f.plot.peakX[i] <= 990;
            lastX = f.plot.peakX[i];
        }
    EXPECT_EQ(drawn, 201);
    // The last point belongs at 71 + 919 = 990. One pixel less is allowed because positions are
    // cut to whole pixels.
    EXPECT_GE(lastX, 989);  // 665 x 919 / 665 pixels on
}

TEST(CentroidPeaks, PeakNumbersAreDrawnAsTimeData) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    SpectrumScene s = sceneOf({{1, 10}, {2, 30}, {3, 20}}, 0, 40);
    // With Flags at 0 on every peak, the plot is expected to place the peaks by their number
    // instead of their mass, and to say so in two texts.
    for (auto& p : s.peaks) p.Flags = 0;
    f.draw(s);
    ASSERT_NE(f.dc.findText("Time Data"), nullptr);
    EXPECT_EQ(f.dc.findText("Time Data")->points[0], (platform::Point{990 - 90, 779 - 40}));
    ASSERT_NE(f.dc.findText("Peak No's not m/z"), nullptr);
    EXPECT_EQ(f.peakLines().size(), 3u);
    // The axis counts peaks up to 3 + 10 with the step of that width.
    EXPECT_NE(f.dc.findText("12"), nullptr);
}

// Peaks above mass 100 are drawn a second time at five times their height, after the normal bars.
// The peak at 50 lies below that mass and gets no second bar.
TEST(CentroidPeaks, ExpansionRaisesThePeaksAboveItsMass) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    f.props.expansion1Enabled = 1;
    f.props.expansion1Mass = "100";
    f.props.expansion1Factor = "5";
    f.draw(sceneOf({{50, 1000}, {120, 100}, {140, 300}}, 40, 160));
    const auto* marker = f.dc.findText(">X 5");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->textColor, platform::rgb(255, 0, 0));
    EXPECT_EQ(marker->points[0], (platform::Point{f.plot.xOf(100), f.plot.plotTop}));
    const auto lines = f.peakLines();
    ASSERT_EQ(lines.size(), 5u);  // three peaks, then 120 and 140 again
    const int H = f.plot.plotBottom - f.plot.plotTop;
    // Abundance 100 times 5 is 500 of a base peak of 1000, so the second bar reaches half the
    // frame's height. The factor goes in before the cut to whole pixels.
    EXPECT_EQ(lines[3]->points[1].y, f.plot.plotBottom - static_cast<int>(5 * 100 * f.plot.yScale));
    EXPECT_EQ(lines[4]->points[1].y, f.plot.plotTop);  // 5 x 300 is above the frame
    const auto* caret = f.dc.findText("^");
    ASSERT_NE(caret, nullptr);
    // 300 times 5 is 1500, more than the 1000 the frame holds. The bar is cut off at the top and a
    // caret just above it tells the reader so.
    EXPECT_EQ(caret->points[0], (platform::Point{f.plot.peakX[2] + 1, f.plot.plotTop - 3}));
    EXPECT_GT(H, 0);
}

// A factor of 1 would only draw the same bars again, so neither the marker nor second bars may
// appear even though the expansion is enabled.
TEST(CentroidPeaks, FactorBelowTwoDrawsNoExpansion) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    f.props.expansion1Enabled = 1;
    f.props.expansion1Mass = "100";
    f.props.expansion1Factor = "1";
    f.draw(sceneOf({{50, 1000}, {120, 100}}, 40, 160));
    EXPECT_EQ(f.dc.findText(">X"), nullptr);
    EXPECT_EQ(f.peakLines().size(), 2u);
}

// The same plot is drawn twice, so arrays sized by the first draw meet a longer spectrum in the
// second. 150 peaks would just fill the 150 entries and leave no place for the sentinel, which
// needs index 150.
TEST(CentroidPeaks, PointArraysAlwaysHoldTheSentinel) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    std::vector<std::pair<float, double>> peaks;
    for (int i = 0; i < 50; ++i) peaks.push_back({100.0f + i, 10.0 + i});
    f.draw(sceneOf(peaks, 90, 260));
    ASSERT_EQ(f.plot.peakX.size(), 150u);
    for (int i = 50; i < 150; ++i) peaks.push_back({100.0f + i, 10.0});
    f.draw(sceneOf(peaks, 90, 260));  // exactly as many peaks as entries
    EXPECT_GE(f.plot.peakX.size(), peaks.size() + 1);
    EXPECT_EQ(f.plot.peakX[peaks.size()], f.plot.plotRight);
}

struct EmptyCase {
    const char* name;
    SpectrumScene scene;
};
class NothingToScale : public ::testing::TestWithParam<EmptyCase> {};
// An empty range or a base peak of 0 gives nothing to divide by. The bound on every recorded point
// catches a scale that became huge or infinite, while the axis title shows that drawing did not
// simply stop early.
TEST_P(NothingToScale, DrawsFrameAndAxesOnly) {
    PlotFixture f;
    f.draw(GetParam().scene);
    EXPECT_TRUE(f.peakLines().empty());
    EXPECT_EQ(f.polyline(), nullptr);
    EXPECT_NE(f.dc.findText("Abundance"), nullptr);
    for (const auto& i : f.dc.items())
        for (const auto& p : i.points) EXPECT_LT(std::abs(p.x) + std::abs(p.y), 100000) << i.text;
}
INSTANTIATE_TEST_SUITE_P(
    Spectra, NothingToScale,
    ::testing::Values(EmptyCase{"NoPeaks", sceneOf({}, 40, 160)},
                      EmptyCase{"ZeroBasePeak", [] { auto s = sceneOf({{50, 0}}, 40, 160); return s; }()},
                      EmptyCase{"EmptyRange", sceneOf({{50, 10}}, 50, 50)},
                      EmptyCase{"InvertedRange", sceneOf({{50, 10}}, 60, 40)},
                      EmptyCase{"ProfileInvertedRange", sceneOf({{50, 10}, {50.5f, 20}}, 51, 50, 1)}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
// A profile of Gaussian peaks on a grid of `step`.
SpectrumScene profile(float from, float to, float step, std::vector<std::pair<float, double>> maxima, int kind = 1) {
    std::vector<std::pair<float, double>> pts;
    // Adding a float step such as 0.1 gathers rounding errors, so the last point can miss `to`
    // slightly. Callers count the points they need instead of working the number out from the
    // range.
    for (float m = from; m <= to; m += step) {
        double a = 1;
        // Each maximum is narrow: 0.1 away it still has 82 percent of its height, 0.5 away under 1
        // percent. The base of 1 keeps every abundance above zero.
        for (const auto& [c, h] : maxima) a += h * std::exp(-(m - c) * (m - c) / 0.05);
        pts.push_back({m, a});
    }
    return sceneOf(pts, from, to, kind);
}
}  // namespace

TEST(ProfileTrace, IsOnePolylineThroughThePointsInRange) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    // The points run one mass beyond the display range on both sides, so the test also shows that
    // points outside it are left out of the polyline.
    SpectrumScene s = profile(99, 149, 0.1f, {{120, 1000}});
    s.lowerMass = 100;
    s.upperMass = 148;
    f.draw(s);
    const auto* trace = f.polyline();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->pen.color, kPeakBlue);
    // A profile gets one mass of room on the right, 48 + 1 = 49, where bars would get a tenth of
    // the range.
    EXPECT_FLOAT_EQ(f.plot.xScale, 919.0f / 49.0f);
    std::size_t inRange = 0;
    for (const auto& p : s.peaks) inRange += p.Mass >= 100 && p.Mass <= 148;
    EXPECT_EQ(trace->points.size(), inRange);
    // The x values must not go back, but equal neighbours pass, since two close points may share a
    // pixel.
    EXPECT_TRUE(std::is_sorted(trace->points.begin(), trace->points.end(),
                               [](auto a, auto b) { return a.x < b.x; }));
    const auto top = std::min_element(trace->points.begin(), trace->points.end(),
                                      [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(top->y, f.plot.plotTop);
    EXPECT_NEAR(f.plot.massAt(top->x), 120, 0.1);
    EXPECT_EQ(f.plot.peakX[0], 0);  // 99 lies below the range
}

TEST(ProfileTrace, ExpandedPointsAboveTheFrameAreMarked) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    f.props.expansion1Enabled = 1;
    f.props.expansion1Mass = "130";
    f.props.expansion1Factor = "10";
    f.props.expansion2Enabled = 1;  // a profile knows only the first expansion
    f.props.expansion2Mass = "101";
    f.props.expansion2Factor = "20";
    // From 130 on, the peak of 200 at 140 grows to about 2000 and leaves the frame. The peak of
    // 1000 at 120 lies before that mass. If the second expansion took effect from 101, it would
    // add carets near 120 and break the check against 139.
    f.draw(profile(100, 148, 0.1f, {{120, 1000}, {140, 200}}));
    EXPECT_NE(f.dc.findText(">X 10"), nullptr);
    EXPECT_EQ(f.dc.findText(">X 20"), nullptr);
    int carets = 0;
    for (const auto* t : f.dc.texts())
        if (t->text == "^") {
            ++carets;
            EXPECT_GT(f.plot.massAt(t->points[0].x), 139);
        }
    EXPECT_GT(carets, 0);
}

TEST(AbsorbanceTrace, RunsFromHighWavenumbersOnTheLeft) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    SpectrumScene s = profile(995, 4005, 5, {{1700, 1}, {2900, 0.5}}, 2);
    f.draw(s);
    const auto* trace = f.polyline();
    ASSERT_NE(trace, nullptr);
    // The 5 units on each side by which the document widened the range lie outside the frame.
    EXPECT_EQ(trace->points[1].x, f.plot.plotRight);  // 1000
    EXPECT_EQ(f.plot.xOf(4000), f.plot.plotLeft);
    // The points are stored by rising wavenumber, so x falls along the trace. Reading it backwards
    // must give rising x.
    EXPECT_TRUE(std::is_sorted(trace->points.rbegin(), trace->points.rend(),
                               [](auto a, auto b) { return a.x < b.x; }));
    // The axis runs the same way: 1000 at the right, 4000 at the left.
    const auto* low = f.dc.findText("1000");
    const auto* high = f.dc.findText("4000");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_GT(low->points[0].x, high->points[0].x);
    EXPECT_NEAR(low->points[0].x, f.plot.xOf(1000), 1);
    // Centred texts below the frame that hang from their top are the axis numbers. None may slip
    // out to the left of the frame, where the margin's wavenumbers would fall.
    for (const auto* t : f.dc.texts()) {
        if (t->vAlign == platform::VAlign::Top && t->hAlign == platform::HAlign::Center &&
            t->points[0].y > f.plot.plotBottom) {
            EXPECT_GE(t->points[0].x, f.plot.plotLeft) << t->text;
        }
    }
}

TEST(AbsorbanceTrace, RangeNoWiderThanTheMarginStillHasAScale) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    // The range is 10 wide and the two margins of 5 use all of it, so taking them off would leave
    // a width of 0 to divide by.
    SpectrumScene s = profile(1000, 1010, 1, {{1005, 1}}, 2);
    f.draw(s);
    EXPECT_TRUE(std::isfinite(f.plot.xScale));
    EXPECT_GT(f.plot.xScale, 0);
    const auto* trace = f.polyline();
    ASSERT_NE(trace, nullptr);
    for (const auto& p : trace->points) {
        EXPECT_GE(p.x, f.plot.plotLeft);
        EXPECT_LE(p.x, f.plot.plotRight);
    }
}

TEST(RealSpectrum, ChemStationScanOneShowsItsPeaksWithTheBasePeakAtFullHeight) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedRecordingUi ui;
    PlotFixture f;
    f.props.labelPeaks = 0;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.ReadScan(1), 0);
    const SpectrumScene s = specview::sceneOf(doc);
    ASSERT_GT(s.peaks.size(), 10u);
    f.draw(s);
    const auto lines = f.peakLines();
    // As many lines as peaks means that the range read with the scan leaves no peak out.
    EXPECT_EQ(lines.size(), s.peaks.size());
    const auto base = std::max_element(s.peaks.begin(), s.peaks.end(),
                                       [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    const std::size_t bi = static_cast<std::size_t>(base - s.peaks.begin());
    EXPECT_EQ(f.plot.peakY[bi], f.plot.plotTop);
    EXPECT_DOUBLE_EQ(s.basePeakAbundance, base->Abundance);
    for (std::size_t i = 0; i < s.peaks.size(); ++i) {
        // The mass is widened to double before the product, and the sum is cut to int once, at the
        // end. The test repeats that order because another one could differ by a pixel.
        EXPECT_EQ(f.plot.peakX[i], static_cast<int>(static_cast<double>(s.peaks[i].Mass) * f.plot.xScale + f.plot.xOrigin));
        EXPECT_GE(f.plot.peakY[i], f.plot.plotTop);
    }
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(f.plot.headerLines.at(0).rfind("Scan No : 1 ", 0), 0u);
}

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The cases hold plain numbers instead of a finished scene, because the test builds a new scene
// for each of the two intensity modes.
struct HostileCase {
    const char* name;
    std::vector<std::pair<float, double>> peaks;
    float lower, upper;
    int kind;
};
class HostileSpectrum : public ::testing::TestWithParam<HostileCase> {};
TEST_P(HostileSpectrum, DrawsWithinReachOfTheWindow) {
    const HostileCase& c = GetParam();
    for (bool absolute : {false, true}) {
        // Labels are switched on here, unlike in the tests above, so that label placement meets
        // the extreme values too.
        PlotFixture f({{"Spectrum Globals", {{"Label Peaks", "1"}}}});
        f.plot.absoluteIntensities = absolute;
        f.props.expansion1Enabled = 1;
        // These texts sit at or beyond the limits of a 32-bit int: the smallest value, the
        // largest, and 99999999999, which does not fit at all.
        f.props.expansion1Mass = "-2147483648";
        f.props.expansion1Factor = "2147483647";
        f.props.expansion2Enabled = 1;
        f.props.expansion2Mass = "99999999999";
        f.props.expansion2Factor = "3";
        SpectrumScene s = sceneOf(c.peaks, c.lower, c.upper, c.kind);
        f.draw(s);
        for (const auto& i : f.dc.items())
            for (const auto& p : i.points) {
                // The value is widened before abs, because the smallest int has no positive
                // counterpart. The bound lies below 2147483647, so a coordinate stuck at either
                // end of the int range fails.
                EXPECT_LE(std::abs(static_cast<long long>(p.x)), 2'000'000'000LL) << i.text;
                EXPECT_LE(std::abs(static_cast<long long>(p.y)), 2'000'000'000LL) << i.text;
            }
    }
}
// In the cases with huge masses the range spans 6e38, which is more than a float can hold, so a
// width computed in float becomes infinite.
INSTANTIATE_TEST_SUITE_P(
    Values, HostileSpectrum,
    ::testing::Values(
        HostileCase{"InfiniteAbundance", {{50, kInf}, {60, 10}}, 40, 70, 0},
        HostileCase{"NaNAbundance", {{50, kNaN}, {60, 10}}, 40, 70, 1},
        HostileCase{"NegativeAbundance", {{50, -1e300}, {60, 10}}, 40, 70, 0},
        HostileCase{"HugeMasses", {{3e38f, 10}, {-3e38f, 20}}, -3e38f, 3e38f, 0},
        HostileCase{"HugeProfileMasses", {{-3e38f, 20}, {3e38f, 10}}, -3e38f, 3e38f, 1},
        HostileCase{"NaNMass", {{std::numeric_limits<float>::quiet_NaN(), 10}, {60, 10}}, 40, 70, 2},
        HostileCase{"TinyAbundances", {{50, 1e-300}, {60, 2e-300}}, 40, 70, 1},
        HostileCase{"NaNRange", {{50, 10}}, std::numeric_limits<float>::quiet_NaN(), 70, 0},
        HostileCase{"WideRange", {{0, 10}}, -1e15f, 1e15f, 0}),
    [](const auto& i) { return std::string(i.param.name); });
