// Text notes: arrow geometry, placement on the plot and dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/chromview/SubScan.h"
#include "app/core/MassSpectrum.h"
#include "app/viewparts/TextObject.h"
#include "platform/Profile.h"

TEST(Arrow, DefaultHeadIsEightWideAndAboutNineteenLong) {
    const ArrowStyle style;
    const auto h = arrowHead({0, 0}, {100, 0}, style);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->base.x, 81);  // 100 - 8 / tan(0.4) = 81.1, truncated
    EXPECT_EQ(h->base.y, 0);
    EXPECT_EQ(h->wing1.y - h->wing2.y, 8);
}

TEST(Arrow, ZeroLengthOrZeroAngleDrawsOnlyTheShaft) {
    ArrowStyle style;
    EXPECT_FALSE(arrowHead({5, 5}, {5, 5}, style));
    style.Angle = 0;
    EXPECT_FALSE(arrowHead({0, 0}, {50, 50}, style));
    platform::RecordingCanvas dc;
    dc.moveTo({5, 5});
    DrawArrow(dc, {5, 5}, ArrowStyle{});
    for (const auto& item : dc.items())
        for (const auto& p : item.points) {
            EXPECT_EQ(p.x, 5);
            EXPECT_EQ(p.y, 5);
        }
    EXPECT_EQ(dc.currentPosition(), (platform::Point{5, 5}));
}

TEST(Arrow, FilledHeadIsATriangleAtTheTip) {
    platform::RecordingCanvas dc;
    dc.moveTo({0, 0});
    DrawArrow(dc, {0, 100}, ArrowStyle{});
    ASSERT_EQ(dc.items().size(), 2u);
    EXPECT_EQ(dc.items()[1].op, platform::RecordingCanvas::Op::Polygon);
    EXPECT_EQ(dc.items()[1].points[0], (platform::Point{0, 100}));
}

namespace {
struct NoteFixture : ::testing::Test {
    platform::ScopedMemoryProfile profile;
    platform::RecordingCanvas dc;
    TextObject note{"peak A", 0, 0, 10, 10, 0};
    NoteFixture() {
        note.ApplyFontSettings(dc);
        note.Shown = true;
        note.Scan = 30;
        note.Intensity = 500;
    }
};
}  // namespace

TEST_F(NoteFixture, SitsAtItsDataPosition) {
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
    EXPECT_EQ(note.X, 50 + 80);
    EXPECT_EQ(note.Y, 210 - 100);
    EXPECT_NE(dc.findText("peak A"), nullptr);
}

TEST_F(NoteFixture, AnchorOutsideThePlotRowsKeepsItsLastPlace) {
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
    dc.clear();
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 1.0f, 0, 10, false);  // 500 x 1.0 lies above the plot
    EXPECT_EQ(note.Y, 110);
    EXPECT_EQ(dc.findText("peak A"), nullptr);
}

TEST_F(NoteFixture, ArrowStartsAtTheBottomWhenItsTipLiesLower) {
    note.UseArrow = 1;
    note.ArrowScan = 30;
    note.ArrowIntensity = 100;
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
    const auto& shaft = dc.items().at(1);
    EXPECT_EQ(shaft.points[0], (platform::Point{note.X + note.Width / 2, note.Y + note.Height}));
    EXPECT_EQ(shaft.points[1], (platform::Point{130, 190}));
}

// A tip beside the text (level with its letters, left or right of it) takes its arrow from the
// middle of the near side: from the bottom or top centre the shaft would cross the text's first
// letters.
TEST_F(NoteFixture, ArrowToATipBesideTheTextLeavesFromTheNearSide) {
    note.UseArrow = 1;
    for (int tipScan : {10, 80}) {
        SCOPED_TRACE(tipScan);
        dc.clear();
        note.ArrowScan = tipScan;
        note.ArrowIntensity = 480;  // 4 pixels below the text's top
        note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
        const auto& shaft = dc.items().at(1);
        const bool left = tipScan < note.Scan;
        EXPECT_EQ(shaft.points[0], (platform::Point{left ? note.X : note.X + note.Width, note.Y + note.Height / 2}));
        // Every point of the shaft lies outside the text's box.
        for (int k = 1; k < 20; ++k) {
            const double t = k / 20.0;
            const double x = shaft.points[0].x + t * (shaft.points[1].x - shaft.points[0].x);
            const double y = shaft.points[0].y + t * (shaft.points[1].y - shaft.points[0].y);
            EXPECT_FALSE(x > note.X && x < note.X + note.Width && y > note.Y && y < note.Y + note.Height) << x << "," << y;
        }
    }
}

