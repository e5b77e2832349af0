// The chemical structure drawing: the bond rules as a table over one-bond blocks, labels and
// circles, a block beyond its tables, and the structure frame's wheel, clamping, framing and print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/core/SpecGlobalStructure.h"
#include "app/viewparts/StructureGeometry.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/StructureSettModel.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "platform/Profile.h"
#include "platform/testing/TestSupport.h"

using namespace viewparts;
using platform::Point;
using Line = std::pair<Point, Point>;

namespace {

// The smallest block that draws a bond: bond i joins points 2i and 2i + 1, so two points and one
// type are enough.
LibStructure oneBond(Point a, Point b, std::uint8_t type) {
    LibStructure s;
    s.pointX[0] = a.x;
    s.pointY[0] = a.y;
    s.pointX[1] = b.x;
    s.pointY[1] = b.y;
    s.pointCount = 2;
    s.bondTypes[0] = type;
    return s;
}

// One row of the bond table. The lines are compared as a vector, so their order and the direction
// of each must match the drawing too.
struct BondCase {
    const char* what;
    Point a, b;
    std::uint8_t type;
    std::vector<Line> lines;
};

}  // namespace

// Pins the offsets of parallel lines. A double bond leaves its axis empty and draws at 2 to either
// side (y 50 gives 48 and 52); a triple keeps the axis and adds lines at 3. On diagonals the shift
// runs across the bond, so its x and y parts have opposite signs when rising and equal signs when
// falling.
TEST(StructureGeometry, BondsFollowTheirKindAtUnitScale) {
    const BondCase cases[] = {
        {"single", {0, 50}, {40, 50}, 0, {{{0, 50}, {40, 50}}}},
        {"type 3 like single", {0, 50}, {40, 50}, 3, {{{0, 50}, {40, 50}}}},
        {"type 4 draws nothing", {0, 50}, {40, 50}, 4, {}},
        {"horizontal double", {0, 50}, {40, 50}, 1, {{{0, 48}, {40, 48}}, {{0, 52}, {40, 52}}}},
        {"horizontal triple", {0, 50}, {40, 50}, 2, {{{0, 50}, {40, 50}}, {{0, 47}, {40, 47}}, {{0, 53}, {40, 53}}}},
        {"vertical double", {5, 0}, {5, 20}, 1, {{{3, 0}, {3, 20}}, {{7, 0}, {7, 20}}}},
        {"vertical triple", {5, 0}, {5, 20}, 2, {{{5, 0}, {5, 20}}, {{8, 0}, {8, 20}}, {{2, 0}, {2, 20}}}},
        {"rising diagonal double", {0, 0}, {10, 10}, 1, {{{-2, 1}, {8, 11}}, {{2, -1}, {12, 9}}}},
        {"falling diagonal double", {0, 10}, {10, 0}, 1, {{{-2, 9}, {8, -1}}, {{2, 11}, {12, 1}}}},
        {"rising diagonal triple", {0, 0}, {10, 10}, 2, {{{0, 0}, {10, 10}}, {{-3, 3}, {7, 13}}, {{3, -3}, {13, 7}}}},
    };
    for (const BondCase& c : cases) {
        // Scale 1 and origin (0, 0) leave the block's coordinates as they are, so the expected
        // lines differ from the bond by the offsets alone.
        const StructureDrawing d = structureGeometry(oneBond(c.a, c.b, c.type), 1.0, 1, {0, 0});
        EXPECT_EQ(d.lines, c.lines) << c.what;
    }
}

