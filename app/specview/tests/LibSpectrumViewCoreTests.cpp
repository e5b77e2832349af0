// The library-hit window's behaviour without a window: the zoom rectangle, unzoom, the wheel, notes,
// the structure frame under the mouse, navigation and the printed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/SpecGlobalStructure.h"
#include "app/specview/LibSpectrumViewCore.h"
#include "app/core/tests/FakeHitLibrary.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using platform::RecordingCanvas;
using specview::LibSpectrumViewCore;
using specview_test::ScopedHitLibraries;

namespace {

// Plays the window's part for the view under test: it answers the structure settings from preset
// fields and records what the view asked for, so that no real dialog or focus is needed.
struct RecordingHost : specview::LibSpectrumViewHost {
    void Repaint(bool) override { ++repaints; }
    // Notes the zoom the frame had when the settings opened, then writes the answer whether or not
    // it reports OK. With settingsOk false the view still receives a changed expansion and has to
    // ignore it.
    bool RunStructureSettings(viewparts::StructureObject& s, float& expansion) override {
        settingsZoom = s.zoom;
        expansion = settingsAnswer;
        return settingsOk;
    }
    void FocusStructure(bool f) override { focused = f; }
    int repaints = 0;
    float settingsZoom = 0, settingsAnswer = 0.5f;
    bool settingsOk = true;
    bool focused = false;
};

// A view on the first of three hits, already drawn once. Mouse tests then call frame() to swap the
// drawn horizontal scale for round numbers and use xOf() to turn masses into pixels.
struct LibraryHitView : ::testing::Test {
    LibraryHitView()
        : profile(platform::ProfileData{{"Spectrum Globals",
                                         {{"CheckName", "1"}, {"CheckFormula", "1"}, {"CheckMiscInfo", "1"},
                                          {"CheckFile", "1"}}}}) {
        // The profile member is in place by now, so the reload reads the four header line switches
        // from it.
        LibSpecGlobals.Reload();
        libraries.slot(0).structure = structure_testing::benzeneEntry().structure;
        // The slot is filled before the document is made, because the document takes the entry
        // when it fetches the hit. A test that changes the slot later has to fetch again, as the
        // printing test does with Step.
        libraries.slot(0).spectrum = {{41, 300}, {78, 999}, {150, 400}, {290, 200}};
        // The upper mass comes first: the range runs from 10 to 400.
        TheSpectrumMassRange = {400, 10};
        doc = std::make_unique<LibSpectrumDoc>();
        view = std::make_unique<LibSpectrumViewCore>(host, *doc);
        // The first drawing creates the structure frame and sets the plot's edges and header
        // lines, which the tests read without drawing again.
        draw();
    }
    ~LibraryHitView() override { LibSpecGlobals.Reload(); }
    // Starts on a fresh canvas, so a text found in dc belongs to the latest drawing. The drawing
    // also works out the plot's own edges and scale, so frame() has to come after it.
    void draw() {
        dc = RecordingCanvas({0, 0, 1000, 700});
        view->OnDraw(dc);
    }
    // Mass m lies at this x once the plot is 2 pixels a mass from x = 50 (see `frame`).
    static int xOf(double m) { return static_cast<int>(58 + (m - 10) * 2); }
    // Fixes only the horizontal geometry; top and bottom stay as drawn, which is why midY() asks
    // the plot. Mass 10 then lies at x = 58 and mass 150 at 58 + 140 × 2 = 338.
    void frame() {
        auto& p = view->plot();
        p.plotLeft = 50;
        p.plotRight = 950;
        p.xScale = 2.0f;
    }
    int midY() const { return (view->plot().plotTop + view->plot().plotBottom) / 2; }

    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ScopedHitLibraries libraries{{3}};
    DataSpectrumShown dataWindow;  // the hit is drawn on its range
    // The host and the document are declared before the view that works on them, so they are
    // destroyed after it.
    RecordingHost host;
    std::unique_ptr<LibSpectrumDoc> doc;
    std::unique_ptr<LibSpectrumViewCore> view;
    RecordingCanvas dc;
};

}  // namespace

