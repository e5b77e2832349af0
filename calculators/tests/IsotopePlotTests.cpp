#include "calculators/IsotopePlot.h"
#include "calculators/MolecularWeightDialog.h"

#include "platform/Canvas.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calculators;
using platform::RecordingCanvas;

namespace {

constexpr platform::ColorRef kBlue = platform::rgb(0, 0, 255);

std::vector<PatternRow> benzeneRows() {
    MolecularWeightCalculator calc;
    EXPECT_TRUE(calc.Calculate("C6H6", "0.000001"));
    return rowsByMass(calc.m_list);
}

// The texts drawn with their top at `y`, left to right.
std::vector<std::string> textsAt(const RecordingCanvas& c, int y) {
    std::vector<std::string> out;
    for (const auto* t : c.texts())
        if (t->points[0].y == y) out.push_back(t->text);
    return out;
}

std::vector<const RecordingCanvas::Item*> sticks(const RecordingCanvas& c) {
    std::vector<const RecordingCanvas::Item*> out;
    for (const auto& i : c.items())
        if (i.op == RecordingCanvas::Op::Line && i.pen.color == kBlue) out.push_back(&i);
    return out;
}

std::vector<std::string> numbers(int from, int to, int step = 1) {
    std::vector<std::string> out;
    for (int k = from; k <= to; k += step) out.push_back(std::to_string(k));
    return out;
}

}  // namespace

TEST(IsotopePlot, BenzeneOnTheScreen) {
    const auto rows = benzeneRows();
    const PlotSpan s = plotSpanOf(rows);
    EXPECT_EQ(s.first, 78);
    EXPECT_EQ(s.last, 84);
    EXPECT_EQ(s.span, 12);

    const platform::Rect R{10, 300, 1000, 600};
    RecordingCanvas c;
    drawIsotopePlot(c, R, rows);
    EXPECT_EQ(textsAt(c, R.bottom - 17), numbers(77, 88));
    EXPECT_EQ(textsAt(c, R.bottom - 27 - 10 * ((R.height() - 40) / 10)), std::vector<std::string>{"100"});
    ASSERT_EQ(sticks(c).size(), 7u);
    const auto* top = c.findText("78.0470");
    ASSERT_NE(top, nullptr);
    // The 100 % stick stands at 78.04695 on a scale of (width - 30) / 12 from 77, its label 14 above it.
    const double xscale = (R.width() - 30) / 12.0;
    const int x = static_cast<int>((78.04695 - 77) * xscale + R.left + 22);
    EXPECT_EQ(top->points[0].x, x);
    EXPECT_EQ(top->points[0].y, static_cast<int>(R.bottom - 20 - (R.height() - 40) / 100.0 * 100) - 14);
    EXPECT_EQ(c.findText("m/z")->points[0], (platform::Point{R.right - 14, R.bottom - 5}));

    // Where the axis is short, labels that would overlap the one before are left out.
    RecordingCanvas narrow;
    drawIsotopePlot(narrow, {10, 300, 130, 600}, rows);
    const auto shown = textsAt(narrow, 600 - 17);
    EXPECT_LT(shown.size(), 12u);
    EXPECT_EQ(shown.front(), "77");
}

