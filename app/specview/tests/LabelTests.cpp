#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "app/specview/tests/PlotFixture.h"

using namespace specview_test;
using Op = platform::RecordingCanvas::Op;

namespace {
// The box of a label as the canvas wrote it: centred on its x, standing on its y.
platform::Rect boxOf(const platform::RecordingCanvas::Item& t) {
    const int w = static_cast<int>(t.text.size()) * t.font.height * 6 / 10;
    const int x = t.points[0].x, y = t.points[0].y;
    return {x - (w + 1) / 2, y - t.font.height, x + (w + 1) / 2, y};
}
bool overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
void expectNoOverlap(const PlotFixture& f) {
    const auto labels = f.labelTexts();
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(boxOf(*labels[i]), boxOf(*labels[j])))
                << labels[i]->text << " at " << labels[i]->points[0].x << " and " << labels[j]->text << " at "
                << labels[j]->points[0].x;
}
}  // namespace

TEST(CentroidLabels, TallestOfCloseNeighboursIsLabelledAlone) {
    PlotFixture f;
    // The tall peak at 10 keeps 51 below the top of the frame; 50 and 52 stand so near in height
    // that their labels would cover 51's, so no later pass writes them either.
    f.draw(sceneOf({{10, 1000}, {50, 295}, {51, 300}, {52, 290}}, 0, 1000));
    ASSERT_EQ(f.labelStrings(), (std::vector<std::string>{"10", "51"}));
    const auto* l = f.labelTexts()[1];
    EXPECT_EQ(l->points[0], (platform::Point{f.plot.peakX[2], f.plot.peakY[2]}));
    EXPECT_EQ(l->hAlign, platform::HAlign::Center);
}

TEST(CentroidLabels, PeakNearTheTopGetsItsLabelDownLeftWithALeader) {
    PlotFixture f;
    f.draw(sceneOf({{100, 1000}, {300, 400}}, 0, 1000));
    const auto* l = f.labelTexts().at(0);
    EXPECT_EQ(l->text, "100");
    const int x = f.plot.peakX[0], y = f.plot.peakY[0];
    const int w = 3 * 16 * 6 / 10, h = 16;
    EXPECT_EQ(l->points[0], (platform::Point{x - w, y + 2 * h}));
    bool leader = false;
    for (const auto& i : f.dc.items())
        if (i.op == Op::Line && i.points[0] == platform::Point{x - 2, y + 1} &&
            i.points[1] == platform::Point{x - w, y + h})
            leader = true;
    EXPECT_TRUE(leader);
}

TEST(CentroidLabels, PeakJustAboveTheAxisGetsNoLabel) {
    PlotFixture f;
    // 779 pixels for 10000: a peak of 50 is 3 pixels high, less than a third of a label.
    f.draw(sceneOf({{100, 10000}, {600, 50}}, 0, 1000));
    EXPECT_EQ(f.labelStrings(), (std::vector<std::string>{"100"}));
}

TEST(CentroidLabels, ZoomedRangeLabelsTheFirstPeakInside) {
    PlotFixture f;
    SpectrumScene s = sceneOf({{99, 5000}, {100.2f, 400}, {101, 100}, {150, 300}, {160, 5000}}, 100, 150);
    s.massRange = {165, 95};
    f.draw(s);
    // 99 and 160 lie outside the display range: 100.2 is labelled beside the taller 99, while 150
    // meets the entry of 160 (0, 0), which counts as taller, and waits for the pass by intensity,
    // which labels it. 101's label, 13 pixels from 100.2, would stand across 100.2's taller line.
    EXPECT_EQ(f.labelStrings(), (std::vector<std::string>{"100", "150"}));
}

TEST(CentroidLabels, DecimalsFollowTheSettings) {
    PlotFixture f({{"Spectrum Globals", {{"Decimal Places", "2"}}}});
    f.draw(sceneOf({{100.257f, 10}}, 0, 200));
    EXPECT_EQ(f.labelStrings(), (std::vector<std::string>{"100.26"}));
}