TEST(StructureGeometry, ScaleAndOriginApplyBeforeTruncationAndLabelsSitFourUnscaledUnitsLow) {
    LibStructure s = oneBond({0, 50}, {40, 50}, 1);
    s.labelCount = 1;
    s.labelX[0] = 20;
    s.labelY[0] = 30;
    // Copies no terminating zero; the text ends at the zero bytes already in the slot.
    std::memcpy(s.labelTexts[0], "NH", 2);
    s.circleCount = 1;
    s.circleX[0] = 10;
    s.circleY[0] = 10;
    s.circleRadius = 5;
    // The bond's y is 100 + 50 × 2 = 200, and its lines lie 2 away at 198 and 202. Offsets that
    // grew with the scale would give 196 and 204.
    const StructureDrawing d = structureGeometry(s, 2.0, 1, {100, 100});
    // The offsets stay u + 1 whatever the scale.
    EXPECT_EQ(d.lines, (std::vector<Line>{{{100, 198}, {180, 198}}, {{100, 202}, {180, 202}}}));
    ASSERT_EQ(d.labels.size(), 1u);
    // 100 + 20 × 2 = 140 across and 100 + 30 × 2 + 4 = 164 down; a scaled shift would give 168.
    EXPECT_EQ(d.labels[0].at, (Point{140, 164}));
    EXPECT_EQ(d.labels[0].text, "NH");
    ASSERT_EQ(d.circles.size(), 1u);
    // The centre lands on 100 + 10 × 2 = 120 and the radius becomes 10, so the box runs from 110
    // to 130 both ways.
    EXPECT_EQ(d.circles[0], (platform::Rect{110, 110, 130, 130}));
}

// The counts are part of the block and may not match its tables, so the drawing and the bounds
// must both limit them before they index anything.
TEST(StructureGeometry, ABlockBeyondItsTablesDrawsOnlyWhatIsValid) {
    LibStructure s;
    for (int i = 0; i < kStructureTable; ++i) {
        s.pointX[i] = i;
        s.pointY[i] = 0;
    }
    s.pointCount = 100000;  // beyond the tables
    s.labelCount = 300;
    std::memcpy(s.labelTexts[3], "OH", 2);
    std::memset(s.labelTexts[7], 'C', 6);  // a full slot has no terminating zero
    // A negative count has to act like zero.
    s.circleCount = -4;
    const StructureDrawing d = structureGeometry(s, 1.0, 1, {0, 0});
    // Two points make one bond and the untouched bond types draw one line each, so a full table
    // gives half as many lines as points.
    EXPECT_EQ(d.lines.size(), static_cast<std::size_t>(kStructureTable / 2));
    ASSERT_EQ(d.labels.size(), 2u);  // the empty labels are left out
    EXPECT_EQ(d.labels[0].text, "OH");
    EXPECT_EQ(d.labels[1].text, "CCCCCC");
    EXPECT_TRUE(d.circles.empty());
    const StructureBounds b = structureBounds(s);
    // The last point in the table lies at x = kStructureTable - 1; a larger maximum would mean
    // that the bounds had read past it.
    EXPECT_EQ(b.maxX, kStructureTable - 1);
}

TEST(StructureGeometry, DrawingPutsLabelsOnAnOpaqueBackgroundAndOutlinesCircles) {
    const LibEntryHeader e = structure_testing::benzeneEntry();
    platform::RecordingCanvas dc;
    // Labels and lines get different colours, so that swapping the two would show in the checks
    // below.
    drawStructureGeometry(dc, structureGeometry(e.structure, 1.0, 1, {100, 120}),
                          {platform::Font{}, platform::rgb(255, 0, 0), platform::rgb(0, 0, 255), 1});
    const auto* nh = dc.findText("NH");
    ASSERT_NE(nh, nullptr);
    // The label at (0, -100) moves to 100 across and 120 - 100 + 4 = 24 down.
    EXPECT_EQ(nh->points[0], (Point{100, 24}));
    EXPECT_EQ(nh->hAlign, platform::HAlign::Center);
    EXPECT_EQ(nh->vAlign, platform::VAlign::Baseline);
    EXPECT_EQ(nh->textColor, platform::rgb(255, 0, 0));
    int lines = 0, ellipses = 0;
    for (const auto& item : dc.items()) {
        if (item.op == platform::RecordingCanvas::Op::Line) {
            ++lines;
            EXPECT_EQ(item.pen.color, platform::rgb(0, 0, 255));
        }
        if (item.op == platform::RecordingCanvas::Op::Ellipse) {
            ++ellipses;
            // A null brush leaves the inside unfilled, so the circle does not cover the bonds
            // around it.
            EXPECT_TRUE(item.brush.null);
            // Centre (100, 120) less the radius 50 on both axes.
            EXPECT_EQ(item.points[0], (Point{50, 70}));
        }
    }
    // Types alternate 0 and 1 round the ring: 3 × 1 + 3 × 2 = 9 lines.
    EXPECT_EQ(lines, 9);  // three single and three double bonds
    EXPECT_EQ(ellipses, 1);
}

