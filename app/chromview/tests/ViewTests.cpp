// The chromatogram view without a window: drawing, picking, zoom, background and notes, driven
// through its event handlers on generated runs and on real ChemStation and MassLynx files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "app/chromview/ChromPrint.h"
#include "app/chromview/ChromViewCore.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/MzXmlFixture.h"

using namespace chromview;
using namespace viewparts;

namespace {

// The view's window and the document's window side in one: a new scan opens the spectrum window
// once and updates it after, and the view hears every change.
class RecordingHost : public ChromViewHost, public DocumentHost {
public:
    void Repaint(std::optional<platform::Rect>, bool) override { ++repaints; }
    bool SpectrumWindowOpen() const override { return spectrumOpen; }
    void DocumentChanged(DocumentChange what) override {
        if (what == DocumentChange::Spectrum) {
            if (spectrumOpen) ++updates;
            else ++opens;
            spectrumOpen = true;
        }
        if (view) view->OnDocumentChanged(what);
    }
    NoteEdit EditNote(TextObject& note) override {
        if (editAnswer == NoteEdit::Changed) note.Text = "edited";
        return editAnswer;
    }
    bool spectrumOpen = false;
    int repaints = 0, updates = 0, opens = 0;
    ChromViewCore* view = nullptr;
    NoteEdit editAnswer = NoteEdit::Cancelled;
};

// 200 scans one second apart; scan 120 is a peak, scan 60 has no peaks at all.
std::vector<FakeScan> generatedRun() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 200; ++s) {
        double a = 100 + (s % 7);
        if (s >= 110 && s <= 130) a += 5000.0 * (1.0 - std::abs(s - 120) / 11.0);
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, {{50.0f, a}, {51.0f, a / 2}}));
    }
    scans[59].peaks.clear();
    return scans;
}

class ViewTest : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    CKestrum32Doc doc;
    std::unique_ptr<ChromViewCore> view;
    platform::RecordingCanvas dc{{0, 0, 840, 480}};

    void SetUp() override {
        ChromGlobals.SettingsLoaded = 0;
        ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(generatedRun(), "gen.ms")));
        ChromGlobals.UseScanNumbers = 1;
        ChromGlobals.AbsoluteIntensities = true;
        view = std::make_unique<ChromViewCore>(doc, host);
        doc.SetHost(&host);
        host.view = view.get();
        view->OnInitialUpdate(dc, 840, 480);
        view->OnDraw(dc);
    }
    void click(int x, int y) {
        view->OnLButtonDown(x, y);
        view->OnLButtonUp(x, y);
    }
    int yInPlot() const { return (view->plot().top + view->plot().bottom) / 2; }
    /// The TIC integrated, its first peak identified as benzene with its structure placed at
    /// scan 120, intensity 4000; the peaks labelled by `valueMode`.
    INTEGRATION& identifyFirstPeak(int valueMode) {
        LibSpecGlobals.Reload();
        ION_PLOT& tic = *view->traces().front();
        tic.Integration = std::make_unique<INTEGRATION>(0, 200, tic.Data, tic.ScanTimes, tic.Color, 0);
        INTEGRATION& in = *tic.Integration;
        EXPECT_FALSE(in.Peaks.empty());
        in.ReportedPeaks = {in.Peaks.front().get()};
        in.ReportedPeaks[0]->Hit = structure_testing::benzeneEntry();
        in.ValueMode = valueMode;
        std::vector<std::unique_ptr<TextObject>> structures;
        structures.push_back(peakStructureAt(in.ReportedPeaks[0]->Hit, 120, 4000));
        view->PlaceStructures(std::move(structures));
        return in;
    }
};

}  // namespace

TEST_F(ViewTest, DrawsAxesTraceLabelsAndTitle) {
    EXPECT_NE(dc.findText("Scan No"), nullptr);
    EXPECT_NE(dc.findText("Total Ion Current"), nullptr);
    EXPECT_NE(dc.findText("100"), nullptr);
    const auto polylines = std::count_if(dc.items().begin(), dc.items().end(), [](const auto& i) {
        return i.op == platform::RecordingCanvas::Op::Polyline;
    });
    EXPECT_EQ(polylines, 1);
}

TEST_F(ViewTest, ClickPicksTheScanAndOpensThenUpdatesTheSpectrum) {
    click(view->XOfScan(120), yInPlot());
    EXPECT_EQ(doc.CurrentScan(), 120);
    EXPECT_EQ(doc.Reader()->CurrentScan, 120);
    EXPECT_EQ(host.opens, 1);
    EXPECT_EQ(doc.Spectrum()->NumPeaks, 2);
    click(view->XOfScan(80), yInPlot());
    EXPECT_EQ(doc.CurrentScan(), 80);
    EXPECT_EQ(host.opens, 1);
    EXPECT_EQ(host.updates, 1);
}

TEST_F(ViewTest, ClicksBesideThePlotStepScans) {
    click(view->XOfScan(50), yInPlot());
    view->OnLButtonUp(view->plot().right + 5, yInPlot());
    EXPECT_EQ(doc.CurrentScan(), 51);
    view->OnLButtonUp(view->plot().left - 5, yInPlot());
    EXPECT_EQ(doc.CurrentScan(), 50);
}

TEST_F(ViewTest, DragZoomsAndRightDoubleClickRestores) {
    const int x1 = view->XOfScan(100), x2 = view->XOfScan(140);
    view->OnLButtonDown(x1, view->plot().top + 10);
    view->OnMouseMove(x2, view->plot().bottom - 10, true);
    EXPECT_EQ(view->Gestures().zoom, Zoom::Dragging);
    view->OnLButtonUp(x2, view->plot().bottom - 10);
    EXPECT_EQ(doc.FirstScan(), 100);
    EXPECT_EQ(doc.LastScan(), 140);
    EXPECT_LT(doc.TopIntensity(), doc.FullTopIntensity());
    view->OnRButtonDblClk();
    EXPECT_EQ(doc.FirstScan(), 0);
    EXPECT_EQ(doc.LastScan(), 200);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), doc.FullTopIntensity());
    view->OnChromOriginal();  // the Un Zoom command shows one scan fewer
    EXPECT_EQ(doc.LastScan(), 199);
}

TEST_F(ViewTest, DragWithoutHorizontalExtentDoesNotZoom) {
    const int x = view->XOfScan(100);
    view->OnLButtonDown(x, view->plot().top + 10);
    view->OnMouseMove(x + 3, view->plot().bottom - 10, true);
    view->OnMouseMove(x, view->plot().bottom - 10, true);
    view->OnLButtonUp(x, view->plot().bottom - 10);
    EXPECT_EQ(doc.FirstScan(), 0);
    EXPECT_EQ(doc.LastScan(), 200);
}

TEST_F(ViewTest, EmptyRangeIsSaidInThePlotNotInABoxAtEachRepaint) {
    ShownRange empty = doc.Shown();
    empty.topIntensity = empty.bottomIntensity;
    doc.Show(empty);
    const float before = view->intensityScale();
    for (int i = 0; i < 3; ++i) {
        dc.clear();
        view->OnDraw(dc);
    }
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_NE(dc.findText("No scans in TIC"), nullptr);
    EXPECT_EQ(view->intensityScale(), before);
}

TEST_F(ViewTest, BackgroundPickShowsTheMarkerAndSubtracts) {
    view->setWarnings(1);
    host.spectrumOpen = true;
    click(view->XOfScan(120), yInPlot());
    const double before = doc.Spectrum()->MaxAbundance;
    view->OnChromSub();
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Picking);
    view->Gestures().mouseX = view->XOfScan(30);
    view->SelectScan(0);
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Placed);
    ASSERT_TRUE(view->backgroundMarker());
    EXPECT_TRUE(view->backgroundMarker()->Shown);
    EXPECT_EQ(doc.Background()->ScanNumber, 30);
    EXPECT_EQ(view->backgroundScanNumber(), 30);
    EXPECT_LT(doc.Spectrum()->MaxAbundance, before);
    dc.clear();
    view->OnDraw(dc);
    EXPECT_NE(dc.findText("30"), nullptr);
}

