// The chromatogram's printed page on a recording canvas: the header rows, where the plot goes, and
// the printer fonts made for each output's resolution.
#include <gtest/gtest.h>

#include "app/chromview/ChromPrint.h"
#include "app/core/ChromGlobalStructure.h"
#include "platform/Profile.h"

using namespace chromview;

namespace {

// One header line a page is expected to carry. A row of 1 means one header height below the page
// top, so nothing is expected at the top edge itself.
struct Row {
    const char* text;
    int row;  // in header heights from the page top
    platform::HAlign align;
};

// Gives each test fresh settings with 600 dpi printer fonts and a page whose left and top are not
// zero, so a position that leaves out the page's offset fails.
class PrintedPage : public ::testing::Test {
protected:
    void SetUp() override {
        settings.LoadOnce();
        settings.MakePrinterFonts(600);
        // The canvas measures with the font set on it, so the header font must be made and set
        // before its height is taken.
        dc.setFont(fontOf(settings.HeaderFont));
        h = dc.textExtent("ff").cy;
    }
    void TearDown() override { settings.UseScreenFonts(); }

    // Checks the complete set of header texts. A failed ASSERT here leaves only this helper, so
    // the calling test still goes on to its own checks.
    void expectRows(const std::vector<Row>& rows) {
        // The count comes first, so an extra text on the page fails even when every expected row
        // is found.
        ASSERT_EQ(dc.texts().size(), rows.size());
        for (const auto& r : rows) {
            const auto* item = dc.findText(r.text);
            ASSERT_NE(item, nullptr) << r.text;
            EXPECT_EQ(item->text, r.text);
            const int x = r.align == platform::HAlign::Left ? page.left : page.right;
            EXPECT_EQ(item->points[0], (platform::Point{x, page.top + r.row * h})) << r.text;
            EXPECT_EQ(item->hAlign, r.align) << r.text;
            EXPECT_EQ(item->textColor, platform::rgb(0, 0, 0)) << r.text;
        }
    }

    // Declared ahead of the settings, so it is in place before they are constructed and outlives
    // them.
    platform::ScopedMemoryProfile profile;
    ChromGlobalStructure settings;
    platform::RecordingCanvas dc{{0, 0, 4960, 7015}, true};
    platform::Rect page{100, 50, 4800, 6900};
    int h = 0;
};

constexpr auto L = platform::HAlign::Left;
constexpr auto R = platform::HAlign::Right;

}  // namespace

TEST_F(PrintedPage, HeaderOfARunWithEveryFieldTakesFourRows) {
    const PageHeaderFields f{"run7", "12-Dec-2026 09:30", "Test mix", "SCAN50.M", "25.00", "anna", "GC-MS 5"};
    const platform::Rect rest = PrintPageHeader(dc, page, f, settings);
    expectRows({{"Run Name: run7", 1, L},
                {"Date Run : 12-Dec-2026 09:30", 1, R},
                {"Run Title: Test mix", 2, L},
                {"Method : SCAN50.M", 2, R},
                {"Run Time: 25.00  minutes", 3, L},
                {"Operator: anna", 3, R},
                {"Instrument: GC-MS 5", 4, R}});
    EXPECT_EQ(rest.top, page.top + 4 * h);
    EXPECT_EQ(rest.bottom, page.bottom);
}

// An empty date leaves the right of row 1 blank and the method stays in row 2, but an empty
// operator gives its place in row 3 to the instrument, which saves the fourth row.
TEST_F(PrintedPage, WithoutAnOperatorTheInstrumentMovesUpBesideTheRunTime) {
    const PageHeaderFields f{"run7", "", "Test mix", "SCAN50.M", "25.00", "", "GC-MS 5"};
    const platform::Rect rest = PrintPageHeader(dc, page, f, settings);
    expectRows({{"Run Name: run7", 1, L},
                {"Run Title: Test mix", 2, L},
                {"Method : SCAN50.M", 2, R},
                {"Run Time: 25.00  minutes", 3, L},
                {"Instrument: GC-MS 5", 3, R}});
    EXPECT_EQ(rest.top, page.top + 3 * h);
}