TEST(CentroidLabels, SevenDecimalsWriteNoText) {
    PlotFixture f({{"Spectrum Globals", {{"Decimal Places", "7"}}}});
    f.draw(sceneOf({{100, 10}, {150, 5}}, 0, 200));
    for (const auto& s : f.labelStrings()) EXPECT_EQ(s, "");
    EXPECT_EQ(specview::massLabelText(100, 7), "");
    EXPECT_EQ(specview::massLabelText(100.4f, 0), "100");
}

TEST(CentroidLabels, OffWhenNeitherTheDocumentNorTheSettingsAskForThem) {
    PlotFixture f;
    f.props.labelPeaks = 0;
    f.draw(sceneOf({{100, 10}}, 0, 200));
    EXPECT_TRUE(f.labelTexts().empty());
    PlotFixture g({{"Spectrum Globals", {{"Label Peaks", "1"}}}});
    g.props.labelPeaks = 0;
    g.draw(sceneOf({{100, 10}}, 0, 200));
    EXPECT_EQ(g.labelTexts().size(), 1u);
}

TEST(ProfileLabels, FlatProfileBelowTheThresholdGetsNone) {
    PlotFixture f;
    std::vector<std::pair<float, double>> pts{{100, 10000}};  // the spike that sets the scale
    for (int i = 1; i < 400; ++i) pts.push_back({100 + i * 0.1f, 100 + (i % 2)});
    f.draw(sceneOf(pts, 100, 140, 1));
    EXPECT_NE(f.polyline(), nullptr);
    EXPECT_EQ(f.labelStrings(), std::vector<std::string>{"100"});  // none on the flat profile
}

TEST(ProfileLabels, EqualHeightsInSuccessiveWindowsGetOneLabel) {
    PlotFixture f;
    // A tall point sets the scale; the plateau a mass after it, between two dips, spans many
    // label widths at one height: it is one peak.
    std::vector<std::pair<float, double>> pts{{100, 1}, {100.1f, 2000}};
    for (int i = 2; i < 299; ++i) pts.push_back({100 + i * 0.1f, i <= 10 ? 1 : 1000});
    pts.push_back({129.9f, 1});
    f.draw(sceneOf(pts, 100, 130, 1));
    const auto labels = f.labelTexts();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->points[0].y, f.plot.plotTop + 2 * 16);  // the tall point, below its leader
    EXPECT_EQ(labels[1]->points[0].y, static_cast<int>(f.plot.plotBottom - 1000.0 * f.plot.yScale));
}

TEST(ProfileLabels, EachMaximumGetsItsLabel) {
    PlotFixture f;
    std::vector<std::pair<float, double>> pts;
    for (float m = 100; m <= 200; m += 0.05f) {
        double a = 1;
        for (const auto& [c, h] : std::vector<std::pair<float, double>>{{120, 1000}, {160, 500}, {190, 700}})
            a += h * std::exp(-(m - c) * (m - c) / 0.02);
        pts.push_back({m, a});
    }
    f.draw(sceneOf(pts, 100, 200, 1));
    const auto labels = f.labelStrings();
    for (const char* want : {"120", "160", "190"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
    expectNoOverlap(f);
}

TEST(ProfileLabels, AbsorbanceLabelsRunAcrossTheReversedAxis) {
    PlotFixture f;
    std::vector<std::pair<float, double>> pts;
    for (float m = 996; m <= 4004; m += 2) {
        double a = 0.01;
        for (const auto& [c, h] : std::vector<std::pair<float, double>>{{1700, 1}, {2900, 0.6}})
            a += h * std::exp(-(m - c) * (m - c) / 200);
        pts.push_back({m, a});
    }
    f.draw(sceneOf(pts, 996, 4004, 2));
    const auto labels = f.labelStrings();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "1700"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "2900"), labels.end());
    expectNoOverlap(f);
}

bool labelled(const PlotFixture& f, const std::string& text) {
    const auto l = f.labelStrings();
    return std::find(l.begin(), l.end(), text) != l.end();
}

TEST(CentroidLabels, BasePeakKeepsItsLabelWhereASmallerPeaksWouldCoverIt) {
    PlotFixture f;
    // 0 to 200 on 936 pixels: 4.25 pixels a unit, labels 29 wide. The base peak's label goes down
    // left of it, where the label of the 95 % peak at 90 would stand first; 97.5 parts them so 90
    // is labelled by the left-to-right pass.
    f.draw(sceneOf({{90, 950}, {97.5f, 50}, {100, 1000}}, 0, 200));
    EXPECT_TRUE(labelled(f, "100"));
    EXPECT_FALSE(labelled(f, "90"));
    expectNoOverlap(f);
}

