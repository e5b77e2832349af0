// The printed spectrum page through the recording canvas: its run header, the frame under it for
// each header switch, the printer fonts of each resolution and a window drawn into a report page.
#include <gtest/gtest.h>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/SpectrumViewCore.h"
#include "app/specview/tests/PlotFixture.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using namespace specview;
using platform::RecordingCanvas;

namespace {

// Does nothing on a repaint request, so the view core can be driven with no window behind it. What
// the tests look at is drawn straight onto a recording canvas they pass in.
class QuietHost : public SpectrumViewHost {
public:
    void Repaint(bool) override {}
};

// Opens a fake run with the header texts filled in, reads scan 2 and draws it once on a screen
// canvas. That first draw gives the core its screen plot, which a print must leave alone. The
// members depend on their order: the profile comes first, so it is in place before the settings
// and the core are built and outlives both.
struct PrintFixture {
    explicit PrintFixture(platform::ProfileData data = {}, bool withOperator = true) : profile(std::move(data)) {
        doc.SetHost(&docHost);
        auto reader = std::make_unique<FakeReader>(simpleRun(3), "run7.ms");
        reader->RunTitle = "Lavender oil";
        reader->MethodFile = "essential.m";
        reader->StartTime = "12.5";
        if (withOperator) reader->Operator = "Ann";
        reader->Instrument = "GC-MS 3";
        reader->DateInjected = "12 Dec 2026";
        EXPECT_TRUE(doc.OpenReader(std::move(reader)));
        EXPECT_EQ(doc.ReadScan(2), 0);
        core = std::make_unique<SpectrumViewCore>(doc, host, true, settings);
        RecordingCanvas screen;
        core->OnDraw(screen);
    }
    // Detaches the document from its host before the members are torn down, so the document holds
    // no pointer to docHost while it is being destroyed.
    ~PrintFixture() { doc.SetHost(nullptr); }
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost docHost;
    CKestrum32Doc doc;
    SpecGlobalStructure settings;
    QuietHost host;
    std::unique_ptr<SpectrumViewCore> core;
};

// Keeps a drawn text with its anchor point, which is its left, centre or right end depending on
// the alignment. boxOf works out the area covered.
struct Placed {
    std::string text;
    platform::Point at;
};

// Keeps the order of drawing. The header test compares by index, so it fails when two lines are
// drawn in another order even if both stand in the right place.
std::vector<Placed> texts(const RecordingCanvas& dc) {
    std::vector<Placed> out;
    for (const auto* i : dc.texts()) out.push_back({i->text, i->points[0]});
    return out;
}

}  // namespace

TEST(SpectrumPrinting, PageHeaderOfAFullRunHeaderHasFourLines) {
    PrintFixture f;
    f.settings.MakePrinterFonts(600);
    RecordingCanvas dc({0, 0, 4800, 6600}, true);
    platform::Rect draw{0, 0, 4800, 6000};
    f.core->PrintPageHeader(dc, draw);
    // The height of a header line in device pixels. canvasFont gives it as a positive number,
    // although the LogFont behind it stores a negative Height.
    const int t = SpecGlobalStructure::canvasFont(f.settings.labelFont).height;
    // Gives the x at which a text must start to end at the right edge, 4800. At a font height of
    // 100 the 13 characters of "Operator: Ann" measure 780, so it would start at 4020.
    auto rightAt = [&](const std::string& s) { return 4800 - dc.textExtent(s).cx; };
    // Has to come before the table below: rightAt measures with whatever font the canvas holds at
    // the moment of the call.
    dc.setFont(SpecGlobalStructure::canvasFont(f.settings.labelFont));
    const std::vector<std::pair<std::string, platform::Point>> expected = {
        {"Run Name: run7.ms", {0, t}},
        {"Date Run : 12 Dec 2026", {rightAt("Date Run : 12 Dec 2026"), t}},
        {"Run Title: Lavender oil", {0, 2 * t}},
        {"Method : essential.m", {rightAt("Method : essential.m"), 2 * t}},
        {"Run Time: 12.5  minutes", {0, 3 * t}},
        {"Operator: Ann", {rightAt("Operator: Ann"), 3 * t}},
        {"Instrument: GC-MS 3", {rightAt("Instrument: GC-MS 3"), 4 * t}},
    };
    const auto got = texts(dc);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].first);
        EXPECT_EQ(got[i].at, expected[i].second) << got[i].text;
    }
    // PrintPageHeader moves the top of the caller's rectangle below what it has drawn. The lines
    // stand at t to 4t, so the spectrum may begin at 5t.
    EXPECT_EQ(draw.top, 5 * t);
    f.settings.UseScreenFonts();
}

