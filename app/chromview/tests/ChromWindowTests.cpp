// The chromatogram window under Xvfb: synthesised mouse events on a generated run, with a
// screenshot of each state checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "app/CommandIds.h"
#include "app/Help.h"
#include "app/chromview/tests/ChromWindowFixture.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/SaturnSmsFixture.h"

namespace {

using chromview::BackgroundPick;
using chromview::Zoom;
using kestrum_test::pumpPending;

// 200 scans one second apart, a peak at scan 120; scan 60 holds no peaks.
std::vector<FakeScan> generatedRun() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 200; ++s) {
        double a = 1000 + 40 * (s % 7);
        if (s >= 105 && s <= 135) a += 50000.0 * (1.0 - std::abs(s - 120) / 16.0);
        if (s >= 30 && s <= 34) a += 4000;
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                               {{43.0f, a / 4}, {50.0f, a / 2}, {57.0f, a / 3}, {91.0f, a / 8}}));
    }
    scans[59].peaks.clear();
    return scans;
}

class ChromWindowTest : public ChromWindowFixture {
protected:
    void SetUp() override {
        platform::profile().writeInt("Chromat Globals", "Warnings", 1);
        ChromGlobals.SettingsLoaded = 0;
        kestrum::installMassSpecView();
        ASSERT_NO_FATAL_FAILURE(showRun(std::make_unique<FakeReader>(generatedRun(), "generated.ms"), "chromatogram",
                                        wxSize(1100, 560), true));
    }

    chromview::ChromViewCore& core() { return m_view->core(); }
    int xOf(int scan) { return core().XOfScan(scan); }
    int midY() { return (core().plot().top + core().plot().bottom) / 2; }
    void click(int x, int y) {
        kestrum_test::leftClick(*m_view, {x, y});
        pumpPending();
    }
    void leftDrag(int x0, int y0, int x1, int y1) {
        kestrum_test::leftDrag(*m_view, {x0, y0}, {x1, y1}, {{(x0 + x1) / 2, (y0 + y1) / 2}});
        pumpPending();
    }
    void shot(const std::string& name) { kestrum_test::workspacePicture(*m_frame, *m_workspace, name); }
};

}  // namespace

TEST_F(ChromWindowTest, ClickPicksTheScanAndOpensThenUpdatesTheSpectrumBeside) {
    shot("chromatogram-opened");
    click(xOf(120), midY());
    EXPECT_EQ(m_doc->core.CurrentScan(), 120);
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    EXPECT_EQ(m_workspace->windows().size(), 2u);
    EXPECT_EQ(m_workspace->active(), m_window);
    shot("chromatogram-click-opens-spectrum");
    click(xOf(150), midY());
    EXPECT_EQ(m_doc->core.CurrentScan(), 150);
    EXPECT_EQ(m_workspace->windows().size(), 2u);  // the same spectrum window, updated
    shot("chromatogram-second-click-updates-spectrum");
}

// Columns of the painted picture around x that hold the active-scan marker's colour.
int markerPixelsNear(const wxBitmap& picture, int x) {
    const wxImage image = picture.ConvertToImage();
    const platform::ColorRef c = ChromGlobals.ActiveScanColor;
    int n = 0;
    for (int px = std::max(0, x - 3); px <= std::min(image.GetWidth() - 1, x + 3); ++px)
        for (int py = 0; py < image.GetHeight(); ++py)
            if (image.GetRed(px, py) == platform::redOf(c) && image.GetGreen(px, py) == platform::greenOf(c) &&
                image.GetBlue(px, py) == platform::blueOf(c))
                ++n;
    return n;
}

TEST_F(ChromWindowTest, ActiveScanMarkerFollowsScansSteppedFromTheSpectrumWindow) {
    click(xOf(40), midY());
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    m_view->Refresh();
    ASSERT_TRUE(kestrum_test::pumpUntil([&] { return markerPixelsNear(m_view->paintedPicture(), xOf(40)) > 0; }));
    // The spectrum window's keys and its Next button step the document; the chromatogram repaints.
    for (int i = 0; i < 10; ++i) m_doc->core.StepSpectrum(1);
    ASSERT_EQ(m_doc->core.CurrentScan(), 50);
    EXPECT_TRUE(kestrum_test::pumpUntil([&] { return markerPixelsNear(m_view->paintedPicture(), xOf(50)) > 0; }));
    EXPECT_EQ(markerPixelsNear(m_view->paintedPicture(), xOf(40)), 0);
    m_view->paintedPicture().SaveFile(kestrum_test::screenshotDir() + "/chromatogram-marker-after-key-step.png",
                                      wxBITMAP_TYPE_PNG);
}

