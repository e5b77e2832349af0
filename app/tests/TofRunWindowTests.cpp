// The program started on the build's TOF sample, as `make run FILE=build/sample/demo.TOFdata2` starts
// it: the start-up installs the TOF reader, the chromatogram shows the run and a scan opens beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/tests/DamagedTofRun.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;

namespace {

// The spectrum window's header lines once one of them holds `text`.
std::string headerHolding(kestrum::ChromViewDocument& doc, const std::string& text) {
    std::string all;
    auto* spectrum = doc.spectrumWindow() ? dynamic_cast<kestrum::MassSpecView*>(doc.spectrumWindow()->view()) : nullptr;
    const bool drawn = spectrum && pumpUntil([&] {
        all.clear();
        for (const std::string& line : spectrum->plot().headerLines) all += line + "\n";
        return all.find(text) != std::string::npos;
    });
    EXPECT_TRUE(drawn) << all;
    return all;
}

// The one chromatogram window the program opened on the run its command line named; null when it
// did not start or opened another number of windows.
kestrum::CKestrum32View* openedChromatogram(kestrum_test::RunningProgram& program) {
    if (!program.started) return nullptr;
    const auto& windows = program.frame().workspace().windows();
    return windows.size() == 1 ? dynamic_cast<kestrum::CKestrum32View*>(windows[0]->view()) : nullptr;
}

}  // namespace

TEST(TofRunWindow, TheProgramOpensTheTofSampleNamedOnItsCommandLine) {
    const char* binary = std::getenv("KESTRUM_BINARY_DIR");
    const std::string path = std::string(binary ? binary : ".") + "/sample/demo.TOFdata2";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is written by the build (target tof_sample_data)";
    {
        kestrum_test::RunningProgram program({path});
        auto* view = openedChromatogram(program);
        ASSERT_NE(view, nullptr);
        CMainFrame& frame = program.frame();
        CKestrum32Doc& doc = view->document().core;
        EXPECT_EQ(doc.Title(), "demo.TOFdata2");
        EXPECT_EQ(doc.LastScan(), 100);
        EXPECT_GT(doc.TopIntensity(), 0.0);
        frame.Layout();
        ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().x > 300; }));
        view->Refresh();
        pumpPending();
        screenshot(&frame, "tof_run_chromatogram");

        ASSERT_EQ(doc.ShowScan(25), 0);
        view->document().OpenSpectrumWindow();
        pumpPending();
        ASSERT_NE(view->document().spectrumWindow(), nullptr);
        auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(view->document().spectrumWindow()->view());
        ASSERT_NE(spectrum, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !spectrum->plot().headerLines.empty(); }));
        EXPECT_EQ(spectrum->plot().headerLines[0].rfind("Scan No : 25 ", 0), 0u) << spectrum->plot().headerLines[0];
        EXPECT_EQ(doc.Spectrum()->NumPeaks, 20000);
        screenshot(&frame, "tof_run_scan_25");
        EXPECT_TRUE(program.ui->messages.empty()) << program.ui->messages[0].text;
    }
    SetTofReaderCreator(nullptr);
}

// A tofgen run of 50 spectra whose scan 10 has a bit of its record flipped: a right drag over
// scans 8 to 12 averages the four sound scans alone (their mean total, not their sum over 5) and
// says it left one out; the damaged scan picked alone says so instead of a total of 0.
TEST(TofRunWindow, ARightDragOverADamagedScanLeavesItOutAndSaysSo) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("damaged.TOFdata2");
    kestrum_test::damagedTofRun(path, 50, {10});
    {
        kestrum_test::RunningProgram program({path});
        auto* view = openedChromatogram(program);
        ASSERT_NE(view, nullptr);
        CMainFrame& frame = program.frame();
        kestrum::ChromViewDocument& document = view->document();
        CKestrum32Doc& doc = document.core;
        ASSERT_EQ(doc.LastScan(), 50);
        frame.Layout();
        ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().x > 300; }));
        const std::vector<double> totals = doc.Reader()->TicAbundance;
        chromview::ChromViewCore& core = view->core();
        const int y = (core.plot().top + core.plot().bottom) / 2;
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_DOWN, {core.XOfScan(8), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(10), y + 5}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(12), y + 10}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_UP, {core.XOfScan(12), y + 10});
        pumpPending();
        ASSERT_EQ(doc.Spectrum()->IsAverage, 1);
        ASSERT_EQ(doc.Spectrum()->FirstScan, 8u);
        ASSERT_EQ(doc.Spectrum()->LastScan, 12u);
        const double mean = (totals[7] + totals[8] + totals[10] + totals[11]) / 4;
        EXPECT_NEAR(doc.ScanTotalIntensity(), mean, mean * 1e-9);
        const std::string averaged = headerHolding(document, "Averaged Scan : 8 to 12");
        EXPECT_NE(averaged.find(platform::cformat("TIC : %.2f", doc.ScanTotalIntensity())), std::string::npos) << averaged;
        EXPECT_NE(averaged.find("1 of 5 scans left out (peaks damaged)"), std::string::npos) << averaged;
        screenshot(&frame, "tof_run_average_over_a_damaged_scan");
        ASSERT_EQ(program.ui->messages.size(), 1u);
        EXPECT_EQ(program.ui->messages[0].text, "Invalid data: scan 10 of damaged.TOFdata2 cannot be read");

        doc.PickScan(10);
        const std::string alone = headerHolding(document, "Scan No : 10 ");
        EXPECT_NE(alone.find("its peaks are damaged"), std::string::npos) << alone;
        EXPECT_EQ(alone.find("TIC :"), std::string::npos) << alone;
        screenshot(&frame, "tof_run_damaged_scan");
        EXPECT_EQ(program.ui->messages.size(), 1u);
    }
    SetTofReaderCreator(nullptr);
}

