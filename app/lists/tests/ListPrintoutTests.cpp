// The list printer's pages with fixed metrics (the recording canvas measures 0.6 × height a
// character): page breaks under a fresh header, oversize rows, hidden and truncated columns,
// header and footer texts, the date stamp, and the set-up choices that feed the options. Each
// page is also written as SVG beside the window tests' screenshots.
#include "app/lists/ListPrintout.h"

#include "platform/Profile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using kestrum::ListModel;
using kestrum::ListPrintOptions;
using kestrum::ListPrintout;
using kestrum::PageGeometry;
using kestrum::SortKind;
using platform::RecordingCanvas;

// A device of 72 dots an inch: a font of n points is n units high.
PageGeometry page(int width, int height) {
    PageGeometry g;
    g.size = {width, height};
    g.dpiX = g.dpiY = 72;
    g.screenDpiY = 96;
    return g;
}

ListPrintOptions fixedOptions() {
    ListPrintOptions o;
    o.headerPointSize = 12;  // h = 12, title 24
    o.listPointSize = 10;    // l = 10, "X" 6 wide
    o.footerPointSize = 10;  // f = 10
    return o;
}

ListModel rows(int n) {
    ListModel m;
    m.addColumn("No", 40, platform::HAlign::Right, SortKind::Int);
    m.addColumn("Name", 80);
    for (int k = 1; k <= n; ++k) m.addRow({std::to_string(k), "ion" + std::to_string(k)});
    return m;
}

const std::vector<std::string> kInfo = {"Sample : run 7", "Scan 12"};
constexpr const char* kStamp = "24/05/2024  13:05:09";

struct Printed {
    std::vector<RecordingCanvas> pages;
    const RecordingCanvas::Item* find(int page, std::string_view text) const {
        for (const auto* t : pages.at(static_cast<std::size_t>(page - 1)).texts())
            if (t->text == text) return t;
        return nullptr;
    }
    int count(int page, std::string_view text) const {
        int n = 0;
        for (const auto* t : pages.at(static_cast<std::size_t>(page - 1)).texts()) n += t->text == text;
        return n;
    }
};

Printed print(ListPrintout& job, const PageGeometry& g, const std::string& svgName = {}) {
    RecordingCanvas measure({0, 0, g.size.cx, g.size.cy}, true);
    const int n = job.paginate(measure, g);
    Printed out;
    for (int p = 1; p <= n; ++p) {
        out.pages.emplace_back(platform::Rect{0, 0, g.size.cx, g.size.cy}, true);
        job.drawPage(out.pages.back(), p);
    }
    if (!svgName.empty()) {
        const auto svgs = kestrum::pagesAsSvg(job, g);
        for (std::size_t p = 0; p < svgs.size(); ++p)
            std::ofstream(kestrum_test::screenshotDir() + "/" + svgName + "_page" + std::to_string(p + 1) + ".svg")
                << svgs[p];
    }
    return out;
}