TEST_F(ChromWindowTest, AClickActivatesTheChromatogramWhileTheSpectrumIsActive) {
    click(xOf(120), midY());
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    m_workspace->activate(m_doc->spectrumWindow());
    ASSERT_EQ(m_workspace->active(), m_doc->spectrumWindow());
    click(xOf(150), midY());
    EXPECT_EQ(m_doc->core.CurrentScan(), 150);
    EXPECT_EQ(m_workspace->active(), m_window);
}

TEST_F(ChromWindowTest, ClosingTheChromatogramClosesItsSpectrumWindows) {
    click(xOf(120), midY());
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    ASSERT_EQ(m_workspace->windows().size(), 2u);
    m_workspace->closeWindow(m_window);
    EXPECT_TRUE(kestrum_test::pumpUntil([&] { return m_workspace->windows().empty(); }));
    m_view = nullptr;
}

TEST_F(ChromWindowTest, DragZoomsAndRightDoubleClickRestores) {
    mouse(wxEVT_LEFT_DOWN, xOf(100), core().plot().top + 20, true);
    mouse(wxEVT_MOTION, xOf(140), core().plot().bottom - 40, true);
    pumpPending();
    EXPECT_EQ(core().Gestures().zoom, Zoom::Dragging);
    shot("chromatogram-rubber-band");
    mouse(wxEVT_LEFT_UP, xOf(140), core().plot().bottom - 40);
    pumpPending();
    EXPECT_EQ(m_doc->core.FirstScan(), 100);
    EXPECT_EQ(m_doc->core.LastScan(), 140);
    shot("chromatogram-zoomed");
    mouse(wxEVT_RIGHT_DCLICK, xOf(120), midY());
    pumpPending();
    EXPECT_EQ(m_doc->core.FirstScan(), 0);
    EXPECT_EQ(m_doc->core.LastScan(), 200);
    shot("chromatogram-unzoomed");
}

// Counts the paint events a window gets before its own handlers see them.
class PaintCounter : public wxEvtHandler {
public:
    PaintCounter() {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
    }
    int paints = 0;
};

// A zoom asked in one window reaches every view of the document through its one notification: a
// second chromatogram window on the same document draws the new range and the spectrum window
// paints again.
TEST_F(ChromWindowTest, AZoomInOneWindowReachesEveryViewOfTheDocument) {
    click(xOf(120), midY());
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    kestrum::DocumentWindow* second = kestrum::showChromatogramWindow(*m_workspace, m_doc->shared_from_this());
    auto* other = dynamic_cast<kestrum::CKestrum32View*>(second->view());
    ASSERT_NE(other, nullptr);
    m_workspace->tile(true);
    m_workspace->activate(m_window);
    pumpPending();
    ASSERT_TRUE(kestrum_test::pumpUntil([&] { return other->paintedPicture().IsOk(); }));
    const wxImage before = other->paintedPicture().ConvertToImage();
    wxWindow* spectrum = m_doc->spectrumWindow()->view()->window();
    auto* counter = new PaintCounter;
    spectrum->PushEventHandler(counter);

    leftDrag(xOf(100), core().plot().top + 20, xOf(140), core().plot().bottom - 40);
    ASSERT_EQ(m_doc->core.FirstScan(), 100);
    ASSERT_EQ(m_doc->core.LastScan(), 140);
    EXPECT_TRUE(kestrum_test::pumpUntil([&] {
        const wxImage now = other->paintedPicture().ConvertToImage();
        return now.IsOk() && (now.GetSize() != before.GetSize() ||
                              !std::equal(now.GetData(), now.GetData() + now.GetWidth() * now.GetHeight() * 3,
                                          before.GetData()));
    })) << "the second chromatogram window draws the zoomed range";
    EXPECT_TRUE(kestrum_test::pumpUntil([&] { return counter->paints > 0; })) << "the spectrum window heard it";
    shot("document-zoom-reaches-every-view");
    spectrum->PopEventHandler(true);
}

