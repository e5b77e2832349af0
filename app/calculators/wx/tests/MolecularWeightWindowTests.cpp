// The molecular-weight calculator under Xvfb: opening, the closings and what they store, a bad
// formula, sorting, the report, the copies, printing and previews, and resizing.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/WxUi.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/lists/wx/PageService.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/WindowTestSupport.h"
#include "calculators/IsotopePlot.h"
#include "calculators/MolecularWeightDialog.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::CMolecularWeightCalculatorDlg;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using Dlg = CMolecularWeightCalculatorDlg;

// The dialog shown modeless, so the test can drive it; destroyed (storing its formula) with the object.
using Shown = kestrum_test::ShownDialog<Dlg>;

void type(Shown& d, const std::string& formula) { d.dlg->formulaEdit().SetValue(wxString::FromUTF8(formula)); }

void key(Shown& d, int code) {
    kestrum_test::sendKey(*d.dlg, code, wxEVT_CHAR_HOOK);
    pumpPending();
}

std::string label(Shown& d, int id) { return static_cast<wxStaticText*>(d.dlg->FindWindow(id))->GetLabel().utf8_string(); }

std::string stored() { return platform::profile().getString("ISO", "Formula", "absent"); }

}  // namespace

TEST(MolecularWeightWindow, OpensOnBenzene) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    EXPECT_EQ(d.dlg->GetTitle().utf8_string(), "https://kestrum.example.org/ (Molecular Weight Calculator) ver 3");
    EXPECT_EQ(d.dlg->formulaEdit().GetValue(), "C6H6");
    EXPECT_EQ(d.dlg->intenLimitEdit().GetValue(), "0.000001");
    EXPECT_EQ(label(d, Dlg::kExpandedFormulaId), "C6H6");
    EXPECT_EQ(label(d, Dlg::kMonoisotopicId), "Monoisotopic Mwt :  78.04695019");
    EXPECT_EQ(label(d, Dlg::kAverageId), "Average Mwt        :  78.1118");
    EXPECT_EQ(label(d, Dlg::kMassPercentId), "C 92.26%,  H  7.74%");
    ASSERT_EQ(d.dlg->list().GetItemCount(), 7);
    EXPECT_EQ(d.cell(0, 0), "78.046950");
    EXPECT_EQ(d.cell(0, 1), "100.000000");
    EXPECT_EQ(d.dlg->infoLines().front(), "Isotope Pattern for : C6H6");
    EXPECT_TRUE(ui->messages.empty());
    screenshot(d.dlg, "molecular_weight_benzene");
}

TEST(MolecularWeightWindow, EnterStoresTheFormulaAsTypedAndTheCloseBoxTheExpandedOne) {
    platform::ScopedMemoryProfile profile;
    {
        Shown d(nullptr);
        type(d, "(CH3)2CO");
        key(d, WXK_RETURN);
        EXPECT_FALSE(d.dlg->IsShown());
        EXPECT_EQ(stored(), "(CH3)2CO");
    }
    EXPECT_EQ(stored(), "(CH3)2CO");  // the closing stores it again
    {
        Shown d(nullptr);
        EXPECT_EQ(d.dlg->formulaEdit().GetValue(), "(CH3)2CO");
        d.click(Dlg::kCalculateId);
        EXPECT_EQ(label(d, Dlg::kExpandedFormulaId), "C3H6O");
        screenshot(d.dlg, "molecular_weight_acetone");
        d.dlg->Close();  // the close box
        pumpPending();
        EXPECT_FALSE(d.dlg->IsShown());
    }
    EXPECT_EQ(stored(), "C3H6O");
}

TEST(MolecularWeightWindow, ABadFormulaIsShownAgainAtTheNextOpening) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    {
        Shown d(nullptr);
        type(d, "Xx");
        d.click(Dlg::kCalculateId);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "Bad Formula");
        ASSERT_EQ(d.dlg->list().GetItemCount(), 1);
        EXPECT_EQ(d.cell(0, 0), "Invalid Formula");
        screenshot(d.dlg, "molecular_weight_bad_formula");
        key(d, WXK_ESCAPE);
        EXPECT_FALSE(d.dlg->IsShown());
    }
    EXPECT_EQ(stored(), "Xx");
    Shown again(nullptr);
    EXPECT_EQ(again.dlg->formulaEdit().GetValue(), "Xx");
    EXPECT_EQ(again.cell(0, 0), "Invalid Formula");
}