TEST(ListPrintout, RowThatDoesNotFitStartsTheNextPageUnderAFreshHeader) {
    // Header: lines at 5h.. in bands of 2h (two lines: up to 108), date band to 120, + 20 = 140;
    // column headers 140..160; rows every 16 while y + 10 <= 400 - 10 - 14: 13 rows a page.
    const ListModel m = rows(30);
    ListPrintout job(m, "Library Listing", fixedOptions(), kInfo, kStamp);
    const Printed p = print(job, page(1000, 400), "list_pages_three");
    ASSERT_EQ(p.pages.size(), 3u);
    EXPECT_EQ(job.pages()[0].endRow, 13);
    EXPECT_EQ(job.pages()[1].firstRow, 13);
    EXPECT_EQ(job.pages()[2].endRow, 30);
    for (int pg = 1; pg <= 3; ++pg) {
        EXPECT_NE(p.find(pg, "Library Listing"), nullptr) << pg;
        EXPECT_NE(p.find(pg, "Scan 12"), nullptr) << pg;
        EXPECT_NE(p.find(pg, "Name"), nullptr) << pg;
    }
    const auto* last = p.find(1, "ion13");
    const auto* moved = p.find(2, "ion14");
    ASSERT_NE(last, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(last->points[0].y, 160 + 12 * 16);
    EXPECT_EQ(moved->points[0].y, 160);  // at the top of the rows, below the column headers
    EXPECT_EQ(p.find(2, "Name")->points[0].y, 140);
}

TEST(ListPrintout, OversizeRowPrintsClippedOnAPageOfItsOwnAndTheJobGoesOn) {
    ListPrintOptions o = fixedOptions();
    o.listPointSize = 150;  // column headers 140..290, rows from 300: no row fits above 376
    const ListModel m = rows(3);
    ListPrintout job(m, "Tall", o, kInfo, kStamp);
    const Printed p = print(job, page(1000, 400), "list_pages_oversize");
    ASSERT_EQ(p.pages.size(), 3u);
    for (int pg = 1; pg <= 3; ++pg) {
        const auto* text = p.find(pg, "ion" + std::to_string(pg));
        ASSERT_NE(text, nullptr) << pg;
        ASSERT_TRUE(text->clip.has_value());
        EXPECT_EQ(text->clip->bottom, 400 - 10 - 14);  // never over the footer
        EXPECT_TRUE(job.pages()[static_cast<std::size_t>(pg - 1)].oversize);
    }
}

TEST(ListPrintout, ColumnWidthsComeFromTheLongestTextAndHiddenColumnsTakeNoRoom) {
    ListModel m;
    m.addColumn("Mass", 60, platform::HAlign::Right, SortKind::Float);
    m.addColumn("Hidden", 0);
    m.addColumn("Name", 80, platform::HAlign::Center);
    m.addRow({"43.05", "secret", "Zinc"});
    m.addRow({"1234.5678", "secret", "\xC3\x84"});  // a two-byte character counts once
    ListPrintout job(m, "Widths", fixedOptions(), kInfo, kStamp);
    const Printed p = print(job, page(1000, 400));
    ASSERT_EQ(job.printColumns().size(), 3u);
    EXPECT_EQ(job.printColumns()[0].width, (9 + 1) * 6);
    EXPECT_EQ(job.printColumns()[1].width, 0);
    EXPECT_EQ(job.printColumns()[2].width, (4 + 1) * 6);
    EXPECT_EQ(p.find(1, "secret"), nullptr);
    EXPECT_EQ(p.find(1, "Hidden"), nullptr);
    // Right-aligned mass in 0..60, the centred name right after it.
    EXPECT_EQ(p.find(1, "43.05")->points[0].x, 60 - 5 * 6);
    EXPECT_EQ(p.find(1, "Zinc")->points[0].x, 60 + (30 - 24) / 2);
}

TEST(ListPrintout, TruncationStopsAtTheFirstColumnThatCrossesTheEdge) {
    ListModel m;
    m.addColumn("A", 50);
    m.addColumn("B", 50);
    m.addRow({std::string(20, 'a'), std::string(20, 'b')});  // each column 21 × 6 = 126 wide
    for (bool truncate : {true, false}) {
        ListPrintOptions o = fixedOptions();
        o.truncateColumns = truncate;
        ListPrintout job(m, "Narrow", o, std::nullopt, kStamp);
        const Printed p = print(job, page(200, 400));
        EXPECT_NE(p.find(1, std::string(20, 'a')), nullptr);
        EXPECT_EQ(p.find(1, std::string(20, 'b')) != nullptr, !truncate) << truncate;
        EXPECT_EQ(p.find(1, "B") != nullptr, !truncate) << truncate;
    }
}

// A column's room is a character wider than its longest text: the column crossing the edge by that
// spare room alone prints in what is left, and the columns after it do not.
TEST(ListPrintout, TheColumnAtTheEdgePrintsWhenItsTextsFitTheRoomLeft) {
    struct Case {
        std::size_t bChars;
        bool printed;
    };
    for (const Case c : {Case{12, true}, Case{13, false}}) {
        ListModel m;
        m.addColumn("A", 50);
        m.addColumn("B", 50);
        m.addColumn("C", 50);
        // A takes 21 × 6 = 126 of the 200; B's room is (n + 1) × 6, its texts n × 6.
        m.addRow({std::string(20, 'a'), std::string(c.bChars, 'b'), "c"});
        ListPrintout job(m, "Edge", fixedOptions(), std::nullopt, kStamp);
        const Printed p = print(job, page(200, 400));
        EXPECT_EQ(p.find(1, std::string(c.bChars, 'b')) != nullptr, c.printed) << c.bChars;
        EXPECT_EQ(p.find(1, "B") != nullptr, c.printed) << c.bChars;
        if (c.printed) {
            EXPECT_EQ(job.printColumns()[1].width, 200 - 126);
        }
        EXPECT_EQ(p.find(1, "c"), nullptr) << c.bChars;
    }
}

TEST(ListPrintout, PageNumberAndDateGoToTheFooterOrWithoutItToTheHeader) {
    const ListModel m = rows(30);
    for (bool footer : {true, false}) {
        ListPrintOptions o = fixedOptions();
        o.printFooter = footer;
        ListPrintout job(m, "Footer", o, kInfo, kStamp);
        const Printed p = print(job, page(1000, 400), footer ? "list_pages_footer" : "list_pages_no_footer");
        ASSERT_GE(p.pages.size(), 2u);
        for (int pg = 1; pg <= static_cast<int>(p.pages.size()); ++pg) {
            const auto* number = p.find(pg, "Page : " + std::to_string(pg));
            const auto* date = p.find(pg, kStamp);
            ASSERT_NE(number, nullptr);
            ASSERT_NE(date, nullptr);
            EXPECT_EQ(p.count(pg, kStamp), 1);
            EXPECT_EQ(p.count(pg, "Page : " + std::to_string(pg)), 1);
            if (footer) {
                EXPECT_GT(number->points[0].y, 376);  // below the rows' bottom limit
                EXPECT_GT(date->points[0].y, 376);
            } else {
                EXPECT_LT(number->points[0].y, 12);          // the band 0..h of the header
                EXPECT_GE(date->points[0].y, 108);           // the band below the information lines
                EXPECT_LT(date->points[0].y, 120);
            }
        }
    }
}

TEST(ListPrintout, SeparatorsAndBackgroundsFollowTheirOptions) {
    const ListModel m = rows(2);
    auto lines = [](const RecordingCanvas& c, int width) {
        int n = 0;
        for (const auto& i : c.items()) n += i.op == RecordingCanvas::Op::Line && i.pen.width == width;
        return n;
    };
    auto fills = [](const RecordingCanvas& c) {
        int n = 0;
        for (const auto& i : c.items()) n += i.op == RecordingCanvas::Op::FillRect;
        return n;
    };
    ListPrintOptions plain = fixedOptions();
    plain.columnSeparators = false;
    ListPrintOptions all = fixedOptions();
    all.lineSeparators = true;
    all.headerBackground = all.footerBackground = true;
    ListPrintout a(m, "Plain", plain, kInfo, kStamp), b(m, "All", all, kInfo, kStamp);
    const Printed pa = print(a, page(1000, 400)), pb = print(b, page(1000, 400), "list_pages_separators");
    EXPECT_EQ(lines(pa.pages[0], 1), 0);
    EXPECT_EQ(lines(pb.pages[0], 1), 3 + 2);  // one column line in the headers and each row; two row lines
    EXPECT_EQ(lines(pa.pages[0], 3), 1);      // the rule under the column headers
    EXPECT_EQ(fills(pa.pages[0]), 0);
    EXPECT_EQ(fills(pb.pages[0]), 2);
}

TEST(ListPrintout, NoRowsIsAJobWithoutPages) {
    const ListModel m = rows(0);
    ListPrintout job(m, "Empty", fixedOptions(), kInfo, kStamp);
    EXPECT_TRUE(print(job, page(1000, 400)).pages.empty());
}

// A 10-point list is 10/72 inch high on a page of any resolution (83 pixels at 600 dpi, not the
// 62 a size taken as screen pixels gave), and that height is the em, as a point size is: the
// toolkit takes a plain pixel height as the character cell's, which printed the list at 8.6 points.
TEST(ListPrintout, FontHeightsAreThePointSizeOnThePagesResolution) {
    EXPECT_EQ(kestrum::printerFontHeight(10, 600, 96), 83);
    EXPECT_EQ(kestrum::printerFontHeight(12, 96, 96), 16);
    EXPECT_EQ(kestrum::printerFontHeight(10, 300, 120), 41);
    EXPECT_EQ(kestrum::printerFontHeight(10, 0, 96), -1);
    EXPECT_EQ(kestrum::printerFontHeight(10, 600, 0), -1);

    ListPrintOptions o = fixedOptions();  // header 12, list and footer 10 points
    o.printFooter = true;
    ListPrintout job(rows(3), "Fonts", o, kInfo, kStamp);
    PageGeometry g = page(4961, 7016);
    g.dpiX = g.dpiY = 600;
    const Printed p = print(job, g);
    ASSERT_EQ(p.pages.size(), 1u);
    struct Case {
        const char* text;
        int height;
    };
    for (const Case& c : {Case{"Fonts", 200}, Case{"Scan 12", 200}, Case{"Name", 83}, Case{"ion3", 83},
                          Case{"Page : 1", 83}}) {
        const auto* item = p.find(1, c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->font.height, c.height) << c.text;
        EXPECT_TRUE(item->font.emHeight) << c.text;
    }
}

TEST(ListPrintout, DateStampIsLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    const std::string stamp = kestrum::printTimeStamp(0);
    if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(stamp, "01/01/1970  05:30:00");
}

TEST(PrintSetup, ClosingUnchangedOnAFreshProfileKeepsListDialogsPortraitWithoutLineSeparators) {
    platform::MemoryProfile profile;
    const ListPrintOptions before = kestrum::loadListPrintOptions(profile);
    kestrum::PrintSetupChoices::load(profile).storeFlags(profile);  // opened and cancelled
    const ListPrintOptions after = kestrum::loadListPrintOptions(profile);
    EXPECT_FALSE(after.landscape);
    EXPECT_FALSE(after.lineSeparators);
    EXPECT_FALSE(after.resizeColumns);
    EXPECT_TRUE(after.columnSeparators);
    EXPECT_TRUE(after.printHeader);
    EXPECT_TRUE(after.truncateColumns);
    EXPECT_EQ(after.landscape, before.landscape);
    EXPECT_EQ(profile.getString("Spectrum Globals", "CheckPL", "?"), "0");
    EXPECT_EQ(profile.getString("Spectrum Globals", "CheckLS", "?"), "0");
    EXPECT_EQ(profile.getString("Spectrum Globals", "CheckRC", "?"), "0");
}

TEST(PrintSetup, ListDialogsTakeTheStoredChoicesAndRedBackgrounds) {
    platform::MemoryProfile profile({{"Spectrum Globals",
                                      {{"CheckPL", "1"}, {"CheckLS", "1"}, {"CheckPHR", "1"}, {"CheckTC", "0"},
                                       {"MIList Font Face", "Courier New"}, {"MIList Font pointsize", "8"}}}});
    const ListPrintOptions o = kestrum::loadListPrintOptions(profile);
    EXPECT_TRUE(o.landscape);
    EXPECT_TRUE(o.lineSeparators);
    EXPECT_TRUE(o.headerBackground);
    EXPECT_FALSE(o.footerBackground);
    EXPECT_FALSE(o.truncateColumns);
    EXPECT_TRUE(o.printFooter);
    EXPECT_EQ(o.listFace, "Courier New");
    EXPECT_EQ(o.listPointSize, 8);
    EXPECT_EQ(o.headerFace, "Times New Roman");
    EXPECT_EQ(o.headerPointSize, 12);
    EXPECT_EQ(o.footerPointSize, 10);
    EXPECT_EQ(o.headerColor, platform::rgb(255, 0, 0));

    // After OK the list printer takes the dialog's flags, faces, sizes (12 unless a font was chosen).
    kestrum::PrintSetupChoices c = kestrum::PrintSetupChoices::load(profile);
    c.printFooter = false;
    c.footer.face = "Arial";
    c.footer.pointSize = 9;
    ListPrintOptions taken;
    c.applyTo(taken);
    EXPECT_TRUE(taken.landscape);
    EXPECT_FALSE(taken.printFooter);
    EXPECT_EQ(taken.footerFace, "Arial");
    EXPECT_EQ(taken.footerPointSize, 9);
    EXPECT_EQ(taken.listFace, "Courier New");
    EXPECT_EQ(taken.listPointSize, 12);
    EXPECT_EQ(taken.footerColor, platform::rgb(255, 0, 0));
}

}  // namespace