// Subtration answered Yes holds an empty background until a scan is picked: what is subtracted
// names no scan (0) where it named scan 1, then the scan picked, then the one the marker is
// dragged to, and nothing once subtraction is off.
TEST_F(ViewTest, WhatIsSubtractedNamesOnlyTheScanLastUsedAsBackground) {
    host.spectrumOpen = true;
    click(view->XOfScan(120), yInPlot());
    const double total = doc.ScanTotalIntensity();
    ui->answers.push_back(platform::MsgAnswer::Yes);
    view->OnChromSub();
    ASSERT_EQ(view->Gestures().background, BackgroundPick::Picking);
    EXPECT_EQ(doc.SubtractedScanText(), "Subtracted Scan : 0");
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), total) << "nothing is subtracted yet";
    click(view->XOfScan(77), yInPlot());
    EXPECT_EQ(doc.SubtractedScanText(), "Subtracted Scan : 77");
    EXPECT_LT(doc.ScanTotalIntensity(), total);
    const platform::Rect r = view->backgroundMarker()->Bounds();
    const int dx = view->XOfScan(90) - view->XOfScan(77);
    view->OnLButtonDown(r.left + 5, r.top + 5);
    view->OnMouseMove(r.left + 5 + dx, r.top + 5, true);
    view->OnLButtonUp(r.left + 5 + dx, r.top + 5);
    EXPECT_EQ(doc.SubtractedScanText(), "Subtracted Scan : 90");
    view->setWarnings(1);
    view->OnSubtractionOff();
    EXPECT_EQ(doc.SubtractedScanText(), "");
    EXPECT_EQ(doc.SubtractedScan(), 0);
}

// The background marker on a printed page stands under the printed time axis where the window has
// it, scaled to the page, in the printer's axis font; it stood at its window pixels, which on a page
// are its top left corner, above the header. The window's own marker stays where it is.
struct PrintedMarkerCase {
    const char* name;
    bool range;
    bool byScan;
};
class PrintedMarker : public ViewTest, public ::testing::WithParamInterface<PrintedMarkerCase> {};
TEST_P(PrintedMarker, StandsWhereTheWindowHasItScaledToThePage) {
    const PrintedMarkerCase& c = GetParam();
    ChromGlobals.UseScanNumbers = c.byScan ? 1 : 0;
    view->OnDraw(dc);
    view->setWarnings(1);
    view->OnChromSub();
    if (c.range) {
        view->OnRButtonDown(view->XOfScan(40), yInPlot());
        view->OnMouseMove(view->XOfScan(20), yInPlot() + 10, true);
        view->OnRButtonUp(view->XOfScan(20), yInPlot() + 10);
    } else {
        view->Gestures().mouseX = view->XOfScan(30);
        view->SelectScan(0);
    }
    ASSERT_TRUE(view->backgroundMarker() && view->backgroundMarker()->Shown);
    const std::string label = c.range ? "20-40" : "30";
    dc.clear();
    view->OnDraw(dc);
    const platform::Rect window = view->backgroundMarker()->Bounds();
    const double across = (window.left + window.width() / 2.0 - view->plot().left) / (view->plot().right - view->plot().left);

    platform::RecordingCanvas page({0, 0, 4961, 7016}, true);  // A4 at 600 dpi
    PrintWholePage(*view, page, {150, 150, 4811, 6866}, pageHeaderFieldsOf(doc.Reader(), doc.Title()), 600);
    EXPECT_EQ(view->backgroundMarker()->Bounds(), window) << "the window's marker moved";
    const auto& items = page.items();
    const auto axis = std::find_if(items.begin(), items.end(), [](const auto& i) {
        return i.op == platform::RecordingCanvas::Op::Line && i.points[0].y == i.points[1].y &&
               i.points[1].x - i.points[0].x > 1000;
    });
    ASSERT_NE(axis, items.end());
    const int left = axis->points[0].x, right = axis->points[1].x, bottom = axis->points[0].y;
    const auto text = std::find_if(items.begin(), items.end(), [&](const auto& i) {
        return i.op == platform::RecordingCanvas::Op::Text && i.textColor == platform::rgb(255, 0, 0) && i.text == label;
    });
    ASSERT_NE(text, items.end()) << "the marker was not printed";
    EXPECT_NEAR((text->points[0].x - left) / static_cast<double>(right - left), across, 0.01);
    EXPECT_GT(text->points[0].y - text->font.height, bottom) << "under the axis";
    EXPECT_LT(text->points[0].y, 6866);
    EXPECT_EQ(text->font.height, 100) << "12 points at 600 dpi";
    // Its grey box spans the range's scans on the page, or a single scan's width scaled to it.
    const auto box = std::find_if(std::make_reverse_iterator(text), items.rend(),
                                  [](const auto& i) { return i.op == platform::RecordingCanvas::Op::FillRect; });
    ASSERT_NE(box, items.rend());
    const int wide = box->points[1].x - box->points[0].x;
    if (c.range)
        EXPECT_NEAR(wide / static_cast<double>(right - left), window.width() / static_cast<double>(view->plot().right - view->plot().left), 0.02);
    else
        EXPECT_NEAR(wide, 50 * 600 / 96, 2);
    ChromGlobals.UseScanNumbers = 1;
}
INSTANTIATE_TEST_SUITE_P(Markers, PrintedMarker,
                         ::testing::Values(PrintedMarkerCase{"AScan", false, true}, PrintedMarkerCase{"ARange", true, true},
                                           PrintedMarkerCase{"AScanOverTimes", false, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, MarkerDragOfZeroPixelsKeepsTheBackgroundScan) {
    view->setWarnings(1);
    view->OnChromSub();
    view->Gestures().mouseX = view->XOfScan(77);
    view->SelectScan(0);
    ASSERT_TRUE(view->backgroundMarker());
    view->ApplyZoom(0);
    view->Gestures().zoom = Zoom::Zoomed;
    view->ApplyZoom(0);  // a zoom reset moves the marker at the next drawing
    view->OnDraw(dc);
    const platform::Rect r = view->backgroundMarker()->Bounds();
    view->OnLButtonDown(r.left + 5, r.top + 5);
    view->OnLButtonUp(r.left + 5, r.top + 5);
    EXPECT_EQ(doc.Background()->ScanNumber, 77);
    view->OnBackgroundMarkerMoved();  // even when asked to re-read, the marker maps back to its scan
    EXPECT_EQ(doc.Background()->ScanNumber, 77);
}

TEST_F(ViewTest, DraggingTheMarkerRereadsTheBackgroundAndRightClickRemovesIt) {
    view->setWarnings(1);
    view->OnChromSub();
    view->Gestures().mouseX = view->XOfScan(77);
    view->SelectScan(0);
    const platform::Rect r = view->backgroundMarker()->Bounds();
    const int dx = view->XOfScan(90) - view->XOfScan(77);
    view->OnLButtonDown(r.left + 5, r.top + 5);
    view->OnMouseMove(r.left + 5 + dx, r.top + 5, true);
    view->OnLButtonUp(r.left + 5 + dx, r.top + 5);
    EXPECT_EQ(doc.Background()->ScanNumber, 90);
    EXPECT_EQ(view->backgroundMarker()->Label.view(), "90");
    const platform::Rect moved = view->backgroundMarker()->Bounds();
    view->OnRButtonDown(moved.left + 3, moved.top + 3);
    EXPECT_FALSE(view->backgroundMarker());
    EXPECT_FALSE(doc.Background());
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Off);
}

TEST_F(ViewTest, BackgroundScanWithoutPeaksEndsPickingAndLeavesNoMarker) {
    view->setWarnings(1);
    view->OnChromSub();
    view->Gestures().mouseX = view->XOfScan(60);
    view->SelectScan(0);
    EXPECT_TRUE(ui->sawMessageContaining("No peaks in background scan"));
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Off);
    EXPECT_FALSE(view->backgroundMarker());
}

TEST_F(ViewTest, RightDragAveragesTheRangeInEitherDirection) {
    const int a = view->XOfScan(130), b = view->XOfScan(110);
    view->OnRButtonDown(a, yInPlot());
    view->OnMouseMove(b, yInPlot() + 10, true);
    view->OnRButtonUp(b, yInPlot() + 10);
    EXPECT_EQ(doc.Spectrum()->IsAverage, 1);
    EXPECT_EQ(doc.Spectrum()->FirstScan, 110u);
    EXPECT_EQ(doc.Spectrum()->LastScan, 130u);
    EXPECT_EQ(host.opens, 1);
}

TEST_F(ViewTest, RightDragInBackgroundModeMakesARangeMarker) {
    view->setWarnings(1);
    view->OnChromSub();
    const int a = view->XOfScan(40), b = view->XOfScan(20);
    view->OnRButtonDown(a, yInPlot());
    view->OnMouseMove(b, yInPlot() + 10, true);
    view->OnRButtonUp(b, yInPlot() + 10);
    ASSERT_TRUE(view->backgroundMarker());
    EXPECT_GT(view->backgroundMarker()->Width, 0);
    EXPECT_EQ(view->backgroundMarker()->Label.view(), "20-40");
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Off);
}

