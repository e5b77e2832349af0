// One command path in the program: a command goes from the active window's view to its document to
// the main frame. Every command of the chromatogram view and of the chromatogram document is sent
// from each kind of window, checking which target takes it and whether it is enabled; the
// document's commands are run from the window the user asks in; the quick-access toolbar's buttons
// run their commands.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/print.h>
#include <wx/ribbon/bar.h>
#include <wx/toolbar.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/LibraryCommands.h"
#include "app/MainFrame.h"
#include "app/WindowsDialog.h"
#include "app/Workspace.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/specview/wx/SpectrumProperties.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::DocumentWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// The windows a command can be sent from.
enum Kind { Chromatogram, SpectrumOfChromatogram, SpectrumFile, LibraryHit, kKinds };
const char* const kKindNames[] = {"chromatogram window", "its spectrum window", "spectrum window of a 3-scan file",
                                  "library-hit window"};

// Where a command lands from one kind of window, and whether it is enabled there: "V+" the view,
// enabled; "D-" the document, disabled; "F+" the main frame; "--" nobody (disabled).
struct Route {
    int id;
    const char* name;
    const char* from[kKinds];
};

// The chromatogram view's commands and the chromatogram document's. The run is centroid data, its
// spectrum window is open and nothing is integrated yet.
const Route kRoutes[] = {
    {cmd::ID_HEADER_INFO, "Header", {"D+", "D+", "D+", "--"}},
    {cmd::ID_CHROMATOGRAM_PREFS, "TIC Options", {"V+", "--", "--", "--"}},
    {cmd::ID_ADD_TEXT, "Add Text", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_NEXT_SCAN, "Next Scan", {"V+", "--", "--", "--"}},
    {cmd::ID_PREVIOUS_SCAN, "Previous scan", {"V+", "--", "--", "--"}},
    {cmd::ID_UNZOOM, "Un Zoom", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_EDIT_UNDO, "Undo", {"V+", "--", "--", "--"}},
    {cmd::ID_SUBTRACTION, "Subtration", {"V+", "--", "--", "--"}},
    {cmd::ID_CHROM_OPENFILE_SAME, "Open into current window", {"V+", "--", "--", "--"}},
    {cmd::ID_ION_PLOT, "Ion Plot", {"V+", "--", "--", "--"}},
    {cmd::ID_LOAD_BATCH_SLOTS, "Batch slots", {"V+", "--", "--", "--"}},
    {cmd::ID_BACK_TO_BACK, "Bach to Back", {"V+", "--", "--", "--"}},
    {cmd::ID_OFFSET, "Offset", {"V+", "--", "--", "--"}},
    {cmd::ID_AUTO_INTEGRATE, "Auto", {"V+", "--", "--", "--"}},
    {cmd::ID_MANUAL_INTEGRATE, "Manual", {"V+", "--", "--", "--"}},
    {cmd::ID_LIST_INTEGRATION, "List", {"V-", "--", "--", "--"}},
    {cmd::ID_DELETE_INTEGRATION, "Delete", {"V-", "--", "--", "--"}},
    {cmd::ID_INTEGRATION_PREFS, "Int Pref", {"V+", "--", "--", "--"}},
    {cmd::ID_RELOAD_INTEGRATION_SETTINGS, "Reload integration settings", {"V+", "--", "--", "--"}},
    {cmd::ID_PRINT_INTEGRATION_LIST, "Print integration list", {"V-", "--", "--", "--"}},
    {cmd::ID_EXPORT_INTEGRATION_CSV, "Integration list as CSV", {"V-", "--", "--", "--"}},
    {cmd::ID_SEARCH_PEAK_LIST, "Search Peak list", {"V+", "--", "--", "--"}},
    {cmd::ID_AUTO_SEARCH_INTEGRATION, "Auto Search Integration List", {"V+", "--", "--", "--"}},
    {cmd::ID_LIBRARY_WINDOW_CLOSED, "Library window closed", {"D+", "D+", "D+", "F+"}},
    {cmd::ID_FILE_PRINT, "Print", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_FILE_PRINT_DIRECT, "Quick Print", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_FILE_PRINT_PREVIEW, "Print Preview", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_EDIT_COPY, "Copy", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_EDIT_METAFILE, "Meta file", {"V+", "V+", "V+", "V+"}},
    {cmd::ID_EDIT_COPY_AS_PAGE, "Copy as Page", {"V+", "V+", "V+", "V+"}},
    // The document's: the steps only while its own spectrum window is open (a 3-scan file has
    // none: its window shows the file's spectrum and stays on it).
    {cmd::ID_NEXT_SPECTRUM, "Next spectrum", {"D+", "D+", "D-", "V+"}},
    {cmd::ID_PREVIOUS_SPECTRUM, "Previous spectrum", {"D+", "D+", "D-", "V+"}},
    {cmd::ID_FIRST_SPECTRUM, "First", {"D+", "D+", "D-", "V+"}},
    {cmd::ID_LAST_SPECTRUM, "Last", {"D+", "D+", "D-", "V+"}},
    {cmd::ID_SPECTRUM_OPTIONS, "Spectrum Options", {"D+", "D+", "D+", "D+"}},
    {cmd::ID_MASS_INTENSITY_LISTING, "Listing", {"D+", "D+", "D+", "D+"}},
    {cmd::ID_COMMON_IONS_SPECTRUM, "Common ions", {"D+", "D+", "D+", "--"}},
    {cmd::ID_WINDOW_NEW, "New Spectrum Window", {"D+", "D+", "D+", "--"}},
    {cmd::ID_LIBRARY_HEADER, "Library Header", {"D+", "D+", "D+", "D+"}},
};