namespace {

// LibSpecGlobals is shared by all tests in the program, so it is reloaded before each one. The
// members are built before SetUp runs, so the reload reads the fresh profile and not colours left
// by another test.
class StructureFrame : public ::testing::Test {
protected:
    void SetUp() override { LibSpecGlobals.Reload(); }
    platform::ScopedMemoryProfile profile;
    LibEntryHeader entry = structure_testing::benzeneEntry();
};

}  // namespace

TEST_F(StructureFrame, TheWheelZoomsAndTheFrameFollowsTheExtent) {
    // 194 x 220 is the ring's extent, 174 x 200, with a margin of 10 on each side.
    StructureObject s("Benzene", 300, 20, 194, 220, entry);
    EXPECT_EQ(s.Number, StructureObject::kIdentity);
    // The size of delta does not count, just its sign: each call is one step of 1.2.
    s.OnMouseWheel(120);
    s.OnMouseWheel(120);
    EXPECT_NEAR(s.zoom, 1.44f, 1e-5);
    // The fraction is dropped: 250.56 + 20 gives 270.
    EXPECT_EQ(s.Width, 270);   // 174 × 1.44 + 20
    EXPECT_EQ(s.Height, 308);  // 200 × 1.44 + 20
    // The left edge stays put, so the frame grows to the right.
    EXPECT_EQ(s.X, 300);
    StructureObject t("Benzene", 300, 20, 194, 220, entry);
    t.OnMouseWheel(-120);
    EXPECT_FLOAT_EQ(t.zoom, 0.75f);
    // 174 × 0.75 = 130.5, and with the margins 150 after truncation.
    EXPECT_EQ(t.Width, 150);
    EXPECT_EQ(t.Height, 170);
}

// Clamping works at the right and bottom edges alone. A frame at x 900 in a plot ending at 800
// moves to 606, while y -40, above the plot's top at 30, is kept.
TEST_F(StructureFrame, PastTheRightEdgeItIsPulledBackAboveTheTopItStays) {
    StructureObject s("Benzene", 900, -40, 194, 220, entry);
    platform::RecordingCanvas dc;
    s.DrawStructure(dc, 50, 800, 30, 600, 1.0f, 1.0f, 0, 100, false, entry);
    EXPECT_EQ(s.X, 800 - 194);
    EXPECT_EQ(s.Y, -40);
    // Moves the frame by hand, as a drag would. The next drawing must take the new place over into
    // the anchor; otherwise X would jump back to 606.
    s.X = 100;
    s.Y = 500;
    s.DrawStructure(dc, 50, 800, 30, 600, 1.0f, 1.0f, 0, 100, false, entry);
    EXPECT_EQ(s.X, 100);
    // 500 + 220 would end at 720, below the plot's bottom at 600, so the frame moves up to 380.
    EXPECT_EQ(s.Y, 600 - 220);
}

TEST_F(StructureFrame, TheFirstClickFramesItAndTheSecondUnframes) {
    StructureObject s("Benzene", 100, 100, 194, 220, entry);
    auto frames = [&] {
        // A new canvas for each count, so that rectangles from an earlier paint are not counted
        // again. Matching both corners, (100, 100) and (100 + 194, 100 + 220), picks out the
        // selection frame.
        platform::RecordingCanvas dc;
        s.Paint(dc);
        int n = 0;
        for (const auto& item : dc.items())
            if (item.op == platform::RecordingCanvas::Op::Rectangle &&
                item.points[0] == (Point{100, 100}) && item.points[1] == (Point{294, 320}))
                ++n;
        return n;
    };
    EXPECT_EQ(frames(), 0);
    EXPECT_TRUE(s.ToggleSelected());
    EXPECT_EQ(frames(), 1);
    EXPECT_FALSE(s.ToggleSelected());
    EXPECT_EQ(frames(), 0);
}