// The weights and mass percents of the last good formula stood beside a bad one, as if its own.
TEST(MolecularWeightWindow, ABadFormulaEmptiesTheWeightsOfTheLastGoodOne) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    for (const std::string bad : {"Xx2", ""}) {
        SCOPED_TRACE("after C6(H5, " + bad);
        type(d, "C6(H5");
        d.click(Dlg::kCalculateId);
        ASSERT_EQ(label(d, Dlg::kMonoisotopicId), "Monoisotopic Mwt :  77.03912516");
        ASSERT_EQ(label(d, Dlg::kMassPercentId), "C 93.46%,  H  6.54%");
        ui->messages.clear();
        type(d, bad);
        d.click(Dlg::kCalculateId);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "Bad Formula");
        ASSERT_EQ(d.dlg->list().GetItemCount(), 1);
        EXPECT_EQ(d.cell(0, 0), "Invalid Formula");
        EXPECT_GT(d.dlg->list().GetColumnWidth(0), d.dlg->list().GetTextExtent("Invalid Formula").x) << "the row whole";
        EXPECT_EQ(label(d, Dlg::kExpandedFormulaId), "");
        EXPECT_EQ(label(d, Dlg::kMonoisotopicId), "");
        EXPECT_EQ(label(d, Dlg::kAverageId), "");
        EXPECT_EQ(label(d, Dlg::kMassPercentId), "");
        EXPECT_EQ(d.dlg->infoLines().size(), 1u);   // "Isotope Pattern for : ..." alone
    }
    screenshot(d.dlg, "molecular_weight_bad_formula_after_a_good_one");
}

// The toolkit's message box sized itself to "Bad Formula", narrower than its caption, and the window
// manager wrote "Fo…ror" in its title bar. Every message box is as wide as its caption needs: the
// caption in a bold face, centred between title-bar buttons a line high, three on either side.
TEST(MolecularWeightWindow, TheFormulaErrorBoxIsWideEnoughForItsCaption) {
    platform::ScopedMemoryProfile profile;
    // The toolkit's own message boxes while the test runs.
    struct ToolkitUi {
        std::unique_ptr<platform::UserInteraction> previous =
            platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
        ~ToolkitUi() { platform::setUi(std::move(previous)); }
    } toolkit;
    kestrum_test::GtkDialogs gtk;
    int width = 0, ticks = 0;
    std::string caption, text;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* box = gtk.shown("GtkMessageDialog");
        if (!box || ++ticks < 6) return;
        width = gtk.widthOf(box);
        caption = gtk.titleOf(box);
        text = gtk.textOf(box);
        gtk.respond(box, -5);  // OK
        user.Stop();
    });
    {
        Shown d(nullptr);
        type(d, "Xx");
        user.Start(50);
        d.click(Dlg::kCalculateId);
        user.Stop();
    }
    EXPECT_EQ(caption, "Formula Error");
    EXPECT_EQ(text, "Bad Formula");
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const wxSize title = dc.GetTextExtent("Formula Error");
    EXPECT_GE(width, title.x + 2 * 3 * title.y);
}

TEST(MolecularWeightWindow, AFormulaExpandingPast80CharactersShowsTheCalculatorsPattern) {
    platform::ScopedMemoryProfile profile;
    const std::string formula = "C12H25N2O3S2Cl2F3NaSi2PBr2KCaMnCoNiCuGaAsRbYZrNbRhAgICsAuBiScAlMgTbHoTmPrBeLuSb2I4";
    Shown d(nullptr);
    type(d, formula);
    d.click(Dlg::kCalculateId);
    ASSERT_GT(label(d, Dlg::kExpandedFormulaId).size(), 80u);
    calculators::MolecularWeightCalculator alone;
    ASSERT_TRUE(alone.Calculate(formula, "0.000001"));
    const auto expected = calculators::rowsByMass(alone.m_list);
    const auto shown = d.dlg->shownRows();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].mass, expected[i].mass) << i;
        EXPECT_EQ(shown[i].intensity, expected[i].intensity) << i;
    }
    screenshot(d.dlg, "molecular_weight_long_formula");
}

