#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/specview/LibSpectrumPlot.h"
#include "app/specview/MassListing.h"
#include "app/specview/SpectrumExport.h"
#include "app/core/tests/FakeHitLibrary.h"
#include "platform/DisplayText.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using platform::RecordingCanvas;
using specview::LibSpectrumPlot;
using specview_test::ScopedHitLibraries;
using Op = RecordingCanvas::Op;

namespace {

constexpr platform::ColorRef kPeakBlue = platform::rgb(0, 0, 255);
constexpr platform::ColorRef kLabelGreen = platform::rgb(0, 128, 0);
constexpr platform::ColorRef kAxisGrey = platform::rgb(90, 90, 90);

// One library with eight hits, a recording canvas and the library window's settings.
struct LibraryHitDrawing : ::testing::Test {
    LibraryHitDrawing()
        : profile(platform::ProfileData{{"Spectrum Globals",
                                         {{"Peak color", std::to_string(kPeakBlue)},
                                          {"Peak Font color", std::to_string(kLabelGreen)},
                                          {"Axis Line color", std::to_string(kAxisGrey)},
                                          {"CheckName", "1"},
                                          {"CheckFormula", "1"},
                                          {"CheckMiscInfo", "1"},
                                          {"CheckFile", "1"}}}}) {
        settings.LoadSettings();
        settings.CreateFonts();
    }
    /// A document on hit `hit` drawn over [lower, upper] (the data spectrum's range).
    LibSpectrumDoc& open(std::vector<std::pair<float, double>> peaks, float lower, float upper, int maxAbundance = 999,
                         unsigned hit = 0) {
        libraries.slot(0).spectrum = std::move(peaks);
        libraries.slot(0).maxAbundance = maxAbundance;
        TheSpectrumMassRange = {upper, lower};
        TheNextHit = static_cast<int>(hit);
        doc = std::make_unique<LibSpectrumDoc>();
        change([](SpectrumPropertiesData& p) { p.labelPeaks = 0; });
        return *doc;
    }
    /// The document's display options changed as the properties dialog changes them.
    void change(const std::function<void(SpectrumPropertiesData&)>& edit) {
        SpectrumPropertiesData p = doc->Properties();
        edit(p);
        doc->OnSpectrumOptions(p);
    }
    void draw(LibSpectrumPlot& p, platform::Rect page = {0, 0, 1000, 800}) {
        dc = RecordingCanvas(page);
        p.OnDraw(dc, *doc, settings, notes);
    }
    void draw() { draw(plot); }
    std::vector<const RecordingCanvas::Item*> peakLines() const {
        std::vector<const RecordingCanvas::Item*> out;
        for (const auto& i : dc.items())
            if (i.op == Op::Line && i.pen.color == kPeakBlue) out.push_back(&i);
        return out;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& i : dc.items())
            if (i.op == Op::Text && i.textColor == kLabelGreen && i.vAlign == platform::VAlign::Bottom)
                out.push_back(i.text);
        return out;
    }
    /// The texts under the frame: the mass axis' labels.
    std::vector<std::string> massAxisLabels() const {
        std::vector<std::string> out;
        for (const auto& i : dc.items())
            if (i.op == Op::Text && i.points[0].y > plot.plotBottom && i.text != "m/z") out.push_back(i.text);
        return out;
    }

    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ScopedHitLibraries libraries{{8}};
    DataSpectrumShown dataWindow;  // the hits are drawn on its range
    SpecGlobalStructure settings;
    std::unique_ptr<LibSpectrumDoc> doc;
    std::vector<std::unique_ptr<TextObject>> notes;
    LibSpectrumPlot plot;
    RecordingCanvas dc;
};

}  // namespace

TEST_F(LibraryHitDrawing, TitleCountsTheHitAmongAllAndNamesLibraryAndEntry) {
    open({{43, 999}}, 0, 100, 999, 7);
    EXPECT_EQ(doc->Title(), "Match 8 of 8   Library : lib0   Entry No : 8");
    libraries.set.totalHits = 9;  // counted anew since the fetch: the drawing counts again
    draw();
    EXPECT_EQ(doc->Title(), "Match 8 of 9   Library : lib0   Entry No : 8");
}

