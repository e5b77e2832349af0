// The NIST search program as a "Nist" library slot of the program: a search finds the stand-in
// program's hits and the library-hit window shows the first; a program that hangs keeps the
// progress dialog up until Cancel ends it.
#include <gtest/gtest.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/ProgressDlg.h"
#include "app/Workspace.h"
#include "app/WxUi.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/tests/nistprogram/NistProgramFixture.h"

namespace {

using kestrum::LibSpectrumView;
using kestrum_test::pumpPending;
using kestrum_test::screenshot;
using namespace nist_program_test;

// Recorded messages answered as scripted, and the program's own progress dialog.
class DialogProgressUi : public platform::RecordingUi {
public:
    std::unique_ptr<platform::Progress> beginProgress(std::string_view caption) override {
        progressCaptions.emplace_back(caption);
        return m_wx.beginProgress(caption);
    }

private:
    kestrum::WxUserInteraction m_wx;
};

// The program over the libraries of LibraryProgram, its messages answered by a DialogProgressUi.
class NistProgramWindow : public kestrum_test::LibraryProgram {
protected:
    void SetUp() override {
        auto ui = std::make_unique<DialogProgressUi>();
        m_dialogUi = ui.get();
        m_previousUi = platform::setUi(std::move(ui));
    }
    void TearDown() override {
        LibraryProgram::TearDown();
        platform::setUi(std::move(m_previousUi));
    }
    // The program started with the stand-in search program as the "Nist" library of slot 0.
    void start() {
        m_profile.get().write("lib0", "lib0", m_folder.programPath);
        m_profile.get().write("lib0", "Whichlibrary", "Nist");
        m_profile.get().write("SearchDlg", "ProgramTimeout", "30");
        ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
        ASSERT_EQ(TheLibraries->nistSlot, 0);
        ASSERT_NE(dynamic_cast<NIST_LIBRARY*>(TheLibraries->slots[0].get()), nullptr);
    }
    // Searches scan 12 as a pick does while a NIST library is open: the peaks in ascending mass.
    void search() {
        searchScan(12, "/data/run.D", "Test mix", benzeneLike());
        kestrum_test::searchOpenLibraries();
        pumpPending();
        frame().updateCommandUI();
    }

    DialogProgressUi* m_dialogUi = nullptr;
    std::unique_ptr<platform::UserInteraction> m_previousUi;
    ProgramFolder m_folder;
};

}  // namespace

TEST_F(NistProgramWindow, APickShowsTheProgramsFirstHitWithOnePlaceholderPeak) {
    start();
    search();
    ASSERT_EQ(TheLibraries->totalHits, 2);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_FALSE(libraryViews().empty());
    LibSpectrumView* v = libraryViews()[0];
    EXPECT_EQ(v->document().Entry().name.str(), "Benzene");
    EXPECT_EQ(v->document().Entry().formula.str(), "C6H6");
    EXPECT_EQ(v->document().Entry().molWeight, 78);
    ASSERT_EQ(v->document().shownPeaks().size(), 1u);
    EXPECT_EQ(v->document().shownPeaks()[0].Mass, 1.0f);
    EXPECT_EQ(m_dialogUi->progressCaptions, std::vector<std::string>{"NIST search program"});
    // No process is left behind but the one the library keeps for its next search: the stand-in
    // ends after its search, and one not ended yet when its log held the search whole (a loaded
    // machine's) is kept running as the real program is.
    const auto kept = static_cast<NIST_LIBRARY*>(TheLibraries->slots[0].get())->runningProgram();
    EXPECT_EQ(ourChildren(), kept ? std::vector<int>{kept->pid} : std::vector<int>{});
    screenshot(&frame(), "nist_program_first_hit");
}

TEST_F(NistProgramWindow, TheFileSpecFileNamesTheMainWindowsX11Id) {
    start();
    kestrum::WxUserInteraction wx;
    const std::uint64_t id = wx.mainWindowId();
    ASSERT_NE(id, 0u);
    auto* lib = static_cast<NIST_LIBRARY*>(TheLibraries->slots[0].get());
    lib->spectrumFileName = "nistfile.msp";
    auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    const bool written = lib->WriteFileSpec();
    platform::setUi(std::move(recording));
    ASSERT_TRUE(written);
    EXPECT_EQ(readFile(lib->fileSpecPath),
              "nistfile.msp overwrite\n" + std::to_string((id >> 16) & 0xFFFF) + " " + std::to_string(id & 0xFFFF) + "\n");
}

TEST_F(NistProgramWindow, AHungProgramShowsTheProgressDialogUntilCancelEndsIt) {
    start();
    m_folder.switches("hang 1\n");
    bool dialogShown = false;
    wxTimer press;
    // While the search waits for the program, the dialog is pumped: it shows, and its Cancel is pressed.
    press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CProgressDlg*>(w); dlg && dlg->IsShown()) {
                dialogShown = true;
                EXPECT_FALSE(frame().IsEnabled());
                screenshot(dlg, "nist_program_hung_progress");
                dlg->OnCancel();
            }
    });
    press.StartOnce(1500);
    search();
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(TheLibraries->totalHits, 0);
    EXPECT_TRUE(m_dialogUi->sawMessageContaining("Are you sure you want to Cancel?"));
    EXPECT_TRUE(ourChildren().empty());
    EXPECT_TRUE(frame().IsEnabled());
    screenshot(&frame(), "nist_program_cancelled");
}