TEST_F(LibraryHitView, ADragFromMass300BackTo100ZoomsTo100To300WithBothLimitsSet) {
    frame();
    // The press is at x = 58 + 290.5 × 2 = 639, halfway between two masses; the upper limit must
    // come out as 300, not 300.5 or 301.
    view->OnLButtonDown(xOf(300.5), midY());
    EXPECT_EQ(view->mouseMode, 10);
    view->OnMouseMove(xOf(100), midY() + 20);
    view->OnLButtonUp(xOf(100), midY() + 20);
    const auto& d = view->doc();
    EXPECT_FLOAT_EQ(d.LowerMass(), 100.0f);
    EXPECT_FLOAT_EQ(d.UpperMass(), 300.0f);  // the upper end of a leftward drag is taken whole
    EXPECT_EQ(d.Properties().highMass, "300");
    EXPECT_EQ(d.Properties().lowMass, "100");
    EXPECT_TRUE(d.Properties().highMassEnabled);
    EXPECT_TRUE(d.Properties().lowMassEnabled);
    EXPECT_EQ(view->mouseMode, 2);

    // A release where the press was zooms nothing; the right button zooms the same way.
    view->OnRButtonDown(xOf(150), midY());
    view->OnRButtonUp(xOf(150), midY());
    EXPECT_FLOAT_EQ(view->doc().LowerMass(), 100.0f);
    // xOf() counts from mass 10 at the left edge, which holds only for the full range. The zoom to
    // 100 has to be undone before the next drag is given in masses.
    view->OnUnzoom();
    frame();
    view->OnRButtonDown(xOf(120), midY());
    view->OnRButtonUp(xOf(220), midY());
    EXPECT_FLOAT_EQ(view->doc().LowerMass(), 120.0f);
}

TEST_F(LibraryHitView, ADoubleClickAboveThePlotRestoresTheProgramWideRangeAndClearsTheExpansions) {
    frame();
    view->OnLButtonDown(xOf(100), midY());
    view->OnLButtonUp(xOf(200), midY());
    SpectrumPropertiesData magnified = doc->Properties();
    magnified.expansion1Enabled = magnified.expansion2Enabled = 1;
    // Switches both expansions on but passes the current limits back, so the zoom to 100 stays and
    // the double click has both to undo.
    doc->ShowMassRange(magnified, doc->LowerMass(), doc->UpperMass());
    // A reference, not a copy: the last check reads the options as the double click left them.
    const auto& props = doc->Properties();
    view->OnDoubleClick(500, midY());  // inside the plot: nothing
    EXPECT_FLOAT_EQ(view->doc().LowerMass(), 100.0f);
    view->OnDoubleClick(500, view->plot().plotTop - 3);
    EXPECT_FLOAT_EQ(view->doc().LowerMass(), 10.0f);
    EXPECT_FLOAT_EQ(view->doc().UpperMass(), 400.0f);
    EXPECT_FALSE(props.highMassEnabled || props.lowMassEnabled || props.expansion1Enabled || props.expansion2Enabled);
}

