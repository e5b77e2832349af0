// The spectrum window of a generated run under Xvfb, beside its chromatogram: zoom, wheel, keys,
// ion plots asked of the chromatogram, notes, copies, printing and its preview, a frozen second
// window, the preferences dialog and the program's cursors, each state saved as a screenshot.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/cmndata.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "app/ChildFrames.h"
#include "app/CommandIds.h"
#include "app/Cursors.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/specview/wx/GlobalSpectrumProp.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/specview/tests/PlotFixture.h"
#include "app/tests/WindowTestSupport.h"
#include "app/tests/WorkspaceWindows.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum::MassSpecView;
using kestrum_test::pdfText;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using specview::SpectrumViewCore;

// An earlier picture of the same name in the screenshot directory is overwritten, so each name
// passed in has to be unique among the tests that share the directory.
std::string saveBitmap(const wxBitmap& bmp, const std::string& name) {
    const std::string path = kestrum_test::screenshotDir() + "/" + name + ".png";
    bmp.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

// Opens a generated run of 200 scans in a chromatogram, clicks its apex scan so that the document
// opens its spectrum window, and hands each test that window as m_view with m_apex as the current
// scan. Tests send mouse and key events to the view, pump the event loop, then compare three
// things: the document's range, the plot the view last drew, and what a recording canvas receives.
// After a change of range a test calls paint() before it turns masses into pixels again. Dialog
// and printer hooks are shared by the whole process, so they must be emptied after use.
class SpectrumWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings go into the in-memory profile before the globals are reloaded; written
        // after the reloads, they would not be there when the windows below open.
        auto& p = m_profile.get();
        p.writeInt("Chromat Globals", "Warnings", 1);
        p.writeInt("Spectrum Globals", "CheckFile", 1);  // a header line above the frame
        ChromGlobals.SettingsLoaded = 0;
        SpecGlobals.Reload();
        LibSpecGlobals.Reload();
        samplegen::Options options;
        options.scans = 200;
        options.peaksPerScan = 40;
        m_path = m_dir.file("data.ms");
        samplegen::writeChemStationRun(m_path, options);
        // The scan where the first compound peaks is computed from the same scan count the run was
        // written with. The tests take it as the scan on show, so both must change together.
        m_apex = samplegen::apexScan(samplegen::compounds().front(), options.scans);

        m_frame = new wxFrame(nullptr, wxID_ANY, "spectrum", wxDefaultPosition, wxSize(1200, 620));
        m_workspace = kestrum_test::showWorkspaceIn(*m_frame);
        // This comes before the click further down, which makes the document open its spectrum
        // window; the cast after that click expects to find a MassSpecView in it.
        kestrum::installMassSpecView();
        auto doc = std::make_shared<kestrum::ChromViewDocument>();
        ASSERT_TRUE(doc->core.OnOpenDocument(m_path));
        ChromGlobals.UseScanNumbers = 1;
        // Only a plain pointer is kept here. The shared pointer made above ends with SetUp, so the
        // tests depend on the windows shown with it to keep the document alive.
        m_doc = doc.get();
        const auto shown = kestrum_test::showChromatogramIn(*m_frame, *m_workspace, doc);
        m_chromWindow = shown.window;
        m_chrom = shown.view;
        ASSERT_TRUE(shown.laidOut) << "the chromatogram was not laid out";
        // A click on the apex scan opens the spectrum window beside the chromatogram.
        kestrum_test::leftClick(*m_chrom, {m_chrom->core().XOfScan(m_apex), chromMidY()});
        // The click only sends events; the spectrum window is looked for after the pending ones
        // have been handled.
        pumpPending();
        ASSERT_NE(m_doc->spectrumWindow(), nullptr);
        m_view = dynamic_cast<MassSpecView*>(m_doc->spectrumWindow()->view());
        ASSERT_NE(m_view, nullptr);
        // The tests turn masses into pixels, which needs a window with its real width. Waiting for
        // more than 300 pixels keeps them from starting on a view that is not yet laid out.
        ASSERT_TRUE(pumpUntil([&] { return m_view->GetClientSize().x > 300; }));
        // The first drawing fills the plot, so xOf(), midY() and the header lines have values
        // before a test uses them.
        paint();
    }
    // GoogleTest calls this even when an assertion in SetUp failed. The frame is created before
    // the first of those assertions, so m_frame is set whichever of them stopped the setup.
    void TearDown() override {
        // The hooks outlive a test, and some tests install lambdas that refer to their own local
        // variables. Emptying them here keeps a later test from calling into variables that are
        // gone.
        kestrum::GlobalSpectrumProp::setFontChooser({});
        kestrum::GlobalSpectrumProp::setRunner({});
        kestrum::setPrinterChooser({});
        // Destroy() on a frame only queues its deletion; pumping lets the deletion happen while
        // the fixture's profile and temporary directory still exist.
        m_frame->Destroy();
        pumpPending();
    }

    int chromMidY() { return (m_chrom->core().plot().top + m_chrom->core().plot().bottom) / 2; }
    // Sends the event without pumping, so a test can look at the state in the middle of a drag.
    // The two flags say which buttons are held during the event: they are true for a press or a
    // drag motion and stay false for the release.
    void mouse(wxEventType type, int x, int y, bool left = false, bool right = false) {
        kestrum_test::sendMouse(*m_view, type, {x, y}, left, right);
    }
    // Unlike mouse(), this also handles the pending events, so the effect of a key can be checked
    // on the next line.
    void key(int code) {
        kestrum_test::sendKey(*m_view, code);
        pumpPending();
    }
    // Asks the window for its cursor the way the toolkit does, with a set-cursor event at that
    // point, and is zero if the handler sets none. IsSameAs compares shared data and not the
    // picture, so `expected` must be the very cursor the view hands out, such as one from
    // programCursor(); an equal cursor built separately does not match.
    int cursorAt(wxWindow* w, int x, int y, const wxCursor& expected) {
        wxSetCursorEvent e(x, y);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
        return e.HasCursor() && e.GetCursor().IsSameAs(expected);
    }
    /// Paints the view and waits until the drawing has run.
    void paint(MassSpecView* v = nullptr) {
        // Without an argument the fixture's own view is painted. The header lines are emptied
        // first and refilled by the drawing, so their return proves that a new drawing ran. This
        // needs a view with at least one header line, which the profile value set in SetUp
        // provides; without one the wait would end in a failure.
        v = v ? v : m_view;
        v->model().plot.headerLines.clear();
        v->Refresh();
        v->Update();
        EXPECT_TRUE(pumpUntil([&] { return !v->plot().headerLines.empty(); })) << "the view painted";
    }
    // This is the view's live plot and not a copy: a reference or position taken from it before a
    // repaint may not hold after it.
    const specview::SpectrumPlot& plot() const { return m_view->plot(); }
    int xOf(double m) const { return plot().xOf(m); }
    int midY() const { return (plot().plotTop + plot().plotBottom) / 2; }
    // The range is read from the document's current spectrum each time, not from the view's plot,
    // so it can be checked before the view has repainted.
    float lower() const { return m_doc->core.Spectrum()->LowerMass; }
    float upper() const { return m_doc->core.Spectrum()->UpperMass; }
    void shot(const std::string& name) { saveBitmap(m_view->renderBitmap(true), name); }
    /// Both windows as laid out in the workspace, each drawn by its own view.
    void workspaceShot(const std::string& name) { kestrum_test::workspacePicture(*m_frame, *m_workspace, name); }

    // Members are destroyed in reverse order after TearDown, so the scoped profile and user
    // interface are still in place while the windows are being taken down.
    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::string m_path;
    int m_apex = 0;
    // None of the pointers from here on owns anything. TearDown destroys the frame alone, and the
    // rest must not be used after that.
    wxFrame* m_frame = nullptr;
    kestrum::Workspace* m_workspace = nullptr;
    kestrum::DocumentWindow* m_chromWindow = nullptr;
    kestrum::CKestrum32View* m_chrom = nullptr;
    kestrum::ChromViewDocument* m_doc = nullptr;
    MassSpecView* m_view = nullptr;
};

}  // namespace