class CommandPath : public ::testing::Test {
protected:
    using Program = kestrum_test::RunningProgram;

    void SetUp() override {
        kestrum_test::sampleRun(m_dir.file("run.ms"), 40);
        kestrum_test::sampleRun(m_dir.file("three.ms"), 3);
    }
    void TearDown() override { kestrum::setDialogRunner({}); }

    CMainFrame& frame() { return p.frame(); }
    kestrum::Workspace& workspace() { return frame().workspace(); }

    // The run's chromatogram window with scan 10 picked: its spectrum window opens beside it.
    void openRun() {
        windows[Chromatogram] = p.app->OpenDocumentFile(m_dir.file("run.ms"));
        ASSERT_NE(windows[Chromatogram], nullptr);
        chrom = dynamic_cast<kestrum::CKestrum32View*>(windows[Chromatogram]->view());
        ASSERT_NE(chrom, nullptr);
        chrom->document().core.PickScan(10);
        pumpPending();
        windows[SpectrumOfChromatogram] = chrom->document().spectrumWindow();
        ASSERT_NE(windows[SpectrumOfChromatogram], nullptr);
    }

    // Every dialog shown from now on is cancelled; a Header dialog's lines go into `lines`.
    static void noteHeaderLines(std::vector<std::string>& lines) {
        kestrum::setDialogRunner([&lines](wxDialog& shown) {
            if (auto* h = dynamic_cast<kestrum::HEADER*>(&shown)) lines = h->lines();
            return static_cast<int>(wxID_CANCEL);
        });
    }

    // From window `kind` (made active), the landing and the enabling of `route`'s command.
    std::string routeFrom(Kind kind, const Route& route) {
        workspace().activate(windows[kind]);
        const kestrum::CommandTarget* owner = frame().commandOwner(route.id);
        std::string where = "--";
        if (owner == windows[kind]->view()) where = "V";
        else if (owner && (dynamic_cast<const kestrum::ChromViewDocument*>(owner) ||
                           dynamic_cast<const kestrum::LibraryHitDocument*>(owner)))
            where = "D";
        else if (owner == &frame()) where = "F";
        if (where != "--") where += frame().commandEnabled(route.id) ? "+" : "-";
        return where;
    }