// An intensity limit typed with a decimal comma is the limit meant: read as its whole part, "0,1" was 0
// and kept all thirteen peaks of benzene. The same in the C locale and a German one.
class MolecularWeightTyping : public ::testing::TestWithParam<const char*> {};
TEST_P(MolecularWeightTyping, AnIntensityLimitTypedWithADecimalCommaPrunesAsThePointDoes) {
    kestrum_test::ScopedLocale locale(GetParam());
    if (!locale.active()) GTEST_SKIP() << GetParam() << " is not installed";
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    d.dlg->intenLimitEdit().SetValue("0,1");
    d.click(Dlg::kCalculateId);
    calculators::MolecularWeightCalculator alone;
    ASSERT_TRUE(alone.Calculate("C6H6", "0.1"));
    const auto expected = calculators::rowsByMass(alone.m_list);
    ASSERT_EQ(expected.size(), 5u);  // of thirteen at 0, seven at the default limit
    const auto shown = d.dlg->shownRows();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].mass, expected[i].mass) << i;
        EXPECT_EQ(shown[i].intensity, expected[i].intensity) << i;
    }
    screenshot(d.dlg, "molecular_weight_limit_decimal_comma_" + kestrum_test::localeTag(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Locales, MolecularWeightTyping, ::testing::ValuesIn(kestrum_test::kTypingLocales),
                         kestrum_test::localeTestName);

TEST(MolecularWeightWindow, TheMassHeaderSortsAsNumbers) {
    platform::ScopedMemoryProfile profile;
    profile.get().writeString("ISO", "Formula", "C2H4Cl2");
    kestrum_test::ShownDialog<Dlg> d(nullptr);
    const auto masses = [&] {
        std::vector<double> out;
        for (int r = 0; r < d.dlg->list().GetItemCount(); ++r) out.push_back(std::atof(d.cell(r, 0).c_str()));
        return out;
    };
    auto m = masses();
    ASSERT_GT(m.size(), 4u);
    ASSERT_LT(m.front(), 100.0);
    ASSERT_GT(m.back(), 100.0);
    for (std::size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i - 1], m[i]);  // sorted after the calculation
    d.clickHeader(0);
    m = masses();
    for (std::size_t i = 1; i < m.size(); ++i) EXPECT_GT(m[i - 1], m[i]);
    d.clickHeader(0);
    m = masses();
    for (std::size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i - 1], m[i]);  // 99.97 before 100.97
    screenshot(d.dlg, "molecular_weight_sorted_by_mass");
}

TEST(MolecularWeightWindow, SaveAsWritesTheReportAndCopyTheText) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    profile.get().writeString("ISO", "Formula", "(CH3)2CO");
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    const std::string path = dir.file("report.txt");
    ui->files.push_back(path);
    d.click(Dlg::kSaveAsId);
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_TRUE(ui->fileChoices[0].save);
    EXPECT_EQ(ui->fileChoices[0].initialName, "iso distribution of (CH3)2CO.txt");
    EXPECT_EQ(ui->fileChoices[0].defaultExt, "txt");
    const auto rows = d.dlg->shownRows();
    const auto& calc = d.dlg->session().calculator();
    EXPECT_EQ(kestrum_test::readFile(path),
              calculators::molecularWeightReport(calc.m_infoList, "(CH3)2CO", "C3H6O", rows));

    // A folder that is not there: the file error, nothing else.
    ui->files.push_back(dir.file("missing/report.txt"));
    d.click(Dlg::kSaveAsId);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Invalid drive or directory\n" + dir.file("missing/report.txt") + ": No such file or directory");

    d.click(Dlg::kCopyId);
    EXPECT_EQ(kestrum_test::clipboardText(), calculators::molecularWeightCopyText(calc.m_infoList, rows));
}