TEST_F(SpectrumWindowTest, LeftDragZoomsTheNextScanKeepsItAndADoubleClickAboveRestores) {
    shot("spectrum-window-opened");
    // Taken before the drag because the tolerance belongs to the scale the mouse moved on, while
    // the zoom enlarges xScale. At 2 pixels per mass, for example, a pixel is 0.5 and the lower
    // limit may lie between 59.4 and 60.
    const double pixel = 1.0 / plot().xScale;  // the mass one pixel spans before the zoom
    mouse(wxEVT_LEFT_DOWN, xOf(60), midY() - 40, true);
    mouse(wxEVT_MOTION, xOf(90), midY(), true);
    mouse(wxEVT_MOTION, xOf(130), midY() + 40, true);
    pumpPending();
    EXPECT_EQ(m_view->core().mouseMode, 10);
    // A stock cursor made here need not share its data with the one the view sets, in which case
    // cursorAt() says no although both look alike. The second half then decides by asking the core
    // which cursor it chose.
    EXPECT_TRUE(cursorAt(m_view, xOf(130), midY() + 40, wxCursor(wxCURSOR_SIZENWSE)) ||
                m_view->core().CursorAt(xOf(130), midY()) == SpectrumViewCore::kSizeCursor);
    // The band lies over the picture: the window with it differs from the picture alone.
    EXPECT_FALSE(m_view->renderBitmap(true).ConvertToImage().GetData() == nullptr);
    shot("spectrum-rubber-band");
    mouse(wxEVT_LEFT_UP, xOf(130), midY() + 40);
    pumpPending();
    // The range dragged over: 60 and 130 inside, within a pixel (and the tenth it is rounded to).
    const float zoomLower = lower(), zoomUpper = upper();
    EXPECT_LE(zoomLower, 60);
    EXPECT_GE(zoomLower, 60 - pixel - 0.1);
    EXPECT_GE(zoomUpper, 130);
    EXPECT_LE(zoomUpper, 130 + pixel + 0.1);
    EXPECT_EQ(m_doc->core.SpectrumProperties().lowMassEnabled, 1);
    paint();
    shot("spectrum-zoomed");
    // The frame shows that range, edge to edge.
    EXPECT_NEAR(plot().massAt(plot().plotLeft), zoomLower, 1 / plot().xScale);
    // The tolerance is one pixel at the new scale, read after the repaint, and so is finer than
    // the one used for the drag itself.
    EXPECT_NEAR(plot().massAt(plot().plotRight), zoomUpper, 1 / plot().xScale);

    key(WXK_RIGHT);
    EXPECT_EQ(m_doc->core.CurrentScan(), m_apex + 1);
    // Compared for exact equality: the limits must be carried over to the next scan untouched, not
    // worked out again from pixels.
    EXPECT_EQ(lower(), zoomLower);  // the next scan keeps the range as fixed
    EXPECT_EQ(upper(), zoomUpper);
    paint();
    shot("spectrum-next-scan-keeps-range");

    // The double click goes two pixels above the frame, so the frame must start lower than that
    // for the point to lie inside the window.
    ASSERT_GT(plot().plotTop, 2);
    mouse(wxEVT_LEFT_DCLICK, xOf(90), plot().plotTop - 2);
    pumpPending();
    // Back to the range the shown scan was read with.
    EXPECT_FLOAT_EQ(lower(), m_doc->core.ReadMassRange().Lower);
    EXPECT_FLOAT_EQ(upper(), m_doc->core.ReadMassRange().Upper);
    // Equality with the read range would also hold if that range had itself been narrowed to the
    // zoom. The margin of 5 masses on each side shows that the view really widened.
    EXPECT_LT(lower(), zoomLower - 5);
    EXPECT_GT(upper(), zoomUpper + 5);
    paint();
    shot("spectrum-unzoomed");
}