// With no operator the instrument moves up into the free place on the third line. The header is
// then three lines high and the spectrum starts at 4t instead of 5t, with no bare "Operator"
// caption left behind.
TEST(SpectrumPrinting, WithoutAnOperatorTheInstrumentStandsBesideTheRunTime) {
    PrintFixture f({}, false);
    f.settings.MakePrinterFonts(600);
    RecordingCanvas dc({0, 0, 4800, 6600}, true);
    platform::Rect draw{0, 0, 4800, 6000};
    f.core->PrintPageHeader(dc, draw);
    const int t = SpecGlobalStructure::canvasFont(f.settings.labelFont).height;
    const auto* instrument = dc.findText("Instrument: ");
    const auto* runTime = dc.findText("Run Time: ");
    ASSERT_TRUE(instrument && runTime);
    EXPECT_EQ(instrument->points[0].y, 3 * t);
    EXPECT_EQ(runTime->points[0].y, 3 * t);
    EXPECT_EQ(draw.top, 4 * t);
    EXPECT_EQ(dc.findText("Operator"), nullptr);
    f.settings.UseScreenFonts();
}

// One label height stays free above the frame even with every switch off, and each switch adds one
// more. From a rectangle top of 500 the frame starts at 500 + hA with none and at 500 + 5 hA with
// all four.
TEST(SpectrumPrinting, EachHeaderSwitchReservesOneLabelHeightAboveTheFrame) {
    struct Case {
        // Names the case in failure messages. The field name_ below is the profile value for
        // CheckName.
        const char* name;
        const char* name_, *file, *misc, *formula;
        int lines;
    };
    const Case cases[] = {
        {"none", "0", "0", "0", "0", 0}, {"name", "1", "0", "0", "0", 1}, {"file", "0", "1", "0", "0", 1},
        {"misc info", "0", "0", "1", "0", 1}, {"formula", "0", "0", "0", "1", 1}, {"all", "1", "1", "1", "1", 4},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, because the switches have to be in the profile before the
        // core is built and first drawn.
        PrintFixture f({{"Spectrum Globals",
                         {{"CheckName", c.name_}, {"CheckFile", c.file}, {"CheckMiscInfo", c.misc}, {"CheckFormula", c.formula}}}});
        f.settings.MakePrinterFonts(300);
        RecordingCanvas dc({0, 0, 2400, 3300}, true);
        const platform::Rect draw{100, 500, 2300, 3000};
        f.core->PrintSpectrum(dc, draw, 300);
        const int hA = SpecGlobalStructure::canvasFont(f.settings.labelFont).height;
        // The left margin is measured in the axis font, so that font must be set before "AA" is
        // measured. At a height of 100 "AA" is 120 wide and the frame would start at 100 + 480 =
        // 580.
        dc.setFont(SpecGlobalStructure::canvasFont(f.settings.axisFont));
        const int wAA = dc.textExtent("AA").cx;
        const SpectrumPlot& p = f.core->lastPrint;
        EXPECT_EQ(p.plotTop, 500 + hA * (1 + c.lines)) << c.name;
        // PrintSpectrum takes the frame right down to the bottom of its rectangle. Room for the
        // mass labels is the caller's business, and PrintPage sets it aside itself.
        EXPECT_EQ(p.plotBottom, 3000) << c.name;
        EXPECT_EQ(p.plotLeft, 100 + 4 * wAA) << c.name;
        EXPECT_EQ(p.plotRight, 2300) << c.name;
        // The window's own scales stay the screen's.
        EXPECT_LT(f.core->plot().plotRight, 1000) << c.name;
        f.settings.UseScreenFonts();
    }
}

