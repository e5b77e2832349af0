// Common ions in the program: the whole table from the Tools page, the rows of the scan shown from
// the spectrum window's toolbar (disabled over a profile run), and a real file's scan.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::CommonIons;
using kestrum_test::pumpPending;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// What one run of the list showed.
struct Shown {
    std::vector<std::string> lines;
    std::vector<std::string> masses;
    std::vector<std::string> ions;
    // Tells the two ways in apart: the tests expect no parent from the Tools page and a parent
    // from the spectrum toolbar.
    bool hasParent = false;
};

// Shows each list modeless, notes what it shows, saves a screenshot and closes it.
struct NoteLists {
    explicit NoteLists(std::string picture) {
        // The hook is static, so it serves whichever list the program opens next, and a NoteLists
        // must exist before the command is sent. The lambda holds `this`, so the object must stay
        // where it was built; `picture` is copied because the parameter is gone once the
        // constructor returns.
        CommonIons::runner = [this, picture](CommonIons& dialog) {
            EXPECT_TRUE(kestrum_test::showMapped(&dialog));
            // The two empty vectors are filled by the loop below, one entry per row: column 0 is
            // the mass, column 1 the ion, so equal indexes belong together.
            Shown s{dialog.infoLines(), {}, {}, dialog.GetParent() != nullptr};
            for (int r = 0; r < dialog.list().GetItemCount(); ++r) {
                s.masses.push_back(dialog.list().GetItemText(r, 0).utf8_string());
                s.ions.push_back(dialog.list().GetItemText(r, 1).utf8_string());
            }
            shown.push_back(s);
            screenshot(&dialog, picture);
        };
    }
    // Clears the hook, which would otherwise keep a pointer to a destroyed object for the next
    // test that opens a list.
    ~NoteLists() { CommonIons::runner = nullptr; }
    std::vector<Shown> shown;
};

using Program = kestrum_test::RunningProgram;

// The spectrum window of a document opened from `reader`, scan `scan` shown.
kestrum::DocumentWindow* spectrumWindowOf(Program& p, std::unique_ptr<MS_FILE> reader, int scan) {
    auto doc = std::make_shared<kestrum::ChromViewDocument>();
    // A reader that fails to open gives null here, which the callers' ASSERT_NE turns into a
    // failed test.
    if (!doc->core.OpenReader(std::move(reader))) return nullptr;
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(
        kestrum::showChromatogramWindow(p.frame().workspace(), doc)->view());
    if (!chrom) return nullptr;
    p.frame().workspace().doLayout();
    pumpPending();
    // The scan is chosen before the spectrum window is opened, and pending events are run before
    // the window is read back from the document.
    doc->core.ShowScan(scan);
    chrom->document().OpenSpectrumWindow();
    pumpPending();
    return doc->spectrumWindow();
}

}  // namespace

TEST(CommonIonsCommand, ListsTheWholeTableFromTheToolsPage) {
    Program p;
    NoteLists lists("common_ions_from_tools_page");
    // Checked with no document opened: the whole table does not depend on a run.
    EXPECT_TRUE(p.frame().commandEnabled(cmd::ID_TOOLS_COMMON_IONS));
    // The event is handed straight to the frame, so the test needs neither a mouse nor the right
    // ribbon page in view.
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_TOOLS_COMMON_IONS);
    p.frame().ProcessWindowEvent(ribbon);
    // ASSERT, not EXPECT, since the lines below index the first entry.
    ASSERT_EQ(lists.shown.size(), 1u);
    EXPECT_EQ(lists.shown[0].masses.size(), 541u);
    EXPECT_EQ(lists.shown[0].lines.front(), "Frequently found common ions");
    EXPECT_FALSE(lists.shown[0].hasParent);
}

TEST(CommonIonsCommand, ListsTheGeneratedScanFromTheSpectrumToolbar) {
    Program p;
    TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("three.ms"), 3);
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<kestrum::MassSpecView*>(window->view()), nullptr);
    // Brings the tools' enabled state up to date before it is read.
    p.frame().updateCommandUI();
    EXPECT_TRUE(window->toolBar()->GetToolEnabled(cmd::ID_COMMON_IONS_SPECTRUM));
    NoteLists lists("common_ions_from_spectrum_toolbar");
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_COMMON_IONS_SPECTRUM);
    window->toolBar()->ProcessWindowEvent(tool);
    ASSERT_EQ(lists.shown.size(), 1u);
    const Shown& s = lists.shown[0];
    EXPECT_EQ(s.lines.front(), "Possible Composition of mass ions");
    EXPECT_FALSE(s.masses.empty());
    // The whole table has 541 rows, so fewer shows that the scan's peaks narrowed the list.
    EXPECT_LT(s.masses.size(), 541u);
    EXPECT_TRUE(s.hasParent);
    EXPECT_TRUE(p.ui->messages.empty());
}