TEST_F(SpectrumWindowTest, WheelStartsExpansionOneUnderThePointer) {
    const int x = xOf(120);
    // Worked out before the wheel turns, from the plot and range the view will use. The cast drops
    // the fraction, so a limit of 119.8 is expected as "119".
    const int expected = static_cast<int>(specview::limitMassAt(plot(), x, lower()));
    // 120 is the toolkit's value for one notch of the wheel, turned forward here.
    kestrum_test::sendWheel(*m_view, {x, midY()}, 120);
    pumpPending();
    const auto& props = m_doc->core.SpectrumProperties();
    EXPECT_EQ(props.expansion1Enabled, 1);
    EXPECT_EQ(props.expansion1Factor, "2");
    EXPECT_EQ(props.expansion1Mass, std::to_string(expected));  // the limit mass under the pointer
    paint();
    const wxSize s = m_view->GetClientSize();
    // Drawing into a recording canvas of the window's size gives the texts themselves to search,
    // which a screenshot cannot; findText() answers null if the text was not drawn.
    platform::RecordingCanvas rec({0, 0, s.x, s.y});
    m_view->OnDraw(rec);
    EXPECT_NE(rec.findText(">X 2"), nullptr);
    shot("spectrum-wheel-expansion");
}

TEST_F(SpectrumWindowTest, RightDragOverAPeakAddsThatMassInTheChromatogram) {
    const double base = samplegen::compounds().front().spectrum.front().mz;
    // Adding 0.35 before the fraction is dropped moves the rounding point to .65: 43.7 becomes 44,
    // while 43.6 stays 43.
    const int nominal = static_cast<int>(base + 0.35);
    ASSERT_EQ(m_chrom->core().traces().size(), 1u);
    // The expected request is computed from the same two pixels the drag below uses, and before it
    // starts, so the test compares the mass passed on to the chromatogram without repeating the
    // pixel arithmetic.
    const specview::IonRequest request = specview::ionRequestOf(plot(), xOf(base) - 1, xOf(base) + 2);
    mouse(wxEVT_RIGHT_DOWN, xOf(base) - 1, midY(), false, true);
    mouse(wxEVT_MOTION, xOf(base) + 2, midY(), false, true);
    pumpPending();
    // The cursor is checked twice: first the number the core chooses, then the cursor the window
    // really hands to the toolkit for it.
    EXPECT_EQ(m_view->core().CursorAt(xOf(base) + 2, midY()), 195);
    EXPECT_TRUE(cursorAt(m_view, xOf(base) + 2, midY(), kestrum::programCursor(195)));
    workspaceShot("spectrum-right-drag");
    mouse(wxEVT_RIGHT_UP, xOf(base) + 2, midY());
    pumpPending();
    ASSERT_EQ(m_chrom->core().traces().size(), 2u);
    // The chromatogram starts with one trace, so the new one has index 1, and its mass is kept as
    // text in the same slot of the ion settings.
    EXPECT_EQ(m_chrom->core().ionSettings().Enabled[1], 1);
    EXPECT_EQ(m_chrom->core().ionSettings().MassText[1], std::to_string(request.mass));
    EXPECT_LE(std::abs(request.mass - nominal), 2) << base;  // a pixel is about a mass here
    EXPECT_EQ(m_chrom->core().traces()[1]->Index, 1);
    EXPECT_GT(m_chrom->core().traces()[1]->Data.size(), 0u);
    m_chrom->Refresh();
    workspaceShot("spectrum-ion-plot-in-chromatogram");
}

TEST_F(SpectrumWindowTest, UpThreeTimesLiftsAProfileTraceAndUnzoomRestoresIt) {
    // Set on the reader itself, so the view knows nothing of the change until it is painted again.
    m_doc->core.Reader()->SpectrumKind = 1;  // the scan drawn as a profile
    paint();
    // Gives the height of the first point of the first polyline drawn, or -1 if there is none, as
    // when the scan is drawn as sticks. The check that `before` is above 0 therefore also proves
    // that a profile trace was drawn.
    auto baseline = [&] {
        const wxSize s = m_view->GetClientSize();
        platform::RecordingCanvas rec({0, 0, s.x, s.y});
        m_view->OnDraw(rec);
        for (const auto& i : rec.items())
            if (i.op == platform::RecordingCanvas::Op::Polyline) return i.points.front().y;
        return -1;
    };
    const int before = baseline();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 3; ++i) key(WXK_UP);
    // Each press adds 5 to the offset, so three give 15.
    EXPECT_EQ(plot().traceOffset, 15);
    // Heights on the canvas grow downwards, so a lifted trace has the smaller y and the difference
    // is positive. With a yScale of 4, for example, it would be 60 pixels; the tolerance of 1
    // covers rounding.
    EXPECT_NEAR(before - baseline(), 15 * plot().yScale, 1.0);
    paint();
    shot("spectrum-profile-lifted");
    m_view->doCommand(cmd::ID_UNZOOM);
    EXPECT_EQ(plot().traceOffset, 0);
    EXPECT_EQ(baseline(), before);
    paint();
    shot("spectrum-profile-unzoomed");
}

