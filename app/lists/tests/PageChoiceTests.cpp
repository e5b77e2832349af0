// The pages a print dialog's choice prints of a job: ranges as typed, cut to the pages the job
// has, copies collated or not, the last page first, and what a message says of them; a job of
// the chosen pages draws the drawing's pages in that order.
#include "app/lists/PageChoice.h"

#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrum::PageChoice;
using kestrum::PageRange;

PageChoice chosen(std::vector<PageRange> ranges, int copies = 1, bool collate = false, bool reverse = false,
                  PageChoice::Sheets sheets = PageChoice::Sheets::All) {
    PageChoice c = kestrum::pagesOnly(std::move(ranges));
    c.sheets = sheets;
    c.copies = copies;
    c.collate = collate;
    c.reverse = reverse;
    return c;
}

struct Case {
    const char* name;
    PageChoice choice;
    int pages;
    std::vector<int> printed;
    std::string held;     // pagesText of the ranges held; "" for none
    std::string beyond;   // pagesText of those past the last page; "" for none
    std::string said;     // printedPagesText: the pages printed, each once; "" for none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PagesChosen : public testing::TestWithParam<Case> {};

TEST_P(PagesChosen, PrintInOrderAndAreSaidAsChosen) {
    const Case& c = GetParam();
    EXPECT_EQ(kestrum::pagesPrinted(c.choice, c.pages), c.printed);
    const auto held = kestrum::rangesHeld(c.choice, c.pages);
    EXPECT_EQ(held.empty() ? "" : kestrum::pagesText(held), c.held);
    const auto beyond = kestrum::rangesBeyond(c.choice, c.pages);
    EXPECT_EQ(beyond.empty() ? "" : kestrum::pagesText(beyond), c.beyond);
    EXPECT_EQ(kestrum::printedPagesText(c.choice, c.pages), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    PageChoice, PagesChosen,
    testing::Values(
        Case{"Every", {}, 3, {1, 2, 3}, "pages 1-3", "", "pages 1-3"},
        Case{"TwoToThree", chosen({{2, 3}}), 4402, {2, 3}, "pages 2-3", "", "pages 2-3"},
        Case{"TwoToFour", chosen({{2, 4}}), 4, {2, 3, 4}, "pages 2-4", "", "pages 2-4"},
        Case{"OneAndThree", chosen({{1, 1}, {3, 3}}), 4, {1, 3}, "pages 1, 3", "", "pages 1, 3"},
        Case{"InTheOrderTyped", chosen({{3, 3}, {1, 1}}), 4, {3, 1}, "pages 3, 1", "", "pages 3, 1"},
        Case{"CollatedCopies", chosen({{2, 3}}, 2, true), 4, {2, 3, 2, 3}, "pages 2-3", "", "pages 2-3"},
        Case{"UncollatedCopies", chosen({{2, 3}}, 2, false), 4, {2, 2, 3, 3}, "pages 2-3", "", "pages 2-3"},
        Case{"Reversed", chosen({{2, 4}}, 1, false, true), 4, {4, 3, 2}, "pages 2-4", "", "pages 2-4"},
        // Every other sheet of those chosen, counted in the order chosen.
        Case{"OddSheets", chosen({{2, 6}}, 1, false, false, PageChoice::Sheets::Odd), 6, {2, 4, 6}, "pages 2-6", "", "pages 2, 4, 6"},
        Case{"EvenSheetsCopied", chosen({{1, 1}, {3, 5}}, 2, true, false, PageChoice::Sheets::Even), 6, {3, 5, 3, 5},
             "pages 1, 3-5", "", "pages 3, 5"},
        // Odd sheets of "2-3", two copies uncollated: page 2 twice, said as the page printed.
        Case{"OddSheetsUncollated", chosen({{2, 3}}, 2, false, false, PageChoice::Sheets::Odd), 4, {2, 2}, "pages 2-3", "",
             "page 2"},
        Case{"OddSheetsOfALongRun", chosen({{1, 40}}, 1, false, true, PageChoice::Sheets::Odd), 4402,
             {39, 37, 35, 33, 31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1}, "pages 1-40", "",
             "pages 1, 3, 5, \u2026, 39"},
        // Sheets counted across the ranges; a stride of four pages or fewer said whole.
        Case{"EvenSheetsOfRanges", chosen({{1, 10}, {12, 13}, {20, 28}}, 1, false, false, PageChoice::Sheets::Even), 30,
             {2, 4, 6, 8, 10, 13, 21, 23, 25, 27}, "pages 1-10, 12-13, 20-28", "", "pages 2, 4, 6, \u2026, 10, 13, 21, 23, 25, 27"},
        Case{"EvenSheetsOfOnePage", chosen({{2, 2}}, 1, false, false, PageChoice::Sheets::Even), 4, {}, "page 2", "", ""},
        Case{"ThreeOfTwo", chosen({{3, 3}}), 2, {}, "", "page 3", ""},
        Case{"TwoToThreeOfOne", chosen({{2, 3}}), 1, {}, "", "pages 2-3", ""},
        Case{"PartlyPastTheEnd", chosen({{2, 5}}), 3, {2, 3}, "pages 2-3", "pages 4-5", "pages 2-3"},
        Case{"OneOfOne", chosen({{1, 1}}), 1, {1}, "page 1", "", "page 1"},
        Case{"NothingToPrint", {}, 0, {}, "", "", ""},
        // A range typed beyond any job is cut to the job before a page is counted.
        Case{"HugeRange", chosen({{2, 2000000000}}), 3, {2, 3}, "pages 2-3", "pages 4-2000000000", "pages 2-3"},
        Case{"ToTheLast", chosen({{2, kestrum::kLastPage}}), 4, {2, 3, 4}, "pages 2-4", "", "pages 2-4"},
        Case{"ToTheLastPastIt", chosen({{3, kestrum::kLastPage}}), 2, {}, "", "pages 3 and on", ""},
        // Pages typed that no job has ("0", or nothing the dialog could read) print nothing.
        Case{"NoRange", chosen({}), 3, {}, "", "", ""},
        Case{"PageZero", chosen({{0, 0}}), 3, {}, "", "", ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A drawing of `pages` pages that writes its page's number.
class NumberedPages : public kestrum::PagedDrawing {
public:
    explicit NumberedPages(int pages) : m_pages(pages) {}
    int paginate(platform::Canvas&, const kestrum::PageGeometry&) override { return m_pages; }
    void drawPage(platform::Canvas& canvas, int page) override { canvas.textOut({0, 0}, std::to_string(page)); }

private:
    int m_pages;
};

TEST(ChosenPages, DrawsTheChosenPagesOfTheDrawingAsPagesOfTheirOwn) {
    NumberedPages drawing(4);
    kestrum::ChosenPages pages(drawing, chosen({{1, 1}, {3, 4}}, 2, true));
    platform::RecordingCanvas measure;
    ASSERT_EQ(pages.paginate(measure, kestrum::defaultPageGeometry()), 6);
    EXPECT_EQ(pages.pagesOfDrawing(), 4);
    std::vector<std::string> drawn;
    for (int page = 0; page <= 7; ++page) {   // 0 and 7 are not pages of it: nothing drawn
        platform::RecordingCanvas canvas;
        pages.drawPage(canvas, page);
        for (const auto& item : canvas.items()) drawn.push_back(item.text);
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"1", "3", "4", "1", "3", "4"}));
}

}  // namespace