TEST_F(ViewTest, NotesArePlacedDraggedEditedAndDeletedOneByOne) {
    int at = 40;
    for (const char* text : {"first", "second", "third"}) {
        view->AddText(dc, text);
        view->OnMouseMove(view->XOfScan(at), yInPlot() - 30, false);
        view->OnLButtonDown(view->XOfScan(120), yInPlot());
        view->OnLButtonUp(view->XOfScan(at), yInPlot() - 30);
        EXPECT_EQ(view->Gestures().placingText, false);
        at += 50;
    }
    ASSERT_EQ(view->textObjects().size(), 3u);
    view->OnDraw(dc);
    TextObject& second = *view->textObjects()[1];
    const int oldScan = second.Scan;
    view->OnLButtonDown(second.X + 2, second.Y + 2);
    view->OnMouseMove(second.X + 42, second.Y + 2, true);
    view->OnLButtonUp(second.X + 2, second.Y + 2);
    EXPECT_GT(second.Scan, oldScan);
    host.editAnswer = ChromViewHost::NoteEdit::Changed;
    view->OnRButtonDown(second.X + 2, second.Y + 2);
    EXPECT_EQ(second.Text, "edited");
    // Delete the first, then add one more: the new number is fresh, so deleting it leaves the others.
    view->OnRemoveText(view->textObjects()[0]->Number);
    view->AddText(dc, "fourth");
    view->OnRemoveText(view->textObjects().back()->Number);
    ASSERT_EQ(view->textObjects().size(), 2u);
    EXPECT_EQ(view->textObjects()[0]->Text, "edited");
    EXPECT_EQ(view->textObjects()[1]->Text, "third");
}

TEST_F(ViewTest, NoteDeletedWhileDraggedIsNeitherMovedNorReleasedAfterwards) {
    view->AddText(dc, "dragged");
    view->OnMouseMove(view->XOfScan(40), yInPlot() - 30, false);
    view->OnLButtonDown(view->XOfScan(120), yInPlot());
    view->OnLButtonUp(view->XOfScan(40), yInPlot() - 30);
    ASSERT_EQ(view->textObjects().size(), 1u);
    view->OnDraw(dc);
    const platform::Point at{view->textObjects()[0]->X + 2, view->textObjects()[0]->Y + 2};
    // The left button takes the note; a right click on it, the left still held, deletes it.
    view->OnLButtonDown(at.x, at.y);
    host.editAnswer = ChromViewHost::NoteEdit::Delete;
    view->OnRButtonDown(at.x, at.y);
    EXPECT_TRUE(view->textObjects().empty());
    EXPECT_EQ(view->Gestures().draggedNote, nullptr);
    // The drag goes on and ends on a note that is gone (the sanitizer build catches any read of it).
    view->OnMouseMove(at.x + 40, at.y, true);
    view->OnLButtonUp(at.x + 40, at.y);
    view->OnDraw(dc);
    EXPECT_TRUE(view->textObjects().empty());
}

TEST_F(ViewTest, KeysAndWheelNeverTurnTheRangeOver) {
    for (int i = 0; i < 80; ++i) view->OnKeyDown(ViewKey::Up);
    EXPECT_GT(doc.TopIntensity(), doc.BottomIntensity());
    for (int i = 0; i < 80; ++i) view->OnMouseWheel(-120, false, true);
    EXPECT_EQ(doc.FirstScan(), 0);
    for (int i = 0; i < 80; ++i) view->OnMouseWheel(120, false, true);
    EXPECT_LT(doc.FirstScan(), doc.LastScan());
    EXPECT_GE(doc.FirstScan(), 0);
}

TEST_F(ViewTest, ActiveScanMarkerOfTheLastScanStaysOnItsTracePoint) {
    click(view->XOfScan(200), yInPlot());
    ASSERT_EQ(doc.Reader()->CurrentScan, 200);
    ChromGlobals.UseScanNumbers = 0;
    dc.clear();
    view->OnDraw(dc);
    const auto* bang = dc.findText("!");
    ASSERT_NE(bang, nullptr);
    EXPECT_EQ(bang->points[0].x, view->XOfScan(200));
    EXPECT_LE(bang->points[0].x, view->plot().right);
    ChromGlobals.UseScanNumbers = 1;
}

// The marker of a scan picked on the tallest peak, and its scan number or time, stay inside the
// plot instead of rising over its top into the title or out of the window.
class ActiveScanMarkerOnTheTallestPeak : public ViewTest, public ::testing::WithParamInterface<int> {};
TEST_P(ActiveScanMarkerOnTheTallestPeak, StaysInsideThePlot) {
    ChromGlobals.UseScanNumbers = GetParam();
    view->OnDraw(dc);
    click(view->XOfScan(120), yInPlot());
    ASSERT_EQ(doc.Reader()->CurrentScan, 120);
    dc.clear();
    view->OnDraw(dc);
    int marks = 0;
    for (const auto& i : dc.items()) {
        if (i.op != platform::RecordingCanvas::Op::Text || i.textColor != ChromGlobals.ActiveScanColor) continue;
        ++marks;
        EXPECT_EQ(i.points[0].x, view->XOfScan(120)) << i.text;
        EXPECT_GE(i.points[0].y - i.font.height, view->plot().top) << i.text;
        EXPECT_LE(i.points[0].y, view->plot().bottom) << i.text;
    }
    EXPECT_EQ(marks, 2);  // the mark and its scan number or time
    ChromGlobals.UseScanNumbers = 1;
}
INSTANTIATE_TEST_SUITE_P(ByScanAndByTime, ActiveScanMarkerOnTheTallestPeak, ::testing::Values(1, 0));

// The picked scan's time (or number) near an integrated peak's labels: in a short tiled window the
// labels of a peak reaching the top stand beside it under the top edge, where the text of a scan
// picked on the peak's flank was drawn over them. The text finds a place inside the plot that no
// peak label covers, in a tall window as in a short one.
struct PickedScanCase {
    const char* name;
    int height;  // of the window
    bool byTime;
    int scan;    // picked
};
class PickedScanText : public ViewTest, public ::testing::WithParamInterface<PickedScanCase> {};
TEST_P(PickedScanText, StandsClearOfThePeakLabels) {
    const PickedScanCase& c = GetParam();
    ChromGlobals.UseScanNumbers = c.byTime ? 0 : 1;
    const platform::ColorRef active = ChromGlobals.ActiveScanColor;
    ChromGlobals.ActiveScanColor = platform::rgb(1, 2, 3);
    ION_PLOT& tic = *view->traces().front();
    tic.Integration = std::make_unique<INTEGRATION>(0, 200, tic.Data, tic.ScanTimes, tic.Color, 0);
    INTEGRATION& in = *tic.Integration;
    ASSERT_FALSE(in.Peaks.empty());
    in.IdMode = 2;     // the apex time
    in.ValueMode = 2;  // over the area
    in.LabelColor = in.ValueColor = platform::rgb(4, 5, 6);
    in.OnTime = 0;  // the peak at 2:00 is reported
    in.BuildReportTable();
    ASSERT_FALSE(in.ReportedPeaks.empty());
    platform::RecordingCanvas window{{0, 0, 480, c.height}};
    view->OnSize(window, 480, c.height);
    view->OnDraw(window);
    click(view->XOfScan(c.scan), yInPlot());
    ASSERT_EQ(doc.Reader()->CurrentScan, c.scan);
    window.clear();
    view->OnDraw(window);
    ChromGlobals.UseScanNumbers = 1;
    ChromGlobals.ActiveScanColor = active;

    // The recording canvas measures a character 6/10 of its font's height.
    const auto boxOf = [](const platform::RecordingCanvas::Item& t) {
        const int w = static_cast<int>(t.text.size()) * t.font.height * 6 / 10, h = t.font.height;
        const platform::Point at = t.points[0];
        if (t.font.escapement == 900) return platform::Rect{at.x, at.y - w, at.x + h, at.y};
        const int left = t.hAlign == platform::HAlign::Left ? at.x : t.hAlign == platform::HAlign::Center ? at.x - w / 2 : at.x - w;
        const int top = t.vAlign == platform::VAlign::Top ? at.y : at.y - h;
        return platform::Rect{left, top, left + w, top + h};
    };
    const auto meet = [](const platform::Rect& a, const platform::Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    std::vector<platform::Rect> peakLabels;
    std::vector<std::pair<platform::Point, platform::Point>> leaders;   // a line drawn just before a peak's label
    const platform::RecordingCanvas::Item* text = nullptr;
    const auto& items = window.items();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& i = items[k];
        const bool label = i.op == platform::RecordingCanvas::Op::Text && i.textColor == platform::rgb(4, 5, 6);
        if (label) peakLabels.push_back(boxOf(i));
        if (label && k > 0 && items[k - 1].op == platform::RecordingCanvas::Op::Line)
            leaders.emplace_back(items[k - 1].points[0], items[k - 1].points[1]);
        if (i.op == platform::RecordingCanvas::Op::Text && i.textColor == platform::rgb(1, 2, 3) && i.text != "!")
            text = &i;
    }
    ASSERT_FALSE(peakLabels.empty());
    ASSERT_NE(text, nullptr);
    const platform::Rect box = boxOf(*text);
    for (const platform::Rect& l : peakLabels)
        EXPECT_FALSE(meet(box, l)) << text->text << " at " << box.left << "," << box.top << " covers a peak label at "
                                   << l.left << "," << l.top << ".." << l.right << "," << l.bottom;
    // Nor does a label's leader line run through the text.
    for (const auto& [from, to] : leaders) {
        const int steps = std::max({std::abs(to.x - from.x), std::abs(to.y - from.y), 1});
        for (int k = 0; k <= steps; ++k) {
            const platform::Point p{from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps};
            if (p.x > box.left && p.x < box.right && p.y > box.top && p.y < box.bottom) {
                ADD_FAILURE() << text->text << " at " << box.left << "," << box.top << ".." << box.right << ","
                              << box.bottom << " is crossed by the leader " << from.x << "," << from.y << " - " << to.x
                              << "," << to.y;
                break;
            }
        }
    }
    EXPECT_GE(box.top, view->plot().top) << text->text;
    EXPECT_LE(box.bottom, view->plot().bottom) << text->text;
    EXPECT_GE(box.left, view->plot().left) << text->text;
    EXPECT_LE(box.right, view->plot().right) << text->text;
}
INSTANTIATE_TEST_SUITE_P(
    Windows, PickedScanText,
    ::testing::Values(PickedScanCase{"LowTiledByTimeOnTheFlank", 100, true, 128},
                      PickedScanCase{"ShortTiledByTimeOnTheFlank", 120, true, 126},
                      PickedScanCase{"ShortTiledByScanOnTheFlank", 160, false, 125},
                      PickedScanCase{"TiledByTimeJustAfterTheApex", 180, true, 124},
                      PickedScanCase{"ShortTiledByTimeOnTheApex", 150, true, 120},
                      PickedScanCase{"TallByTimeOnTheApex", 480, true, 120},
                      PickedScanCase{"TallByScanOnTheFlank", 480, false, 125}),
    [](const auto& i) { return std::string(i.param.name); });

