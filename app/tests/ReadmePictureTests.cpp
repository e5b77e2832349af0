// The picture at the top of the README: the program started on the sample run the build writes, as
// `make run` starts it, with the spectrum of the run's largest scan tiled under the chromatogram.
// `make screenshot` runs this test with KESTRUM_README_PICTURE naming the picture to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "readers/MS_FILE.h"

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

TEST(ReadmePicture, ShowsTheSampleRunWithItsLargestScan) {
    const char* binary = std::getenv("KESTRUM_BINARY_DIR");
    const std::string path = std::string(binary ? binary : ".") + "/sample/data.ms";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is written by the build (target sample_data)";
    kestrum_test::RunningProgram program({path});
    ASSERT_TRUE(program.started);
    CMainFrame& frame = program.frame();
    frame.SetSize(1280, 800);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    ASSERT_EQ(frame.workspace().windows().size(), 1u);
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(frame.workspace().windows()[0]->view());
    ASSERT_NE(view, nullptr);
    CKestrum32Doc& doc = view->document().core;
    ASSERT_NE(doc.Reader(), nullptr);
    ASSERT_TRUE(doc.Reader()->HasTic());

    // The scan with the largest total, as a user would pick it at the top of the chromatogram.
    const auto& tic = doc.Reader()->TicAbundance;
    const int scans = std::min(doc.LastScan(), static_cast<int>(tic.size()));
    ASSERT_GT(scans, 0);
    const int largest = static_cast<int>(std::max_element(tic.begin(), tic.begin() + scans) - tic.begin()) + 1;
    ASSERT_EQ(doc.ShowScan(largest), 0);
    view->document().OpenSpectrumWindow();
    pumpPending();
    ASSERT_NE(view->document().spectrumWindow(), nullptr);
    auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(view->document().spectrumWindow()->view());
    ASSERT_NE(spectrum, nullptr);
    frame.routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    frame.Layout();
    ASSERT_TRUE(pumpUntil([&] {
        return view->GetClientSize().y > 200 && spectrum->GetClientSize().y > 200 &&
               !spectrum->plot().headerLines.empty();
    }));
    EXPECT_EQ(spectrum->plot().headerLines[0].rfind("Scan No : " + std::to_string(largest) + " ", 0), 0u)
        << spectrum->plot().headerLines[0];
    EXPECT_TRUE(program.ui->messages.empty()) << program.ui->messages[0].text;

    const std::string shot = kestrum_test::screenshot(&frame, "readme_sample_run");
    ASSERT_FALSE(shot.empty());
    if (const char* wanted = std::getenv("KESTRUM_README_PICTURE"); wanted && *wanted) {
        std::filesystem::copy_file(shot, wanted, std::filesystem::copy_options::overwrite_existing);
        EXPECT_GT(std::filesystem::file_size(wanted), 10000u);
    }
}