// Three notches up and four down take the factor past its starting point, which shows both the
// doubling and how the expansion is switched off.
TEST_F(LibraryHitView, TheWheelDoublesAndHalvesExpansionOneAtThePointer) {
    frame();
    const auto& props = view->doc().Properties();
    std::vector<std::string> factors;
    std::vector<int> enabled;
    for (int delta : {120, 120, 120, -120, -120, -120, -120}) {
        view->OnMouseWheel(delta, xOf(150), midY());
        factors.push_back(props.expansion1Factor);
        enabled.push_back(props.expansion1Enabled);
    }
    EXPECT_EQ(factors, (std::vector<std::string>{"2", "4", "8", "4", "2", "1", "0"}));
    // The expansion goes off as soon as the factor is back at 1, where it would magnify nothing;
    // one notch more halves the whole number 1 to 0.
    EXPECT_EQ(enabled, (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(props.expansion1Mass, "150");
}

TEST_F(LibraryHitView, DeletingANoteRemovesOnlyThatNoteEvenAfterEarlierDeletions) {
    ASSERT_NE(view->structure(), nullptr);
    RecordingCanvas measure;
    const int a = view->AddText(measure, "a", false).Number;
    const int b = view->AddText(measure, "b", false).Number;
    view->OnDeleteText(a);
    const int c = view->AddText(measure, "c", false).Number;
    // Only b is left when c is added. A number taken from the count of notes, such as size + 1,
    // would be 2 for both, and deleting c could then remove b.
    EXPECT_NE(c, b);
    view->OnDeleteText(c);
    ASSERT_EQ(view->textObjects.size(), 1u);
    EXPECT_EQ(view->textObjects[0]->Text, "b");
    // Deleting a note never deletes the structure frame, whatever the note's number.
    view->OnDeleteText(b);
    // No notes are left here, so this number matches none and the call must change nothing.
    view->OnDeleteText(1);
    EXPECT_NE(view->structure(), nullptr);
    EXPECT_TRUE(view->textObjects.empty());
}

TEST_F(LibraryHitView, ANoteIsPlacedWhereTheReleaseIsWithItsArrowAtThePress) {
    frame();
    RecordingCanvas measure;
    TextObject& n = view->AddText(measure, "peak", true);
    view->OnMouseMove(300, 200);
    RecordingCanvas overlay;
    view->DrawOverlay(overlay);
    ASSERT_EQ(overlay.items().size(), 1u);
    EXPECT_EQ(overlay.items()[0].points[0], (platform::Point{300, 200}));
    view->OnLButtonDown(xOf(150), midY());
    view->OnLButtonUp(400, 150);
    EXPECT_TRUE(n.Shown);
    // The press was at x = 338 and the release at 400: the release decides where the note stands.
    EXPECT_EQ(n.X, 400);
    EXPECT_EQ(view->placingText, 0);
    EXPECT_EQ(view->mouseMode, 2);
}

TEST_F(LibraryHitView, AddTextOffersTheDrawnHeaderLinesAndTheEntrysFieldsOnceAtEveryUse) {
    const auto first = view->NoteSuggestions();
    draw();
    const auto second = view->NoteSuggestions();
    EXPECT_EQ(first, second);
    const auto& header = view->plot().headerLines;
    // The entry's info is empty, so three header lines are drawn and eight texts offered. The
    // empty field still keeps its place among the last five, and the second drawing adds nothing.
    ASSERT_EQ(first.size(), header.size() + 5);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), first.begin()));
    EXPECT_EQ(std::vector<std::string>(first.end() - 5, first.end()),
              (std::vector<std::string>{"lib0", "C6H6", "", "slot 0 hit 0", "71-43-2"}));
}

TEST_F(LibraryHitView, TheWheelOverTheStructureZoomsItAndTheClicksFrameAndFocusIt) {
    viewparts::StructureObject* s = view->structure();
    ASSERT_NE(s, nullptr);
    // Five pixels in from the corner, a point that is still over the frame after the two zooms
    // have changed its size.
    const platform::Point inside{s->X + 5, s->Y + 5};
    view->OnMouseWheel(120, inside.x, inside.y);
    view->OnMouseWheel(120, inside.x, inside.y);
    // Each notch up multiplies by 1.2, so two give 1 × 1.2 × 1.2 = 1.44.
    EXPECT_NEAR(s->zoom, 1.44f, 1e-5);
    // The same wheel magnifies peaks elsewhere in the plot; over the structure it must not reach
    // the expansion.
    EXPECT_EQ(view->doc().Properties().expansion1Enabled, 0);
    view->OnLButtonDown(inside.x, inside.y);
    view->OnLButtonUp(inside.x, inside.y);
    EXPECT_TRUE(s->selected);
    EXPECT_TRUE(host.focused);
    view->OnLButtonDown(inside.x, inside.y);
    view->OnLButtonUp(inside.x, inside.y);
    EXPECT_FALSE(s->selected);
    EXPECT_FALSE(host.focused);
    EXPECT_EQ(view->mouseMode, 1);  // no zoom rectangle started over it
}

TEST_F(LibraryHitView, ARightClickOnTheStructureOpensItsSettingsWithItsZoomAndOkGivesTheExpansion) {
    viewparts::StructureObject* s = view->structure();
    ASSERT_NE(s, nullptr);
    s->OnMouseWheel(-120);
    EXPECT_FALSE(view->OnRButtonDown(s->X + 5, s->Y + 5));
    // One notch down takes the zoom from 1 to 0.75, and the settings have to open with that value,
    // not with the initial one.
    EXPECT_FLOAT_EQ(host.settingsZoom, 0.75f);
    EXPECT_FLOAT_EQ(s->zoom, 0.5f);
    EXPECT_EQ(s->Width, 107);  // 174 × 0.5 + 20
    // The host now writes 3 but reports that the settings were not accepted, so the zoom must stay
    // at 0.5.
    host.settingsOk = false;
    host.settingsAnswer = 3;
    view->OnRButtonDown(s->X + 5, s->Y + 5);
    EXPECT_FLOAT_EQ(s->zoom, 0.5f);
}

