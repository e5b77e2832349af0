// The library commands of the main window: Choose with the status bar after it, Browse keeping
// one browser, List only with hits and opening a library-hit window on a double click, and
// Library Preferences with the NIST folder selected in its tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/LibraryCommands.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/dirtree/wx/CDirTreeCtrl.h"
#include "app/libdialogs/wx/GeneralList.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/libdialogs/wx/LibrarySelect.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/core/LibSpectrumDoc.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/tests/LibraryTestSupport.h"

#include <wx/weakref.h>

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using spectra_testing::ChemStationLibraryBuilder;

/// A dialog runner that shows the dialog, lets `act` work on it, and forgets it afterwards.
template <class Dialog>
struct ScopedRunner {
    // The runner is a static member of the dialog class, so it must be in place before the command
    // that opens the dialog is routed. It keeps its own copy of `act`, but whatever `act` captures
    // by reference has to outlive this object.
    explicit ScopedRunner(std::function<void(Dialog&)> act) {
        Dialog::runner = [act](Dialog& d) {
            EXPECT_TRUE(kestrum_test::showMapped(&d));
            act(d);
            ++runs();
        };
    }
    // Clears the runner instead of putting back an earlier one, so two of these for the same
    // dialog type must not overlap: the end of the inner one would leave the outer without its
    // runner.
    ~ScopedRunner() { Dialog::runner = nullptr; }
    static int& runs() {
        static int n = 0;
        return n;
    }
};

// The program started with a ChemStation library "MAIN" in slot 0.
class LibraryCommands : public ::testing::Test {
protected:
    // The library and its profile entries are written before the program starts, so that the
    // start-up finds slot 0 already configured.
    void SetUp() override {
        ChemStationLibraryBuilder b;
        for (const auto& e : ChemStationLibraryBuilder::generate(12, 7)) b.add(e);
        b.build().writeTo(dir.file("MAIN.L"));
        profile.get().write("lib0", "lib0", dir.file("MAIN.L"));
        profile.get().write("lib0", "Whichlibrary", "HP");
        // A fatal failure inside the helper returns only from the helper; this wrapper ends the
        // set-up too, and the test body is then not run on a program that did not start.
        ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(app));
    }
    // Runs while the fixture's members still exist, so the program closes with its profile,
    // recording ui and library folder in place.
    void TearDown() override { kestrum_test::closeProgram(app); }
    CMainFrame& frame() { return *app->mainFrame(); }

    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    // Declared last and so destroyed first, before the folder, ui and profile above it.
    std::unique_ptr<CKestrumVS2011App> app;
};

}  // namespace

TEST_F(LibraryCommands, ChooseUpdatesTheStatusBar) {
    ChemStationLibraryBuilder b;
    for (const auto& e : ChemStationLibraryBuilder::generate(5, 3)) b.add(e);
    b.build().writeTo(dir.file("EXTRA.L"));
    // Checked beforehand, so that finding the name after the command shows that the command put it
    // there.
    EXPECT_EQ(frame().statusPaneText(2).find("EXTRA"), std::string::npos);
    // Queued as the answer to the file choice that browsing for slot 1 brings up.
    ui->files.push_back(dir.file("EXTRA.L/header.ind"));
    ScopedRunner<kestrum::LibrarySelect> runner([](kestrum::LibrarySelect& d) {
        d.BrowseSlot(1);
        screenshot(&d, "library_selection_from_the_main_window");
    });
    frame().routeCommand(cmd::ID_FILE_CHOOSELIBRARY);
    pumpPending();
    ASSERT_NE(TheLibraries->slots[1], nullptr);
    EXPECT_NE(frame().statusPaneText(2).find("EXTRA"), std::string::npos) << frame().statusPaneText(2);
    // The 12 entries of MAIN and the 5 of EXTRA together make 17.
    EXPECT_NE(frame().statusPaneText(3).find("17"), std::string::npos) << frame().statusPaneText(3);
}

