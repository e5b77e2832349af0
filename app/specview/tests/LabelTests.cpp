#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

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
    // which labels it and then 101.
    EXPECT_EQ(f.labelStrings(), (std::vector<std::string>{"100", "150", "101"}));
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
    std::vector<std::pair<float, double>> pts{{100, 10000}};  // the first point is never a window's maximum
    for (int i = 1; i < 400; ++i) pts.push_back({100 + i * 0.1f, 100 + (i % 2)});
    f.draw(sceneOf(pts, 100, 140, 1));
    EXPECT_NE(f.polyline(), nullptr);
    EXPECT_TRUE(f.labelTexts().empty());
}

TEST(ProfileLabels, EqualHeightsInSuccessiveWindowsGetOneLabel) {
    PlotFixture f;
    // A tall point sets the scale; the plateau after it spans many label widths at one height.
    std::vector<std::pair<float, double>> pts{{100, 1}, {100.1f, 2000}};
    for (int i = 2; i < 300; ++i) pts.push_back({100 + i * 0.1f, 1000});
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
    // Forty 1 % peaks a fiftieth of a unit apart: the left-to-right pass labels the first and then
    // passes over the 80 % ion within a label's width of it, whose label stands far above.
    std::vector<std::pair<float, double>> peaks;
    for (int i = 0; i < 40; ++i) peaks.push_back({100 + i * 0.02f, 10});
    peaks.push_back({101.2f, 800});
    peaks.push_back({300, 1000});
    f.draw(sceneOf(peaks, 0, 400));
    EXPECT_TRUE(labelled(f, "100"));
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