// A font file cut short measures every text 0 high (a device may even say less): the picked scan's
// place was looked for below its trace point a text's height at a time, and with a height of 0 the
// drawing never ended, piling up places. Drawn so, the scan's mark and number are written all the
// same and the drawing ends, on an integrated trace whose labels take the places above.
struct FlatFontCase {
    const char* name;
    platform::Size measured;
};
class TextsMeasuredFlat : public ViewTest, public ::testing::WithParamInterface<FlatFontCase> {};
TEST_P(TextsMeasuredFlat, StillDrawThePickedScanAndEnd) {
    class FlatCanvas : public platform::RecordingCanvas {
    public:
        FlatCanvas(platform::Rect page, platform::Size measured) : RecordingCanvas(page), m_measured(measured) {}
        platform::Size textExtent(std::string_view) override { return m_measured; }

    private:
        platform::Size m_measured;
    };
    ION_PLOT& tic = *view->traces().front();
    tic.Integration = std::make_unique<INTEGRATION>(0, 200, tic.Data, tic.ScanTimes, tic.Color, 0);
    tic.Integration->BuildReportTable();
    FlatCanvas flat({0, 0, 840, 480}, GetParam().measured);
    view->OnSize(flat, 840, 480);
    click(view->XOfScan(125), yInPlot());
    ASSERT_EQ(doc.Reader()->CurrentScan, 125);
    for (const int byScan : {1, 0}) {
        SCOPED_TRACE(byScan ? "by scan" : "by time");
        ChromGlobals.UseScanNumbers = byScan;
        flat.clear();
        view->OnDraw(flat);
        EXPECT_NE(flat.findText("!"), nullptr);
        EXPECT_NE(flat.findText(byScan ? "125" : "2:05"), nullptr);
    }
    ChromGlobals.UseScanNumbers = 1;
}
INSTANTIATE_TEST_SUITE_P(Fonts, TextsMeasuredFlat,
                         ::testing::Values(FlatFontCase{"NothingHigh", {0, 0}}, FlatFontCase{"WideButNothingHigh", {40, 0}},
                                           FlatFontCase{"LessThanNothing", {-3, -5}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, RightDoubleClickUnzoomsAndKeepsTheScanBeingRead) {
    click(view->XOfScan(40), yInPlot());
    ASSERT_EQ(doc.CurrentScan(), 40);
    view->OnLButtonDown(view->XOfScan(100), view->plot().top + 10);
    view->OnMouseMove(view->XOfScan(150), view->plot().bottom - 10, true);
    view->OnLButtonUp(view->XOfScan(150), view->plot().bottom - 10);
    ASSERT_NE(doc.FirstScan(), 0);
    // A double click as the toolkit delivers it: press, release, press, double click, release.
    const int x = view->XOfScan(120);
    view->OnRButtonDown(x, yInPlot());
    view->OnRButtonUp(x, yInPlot());
    view->OnRButtonDown(x, yInPlot());
    view->OnRButtonDblClk();
    view->OnRButtonUp(x, yInPlot());
    EXPECT_EQ(doc.FirstScan(), 0);
    EXPECT_EQ(doc.CurrentScan(), 40);
    EXPECT_EQ(doc.Reader()->CurrentScan, 40);
    EXPECT_EQ(doc.Spectrum()->ScanNumber, 40);
    // A single right click still picks.
    const int unzoomedX = view->XOfScan(120);
    view->OnRButtonDown(unzoomedX, yInPlot());
    view->OnRButtonUp(unzoomedX, yInPlot());
    EXPECT_EQ(doc.CurrentScan(), 120);
}

TEST_F(ViewTest, StructureNotesAreReplacedAndDrawnOnlyForExistingPeaks) {
    std::vector<std::unique_ptr<TextObject>> first;
    for (int i = 0; i < 3; ++i) first.push_back(std::make_unique<TextObject>("s", 0, 0, 5, 5, i));
    view->PlaceStructures(std::move(first));
    std::vector<std::unique_ptr<TextObject>> second;
    second.push_back(std::make_unique<TextObject>("s", 0, 0, 5, 5, 0));
    view->PlaceStructures(std::move(second));
    EXPECT_EQ(view->structures().size(), 1u);
}

TEST_F(ViewTest, StructureNotesBeyondTheReportedPeaksAreNotDrawn) {
    ION_PLOT& tic = *view->traces().front();
    tic.Integration = std::make_unique<INTEGRATION>(0, 200, tic.Data, tic.ScanTimes, tic.Color, 0);
    tic.Integration->ValueMode = 6;
    ASSERT_FALSE(tic.Integration->Peaks.empty());
    tic.Integration->ReportedPeaks.resize(1);
    std::vector<std::unique_ptr<TextObject>> notes;
    for (int i = 0; i < 3; ++i) {
        notes.push_back(std::make_unique<TextObject>("structure " + std::to_string(i), 0, 0, 5, 5, i));
        notes.back()->Shown = true;
        notes.back()->Scan = 50 + 40 * i;
        notes.back()->Intensity = 200;
    }
    view->PlaceStructures(std::move(notes));
    dc.clear();
    view->OnDraw(dc);
    EXPECT_NE(dc.findText("structure 0"), nullptr);
    EXPECT_EQ(dc.findText("structure 1"), nullptr);
    EXPECT_EQ(dc.findText("structure 2"), nullptr);
}

TEST_F(ViewTest, InLabelModeSixEachReportedPeakShowsTheStructureOfItsOwnHit) {
    INTEGRATION& in = identifyFirstPeak(5);
    dc.clear();
    view->OnDraw(dc);
    EXPECT_EQ(dc.findText("NH"), nullptr);
    in.ValueMode = 6;
    dc.clear();
    view->OnDraw(dc);
    const auto* nh = dc.findText("NH");
    ASSERT_NE(nh, nullptr);
    EXPECT_EQ(nh->textColor, platform::rgb(255, 0, 0));
    const auto& s = dynamic_cast<const StructureObject&>(*view->structures()[0]);
    EXPECT_TRUE(s.Bounds().contains(nh->points[0]));
    EXPECT_LE(s.X + s.Width, view->plot().right);
    // Made before the scales were known, the frame's corner went to the apex at the first drawing.
    const int scanWidth = view->XOfScan(121) - view->XOfScan(120);
    EXPECT_NEAR(s.X, view->XOfScan(120), scanWidth);
    EXPECT_NEAR(s.Scan, 120, 1);
}

// A zoom (or a window made narrower) moves the peak: its structure goes with it, not staying on
// the pixels where another peak now stands.
TEST_F(ViewTest, APeaksStructureStaysAtItsPeakWhenThePlotIsZoomed) {
    identifyFirstPeak(6);
    view->OnDraw(dc);
    const auto& s = dynamic_cast<const StructureObject&>(*view->structures()[0]);
    ASSERT_NEAR(s.X, view->XOfScan(120), view->XOfScan(121) - view->XOfScan(120));
    doc.Show({100, 150, doc.FullTopIntensity(), 0});
    dc.clear();
    view->OnDraw(dc);
    EXPECT_NEAR(s.X, view->XOfScan(120), view->XOfScan(121) - view->XOfScan(120));
    EXPECT_NEAR(s.Scan, 120, 1);
}

// Kept inside the plot, the structure of a peak zoomed away would stand at the plot's edge beside
// another peak, on the screen and on paper: it is neither drawn nor hit until its apex shows again.
TEST_F(ViewTest, APeakZoomedOutOfThePlotDrawsNoStructure) {
    struct Case {
        const char* name;
        int firstScan, lastScan;  // the range shown: scans firstScan + 1 to lastScan
        bool apexShown;
    };
    const Case cases[] = {
        {"left of the peak", 0, 100, false},
        {"right of the peak", 140, 200, false},
        {"starting just after the apex", 120, 200, false},
        {"ending just before the apex", 60, 119, false},
        {"starting at the apex", 119, 200, true},
        {"over the peak", 100, 150, true},
    };
    const platform::Rect page{0, 0, 2400, 3300};
    const PageHeaderFields fields = pageHeaderFieldsOf(doc.Reader(), "gen.ms");
    using Shapes = std::vector<std::tuple<platform::RecordingCanvas::Op, std::vector<platform::Point>, std::string>>;
    auto draw = [&](const Case& c, bool paper) {
        doc.Show({c.firstScan, c.lastScan, doc.FullTopIntensity(), 0});
        platform::RecordingCanvas canvas = paper ? platform::RecordingCanvas{page, true}
                                                        : platform::RecordingCanvas{{0, 0, 840, 480}};
        if (paper) PrintWholePage(*view, canvas, page, fields, 300);
        else view->OnDraw(canvas);
        Shapes shapes;
        for (const auto& i : canvas.items()) shapes.emplace_back(i.op, i.points, i.text);
        return std::pair{shapes, canvas.findText("NH") != nullptr};
    };
    ASSERT_EQ(identifyFirstPeak(6).ReportedPeaks[0]->ApexScan, 120);
    // Each range drawn without any structure: what a drawing that shows none of it holds.
    view->PlaceStructures({});
    std::vector<std::pair<Shapes, Shapes>> without;
    for (const Case& c : cases) without.emplace_back(draw(c, false).first, draw(c, true).first);
    identifyFirstPeak(6);
    doc.Show({0, 200, doc.FullTopIntensity(), 0});
    view->OnDraw(dc);
    const auto& s = dynamic_cast<const StructureObject&>(*view->structures()[0]);
    ASSERT_NEAR(s.X, view->XOfScan(120), view->XOfScan(121) - view->XOfScan(120));

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const auto [screen, screenNh] = draw(c, false);
        const auto [paper, paperNh] = draw(c, true);
        EXPECT_EQ(screenNh, c.apexShown);
        EXPECT_EQ(paperNh, c.apexShown);
        if (c.apexShown) {
            EXPECT_NEAR(s.X, view->XOfScan(120), view->XOfScan(121) - view->XOfScan(120));
            EXPECT_NEAR(s.Scan, 120, 1);
        }
        const float zoom = s.zoom;
        const platform::Rect frame = s.Bounds();
        view->OnMouseWheel(120, false, false, (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        if (!c.apexShown) {
            EXPECT_TRUE(screen == without[k].first) << screen.size() << " shapes, " << without[k].first.size()
                                                    << " without the structure";
            EXPECT_TRUE(paper == without[k].second) << paper.size() << " shapes on paper, " << without[k].second.size()
                                                    << " without the structure";
            // Where its frame was last drawn the wheel zooms the plot, not the structure.
            EXPECT_FLOAT_EQ(s.zoom, zoom);
        } else {
            EXPECT_NE(s.zoom, zoom);
        }
    }
}

TEST_F(ViewTest, RelativeAxisZoomedToFivePercentLabelsZeroToFive) {
    ChromGlobals.AbsoluteIntensities = false;
    doc.Show({doc.FirstScan(), doc.LastScan(), doc.FullTopIntensity() * 0.05, 0});
    dc.clear();
    view->OnDraw(dc);
    ChromGlobals.AbsoluteIntensities = true;
    std::vector<std::string> labels;
    for (const auto* t : dc.texts())
        if (t->hAlign == platform::HAlign::Right) labels.push_back(t->text);
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(ViewTest, LongAxisTitleGivesWayToTheShortOneInALowWindow) {
    platform::RecordingCanvas low{{0, 0, 840, 120}};
    view->OnSize(low, 840, 120);
    view->OnDraw(low);
    EXPECT_EQ(low.findText("Total Ion Current"), nullptr);
    EXPECT_NE(low.findText("TIC"), nullptr);
}

// The time or scan axis of the 200-scan run (one scan a second from 0:01) as a chemist sets it up:
// the labels stand apart and read later times (or scans) from left to right, zoomed in or not.
struct AxisCase {
    const char* name;
    bool noSeconds;
    int decimals;
    int firstScan, lastScan;  // the range shown
    bool scanNumbers = false;
    int width = 840;          // of the window
};

class TimeAxisLabels : public ViewTest, public ::testing::WithParamInterface<AxisCase> {
protected:
    // "1:42.60" and "1: 6" as minutes and seconds, "1.70" as decimal minutes.
    static double minutesOf(const std::string& label) {
        const std::size_t colon = label.find(':');
        if (colon == std::string::npos) return std::stod(label);
        return std::stod(label.substr(0, colon)) + std::stod(label.substr(colon + 1)) / 60;
    }
};

TEST_P(TimeAxisLabels, NeverOverlapAndReadLaterTimesRightwards) {
    const AxisCase& c = GetParam();
    ChromGlobals.UseScanNumbers = c.scanNumbers ? 1 : 0;
    ChromGlobals.NoSecondsRT = c.noSeconds;
    ChromGlobals.DecimalPlaces = c.decimals;
    view->OnSize(dc, c.width, 480);
    ShownRange range = doc.Shown();
    range.firstScan = c.firstScan;
    range.lastScan = c.lastScan;
    doc.Show(range);
    dc.clear();
    view->OnDraw(dc);
    ChromGlobals.UseScanNumbers = 1;
    ChromGlobals.NoSecondsRT = false;
    ChromGlobals.DecimalPlaces = 2;
    const int bottom = view->plot().bottom;
    std::vector<const platform::RecordingCanvas::Item*> labels;
    for (const auto& item : dc.items())
        if (item.op == platform::RecordingCanvas::Op::Text && item.hAlign == platform::HAlign::Center &&
            item.points[0].y > bottom && item.points[0].y < bottom + item.font.height)
            labels.push_back(&item);
    std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) { return a->points[0].x < b->points[0].x; });
    ASSERT_GE(labels.size(), 2u);
    const auto halfWidth = [](const auto* l) { return int(l->text.size()) * l->font.height * 6 / 10 / 2; };
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const auto* a = labels[i - 1];
        const auto* b = labels[i];
        EXPECT_LT(a->points[0].x + halfWidth(a), b->points[0].x - halfWidth(b)) << a->text << " / " << b->text;
        EXPECT_LT(minutesOf(a->text), minutesOf(b->text)) << a->text << " / " << b->text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedRun, TimeAxisLabels,
    ::testing::Values(
        // Ten seconds across the plot: ticks a hundredth of a minute apart read "1:41.40",
        // wider than the 0.6 s between them.
        AxisCase{"MinutesAndSecondsZoomedToTenSeconds", false, 2, 100, 110},
        // The same ticks in tenths of a minute would read 1.7 several times over.
        AxisCase{"TenthsOfAMinuteZoomedToTenSeconds", true, 1, 100, 110},
        // Half-minute ticks in whole minutes would read 0, 1, 2, 2, 2, 3.
        AxisCase{"WholeMinutesOverTheRun", true, 0, 0, 200},
        AxisCase{"HundredthsOfAMinuteOverTheRun", true, 2, 0, 200},
        // 90 scans in a window 250 pixels wide: labels every 10 scans would stand closer than
        // a three-digit label is wide.
        AxisCase{"ScanNumbersInANarrowWindow", false, 2, 100, 190, true, 250}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, PrintedAxesScaleWithTheDeviceWidth) {
    platform::RecordingCanvas printer{{0, 0, 4800, 3000}, true};
    view->OnDraw(printer);
    ASSERT_FALSE(printer.items().empty());
    EXPECT_EQ(printer.items().front().pen.width, 4);
}

TEST_F(ViewTest, ScansSharingOneTimeDrawInTimeModeWithoutDividingByZero) {
    std::vector<FakeScan> scans = generatedRun();
    for (auto& s : scans) s.ms = 5000;
    CKestrum32Doc flat;
    ASSERT_TRUE(flat.OpenReader(std::make_unique<FakeReader>(scans, "flat.ms")));
    ChromGlobals.UseScanNumbers = 0;
    ChromViewCore v(flat, host);
    v.OnInitialUpdate(dc, 840, 480);
    dc.clear();
    v.OnDraw(dc);
    v.Gestures().mouseX = v.plot().left + 100;
    v.SelectScan(0);
    ChromGlobals.UseScanNumbers = 1;
    EXPECT_GE(flat.CurrentScan(), 1);
    EXPECT_LE(flat.CurrentScan(), 200);
}

TEST_F(ViewTest, ManualIntegrationMarksAPeakFromPressToReleaseAndRightClickDeletesIt) {
    view->setWarnings(1);
    view->OnChromInt();
    ASSERT_EQ(view->Gestures().manualIntegration, true);
    ION_PLOT& tic = *view->traces().front();
    ASSERT_TRUE(tic.Integration);
    const int y = view->plot().bottom - 5;
    view->OnLButtonDown(view->XOfScan(108), y);
    view->OnMouseMove(view->XOfScan(132), y, true);
    view->OnLButtonUp(view->XOfScan(132), y);
    ASSERT_EQ(tic.Integration->Peaks.size(), 1u);
    EXPECT_GT(tic.Integration->Peaks[0]->Area, 0);
    view->OnRButtonDown(view->XOfScan(120), yInPlot());
    EXPECT_TRUE(tic.Integration->Peaks.empty());
    view->OnChromInt();
    EXPECT_EQ(view->Gestures().manualIntegration, false);
}

TEST_F(ViewTest, LegendCornerSelectsAndRightClickOnlyHidesTheTic) {
    const platform::Rect legend = view->LegendRect(0);
    doc.RequestIonPlot(57, 0);
    ASSERT_EQ(view->traces().size(), 2u);
    const platform::Rect second = view->LegendRect(1);
    click(second.left + 2, second.top + 2);
    EXPECT_EQ(view->selectedTrace(), 1);
    click(legend.left + 2, legend.top + 2);
    EXPECT_EQ(view->selectedTrace(), 0);
    doc.HideIonSlot(1);
    view->OnRButtonDown(legend.left + 10, legend.top + 10);
    EXPECT_EQ(view->ionSettings().Enabled[0], 0);
    EXPECT_EQ(view->traces().size(), 2u);  // hidden, never removed
    dc.clear();
    view->OnDraw(dc);
    EXPECT_EQ(std::count_if(dc.items().begin(), dc.items().end(),
                            [](const auto& i) { return i.op == platform::RecordingCanvas::Op::Polyline; }),
              0);
}

// A trace removed from its legend: the later traces move up a slot, and the next request ("Gen Ions")
// takes the first empty slot after them, in slot order, with the current trace kept.
TEST_F(ViewTest, ARemovedTracesSlotIsRefilledAfterTheTracesThatMovedUp) {
    const auto& slots = view->ionSettings();
    const std::string masses[] = {"50", "51"};
    ASSERT_EQ(doc.RequestIonPlots(masses), 2);  // the document's change brings the traces
    ASSERT_EQ(view->traces().size(), 3u);
    const platform::Rect first = view->LegendRect(1);
    view->OnRButtonDown(first.left + 10, first.top + 10);
    view->OnRButtonUp(first.left + 10, first.top + 10);
    ASSERT_EQ(view->traces().size(), 2u);
    ASSERT_EQ(slots.Enabled[1], 1);
    ASSERT_EQ(slots.MassText[1], "51");
    ASSERT_EQ(slots.Enabled[2], 0);
    const platform::Rect moved = view->LegendRect(1);
    click(moved.left + 2, moved.top + 2);  // the trace that moved up becomes the current trace
    const ION_PLOT* current = view->traces()[1].get();
    ASSERT_EQ(view->currentTrace(), current);

    ASSERT_EQ(doc.RequestIonPlot(52, 0), 2);
    ASSERT_EQ(view->traces().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->traces()[static_cast<std::size_t>(i)]->Index, i);
    EXPECT_EQ(view->traces()[2]->Title, "51.75 - 52.25 Ion Plot");
    EXPECT_EQ(view->traces()[2]->WholeFile, 0);
    EXPECT_EQ(view->traces()[1].get(), current);
    EXPECT_EQ(view->currentTrace(), current);
    dc.clear();
    view->OnDraw(dc);
    EXPECT_EQ(std::count_if(dc.items().begin(), dc.items().end(),
                            [](const auto& i) { return i.op == platform::RecordingCanvas::Op::Polyline; }),
              3);
}

TEST_F(ViewTest, RightClicksBesideThePlotAreShortcuts) {
    view->setWarnings(1);
    view->OnRButtonDown(view->plot().left - 5, yInPlot());
    EXPECT_FALSE(ChromGlobals.AbsoluteIntensities);  // the intensity axis switches to percent
    view->OnRButtonDown(view->plot().left - 5, yInPlot());
    EXPECT_TRUE(ChromGlobals.AbsoluteIntensities);
    // Below the time axis: background picking starts and takes the scan there at once.
    view->OnRButtonDown(view->XOfScan(33), view->plot().bottom + 10);
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Placed);
    ASSERT_TRUE(doc.Background());
    EXPECT_EQ(doc.Background()->ScanNumber, 33);
}

TEST_F(ViewTest, TitleBlockShowsTitleFileDateAndMethodAboveThePlot) {
    ChromGlobals.IncludeTitle = ChromGlobals.IncludeFile = ChromGlobals.IncludeDate = ChromGlobals.IncludeMethod = true;
    doc.Reader()->RunTitle = "test mix";
    doc.Reader()->DateInjected = "12 Dec 2026";
    doc.Reader()->MethodFile = "SCAN.M";
    view->Layout(dc, 840, 480);
    dc.clear();
    view->OnDraw(dc);
    ChromGlobals.IncludeTitle = ChromGlobals.IncludeFile = ChromGlobals.IncludeDate = ChromGlobals.IncludeMethod = false;
    for (const char* text : {"Title : test mix", "gen.ms", "Date Run : 12 Dec 2026", "Method : SCAN.M"}) {
        const auto* t = dc.findText(text);
        ASSERT_NE(t, nullptr) << text;
        EXPECT_LT(t->points[0].y, view->plot().top) << text;
    }
    EXPECT_EQ(dc.findText("Date Run")->points[0].x + static_cast<int>(std::string("Date Run : 12 Dec 2026").size()) *
                                                        dc.findText("Date Run")->font.height * 6 / 10,
              view->plot().right);
}

TEST(ViewAutoIntegration, FirstUpdateIntegratesTheTicWhenAsked) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    platform::profile().writeInt("Chromat Globals", "Auto Integrate", 1);
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(generatedRun(), "gen.ms")));
    ChromViewCore view(doc, host);
    platform::RecordingCanvas dc;
    view.OnInitialUpdate(dc, 840, 480);
    ASSERT_TRUE(view.currentTrace());
    ASSERT_TRUE(view.currentTrace()->Integration);
    EXPECT_FALSE(view.currentTrace()->Integration->Peaks.empty());
}

