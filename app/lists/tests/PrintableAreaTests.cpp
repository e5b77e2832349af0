// Pages laid out on the paper's printable area, as the page service lays every printed page.
#include <gtest/gtest.h>

#include "app/lists/PrintableArea.h"

namespace {

// A drawing that fills its page: a frame round it, a word at its corner, its page clipped.
class FillsItsPage : public kestrum::PagedDrawing {
public:
    int paginate(platform::Canvas& measure, const kestrum::PageGeometry& page) override {
        laidOutOn = page;
        seen = measure.pageRect();
        return 1;
    }
    void drawPage(platform::Canvas& canvas, int) override {
        const platform::Rect page = canvas.pageRect();
        canvas.setClip(page);
        canvas.rectangle(page);
        canvas.textOut({0, 0}, "Run Name:");
    }
    kestrum::PageGeometry laidOutOn;
    platform::Rect seen;
};

// A drawing that writes at its page's corner wrote at the paper's very edge. On the printable area
// it sees a page a quarter inch smaller every side, its corner at (0, 0), and what it draws there
// stands that quarter inch in from the paper's edges, clip and all.
TEST(PrintableArea, ADrawingFillsThePaperLessAQuarterInchEverySide) {
    FillsItsPage drawing;
    kestrum::OnPrintableArea onPaper(drawing);
    kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();  // 4961 x 7016 at 600 dpi
    a4.dpiX = 300;  // a printer of two resolutions keeps a quarter inch either way
    platform::RecordingCanvas paper({0, 0, a4.size.cx, a4.size.cy}, true);
    ASSERT_EQ(onPaper.paginate(paper, a4), 1);
    EXPECT_EQ(drawing.laidOutOn.size, (platform::Size{4961 - 150, 7016 - 300}));
    EXPECT_EQ(drawing.laidOutOn.dpiY, 600);
    EXPECT_EQ(drawing.seen, (platform::Rect{0, 0, 4961 - 150, 7016 - 300}));
    onPaper.drawPage(paper, 1);
    const auto& items = paper.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].points[0], (platform::Point{75, 150}));
    EXPECT_EQ(items[0].points[1], (platform::Point{4961 - 75, 7016 - 150}));
    EXPECT_EQ(items[0].clip, (platform::Rect{75, 150, 4961 - 75, 7016 - 150}));
    EXPECT_EQ(items[1].text, "Run Name:");
    EXPECT_EQ(items[1].points[0], (platform::Point{75, 150}));
}

TEST(PrintableArea, APaperTooSmallForTheBorderIsAllOfIt) {
    EXPECT_EQ(kestrum::printableArea({0, 0, 100, 2000}, 600), (platform::Rect{0, 0, 100, 2000}));
    EXPECT_EQ(kestrum::printableArea({0, 0, 1240, 1754}, 150), (platform::Rect{37, 37, 1203, 1717}));
}

}  // namespace