    Program p;
    TempDir m_dir;
    DocumentWindow* windows[kKinds] = {};
    kestrum::CKestrum32View* chrom = nullptr;
};

// Every command of the chromatogram view and document from each window kind: where it lands and
// whether it is enabled.
TEST_F(CommandPath, EveryChromatogramCommandLandsOnTheViewTheDocumentOrNobody) {
    openRun();
    windows[SpectrumFile] = p.app->OpenDocumentFile(m_dir.file("three.ms"));
    ASSERT_NE(windows[SpectrumFile], nullptr);
    ASSERT_NE(dynamic_cast<kestrum::MassSpecView*>(windows[SpectrumFile]->view()), nullptr);
    windows[LibraryHit] = kestrum::newLibrarySpectrumWindow(workspace());
    ASSERT_NE(windows[LibraryHit], nullptr);
    pumpPending();
    for (int k = 0; k < kKinds; ++k)
        for (const Route& r : kRoutes)
            EXPECT_EQ(routeFrom(static_cast<Kind>(k), r), r.from[k]) << r.name << " (" << r.id << ") from the "
                                                                       << kKindNames[k];
    screenshot(&frame(), "command_path_window_kinds");
}

// The document's commands run from the window the user asks in: Next and Previous, Listing,
// Spectrum Options, Common ions and New Spectrum Window from the chromatogram window, Header from a
// spectrum window that is the only window of its run.
TEST_F(CommandPath, TheDocumentsCommandsRunFromEitherWindow) {
    openRun();
    kestrum::ChromViewDocument& doc = chrom->document();
    auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(windows[SpectrumOfChromatogram]->view());
    ASSERT_NE(spectrum, nullptr);
    workspace().activate(windows[Chromatogram]);

    frame().routeCommand(cmd::ID_NEXT_SPECTRUM);
    EXPECT_EQ(doc.core.CurrentScan(), 11);
    frame().routeCommand(cmd::ID_PREVIOUS_SPECTRUM);
    frame().routeCommand(cmd::ID_PREVIOUS_SPECTRUM);
    EXPECT_EQ(doc.core.CurrentScan(), 9);

    int listings = 0;
    spectrum->runListing = [&](kestrum::Mass_Time& listing) {
        ++listings;
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        EXPECT_EQ(listing.list().GetItemCount(), doc.core.Spectrum()->NumPeaks);
    };
    frame().routeCommand(cmd::ID_MASS_INTENSITY_LISTING);
    EXPECT_EQ(listings, 1) << "the spectrum window lists the scan it shows";

    std::vector<std::string> dialogs;
    kestrum::setDialogRunner([&](wxDialog& shown) {
        dialogs.push_back(shown.GetTitle().utf8_string());
        return static_cast<int>(wxID_CANCEL);
    });
    frame().routeCommand(cmd::ID_SPECTRUM_OPTIONS);
    ASSERT_EQ(dialogs.size(), 1u);

    int commonIonLists = 0;
    const auto savedRunner = kestrum::CommonIons::runner;
    kestrum::CommonIons::runner = [&](kestrum::CommonIons&) { ++commonIonLists; };
    frame().routeCommand(cmd::ID_COMMON_IONS_SPECTRUM);
    kestrum::CommonIons::runner = savedRunner;
    EXPECT_EQ(commonIonLists, 1);

    const std::size_t before = workspace().windows().size();
    frame().routeCommand(cmd::ID_WINDOW_NEW);
    EXPECT_EQ(workspace().windows().size(), before + 1) << "a further spectrum window, frozen on scan 9";
    EXPECT_EQ(workspace().active(), windows[Chromatogram]);
    EXPECT_EQ(doc.spectrumWindow(), windows[SpectrumOfChromatogram]) << "the document keeps its own";

    // A run of three scans opens only a spectrum window; its header is reached from there.
    windows[SpectrumFile] = p.app->OpenDocumentFile(m_dir.file("three.ms"));
    ASSERT_NE(windows[SpectrumFile], nullptr);
    workspace().activate(windows[SpectrumFile]);
    std::vector<std::string> header;
    noteHeaderLines(header);
    ASSERT_TRUE(frame().commandEnabled(cmd::ID_HEADER_INFO));
    frame().routeCommand(cmd::ID_HEADER_INFO);
    EXPECT_FALSE(header.empty());
    screenshot(&frame(), "document_commands_from_either_window");
}