TEST_F(StructureFrame, OnTheScreenTheBoxSitsTenPixelsInsideTheLowerRightCornerInRed) {
    StructureObject s("Benzene", 100, 100, 194, 220, entry);
    platform::RecordingCanvas dc;
    s.Paint(dc);
    const auto* nh = dc.findText("NH");
    ASSERT_NE(nh, nullptr);
    // Origin (100 + 194 - 87 - 10, 100 + 220 - 100 - 10) = (197, 210); the label 4 below (0, -100).
    EXPECT_EQ(nh->points[0], (Point{197, 114}));
    EXPECT_EQ(nh->textColor, platform::rgb(255, 0, 0));
    EXPECT_NE(dc.findText("Benzene"), nullptr);

    // A default entry has no points. Despite its name and size the frame must then record nothing,
    // not even a white ground or a caption.
    LibEntryHeader none;
    StructureObject empty("nothing", 100, 100, 20, 20, none);
    platform::RecordingCanvas blank;
    empty.Paint(blank);
    EXPECT_TRUE(blank.items().empty());
}

// A structure placed at a chromatogram peak is drawn before any library-hit window has loaded the
// structure settings: it still takes the user's colours, on the screen and on paper.
TEST_F(StructureFrame, ItIsDrawnInTheSettingsColoursBeforeAnyLibraryWindowLoadedThem) {
    // Colours are stored as decimal numbers with red in the lowest byte: 65280 is 255 × 256,
    // green, and 16711680 is 255 × 65536, blue.
    platform::profile().write("Spectrum Globals Structure", "Font color", "16711680");  // blue
    platform::profile().write("Spectrum Globals Structure", "Line color", "65280");     // green
    // Undoes the load done by SetUp. The zeros are black, so a drawing that did not load the
    // settings itself would show up in the comparison.
    LibSpecGlobals.loaded = 0;
    LibSpecGlobals.structureFontColor = 0;
    LibSpecGlobals.structureLineColor = 0;
    auto colours = [](const platform::RecordingCanvas& dc) {
        const auto* nh = dc.findText("NH");
        const auto line = std::find_if(dc.items().begin(), dc.items().end(), [](const auto& i) {
            return i.op == platform::RecordingCanvas::Op::Line;
        });
        // A missing label or line counts as 0, which matches neither expected colour, so the
        // comparison fails without dereferencing anything.
        return std::pair{nh ? nh->textColor : 0u, line != dc.items().end() ? line->pen.color : 0u};
    };
    StructureObject s("Benzene", 100, 100, 194, 220, entry);
    platform::RecordingCanvas screen;
    s.Paint(screen);
    EXPECT_EQ(colours(screen), std::pair(platform::rgb(0, 0, 255), platform::rgb(0, 255, 0)));

    // Paint has loaded the settings by now. Without a second reset the printing path would pass on
    // the colours left behind by the screen.
    LibSpecGlobals.loaded = 0;
    LibSpecGlobals.structureFontColor = 0;
    LibSpecGlobals.structureLineColor = 0;
    platform::RecordingCanvas paper({0, 0, 4000, 4000}, true);
    s.DrawStructure(paper, 50, 3900, 30, 3900, 1.0f, 1.0f, 0, 100, true, entry);
    EXPECT_EQ(colours(paper), std::pair(platform::rgb(0, 0, 255), platform::rgb(0, 255, 0)));
}