// A left drag zooms to the box it draws, times and intensities; a level one, less than 2 pixels up
// or down, draws no box: it is a click, picking the scan where it ends. The help page says so, not
// that a drag along the time axis zooms.
TEST_F(ChromWindowTest, ADragZoomsToItsBoxAndALevelDragPicksTheScanAsTheHelpSays) {
    const int first = m_doc->core.FirstScan(), last = m_doc->core.LastScan();
    for (const int rise : {0, 1}) {
        leftDrag(xOf(100), midY(), xOf(140), midY() - rise);
        EXPECT_EQ(m_doc->core.FirstScan(), first) << rise;
        EXPECT_EQ(m_doc->core.LastScan(), last) << rise;
        EXPECT_EQ(m_doc->core.CurrentScan(), 140) << rise;
    }
    leftDrag(xOf(100), midY(), xOf(140), midY() - 2);
    EXPECT_EQ(m_doc->core.FirstScan(), 100);
    EXPECT_EQ(m_doc->core.LastScan(), 140);

    std::ifstream in(kestrum::helpPagePath());
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(html.empty()) << kestrum::helpPagePath();
    std::replace(html.begin(), html.end(), '\n', ' ');
    EXPECT_EQ(html.find("a drag along the time axis zooms"), std::string::npos);
    EXPECT_NE(html.find("a drag draws a box and zooms to the times and intensities it spans"), std::string::npos);
    EXPECT_NE(html.find("a level drag (less than 2 pixels up or down) is a click, and picks the scan where you let go"),
              std::string::npos);
}

TEST_F(ChromWindowTest, BackgroundMarkerIsPlacedDraggedAndRemoved) {
    click(xOf(120), midY());
    const double raw = m_doc->core.Spectrum()->MaxAbundance;
    m_view->doCommand(cmd::ID_SUBTRACTION);
    EXPECT_EQ(core().Gestures().background, BackgroundPick::Picking);
    click(xOf(32), midY());
    ASSERT_TRUE(core().backgroundMarker());
    EXPECT_TRUE(core().backgroundMarker()->Shown);
    EXPECT_EQ(m_doc->core.Background()->ScanNumber, 32);
    EXPECT_LT(m_doc->core.Spectrum()->MaxAbundance, raw);  // the spectrum shows with the background taken off
    shot("chromatogram-background-marker");
    const platform::Rect r = core().backgroundMarker()->Bounds();
    leftDrag(r.left + 10, r.top + 8, r.left + 10 + xOf(80) - xOf(32), r.top + 8);
    EXPECT_EQ(m_doc->core.Background()->ScanNumber, 80);
    shot("chromatogram-background-marker-dragged");
    const platform::Rect moved = core().backgroundMarker()->Bounds();
    kestrum_test::rightClick(*m_view, {moved.left + 10, moved.top + 8});
    pumpPending();
    EXPECT_FALSE(core().backgroundMarker());
    EXPECT_FALSE(m_doc->core.Background());
    shot("chromatogram-background-removed");
}

TEST_F(ChromWindowTest, RightDragAveragesTheRange) {
    mouse(wxEVT_RIGHT_DOWN, xOf(130), midY(), false, true);
    mouse(wxEVT_MOTION, xOf(120), midY() + 10, false, true);
    mouse(wxEVT_MOTION, xOf(110), midY() + 10, false, true);
    pumpPending();
    shot("chromatogram-range-drag");
    mouse(wxEVT_RIGHT_UP, xOf(110), midY() + 10);
    pumpPending();
    EXPECT_EQ(m_doc->core.Spectrum()->IsAverage, 1);
    EXPECT_EQ(m_doc->core.Spectrum()->FirstScan, 110u);
    EXPECT_EQ(m_doc->core.Spectrum()->LastScan, 130u);
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    shot("chromatogram-range-averaged");
}