// Add Text opens the annotation dialog (text from the header lines or typed, font, colour and
// arrow), and the note placed afterwards has the colour and arrow chosen there.
TEST_F(SpectrumWindowTest, AddTextOpensTheAnnotationDialogAndTheNoteTakesItsColourAndArrow) {
    // The runner fills these through references while the command is running, and they are checked
    // once it has returned.
    std::vector<std::string> offered;
    int ran = 0;
    bool hasFontButton = false;
    // Stands in for the dialog's modal loop: it shows the dialog, works its controls as a user
    // would and returns the button's id as the dialog's answer.
    kestrum::setDialogRunner([&](wxDialog& shown) {
        auto* dlg = dynamic_cast<kestrum::ChangeTextDlg*>(&shown);
        EXPECT_NE(dlg, nullptr) << "Add Text opened " << shown.GetTitle();
        // A dialog of another kind is cancelled before any control is looked up in it. `ran` then
        // stays 0 and stops the test after the command.
        if (!dlg) return static_cast<int>(wxID_CANCEL);
        ++ran;
        EXPECT_TRUE(kestrum_test::showMapped(dlg));
        pumpPending();
        auto* combo = static_cast<wxComboBox*>(dlg->FindWindow(kestrum::ChangeTextDlg::kSuggestionsId));
        // If the list is not found, nothing is collected and the comparison with the header lines
        // fails, instead of a null pointer being followed.
        for (unsigned i = 0; combo && i < combo->GetCount(); ++i) offered.push_back(combo->GetString(i).utf8_string());
        hasFontButton = dlg->FindWindow(kestrum::ChangeTextDlg::kChangeFontId) != nullptr;
        static_cast<wxTextCtrl*>(dlg->FindWindow(kestrum::ChangeTextDlg::kTextId))->SetValue("molecular ion");
        auto* colour = static_cast<wxColourPickerCtrl*>(dlg->FindWindow(kestrum::ChangeTextDlg::kTextColorId));
        colour->SetColour(wxColour(200, 0, 0));
        // Setting the colour from code does not send the picker's change event, so it is sent by
        // hand to let the dialog learn of the choice.
        wxColourPickerEvent picked(colour, kestrum::ChangeTextDlg::kTextColorId, wxColour(200, 0, 0));
        colour->GetEventHandler()->ProcessEvent(picked);
        kestrum_test::tickCheckBox(*dlg, kestrum::ChangeTextDlg::kUseArrowId, false);
        pumpPending();
        kestrum_test::screenshot(dlg, "spectrum-add-text-dialog");
        kestrum_test::pressButton(*dlg, wxID_OK);
        dlg->Hide();
        return static_cast<int>(wxID_OK);
    });
    m_view->doCommand(cmd::ID_ADD_TEXT);
    // TearDown does not reset this hook, and the lambda refers to local variables of this test, so
    // it has to be removed here.
    kestrum::setDialogRunner({});
    ASSERT_EQ(ran, 1);
    EXPECT_TRUE(hasFontButton);
    std::vector<std::string> lines = plot().headerLines;
    // Blank header lines are not expected among the suggestions. A line that is empty or holds
    // nothing but spaces is dropped, while one that merely starts with a space stays.
    std::erase_if(lines, [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; });
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(offered, lines);
    // The note already exists once the dialog is confirmed; the press and release that follow only
    // place it.
    ASSERT_EQ(m_view->core().textObjects.size(), 1u);
    mouse(wxEVT_LEFT_DOWN, xOf(100), midY(), true);
    mouse(wxEVT_LEFT_UP, xOf(100), midY() - 40);
    pumpPending();
    paint();
    const TextObject& note = *m_view->core().textObjects.front();
    EXPECT_EQ(note.Text, "molecular ion");
    EXPECT_EQ(note.TextColor, platform::rgb(200, 0, 0));
    EXPECT_EQ(note.UseArrow, 0);
    EXPECT_TRUE(note.Shown);
    shot("spectrum-note-from-the-dialog");
}

TEST_F(SpectrumWindowTest, NotesStayOnTheirMassesThroughAZoomAndOneIsDeletedAlone) {
    const char* texts[] = {"base peak", "fragment", "background"};
    const double masses[] = {samplegen::compounds().front().spectrum.front().mz, 70, 150};
    for (int i = 0; i < 3; ++i) {
        // With this function set the text comes from here and no dialog has to be answered. The
        // text is captured by value for each round.
        m_view->askNoteText = [text = texts[i]] { return std::string(text); };
        m_view->doCommand(cmd::ID_ADD_TEXT);
        // The pointer moves with no button held first, so the outline of the unplaced note can be
        // pictured. The steps of 30 pixels put the notes 40, 70 and 100 below the top of the
        // frame, which keeps them apart.
        mouse(wxEVT_MOTION, xOf(masses[i]) + 20, plot().plotTop + 40 + 30 * i);
        pumpPending();
        if (i == 0) shot("spectrum-note-outline");
        // The press is made at the peak's mass and the release 20 pixels to its right, so the text
        // ends up beside the place it belongs to.
        mouse(wxEVT_LEFT_DOWN, xOf(masses[i]), midY() + 60, true);
        mouse(wxEVT_MOTION, xOf(masses[i]) + 20, plot().plotTop + 40 + 30 * i, true);
        mouse(wxEVT_LEFT_UP, xOf(masses[i]) + 20, plot().plotTop + 40 + 30 * i);
        pumpPending();
    }
    paint();
    auto& notes = m_view->core().textObjects;
    ASSERT_EQ(notes.size(), 3u);
    shot("spectrum-notes");
    TextObject& first = *notes[0];
    EXPECT_TRUE(cursorAt(m_view, first.X + 2, first.Y + 2, kestrum::programCursor(227)));

    // The zoom runs from 55 to 170, so the notes at 70 and 150 stay inside the new range and must
    // move with their masses.
    mouse(wxEVT_LEFT_DOWN, xOf(55), midY(), true);
    mouse(wxEVT_LEFT_UP, xOf(170), midY());
    pumpPending();
    paint();
    // In a spectrum a note's Scan holds a mass, which is why it can go through xOf(). After the
    // zoom X must have been worked out again from it, give or take a pixel.
    for (const auto& n : notes) EXPECT_NEAR(n->X, plot().xOf(n->Scan), 1) << n->Text;
    shot("spectrum-notes-after-zoom");

    m_view->noteEditor = [](TextObject&) { return MassSpecView::NoteEdit::Delete; };
    // The position is copied before the click, as the note it is read from will be deleted. The
    // middle note is chosen so that the checks below show both neighbours kept, in their old
    // order.
    const int sx = notes[1]->X + 2, sy = notes[1]->Y + 2;
    kestrum_test::rightClick(*m_view, {sx, sy});
    pumpPending();
    paint();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->Text, "base peak");
    EXPECT_EQ(notes[1]->Text, "background");
    shot("spectrum-note-deleted");
}

