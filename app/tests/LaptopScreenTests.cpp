// The program on a laptop's screen, 1366 x 768, with a window manager that frames, places and moves
// windows as a desktop does: the main window opens whole inside the screen, fresh or where it was
// left, and a short document window still reaches every tool of its toolbar.
#include "app/tests/OwnScreen.h"

#include "app/ChildFrames.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <dlfcn.h>

#include <algorithm>

namespace {

using kestrum::DocumentWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

class LaptopScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const wxRect screen = wxDisplay().GetGeometry();
        ASSERT_EQ(screen.GetSize(), wxSize(1366, 768)) << "the screen these tests are written for";
        m_workArea = wxDisplay().GetClientArea();
    }
    void TearDown() override { kestrum_test::closeProgram(m_app); }

    bool start(const std::vector<std::string>& args = {}) {
        const bool started = kestrum_test::startProgram(m_app, args);
        return started && kestrum_test::waitUntilMapped(&frame());
    }
    // Closes the main window as the user does, which stores its place.
    void closeByUser() {
        frame().Close(true);
        pumpPending();
        m_app.reset();
    }
    CMainFrame& frame() { return *m_app->mainFrame(); }
    // The main window lies whole inside the screen's work area.
    bool insideTheScreen() { return m_workArea.Contains(frame().GetRect()); }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
    wxRect m_workArea;
};

TEST_F(LaptopScreen, AFreshStartOpensWholeInsideTheScreen) {
    ASSERT_TRUE(start({kestrum_test::sampleRun(m_dir.file("run.ms"), 60)}));
    EXPECT_TRUE(pumpUntil([&] { return insideTheScreen(); })) << "the main window at " << frame().GetRect().x << ","
                                                              << frame().GetRect().y << " " << frame().GetRect().width
                                                              << "x" << frame().GetRect().height;
    // The chromatogram's time axis and the status bar lie on the screen.
    ASSERT_EQ(frame().workspace().windows().size(), 1u);
    const wxRect view = frame().workspace().windows()[0]->view()->window()->GetScreenRect();
    EXPECT_TRUE(m_workArea.Contains(view)) << view.GetBottom();
    ASSERT_NE(frame().GetStatusBar(), nullptr);
    EXPECT_TRUE(m_workArea.Contains(frame().GetStatusBar()->GetScreenRect()));
    kestrum_test::screenshot(&frame(), "laptop_fresh_start");
}

TEST_F(LaptopScreen, TheMainWindowOpensWhereTheUserLeftIt) {
    ASSERT_TRUE(start());
    const wxRect left(41, 40, 1002, 625);
    frame().SetSize(left);
    ASSERT_TRUE(pumpUntil([&] { return frame().GetRect() == left; }));
    closeByUser();
    ASSERT_EQ(m_profile.get().read("Workspace", "MainWindow"), "41 40 1002 625 0");
    // Twice: a place that is lost once is stored lost.
    for (int start = 1; start <= 2; ++start) {
        ASSERT_TRUE(this->start());
        EXPECT_TRUE(pumpUntil([&] { return frame().GetRect() == left; }))
            << "start " << start << ": at " << frame().GetRect().x << "," << frame().GetRect().y;
        closeByUser();
        EXPECT_EQ(m_profile.get().read("Workspace", "MainWindow"), "41 40 1002 625 0") << "start " << start;
    }
}

TEST_F(LaptopScreen, APlaceSavedOnALargerScreenOpensWholeOnThisOne) {
    // Saved on a 1920 x 1200 screen.
    m_profile.get().write("Workspace", "MainWindow", "300 120 1450 930 0");
    ASSERT_TRUE(start());
    EXPECT_TRUE(pumpUntil([&] { return frame().GetRect() == m_workArea; }))
        << frame().GetRect().x << "," << frame().GetRect().y << " " << frame().GetRect().width << "x"
        << frame().GetRect().height;
}

// Where a toolbar item lies on the screen, from the toolkit's own toolbar (GTK, looked up at run
// time as the program does); an empty rectangle when it has no place.
wxRect toolOnScreen(wxToolBar& bar, int position) {
    struct Allocation {
        int x, y, width, height;
    };
    using NthItemFn = void* (*)(void*, int);
    using AllocationFn = void (*)(void*, Allocation*);
    static const auto nthItem = reinterpret_cast<NthItemFn>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
    static const auto allocationOf = reinterpret_cast<AllocationFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
    void* item = nthItem && allocationOf ? nthItem(bar.GTKGetToolbar(), position) : nullptr;
    if (!item) return {};
    Allocation a{0, 0, 0, 0};
    allocationOf(item, &a);
    if (a.width <= 1 || a.height <= 1) return {};
    // The toolbar's items lie in the toolbar's parent's coordinates; the toolbar sits at its top left.
    return wxRect(bar.GetParent()->ClientToScreen(wxPoint(a.x, a.y)), wxSize(a.width, a.height));
}