// Every format whose reader gives a header offers Header Info, whichever window its run opens in:
// a JCAMP-DX spectrum and mzXML runs of one and of many scans.
TEST_F(CommandPath, HeaderInfoIsOfferedForJcampAndMzXmlFiles) {
    const char* files[] = {"jcamp/118-96-7-Mass.jdx", "mzxml/tiny1.mzXML3.0.mzXML", "mzxml/pyteomics-test.mzXML"};
    for (const char* f : files) {
        KESTRUM_REAL_FILE_OR_SKIP(path, f);
        DocumentWindow* window = p.app->OpenDocumentFile(path);
        ASSERT_NE(window, nullptr) << f;
        workspace().activate(window);
        pumpPending();
        EXPECT_TRUE(frame().commandEnabled(cmd::ID_HEADER_INFO)) << f;
        std::vector<std::string> header;
        noteHeaderLines(header);
        frame().routeCommand(cmd::ID_HEADER_INFO);
        EXPECT_FALSE(header.empty()) << f;
    }
    screenshot(&frame(), "header_info_jcamp_mzxml");
}

// The quick-access toolbar above the ribbon: each button runs its command along the same path
// (Open alone has no handler and stays disabled, as the ribbon's Open of the same number does).
TEST_F(CommandPath, TheQuickAccessButtonsRunTheirCommands) {
    wxToolBar* bar = frame().quickAccessBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetToolsCount(), CMainFrame::quickAccessCommands().size());
    EXPECT_LT(bar->GetScreenPosition().y, frame().ribbon()->GetScreenPosition().y) << "above the ribbon";
    for (std::size_t i = 0; i < bar->GetToolsCount(); ++i)
        EXPECT_EQ(bar->GetToolByPos(static_cast<int>(i))->GetId(), CMainFrame::quickAccessCommands()[i]);
    frame().updateCommandUI();
    EXPECT_FALSE(bar->GetToolEnabled(cmd::ID_UNZOOM)) << "no window to unzoom";
    EXPECT_FALSE(bar->GetToolEnabled(cmd::ID_FILE_OPEN));

    openRun();
    workspace().activate(windows[Chromatogram]);
    frame().updateCommandUI();
    for (const int id : {cmd::ID_EDIT_COPY_AS_PAGE, cmd::ID_FILE_PRINT_DIRECT, cmd::ID_UNZOOM, cmd::ID_HEADER_INFO,
                         cmd::ID_BROWSER_BROWSELIBRARY})
        EXPECT_TRUE(bar->GetToolEnabled(id)) << id;
    EXPECT_FALSE(bar->GetToolEnabled(cmd::ID_FILE_OPEN));
    screenshot(&frame(), "quick_access_toolbar");

    // Un Zoom: the zoomed chromatogram shows the whole run again.
    kestrum::ChromViewDocument& doc = chrom->document();
    doc.core.Show({10, 20, doc.core.FullTopIntensity() / 2, 0});
    auto press = [&](int id) {
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(bar);
        bar->ProcessWindowEvent(click);
        pumpPending();
    };
    press(cmd::ID_UNZOOM);
    EXPECT_EQ(doc.core.FirstScan(), 0);
    EXPECT_EQ(doc.core.LastScan(), 39) << "Un Zoom stops one scan short of the whole run";

    // Header: the run's header dialog.
    std::vector<std::string> header;
    noteHeaderLines(header);
    press(cmd::ID_HEADER_INFO);
    EXPECT_FALSE(header.empty());

    // Browse: the one library browser opens.
    press(cmd::ID_BROWSER_BROWSELIBRARY);
    EXPECT_TRUE(pumpUntil([&] { return kestrum::currentBrowser() != nullptr; }));

    // Copy as Page: the active chromatogram's page goes to the clipboard as SVG.
    workspace().activate(windows[Chromatogram]);
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    press(cmd::ID_EDIT_COPY_AS_PAGE);
    std::string svg;
    if (wxTheClipboard->Open()) {
        wxCustomDataObject data(wxDataFormat("image/svg+xml"));
        if (wxTheClipboard->GetData(data)) svg.assign(static_cast<const char*>(data.GetData()), data.GetSize());
        wxTheClipboard->Close();
    }
    EXPECT_NE(svg.find("<svg"), std::string::npos) << "Copy as Page put the page on the clipboard";

    // Quick Print: the page goes, without a question, where the last print went (here a PostScript file).
    kestrum_test::ScopedPrintSettings settings({}, &p.app->printData());
    settings.printIntoFile(m_dir.file("quick.ps"));
    press(cmd::ID_FILE_PRINT_DIRECT);
    ASSERT_TRUE(std::filesystem::exists(m_dir.file("quick.ps")));
    EXPECT_GT(std::filesystem::file_size(m_dir.file("quick.ps")), 0u);
}

}  // namespace