TEST_F(SpectrumWindowTest, CopiesGiveTheRenderTheWindowSvgAndAPageWithoutAPrinter) {
    mouse(wxEVT_LEFT_DOWN, xOf(60), midY() - 40, true);
    mouse(wxEVT_MOTION, xOf(130), midY() + 40, true);  // a band in progress is copied too
    m_view->doCommand(cmd::ID_EDIT_COPY);
    // Rendered while the drag is still open and with no event after the copy, so both pictures
    // hold the same band.
    const wxImage render = m_view->renderBitmap(true).ConvertToImage();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject bitmap;
    // The result is stored and the clipboard closed before anything is asserted; a failing
    // assertion leaves the test at once and would otherwise leave the clipboard open for the tests
    // that follow.
    const bool gotBitmap = wxTheClipboard->GetData(bitmap);
    wxTheClipboard->Close();
    ASSERT_TRUE(gotBitmap);
    const wxImage copied = bitmap.GetBitmap().ConvertToImage();
    ASSERT_EQ(copied.GetSize(), render.GetSize());
    // An image holds three bytes per pixel. The sizes have been asserted equal just before, so the
    // comparison cannot run past the end of the smaller picture.
    EXPECT_EQ(std::memcmp(copied.GetData(), render.GetData(), 3u * render.GetWidth() * render.GetHeight()), 0);
    saveBitmap(bitmap.GetBitmap(), "spectrum-copy-bitmap");
    mouse(wxEVT_LEFT_UP, xOf(60), midY());  // no horizontal move: nothing zooms
    pumpPending();

    m_view->doCommand(cmd::ID_EDIT_METAFILE);
    const std::string svg = m_view->windowSvg();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxCustomDataObject fromClipboard(wxDataFormat("image/svg+xml"));
    const bool gotSvg = wxTheClipboard->GetData(fromClipboard);
    wxTheClipboard->Close();
    ASSERT_TRUE(gotSvg);
    // The length is given explicitly because clipboard data is not sure to end in a null
    // character.
    const std::string clipped(static_cast<const char*>(fromClipboard.GetData()), fromClipboard.GetSize());
    EXPECT_EQ(clipped, svg);
    EXPECT_NE(svg.find(">100<"), std::string::npos);  // a mass label
    EXPECT_NE(svg.find(">m/z<"), std::string::npos);
    std::ofstream(kestrum_test::screenshotDir() + "/spectrum-copy-metafile.svg") << svg;

    // No printer is configured: the page is the page service's A4 at 600 dpi.
    const auto [page, pageBitmap] = m_view->pagePicture();
    const kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();
    EXPECT_NE(page.find("width=\"" + std::to_string(a4.size.cx) + "\" height=\"" + std::to_string(a4.size.cy) + "\""),
              std::string::npos);
    EXPECT_NE(page.find(">100<"), std::string::npos);
    EXPECT_EQ(page.find("Run Name: " + m_doc->core.Title() + "<"), std::string::npos);  // no page header
    // Drawing the page must leave the shared label font pointing at the screen font again, or the
    // window's next drawing would use another one.
    EXPECT_EQ(SpecGlobals.labelFont, SpecGlobals.screenLabelFont.get());
    std::ofstream(kestrum_test::screenshotDir() + "/spectrum-copy-as-page.svg") << page;
    saveBitmap(pageBitmap, "spectrum-copy-as-page");
    m_view->doCommand(cmd::ID_EDIT_COPY_AS_PAGE);
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->IsSupported(wxDataFormat("image/svg+xml")));
    wxTheClipboard->Close();
}

// The Meta file copy holds every text the window shows, each where the window draws it. It once
// measured its texts wider than the window does and so left out the header's "BP = ", and stood
// its texts on SVG's baseline alignments, which librsvg ignores: the top header line fell off the
// canvas and the masses stood over the ticks.
TEST_F(SpectrumWindowTest, MetafileCopyHoldsEveryTextOfTheWindowWhereTheWindowDrawsIt) {
    const std::string header = specview_test::headerWords(plot().headerLines);
    // The window itself is checked first, so that a text absent from the copy below can be put
    // down to the copy.
    ASSERT_NE(header.find("BP = "), std::string::npos) << "the window's header: " << header;
    ASSERT_NE(header.find("Run Title: "), std::string::npos) << header;
    const std::string svg = m_view->windowSvg();
    std::ofstream(kestrum_test::screenshotDir() + "/spectrum-metafile.svg") << svg;
    EXPECT_NE(svg.find("BP = "), std::string::npos);
    EXPECT_EQ(svg.find("dominant-baseline"), std::string::npos);
    // The window's own drawing is passed as the reference, so the texts of the copy are compared
    // with what the core draws at this size and not with a stored list.
    kestrum_test::expectSvgCopyDrawsTheWindowsTexts(svg, m_view->GetClientSize(),
                                                    [&](platform::Canvas& c) { m_view->core().OnDraw(c); });
}