TEST_F(ChromWindowTest, ALevelRightDragAveragesTheRangeToo) {
    // Only the width of a range counts: a drag that keeps its height averages like any other.
    mouse(wxEVT_RIGHT_DOWN, xOf(60), midY(), false, true);
    mouse(wxEVT_MOTION, xOf(70), midY(), false, true);
    mouse(wxEVT_MOTION, xOf(80), midY() + 1, false, true);
    pumpPending();
    shot("chromatogram-level-range-drag");
    mouse(wxEVT_RIGHT_UP, xOf(80), midY() + 1);
    pumpPending();
    EXPECT_EQ(m_doc->core.Spectrum()->IsAverage, 1);
    EXPECT_EQ(m_doc->core.Spectrum()->FirstScan, 60u);
    EXPECT_EQ(m_doc->core.Spectrum()->LastScan, 80u);
    // The window says how: its tooltip, over the plot, names the right drag.
    mouse(wxEVT_MOTION, xOf(70), midY());
    ASSERT_NE(m_view->GetToolTip(), nullptr);
    EXPECT_NE(m_view->GetToolTipText().Find("Right drag"), wxNOT_FOUND) << m_view->GetToolTipText();
}

// The plot's hint is the window's tooltip while the pointer rests on the plot. The toolkit draws a
// tooltip above any window, so it goes when the pointer leaves the plot or the window, when the
// window loses the focus and when a dialog opens (it covered the open dialog's message while the
// pointer rested on the plot behind the dialog), and comes back only over the plot of the window
// with the focus, no dialog open.
TEST_F(ChromWindowTest, TheHintGoesWhenThePointerLeavesThePlotTheWindowLosesTheFocusOrADialogOpens) {
    const auto hinted = [&] { return m_view->GetToolTip() != nullptr; };
    const auto restOnPlot = [&] {
        mouse(wxEVT_MOTION, xOf(100), midY());
        return hinted();
    };
    const auto focus = [&](bool on) {
        wxActivateEvent e(wxEVT_ACTIVATE, on, m_frame->GetId());
        e.SetEventObject(m_frame);
        m_frame->HandleWindowEvent(e);
    };
    ASSERT_TRUE(restOnPlot());
    EXPECT_NE(m_view->GetToolTipText().Find("Right drag"), wxNOT_FOUND) << m_view->GetToolTipText();

    mouse(wxEVT_MOTION, core().plot().left - 10, midY());
    EXPECT_FALSE(hinted()) << "over the intensity axis";
    ASSERT_TRUE(restOnPlot());
    mouse(wxEVT_MOTION, xOf(100), core().plot().bottom + 8);
    EXPECT_FALSE(hinted()) << "over the time axis";

    ASSERT_TRUE(restOnPlot());
    mouse(wxEVT_LEAVE_WINDOW, m_view->GetClientSize().x + 5, midY());
    EXPECT_FALSE(hinted()) << "the pointer left the window";

    ASSERT_TRUE(restOnPlot());
    focus(false);
    EXPECT_FALSE(hinted()) << "the window lost the focus";
    EXPECT_FALSE(restOnPlot()) << "no hint in a window without the focus";
    focus(true);
    ASSERT_TRUE(restOnPlot());

    // A modal dialog over the window: the hint goes as it opens, and the pointer resting on the plot
    // behind it brings none.
    wxDialog dialog(m_frame, wxID_ANY, "A dialog", wxDefaultPosition, wxSize(300, 120));
    bool atOpen = true, whileOpen = true;
    dialog.CallAfter([&] {
        atOpen = hinted();
        whileOpen = restOnPlot();
        dialog.EndModal(wxID_OK);
    });
    dialog.ShowModal();
    EXPECT_FALSE(atOpen) << "the hint goes as a dialog opens";
    EXPECT_FALSE(whileOpen) << "no hint while a dialog is open";
    focus(true);
    EXPECT_TRUE(restOnPlot()) << "the dialog closed";
}