TEST(MolecularWeightWindow, PrintsThePageAndTheTableAndShowsTheirPreviews) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    {
        // A cancelled print dialog prints nothing.
        kestrum_test::ScriptedPrinter cancelled(dir.file("none.pdf"), true);
        d.click(Dlg::kPrintId);
        EXPECT_EQ(cancelled.choices, 1);
        EXPECT_FALSE(std::filesystem::exists(dir.file("none.pdf")));
    }
    {
        kestrum_test::ScriptedPrinter printer(dir.file("model.pdf"));
        d.click(Dlg::kPrintId);
        ASSERT_EQ(kestrum_test::pdfPages(dir.file("model.pdf")), 1);
        const std::string text = kestrum_test::pdfText(dir.file("model.pdf"));
        EXPECT_NE(text.find("Isotope Model for : C6H6"), std::string::npos);
        EXPECT_NE(text.find("78.0470"), std::string::npos);
        EXPECT_NE(text.find("78.04695019"), std::string::npos);
        kestrum_test::savePagePicture(dir.file("model.pdf"), "molecular_weight_model_page");
    }
    {
        kestrum_test::ScriptedPrinter printer(dir.file("table.pdf"));
        d.click(Dlg::kPrintTableId);
        const std::string text = kestrum_test::pdfText(dir.file("table.pdf"));
        EXPECT_NE(text.find("Molecular Weight Listing"), std::string::npos);
        EXPECT_NE(text.find("78.046950"), std::string::npos);
        EXPECT_TRUE(ui->messages.empty());
    }
    wxFrame* table = d.dlg->printer().ShowPreview(d.dlg, "Molecular Weight Listing");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(table));
    screenshot(table, "molecular_weight_table_preview");
    table->Close(true);
    pumpPending();
    wxFrame* page = kestrum::showPrintPreview(d.dlg, d.dlg->modelPage(), "test", kestrum::programPrintSettings());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(page));
    screenshot(page, "molecular_weight_model_preview");
    page->Close(true);
    pumpPending();
}

TEST(MolecularWeightWindow, PrintsThePageAndTheTableIntoTheFilesChosenInTheToolkitsOwnPrintDialog) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    // Presses `button` and answers the print dialog (Print, or Cancel) with the file `name` chosen.
    const auto print = [&](int button, const std::string& name, bool cancel) {
        kestrum_test::PrintDialogAnswerer dialog("molecular_weight_print_dialog_" + name, cancel);
        {
            kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(dir.file(name)));
            d.click(button);
        }
        EXPECT_EQ(dialog.answered, 1) << name;
        return dir.file(name);
    };
    // Cancel in the dialog prints nothing.
    EXPECT_FALSE(std::filesystem::exists(print(Dlg::kPrintId, "none.pdf", true)));

    const std::string model = print(Dlg::kPrintId, "model.pdf", false);
    ASSERT_EQ(kestrum_test::pdfPages(model), 1);
    const std::string text = kestrum_test::pdfText(model);
    EXPECT_NE(text.find("Isotope Model for : C6H6"), std::string::npos) << text;
    kestrum_test::savePagePicture(model, "molecular_weight_model_page_through_print_dialog");

    // The table's list printer.
    EXPECT_NE(kestrum_test::pdfText(print(Dlg::kPrintTableId, "table.pdf", false)).find("78.046950"), std::string::npos);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(MolecularWeightWindow, CopySpecPutsTheScreenSizedPageOnTheClipboard) {
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    d.click(Dlg::kCopySpecId);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxCustomDataObject svgData(wxDataFormat("image/svg+xml"));
    const bool gotSvg = wxTheClipboard->GetData(svgData);
    wxBitmapDataObject bitmap;
    const bool gotBitmap = wxTheClipboard->GetData(bitmap);
    wxTheClipboard->Close();
    ASSERT_TRUE(gotSvg);
    ASSERT_TRUE(gotBitmap);
    const std::string svg(static_cast<const char*>(svgData.GetData()), svgData.GetSize());
    EXPECT_NE(svg.find("width=\"" + std::to_string(screen.width) + "\" height=\"" + std::to_string(screen.height) + "\""),
              std::string::npos);
    EXPECT_NE(svg.find("Isotope Model for : C6H6"), std::string::npos);
    EXPECT_EQ(bitmap.GetBitmap().GetSize(), screen.GetSize());
    bitmap.GetBitmap().SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/molecular_weight_copy_spec.png"),
                                wxBITMAP_TYPE_PNG);
}