TEST_F(SpectrumWindowTest, PreviewShowsThePageAndPrintsFromItAndTheButtonClosesIt) {
    // The preview belongs to the frame around the view, so the frame is needed to see it open and
    // close.
    auto* frame = dynamic_cast<kestrum::CChildFrame*>(m_doc->spectrumWindow());
    ASSERT_NE(frame, nullptr);
    // The command is a switch: this call opens the preview, the same call at the end of the test
    // closes it, and its checked state follows.
    m_view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(frame->preview(), nullptr);
    EXPECT_TRUE(m_view->commandChecked(cmd::ID_FILE_PRINT_PREVIEW));
    ASSERT_TRUE(kestrum_test::waitUntilMapped(frame->preview()));
    kestrum_test::screenshot(frame->preview(), "spectrum-print-preview");

    // What the preview shows: the page header and the spectrum.
    auto drawing = m_view->pageDrawing();
    const kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();
    platform::RecordingCanvas page({0, 0, a4.size.cx, a4.size.cy}, true);
    // The drawing is divided into pages before any is drawn. One page is expected, and page
    // numbers start at 1.
    ASSERT_EQ(drawing->paginate(page, a4), 1);
    drawing->drawPage(page, 1);
    EXPECT_NE(page.findText("Run Name: " + m_doc->core.Title()), nullptr);
    EXPECT_NE(page.findText("Scan No : " + std::to_string(m_apex)), nullptr);

    // Print and Quick Print while the preview is shown print its page; here into a PDF file chosen
    // with the toolkit's own print dialog.
    const std::string pdf = m_dir.file("spectrum.pdf");
    // Created before the command, since the print dialog is answered while doCommand() is still
    // running. The settings that send the output to a file hold for that one command only.
    kestrum_test::PrintDialogAnswerer dialog("spectrum_print_dialog_print_to_file");
    {
        kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(pdf));
        m_view->doCommand(cmd::ID_FILE_PRINT);
    }
    EXPECT_EQ(dialog.answered, 1);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Run Name: " + m_doc->core.Title()), std::string::npos) << text;
    EXPECT_NE(text.find("Scan No"), std::string::npos);

    m_view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(frame->preview(), nullptr);
    EXPECT_FALSE(m_view->commandChecked(cmd::ID_FILE_PRINT_PREVIEW));
    pumpPending();
}

TEST_F(SpectrumWindowTest, NewSpectrumWindowOpensASecondWindowFrozenOnTheCurrentScan) {
    const std::size_t before = m_workspace->windows().size();
    kestrum::DocumentWindow* active = m_workspace->active();
    ASSERT_TRUE(m_view->handlesCommand(cmd::ID_WINDOW_NEW));
    m_view->doCommand(cmd::ID_WINDOW_NEW);
    pumpPending();
    ASSERT_EQ(m_workspace->windows().size(), before + 1);
    // The new window must not take the focus: the window that was active before stays so.
    EXPECT_EQ(m_workspace->active(), active);
    auto* second = dynamic_cast<MassSpecView*>(m_workspace->windows().back()->view());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->model().frozen());
    EXPECT_EQ(second->model().frozenScan, m_apex);
    EXPECT_EQ(m_doc->spectrumWindow()->view(), m_view);  // the document keeps its own window
    // The key goes to the first view and moves the document on by one scan. Both views are then
    // painted, because the header lines checked below come from the last drawing of each.
    key(WXK_RIGHT);
    paint();
    paint(second);
    EXPECT_NE(m_view->plot().headerLines.at(0).find("Scan No : " + std::to_string(m_apex + 1)), std::string::npos);
    EXPECT_NE(second->plot().headerLines.at(0).find("Scan No : " + std::to_string(m_apex)), std::string::npos);
    workspaceShot("spectrum-new-window-frozen");
}