// With base-peak labels (label mode 3) the run opens labelled: each reported peak knows its base
// peak, as the Auto command finds it, and the label says it.
TEST(ViewAutoIntegration, FirstUpdateLabelsTheBasePeaksInLabelModeThree) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    platform::profile().writeInt("Chromat Globals", "Auto Integrate", 1);
    platform::profile().writeInt("Integration", "AreaPercent", 3);
    platform::profile().write("Chromat Globals", "Integration On Time", "0");  // the peak is at 2 minutes
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(generatedRun(), "gen.ms")));
    ChromViewCore view(doc, host);
    platform::RecordingCanvas dc{{0, 0, 840, 480}};
    view.OnInitialUpdate(dc, 840, 480);
    ASSERT_TRUE(view.currentTrace() && view.currentTrace()->Integration);
    const INTEGRATION& in = *view.currentTrace()->Integration;
    ASSERT_EQ(in.ValueMode, 3);
    ASSERT_FALSE(in.ReportedPeaks.empty());
    for (const INT_PEAK* peak : in.ReportedPeaks) EXPECT_FLOAT_EQ(peak->BasePeakMass, 50.0f) << peak->ApexScan;
    dc.clear();
    view.OnDraw(dc);
    EXPECT_NE(dc.findText(" BP=50"), nullptr);
}