TEST(CentroidLabels, MajorIonAfterACrowdOfSmallOnesIsLabelledByIntensity) {
    PlotFixture f;
    // Forty 1 % peaks a fiftieth of a unit apart: the left-to-right pass passes over the 80 % ion
    // within a label's width of them; the small ones are not labelled, as their labels would
    // stand across its line.
    std::vector<std::pair<float, double>> peaks;
    for (int i = 0; i < 40; ++i) peaks.push_back({100 + i * 0.02f, 10});
    peaks.push_back({101.2f, 800});
    peaks.push_back({300, 1000});
    f.draw(sceneOf(peaks, 0, 400));
    EXPECT_FALSE(labelled(f, "100"));
    EXPECT_TRUE(labelled(f, "101"));
    EXPECT_TRUE(labelled(f, "300"));
    expectNoOverlap(f);
}

TEST(CentroidLabels, MaldiMassesKeepTheBasePeakLabelledAndNoLabelsCovered) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(0, 1);
    std::vector<std::pair<float, double>> peaks;
    for (float m = 1000; m < 10000; m += 3.7f) peaks.push_back({m, std::pow(height(random), 8) * 900});
    peaks.push_back({5432.5f, 1000});
    std::sort(peaks.begin(), peaks.end());
    for (platform::Rect page : {platform::Rect{0, 0, 1000, 800}, platform::Rect{0, 0, 800, 600}}) {
        PlotFixture f({}, page);
        f.draw(sceneOf(peaks, 1000, 10000));
        EXPECT_TRUE(labelled(f, "5433") || labelled(f, "5432"));
        expectNoOverlap(f);
    }
}

class LabelsNeverOverlap : public ::testing::TestWithParam<int> {};
TEST_P(LabelsNeverOverlap, OnCrowdedSpectraOfEveryKind) {
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    const int kind = GetParam() % 3;
    for (const char* decimals : {"0", "3"}) {
        PlotFixture f({{"Spectrum Globals", {{"Decimal Places", decimals}}}},
                      {0, 0, 300 + 100 * (GetParam() % 7), 400});
        std::vector<std::pair<float, double>> pts;
        std::uniform_real_distribution<double> height(0, 1000);
        const float step = kind == 0 ? 0.7f : 0.05f;
        for (float m = 50; m < 400; m += step) pts.push_back({m, std::pow(height(random) / 1000, 6) * 1000});
        f.draw(sceneOf(pts, 50, 400, kind));
        EXPECT_FALSE(f.labelTexts().empty());
        expectNoOverlap(f);
    }
}
INSTANTIATE_TEST_SUITE_P(Seeds, LabelsNeverOverlap, ::testing::Range(1, 13));

namespace {
// A sampled profile: Gaussian peaks (centre, height, width in m/z) over a small baseline, one
// point every `step`, each centre on a sample.
std::vector<std::pair<float, double>> profileOf(float from, float to, float step,
                                                const std::vector<std::tuple<float, double, double>>& peaks) {
    std::vector<std::pair<float, double>> pts;
    const int count = static_cast<int>(std::lround((to - from) / step));
    for (int k = 0; k <= count; ++k) {
        const float m = from + static_cast<float>(k) * step;
        double a = 2;
        for (const auto& [c, h, width] : peaks) a += h * std::exp(-(m - c) * (m - c) / (2 * width * width));
        pts.push_back({m, a});
    }
    return pts;
}
// The index of the tallest point within `half` m/z of `centre`.
std::size_t apexNear(const std::vector<std::pair<float, double>>& pts, float centre, float half) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (std::abs(pts[i].first - centre) <= half && pts[i].second > pts[best].second) best = i;
    return best;
}
}  // namespace