TEST_F(StructureFrame, PrintedWiderThanHalfThePlotItIsHalvedWithDoubleBondsSixUnitsOff) {
    StructureObject s("Benzene", 200, 100, 194, 220, entry);
    platform::RecordingCanvas screen;
    // The screen drawing comes first because it sets the anchor that printing uses: x 200 in a
    // plot starting at 50 with scale 1 is data position 150.
    s.DrawStructure(screen, 50, 800, 30, 600, 1.0f, 1.0f, 0, 0, false, entry);
    // Collects the x of each vertical line. The ring has two vertical bonds, and the right-hand
    // double one comes first in the block, so xs[0] and xs[1] are its two lines; the left one is
    // single.
    auto verticalDoubles = [](const platform::RecordingCanvas& dc) {
        std::vector<int> xs;
        for (const auto& item : dc.items())
            if (item.op == platform::RecordingCanvas::Op::Line && item.points[0].x == item.points[1].x) {
                EXPECT_EQ(item.pen.width, 4);
                xs.push_back(item.points[0].x);
            }
        return xs;
    };
    // A printed plot 3000 wide: 174 × 10 is more than half of it, so the structure prints at 5×.
    platform::RecordingCanvas paper({0, 0, 4000, 4000}, true);
    s.DrawStructure(paper, 100, 3100, 100, 3000, 2.0f, 2.0f, 0, 0, true, entry);
    const int px = 100 + 2 * 150;                     // the anchor on the printed plot
    // The box's left edge stands on the anchor, so the ring's centre is 435 to its right and the
    // bond another 435: 400 + 870 = 1270.
    const int bondX = px + 87 * 5 + 87 * 5;           // the right-hand vertical bond, box from the anchor
    const auto xs = verticalDoubles(paper);
    ASSERT_GE(xs.size(), 2u);
    // The offset is the print factor plus one: 5 + 1 = 6 here, giving 1264 and 1276, and 10 + 1 =
    // 11 on the wider plot below.
    EXPECT_EQ(xs[0], bondX - 6);
    EXPECT_EQ(xs[1], bondX + 6);
    // The print factor must not stay behind in the frame's own zoom, or the screen would show it
    // enlarged.
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);

    // 10× fits in half a wider plot: ten times, eleven units off.
    platform::RecordingCanvas wide({0, 0, 8000, 4000}, true);
    // The plot is 5000 wide, and 1740 is less than its half, 2500, so the factor stays at ten.
    s.DrawStructure(wide, 100, 5100, 100, 3000, 2.0f, 2.0f, 0, 0, true, entry);
    const auto wx = verticalDoubles(wide);
    ASSERT_GE(wx.size(), 2u);
    EXPECT_EQ(wx[1] - wx[0], 22);
}

// --- the settings dialog's values -------------------------------------------------------------------

namespace {

// Has to match the section name in the model's source, which is local to that file.
constexpr const char* kStructureSection = "Spectrum Globals Structure";

// Counts bond lines; the sample ring is recorded as one Polyline and so adds nothing.
int lineCount(const platform::RecordingCanvas& dc) {
    return static_cast<int>(std::count_if(dc.items().begin(), dc.items().end(), [](const auto& i) {
        return i.op == platform::RecordingCanvas::Op::Line;
    }));
}

}  // namespace