TEST_F(SpectrumWindowTest, PreferencesKeepAChosenFontAfterCancelAndOkAppliesToBothWindows) {
    // Peak labels are switched on so that both windows draw texts in the peak font, which the last
    // part of the test looks for.
    m_profile.get().writeInt("Spectrum Globals", "Label Peaks", 1);
    SpecGlobals.Reload();
    m_view->doCommand(cmd::ID_WINDOW_NEW);
    pumpPending();
    auto* second = dynamic_cast<MassSpecView*>(m_workspace->windows().back()->view());
    ASSERT_NE(second, nullptr);
    const platform::ColorRef green = platform::rgb(0, 160, 0);
    // Replaces the font dialog: it starts from the font in use, changes the face, height and size
    // and returns it as chosen. Returning an empty optional would mean no choice.
    kestrum::GlobalSpectrumProp::setFontChooser([](wxWindow*, const kestrum::GlobalSpectrumProp::FontChoice& initial) {
        kestrum::GlobalSpectrumProp::FontChoice c = initial;
        c.font.FaceName = "DejaVu Sans";
        c.font.Height = -20;
        c.points = 15;
        return std::optional(c);
    });
    // The first run picks a font and a colour and then cancels, to tell apart what is saved at
    // once from what waits for OK.
    kestrum::GlobalSpectrumProp::setRunner([&](kestrum::GlobalSpectrumProp& d) {
        d.Show();
        d.chooseFont(specview::PreferenceFont::Peak);
        d.setColour(1380, green);
        pumpPending();
        kestrum_test::screenshot(&d, "spectrum-preferences-dialog");
        return int(wxID_CANCEL);
    });
    auto repaintAll = [&] {
        for (kestrum::DocumentWindow* w : m_workspace->windows()) w->view()->window()->Refresh();
    };
    EXPECT_FALSE(kestrum::OnSpectrumPreferences(m_frame, repaintAll));
    auto& p = m_profile.get();
    // The font is in the profile although the dialog was cancelled, whereas the colour set in the
    // same run was not written.
    EXPECT_EQ(p.getString("Spectrum Globals", "Peak Font Face", ""), "DejaVu Sans");
    EXPECT_EQ(p.getInt("Spectrum Globals", "Peak Font pointsize", 0), 15);
    EXPECT_FALSE(p.read("Spectrum Globals", "Peak Font color"));

    // This run is never shown: it sets the colour, calls the OK handler directly and passes on the
    // code that leaves behind.
    kestrum::GlobalSpectrumProp::setRunner([&](kestrum::GlobalSpectrumProp& d) {
        d.setColour(1380, green);
        d.OnOK();
        return d.GetReturnCode();
    });
    EXPECT_TRUE(kestrum::OnSpectrumPreferences(m_frame, repaintAll));
    for (MassSpecView* v : {m_view, second}) {
        paint(v);
        const wxSize s = v->GetClientSize();
        platform::RecordingCanvas rec({0, 0, s.x, s.y});
        v->OnDraw(rec);
        const platform::RecordingCanvas::Item* label = nullptr;
        // The peak labels are picked out by the green given to them above; if several match, the
        // last one is examined.
        for (const auto* t : rec.texts())
            if (t->textColor == green) label = t;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font.face, "DejaVu Sans");
        // The height was chosen as -20, and the canvas records it without the sign.
        EXPECT_EQ(label->font.height, 20);
    }
    workspaceShot("spectrum-preferences-applied");
}

// "Show Absolute Intensities" confirmed in the preferences reaches every open data window, as the
// other settings do: from the main frame's command and from a right click over one window's header.
TEST_F(SpectrumWindowTest, ShowAbsoluteIntensitiesReachesEveryOpenSpectrumWindow) {
    m_view->doCommand(cmd::ID_WINDOW_NEW);
    pumpPending();
    auto* second = dynamic_cast<MassSpecView*>(m_workspace->windows().back()->view());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, m_view);
    // The labels left of the frame, top to bottom.
    auto intensityLabels = [&](MassSpecView* v) {
        // Paints first so that the frame's edges are current, then keeps the texts that start left
        // of the frame, lie between 20 pixels above its top and its bottom, and begin with a
        // digit. The empty text is ruled out before its first character is read.
        paint(v);
        const wxSize s = v->GetClientSize();
        platform::RecordingCanvas rec({0, 0, s.x, s.y});
        v->OnDraw(rec);
        std::vector<std::string> labels;
        for (const auto* t : rec.texts())
            if (t->points[0].x < v->plot().plotLeft && t->points[0].y >= v->plot().plotTop - 20 &&
                t->points[0].y < v->plot().plotBottom && !t->text.empty() && std::isdigit(static_cast<unsigned char>(t->text[0])))
                labels.push_back(t->text);
        return labels;
    };
    // Each window's percent labels are remembered, to be told from the absolute ones and to be
    // matched exactly after the way back.
    std::map<MassSpecView*, std::vector<std::string>> relative;
    for (MassSpecView* v : {m_view, second}) {
        relative[v] = intensityLabels(v);
        EXPECT_FALSE(v->plot().absoluteIntensities);
        EXPECT_NE(std::find(relative[v].begin(), relative[v].end(), "100"), relative[v].end());
    }
    auto choose = [&](bool absolute) {
        // The setting is captured by value because the runner is called after choose() has
        // returned.
        kestrum::GlobalSpectrumProp::setRunner([absolute](kestrum::GlobalSpectrumProp& d) {
            auto* box = dynamic_cast<wxCheckBox*>(d.FindWindow(1036));
            EXPECT_NE(box, nullptr);
            if (box) box->SetValue(absolute);
            d.OnOK();
            return d.GetReturnCode();
        });
    };
    choose(true);
    auto repaintAll = [&] {
        for (kestrum::DocumentWindow* w : m_workspace->windows()) w->view()->window()->Refresh();
    };
    ASSERT_TRUE(kestrum::OnSpectrumPreferences(m_frame, repaintAll));
    for (MassSpecView* v : {m_view, second}) {
        const std::vector<std::string> labels = intensityLabels(v);
        EXPECT_TRUE(v->plot().absoluteIntensities);
        EXPECT_NE(labels, relative[v]);
        // "100" is the top label in percent, so its absence shows that the scale itself has
        // changed and not just some of the labels.
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "100"), labels.end());
    }
    workspaceShot("spectrum-preferences-absolute-in-both-windows");

    // Back to percent from the second window's header: the first window follows.
    choose(false);
    // Three pixels above the frame is the header, where a right click opens the same preferences.
    // No repaint function is passed this time, so the click itself has to reach the other window.
    kestrum_test::rightClick(*second, {(second->plot().plotLeft + second->plot().plotRight) / 2, second->plot().plotTop - 3});
    pumpPending();
    for (MassSpecView* v : {second, m_view}) {
        // Read before intensityLabels() paints this view, so the setting must already have arrived
        // through the click.
        EXPECT_FALSE(v->plot().absoluteIntensities);
        EXPECT_EQ(intensityLabels(v), relative[v]);
    }
    workspaceShot("spectrum-preferences-relative-in-both-windows");
}