// 33 points are a third of the 99 to an inch used here, so the heights come out whole, 100 and
// 200, and the ratio can be checked exactly without rounding getting in the way.
TEST(SpectrumPrinting, PagesAtThreeAndSixHundredDpiUseFontsInTheRatioOneToTwo) {
    PrintFixture f({{"Spectrum Globals", {{"Font pointsize", "33"}, {"Axis Font pointsize", "33"}}}});
    int heights[2] = {0, 0};
    int bottoms[2] = {0, 0};
    const int dpis[2] = {300, 600};
    for (int i = 0; i < 2; ++i) {
        // The same sheet of 8 by 11 inches at both resolutions: 2400 by 3300 pixels, then 4800 by
        // 6600.
        const int w = 8 * dpis[i], h = 11 * dpis[i];
        RecordingCanvas dc({0, 0, w, h}, true);
        f.core->PrintPage(dc, {0, 0, w, h}, dpis[i]);
        const auto* name = dc.findText("Run Name: ");
        ASSERT_NE(name, nullptr);
        // Copied out now, since the pointer refers to an item of this pass's canvas, which is gone
        // when the pass ends.
        heights[i] = name->font.height;
        bottoms[i] = h - f.core->lastPrint.plotBottom;
        // PrintPage makes its printer fonts and switches back by itself. The tests that call
        // PrintPageHeader or PrintSpectrum directly have to do both around the call.
        EXPECT_EQ(f.settings.labelFont, f.settings.screenLabelFont.get());  // screen fonts again
    }
    EXPECT_EQ(heights[0], 100);  // MulDiv(300, 33, 99)
    EXPECT_EQ(heights[1], 2 * heights[0]);
    // Three "ff" heights of bottom margin.
    EXPECT_EQ(bottoms[0], 3 * heights[0]);
    EXPECT_EQ(bottoms[1], 3 * heights[1]);
}

TEST(SpectrumPrinting, AReportPageDrawsTheSpectrumIntoItsRectangle) {
    PrintFixture f;
    const platform::Rect page{0, 0, 4961, 7016};  // A4 at 600 dpi
    // PrintInto is given no resolution, so the size of the page has to tell it: 4961 pixels over
    // the 210 mm width of A4 make 600 dpi.
    EXPECT_EQ(pageResolution(page), 600);
    RecordingCanvas dc(page, true);
    const platform::Rect area{500, 3000, 2500, 4500};
    f.core->PrintInto(dc, area);
    const SpectrumPlot& p = f.core->lastPrint;
    // The frame fills the rectangle to its right and bottom edges. Only the left and top give way,
    // to the abundance labels and the header lines.
    EXPECT_EQ(p.plotRight, 2500);
    EXPECT_EQ(p.plotBottom, 4500);
    EXPECT_GT(p.plotLeft, 500);
    EXPECT_GT(p.plotTop, 3000);
    EXPECT_TRUE(p.printing);
    // Everything stays in the rectangle, but for the mass labels under the frame.
    const int axisHeight = -f.settings.printAxisFont->Height;
    for (const auto& i : dc.items())
        for (const auto& pt : i.points) {
            EXPECT_GE(pt.y, area.top);
            EXPECT_GE(pt.x, area.left);
            EXPECT_LE(pt.y, area.bottom + 2 * axisHeight);
        }
    EXPECT_EQ(dc.findText("Run Name: "), nullptr);  // no page header on a report page
    EXPECT_EQ(f.settings.axisFont, f.settings.screenAxisFont.get());
}

namespace {

// The box a text of the recording canvas covers (its measure: 0.6 of the height a character).
platform::Rect boxOf(const RecordingCanvas::Item& i) {
    const int w = static_cast<int>(i.text.size()) * i.font.height * 6 / 10, h = i.font.height;
    const platform::Point at = i.points[0];
    // Escapement counts tenths of a degree, so 900 is a quarter turn. The text's length then runs
    // along y: left-aligned text starts at the anchor and climbs, so the anchor is the bottom of
    // the box, while right-aligned text ends there and the box hangs below it.
    if (i.font.escapement == 900) {  // reads upwards, its top facing left
        const int bottom = i.hAlign == platform::HAlign::Left ? at.y : i.hAlign == platform::HAlign::Center ? at.y + w / 2 : at.y + w;
        return {at.x, bottom - w, at.x + h, bottom};
    }
    const int left = i.hAlign == platform::HAlign::Left ? at.x : i.hAlign == platform::HAlign::Center ? at.x - w / 2 : at.x - w;
    const int top = i.vAlign == platform::VAlign::Top ? at.y : i.vAlign == platform::VAlign::Bottom ? at.y - h : at.y - h * 8 / 10;
    return {left, top, left + w, top + h};
}

}  // namespace