namespace {

// Each bar of a text that shows the rows of C2H2Cl2's three chlorine peaks, by the peak's mass:
// the longest run of '*' on the line that holds the mass.
std::vector<std::size_t> dichloroethyleneBars(const std::string& text) {
    std::vector<std::size_t> bars;
    for (const char* mass : {"95.953", "97.950", "99.947"}) {
        std::size_t longest = 0;
        for (std::size_t at = text.find(mass); at != std::string::npos; at = text.find(mass, at + 1)) {
            const std::size_t from = text.rfind('\n', at) + 1, to = std::min(text.find('\n', at), text.size());
            std::size_t run = 0;
            for (std::size_t i = from; i < to; ++i) {
                run = text[i] == '*' ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        bars.push_back(longest);
    }
    return bars;
}

// 100, 63.93 and 10.22 percent: intensity x 60 / 100 rounded gives 60, 38 and 6 stars.
const std::vector<std::size_t> kDichloroethyleneBars{60, 38, 6};

}  // namespace

// The list, the saved report and the copy hold the calculated bars whatever the dialog's width: at
// its first size the bar column runs past the list, which scrolls sideways to its end, and wide
// it is whole in view. The bars used to be shortened to the room the list had (35, 22 and 4 stars
// as the dialog opens), and Save As and Copy took them so.
TEST(MolecularWeightWindow, ThePatternBarsAreTheCalculatedOnesInTheListTheReportAndTheCopyAtAnyWidth) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    profile.get().writeString("ISO", "Formula", "C2H2Cl2");
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    const int firstWidth = d.dlg->GetClientSize().x;
    for (int width : {firstWidth, 1300}) {
        if (width != firstWidth) {
            d.dlg->SetClientSize(width, 700);
            pumpPending();
            d.dlg->OnSize(width, 700);
        }
        kestrum::MyListCtrl& list = d.dlg->list();
        std::string shown;
        for (int r = 0; r < list.GetItemCount(); ++r) shown += d.cell(r, 0) + " " + d.cell(r, 1) + " " + d.cell(r, 2) + "\n";
        EXPECT_EQ(dichloroethyleneBars(shown), kDichloroethyleneBars) << width << "\n" << shown;
        EXPECT_NE(shown.find("97.950"), std::string::npos);
        EXPECT_NE(shown.find(" 63.93"), std::string::npos) << shown;
        EXPECT_NE(shown.find(" 10.22"), std::string::npos) << shown;

        // The longest bar fits its column, and the list scrolls sideways far enough to show its end.
        const int longest = list.GetTextExtent(wxString(60, '*')).GetWidth();
        EXPECT_LT(longest, list.GetColumnWidth(2)) << width;
        const int barEnd = list.GetColumnWidth(0) + list.GetColumnWidth(1) + longest;
        if (width == firstWidth) {
            EXPECT_GT(barEnd, list.GetClientSize().x) << "the first size shows the bars whole";
        }
        list.Scroll(10000, -1);
        pumpPending();
        int unitX = 0, unitY = 0;
        list.GetScrollPixelsPerUnit(&unitX, &unitY);
        EXPECT_GE(list.GetViewStart().x * unitX + list.GetClientSize().x, barEnd) << width;
        screenshot(d.dlg, width == firstWidth ? "molecular_weight_pattern_bars" : "molecular_weight_pattern_bars_wide");
        d.click(Dlg::kCalculateId);  // a calculation shows its rows from the first mass again
        pumpPending();
        EXPECT_EQ(list.GetViewStart().x, 0) << width;

        const std::string path = dir.file("report " + std::to_string(width) + ".txt");
        ui->files.push_back(path);
        d.click(Dlg::kSaveAsId);
        EXPECT_EQ(dichloroethyleneBars(kestrum_test::readFile(path)), kDichloroethyleneBars) << width;

        d.click(Dlg::kCopyId);
        EXPECT_EQ(dichloroethyleneBars(kestrum_test::clipboardText().value_or("")), kDichloroethyleneBars) << width;
    }
    EXPECT_TRUE(ui->messages.empty());
}

// Print Table prints the calculated bars of a dialog at its first size, where they do not fit the list.
TEST(MolecularWeightWindow, ThePrintedTableHoldsTheCalculatedBars) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    profile.get().writeString("ISO", "Formula", "C2H2Cl2");
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    kestrum_test::ScriptedPrinter printer(dir.file("table.pdf"));
    d.click(Dlg::kPrintTableId);
    const std::string text = kestrum_test::pdfText(dir.file("table.pdf"));
    EXPECT_EQ(dichloroethyleneBars(text), kDichloroethyleneBars) << text;
    EXPECT_TRUE(ui->messages.empty());
    kestrum_test::savePagePicture(dir.file("table.pdf"), "molecular_weight_table_bars");
}