// On a page the text is set in its point size and stands centred on its place with its foot there;
// the arrow leaves the edge of that printed text that faces the tip, as the window's arrow leaves
// the window's text. It left the printed text's top left corner: the window's text size, in screen
// pixels, was added to the page's place. The window's place and mapping stay as they were.
struct PrintedArrowCase {
    const char* name;
    int tipScan;
    std::uint32_t tipIntensity;
    bool vertical;
    const char* edge;  // of the printed text: "bottom", "top", "left" or "right"
};
class PrintedNote : public NoteFixture, public ::testing::WithParamInterface<PrintedArrowCase> {};
TEST_P(PrintedNote, ArrowLeavesTheEdgeOfThePrintedTextThatFacesItsTip) {
    const PrintedArrowCase& c = GetParam();
    if (c.vertical) platform::profile().writeInt("Chromat Globals", "Text Obj verticle", 1);
    note.ApplyFontSettings(dc);
    note.UseArrow = 1;
    note.ArrowScan = c.tipScan;
    note.ArrowIntensity = c.tipIntensity;
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);  // the window
    const platform::Rect window = note.Bounds();
    dc.clear();
    // A page at 600 dpi: its plot 10 times the window's.
    note.DrawOnPlot(dc, 500, 100, 2100, 40.0f, 2.0f, 0, 10, true, 600);
    EXPECT_EQ(note.Bounds(), window) << "the window's note moved";
    EXPECT_EQ(note.PlotLeft, 50);
    EXPECT_FLOAT_EQ(note.ScaleX, 4.0f);
    const auto* text = dc.findText("peak A");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font.height, 100) << "12 points at 600 dpi";
    const platform::Point place{500 + 20 * 40, 2100 - 500 * 2};
    // The recording canvas measures a character 6/10 of its font's height.
    const int w = 6 * 60, h = 100;
    platform::Rect box;
    if (c.vertical) {
        EXPECT_EQ(text->points[0], (platform::Point{place.x, place.y + w}));
        box = {place.x, place.y, place.x + h, place.y + w};
    } else {
        EXPECT_EQ(text->points[0], place);
        EXPECT_EQ(text->hAlign, platform::HAlign::Center);
        EXPECT_EQ(text->vAlign, platform::VAlign::Bottom);
        box = {place.x - w / 2, place.y - h, place.x + w / 2, place.y};
    }
    const auto shaft = std::find_if(dc.items().begin(), dc.items().end(),
                                    [](const auto& i) { return i.op == platform::RecordingCanvas::Op::Line; });
    ASSERT_NE(shaft, dc.items().end());
    const std::string edge = c.edge;
    const platform::Point start = edge == "bottom" ? platform::Point{(box.left + box.right) / 2, box.bottom}
                                  : edge == "top"  ? platform::Point{(box.left + box.right) / 2, box.top}
                                  : edge == "left" ? platform::Point{box.left, (box.top + box.bottom) / 2}
                                                   : platform::Point{box.right, (box.top + box.bottom) / 2};
    EXPECT_EQ(shaft->points[0], start);
    EXPECT_EQ(shaft->points[1], (platform::Point{500 + (c.tipScan - 10) * 40, static_cast<int>(2100 - c.tipIntensity * 2)}));
}
INSTANTIATE_TEST_SUITE_P(
    Tips, PrintedNote,
    ::testing::Values(PrintedArrowCase{"DownAndLeft", 15, 100, false, "bottom"},
                      PrintedArrowCase{"Above", 30, 900, false, "top"},
                      PrintedArrowCase{"BesideOnTheLeft", 5, 520, false, "left"},
                      PrintedArrowCase{"BesideOnTheRight", 60, 520, false, "right"},
                      PrintedArrowCase{"UprightDownAndLeft", 15, 100, true, "bottom"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(NoteFixture, DragMovesItAndTheReleaseReanchorsIt) {
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
    note.OnLButtonDown({135, 115}, false);
    note.OnMouseMove({155, 95});
    note.OnLButtonUp();
    EXPECT_EQ(note.X, 150);
    EXPECT_EQ(note.Scan, 35);
    EXPECT_EQ(note.Intensity, 600u);
}

TEST_F(NoteFixture, DragWithAModifierHeldDoesNotMoveIt) {
    note.DrawOnPlot(dc, 50, 10, 210, 4.0f, 0.2f, 0, 10, false);
    note.OnLButtonDown({135, 115}, true);
    note.OnMouseMove({155, 95});
    note.OnLButtonUp();
    EXPECT_EQ(note.X, 130);
    EXPECT_EQ(note.Scan, 30);
}

TEST(BackgroundMarker, SingleScanIsFiftyWideAndCentred) {
    SubScan m(50, 220);
    EXPECT_EQ(m.PlaceOn(120, 300, 221), 120);
    EXPECT_EQ(m.Width, 50);
    EXPECT_EQ(m.CentreX(), 300);
    EXPECT_EQ(m.Label.view(), "120");
}

// The marker stands on the time axis's numbers: it covers them with its grey box (as wide as its
// label at least) before writing its own number, instead of printing over them.
TEST(BackgroundMarker, CoversTheAxisNumbersBeneathItsLabel) {
    for (int width : {0, 8}) {
        SubScan m(50, 220);
        if (width) m.MakeRange(1200, 1350, width);
        m.PlaceOn(1200, 300, 221);
        platform::RecordingCanvas dc;
        dc.setFont({"Sans", 13, 400});
        m.Paint(dc);
        const auto& items = dc.items();
        const auto text = std::find_if(items.begin(), items.end(),
                                       [](const auto& i) { return i.op == platform::RecordingCanvas::Op::Text; });
        ASSERT_NE(text, items.end());
        const int half = dc.textExtent(text->text).cx / 2;
        const auto box = std::find_if(items.begin(), text, [&](const auto& i) {
            return i.op == platform::RecordingCanvas::Op::FillRect && i.points[0].x <= text->points[0].x - half &&
                   i.points[1].x >= text->points[0].x + half && i.points[0].y <= m.Top && i.points[1].y >= m.Top + m.Height;
        });
        EXPECT_NE(box, text) << m.Label.view();
    }
}

TEST(BackgroundMarker, LeftwardRangeDragGivesAPositiveWidth) {
    SubScan m(50, 220);
    m.MakeRange(120, 135, -60);
    EXPECT_EQ(m.Width, 60);
    EXPECT_EQ(m.PlaceOn(120, 300, 221), 127);
    EXPECT_EQ(m.Label.view(), "120-135");
    EXPECT_EQ(m.X, 240);
}