// Windows of one run are told apart by their number, in the tabs, the captions, the Window Manager
// and the main window's caption; a run with one window keeps its bare name.
TEST_F(CommandPath, TheWindowsOfOneRunAreNumberedInTheirTitles) {
    openRun();
    workspace().activate(windows[Chromatogram]);
    frame().routeCommand(cmd::ID_WINDOW_NEW);
    frame().routeCommand(cmd::ID_WINDOW_NEW);
    windows[SpectrumFile] = p.app->OpenDocumentFile(m_dir.file("three.ms"));
    ASSERT_NE(windows[SpectrumFile], nullptr);
    pumpPending();
    // A ChemStation run is named by its folder: both runs here bear one name, and only the windows
    // of one document are numbered.
    const std::string run = chrom->title(), three = windows[SpectrumFile]->view()->title();
    ASSERT_FALSE(run.empty());
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const DocumentWindow* w : workspace().windows()) out.push_back(w->title());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{run + ":1", run + ":2", run + ":3", run + ":4", three}));
    workspace().activate(windows[Chromatogram]);
    EXPECT_EQ(frame().GetTitle().utf8_string(), "KestrumVS2020 - [" + run + ":1]");
    int listed = 0;
    frame().windowsDialogShown = [&](wxDialog& d) {
        auto& dlg = dynamic_cast<kestrum::CWindowsDialog&>(d);
        dlg.Show();
        pumpPending();
        ASSERT_EQ(dlg.list()->GetCount(), 5u);
        for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(dlg.list()->GetString(i).utf8_string(), titles()[i]) << i;
        screenshot(&dlg, "window_manager_numbered_windows");
        ++listed;
    };
    frame().routeCommand(cmd::ID_WINDOW_MANAGER);
    EXPECT_EQ(listed, 1);
    frame().routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    pumpPending();
    screenshot(&frame(), "numbered_windows_tiled");

    // Closing renumbers the others; the last window of the run is its bare name again.
    workspace().closeWindow(workspace().windows()[3]);
    workspace().closeWindow(workspace().windows()[2]);
    pumpPending();
    EXPECT_EQ(titles(), (std::vector<std::string>{run + ":1", run + ":2", three}));
    workspace().closeWindow(windows[SpectrumOfChromatogram]);
    pumpPending();
    EXPECT_EQ(titles(), (std::vector<std::string>{run, three}));
    workspace().activate(windows[Chromatogram]);
    EXPECT_EQ(frame().GetTitle().utf8_string(), "KestrumVS2020 - [" + run + "]");
}
