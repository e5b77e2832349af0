#include "calculators/IsotopePlot.h"
#include "calculators/MolecularWeightDialog.h"

#include "platform/Canvas.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The y of each major tick of the intensity axis, 0 to 100: the lines from `from`.x to `to`x.
std::vector<int> tickRows(const RecordingCanvas& c, int from, int to) {
    std::vector<int> out;
    for (const auto& i : c.items())
        if (i.op == RecordingCanvas::Op::Line && i.points[0].x == from && i.points[1].x == to &&
            i.points[0].y == i.points[1].y)
            out.push_back(i.points[0].y);
    return out;
}

// Checks that each stick's top stands where its intensity lies on the axis drawn: at its tick when
// it is a multiple of 10, else between the ticks round it, less than a pixel from the point in
// proportion (both are cut to whole pixels).
void expectSticksMeetTheAxis(const RecordingCanvas& c, const std::vector<PatternRow>& rows, int tickFrom, int tickTo,
                             const std::string& where) {
    const std::vector<int> ticks = tickRows(c, tickFrom, tickTo);
    ASSERT_EQ(ticks.size(), 11u) << where;
    const auto blue = sticks(c);
    ASSERT_EQ(blue.size(), rows.size()) << where;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double v = std::stod(rows[r].intensity);
        const int top = std::min(blue[r]->points[0].y, blue[r]->points[1].y);
        const auto k = static_cast<std::size_t>(std::min(9.0, std::floor(v / 10)));
        const double wanted = ticks[k] + (ticks[k + 1] - ticks[k]) * (v - 10.0 * static_cast<double>(k)) / 10;
        if (v == 100 || v == 10.0 * static_cast<double>(k))
            EXPECT_EQ(top, ticks[static_cast<std::size_t>(v / 10)]) << where << ", the stick of " << rows[r].intensity;
        else
            EXPECT_LT(std::abs(top - wanted), 1.0) << where << ", the stick of " << rows[r].intensity;
    }
}

std::vector<PatternRow> dichloroethyleneRows() {
    MolecularWeightCalculator calc;
    EXPECT_TRUE(calc.Calculate("C2H2Cl2", "0.000001"));
    return rowsByMass(calc.m_list);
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

// The ticks stood a whole number of pixels apart while the sticks were scaled exactly, so that the
// 100 % stick rose up to 9 pixels above the "100" tick and 63.93 % reached the "70" one.
TEST(IsotopePlot, EveryStickMeetsItsValueOnTheAxisAtAnySize) {
    const auto rows = dichloroethyleneRows();
    ASSERT_TRUE(std::any_of(rows.begin(), rows.end(), [](const PatternRow& r) { return r.intensity.rfind("63.93", 0) == 0; }));
    // Heights whose axis (height - 40) is a multiple of 10 and ones that leave 5 and 9 pixels over.
    for (const platform::Rect R : {platform::Rect{10, 300, 1000, 600}, platform::Rect{10, 245, 700, 494},
                                   platform::Rect{10, 200, 640, 355}, platform::Rect{0, 0, 300, 79},
                                   platform::Rect{10, 40, 1590, 999}}) {
        RecordingCanvas c;
        drawIsotopePlot(c, R, rows);
        const std::string where = "a plot " + std::to_string(R.height()) + " high";
        expectSticksMeetTheAxis(c, rows, R.left + 20, R.left + 15, where);
        // The labels stand by their ticks, and the axis's top is the 100 tick.
        const auto ticks = tickRows(c, R.left + 20, R.left + 15);
        ASSERT_EQ(ticks.size(), 11u);
        EXPECT_EQ(ticks.back(), R.top + 20) << where;
        for (int k = 0; k <= 10; ++k)
            EXPECT_EQ(textsAt(c, ticks[static_cast<std::size_t>(k)] - 7), std::vector<std::string>{std::to_string(k * 10)})
                << where;
    }
}

// The intensity labels, centred 3 pixels inside the plot's left edge, lost their first digit there,
// and "m/z" hung below its foot: on a ground as much larger than the plot as its overhang says,
// every text stands whole, at any text size, for light and heavy molecules.
TEST(IsotopePlot, EveryTextStandsWholeOnAGroundWidenedByTheOverhang) {
    const std::vector<PatternRow> heavy{{"9996.0", "40", ""}, {"9997.0", "100", ""}, {"9999.0", "60", ""}};
    const platform::Rect ground{0, 0, 600, 320};
    for (const int height : {8, 12, 17, 26}) {
        for (const std::vector<PatternRow>& rows : {benzeneRows(), dichloroethyleneRows(), heavy}) {
            RecordingCanvas c;
            platform::Font font;
            font.height = height;
            c.setFont(font);
            const PlotOverhang o = isotopePlotOverhang(c);
            drawIsotopePlot(c, {ground.left + o.left, ground.top, ground.right - o.right, ground.bottom - o.bottom}, rows);
            const std::string where = "text " + std::to_string(height) + " high, " + rows.front().mass;
            ASSERT_GT(c.texts().size(), 11u) << where;
            for (const auto* t : c.texts()) {
                const platform::Size e = c.textExtent(t->text);
                const int left = t->points[0].x - e.cx / 2, top = t->points[0].y;
                EXPECT_GE(left, ground.left) << where << ": \"" << t->text << "\"";
                EXPECT_LE(left + e.cx, ground.right) << where << ": \"" << t->text << "\"";
                EXPECT_GE(top, ground.top) << where << ": \"" << t->text << "\"";
                EXPECT_LE(top + e.cy, ground.bottom) << where << ": \"" << t->text << "\"";
            }
        }
    }
}

TEST(IsotopeModel, EveryStickMeetsItsValueOnTheAxisOnEveryPage) {
    const auto rows = dichloroethyleneRows();
    const std::vector<std::string> report(rows.size() + 2, "line");
    const std::vector<std::string> info{"Isotope Pattern for : C2H2Cl2"};
    struct Page {
        const char* what;
        platform::Rect page;
        int fontHeight;
    };
    // The copy is as large as the screen; the printer's page is in its own dots, its text scaled.
    for (const Page& p : {Page{"an 800 x 600 screen", {0, 0, 800, 600}, 13},
                          Page{"a 1366 x 768 screen", {0, 0, 1366, 768}, 13},
                          Page{"an A4 page at 600 dpi", {0, 0, 4961, 7016}, 81},
                          Page{"a landscape page with margins", {37, 29, 3270, 2479}, 40}}) {
        RecordingCanvas c(p.page, true);
        platform::Font font;
        font.height = p.fontHeight;
        c.setFont(font);
        drawIsotopeModel(c, p.page, rows, {"C2H2Cl2", report, info});
        const int w4 = c.textExtent("dddd").cx;
        expectSticksMeetTheAxis(c, rows, p.page.left + w4 + c.textExtent("dd").cx, p.page.left + w4 + 5, p.what);
    }
}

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