// The page copy is the printed spectrum on its page: the mass labels and title under the frame
// once stood below the page's edge, the frame reaching down to it. Still without the page header.
TEST(SpectrumPrinting, ThePageCopyKeepsItsAxisInsideThePageAsAPrintedPageDoes) {
    struct Page {
        int w, h, dpi;
    };
    for (const Page p : {Page{2480, 3508, 300}, Page{4961, 7016, 600}}) {
        PrintFixture f;
        RecordingCanvas printed({0, 0, p.w, p.h}, true);
        f.core->PrintPage(printed, {0, 0, p.w, p.h}, p.dpi);
        // Must be taken before the page copy is drawn, because each print overwrites lastPrint.
        const int printedBottom = f.core->lastPrint.plotBottom;
        RecordingCanvas dc({0, 0, p.w, p.h}, true);
        // The rectangle starts at 1,1 instead of 0,0 but ends at the same edge, so the bottom of
        // the frame has to match the printed page to the pixel.
        f.core->PrintPageCopy(dc, {1, 1, p.w, p.h}, p.dpi);
        EXPECT_EQ(f.core->lastPrint.plotBottom, printedBottom) << p.dpi;
        ASSERT_NE(dc.findText("m/z"), nullptr);
        for (const auto* t : dc.texts()) {
            // Compares the covered box and not the anchor, as a text anchored inside the page can
            // still reach over its edge.
            const platform::Rect b = boxOf(*t);
            EXPECT_GE(b.left, 0) << t->text << " at " << p.dpi;
            EXPECT_GE(b.top, 0) << t->text << " at " << p.dpi;
            EXPECT_LE(b.right, p.w) << t->text << " at " << p.dpi;
            EXPECT_LE(b.bottom, p.h) << t->text << " at " << p.dpi;
        }
        EXPECT_EQ(dc.findText("Run Name: "), nullptr);
        EXPECT_EQ(f.settings.axisFont, f.settings.screenAxisFont.get());
    }
}

// However large the axis font, the page keeps room for the mass labels under the frame.
TEST(SpectrumPrinting, ALargeAxisFontGetsItsRoomBelowTheFrame) {
    // At 300 dpi the header font is 24 pixels high and the axis font 121. Three header heights,
    // 72, would not hold even one row of mass labels, so the bottom margin has to follow the axis
    // font.
    PrintFixture f({{"Spectrum Globals", {{"Font pointsize", "8"}, {"Axis Font pointsize", "40"}}}});
    for (const bool copy : {false, true}) {
        RecordingCanvas dc({0, 0, 2480, 3508}, true);
        if (copy)
            f.core->PrintPageCopy(dc, {0, 0, 2480, 3508}, 300);
        else
            f.core->PrintPage(dc, {0, 0, 2480, 3508}, 300);
        const auto* title = dc.findText("m/z");
        ASSERT_NE(title, nullptr);
        EXPECT_LE(boxOf(*title).bottom, 3508) << (copy ? "copy" : "print");
        // Looks at the texts anchored below the frame, which are the ones a bottom margin too
        // small would push off the page.
        for (const auto* t : dc.texts())
            if (t->points[0].y > f.core->lastPrint.plotBottom) {
                EXPECT_LE(boxOf(*t).bottom, 3508) << t->text << (copy ? " copy" : " print");
            }
    }
}

// On paper as on the screen a subtracted scan says so: a report page's narrow rectangle wraps the
// background onto a row of its own, with room made for it above the frame.
TEST(SpectrumPrinting, ANarrowPageRectangleWrapsTheSubtractionAboveTheFrame) {
    PrintFixture f;
    // The background is chosen first, so that scan 3 is then shown with scan 1 subtracted.
    ASSERT_TRUE(f.doc.ChooseBackgroundScan(1));
    ASSERT_EQ(f.doc.ShowScan(3), 0);
    const platform::Rect page{0, 0, 4961, 7016};
    // Goes from a width that takes the header easily down to one narrower than its longest word.
    for (const int width : {4000, 2500, 1500, 900, 500}) {
        RecordingCanvas dc(page, true);
        const platform::Rect area{100, 1000, 100 + width, 3000};
        f.core->PrintInto(dc, area);
        const SpectrumPlot& p = f.core->lastPrint;
        const std::string said = specview_test::headerWords(p.headerLines);
        // Both phrases must be there at each width: a narrow rectangle may break the header into
        // more lines but may not drop any of it.
        EXPECT_NE(said.find("Scan No : 3"), std::string::npos) << width << ": " << said;
        EXPECT_NE(said.find("Subtracted Scan : 1"), std::string::npos) << width << ": " << said;
        for (const auto* t : dc.texts()) {
            // Leaves out the texts at or below the frame's top, such as the axis labels, so that
            // the header rows remain.
            if (t->points[0].y >= p.plotTop) continue;
            // Extra rows must push the frame down and not climb out of the rectangle into whatever
            // the report has above it.
            EXPECT_GE(t->points[0].y, area.top) << t->text << " at " << width;
            if (width >= 900) {  // room for the longest word
                EXPECT_LE(boxOf(*t).right, area.right) << t->text << " at " << width;
            }
        }
    }
}