// Runs of 0 to 4 scans, whose scans are 1 s apart and total 60 x their number: the view draws
// the trace through every scan inside the plot, a click picks the scan drawn nearest it (halfway
// between two, by time the earlier), and a right double click brings back the whole run. Clicks at
// the plot's left edge, middle and right edge; by number the right edge lies nearer the place of a
// scan after the last than of the last, and picks the last.
struct TinyCase {
    int scans;
    std::vector<int> byTime;    // the scans the three clicks pick with retention times
    std::vector<int> byNumber;  // those they pick with scan numbers
    friend void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.scans << " scans"; }
};
class TinyRun : public ::testing::TestWithParam<TinyCase> {};
TEST_P(TinyRun, DrawsItsScansPicksThemAndComesBackWhole) {
    const TinyCase& c = GetParam();
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(simpleRun(c.scans), "tiny.ms")));
    doc.SetHost(&host);
    for (int scanMode : {0, 1}) {
        ChromGlobals.UseScanNumbers = scanMode;
        ChromViewCore view(doc, host);
        host.view = &view;
        view.setWarnings(1);
        platform::RecordingCanvas dc;
        view.OnInitialUpdate(dc, 300, 200);
        view.OnDraw(dc);
        const PlotEdges& plot = view.plot();
        // Two scans or more make a trace from the plot's left edge through one point a scan to its
        // right edge, all inside the plot.
        std::vector<const platform::RecordingCanvas::Item*> traces;
        for (const auto& item : dc.items())
            if (item.op == platform::RecordingCanvas::Op::Polyline) traces.push_back(&item);
        ASSERT_EQ(traces.size(), c.scans >= 2 ? 1u : 0u) << scanMode;
        if (!traces.empty()) {
            ASSERT_EQ(traces[0]->points.size(), static_cast<std::size_t>(c.scans) + 2) << scanMode;
            EXPECT_EQ(traces[0]->points.front().x, plot.left) << scanMode;
            EXPECT_EQ(traces[0]->points.back().x, plot.right) << scanMode;
            for (const platform::Point& p : traces[0]->points) {
                EXPECT_TRUE(p.x >= plot.left && p.x <= plot.right && p.y >= plot.top && p.y <= plot.bottom)
                    << scanMode << ": " << p.x << "," << p.y;
            }
        }
        const int y = (plot.top + plot.bottom) / 2;
        const std::vector<int> xs = {plot.left + 1, (plot.left + plot.right) / 2, plot.right - 1};
        const std::vector<int>& expected = scanMode == 0 ? c.byTime : c.byNumber;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            view.OnLButtonDown(xs[i], y);
            view.OnLButtonUp(xs[i], y);
            EXPECT_EQ(doc.CurrentScan(), expected[i]) << scanMode << ", click " << i;
            ASSERT_NE(doc.Spectrum(), nullptr);
            EXPECT_EQ(doc.Spectrum()->ScanNumber, expected[i]) << scanMode << ", click " << i;
        }
        view.OnLButtonDown(plot.left + 3, plot.top + 3);
        view.OnMouseMove(plot.right - 3, plot.bottom - 3, true);
        view.OnLButtonUp(plot.right - 3, plot.bottom - 3);
        view.OnRButtonDown(plot.left + 10, plot.bottom + 5);
        view.OnKeyDown(ViewKey::Right);
        view.OnMouseWheel(120, false, true);
        view.OnDraw(dc);
        view.OnRButtonDblClk();
        view.OnDraw(dc);
        // The whole run again: every scan, up to its largest total.
        EXPECT_EQ(doc.FirstScan(), 0) << scanMode;
        EXPECT_EQ(doc.LastScan(), c.scans) << scanMode;
        EXPECT_DOUBLE_EQ(doc.TopIntensity(), 60.0 * c.scans) << scanMode;
        host.view = nullptr;
    }
    // A run with scans asks nothing; one without has no background to pick below the plot.
    if (c.scans > 0) {
        EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
    } else {
        for (const auto& m : ui->messages) EXPECT_EQ(m.text, "No peaks in background scan");
    }
    ChromGlobals.UseScanNumbers = 1;
}
INSTANTIATE_TEST_SUITE_P(Scans, TinyRun,
                         ::testing::Values(TinyCase{0, {}, {}}, TinyCase{1, {1, 1, 1}, {1, 1, 1}},
                                           TinyCase{2, {1, 1, 2}, {1, 2, 2}}, TinyCase{4, {1, 2, 4}, {1, 3, 4}}),
                         [](const auto& i) { return std::to_string(i.param.scans); });