// A user comparing the hit window with its listing or its .msp export sees one entry number in all three.
TEST_F(LibraryHitDrawing, TheTitleTheListingAndTheMspNameTheEntryByOneNumber) {
    open({{43, 999}, {57, 400}}, 0, 100, 999, 2);
    const std::string number = std::to_string(doc->Entry().entryNumber);
    EXPECT_EQ(doc->Title(), "Match 3 of 8   Library : lib0   Entry No : " + number);
    std::vector<MS_PEAK> peaks(2);
    peaks[0].Mass = 43;
    peaks[0].Abundance = 999;
    peaks[1].Mass = 57;
    peaks[1].Abundance = 400;
    const specview::ListedSpectrum listed{peaks, 999.0, "", nullptr, &doc->Entry()};
    const auto lines = specview::massListingInfoLines(listed, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].ends_with("    Entry No  : " + number)) << lines[0];
    std::ostringstream msp;
    specview::writeMsp(msp, listed);
    EXPECT_TRUE(msp.str().starts_with("NAME:Scan No.  " + number + "  ")) << msp.str();
}

TEST_F(LibraryHitDrawing, TheEmptyEntryIsTitledAsHavingNoMatch) {
    libraries.set.totalHits = 0;
    libraries.slot(0).hitCount = 0;
    open({{43, 999}}, 0, 100);
    draw();
    EXPECT_EQ(doc->Title(), "No Match Found");
    EXPECT_TRUE(peakLines().empty());
    ASSERT_NE(dc.findText("NAME:No Match Found"), nullptr);
}

TEST_F(LibraryHitDrawing, FourHeaderLinesStandAboveThePlotFileNameFormulaInfo) {
    open({{43, 999}}, 0, 100);
    libraries.slot(0).info = "from the test";
    doc->ShowHit(0);
    draw();
    // Heights of "10" in the label font, four lines of it above the frame.
    const int h = dc.findText("NAME:")->font.height;
    EXPECT_EQ(plot.plotTop, 4 * h);
    ASSERT_EQ(plot.headerLines.size(), 4u);
    EXPECT_EQ(plot.headerLines[0], "from the test");
    EXPECT_EQ(plot.headerLines[1], "FORMULA : C6H6   Mwt: 128   CAS #: 71-43-2");
    EXPECT_EQ(plot.headerLines[2], "NAME:slot 0 hit 0");
    EXPECT_EQ(plot.headerLines[3], doc->Title());
    std::vector<int> ys;
    for (const auto& line : plot.headerLines) ys.push_back(dc.findText(line)->points[0].y);
    EXPECT_TRUE(std::is_sorted(ys.rbegin(), ys.rend()));  // the file line at the very top
    EXPECT_EQ(ys.back(), 0);
    // Drawn again, the window offers the lines of this drawing only.
    draw();
    EXPECT_EQ(plot.headerLines.size(), 4u);
}

TEST_F(LibraryHitDrawing, AnEmptyInfoTakesNoLineAndNoRoom) {
    open({{43, 999}}, 0, 100);
    draw();
    EXPECT_EQ(plot.headerLines.size(), 3u);
    EXPECT_EQ(plot.plotTop, 3 * dc.findText("NAME:")->font.height);
}

TEST_F(LibraryHitDrawing, TheFormulaLineNamesTheCasNumberOnlyInItsRangeAndTheScoreOnlyAfterASearch) {
    const struct {
        std::uint32_t cas;
        int scoreValid;
        const char* line;
    } cases[] = {
        {10000, 0, "FORMULA : C6H6   Mwt: 128  "},
        {10001, 0, "FORMULA : C6H6   Mwt: 128   CAS #: 71-43-2"},
        {1000000000, 1, "FORMULA : C6H6   Mwt: 128   CAS #: 71-43-2  Match Score : 90"},
        {1000000001, 1, "FORMULA : C6H6   Mwt: 128    Match Score : 90"},
    };
    open({{43, 999}}, 0, 100);
    for (const auto& c : cases) {
        libraries.slot(0).casNumber = c.cas;
        doc->ShowHit(0);
        libraries.set.scoreValid = c.scoreValid;
        draw();
        EXPECT_EQ(plot.headerLines[0], c.line) << c.cas;  // no info line: the formula is the lowest
    }
}