TEST(StructureSettings, FontWritesItsSevenKeysAtOnceButAPickedColourLeavesOnlyThroughOk) {
    platform::ScopedMemoryProfile profile;
    StructureSettModel m(1.0f, structure_testing::benzeneEntry());
    // Set on the model alone, as picking a colour does before OK.
    m.fontColor = platform::rgb(0, 128, 0);  // picked
    LogFont f = systemLogFont();
    f.FaceName = "DejaVu Serif";
    f.Height = -20;
    f.Width = 0;
    f.Weight = 700;
    f.Italic = 1;
    m.FontChosen(f, 15);
    const platform::Profile& p = platform::profile();
    EXPECT_EQ(p.getString(kStructureSection, "Font Face", ""), "DejaVu Serif");
    EXPECT_EQ(p.getInt(kStructureSection, "Font height", 0), -20);
    // The fallback 9 differs from the expected 0, so a key that was not written would be noticed.
    EXPECT_EQ(p.getInt(kStructureSection, "Font width", 9), 0);
    EXPECT_EQ(p.getInt(kStructureSection, "Font weight", 0), 700);
    EXPECT_EQ(p.getInt(kStructureSection, "Font Italic", 0), 1);
    EXPECT_EQ(p.getInt(kStructureSection, "Font pointsize", 0), 15);
    EXPECT_EQ(p.getInt(kStructureSection, "Font color", 0), 255);  // the profile's, not the picked one
    // Choosing a font leaves the line colour's key absent, which the fallback "none" shows.
    EXPECT_EQ(p.getString(kStructureSection, "Line color", "none"), "none");
    m.lineColor = platform::rgb(0, 0, 255);
    m.Ok();
    EXPECT_EQ(p.getInt(kStructureSection, "Font color", 0), static_cast<int>(platform::rgb(0, 128, 0)));
    EXPECT_EQ(p.getInt(kStructureSection, "Line color", 0), static_cast<int>(platform::rgb(0, 0, 255)));
}

// The model's defaults go through the profile and back into the drawing settings. With a default
// other than red, confirming the untouched dialog would recolour every structure.
TEST(StructureSettings, OkOnAFreshProfileKeepsStructuresRed) {
    platform::ScopedMemoryProfile profile;
    StructureSettModel(1.0f, std::nullopt).Ok();
    LibSpecGlobals.Reload();
    EXPECT_EQ(LibSpecGlobals.structureFontColor, platform::rgb(255, 0, 0));
    EXPECT_EQ(LibSpecGlobals.structureLineColor, platform::rgb(255, 0, 0));
}

TEST(StructureSettings, ResetExpShowsOneAfterWheelTurns) {
    platform::ScopedMemoryProfile profile;
    StructureSettModel m(1.0f, structure_testing::benzeneEntry());
    m.Wheel(120);
    m.Wheel(-120);
    m.Wheel(-120);
    // 1.2 × 0.75 × 0.75 = 0.675.
    EXPECT_NEAR(m.expansion, 0.675f, 1e-5);
    m.ResetExpansion();
    platform::RecordingCanvas dc;
    // The box is 400 x 280, larger than the 174 x 200 ring, so drawing does not force 0.5 and the
    // caption shows the reset value.
    m.DrawPreview(dc, {10, 10, 410, 290});
    EXPECT_NE(dc.findText("Expansion = 1.000000"), nullptr);
    EXPECT_NE(dc.findText("NH"), nullptr);
}

TEST(StructureSettings, WithoutAStructureThePreviewIsTheSampleRingAndTheCopyIsEmpty) {
    platform::ScopedMemoryProfile profile;
    StructureSettModel m(1.0f, std::nullopt);
    platform::RecordingCanvas dc;
    m.DrawPreview(dc, {10, 20, 410, 300});
    const auto ring = std::find_if(dc.items().begin(), dc.items().end(), [](const auto& i) {
        return i.op == platform::RecordingCanvas::Op::Polyline;
    });
    ASSERT_NE(ring, dc.items().end());
    // Six corners and the first one again, which closes the ring.
    EXPECT_EQ(ring->points.size(), 7u);
    // The ring is placed from the sample's corner: 10 + 120 and 20 + 120.
    EXPECT_EQ(ring->points[0], (Point{130, 140}));
    const auto* nh = dc.findText("NH");
    ASSERT_NE(nh, nullptr);
    EXPECT_EQ(nh->points[0], (Point{125, 140}));
    // The sample path returns before the expansion caption is drawn.
    EXPECT_EQ(dc.findText("Expansion"), nullptr);
    platform::RecordingCanvas copy;
    m.DrawCopy(copy, {10, 20, 410, 300});
    EXPECT_TRUE(copy.items().empty());
}