// An accurate-mass TOF profile: each peak gets one label, at its apex, with the decimals the
// preferences ask for (not at the point where the trace first rises over the threshold too).
TEST(ProfileLabels, EachPeakIsLabelledOnceAtItsApexWithThePreferencesDecimals) {
    for (const char* decimals : {"4", "0"}) {
        SCOPED_TRACE(decimals);
        PlotFixture f({{"Spectrum Globals", {{"Decimal Places", decimals}}}});
        // Centres on the sampling grid, so each apex is a peak's accurate mass.
        const std::vector<std::tuple<float, double, double>> peaks = {
            {281.052f, 1000, 0.012}, {288.054f, 180, 0.012}, {295.124f, 600, 0.012}, {310.2f, 350, 0.012}};
        const auto pts = profileOf(275, 315, 0.002f, peaks);
        f.draw(sceneOf(pts, 275, 315, 1));
        auto labels = f.labelTexts();
        ASSERT_EQ(labels.size(), peaks.size()) << ::testing::PrintToString(f.labelStrings());
        // Written tallest first; read from left to right.
        std::sort(labels.begin(), labels.end(), [](auto a, auto b) { return a->points[0].x < b->points[0].x; });
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            const std::size_t apex = apexNear(pts, std::get<0>(peaks[k]), 0.05f);
            EXPECT_EQ(labels[k]->text, specview::massLabelText(pts[apex].first, std::atoi(decimals)));
            // Standing on the apex, or down to its left with a leader where the apex nears the top.
            EXPECT_LE(std::abs(labels[k]->points[0].x - f.plot.peakX[apex]), boxOf(*labels[k]).right - boxOf(*labels[k]).left);
        }
        if (*decimals == '4') {
            EXPECT_EQ(labels[0]->text, "281.0520");
        }
    }
}

// A MALDI profile read as centroid sticks (mzXML says nothing of its kind): a peak of many
// points is one peak, labelled once at its apex, never a stack of labels up its flanks.
TEST(CentroidLabels, AProfileDrawnAsSticksIsLabelledOncePerPeak) {
    for (platform::Rect page : {platform::Rect{0, 0, 1000, 800}, platform::Rect{0, 0, 1600, 1000}}) {
        PlotFixture f({}, page);
        const std::vector<std::tuple<float, double, double>> peaks = {
            {1296.68f, 1000, 0.6}, {1570.67f, 700, 0.7}, {2093.08f, 450, 0.9}, {2465.19f, 300, 1.0}};
        const auto pts = profileOf(1200, 2600, 0.05f, peaks);
        f.draw(sceneOf(pts, 1200, 2600, 0));
        auto labels = f.labelStrings();
        std::vector<std::string> apexes;
        for (const auto& peak : peaks)
            apexes.push_back(specview::massLabelText(pts[apexNear(pts, std::get<0>(peak), 3)].first, 0));
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, apexes);
        // Zoomed in on one peak, which now spans many label widths: still one label, at its apex.
        f.draw(sceneOf(pts, 1290, 1303, 0));
        EXPECT_EQ(f.labelStrings(), (std::vector<std::string>{
                                        specview::massLabelText(pts[apexNear(pts, 1296.68f, 3)].first, 0)}));
    }
}

// A peak at the left edge of the frame has its label moved right, clear of the intensity axis's
// numbers left of the frame.
TEST(CentroidLabels, ALabelAtTheLeftEdgeStaysInsideTheFrame) {
    for (int kind : {0, 1}) {
        PlotFixture f({{"Spectrum Globals", {{"Decimal Places", "3"}}}});
        std::vector<std::pair<float, double>> pts = {{100.5f, 600}, {150, 1000}, {199.9f, 10}};
        if (kind == 1) pts = profileOf(100, 200, 0.05f, {{100.5f, 600, 0.2}, {150, 1000, 0.2}});
        f.draw(sceneOf(pts, 100, 200, kind));
        const auto labels = f.labelTexts();
        ASSERT_FALSE(labels.empty());
        for (const auto* l : labels) EXPECT_GT(boxOf(*l).left, f.plot.plotLeft) << l->text << " kind " << kind;
        EXPECT_TRUE(labelled(f, "100.500")) << kind;
    }
}