TEST_F(LibraryHitDrawing, AnEntryWithoutAWeightShowsNoneOnTheFormulaLine) {
    open({{43, 999}}, 0, 100);
    libraries.slot(0).molWeight = 0;
    doc->ShowHit(0);
    draw();
    EXPECT_EQ(plot.headerLines[0], "FORMULA : C6H6   Mwt:    CAS #: 71-43-2");
}

TEST_F(LibraryHitDrawing, AHeaderLineTooWideIsCutAtItsEnd) {
    open({{43, 999}}, 0, 100);
    libraries.slot(0).name = std::string(300, 'x') + "END";
    doc->ShowHit(0);
    draw(plot, {0, 0, 400, 300});
    const std::string& line = plot.headerLines[1];
    EXPECT_EQ(line.rfind("NAME:xxx", 0), 0u);
    EXPECT_EQ(line.find("END"), std::string::npos);
    EXPECT_LE(dc.textExtent(line).cx, plot.plotRight - plot.plotLeft);
}

// The entry's texts are UTF-8 (the library converted them as it read them): a line too wide loses
// whole characters, never part of one, which would leave the line nothing to show.
TEST_F(LibraryHitDrawing, AHeaderLineTooWideLosesWholeCharacters) {
    open({{43, 999}}, 0, 100);
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";
    for (int width = 400; width < 420; ++width) {
        libraries.slot(0).name = name;
        doc->ShowHit(0);
        draw(plot, {0, 0, width, 300});
        const std::string& line = plot.headerLines[1];
        EXPECT_EQ(line.rfind("NAME:\xC3\xA9", 0), 0u) << width;
        EXPECT_LT(line.size(), name.size()) << width;
        EXPECT_TRUE(platform::isUtf8(line)) << width;
        EXPECT_LE(dc.textExtent(line).cx, plot.plotRight - plot.plotLeft) << width;
    }
}

TEST_F(LibraryHitDrawing, ABasePeakAboveTheRangeRescalesTheVisiblePeaks) {
    open({{40, 200}, {60, 400}, {150, 999}}, 0, 100);
    draw();
    const auto lines = peakLines();
    // 40 and 60 drawn, then redrawn on the new scale; the tallest visible one reaches the top.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3]->points[1].y, plot.plotTop);
    EXPECT_EQ(plot.peakY[1], plot.plotTop);
    EXPECT_EQ(plot.peakX[2], 0);
    EXPECT_NEAR(plot.peakY[0], plot.plotBottom - (plot.plotBottom - plot.plotTop) / 2, 1);
}

TEST_F(LibraryHitDrawing, AnExpansionMagnifiesThePeaksAboveItsMassAndMarksTheClippedOnes) {
    open({{50, 999}, {120, 100}, {150, 300}}, 0, 200);
    change([](SpectrumPropertiesData& p) {
        p.expansion1Enabled = 1;
        p.expansion1Mass = "100";
        p.expansion1Factor = "5";
    });
    draw();
    const auto* mark = dc.findText(">X 5");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->textColor, platform::rgb(255, 0, 0));
    EXPECT_EQ(mark->points[0],
              (platform::Point{static_cast<int>(100 * plot.xScale + plot.xOrigin), plot.plotTop}));
    const int H = plot.plotBottom - plot.plotTop;
    const int h120 = static_cast<int>(plot.plotBottom - plot.yScale * 100);
    EXPECT_EQ(plot.peakY[1], plot.plotBottom - (plot.plotBottom - h120) * 5);
    EXPECT_EQ(plot.peakY[2], plot.plotTop);  // 300 × 5 is above the frame
    int carets = 0;
    for (const auto* t : dc.texts()) carets += t->text == "^" ? 1 : 0;
    EXPECT_EQ(carets, 1);
    EXPECT_LT((plot.plotBottom - plot.peakY[1]), H);
}