TEST(CommonIonsCommand, TheToolbarButtonIsDisabledOverAProfileRun) {
    Program p;
    std::vector<FakeScan> scans;
    // Five scans with the same two masses and rising intensities: scan 2 holds 43 at 200 and 58 at
    // 80.
    for (int s = 1; s <= 5; ++s)
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, {{43.0f, 100.0 * s}, {58.0f, 40.0 * s}}));
    auto profileRun = std::make_unique<FakeReader>(scans, "profile.ms");
    // Apart from the file name, this is the one difference from the centroid run below, so a
    // button disabled in only one window must come from it.
    profileRun->SpectrumKind = 1;
    kestrum::DocumentWindow* profileWindow = spectrumWindowOf(p, std::move(profileRun), 2);
    ASSERT_NE(profileWindow, nullptr);
    auto centroidRun = std::make_unique<FakeReader>(scans, "centroid.ms");
    kestrum::DocumentWindow* centroidWindow = spectrumWindowOf(p, std::move(centroidRun), 2);
    ASSERT_NE(centroidWindow, nullptr);
    p.frame().updateCommandUI();
    EXPECT_FALSE(profileWindow->toolBar()->GetToolEnabled(cmd::ID_COMMON_IONS_SPECTRUM));
    EXPECT_TRUE(centroidWindow->toolBar()->GetToolEnabled(cmd::ID_COMMON_IONS_SPECTRUM));
    screenshot(&p.frame(), "common_ions_disabled_over_profile_run");

    // The command itself does nothing there either.
    NoteLists lists("common_ions_never_shown");
    // Sent to the view directly, past the disabled button, so the command's own check is what is
    // tested.
    profileWindow->view()->doCommand(cmd::ID_COMMON_IONS_SPECTRUM);
    EXPECT_TRUE(lists.shown.empty());
}

TEST(CommonIonsCommand, ARealScansPeakAt27_95ListsTheMass28Rows) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/HP_MS.CDF");
    Program p;
    kestrum::DocumentWindow* opened = p.app->OpenDocumentFile(path);
    ASSERT_NE(opened, nullptr);
    kestrum::DocumentWindow* window = opened;
    // The file may open as a chromatogram, whose scan 1 is then shown in a spectrum window, or
    // directly as a spectrum, which is used as it is.
    if (auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(opened->view())) {
        chrom->document().core.ShowScan(1);
        chrom->document().OpenSpectrumWindow();
        pumpPending();
        window = chrom->document().spectrumWindow();
    }
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    const auto peaks = view->document().Spectrum()->peaks();
    // Checks the premise first, within 0.001 because a float does not hold 27.95 exactly; without
    // that peak the row checks below would prove nothing.
    ASSERT_TRUE(std::any_of(peaks.begin(), peaks.end(),
                            [](const MS_PEAK& pk) { return std::abs(pk.Mass - 27.95f) < 0.001f; }))
        << "scan 1 holds a peak at 27.95";
    NoteLists lists("common_ions_hp_ms_scan_1");
    view->doCommand(cmd::ID_COMMON_IONS_SPECTRUM);
    ASSERT_EQ(lists.shown.size(), 1u);
    // 27.95 + 0.35 truncates to 28: its rows are listed (the strict test between 27 and 28 would
    // have put it on the 27 rows).
    const Shown& s = lists.shown[0];
    // Looked up by name and not by position, as the scan's other peaks may list rows too. N2 (14 +
    // 14) and CO (12 + 16) share the nominal mass 28, so one peak must bring both.
    EXPECT_NE(std::find(s.ions.begin(), s.ions.end(), "[N2]+."), s.ions.end());
    EXPECT_NE(std::find(s.ions.begin(), s.ions.end(), "[CO]+."), s.ions.end());
}
