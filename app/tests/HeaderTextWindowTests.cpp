// Header texts a data file holds in the Windows code page, shown by the program under Xvfb: a
// MassLynx run whose inlet file holds "15 µL" in one byte, opened from a folder whose name is UTF-8,
// through the Header dialog (its list, its printed page through the toolkit's own print dialog, its
// saved file), the window's caption and the chromatogram's printed page. Each text shows once
// converted, never as "Âµ".
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/lists/tests/ReadFile.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/MassLynxFixture.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::TempDir;

constexpr const char* kMicroLitres = "Injection volume 15 \xC2\xB5L";   // as the program shows it
constexpr const char* kTitle = "Caf\xC3\xA9ine";
constexpr const char* kTwice = "\xC3\x82\xC2\xB5";                      // "Âµ": the micro sign converted again
constexpr const char* kFolder = "Probe_\xC3\xA9t\xC3\xA9.RAW";           // a UTF-8 folder name

// A MassLynx run of six scans as its instrument writes it: header and inlet file in Windows-1252.
std::string writeRun(const TempDir& dir) {
    kestrum_test::MlRun run;
    for (int s = 0; s < 6; ++s)
        run.functions[0].scans.push_back({kestrum_test::pointType0(10 + s, 0, 400, 0), 1, 10.0f + s, 0.1f * (s + 1)});
    run.header = "$$ Sample Description: Caf\xE9ine\n$$ User Name: J\xFCrgen\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.inlet = "Pump A\nInjection volume 15 \xB5L\nColumn 50 \xB0" "C\n";
    for (const auto& [name, bytes] : run.files()) dir.write(std::string(kFolder) + "/" + name, bytes);
    return dir.file(kFolder);
}

void click(wxWindow& dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

TEST(HeaderText, AMicroSignInTheInletFileShowsOnceInTheHeaderDialogItsPageAndItsFile) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    TempDir dir;
    const std::string folder = writeRun(dir);
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(folder);
    ASSERT_NE(window, nullptr) << (p.ui->messages.empty() ? "" : p.ui->messages[0].text);
    pumpPending();
    EXPECT_NE(window->title().find(kFolder), std::string::npos) << window->title();

    // Header from the quick-access toolbar, as a user clicks it; inside its modal loop the list is
    // read, the page printed through the toolkit's print dialog into a PDF file, and the lines saved.
    const std::string pdf = dir.file("header.pdf");
    const std::string saved = dir.file("header.txt");
    std::vector<std::string> shown;
    kestrum_test::PrintDialogAnswerer printDialog("header_print_dialog_masslynx_micro_sign");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(pdf));
    ASSERT_TRUE(kestrum_test::runHeaderCommand(p.frame(), [&](kestrum::HEADER& header) {
        auto* list = dynamic_cast<wxListCtrl*>(header.FindWindow(kestrum::HEADER::kListId));
        if (list)
            for (long i = 0; i < list->GetItemCount(); ++i) shown.push_back(list->GetItemText(i).utf8_string());
        kestrum_test::screenshot(&header, "header_dialog_masslynx_micro_sign");
        click(header, kestrum::HEADER::kPrintId);
        p.ui->files = {saved};
        click(header, kestrum::HEADER::kSaveAsId);
    })) << "the Header dialog did not open";

    const auto has = [&](const std::string& line) { return std::find(shown.begin(), shown.end(), line) != shown.end(); };
    EXPECT_TRUE(has(kMicroLitres));
    EXPECT_TRUE(has(" Sample Description: " + std::string(kTitle)));
    EXPECT_TRUE(has("Column 50 \xC2\xB0" "C"));
    EXPECT_TRUE(has("Run File : " + folder));
    for (const auto& line : shown) EXPECT_EQ(line.find(kTwice), std::string::npos) << line;

    EXPECT_EQ(printDialog.answered, 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string page = kestrum_test::pdfText(pdf);
    EXPECT_NE(page.find(kMicroLitres), std::string::npos) << page;
    EXPECT_NE(page.find(kTitle), std::string::npos) << page;
    EXPECT_EQ(page.find(kTwice), std::string::npos) << page;
    kestrum_test::savePagePicture(pdf, "header_printed_masslynx_micro_sign");

    const std::string file = kestrum_test::readFile(saved);
    EXPECT_NE(file.find(std::string(kMicroLitres) + "\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find(kTwice), std::string::npos);

    // The chromatogram's printed page names the run and its title as the header holds them.
    const std::string chromatogram = dir.file("chromatogram.pdf");
    {
        kestrum_test::ScopedPrintSettings chromSettings(kestrum_test::printToFileSettings(chromatogram));
        kestrum_test::PrintDialogAnswerer chromDialog("chromatogram_print_dialog_masslynx_title");
        p.frame().workspace().activate(window);
        p.frame().routeCommand(cmd::ID_FILE_PRINT);
        EXPECT_EQ(chromDialog.answered, 1);
    }
    ASSERT_TRUE(std::filesystem::exists(chromatogram));
    const std::string chromPage = kestrum_test::pdfText(chromatogram);
    EXPECT_NE(chromPage.find(kTitle), std::string::npos) << chromPage;
    EXPECT_NE(chromPage.find(kFolder), std::string::npos) << chromPage;
    EXPECT_EQ(chromPage.find("\xC3\x83\xC2\xA9"), std::string::npos) << chromPage;   // "Ã©": é converted again
}

}  // namespace