// Every tool of `window`'s toolbar is either shown whole inside the window, clear of the "»"
// button, or named in the menu that button shows; what fails is said.
std::vector<std::string> unreachableTools(DocumentWindow& window, const std::vector<int>& ids) {
    std::vector<std::string> faults;
    wxToolBar* bar = window.toolBar();
    const wxRect shown = window.GetScreenRect();
    wxWindow* more = window.moreButton();
    const bool moreShown = more && more->IsShown() && shown.Contains(more->GetScreenRect());
    const std::unique_ptr<wxMenu> menu = window.moreMenu();
    for (std::size_t pos = 0; pos < ids.size(); ++pos) {
        if (ids[pos] == 0) continue;
        const wxRect r = toolOnScreen(*bar, static_cast<int>(pos));
        const bool whole = !r.IsEmpty() && shown.Contains(r) && !(moreShown && r.Intersects(more->GetScreenRect()));
        if (whole) continue;
        const wxToolBarToolBase* tool = bar->FindById(ids[pos]);
        bool listed = false;
        for (const wxMenuItem* item : menu->GetMenuItems())
            if (tool && item->GetItemLabelText() == tool->GetLabel() && !item->GetItemLabelText().empty() &&
                item->IsEnabled() == tool->IsEnabled())
                listed = true;
        if (!listed || !moreShown)
            faults.push_back(kestrum::commandPrompt(ids[pos]) + (moreShown ? " is not in the menu" : " has no » button"));
    }
    return faults;
}

TEST_F(LaptopScreen, EveryToolOfAWindowStaysReachableAtItsSmallestHeight) {
    ASSERT_TRUE(start({kestrum_test::sampleRun(m_dir.file("run.ms"), 60)}));
    kestrum::Workspace& ws = frame().workspace();
    ASSERT_EQ(ws.windows().size(), 1u);
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(ws.windows()[0]->view());
    ASSERT_NE(chrom, nullptr);
    chrom->document().core.PickScan(30);
    pumpPending();
    DocumentWindow* spectrum = chrom->document().spectrumWindow();
    ASSERT_NE(spectrum, nullptr);
    DocumentWindow* chromatogram = ws.windows()[0];
    frame().routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    pumpPending();

    // The gap between the two windows dragged as far as it goes, up and then down: each window in
    // turn at the least height the workspace gives it.
    struct Turn {
        DocumentWindow* shortWindow;
        const std::vector<int>& tools;
        int dragTo;
        const char* shot;
    };
    for (const Turn& turn : {Turn{chromatogram, kestrum::CChromatFrame::toolbarButtons(), 0, "laptop_short_chromatogram"},
                             Turn{spectrum, kestrum::CChildFrame::toolbarButtons(), ws.GetClientSize().y, "laptop_short_spectrum"}}) {
        const int from = (chromatogram->GetRect().GetBottom() + spectrum->GetRect().GetTop()) / 2;
        kestrum_test::leftDrag(ws, {ws.GetClientSize().x / 2, from}, {ws.GetClientSize().x / 2, turn.dragTo},
                               {{ws.GetClientSize().x / 2, (from + turn.dragTo) / 2}});
        pumpPending();
        EXPECT_LE(turn.shortWindow->GetSize().y, DocumentWindow::kMinHeight + 2) << turn.shot;
        EXPECT_GE(turn.shortWindow->GetSize().y, DocumentWindow::kMinHeight) << turn.shot;
        ASSERT_TRUE(pumpUntil([&] { return unreachableTools(*turn.shortWindow, turn.tools).empty(); }))
            << turn.shot << ": " << ::testing::PrintToString(unreachableTools(*turn.shortWindow, turn.tools));
        EXPECT_FALSE(turn.shortWindow->overflowTools().empty()) << turn.shot;
        kestrum_test::screenshot(&frame(), turn.shot);
    }

    // A tool chosen in the menu runs as its button does: Next spectrum steps the run's scan.
    const std::vector<int> listed = spectrum->overflowTools();
    const auto next = std::find(listed.begin(), listed.end(), cmd::ID_NEXT_SPECTRUM);
    ASSERT_NE(next, listed.end());
    const std::unique_ptr<wxMenu> menu = spectrum->moreMenu();
    const wxMenuItem* item = menu->GetMenuItems()[static_cast<std::size_t>(next - listed.begin())];
    wxCommandEvent choose(wxEVT_MENU, item->GetId());
    choose.SetEventObject(menu.get());
    menu->ProcessEvent(choose);
    EXPECT_EQ(chrom->document().core.CurrentScan(), 31);
    EXPECT_TRUE(m_ui->messages.empty());
}

}  // namespace