TEST_F(ChromWindowTest, NotesArePlacedDraggedEditedAndDeleted) {
    const char* texts[] = {"peak A", "shoulder", "baseline"};
    const int scans[] = {120, 60, 170};
    for (int i = 0; i < 3; ++i) {
        m_view->askNoteText = [text = texts[i]] { return std::string(text); };
        m_view->doCommand(cmd::ID_ADD_TEXT);
        mouse(wxEVT_MOTION, xOf(scans[i]) + 30, core().plot().top + 60 + 30 * i);
        mouse(wxEVT_LEFT_DOWN, xOf(scans[i]), midY() + 40, true);
        mouse(wxEVT_LEFT_UP, xOf(scans[i]) + 30, core().plot().top + 60 + 30 * i);
        pumpPending();
    }
    ASSERT_EQ(core().textObjects().size(), 3u);
    shot("chromatogram-notes-placed");
    TextObject& second = *core().textObjects()[1];
    const int oldScan = second.Scan;
    leftDrag(second.X + 3, second.Y + 3, second.X + 83, second.Y + 3);
    EXPECT_GT(second.Scan, oldScan);
    shot("chromatogram-note-dragged");
    m_view->noteEditor = [](TextObject& n) {
        n.Text = "shoulder (edited)";
        return chromview::ChromViewHost::NoteEdit::Changed;
    };
    kestrum_test::rightClick(*m_view, {second.X + 3, second.Y + 3});
    EXPECT_EQ(second.Text, "shoulder (edited)");
    m_view->noteEditor = [](TextObject&) { return chromview::ChromViewHost::NoteEdit::Delete; };
    const platform::Point first{core().textObjects()[0]->X + 3, core().textObjects()[0]->Y + 3};
    kestrum_test::rightClick(*m_view, {first.x, first.y});
    pumpPending();
    ASSERT_EQ(core().textObjects().size(), 2u);
    EXPECT_EQ(core().textObjects()[0]->Text, "shoulder (edited)");
    EXPECT_EQ(core().textObjects()[1]->Text, "baseline");
    shot("chromatogram-note-deleted");
}

TEST(ChromWindowRealFile, ChemStationTicMaximumIsDrawnAtScan1399AndAClickThereTakesIt) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ChromGlobals.SettingsLoaded = 0;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "MSD1", wxDefaultPosition, wxSize(1100, 560));
    kestrum::Workspace* workspace = kestrum_test::showWorkspaceIn(*frame);
    auto doc = std::make_shared<kestrum::ChromViewDocument>();
    ASSERT_TRUE(doc->core.OnOpenDocument(path));
    const auto shown = kestrum_test::showChromatogramIn(*frame, *workspace, doc);
    kestrum::CKestrum32View* view = shown.view;
    ASSERT_TRUE(shown.laidOut) << "the chromatogram was not laid out";
    chromview::ChromViewCore& core = view->core();
    const int x = core.XOfScan(1399);
    const int y = core.YOfScan(1399);
    EXPECT_EQ(y, core.plot().top);  // the largest point of the TIC touches the top of the plot
    kestrum_test::leftClick(*view, {x, y + 3});
    pumpPending();
    EXPECT_EQ(view->document().core.CurrentScan(), 1399);
    kestrum_test::workspacePicture(*frame, *workspace, "chromatogram-msd1-scan-1399");
    frame->Destroy();
    pumpPending();
}

