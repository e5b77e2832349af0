// The plot's axis, label and scale rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/chromview/ChromAxes.h"
#include "app/chromview/ChromPrint.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Canvas.h"
#include "platform/Profile.h"

using namespace chromview;

TEST(TimeAxis, HalfMinuteLabelsReadMinutesAndPaddedSeconds) {
    std::vector<std::string> labels;
    for (int k = 0; k < 4; ++k) labels.push_back(timeAxisLabel(k * 0.5, 0.5, false, 2));
    EXPECT_EQ(labels, (std::vector<std::string>{"0: 0", "0:30", "1: 0", "1:30"}));
}

TEST(TimeAxis, TenthMinuteTicksNeverReadSixtySeconds) {
    // Ticks added up in tenths land a hair below whole minutes; they still read as the whole minute.
    EXPECT_EQ(timeAxisLabel(0.1 * 10, 0.1, false, 2), "1: 0");
    EXPECT_EQ(timeAxisLabel(0.99999999999, 0.1, false, 2), "1: 0");
    EXPECT_EQ(timeAxisLabel(2.0, 0.01, false, 2), "2:0.00");
}

TEST(TimeAxis, DecimalMinutesFollowTheDecimalPlaces) {
    EXPECT_EQ(timeAxisLabel(1.5, 0.5, true, 0), "   2");
    EXPECT_EQ(timeAxisLabel(1.5, 0.5, true, 2), "1.50");
    EXPECT_EQ(timeAxisLabel(1.5, 0.5, true, 5), "");
}

TEST(TimeAxis, IntervalGrowsWithLabelHeightAgainstPixelsPerMinute) {
    EXPECT_EQ(timeAxisInterval(12, 10), 10);
    EXPECT_EQ(timeAxisInterval(12, 20), 5);
    EXPECT_EQ(timeAxisInterval(12, 40), 2);
    EXPECT_EQ(timeAxisInterval(12, 90), 1);
    EXPECT_EQ(timeAxisInterval(12, 200), 0.5);
    EXPECT_EQ(timeAxisInterval(12, 500), 0.2);
    EXPECT_EQ(timeAxisInterval(12, 2000), 0.1);
    EXPECT_EQ(timeAxisInterval(12, 3000), 0.01);
}

TEST(ScanTimeLabel, MinutesAndTwoDigitSeconds) {
    EXPECT_EQ(scanTimeLabel(12 * 60000 + 5000, false, 2), "12:05");
    EXPECT_EQ(scanTimeLabel(90000, true, 1), "1.5");
}

struct StepCase {
    int scans;
    int step;
};
class ScanAxisStep : public ::testing::TestWithParam<StepCase> {};
TEST_P(ScanAxisStep, LabelsEveryStep) { EXPECT_EQ(scanAxisStep(GetParam().scans), GetParam().step); }
INSTANTIATE_TEST_SUITE_P(Ranges, ScanAxisStep,
                         ::testing::Values(StepCase{90, 10}, StepCase{99, 10}, StepCase{100, 50}, StepCase{600, 100},
                                           StepCase{3999, 500}, StepCase{5000, 2000}));