// The real MassLynx run: function 1's total peaks at 183,910.5 (scan 250), function 2's at
// 439,910.5 (scan 292). Function 2's trace is drawn to function 1's height: it meets the plot's top
// at its own apex only, rather than running along the top wherever it passes 183,910, and it keeps
// its values.
TEST(ViewRealFile, ASecondMassLynxFunctionTallerThanTheFirstIsDrawnToItsHeight) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "masslynx/violet.raw");
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    for (int scanMode : {0, 1}) {
        ChromGlobals.UseScanNumbers = scanMode;
        ChromViewCore view(doc, host);
        view.setWarnings(1);
        platform::RecordingCanvas dc;
        view.OnInitialUpdate(dc, 900, 500);
        ASSERT_EQ(view.traces().size(), 2u);
        EXPECT_FLOAT_EQ(static_cast<float>(view.traces()[1]->ValueAt(291)), 439910.46875f);
        dc.clear();
        view.OnDraw(dc);
        std::vector<const platform::RecordingCanvas::Item*> lines;
        for (const auto& item : dc.items())
            if (item.op == platform::RecordingCanvas::Op::Polyline) lines.push_back(&item);
        ASSERT_EQ(lines.size(), 2u) << scanMode;
        const PlotEdges& plot = view.plot();
        for (const auto* line : lines) {
            const auto atTop = std::count_if(line->points.begin(), line->points.end(),
                                             [&](const platform::Point& p) { return p.y <= plot.top; });
            EXPECT_EQ(atTop, 1) << scanMode;
        }
    }
    ChromGlobals.UseScanNumbers = 1;
}

TEST_F(ViewTest, DraggingARangeMarkerMovesTheAveragedRange) {
    view->setWarnings(1);
    view->OnChromSub();
    view->OnRButtonDown(view->XOfScan(20), yInPlot());
    view->OnMouseMove(view->XOfScan(40), yInPlot() + 10, true);
    view->OnRButtonUp(view->XOfScan(40), yInPlot() + 10);
    ASSERT_TRUE(view->backgroundMarker());
    const platform::Rect r = view->backgroundMarker()->Bounds();
    const int dx = view->XOfScan(80) - view->XOfScan(30);
    view->OnLButtonDown(r.left + 3, r.top + 3);
    view->OnMouseMove(r.left + 3 + dx, r.top + 3, true);
    view->OnLButtonUp(r.left + 3 + dx, r.top + 3);
    // The subtracted background is the range now under the marker, not the one it left.
    EXPECT_EQ(view->backgroundMarker()->Label.view(), "70-90");
    ASSERT_TRUE(doc.Background());
    EXPECT_EQ(doc.Background()->FirstScan, 70u);
    EXPECT_EQ(doc.Background()->LastScan, 90u);
}