// A Saturn run cut halfway through its peaks opens with one message naming the first scan without
// peaks; a right drag over the scans it lost, and stepping the spectrum across the cut, raise no
// further box (once there was one a scan, without end).
TEST(ChromWindowCutRun, ARightDragOverTheScansACutRunLostRaisesNoFurtherBox) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    platform::profile().writeInt("Chromat Globals", "Warnings", 1);
    ChromGlobals.SettingsLoaded = 0;
    kestrum::installMassSpecView();
    kestrum_test::TempDir dir;
    const auto bytes = kestrum_test::smsRunOf(60).bytes();
    const std::size_t cut = kestrum_test::smsPeaksOffset(bytes, 31) + 2;
    const std::string path =
        dir.write("STRD15.SMS", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "STRD15", wxDefaultPosition, wxSize(1100, 560));
    kestrum::Workspace* workspace = kestrum_test::showWorkspaceIn(*frame);
    auto doc = std::make_shared<kestrum::ChromViewDocument>();
    ASSERT_TRUE(doc->core.OnOpenDocument(path));
    ChromGlobals.UseScanNumbers = 1;
    const auto shown = kestrum_test::showChromatogramIn(*frame, *workspace, doc);
    ASSERT_TRUE(shown.laidOut) << "the chromatogram was not laid out";
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Error reading the scan table: the run is cut: the peaks of scans 31 to 60 run past "
                                    "the end of the file at byte " + FormatByteOffset(cut) + " of STRD15.SMS");
    chromview::ChromViewCore& core = shown.view->core();
    const int y = (core.plot().top + core.plot().bottom) / 2;
    kestrum_test::sendMouse(*shown.view, wxEVT_RIGHT_DOWN, {core.XOfScan(55), y}, false, true);
    kestrum_test::sendMouse(*shown.view, wxEVT_MOTION, {core.XOfScan(40), y + 10}, false, true);
    kestrum_test::sendMouse(*shown.view, wxEVT_MOTION, {core.XOfScan(20), y + 10}, false, true);
    kestrum_test::sendMouse(*shown.view, wxEVT_RIGHT_UP, {core.XOfScan(20), y + 10});
    pumpPending();
    const MassSpectrum& average = *doc->core.Spectrum();
    EXPECT_EQ(average.IsAverage, 1);
    EXPECT_EQ(average.FirstScan, 20u);
    EXPECT_EQ(average.LastScan, 55u);
    // The average of the whole scans 20 to 30 alone (scan s holds a, 2a and 3a at m/z 43, 50 and
    // 57, a = 100 + 10 s: a averages 350), not diluted by the 25 lost ones.
    ASSERT_EQ(average.NumPeaks, 3);
    EXPECT_DOUBLE_EQ(average.Peaks[1].Abundance, 700.0);
    EXPECT_DOUBLE_EQ(doc->core.ScanTotalIntensity(), 6 * 350.0);
    ASSERT_NE(doc->spectrumWindow(), nullptr);
    auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(doc->spectrumWindow()->view());
    ASSERT_NE(spectrum, nullptr);
    // The spectrum window's header once it has drawn the line of `scan`.
    const auto header = [&](const std::string& scan) {
        std::string all;
        const bool drawn = kestrum_test::pumpUntil([&] {
            all.clear();
            for (const std::string& line : spectrum->plot().headerLines) all += line + "\n";
            return all.find(scan) != std::string::npos;
        });
        EXPECT_TRUE(drawn) << all;
        return all;
    };
    const std::string averaged = header("Averaged Scan : 20 to 55");
    EXPECT_NE(averaged.find("TIC : 2100.00"), std::string::npos) << averaged;
    EXPECT_NE(averaged.find("25 of 36 scans left out (peaks lost)"), std::string::npos) << averaged;
    kestrum_test::workspacePicture(*frame, *workspace, "chromatogram-cut-saturn-run-averaged");
    for (int i = 0; i < 15; ++i) doc->core.StepSpectrum(1);
    pumpPending();
    EXPECT_EQ(ui->messages.size(), 1u) << ui->messages.back().text;
    // A lost scan says so over its empty spectrum, with no total or base peak of 0.
    doc->core.PickScan(40);
    const std::string lost = header("Scan No : 40 ");
    EXPECT_NE(lost.find("its peaks are lost (the file ends before them)"), std::string::npos) << lost;
    EXPECT_EQ(lost.find("TIC :"), std::string::npos) << lost;
    kestrum_test::workspacePicture(*frame, *workspace, "chromatogram-cut-saturn-run-lost-scan");
    frame->Destroy();
    pumpPending();
}