TEST_F(LibraryCommands, ASecondBrowseReplacesTheFirstBrowser) {
    frame().routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    pumpPending();
    // The weak reference turns null by itself once the window is destroyed, which lets the test
    // see the first browser go without touching a dangling pointer.
    wxWeakRef<kestrum::SearchDlg> first = kestrum::currentBrowser();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsShown());
    frame().routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    // The event loop has to run here, since the toolkit may put off destroying a top-level window.
    // The second browser is looked up only after that.
    EXPECT_TRUE(pumpUntil([&] { return !first; })) << "the first browser is gone";
    kestrum::SearchDlg* second = kestrum::currentBrowser();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsShown());
    ASSERT_TRUE(kestrum_test::waitUntilMapped(second));
    screenshot(second, "library_browser_second");
}

TEST_F(LibraryCommands, ListNeedsHitsAndItsDoubleClickOpensALibraryHitWindow) {
    frame().updateCommandUI();
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_BROWSER_LIST));
    TheBrowserQuery.Weight = "1-2000";
    TheLibraries->ResetHits();
    TheLibraries->slots[0]->SearchMolWeight(0, 0);
    // The slot is searched directly, without the browser dialog, so the test sets the total
    // itself. Only slot 0 holds a library here, and its count is the whole total: all 12 entries
    // fall within the weight range 1-2000.
    TheLibraries->totalHits = static_cast<int>(TheLibraries->slots[0]->hitCount);
    ASSERT_EQ(TheLibraries->totalHits, 12);
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_BROWSER_LIST));

    ScopedRunner<kestrum::GeneralList> runner([](kestrum::GeneralList& d) {
        // An ASSERT in this lambda leaves only the lambda. The test then goes on and stops at the
        // wait for a window below, because no row was double-clicked.
        ASSERT_EQ(d.list().GetItemCount(), 12);
        // Rows count from 0, so this is the fifth row, hit 4.
        kestrum_test::doubleClickRow(d.list(), 4);
        pumpPending();
        screenshot(&d, "library_listing_double_click");
    });
    frame().routeCommand(cmd::ID_BROWSER_LIST);
    ASSERT_TRUE(pumpUntil([&] { return !frame().workspace().windows().empty(); }));
    ASSERT_EQ(frame().workspace().windows().size(), 1u);
    auto* view = dynamic_cast<kestrum::LibSpectrumView*>(frame().workspace().windows()[0]->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(TheNextHit, 5);  // the window shows hit 4 and leaves the cursor after it
}

TEST_F(LibraryCommands, PreferencesSelectTheNistFolderInTheirTree) {
    ScopedScriptedNistEngine engine;
    TheLibraries->kindText = "Nist main";
    TheLibraries->paths[2] = library_testing::nistFolders(dir, engine.get(), "NIST", 50, 10);
    const std::string root = dir.file("NIST");
    // Slot 2 is filled by hand after the start-up; its kind and path must be set before this call,
    // which reads them.
    TheLibraries->CreateLibrary(2);
    ASSERT_NE(TheLibraries->slots[2], nullptr);
    TheLibraries->MakeShortNames();
    // Forgets the calls made while the library was created, so that the check for Attach at the
    // end sees only what the dialog caused.
    engine->clearCalls();
    ScopedRunner<kestrum::LibraryPrefDlg> runner([&](kestrum::LibraryPrefDlg& d) {
        EXPECT_EQ(d.tree().GetSelectedPath(), root);
        EXPECT_EQ(d.listControl().GetItemCount(), 2);
        screenshot(&d, "library_preferences_from_the_main_window");
    });
    frame().routeCommand(cmd::ID_MS_LIBRARY_PREFERENCES);
    pumpPending();
    // Closed without OK: nothing attached again, the thresholds stored as the set reads them.
    EXPECT_TRUE(engine->summaries(NistOp::Attach).empty());
    // With an empty default, a key that was never written fails the comparison instead of passing
    // as a default value.
    EXPECT_EQ(profile.get().getString("SearchDlg", "minScore", ""), "80");
    EXPECT_EQ(profile.get().getString("SearchDlg", "nopeaksToMatch", ""), "2");
}