TEST_F(PrintedPage, TheRunNameRowPrintsEvenWhenEverythingIsEmpty) {
    const platform::Rect rest = PrintPageHeader(dc, page, PageHeaderFields{}, settings);
    expectRows({{"Run Name: ", 1, L}});
    // Two heights are used up although only row 1 has text.
    EXPECT_EQ(rest.top, page.top + 2 * h);
}

// At least: the upright title and a label as wide as "22221" beside it may need more.
TEST_F(PrintedPage, ThePlotStartsAtLeastTwiceTheLabelWidthRightOfThePage) {
    // The switches of one axis and title setup, the label text whose width is measured, and the
    // header lines expected above the plot.
    struct Case {
        const char* name;
        bool absolute, file, date, title, method;
        const char* widest;
        int headerLines;
    };
    // File and date share a line: together they take the count from 1 to 2, while file with
    // method, or date with title, takes it to 3.
    const Case cases[] = {
        {"absolute, no title lines", true, false, false, false, false, "2222", 1},
        {"relative, no title lines", false, false, false, false, false, "AA", 1},
        {"absolute, file and method", true, true, false, false, true, "2222", 3},
        {"relative, date and title", false, false, true, true, false, "AA", 3},
        {"absolute, file and date", true, true, true, false, false, "2222", 2},
    };
    for (const auto& c : cases) {
        // All five switches are set on every pass because the settings object carries over from
        // one case to the next.
        settings.AbsoluteIntensities = c.absolute;
        settings.IncludeFile = c.file;
        settings.IncludeDate = c.date;
        settings.IncludeTitle = c.title;
        settings.IncludeMethod = c.method;
        const PlotEdges p = PrintPlotEdges(dc, page, settings);
        // Label width is measured in the axis font and line height in the header font, so the font
        // is switched between the two measurements.
        dc.setFont(fontOf(settings.AxisFont));
        const int labelWidth = dc.textExtent(c.widest).cx;
        dc.setFont(fontOf(settings.HeaderFont));
        const int lineHeight = dc.textExtent(c.widest).cy;
        EXPECT_GE(p.left, page.left + 2 * labelWidth) << c.name;
        EXPECT_EQ(p.right, page.right) << c.name;
        EXPECT_EQ(p.top, page.top + c.headerLines * lineHeight) << c.name;
        EXPECT_EQ(p.bottom, page.bottom) << c.name;
    }
}

TEST_F(PrintedPage, APrintedPageKeepsThreeLinesFreeAtTheBottom) {
    const PageHeaderFields f{"run7", "", "", "", "", "", ""};
    const PlotEdges p = PrintPageLayout(dc, page, f, settings);
    EXPECT_EQ(p.bottom, page.bottom - 3 * h);
    // Two heights is what the header takes with no fields at all; the plot has to start below
    // that.
    EXPECT_GT(p.top, page.top + 2 * h);
}

// Preview, printer and page copy draw at different resolutions: each gets fonts of its own.
TEST_F(PrintedPage, PrinterFontsAt300And600DpiAreInTheRatioOneToTwo) {
    settings.MakePrinterFonts(300);
    const int at300 = PrintPlotEdges(dc, page, settings).left - page.left;
    // Kept as a number, because the next call makes the fonts anew for 600 dpi.
    const int header300 = settings.HeaderFont->canvasFont().height;
    settings.MakePrinterFonts(600);
    // The fixed 5 pixels do not double. If the font-dependent part is 100 at 300 dpi, the offsets
    // are 105 and 205, and twice 105 is 210, hence the tolerance of 5.
    const int at600 = PrintPlotEdges(dc, page, settings).left - page.left;
    // The upright title stands 5 pixels from the page's edge at every resolution.
    EXPECT_NEAR(at600, 2 * at300, 5);
    EXPECT_EQ(settings.HeaderFont->canvasFont().height, 2 * header300);
    settings.UseScreenFonts();
    EXPECT_EQ(settings.AxisFont, settings.ScreenAxisFont.get());
}