TEST_F(ViewTest, WheelOverANoteWidensItsArrowInsteadOfChangingTheRange) {
    view->AddText(dc, "note");
    view->OnMouseMove(view->XOfScan(60), yInPlot(), false);
    view->OnLButtonDown(view->XOfScan(60), yInPlot() + 40);
    view->OnLButtonUp(view->XOfScan(60), yInPlot());
    view->OnDraw(dc);
    TextObject& note = *view->textObjects().front();
    const double top = doc.TopIntensity();
    for (int delta : {120, -120}) view->OnMouseWheel(delta, false, false, note.X + 2, note.Y + 2);
    EXPECT_EQ(note.ArrowLineSize, 3);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), top);
}

TEST(RealChemStation, TicMaximumIsDrawnAtScan1399AndAClickThereTakesIt) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const auto& tic = doc.Reader()->TicAbundance;
    const int n = doc.Reader()->ScanCount();
    const auto top = std::max_element(tic.begin(), tic.begin() + n);
    ASSERT_EQ(top - tic.begin() + 1, 1399);
    for (int scanMode : {0, 1}) {
        ChromGlobals.UseScanNumbers = scanMode;
        ChromViewCore view(doc, host);
        platform::RecordingCanvas dc{{0, 0, 1000, 600}};
        view.OnInitialUpdate(dc, 1000, 600);
        view.OnDraw(dc);
        // The highest point of the drawn trace is the top of the plot, at scan 1399's x.
        const auto* trace = [&]() -> const platform::RecordingCanvas::Item* {
            for (const auto& i : dc.items())
                if (i.op == platform::RecordingCanvas::Op::Polyline) return &i;
            return nullptr;
        }();
        ASSERT_NE(trace, nullptr);
        const auto highest = std::min_element(trace->points.begin() + 1, trace->points.end() - 1,
                                              [](const auto& a, const auto& b) { return a.y < b.y; });
        EXPECT_EQ(highest->x, view.XOfScan(1399)) << scanMode;
        view.OnLButtonDown(highest->x, highest->y + 2);
        view.OnLButtonUp(highest->x, highest->y + 2);
        EXPECT_EQ(doc.CurrentScan(), 1399) << scanMode;
    }
}

TEST(ChromViewFunctions, EveryReaderTheDocumentOpenedIsATraceAndNothingIsOpenedOnTheFirstPaint) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    CKestrum32Doc doc;
    ChromGlobals.SettingsLoaded = 0;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(generatedRun(), "first.ms")));
    // A second acquisition function, as the document opens it for a multi-function file.
    MS_FILE* second = doc.AddReader(std::make_unique<FakeReader>(generatedRun(), "second.ms"));
    second->ReadTic();
    ChromViewCore view(doc, host);
    platform::RecordingCanvas dc{{0, 0, 840, 480}};
    view.OnInitialUpdate(dc, 840, 480);
    ASSERT_EQ(view.traces().size(), 2u);
    EXPECT_EQ(view.traces()[1]->Index, 1);
    EXPECT_EQ(view.ionSettings().Enabled[1], 1);
    EXPECT_EQ(view.ionSettings().MassText[1], "second.ms");
    EXPECT_EQ(doc.Readers().size(), 2u);   // the view made no reader of its own
    EXPECT_EQ(doc.Reader(), doc.Readers().front().get());
}

TEST_F(ViewTest, ARightClickOnARangeMarkerTurnsItsSubtractionOffWithOneQuestion) {
    ui->answers = {platform::MsgAnswer::Yes, platform::MsgAnswer::Yes};
    view->OnChromSub();
    const int a = view->XOfScan(20), b = view->XOfScan(40);
    view->OnRButtonDown(a, yInPlot());
    view->OnMouseMove(b, yInPlot() + 10, true);
    view->OnRButtonUp(b, yInPlot() + 10);
    ASSERT_NE(doc.Background(), nullptr);
    ASSERT_TRUE(view->backgroundMarker());
    // A range leaves picking at once, so the marker, not the subtraction command, is its switch.
    EXPECT_EQ(view->Gestures().background, BackgroundPick::Off);
    view->OnDraw(dc);
    ui->messages.clear();
    const platform::Rect r = view->backgroundMarker()->Bounds();
    view->OnRButtonDown(r.left + 3, r.top + 3);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Turn Off Subtraction.");
    EXPECT_EQ(doc.Background(), nullptr);
    EXPECT_FALSE(view->backgroundMarker());
}

// Labels such as "4123400K" are wider than the room the window was laid out with, and a zoom
// brings them without a change of the window's size: the axis moves right to stand clear of them
// and of the upright title left of them.
TEST(ViewLayout, AZoomToWiderLabelsMovesTheAxisClearOfTheTitle) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ChromGlobals.SettingsLoaded = 0;
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 200; ++s)
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, {{50.0f, 4.0e9 + s * 1.0e6}}));
    RecordingHost host;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(scans, "big.ms")));
    ChromGlobals.UseScanNumbers = 1;
    ChromGlobals.AbsoluteIntensities = true;
    ChromViewCore view(doc, host);
    doc.SetHost(&host);
    host.view = &view;
    platform::RecordingCanvas dc{{0, 0, 840, 1100}};
    view.OnInitialUpdate(dc, 840, 1100);
    view.OnDraw(dc);
    const int laidOut = view.plot().left;

    doc.Show({doc.FirstScan(), doc.LastScan(), 4.1245e9, 4123000000u});
    dc.clear();
    view.OnDraw(dc);
    const auto* title = dc.findText("Total Ion Current");
    ASSERT_NE(title, nullptr);
    dc.setFont(title->font);
    const int titleRight = title->points.front().x + dc.textExtent(title->text).cy;
    int labels = 0;
    for (const auto* t : dc.texts()) {
        if (t->font.escapement != 0 || t->hAlign != platform::HAlign::Right) continue;
        ++labels;
        dc.setFont(t->font);
        EXPECT_GE(t->points.front().x - dc.textExtent(t->text).cx, titleRight) << t->text;
    }
    EXPECT_GT(labels, 2);
    EXPECT_NE(dc.findText("4123400K"), nullptr);
    EXPECT_GT(view.plot().left, laidOut);
    // Un Zoom brings the narrower labels back, and the axis with them.
    doc.ShowFullRange();
    view.OnDraw(dc);
    EXPECT_EQ(view.plot().left, laidOut);
}

// An mzXML run whose scans state no totIonCurrent draws the sums of their peaks (a run made here,
// each total summed from the peaks written), not a flat line of 0 with "No scans in TIC"; the
// highest scan meets the plot's top.
TEST(ViewMzXml, ARunWithoutStatedTotalsDrawsTheSumsOfItsScansPeaks) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordingHost host;
    kestrum_test::MzXmlFixture f;
    f.leftOut = {"totIonCurrent"};
    f.scans.clear();
    std::vector<double> sums;
    for (int s = 1; s <= 8; ++s) {
        kestrum_test::FixtureScan scan;
        scan.retention = "PT" + std::to_string(s * 2) + "S";
        scan.peaks.clear();
        double sum = 0;
        for (int i = 0; i < 20; ++i) {
            const double v = (s == 5 ? 400.0 : 100.0) + i * 3.5;
            scan.peaks.emplace_back(50.0 + i, v);
            sum += v;
        }
        sums.push_back(sum);
        f.scans.push_back(scan);
    }
    kestrum_test::TempDir dir;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.write("run.mzXML", f.text())));
    ASSERT_EQ(doc.LastScan(), 8);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), *std::max_element(sums.begin(), sums.end()));
    for (int s = 1; s <= 8; ++s) EXPECT_DOUBLE_EQ(doc.Reader()->TicAbundance[static_cast<std::size_t>(s) - 1], sums[static_cast<std::size_t>(s) - 1]);
    ChromViewCore view(doc, host);
    platform::RecordingCanvas dc{{0, 0, 900, 500}};
    view.OnInitialUpdate(dc, 900, 500);
    dc.clear();
    view.OnDraw(dc);
    EXPECT_EQ(dc.findText("No scans in TIC"), nullptr);
    const platform::RecordingCanvas::Item* trace = nullptr;
    for (const auto& item : dc.items())
        if (item.op == platform::RecordingCanvas::Op::Polyline) trace = &item;
    ASSERT_NE(trace, nullptr);
    const auto top = std::min_element(trace->points.begin(), trace->points.end(),
                                      [](const platform::Point& a, const platform::Point& b) { return a.y < b.y; });
    EXPECT_LE(top->y, view.plot().top);
    EXPECT_NEAR(top->x, view.XOfScan(5), 1);
    EXPECT_TRUE(ui->messages.empty());
}
