/*
 * Checks the mass and intensity axes by reading back the texts, points and lines that a recording
 * canvas collected. Most tests bind a scene, set the frame edges by hand and call one axis
 * routine, so the expected labels follow from known pixels; the title test runs a whole drawing
 * instead, to include the layout. The rules for steps, label texts and dropped labels are also
 * tested directly as plain functions. Overlap is judged on boxes computed from the font height,
 * which must agree with the canvas's own text measure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/specview/tests/PlotFixture.h"

using namespace specview_test;
using platform::HAlign;
using platform::VAlign;
using Op = platform::RecordingCanvas::Op;

namespace {
// Pixels, y growing downwards; the tests fill it by position, so the order of the fields matters.
struct Edges {
    int left, top, right, bottom;
};

// Binds `scene` and sets the frame edges by hand, as the print routine does.
void frame(PlotFixture& f, const SpectrumScene& scene, Edges e) {
    // Binding gives the plot its canvas, scene, properties and settings; the axis routines are
    // then called without a layout pass, so the edges set below are the ones they work with.
    f.plot.bind(f.dc, scene, f.props, f.settings);
    f.plot.plotLeft = e.left;
    f.plot.plotTop = e.top;
    f.plot.plotRight = e.right;
    f.plot.plotBottom = e.bottom;
}

std::vector<const platform::RecordingCanvas::Item*> textsAlignedItems(const platform::RecordingCanvas& dc, HAlign h,
                                                                      VAlign v) {
    // The pointers lead into the canvas's own items, so use them before the canvas is cleared or
    // drawn on again. Turned texts are left out by the escapement test, which keeps the upright
    // labels apart from the intensity title.
    std::vector<const platform::RecordingCanvas::Item*> out;
    for (const auto& i : dc.items())
        if (i.op == Op::Text && i.hAlign == h && i.vAlign == v && i.font.escapement == 0) out.push_back(&i);
    return out;
}

std::vector<std::string> textsAligned(const platform::RecordingCanvas& dc, HAlign h, VAlign v) {
    std::vector<std::string> out;
    for (const auto* i : textsAlignedItems(dc, h, v)) out.push_back(i->text);
    return out;
}
}  // namespace

// A displayed mass width and the distance between labelled masses expected for it.
struct StepCase {
    double width, step;
};
class MassAxisStep : public ::testing::TestWithParam<StepCase> {};
TEST_P(MassAxisStep, FollowsTheDisplayWidth) { EXPECT_DOUBLE_EQ(specview::majorMassStep(GetParam().width), GetParam().step); }
// Several widths stand close to either side of a change of step: 10.9 still takes 1 and 11 takes
// 2, 48 takes 5 and 51 takes 10. The expected steps are 1, 2 or 5 times a power of ten.
INSTANTIATE_TEST_SUITE_P(Widths, MassAxisStep,
                         ::testing::Values(StepCase{1.5, 0.1}, StepCase{2, 1}, StepCase{10.9, 1}, StepCase{11, 2},
                                           StepCase{48, 5}, StepCase{51, 10}, StepCase{109, 10}, StepCase{200, 20},
                                           StepCase{415.3, 50}, StepCase{1000, 100}, StepCase{1500, 500},
                                           StepCase{4009, 500}, StepCase{5000, 1000}, StepCase{20000, 5000},
                                           StepCase{60000, 10000}));

TEST(MassAxis, LabelsTheMajorStepsInsideAndRightOfTheFrame) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{100, 10}}, 40.3f, 455.6f);
    frame(f, scene, {60, 20, 990, 700});
    const double W = 455.6 - 40.3;
    // The scale leaves a margin of one unit per ten masses: 415.3 + trunc(41.53) = 456.3 units
    // over 930 pixels, about 2.04 pixels each. The origin passed below is where mass 0 would lie,
    // 60 - 82 = -22. Mass 450 then falls at about 895, while 500 would fall at 997, beyond the
    // right edge of 990, and is not expected.
    const float xs = static_cast<float>((990 - 60) / (W + std::trunc(W / 10)));
    f.plot.DrawMassAxis(60 - static_cast<int>(40.3f * xs), xs, W);
    const std::vector<std::string> expected{"50", "100", "150", "200", "250", "300", "350", "400", "450"};
    EXPECT_EQ(textsAligned(f.dc, HAlign::Center, VAlign::Top), expected);
}

TEST(MassAxis, ProfileAxisDrawsTheStepsBeyondTheFrameAsWell) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{120, 10}}, 100, 148, 1);
    frame(f, scene, {60, 20, 990, 700});
    // 930 pixels over 49 units is about 18.98 pixels each, and mass 0 lies at 60 - 1897 = -1837.
    // With a step of 5, mass 150 falls near 1009 and 155 near 1104: both are past the frame's
    // right edge at 990 and still labelled.
    const float xs = static_cast<float>((990 - 60) / (48.0 + 1));
    const int o = 60 - static_cast<int>(100 * xs);
    f.plot.DrawMassAxis(o, xs, 48);
    const auto labels = textsAligned(f.dc, HAlign::Center, VAlign::Top);
    // Must stop the test here: with fewer than two labels, size() - 2 below would wrap round to a
    // huge index.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front(), "100");
    EXPECT_EQ(labels[labels.size() - 2], "150");
    EXPECT_EQ(labels.back(), "155");
}

// A range widened below zero (a spectrum starting at m/z 2) starts its axis at trunc(-0.06) x 50,
// a negative zero: its label reads "0", not "-0".
TEST(MassAxis, ARangeReachingBelowZeroStartsAtZero) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{10, 10}}, -3, 90);
    frame(f, scene, {60, 20, 990, 700});
    // The width of 93 plus trunc(9.3) = 9 gives the 102 units. Mass 0 lies int(3 x 9.12) = 27
    // pixels right of the frame's left edge, at 87, so its label is inside.
    const float xs = static_cast<float>(930 / 102.0);
    f.plot.DrawMassAxis(60 + static_cast<int>(3 * xs), xs, 93);
    const auto labels = textsAligned(f.dc, HAlign::Center, VAlign::Top);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "0");
    EXPECT_EQ(specview::massAxisLabel(-0.0, 0.5), "0.0");
}

TEST(MassAxis, TenthsBelowAWidthOfTwo) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{100.5f, 10}}, 100, 101.5f);
    frame(f, scene, {60, 20, 990, 700});
    // No margin is added here, as trunc(1.5 / 10) is 0. At 620 pixels a unit the labels, a tenth
    // apart, stand 62 pixels from each other.
    const float xs = static_cast<float>(930 / 1.5);
    f.plot.DrawMassAxis(60 - static_cast<int>(100 * xs), xs, 1.5);
    const auto labels = textsAligned(f.dc, HAlign::Center, VAlign::Top);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "100.0");
    EXPECT_EQ(labels[1], "100.1");
}

TEST(MassAxis, MarksShowWhichLimitsAreOn) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{100, 10}}, 50, 150);
    frame(f, scene, {60, 20, 990, 700});
    f.plot.DrawMassAxis(0, 1, 100);
    EXPECT_EQ(f.dc.findText("<"), nullptr);
    EXPECT_EQ(f.dc.findText(">"), nullptr);
    // The properties change after the plot was bound, so the plot has to see the switch without a
    // new bind. Clearing the canvas before each pass keeps marks of an earlier pass from
    // satisfying the checks.
    f.props.highMassEnabled = 1;
    f.dc.clear();
    f.plot.DrawMassAxis(0, 1, 100);
    ASSERT_NE(f.dc.findText("  <"), nullptr);
    // The mark of the upper limit stands one font height (16) above the frame's top right corner;
    // that of the lower limit starts at the bottom left corner.
    EXPECT_EQ(f.dc.findText("  <")->points[0], (platform::Point{990, 20 - 16}));
    EXPECT_EQ(f.dc.findText(">"), nullptr);
    f.props.lowMassEnabled = 1;
    f.dc.clear();
    f.plot.DrawMassAxis(0, 1, 100);
    ASSERT_NE(f.dc.findText(">"), nullptr);
    EXPECT_EQ(f.dc.findText(">")->points[0], (platform::Point{60, 700}));
}

TEST(MassAxis, EndsWhenTheStepIsLostInTheSizeOfTheMasses) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{1.0e17f, 10}}, 1.0e17f, 1.0e17f + 1.0e10f);
    frame(f, scene, {60, 20, 990, 700});
    // Doubles near 1e17 are 16 apart, so adding 0.1 changes nothing. The tiny scale puts the mass
    // at 1e17 x 1e-15 = 100 pixels, inside the frame, so the end of the axis cannot come from
    // passing the right edge.
    f.plot.DrawMassAxis(0, 1e-15f, 1.5);  // step 0.1 on masses of 1e17
    // Adding the step leaves the mass as it was: one major step is labelled, then the axis ends
    // (rather than labelling the same mass until the step limit).
    const std::vector<std::string> labels = textsAligned(f.dc, HAlign::Center, VAlign::Top);
    ASSERT_EQ(labels.size(), 1u);
    // Compared as a ratio, because the limit is a float and 1e17 is not exact in one.
    EXPECT_NEAR(std::stod(labels[0]) / 1.0e17, 1.0, 1e-6) << labels[0];
    const auto lines = std::count_if(f.dc.items().begin(), f.dc.items().end(), [](const auto& i) { return i.op == Op::Line; });
    EXPECT_LE(lines, 11) << "the major tick and at most its minor ones";
}

// The frame's height is given in label heights of 16 pixels. Eleven labels need 176 and fit in 12
// x 16 = 192, but not in 112; six need 96 and fit there, but not in 64, where three remain.
struct RelativeCase {
    const char* name;
    int labelHeights;
    std::vector<std::string> labels;
};
class RelativeAxis : public ::testing::TestWithParam<RelativeCase> {};
TEST_P(RelativeAxis, StepFollowsTheRoomForLabels) {
    PlotFixture f;  // axis font 16 high
    const SpectrumScene scene = sceneOf({{100, 10}}, 50, 150);
    frame(f, scene, {60, 100, 990, 100 + 16 * GetParam().labelHeights});
    f.plot.DrawRelativeIntensityAxis();
    EXPECT_EQ(textsAligned(f.dc, HAlign::Right, VAlign::Top), GetParam().labels);
}
INSTANTIATE_TEST_SUITE_P(
    Heights, RelativeAxis,
    ::testing::Values(RelativeCase{"Twelve", 12, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
                      RelativeCase{"Seven", 7, {"0", "20", "40", "60", "80", "100"}},
                      RelativeCase{"Four", 4, {"0", "50", "100"}}),
    [](const auto& i) { return std::string(i.param.name); });

// A plain TEST can share this name, since the parameterised tests are registered under
// "Heights/RelativeAxis". The title is turned, so its width has to fit the frame's height, here 80
// pixels.
TEST(RelativeAxis, ShortTitleWhenTheLongOneDoesNotFit) {
    PlotFixture f;
    const SpectrumScene scene = sceneOf({{100, 10}}, 50, 150);
    frame(f, scene, {60, 100, 990, 180});  // "Abundance" is 86 pixels wide
    f.plot.DrawRelativeIntensityAxis();
    EXPECT_NE(f.dc.findText("Ab"), nullptr);
    EXPECT_EQ(f.dc.findText("Abundance"), nullptr);
    EXPECT_EQ(f.dc.findText("Ab")->font.escapement, 900);
}

TEST(AbsoluteAxis, LabelsAsManyThousandsAsFit) {
    PlotFixture f;
    SpectrumScene scene = sceneOf({{100, 35000}}, 50, 150);
    // Each label is counted with as much space again: 400 / (2 x 16) = 12.5. The base peak of
    // 35000 holds three whole steps of 10000, and zero gets no label.
    frame(f, scene, {60, 100, 990, 500});  // 400 pixels, labels 16 high: room for 12.5
    f.plot.DrawAbsoluteIntensityAxis();
    const std::vector<std::string> expected{"10K", "20K", "30K"};
    EXPECT_EQ(textsAligned(f.dc, HAlign::Right, VAlign::Top), expected);
    EXPECT_NEAR(specview::absoluteLabelStep(35000, 12.5), 10000, 1e-6);
}

// 1.9 million with room for a dozen labels: not "1M" alone, but 200K, 400K ... 1800K.
TEST(AbsoluteAxis, ALoneLabelIsSplitWhereMoreFit) {
    PlotFixture f;
    SpectrumScene scene = sceneOf({{100, 1'900'000}}, 50, 150);
    frame(f, scene, {60, 100, 990, 500});
    f.plot.DrawAbsoluteIntensityAxis();
    // Steps of 200K give nine labels, within the room for 12.5, where 100K would give far more.
    // 1000000 becomes "1M" among the K labels because each text is shortened by its own zeros.
    const std::vector<std::string> expected{"200K", "400K", "600K", "800K", "1M", "1200K", "1400K", "1600K", "1800K"};
    EXPECT_EQ(textsAligned(f.dc, HAlign::Right, VAlign::Top), expected);
}

TEST(AbsoluteAxis, FractionalLabelsAreWrittenInFull) {
    PlotFixture f;
    SpectrumScene scene = sceneOf({{100, 0.00035}}, 50, 150);
    frame(f, scene, {60, 100, 990, 500});
    f.plot.DrawAbsoluteIntensityAxis();
    const std::vector<std::string> expected{"0.0001", "0.0002", "0.0003"};
    EXPECT_EQ(textsAligned(f.dc, HAlign::Right, VAlign::Top), expected);
}

TEST(AbsoluteAxis, ZeroBasePeakDrawsTheTitleWithoutAScale) {
    PlotFixture f;
    SpectrumScene scene = sceneOf({{100, 0}}, 50, 150);
    frame(f, scene, {60, 100, 990, 500});
    f.plot.DrawAbsoluteIntensityAxis();
    // A scale divided by a base peak of 0 would be infinite, and turning it into pixels would give
    // meaningless coordinates. The loop at the end catches such points even when the scale itself
    // looks finite.
    EXPECT_TRUE(std::isfinite(f.plot.yScale));
    EXPECT_TRUE(textsAligned(f.dc, HAlign::Right, VAlign::Top).empty());
    EXPECT_NE(f.dc.findText("Abundance"), nullptr);
    for (const auto& i : f.dc.items())
        for (const auto& p : i.points) EXPECT_LT(std::abs(p.y), 10000);
}

struct AbbreviationCase {
    const char* label;
    const char* shown;
};
class Abbreviation : public ::testing::TestWithParam<AbbreviationCase> {};
TEST_P(Abbreviation, WritesThousandsAsLetters) {
    EXPECT_EQ(specview::abbreviateLabel(GetParam().label), GetParam().shown);
}
// Only whole groups of three closing zeros are replaced: "1001000" gives "1001K", and "1500"
// stays. A text with a decimal point or an exponent stays as it is, although "1e+12" holds digits
// too.
INSTANTIATE_TEST_SUITE_P(Labels, Abbreviation,
                         ::testing::Values(AbbreviationCase{"1000", "1K"}, AbbreviationCase{"20000", "20K"},
                                           AbbreviationCase{"500000", "500K"}, AbbreviationCase{"3000000", "3M"},
                                           AbbreviationCase{"10000000000", "10G"}, AbbreviationCase{"1500", "1500"},
                                           AbbreviationCase{"1001000", "1001K"}, AbbreviationCase{" 100", " 100"},
                                           AbbreviationCase{"0.0001", "0.0001"}, AbbreviationCase{"2000.5", "2000.5"},
                                           AbbreviationCase{"1e+12", "1e+12"}));

namespace {
// The box a text of the recording canvas covers: its extent is 6/10 of the font height a
// character, and a turned text (escapement 900) reads upwards with its top facing left.
platform::Rect boxOf(const platform::RecordingCanvas::Item& t) {
    // For example "100" at height 16 is 3 x 16 x 6 / 10 = 28 wide, so right-aligned at x = 50 it
    // covers 22 to 50. A turned text is taken as centred on its point: "Abundance" reaches 43
    // pixels up and down.
    const int h = t.font.height;
    const int w = static_cast<int>(t.text.size()) * h * 6 / 10;
    const platform::Point at = t.points[0];
    if (t.font.escapement == 900) return {at.x, at.y - w / 2, at.x + h, at.y + w / 2};
    const int left = t.hAlign == HAlign::Left ? at.x : t.hAlign == HAlign::Center ? at.x - w / 2 : at.x - w;
    const int top = t.vAlign == VAlign::Top ? at.y : at.y - h;
    return {left, top, left + w, top + h};
}

bool meet(const platform::Rect& a, const platform::Rect& b) {
    // Strict comparisons: boxes that only share an edge, one ending at 116 where the next begins,
    // do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The intensity labels written: right-aligned axis texts other than the mass title.
std::vector<const platform::RecordingCanvas::Item*> intensityLabels(const platform::RecordingCanvas& dc) {
    std::vector<const platform::RecordingCanvas::Item*> out;
    for (const auto& i : dc.items())
        if (i.op == Op::Text && i.hAlign == HAlign::Right && i.font.escapement == 0 && i.text != "m/z")
            out.push_back(&i);
    return out;
}
}  // namespace

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct PaneCase {
    const char* name;
    platform::Rect page;
    bool absolute;
};
class AxisTitles : public ::testing::TestWithParam<PaneCase> {};
TEST_P(AxisTitles, CoverNoLabelAndStayInTheWindow) {
    PlotFixture f({}, GetParam().page);
    // Peak labels are switched off so that the texts found below belong to the axes.
    f.props.labelPeaks = 0;
    f.plot.absoluteIntensities = GetParam().absolute;
    f.draw(sceneOf({{41, 3500000}, {93, 1200000}, {250, 400000}}, 40, 400));
    const auto* mass = f.dc.findText("m/z");
    const platform::RecordingCanvas::Item* title = nullptr;
    for (const auto& i : f.dc.items())
        if (i.op == Op::Text && i.font.escapement == 900) title = &i;
    ASSERT_NE(mass, nullptr);
    ASSERT_NE(title, nullptr);
    std::vector<const platform::RecordingCanvas::Item*> labels = intensityLabels(f.dc);
    ASSERT_FALSE(labels.empty());
    // The mass numbers join the intensity labels, so each title is checked against both axes.
    for (const auto* m : textsAlignedItems(f.dc, HAlign::Center, VAlign::Top)) labels.push_back(m);
    for (const auto* t : {mass, title}) {
        const platform::Rect b = boxOf(*t);
        EXPECT_GE(b.left, GetParam().page.left) << t->text;
        EXPECT_LE(b.bottom, GetParam().page.bottom) << t->text;
        for (const auto* l : labels)
            if (l != t) {
                EXPECT_FALSE(meet(b, boxOf(*l))) << t->text << " covers " << l->text;
            }
    }
}
INSTANTIATE_TEST_SUITE_P(
    Panes, AxisTitles,
    ::testing::Values(PaneCase{"Full", {0, 0, 1000, 800}, false}, PaneCase{"Short", {0, 0, 1000, 110}, false},
                      PaneCase{"Tiled", {0, 0, 480, 200}, true}, PaneCase{"ShortAbsolute", {0, 0, 700, 120}, true}),
    [](const auto& i) { return std::string(i.param.name); });

// Two labels are the least a case may expect, since both ends are compared.
struct LabelCase {
    const char* name;
    int height;      // of the frame, pixels
    double basePeak;
    bool absolute;
    std::vector<std::string> ends;  // the lowest and the highest label
};
class IntensityLabels : public ::testing::TestWithParam<LabelCase> {};
TEST_P(IntensityLabels, KeepBothEndsAndNeverMeet) {
    PlotFixture f;  // axis font 16 high
    f.plot.absoluteIntensities = GetParam().absolute;
    const SpectrumScene scene = sceneOf({{100, GetParam().basePeak}}, 50, 150);
    frame(f, scene, {80, 100, 990, 100 + GetParam().height});
    if (GetParam().absolute)
        f.plot.DrawAbsoluteIntensityAxis();
    else
        f.plot.DrawRelativeIntensityAxis();
    const auto labels = intensityLabels(f.dc);
    ASSERT_GE(labels.size(), 2u);
    // Relies on the labels being drawn from the bottom up; the order of drawing also makes it
    // enough to compare neighbours below.
    EXPECT_EQ(labels.front()->text, GetParam().ends[0]);
    EXPECT_EQ(labels.back()->text, GetParam().ends[1]);
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_FALSE(meet(boxOf(*labels[i - 1]), boxOf(*labels[i]))) << labels[i - 1]->text << " " << labels[i]->text;
}
INSTANTIATE_TEST_SUITE_P(
    Panes, IntensityLabels,
    ::testing::Values(LabelCase{"AbsoluteShortPane", 50, 3500000, true, {"1M", "3M"}},
                      LabelCase{"AbsoluteTinyPane", 30, 3500000, true, {"1M", "3M"}},
                      LabelCase{"AbsoluteAtADecade", 40, 1000000, true, {"100K", "900K"}},
                      LabelCase{"RelativeShortPane", 40, 1000, false, {"0", "100"}},
                      LabelCase{"RelativeTallPane", 400, 1000, false, {"0", "100"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(IntensityLabels, BothEndsStayUnlessTheyMeetEachOther) {
    // Positions run upwards from the axis foot. 90 is only 10 from 100 and goes, 80 is 20 away and
    // stays, 70 is too near 80, and 60 is far enough from 80 but too near the last label, 50,
    // which has precedence.
    const std::vector<bool> keep = specview::axisLabelsToWrite({100, 90, 80, 70, 60, 50}, 16);
    EXPECT_EQ(keep, (std::vector<bool>{true, false, true, false, false, true}));
    EXPECT_EQ(specview::axisLabelsToWrite({100, 83}, 16), (std::vector<bool>{true, true}));
    // Only 5 pixels apart, the ends cannot both stay: the last, highest label wins and the first
    // is dropped.
    EXPECT_EQ(specview::axisLabelsToWrite({100, 95}, 16), (std::vector<bool>{false, true}));
    EXPECT_EQ(specview::axisLabelsToWrite({100}, 16), (std::vector<bool>{true}));
    EXPECT_TRUE(specview::axisLabelsToWrite({}, 16).empty());
}