TEST_F(LibraryHitDrawing, LabelsAddTheMassDefectAndCutTheFraction) {
    const struct {
        float mass;
        const char* label;
    } cases[] = {{43.65f, "44"}, {44.64f, "44"}, {44.66f, "45"}};
    for (const auto& c : cases) {
        open({{c.mass, 999}, {90, 100}}, 0, 100);
        change([](SpectrumPropertiesData& p) { p.labelPeaks = 1; });
        draw();
        ASSERT_FALSE(labels().empty()) << c.mass;
        EXPECT_EQ(labels()[0], c.label) << c.mass;
    }
}

TEST_F(LibraryHitDrawing, LabelsFollowTheProgramWideRangeNotTheWindows) {
    open({{30, 999}, {80, 500}}, 0, 100);
    change([](SpectrumPropertiesData& p) { p.labelPeaks = 1; });
    TheSpectrumMassRange = {60.0f, 0.0f};
    draw();
    EXPECT_EQ(labels(), std::vector<std::string>{"30"});
}

// Without a data spectrum the range the window published for its first hit says nothing of a
// later, heavier one: its base peak at 109 is labelled.
TEST_F(LibraryHitDrawing, WithoutADataSpectrumAHitIsLabelledUpToItsOwnWeight) {
    libraries.slot(0).spectrum = {{80, 500}, {109, 999}};
    libraries.slot(0).molWeight = 92;
    TheSpectrumMassRange = {};
    doc = std::make_unique<LibSpectrumDoc>();
    change([](SpectrumPropertiesData& p) { p.labelPeaks = 1; });
    libraries.slot(0).molWeight = 109;
    doc->OnFirstHit();
    draw();
    EXPECT_EQ(labels(), std::vector<std::string>{"109"});
}

TEST_F(LibraryHitDrawing, MassAxisStepsByTheSpan) {
    const struct {
        float upper;
        std::vector<std::string> firstLabels;
    } cases[] = {
        {3000, {"0", "200", "400", "600"}},
        {800, {"0", "100", "200", "300"}},
        {5000, {"0", "1000", "2000", "3000"}},
    };
    for (const auto& c : cases) {
        open({{50, 999}}, 0, c.upper);
        draw();
        auto shown = massAxisLabels();
        ASSERT_GE(shown.size(), c.firstLabels.size()) << c.upper;
        shown.resize(c.firstLabels.size());
        EXPECT_EQ(shown, c.firstLabels) << c.upper;
    }
}

// Equal or reversed masses give no scale: the frame, the axes and the header lines only.
TEST_F(LibraryHitDrawing, ARangeWithoutWidthDrawsNoPeaksLabelsOrMassAxis) {
    for (const auto& [lower, upper] : {std::pair{100.0f, 100.0f}, std::pair{150.0f, 100.0f}, std::pair{110.0f, 100.0f}}) {
        open({{100, 999}, {105, 300}}, lower, upper);
        change([](SpectrumPropertiesData& p) { p.labelPeaks = 1; });
        draw();
        EXPECT_TRUE(peakLines().empty()) << lower;
        EXPECT_TRUE(labels().empty()) << lower;
        EXPECT_TRUE(massAxisLabels().empty()) << lower;
        EXPECT_NE(dc.findText("ABUNDANCE"), nullptr);
        EXPECT_EQ(plot.headerLines.size(), 3u);
    }
}

// Each window keeps its own frame: drawing a narrow one leaves a wide one's edges and scale alone.
TEST_F(LibraryHitDrawing, TwoWindowsOfDifferentWidthsKeepTheirOwnFrames) {
    open({{50, 999}}, 0, 100);
    LibSpectrumPlot wide, narrow;
    draw(wide, {0, 0, 1000, 600});
    const int right = wide.plotRight, left = wide.plotLeft;
    const float scale = wide.xScale;
    draw(narrow, {0, 0, 500, 600});
    EXPECT_EQ(wide.plotRight, right);
    EXPECT_EQ(wide.plotLeft, left);
    EXPECT_EQ(wide.xScale, scale);
    EXPECT_EQ(narrow.plotRight, 490);
    EXPECT_EQ(right, 990);
}