TEST(AbsoluteAxis, StepDependsOnHowManyLabelsFit) {
    EXPECT_DOUBLE_EQ(absoluteAxisStep(10, 2'500'000), 1'000'000);
    EXPECT_DOUBLE_EQ(absoluteAxisStep(30, 2'500'000), 100'000);
    EXPECT_DOUBLE_EQ(absoluteAxisStep(10, 0.05), 0.1);
    EXPECT_DOUBLE_EQ(absoluteAxisStep(0, 1000), 1000);  // no room for labels still ends
}

// A decade step that would label 1.9M once ("1M") where twelve labels fit is split.
TEST(AbsoluteAxis, ALoneLabelIsSplitWhereMoreFit) {
    EXPECT_DOUBLE_EQ(absoluteAxisStep(12, 1'900'000), 200'000);
    EXPECT_DOUBLE_EQ(absoluteAxisStep(4, 1'900'000), 500'000);
    EXPECT_DOUBLE_EQ(absoluteAxisStep(2, 1'900'000), 1'000'000);  // no room for more
    EXPECT_DOUBLE_EQ(absoluteAxisStep(10, 2'500'000), 1'000'000);  // two labels stay as they are
}

// A short window over a run topping at 78K reached the step 100K and wrote no label.
TEST(AbsoluteAxis, AWindowTooShortForItsDecadeStillWritesLabels) {
    EXPECT_DOUBLE_EQ(absoluteAxisStep(7.4, 78'000), 20'000);  // 20K, 40K, 60K
    EXPECT_DOUBLE_EQ(absoluteAxisStep(1, 78'000), 50'000);    // room for one: 50K
    EXPECT_DOUBLE_EQ(absoluteAxisStep(0.3, 78'000), 100'000);  // room for none
}

TEST(AbsoluteAxis, LabelsFoldZerosIntoKMG) {
    EXPECT_EQ(intensityLabel(2000), "2K");
    EXPECT_EQ(intensityLabel(1'500'000), "1500K");
    EXPECT_EQ(intensityLabel(12'000'000), "12M");
    EXPECT_EQ(intensityLabel(100'000), "100K");
    EXPECT_EQ(intensityLabel(1'000'000), "1M");
    EXPECT_EQ(intensityLabel(2'000'000'000), "2G");
    EXPECT_EQ(intensityLabel(250), " 250");
}

TEST(RelativeAxis, PercentStepsFollowTheZoom) {
    const auto five = relativeAxisRule(0.5);  // 5 % of the full maximum
    EXPECT_DOUBLE_EQ(five.intervals, 5);
    EXPECT_EQ(five.labelStep, 1);
    EXPECT_EQ(relativeAxisRule(0.1).labelStep, 0);  // 1 %: ticks without labels
    EXPECT_EQ(relativeAxisRule(1.5).labelStep, 2);
    EXPECT_EQ(relativeAxisRule(10).labelStep, 10);
    EXPECT_DOUBLE_EQ(relativeAxisRule(10).intervals, 10);
}

TEST(Scales, EmptyRangesKeepNoScales) {
    const std::vector<std::uint32_t> times{0, 1000, 2000, 0};
    EXPECT_FALSE(computeScales({}, 0, 0, 100, 0, times, 0));
    EXPECT_FALSE(computeScales({}, 0, 3, 100, 100, times, 0));
}

TEST(Scales, ScansSharingOneTimeGiveAFiniteTimeScale) {
    const std::vector<std::uint32_t> times{500, 500, 500, 0};
    const auto s = computeScales({50, 450, 1, 220}, 0, 3, 100, 0, times, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->time, 0.0);
    EXPECT_FLOAT_EQ(s->scan, 400.0f / 3);
}

TEST(Scales, StackedOffsetTakesItsShareOfThePlotHeight) {
    const std::vector<std::uint32_t> times{0, 1000, 2000, 0};
    const auto s = computeScales({50, 450, 20, 220}, 0, 3, 1000, 0, times, 20);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->intensity, 200 * 0.8f / 1000);
    EXPECT_DOUBLE_EQ(s->time, 400.0 / 2000);
}

TEST(Scales, OffsetsOfAHundredPercentOrMoreStayDrawable) {
    const std::vector<std::uint32_t> times{0, 1000, 2000, 0};
    for (int percent : {100, 150}) {
        const auto s = computeScales({50, 450, 20, 220}, 0, 3, 1000, 0, times, percent);
        ASSERT_TRUE(s);
        EXPECT_GT(s->intensity, 0) << percent;
    }
    EXPECT_LT(stackFraction(100), 1.0);
}

TEST(Layout, LeavesRoomForLabelsTitlesAndHeaderLines) {
    platform::RecordingCanvas dc;
    ChromGlobalStructure settings;
    settings.AbsoluteIntensities = true;
    settings.IncludeFile = true;
    settings.IncludeTitle = true;
    settings.IncludeDate = true;
    const PlotEdges p = layoutPlot(dc, 800, 600, settings);
    // System font: 16 high. The upright title 5 pixels in, a blank (9.6), "22221" (5 x 9.6) and
    // the labels' tick (16 / 3).
    EXPECT_EQ(p.left, 5 + 16 + 9 + 48 + 5);
    EXPECT_EQ(p.right, 760);
    EXPECT_EQ(p.bottom, 600 - 16 - 5);
    EXPECT_EQ(p.top, 1 + 14 * 2);
}

TEST(Scales, AStackOfFourTracesTakesItsWholeHeight) {
    // Four traces 20 % apart: the top one is lifted 3 x 0.2 / 0.8 = 0.75 of the range, so the plot
    // holds 1.75 ranges; two traces keep the plain share (a 0.25 lift in 0.8 of the plot).
    const std::vector<std::uint32_t> times{0, 1000, 2000, 0};
    const auto four = computeScales({50, 450, 20, 220}, 0, 3, 1000, 0, times, 20, 4);
    ASSERT_TRUE(four);
    EXPECT_FLOAT_EQ(four->intensity, static_cast<float>(200 / 1.75 / 1000));
    const auto two = computeScales({50, 450, 20, 220}, 0, 3, 1000, 0, times, 20, 2);
    ASSERT_TRUE(two);
    EXPECT_FLOAT_EQ(two->intensity, 200 * 0.8f / 1000);
}

// The title block above the plot: a long run title or file name stops short of the date on its row
// and of the plot's right edge, where the traces' legends stand, instead of running under them.
TEST(TitleBlock, LongLinesStopShortOfTheDateAndTheLegends) {
    platform::RecordingCanvas dc;
    ChromGlobalStructure settings;
    settings.IncludeFile = true;
    settings.IncludeTitle = true;
    settings.IncludeDate = true;
    settings.IncludeMethod = true;
    FakeReader reader({scanOf(1000, {{50, 10}}), scanOf(2000, {{50, 20}})}, "run.ms");
    reader.RunTitle = std::string(120, 'T');
    reader.DateInjected = "12 Dec 2026 09:30";
    reader.MethodFile = "SCAN.M";
    reader.ReadTic();
    AxisFrame f;
    f.plot = {60, 460, 60, 300};
    f.firstScan = 1;
    f.lastScan = 2;
    f.topIntensity = 20;
    f.scanScale = 1;
    f.intensityScale = 1;
    f.reader = &reader;
    f.title = "/a/very/long/folder/of/runs/" + std::string(80, 'x') + ".D";
    drawRunAxis(dc, f, settings);
    std::vector<const platform::RecordingCanvas::Item*> above;
    for (const auto& i : dc.items())
        if (i.op == platform::RecordingCanvas::Op::Text && i.points[0].y < f.plot.top) above.push_back(&i);
    ASSERT_EQ(above.size(), 4u);
    // The recording canvas measures a character as 0.6 of the font's height.
    const auto width = [](const platform::RecordingCanvas::Item& i) {
        return static_cast<int>(i.text.size()) * i.font.height * 6 / 10;
    };
    for (const auto* i : above) {
        EXPECT_LE(i->points[0].x + width(*i), f.plot.right) << i->text;
        EXPECT_GE(i->points[0].x, f.plot.left) << i->text;
        for (const auto* j : above) {
            if (i != j && i->points[0].y == j->points[0].y) {
                EXPECT_TRUE(i->points[0].x + width(*i) < j->points[0].x || j->points[0].x + width(*j) < i->points[0].x)
                    << i->text << " meets " << j->text;
            }
        }
    }
}

// --- the upright title and the labels --------------------------------------------------------------

namespace {

// Where a text the axis drew stands: an upright one reads upwards, its top edge on x, centred on y.
platform::Rect areaOf(platform::RecordingCanvas& dc, const platform::RecordingCanvas::Item& text) {
    dc.setFont(text.font);
    const platform::Size e = dc.textExtent(text.text);
    const platform::Point at = text.points.front();
    if (text.font.escapement == 900) return {at.x, at.y - e.cx / 2, at.x + e.cy, at.y + e.cx / 2};
    const int left = text.hAlign == platform::HAlign::Right ? at.x - e.cx : at.x;
    return {left, at.y, left + e.cx, at.y + e.cy};
}

bool overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct TitleCase {
    const char* name;
    bool absolute;
    IntensitySpan span;
};

class TitleAndLabels : public ::testing::TestWithParam<TitleCase> {};

}  // namespace

// The title "Total Ion Current" stood over labels such as 300K and 400K: the plot left room for its
// height and for "22221", but the title is drawn 5 pixels in and a label may be wider.
TEST_P(TitleAndLabels, TheUprightTitleStandsAtTheLeftEdgeClearOfEveryLabelInTheWindowAndOnPaper) {
    platform::ScopedMemoryProfile profile;
    ChromGlobalStructure settings;
    settings.LoadFonts();
    settings.UseScreenFonts();
    settings.AbsoluteIntensities = GetParam().absolute;
    const IntensitySpan span = GetParam().span;
    for (const bool paper : {false, true}) {
        // A window 1000 x 1100 with the screen fonts, a page at 600 dots an inch with its own.
        platform::RecordingCanvas dc = paper ? platform::RecordingCanvas{{0, 0, 4960, 7015}, true}
                                             : platform::RecordingCanvas{{0, 0, 1000, 1100}};
        if (paper) settings.MakePrinterFonts(600);
        AxisFrame f;
        f.originX = paper ? 100 : 0;
        f.plot = paper ? PrintPlotEdges(dc, {100, 50, 4800, 6900}, settings, span)
                       : layoutPlot(dc, 1000, 1100, settings, span);
        f.topIntensity = span.top;
        f.bottomIntensity = span.bottom;
        f.fullTopIntensity = span.fullTop;
        f.intensityScale = static_cast<float>((f.plot.bottom - f.plot.top) / (span.top - span.bottom));
        drawIntensityAxis(dc, f, settings);
        const auto texts = dc.texts();
        const auto title = std::find_if(texts.begin(), texts.end(), [](auto* t) { return t->font.escapement == 900; });
        ASSERT_NE(title, texts.end()) << GetParam().name;
        EXPECT_EQ((*title)->text, "Total Ion Current");
        const platform::Rect titleArea = areaOf(dc, **title);
        EXPECT_EQ(titleArea.left, f.originX + 5) << GetParam().name;
        int labels = 0;
        for (const auto* t : texts) {
            if (t == *title) continue;
            ++labels;
            const platform::Rect label = areaOf(dc, *t);
            EXPECT_FALSE(overlap(titleArea, label)) << GetParam().name << (paper ? " on paper: " : ": ") << t->text
                                                     << " from x " << label.left << ", the title to x " << titleArea.right;
            EXPECT_LE(label.right, f.plot.left) << t->text;
        }
        EXPECT_GT(labels, 2) << GetParam().name;
    }
    settings.UseScreenFonts();
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TitleAndLabels,
    ::testing::Values(TitleCase{"hundreds of thousands up to 2400K", true, {0, 2.5e6, 2.5e6}},
                      TitleCase{"the largest total of a real run", true, {0, 40970657792.0, 40970657792.0}},
                      TitleCase{"a zoom high up, labels of six characters", true, {1.0e10, 1.1e10, 4.1e10}},
                      TitleCase{"percents up to 100", false, {0, 1000, 1000}}),
    [](const auto& i) {
        std::string name = i.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                        '_');
        return name;
    });
