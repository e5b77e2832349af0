// The Listing command in the program: from the ribbon and from the spectrum window's toolbar it
// lists the scan shown, and a listing over a document with a chromatogram view puts its "Gen Ions"
// masses into that view's ion-plot request slots, whose traces are added once the listing closes.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum::Mass_Time;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// What one run of the listing showed.
struct Shown {
    std::vector<std::string> lines;
    int rows = 0;
    bool genIons = false;
};

// Shows the listing modeless, notes what it shows and closes it with OK.
std::function<void(Mass_Time&)> noteListing(std::vector<Shown>& shown, const std::string& picture) {
    return [&shown, picture](Mass_Time& listing) {
        listing.Show();
        pumpUntil([&] { return listing.IsShownOnScreen(); });
        shown.push_back({listing.infoLines(), listing.list().GetItemCount(), listing.button2().IsShown()});
        screenshot(&listing, picture);
    };
}

}  // namespace

TEST(MassListingCommand, ListsTheGeneratedScanFromTheRibbonAndFromTheSpectrumToolbar) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    samplegen::Options options;
    options.scans = 3;
    options.peaksPerScan = 20;
    const std::string run = dir.file("three.ms");
    samplegen::writeChemStationRun(run, options);
    auto app = std::make_unique<CKestrumVS2011App>();
    ASSERT_TRUE(app->InitInstance({}));
    if (auto* s = CSplashWnd::Current()) s->Destroy();
    CMainFrame& frame = *app->mainFrame();
    kestrum::DocumentWindow* window = app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    std::vector<Shown> shown;
    view->runListing = noteListing(shown, "mass_listing_from_ribbon");
    EXPECT_TRUE(frame.commandEnabled(cmd::ID_MASS_INTENSITY_LISTING));
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_MASS_INTENSITY_LISTING);
    frame.ProcessWindowEvent(ribbon);
    ASSERT_EQ(shown.size(), 1u);
    view->runListing = noteListing(shown, "mass_listing_from_spectrum_toolbar");
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_MASS_INTENSITY_LISTING);
    window->toolBar()->ProcessWindowEvent(tool);
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        ASSERT_GE(s.lines.size(), 2u);
        EXPECT_EQ(s.lines.front(), "File : " + run);
        EXPECT_EQ(s.lines.back(), "Scan # : 1      No of Peaks : " + std::to_string(s.rows));
        EXPECT_GT(s.rows, 0);
        EXPECT_FALSE(s.genIons) << "a file of three scans has no chromatogram to request ion plots of";
    }
    EXPECT_TRUE(ui->messages.empty());
    frame.Destroy();
    pumpPending();
}

namespace {

// The chromatogram and spectrum windows of one document in a workspace, with scan 7 shown.
struct DocumentWindows : kestrum_test::ProgramWorkspace {
    DocumentWindows() {
        ChromGlobals.SettingsLoaded = 0;
        std::vector<FakeScan> scans;
        for (int s = 1; s <= 20; ++s)
            scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                                   {{41.0f, 100.0 * s}, {43.05f, 40.0 * s}, {57.0f, 3.0 * s}, {85.05f, 70.0 * s}}));
        doc = std::make_shared<kestrum::ChromViewDocument>();
        EXPECT_TRUE(doc->core.OpenReader(std::make_unique<FakeReader>(std::move(scans), "listed.ms")));
        chrom = dynamic_cast<kestrum::CKestrum32View*>(kestrum::showChromatogramWindow(*workspace, doc)->view());
        frame->Layout();
        workspace->doLayout();
        pumpUntil([&] { return chrom->GetClientSize().x > 300; });
        doc->core.ShowScan(7);
        chrom->OpenSpectrumWindow();
        pumpPending();
        spectrum = dynamic_cast<kestrum::MassSpecView*>(doc->spectrumWindow->view());
    }
    std::shared_ptr<kestrum::ChromViewDocument> doc;
    kestrum::CKestrum32View* chrom = nullptr;
    kestrum::MassSpecView* spectrum = nullptr;
};

}  // namespace

TEST(MassListingCommand, GenIonsFillsTheChromatogramsRequestSlotsAndTheTracesStepRunsAfter) {
    DocumentWindows w;
    ASSERT_NE(w.spectrum, nullptr);
    int added = 0;
    std::array<int, 9> inUseAtAdd{};
    w.doc->ionRequests.addIonPlots = [&] {
        ++added;
        inUseAtAdd = *w.doc->ionRequests.inUse;
    };
    std::vector<std::string> lines;
    w.spectrum->runListing = [&](Mass_Time& listing) {
        listing.Show();
        pumpUntil([&] { return listing.IsShownOnScreen(); });
        lines = listing.infoLines();
        EXPECT_EQ(listing.list().GetItemCount(), 4);
        EXPECT_TRUE(listing.button2().IsShown());
        listing.list().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        listing.list().SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        screenshot(&listing, "mass_listing_from_spectrum_window");
        wxCommandEvent e(wxEVT_BUTTON, Mass_Time::kGenIonsId);
        listing.ProcessWindowEvent(e);
        EXPECT_FALSE(listing.IsShown());
    };
    w.spectrum->doCommand(cmd::ID_MASS_INTENSITY_LISTING);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "File : /data/listed.ms");
    EXPECT_EQ(lines.back(), "Scan # : 7      No of Peaks : 4");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(inUseAtAdd[1], 1);
    EXPECT_EQ(inUseAtAdd[2], 1);
    const IonPlotSettings& slots = w.chrom->core().ionSettings();
    EXPECT_EQ(slots.MassText[1], "43.05000");
    EXPECT_EQ(slots.MassText[2], "85.05000");
    EXPECT_TRUE(w.ui->messages.empty());

    // Closed with OK, nothing requested: the traces step runs all the same.
    w.spectrum->runListing = [](Mass_Time&) {};
    w.spectrum->doCommand(cmd::ID_MASS_INTENSITY_LISTING);
    EXPECT_EQ(added, 2);
}