// A note sits over its mass whatever the program-wide lower mass is.
TEST_F(LibraryHitDrawing, NotesArePlacedFromTheMassAtThePlotsLeftEdge) {
    open({{150, 999}}, 100, 200);
    TheSpectrumMassRange = {300.0f, 0.0f};  // a data spectrum from 0 read since
    auto note = std::make_unique<TextObject>("note", 0, 0, 30, 12, 1);
    note->Scan = 150;
    note->Intensity = 500;
    note->Shown = true;
    notes.push_back(std::move(note));
    draw();
    EXPECT_NEAR(notes[0]->X, plot.peakX[0], 1);
}

// The axis titles beside the frame's lower left corner: "m/z" was centred on the left edge, where
// the abundance axis writes "0" and the mass axis its first label ("100" of a range from 95), and
// covered them. Each title stands clear of every label and inside the window, small or large.
struct TitleCase {
    const char* name;
    platform::Rect page;
    float lower, upper;  // the data spectrum's range
};
class LibraryHitAxisTitles : public LibraryHitDrawing, public ::testing::WithParamInterface<TitleCase> {};
TEST_P(LibraryHitAxisTitles, CoverNoLabelAndStayInTheWindow) {
    const TitleCase& c = GetParam();
    open({{100, 999}, {150, 500}, {250, 300}}, c.lower, c.upper);
    draw(plot, c.page);
    // The recording canvas measures a character 6/10 of its font's height; a turned text reads
    // upwards with its top facing left.
    const auto boxOf = [](const RecordingCanvas::Item& t) {
        const int w = static_cast<int>(t.text.size()) * t.font.height * 6 / 10, h = t.font.height;
        const platform::Point at = t.points[0];
        if (t.font.escapement == 900) return platform::Rect{at.x, at.y - w / 2, at.x + h, at.y + w / 2};
        const int left = t.hAlign == platform::HAlign::Left ? at.x : t.hAlign == platform::HAlign::Center ? at.x - w / 2 : at.x - w;
        const int top = t.vAlign == platform::VAlign::Top ? at.y : at.y - h;
        return platform::Rect{left, top, left + w, top + h};
    };
    const auto meet = [](const platform::Rect& a, const platform::Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const RecordingCanvas::Item* mass = dc.findText("m/z");
    const RecordingCanvas::Item* turned = nullptr;
    std::vector<const RecordingCanvas::Item*> labels;  // the axes' labels: beside or under the frame
    for (const auto& i : dc.items()) {
        if (i.op != Op::Text || &i == mass) continue;
        if (i.font.escapement == 900) turned = &i;
        else if (i.points[0].y > plot.plotTop - i.font.height && i.points[0].x <= plot.plotRight + 40 &&
                 (i.points[0].x < plot.plotLeft || i.points[0].y > plot.plotBottom))
            labels.push_back(&i);
    }
    ASSERT_NE(mass, nullptr);
    ASSERT_NE(turned, nullptr);
    ASSERT_NE(std::find_if(labels.begin(), labels.end(), [](auto* l) { return l->text == "0"; }), labels.end());
    for (const auto* t : {mass, turned}) {
        const platform::Rect b = boxOf(*t);
        EXPECT_GE(b.left, c.page.left) << t->text;
        EXPECT_LE(b.bottom, c.page.bottom) << t->text;
        EXPECT_LE(b.right, plot.plotLeft) << t->text;
        for (const auto* l : labels)
            EXPECT_FALSE(meet(b, boxOf(*l))) << t->text << " covers " << l->text;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Windows, LibraryHitAxisTitles,
    ::testing::Values(TitleCase{"LaptopTiledFromMass95", {0, 0, 1300, 190}, 95, 455},
                      TitleCase{"LaptopTiledFromMass0", {0, 0, 1300, 190}, 0, 140},
                      TitleCase{"NarrowFromMass95", {0, 0, 420, 300}, 95, 300},
                      TitleCase{"LargeFromMass95", {0, 0, 1600, 900}, 95, 455},
                      TitleCase{"ShortFromMass0", {0, 0, 700, 110}, 0, 140}),
    [](const auto& i) { return std::string(i.param.name); });
