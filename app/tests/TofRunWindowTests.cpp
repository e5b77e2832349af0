// The program started on the build's TOF sample, as `make run FILE=build/sample/demo.TOFdata2` starts
// it: the start-up installs the TOF reader, the chromatogram shows the run and a scan opens beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ChromViewDocument.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "readers/IdentifyMassSpecFile.h"

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;

TEST(TofRunWindow, TheProgramOpensTheTofSampleNamedOnItsCommandLine) {
    const char* binary = std::getenv("KESTRUM_BINARY_DIR");
    const std::string path = std::string(binary ? binary : ".") + "/sample/demo.TOFdata2";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is written by the build (target tof_sample_data)";
    {
        kestrum_test::RunningProgram program({path});
        ASSERT_TRUE(program.started);
        CMainFrame& frame = program.frame();
        ASSERT_EQ(frame.workspace().windows().size(), 1u);
        auto* view = dynamic_cast<kestrum::CKestrum32View*>(frame.workspace().windows()[0]->view());
        ASSERT_NE(view, nullptr);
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