struct SpanCase {
    const char* name;
    std::vector<PatternRow> rows;
    int step;  // only multiples of it are labelled
};
class IsotopePlotThinning : public ::testing::TestWithParam<SpanCase> {};
TEST_P(IsotopePlotThinning, LabelsOnlyRoundMassesOnWideSpans) {
    const SpanCase& sc = GetParam();
    const platform::Rect R{0, 0, 20000, 400};
    RecordingCanvas c;
    drawIsotopePlot(c, R, sc.rows);
    const PlotSpan s = plotSpanOf(sc.rows);
    const int firstLabel = (s.first - 1 + sc.step - 1) / sc.step * sc.step;
    EXPECT_EQ(textsAt(c, R.bottom - 17), numbers(firstLabel, s.first - 2 + s.span, sc.step));
}
INSTANTIATE_TEST_SUITE_P(
    Spans, IsotopePlotThinning,
    ::testing::Values(SpanCase{"Upto100", {{"100.0", "100", ""}, {"194.0", "1", ""}}, 1},
                      SpanCase{"Above100", {{"100.0", "100", ""}, {"250.0", "1", ""}}, 10},
                      SpanCase{"Above200", {{"100.0", "100", ""}, {"400.0", "1", ""}}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsotopePlot, AnEmptyListDrawsTheFrameAndABadFormulaNothing) {
    const platform::Rect R{10, 300, 1000, 600};
    RecordingCanvas empty;
    drawIsotopePlot(empty, R, {});
    EXPECT_EQ(textsAt(empty, R.bottom - 17), numbers(-1, 4));
    EXPECT_TRUE(sticks(empty).empty());

    RecordingCanvas bad;
    const std::vector<PatternRow> invalid{{"Invalid Formula", "", ""}};
    drawIsotopePlot(bad, R, invalid);
    EXPECT_TRUE(bad.items().empty());
}

TEST(IsotopeModel, BenzenePage) {
    platform::ScopedMemoryProfile profile;
    MolecularWeightSession s;
    ASSERT_TRUE(s.calculate("C6H6", "0.000001"));
    const auto& calc = s.calculator();
    const IsotopeModelTexts texts{s.originalFormula(), calc.m_reportLines, calc.m_infoList};

    // A page whose printable area starts 100 units in from the paper's edge.
    const platform::Rect page{100, 50, 3100, 2050};
    RecordingCanvas c(page, true);
    drawIsotopeModel(c, page, s.rows(), texts);
    const int w4 = c.textExtent("dddd").cx, h4 = c.textExtent("dddd").cy, w2 = c.textExtent("dd").cx;
    const int h2 = c.textExtent("dd").cy;

    const auto* title = c.findText("Isotope Model for : C6H6");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->points[0], (platform::Point{page.left + 2 * w4, page.top + 1}));
    for (std::size_t i = 0; i < calc.m_reportLines.size(); ++i) {
        const auto* line = c.findText(calc.m_reportLines[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->points[0], (platform::Point{page.left, page.top + h4 + 1 + static_cast<int>(i) * h4}));
    }
    const int y0 = page.top + h4 + 1 + static_cast<int>(calc.m_reportLines.size()) * h4;
    const int Rp = page.right - w4, Bp = page.bottom - h4;
    for (std::size_t j = 0; j < calc.m_infoList.size(); ++j) {
        if (calc.m_infoList[j].empty()) continue;
        const auto* line = c.findText(calc.m_infoList[j]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->points[0].x + c.textExtent(calc.m_infoList[j]).cx, Rp);
        EXPECT_EQ(line->points[0].y, y0 + static_cast<int>(j) * h4);
    }

    // Sticks from the page's own left margin, not from anything on the screen.
    const auto blue = sticks(c);
    ASSERT_EQ(blue.size(), 7u);
    const double xscale = static_cast<double>(Rp - 2 * w2 - w4 - page.left) / 12;
    EXPECT_EQ(blue[0]->points[0].x, static_cast<int>(page.left + w4 + (78.04695 - 76) * xscale));
    const auto* top = c.findText("78.0470");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->points[0].x, blue[0]->points[0].x);
    // Span 12: every mass of the list is labelled under the axis.
    EXPECT_EQ(textsAt(c, Bp - h2 / 2), numbers(78, 84));
}

TEST(IsotopeModel, WideSpansLabelEvenMassesOnlyAndAnEmptyListDrawsNothing) {
    platform::ScopedMemoryProfile profile;
    const std::vector<PatternRow> rows{{"100.0", "100", ""}, {"101.0", "50", ""}, {"102.0", "20", ""},
                                       {"121.0", "1", ""}};
    const std::vector<std::string> report(4, "line");
    const platform::Rect page{0, 0, 6000, 3000};
    RecordingCanvas c(page, true);
    drawIsotopeModel(c, page, rows, {"X", report, {}});
    const int h2 = c.textExtent("dd").cy;
    EXPECT_EQ(textsAt(c, page.bottom - c.textExtent("dddd").cy - h2 / 2), (std::vector<std::string>{"100", "102"}));

    RecordingCanvas empty(page, true);
    drawIsotopeModel(empty, page, {}, {"X", report, {}});
    EXPECT_TRUE(empty.items().empty());
}