TEST(MolecularWeightWindow, ShrinkingNarrowsTheListAndThePlotAndMinimisingChangesNothing) {
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    d.dlg->SetClientSize(1000, 700);
    pumpPending();
    d.dlg->OnSize(1000, 700);
    const int wideList = d.dlg->list().GetSize().x;
    EXPECT_EQ(d.dlg->plotRect().right, 1000);
    EXPECT_EQ(d.dlg->plotRect().bottom, 690);
    d.dlg->SetClientSize(800, 600);
    pumpPending();
    d.dlg->OnSize(800, 600);
    EXPECT_EQ(d.dlg->list().GetSize().x, wideList - 200);
    EXPECT_EQ(d.dlg->plotRect().left, 10);
    EXPECT_EQ(d.dlg->plotRect().right, 800);
    EXPECT_EQ(d.dlg->plotRect().bottom, 590);
    screenshot(d.dlg, "molecular_weight_shrunk");
    const platform::Rect before = d.dlg->plotRect();
    d.dlg->OnSize(0, 0);
    EXPECT_EQ(d.dlg->plotRect(), before);
    EXPECT_EQ(d.dlg->list().GetSize().x, wideList - 200);
}

namespace {

// The pixel rows of the intensity axis's ticks in a picture of the dialog, major and minor, from
// the foot (0 %) up (100 %): where the column between the two kinds' left ends is dark.
std::vector<int> tickRowsIn(const wxImage& picture, const platform::Rect& plot, wxPoint origin) {
    std::vector<int> rows;
    const int x = origin.x + plot.left + 18;
    for (int y = origin.y + plot.bottom - 20; y >= origin.y + plot.top + 10; --y) {
        const bool dark = picture.GetRed(x, y) < 160 && picture.GetGreen(x, y) < 160 && picture.GetBlue(x, y) < 160;
        if (dark && (rows.empty() || rows.back() != y + 1)) rows.push_back(y);
        else if (dark) rows.back() = y;  // a tick drawn two pixels thick counts by its upper row
    }
    return rows;
}

// The topmost blue pixel of the stick drawn at client column `x` (the pen is 2 pixels wide).
int stickTopIn(const wxImage& picture, int x, const platform::Rect& plot, wxPoint origin) {
    for (int y = origin.y + plot.top; y < origin.y + plot.bottom - 20; ++y)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = origin.x + x + dx;
            if (picture.GetBlue(px, y) > 160 && picture.GetRed(px, y) < 140 && picture.GetGreen(px, y) < 140) return y;
        }
    return -1;
}

}  // namespace

// On the screen, as the dialog draws it, each stick reaches its value on the intensity axis, at
// the dialog's first size and larger: C2H2Cl2's 100 % stick meets the "100" tick (it rose up to 9
// pixels above it) and its 63.93 % stick stands between "60" and "70" (it reached "70").
TEST(MolecularWeightWindow, TheSticksMeetTheirValuesOnTheAxisOnTheScreen) {
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    type(d, "C2H2Cl2");
    d.click(Dlg::kCalculateId);
    const auto rows = d.dlg->shownRows();
    const calculators::PlotSpan span = calculators::plotSpanOf(rows);
    for (const wxSize client : {wxSize(), wxSize(1000, 760)}) {
        if (client != wxSize()) {
            d.dlg->SetClientSize(client);
            pumpPending();
            d.dlg->OnSize(client.x, client.y);
        }
        const platform::Rect plot = d.dlg->plotRect();
        const std::string where = "a plot " + std::to_string(plot.height()) + " high";
        wxImage picture;
        ASSERT_TRUE(picture.LoadFile(wxString::FromUTF8(screenshot(d.dlg, "molecular_weight_sticks_" +
                                                                   std::to_string(plot.height())))));
        const wxPoint origin = d.dlg->ClientToScreen(wxPoint(0, 0)) - d.dlg->GetScreenRect().GetTopLeft();
        const std::vector<int> ticks = tickRowsIn(picture, plot, origin);
        ASSERT_EQ(ticks.size(), 21u) << where;  // every 5 %
        const double xscale = static_cast<double>(plot.width() - 30) / span.span;
        for (const auto& row : rows) {
            const double v = std::stod(row.intensity);
            if (v < 5) continue;  // too short to tell from the axis
            const int x = static_cast<int>((std::stod(row.mass) - (span.first - 1)) * xscale + plot.left + 22);
            const int top = stickTopIn(picture, x, plot, origin);
            const auto k = static_cast<std::size_t>(std::min(19.0, std::floor(v / 5)));
            const double wanted = ticks[k] + (ticks[k + 1] - ticks[k]) * (v - 5.0 * static_cast<double>(k)) / 5;
            // The pen's round end reaches a pixel past the stick's end.
            EXPECT_NEAR(top, wanted - 1, 1.5) << where << ", the stick of " << row.intensity << " %";
        }
    }
}