// A peak at the right edge of a zoom had its label centred on the frame's edge, half of it beyond;
// and a peak whose top stood one label height below the frame had its label standing on the top
// line. Every label lies inside the frame, clear of its lines.
TEST(PeakLabels, StayInsideTheFrameAtTheRightAndTopEdges) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        PlotFixture f;  // the frame from x 71 to 990
        f.props.lowMassEnabled = f.props.highMassEnabled = 1;
        // Zoomed to 120 to 140: 140 stands on the right edge, 120 (the tallest) on the left.
        std::vector<std::pair<float, double>> pts = {{120, 1000}, {130, 300}, {140, 600}};
        if (kind == 1) pts = profileOf(119, 141, 0.05f, {{120, 1000, 0.2}, {130, 300, 0.2}, {140, 600, 0.2}});
        f.draw(sceneOf(pts, 120, 140, kind));
        const auto& p = f.plot;
        ASSERT_GE(p.xOf(140), 989);
        ASSERT_TRUE(labelled(f, "140"));
        for (const auto& l : p.labels) {
            EXPECT_GT(l.box.left, p.plotLeft) << l.text;
            EXPECT_LT(l.box.right, p.plotRight) << l.text;
            EXPECT_GT(l.box.top, p.plotTop) << l.text;
        }
        // A peak whose top stands exactly one label height (16) below the frame's top: its label
        // would stand on the top line, so it goes down to the left with a leader.
        const int H = p.plotBottom - p.plotTop;
        const double a = 1000.0 * (H - 16.5) / H;  // y = 779 - H x a / 1000 = plotTop + 16.5
        pts = {{120, 1000}, {130, a}};
        if (kind == 1) pts = profileOf(119, 141, 0.05f, {{120, 998, 0.2}, {130, a - 2, 0.2}});  // on a baseline of 2
        f.draw(sceneOf(pts, 120, 140, kind));
        const std::size_t top = kind == 0 ? 1 : apexNear(pts, 130, 0.1f);
        ASSERT_EQ(p.peakY[top], p.plotTop + 16);
        ASSERT_TRUE(labelled(f, "130"));
        for (const auto& l : p.labels) EXPECT_GT(l.box.top, p.plotTop) << l.text;
    }
}

// An mzXML scan is a profile stored as points, drawn as sticks 0.4 apart. Zoomed in, each point
// stood clear of the last label, so the flanks and the ripple of the tops were labelled too
// ("4209, 4209, 4210, 4210, ..."). Each peak is labelled once, at its apex, zoomed or not.
TEST(PeakLabels, AProfileStoredAsPointsIsLabelledOnceAPeakZoomedOrNot) {
    // 5001 points from 3000 to 5000, a small baseline, every other point 2 % up or down, and two
    // isotope clusters whose apexes stand on points: 4209.2 (3000), 4210.4 (2400), 4211.6 (1200),
    // and a small one at 4400 (150) and 4401.2 (100).
    std::vector<std::pair<float, double>> pts;
    for (int k = 0; k <= 5000; ++k) {
        const double m = 3000 + 0.4 * k;
        double a = 20;
        for (const auto& [c, h] : {std::pair{4209.2, 3000.0}, {4210.4, 2400.0}, {4211.6, 1200.0}, {4400.0, 150.0},
                                   {4401.2, 100.0}})
            a += h * std::exp(-(m - c) * (m - c) / (2 * 0.3 * 0.3));
        pts.push_back({static_cast<float>(m), a * (k % 2 ? 1.02 : 0.98)});
    }
    struct Zoom {
        float lower, upper;
        std::vector<std::string> labels;
    };
    const Zoom zooms[] = {
        {4192, 4225, {"4209", "4210", "4212"}},
        {4207, 4214, {"4209", "4210", "4212"}},
        {4208.5f, 4210.5f, {"4209", "4210"}},
        {3000, 5000, {"4209", "4400"}},  // each cluster within two pixels
        // The baseline stands well above the axis here (20 of 170), but its ripple is no peak.
        {4390, 4420, {"4400", "4401"}},
    };
    for (const Zoom& z : zooms) {
        PlotFixture f({}, {0, 0, 1366, 700});
        f.props.lowMassEnabled = f.props.highMassEnabled = z.lower > 3000;
        SpectrumScene s = sceneOf(pts, z.lower, z.upper, 0);
        s.massRange = {5005, 2995};
        f.draw(s);
        auto labels = f.labelStrings();
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, z.labels) << z.lower << " to " << z.upper;
    }
}