// A run whose scans 118 to 122 state no time (as an ANDI file's -9999 leaves them): on the time
// axis each stands between the scans beside it, a click there picks it, and the spectrum header and
// the chromatogram name it by its number, never at 0:00 nor at the place it is drawn at; the scans
// beside them keep their times.
class ChromWindowScansWithoutTimes : public ChromWindowFixture {
protected:
    void SetUp() override {
        platform::profile().writeInt("Chromat Globals", "Warnings", 1);
        ChromGlobals.SettingsLoaded = 0;
        kestrum::installMassSpecView();
        auto reader = std::make_unique<FakeReader>(generatedRun(), "gaps.cdf");
        reader->timelessScans = {118, 119, 120, 121, 122};
        ASSERT_NO_FATAL_FAILURE(showRun(std::move(reader), "gaps", wxSize(1100, 560), false));
    }
    // The spectrum window's header once it has drawn the line of `scan`.
    std::string header(const std::string& scan) {
        std::string all;
        auto* spectrum =
            m_doc->spectrumWindow() ? dynamic_cast<kestrum::MassSpecView*>(m_doc->spectrumWindow()->view()) : nullptr;
        const bool drawn = spectrum && kestrum_test::pumpUntil([&] {
            all.clear();
            for (const std::string& line : spectrum->plot().headerLines) all += line + "\n";
            return all.find(scan) != std::string::npos;
        });
        EXPECT_TRUE(drawn) << all;
        return all;
    }
    bool drawsText(const std::string& text) {
        const wxSize size = m_view->GetClientSize();
        platform::RecordingCanvas drawing{{0, 0, size.x, size.y}};
        m_view->printInto(drawing, {0, 0, size.x, size.y});
        return drawing.findText(text) != nullptr;
    }
};

TEST_F(ChromWindowScansWithoutTimes, APickedScanWithoutATimeIsNamedByItsNumber) {
    chromview::ChromViewCore& core = m_view->core();
    ASSERT_FALSE(core.Pick().useScanNumbers);
    const int y = (core.plot().top + core.plot().bottom) / 2;
    // Drawn between 1:57 and 2:03, in step with them.
    EXPECT_GT(core.XOfScan(120), core.XOfScan(117));
    EXPECT_LT(core.XOfScan(120), core.XOfScan(123));
    kestrum_test::leftClick(*m_view, {core.XOfScan(120), y});
    pumpPending();
    ASSERT_EQ(m_doc->core.CurrentScan(), 120);
    const std::string timeless = header("Scan No : 120 ");
    EXPECT_EQ(timeless.find("Ret Time"), std::string::npos) << timeless;
    EXPECT_NE(timeless.find("TIC : "), std::string::npos) << timeless;
    EXPECT_TRUE(drawsText("scan 120"));
    kestrum_test::workspacePicture(*m_frame, *m_workspace, "chromatogram-scan-without-a-time");
    kestrum_test::leftClick(*m_view, {core.XOfScan(117), y});
    pumpPending();
    ASSERT_EQ(m_doc->core.CurrentScan(), 117);
    const std::string timed = header("Scan No : 117 ");
    EXPECT_NE(timed.find("Ret Time : 1:57.00"), std::string::npos) << timed;
    EXPECT_TRUE(drawsText("1:57"));
    EXPECT_TRUE(m_ui->messages.empty());
}

TEST_F(ChromWindowTest, ReportPageGetsTheWholeChromatogramInsideItsRectangle) {
    platform::RecordingCanvas page{{0, 0, 2000, 1500}, true};
    const platform::Rect area{300, 200, 1300, 800};
    const chromview::PlotEdges before = core().plot();
    m_view->printInto(page, area);
    ASSERT_NE(page.findText("Total Ion Current"), nullptr);
    for (const auto& item : page.items())
        for (const auto& p : item.points) {
            EXPECT_GE(p.x, area.left - 1);
            EXPECT_LE(p.x, area.right + 1);
        }
    EXPECT_EQ(core().plot(), before);  // the window keeps its own layout
}

TEST_F(ChromWindowTest, ArrowKeysAndTheWheelChangeTheShownRange) {
    const double top = m_doc->core.TopIntensity();
    kestrum_test::sendKey(*m_view, WXK_UP);
    EXPECT_DOUBLE_EQ(m_doc->core.TopIntensity(), top - top / 10);
    kestrum_test::sendKey(*m_view, WXK_RIGHT);
    EXPECT_EQ(m_doc->core.LastScan(), 190);
    kestrum_test::sendWheel(*m_view, {core().plot().left + 50, midY()}, 120, true);
    EXPECT_EQ(m_doc->core.FirstScan(), 4);
    pumpPending();
    shot("chromatogram-keys-and-wheel");
}