TEST(StructureSettings, AStructureLargerThanTheSampleForcesExpansionHalf) {
    platform::ScopedMemoryProfile profile;
    StructureSettModel m(1.3f, structure_testing::benzeneEntry());
    platform::RecordingCanvas dc;
    m.DrawPreview(dc, {0, 0, 300, 150});  // 200 high does not fit 150
    // Drawing changes the model itself, so the forced value stays after the preview.
    EXPECT_FLOAT_EQ(m.expansion, 0.5f);
    EXPECT_EQ(lineCount(dc), 9);
    StructureSettModel fits(1.3f, structure_testing::benzeneEntry());
    // 174 x 200 fits the box, so the expansion is left at 1.3; the fit test does not multiply by
    // it.
    fits.DrawPreview(dc, {0, 0, 400, 280});
    EXPECT_FLOAT_EQ(fits.expansion, 1.3f);
}

// "4-Amino-4H-1,2,4-triazole" over a small structure was cut at the frame ("4-Amino-4H") where the
// library-hit window had room for it: the name stands under the frame, clear of the structure, and
// runs on over the plot, ending at its right edge; it is cut, with "…", only where the plot itself is
// too narrow. A peak's frame in the chromatogram keeps its name to its top row, "…" saying it is cut.
TEST_F(StructureFrame, ANameWiderThanTheFrameUsesThePlotsWidthAndIsCutOnlyPastIt) {
    const std::string name = "4-Amino-4H-1,2,4-triazole";
    struct Case {
        const char* what;
        bool overPlot;
        int plotLeft, plotRight;
        bool whole;
    };
    const Case cases[] = {
        {"over a wide plot", true, 50, 800, true},
        {"over a plot narrower than the name", true, 600, 700, false},
        {"kept to its frame", false, 50, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame ends 10 pixels short of the plot's right edge, so a wide caption starting at
        // the frame's left has to be moved left to fit.
        StructureObject s(name, c.plotRight - 80 - 10, 100, 80, 90, entry);
        s.captionOverPlot = c.overPlot;
        platform::RecordingCanvas dc;
        s.DrawStructure(dc, c.plotLeft, c.plotRight, 30, 600, 1.0f, 1.0f, 0, 100, false, entry);
        const auto texts = dc.texts();
        // The structure's one label is "NH", so the first other text is the caption.
        const auto caption = std::find_if(texts.begin(), texts.end(), [](const auto* t) { return t->text != "NH"; });
        ASSERT_NE(caption, texts.end());
        const std::string drawn = (*caption)->text;
        // Text is measured in the canvas' current font, which may no longer be the caption's, so
        // the recorded font is set again first.
        dc.setFont((*caption)->font);
        const int left = (*caption)->points[0].x, right = left + dc.textExtent(drawn).cx;
        ASSERT_TRUE((*caption)->clip.has_value());
        // Nothing of it is clipped away.
        EXPECT_LE((*caption)->clip->left, left);
        EXPECT_GE((*caption)->clip->right, right);
        const int top = (*caption)->points[0].y;
        // The frame ends far above the plot's bottom at 600, so there is room for the row beneath
        // it.
        if (c.overPlot)
            EXPECT_EQ(top, s.Y + s.Height);  // under the frame
        else
            EXPECT_EQ(top, s.Y);
        const int roomLeft = c.overPlot ? c.plotLeft : s.X, roomRight = c.overPlot ? c.plotRight : s.X + s.Width;
        EXPECT_GE(left, roomLeft);
        EXPECT_LE(right, roomRight);
        if (c.whole) {
            EXPECT_EQ(drawn, name);
            EXPECT_EQ(right, c.plotRight - 2);  // moved left only as far as it had to, clear of the edge
        } else {
            // Something of the name must be left before the ellipsis. Sizes are in bytes, and "…"
            // takes three of them in UTF-8.
            ASSERT_GT(drawn.size(), std::string("…").size());
            EXPECT_EQ(drawn.substr(drawn.size() - std::string("…").size()), "…");
            // rfind from position 0 is a prefix test: what stands before the ellipsis must be the
            // unchanged beginning of the name.
            EXPECT_EQ(name.rfind(drawn.substr(0, drawn.size() - std::string("…").size()), 0), 0u) << drawn;
        }
    }
}