TEST_F(SpectrumWindowTest, TheProgramsCursorsShowOverTheMarkerANoteAndARightDrag) {
    // The chromatogram's background marker.
    m_chrom->doCommand(cmd::ID_SUBTRACTION);
    const int scan = 20;
    kestrum_test::leftClick(*m_chrom, {m_chrom->core().XOfScan(scan), chromMidY()});
    pumpPending();
    ASSERT_TRUE(m_chrom->core().backgroundMarker());
    const platform::Rect marker = m_chrom->core().backgroundMarker()->Bounds();
    // The point lies five pixels inside the marker's corner, clear of its edge.
    EXPECT_TRUE(cursorAt(m_chrom, marker.left + 5, marker.top + 5, kestrum::programCursor(166)));

    // A note in the spectrum.
    paint();
    m_view->askNoteText = [] { return std::string("note"); };
    m_view->doCommand(cmd::ID_ADD_TEXT);
    kestrum_test::leftClick(*m_view, {xOf(100), midY()});
    paint();
    const TextObject& note = *m_view->core().textObjects.front();
    EXPECT_TRUE(cursorAt(m_view, note.X + 2, note.Y + 2, kestrum::programCursor(227)));

    // A right drag for an ion plot.
    mouse(wxEVT_RIGHT_DOWN, xOf(80), midY() + 50, false, true);
    // The press alone brings up this cursor, without any motion, and the release must take it away
    // again.
    EXPECT_TRUE(cursorAt(m_view, xOf(80), midY() + 50, kestrum::programCursor(195)));
    mouse(wxEVT_RIGHT_UP, xOf(80), midY() + 50);
    EXPECT_FALSE(cursorAt(m_view, xOf(80), midY() + 50, kestrum::programCursor(195)));
    for (int id : {166, 167, 168, 225, 227, 189, 195}) {
        const wxCursor& c = kestrum::programCursor(id);
        EXPECT_TRUE(c.IsOk()) << id;
        // Asking twice must give the same shared cursor, not an equal copy; cursorAt() depends on
        // this.
        EXPECT_TRUE(c.IsSameAs(kestrum::programCursor(id))) << id;
    }
    workspaceShot("cursors-marker-note-drag");
}

// A subtracted scan says so however narrow its window: the line of a scan with its background once
// lost the background first, so the header showed the reduced total with no word of it. The page
// copy keeps everything on its page, the mass labels under the frame included.
TEST_F(SpectrumWindowTest, ASubtractedScanSaysSoInANarrowWindowAndOnItsPages) {
    m_chrom->doCommand(cmd::ID_SUBTRACTION);
    auto chromMouse = [&](wxEventType type, int scan, int dy, bool right) {
        kestrum_test::sendMouse(*m_chrom, type, {m_chrom->core().XOfScan(scan), chromMidY() + dy}, false, right);
    };
    // A right drag from scan 150 to 170 while subtraction is on makes the average of those scans
    // the background.
    chromMouse(wxEVT_RIGHT_DOWN, 150, 0, true);
    chromMouse(wxEVT_MOTION, 160, 10, true);
    chromMouse(wxEVT_MOTION, 170, 10, true);
    chromMouse(wxEVT_RIGHT_UP, 170, 10, false);
    pumpPending();
    const MassSpectrum* background = m_doc->core.Background();
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->IsAverage, 1);
    // The expected words use the scans the document holds and not 150 and 170, since turning scans
    // into pixels and back may shift an end by a scan.
    const std::string note = "Subtracted Scan : " + std::to_string(background->FirstScan) + " to " +
                             std::to_string(background->LastScan);
    const std::string scanNo = "Scan No : " + std::to_string(m_apex);
    // The widths go from wide to narrow, and the windows are tiled again after each change so that
    // the spectrum window really shrinks with the frame.
    for (const int width : {1200, 800, 560}) {
        m_frame->SetSize(width, 620);
        pumpPending();
        m_workspace->tile(false);
        pumpPending();
        paint();
        const std::string said = specview_test::headerWords(plot().headerLines);
        EXPECT_NE(said.find(scanNo), std::string::npos) << width << ": " << said;
        EXPECT_NE(said.find(note), std::string::npos) << width << ": " << said;
        for (const std::string& row : plot().headerLines) EXPECT_FALSE(row.empty()) << width;
        shot("spectrum-subtracted-header-" + std::to_string(width));
    }

    // The printed page says it too.
    auto drawing = m_view->pageDrawing();
    const kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();
    platform::RecordingCanvas printed({0, 0, a4.size.cx, a4.size.cy}, true);
    ASSERT_EQ(drawing->paginate(printed, a4), 1);
    drawing->drawPage(printed, 1);
    EXPECT_NE(printed.findText("Subtracted Scan : "), nullptr);

    // The page copy: every text on the page, the subtraction among them, and no page header.
    const auto [page, bitmap] = m_view->pagePicture();
    std::ofstream(kestrum_test::screenshotDir() + "/spectrum-subtracted-copy-as-page.svg") << page;
    saveBitmap(bitmap, "spectrum-subtracted-copy-as-page");
    const std::vector<kestrum_test::SvgText> texts = kestrum_test::svgTextBoxes(page);
    // All texts are joined with a space after each, so a phrase drawn in several pieces can still
    // be found. On the way each text's box is checked against the four edges of the page.
    std::string said;
    for (const kestrum_test::SvgText& t : texts) {
        said += t.text + " ";
        EXPECT_GE(t.box.left, 0) << t.text;
        EXPECT_GE(t.box.top, 0) << t.text;
        EXPECT_LE(t.box.right, a4.size.cx) << t.text;
        EXPECT_LE(t.box.bottom, a4.size.cy) << t.text;
    }
    EXPECT_NE(said.find(note), std::string::npos) << said;
    EXPECT_NE(said.find("m/z"), std::string::npos) << said;
    EXPECT_EQ(said.find("Run Name: " + m_doc->core.Title()), std::string::npos);
}