// The run of 40 spectra of 2,000 bins whose scan 10 is damaged, opened afresh: a right drag from
// scan 10 to 12, the document's first read of scan 10, leaves it out and the spectrum's header
// says so beside the sound scans' mean total.
TEST(TofRunWindow, ARightDragStartingAtADamagedScanSaysItLeftItOut) {
    kestrum_test::TempDir dir;
    const tofgen::Options o = kestrum_test::damagedTofRun(dir.file("damaged.TOFdata2"), 40, {10});
    {
        kestrum_test::RunningProgram program({o.out});
        auto* view = openedChromatogram(program);
        ASSERT_NE(view, nullptr);
        CMainFrame& frame = program.frame();
        kestrum::ChromViewDocument& document = view->document();
        CKestrum32Doc& doc = document.core;
        ASSERT_EQ(doc.LastScan(), 40);
        frame.Layout();
        ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().x > 300; }));
        const std::vector<double> totals = doc.Reader()->TicAbundance;
        chromview::ChromViewCore& core = view->core();
        const int y = (core.plot().top + core.plot().bottom) / 2;
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_DOWN, {core.XOfScan(10), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(11), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(12), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_UP, {core.XOfScan(12), y});
        pumpPending();
        ASSERT_EQ(doc.Spectrum()->IsAverage, 1);
        ASSERT_EQ(doc.Spectrum()->FirstScan, 10u);
        ASSERT_EQ(doc.Spectrum()->LastScan, 12u);
        const double mean = (totals[10] + totals[11]) / 2;
        EXPECT_NEAR(doc.ScanTotalIntensity(), mean, mean * 1e-9);
        const std::string averaged = headerHolding(document, "Averaged Scan : 10 to 12");
        EXPECT_NE(averaged.find(platform::cformat("TIC : %.2f", doc.ScanTotalIntensity())), std::string::npos) << averaged;
        EXPECT_NE(averaged.find("1 of 3 scans left out (peaks damaged)"), std::string::npos) << averaged;
        ASSERT_EQ(program.ui->messages.size(), 1u);
        EXPECT_EQ(program.ui->messages[0].text, "Invalid data: scan 10 of damaged.TOFdata2 cannot be read");

        // A background averaged from scan 10 to 12 (Subtraction, then a right drag) leaves it out
        // alike and says so beside its range.
        view->doCommand(cmd::ID_SUBTRACTION);   // its question is answered Yes
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_DOWN, {core.XOfScan(10), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(11), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_MOTION, {core.XOfScan(12), y}, false, true);
        kestrum_test::sendMouse(*view, wxEVT_RIGHT_UP, {core.XOfScan(12), y});
        pumpPending();
        ASSERT_NE(doc.Background(), nullptr);
        EXPECT_EQ(doc.SubtractedScanText(), "Subtracted Scan : 10 to 12, 1 of 3 scans left out (peaks damaged)");
        // The header wraps a long note: read as one text.
        std::string less = headerHolding(document, "Subtracted Scan : 10 to 12");
        std::replace(less.begin(), less.end(), '\n', ' ');
        EXPECT_NE(less.find("Subtracted Scan : 10 to 12, 1 of 3 scans left out (peaks damaged)"), std::string::npos)
            << less;
    }
    SetTofReaderCreator(nullptr);
}