TEST_F(LibraryHitView, NavigationDropsTheStructureAndTheNextDrawingMakesOneForTheNewEntry) {
    viewparts::StructureObject* s = view->structure();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Text, "slot 0 hit 0");
    s->OnMouseWheel(120);
    // Step drops the structure frame, so s must not be used from here on; the next drawing makes a
    // new one with zoom 1 in place of the enlarged one.
    view->Step(&LibSpectrumDoc::OnNextHit);
    EXPECT_EQ(view->structure(), nullptr);
    draw();
    ASSERT_NE(view->structure(), nullptr);
    EXPECT_EQ(view->structure()->Text, "slot 0 hit 1");
    EXPECT_FLOAT_EQ(view->structure()->zoom, 1.0f);
    EXPECT_NE(dc.findText("NH"), nullptr);
}

TEST_F(LibraryHitView, PrintingPutsTheSearchDescriptionFirstAndThePlotFiveLinesBelowIt) {
    libraries.set.listingLines = {"File: run.ms", "Scan 120"};
    libraries.slot(0).info = "misc";  // all four header lines shown
    // Fetches the first hit again so that the document takes over the new info; the drawing after
    // it makes the structure frame anew.
    view->Step(&LibSpectrumDoc::OnFirstHit);
    draw();
    RecordingCanvas measure;
    view->AddText(measure, "ring", false);
    view->OnLButtonDown(300, 300);
    view->OnLButtonUp(300, 300);
    // Copied before printing, to compare with the frame that the view holds afterwards.
    const auto screen = view->plot().frame();
    RecordingCanvas page({0, 0, 4000, 5600}, true);
    view->PrintPage(page, {0, 0, 4000, 5600}, 600);
    const auto texts = page.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0]->text, "File: run.ms");
    EXPECT_EQ(texts[1]->text, "Scan 120");
    EXPECT_EQ(texts[2]->text, view->doc().Title());
    const int h = texts[0]->font.height;  // "AA" is one font height on this canvas
    EXPECT_EQ(texts[1]->points[0].y - texts[0]->points[0].y, h);
    // The frame of the plot: one free line and the four header lines below the page header.
    const auto frameRect = std::find_if(page.items().begin(), page.items().end(), [](const auto& i) {
        // Rectangles without a filling are passed over; the first filled one is the plot's frame.
        return i.op == RecordingCanvas::Op::Rectangle && !i.brush.null;
    });
    ASSERT_NE(frameRect, page.items().end());
    EXPECT_EQ(frameRect->points[0].y, 3 * h + 5 * h);
    // The structure is printed too, with printer pens; the window's own frame is as it was.
    EXPECT_NE(page.findText("NH"), nullptr);
    const auto* note = page.findText("ring");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->font.height, 100);  // 12 points at 600 dpi
    const auto after = view->plot().frame();
    EXPECT_EQ(after.plotTop, screen.plotTop);
    EXPECT_EQ(after.xScale, screen.xScale);
    EXPECT_FALSE(after.printing);
}

TEST_F(LibraryHitView, OnlyTheCurrentRectangleFollowsTheMouse) {
    frame();
    view->OnLButtonDown(xOf(100), midY());
    view->OnMouseMove(xOf(150), midY() + 10);
    view->OnMouseMove(xOf(200), midY() + 20);
    RecordingCanvas overlay;
    view->DrawOverlay(overlay);
    // Two moves but one item: the overlay is drawn from the current state alone, with the press as
    // one corner and the latest mouse position as the other.
    ASSERT_EQ(overlay.items().size(), 1u);  // the earlier outline is not drawn again to erase it
    EXPECT_EQ(overlay.items()[0].points[1], (platform::Point{xOf(200), midY() + 20}));
    view->OnLButtonUp(xOf(200), midY() + 20);
    RecordingCanvas after;
    view->DrawOverlay(after);
    EXPECT_TRUE(after.items().empty());
}
