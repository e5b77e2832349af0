// The integration commands of the chromatogram window under Xvfb on a generated run of three
// compounds: Auto, Manual, the listing with its threshold, removal, Clear, Spectra and printing,
// the hidden exports, the preferences with their live effect, and Delete. A screenshot of each
// state goes to screenshots/.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "app/CommandIds.h"
#include "app/chromview/tests/ChromDialogFixture.h"
#include "app/chromview/wx/INT_DISPLY.h"
#include "app/chromview/wx/IntegrationPref.h"
#include "app/core/INTEGRATION.h"
#include "app/lists/PagedDrawing.h"
#include "app/lists/PrintableArea.h"
#include "platform/Canvas.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/specview/wx/SpectrumWindows.h"

namespace {

using kestrum_test::pumpPending;

// Finds a shown dialog of type D.
template <class D>
D* shownDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w); d && d->IsShown()) return d;
    return nullptr;
}

class IntegrationWindowTest : public ChromDialogFixture {
protected:
    std::unique_ptr<FakeReader> makeReader() override {
        kestrum::installMassSpecView();
        return std::make_unique<FakeReader>(threeCompounds(), "X.D/DATA.MS");
    }
    INTEGRATION* integration() { return core().currentTrace() ? core().currentTrace()->Integration.get() : nullptr; }
    // Runs the command that shows the integration listing with `script` inside it, then closes it.
    void inListing(int id, const std::function<void(kestrum::INT_DISPLY&)>& script) {
        withDialog<kestrum::INT_DISPLY>(id, [&](kestrum::INT_DISPLY& dlg) {
            script(dlg);
            return static_cast<int>(wxID_OK);
        });
    }
    static void click(wxWindow& dlg, int id) { press(dlg, id); }
    static wxTextCtrl& edit(wxWindow& dlg, int id) {
        auto* e = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
        EXPECT_NE(e, nullptr) << "no edit " << id;
        return *e;
    }
    std::vector<std::string> reportedLabels() {
        std::vector<std::string> labels;
        for (const INT_PEAK* p : integration()->ReportedPeaks) labels.push_back(p->RtLabel.str());
        return labels;
    }
    // What the preferences dialog shows when it opens next: threshold, on time, off time and the
    // check box ("1" ticked); it is cancelled untouched.
    std::vector<std::string> shownPreferences() {
        using kestrum::IntegrationPref;
        std::vector<std::string> shown;
        withDialog<IntegrationPref>(cmd::ID_INTEGRATION_PREFS, [&](IntegrationPref& dlg) {
            for (int id : {IntegrationPref::kThresholdId, IntegrationPref::kOnTimeId, IntegrationPref::kOffTimeId})
                shown.push_back(edit(dlg, id).GetValue().utf8_string());
            const auto* box = dynamic_cast<wxCheckBox*>(dlg.FindWindow(IntegrationPref::kDrawBaselineId));
            shown.push_back(box && box->GetValue() ? "1" : "0");
            press(dlg, wxID_CANCEL);
            return dlg.GetReturnCode();
        });
        return shown;
    }
    static std::string cell(kestrum::INT_DISPLY& dlg, int row, int column) {
        return dlg.list().GetItemText(row, column).utf8_string();
    }
    // Manual, a drag from scan `from` to scan `to` just above the plot's bottom, and Manual again
    // (which offers the listing, closed here): the peak marked, or null.
    const INT_PEAK* markManualPeak(int from, int to) {
        command(cmd::ID_MANUAL_INTEGRATE);
        const int y = core().plot().bottom - 3;
        mouse(wxEVT_LEFT_DOWN, xOf(from), y, true);
        mouse(wxEVT_MOTION, (xOf(from) + xOf(to)) / 2, y, true);
        mouse(wxEVT_MOTION, xOf(to), y, true);
        mouse(wxEVT_LEFT_UP, xOf(to), y);
        pumpPending();
        const INT_PEAK* marked = integration() ? integration()->Current : nullptr;
        inListing(cmd::ID_MANUAL_INTEGRATE, [](kestrum::INT_DISPLY&) {});
        return marked;
    }
    // The listing's column as whole numbers (areas, or point indexes in the scan form).
    static std::vector<std::int64_t> numbers(kestrum::INT_DISPLY& dlg, int column) {
        std::vector<std::int64_t> out;
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) out.push_back(std::stoll(cell(dlg, r, column)));
        return out;
    }
    static std::int64_t listedArea(kestrum::INT_DISPLY& dlg) {
        const auto areas = numbers(dlg, 4);
        return std::accumulate(areas.begin(), areas.end(), std::int64_t{0});
    }
    static double listedPercent(kestrum::INT_DISPLY& dlg) {
        double sum = 0;
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) sum += std::stod(cell(dlg, r, 5));
        return sum;
    }
    // Text with every run of blanks made one space (the printed columns are laid out).
    static std::string words(const std::string& text) {
        std::istringstream in(text);
        std::string out, word;
        while (in >> word) out += (out.empty() ? "" : " ") + word;
        return out;
    }
    void rightClickRow(kestrum::INT_DISPLY& dlg, int row) {
        wxListEvent e(wxEVT_LIST_ITEM_RIGHT_CLICK, dlg.list().GetId());
        e.m_itemIndex = row;
        e.SetEventObject(&dlg.list());
        dlg.list().GetEventHandler()->ProcessEvent(e);
        pumpPending();
    }
    static void rightClickWithThePointer(kestrum::INT_DISPLY& dlg, int row) {
        const int before = dlg.list().GetItemCount();
        kestrum_test::pointerRightClickRow(dlg.list(), row, [&] { return dlg.list().GetItemCount() != before; });
    }
};

}  // namespace

TEST_F(IntegrationWindowTest, AutoDrawsMarksAndLabelsAndEnablesListAndDelete) {
    EXPECT_FALSE(m_view->commandEnabled(cmd::ID_LIST_INTEGRATION));
    EXPECT_FALSE(m_view->commandEnabled(cmd::ID_DELETE_INTEGRATION));
    const auto before = drawing();
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(integration(), nullptr);
    ASSERT_EQ(integration()->TableCount, 3);
    EXPECT_TRUE(m_view->commandEnabled(cmd::ID_LIST_INTEGRATION));
    EXPECT_TRUE(m_view->commandEnabled(cmd::ID_DELETE_INTEGRATION));
    const auto after = drawing();
    for (const INT_PEAK* p : integration()->ReportedPeaks)
        EXPECT_NE(after.findText(p->RtLabel.view()), nullptr) << p->RtLabel.view();
    EXPECT_GT(count(after, Op::Line), count(before, Op::Line));
    picture("integration_auto");
}

TEST_F(IntegrationWindowTest, ManualMarksAPeakWithADragAndOffersTheListing) {
    command(cmd::ID_MANUAL_INTEGRATE);
    ASSERT_EQ(core().Gestures().manualIntegration, true);
    const int y = core().plot().bottom - 3;  // the baseline under the compound at scan 150
    const int x0 = xOf(140), x1 = xOf(162);
    mouse(wxEVT_LEFT_DOWN, x0, y, true);
    mouse(wxEVT_MOTION, (x0 + x1) / 2, y, true);
    mouse(wxEVT_MOTION, x1, y, true);
    picture("integration_manual_drag");
    mouse(wxEVT_LEFT_UP, x1, y);
    pumpPending();
    ASSERT_NE(integration(), nullptr);
    ASSERT_EQ(integration()->Peaks.size(), 1u);
    picture("integration_manual_peak");
    // Manual again ends the mode and offers the listing of the marked peak.
    int rows = -1;
    inListing(cmd::ID_MANUAL_INTEGRATE, [&](kestrum::INT_DISPLY& dlg) {
        rows = dlg.list().GetItemCount();
        kestrum_test::screenshot(&dlg, "integration_manual_listing");
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(core().Gestures().manualIntegration, false);
    ASSERT_NE(integration(), nullptr);
}

TEST_F(IntegrationWindowTest, ListShowsTheTimeFormAndAfterScanBZeroTheScanForm) {
    command(cmd::ID_AUTO_INTEGRATE);
    std::vector<std::string> times, scans, lines;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Integration Listing");
        EXPECT_TRUE(dlg.button1().IsShown());
        EXPECT_EQ(dlg.button1().GetLabel(), "Spectra");
        EXPECT_EQ(dlg.button2().GetLabel(), "Clear");
        EXPECT_EQ(dlg.thresholdEdit().GetValue(), "0.5");
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) times.push_back(cell(dlg, r, 1));
        lines = dlg.infoLines();
        kestrum_test::screenshot(&dlg, "integration_listing_time_form");
    });
    EXPECT_EQ(times, (std::vector<std::string>{"1.00", "2.50", "4.00"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "File : /data/X.D/DATA.MS");
    EXPECT_EQ(lines.back(), "Total Peak Area : " + std::to_string(integration()->TotalArea));
    platform::profile().writeInt("Chromat Globals", "ScanB", 0);
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) scans.push_back(cell(dlg, r, 1));
        kestrum_test::screenshot(&dlg, "integration_listing_scan_form");
    });
    EXPECT_EQ(scans, (std::vector<std::string>{"60", "150", "240"}));
}

TEST_F(IntegrationWindowTest, ATypedThresholdRelistsAtOnceAndTheChromatogramFollows) {
    command(cmd::ID_AUTO_INTEGRATE);
    const std::string smallest = integration()->ReportedPeaks.back()->RtLabel.str();
    ASSERT_TRUE(drawsText(smallest));
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        ASSERT_EQ(dlg.list().GetItemCount(), 3);
        dlg.thresholdEdit().SetValue("10");  // typed: every change is taken at once
        pumpPending();
        EXPECT_EQ(dlg.list().GetItemCount(), 2);
        EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration Threshold", ""), "10");
        const auto lines = dlg.infoLines();
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("Peak Threshold : 10 % ", 0) == 0; }),
                  lines.end());
        EXPECT_EQ(dlg.Changed, 1);
        kestrum_test::screenshot(&dlg, "integration_listing_threshold");
    });
    EXPECT_EQ(integration()->TableCount, 2);
    EXPECT_FALSE(drawsText(smallest));  // the smallest peak is no longer labelled
    picture("integration_threshold_applied");
}

TEST_F(IntegrationWindowTest, ARightClickRemovesThatRowsPeakInBothForms) {
    for (int scanB : {1, 0}) {
        platform::profile().writeInt("Chromat Globals", "ScanB", scanB);
        // Minutes-and-seconds labels: no row text equals a label in either form.
        platform::profile().writeInt("Chromat Globals", "No Seconds RT", 0);
        command(cmd::ID_AUTO_INTEGRATE);
        integration()->Relabel();
        ASSERT_EQ(integration()->Peaks.size(), 3u);
        const INT_PEAK* middle = integration()->Peaks[1].get();
        std::vector<std::string> left;
        inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
            EXPECT_EQ(dlg.list().model().row(1).data, reinterpret_cast<std::intptr_t>(middle));
            rightClickRow(dlg, 1);
            for (int r = 0; r < dlg.list().GetItemCount(); ++r) left.push_back(cell(dlg, r, 1));
            kestrum_test::screenshot(&dlg, "integration_listing_removed_" + std::to_string(scanB));
        });
        EXPECT_EQ(left, scanB ? (std::vector<std::string>{"1.00", "4.00"}) : (std::vector<std::string>{"60", "240"}));
        ASSERT_NE(integration(), nullptr) << "the trace keeps its integration";
        ASSERT_EQ(integration()->Peaks.size(), 2u);
        EXPECT_EQ(integration()->Peaks[0]->ApexScan, 60);
        EXPECT_EQ(integration()->Peaks[1]->ApexScan, 240);
    }
    picture("integration_after_removal");
}

// The toolkit's list named no row for a right click while none was current, so the first right
// click on a listing just opened, and the next one after it was refilled, removed nothing.
TEST_F(IntegrationWindowTest, ARightClickOfThePointerRemovesTheRowUnderItOnAListJustOpenedOrRefilled) {
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_EQ(integration()->Peaks.size(), 3u);
    std::vector<std::vector<std::int64_t>> apexes;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        ASSERT_EQ(dlg.list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), -1) << "no row current yet";
        dlg.Raise();
        rightClickWithThePointer(dlg, 1);
        apexes.push_back(numbers(dlg, 1));
        rightClickWithThePointer(dlg, 0);  // a row away: not a double click
        apexes.push_back(numbers(dlg, 1));
        kestrum_test::screenshot(&dlg, "integration_listing_removed_by_the_pointer");
    });
    ASSERT_EQ(apexes.size(), 2u);
    EXPECT_EQ(apexes[0], (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(apexes[1], (std::vector<std::int64_t>{4}));
    ASSERT_NE(integration(), nullptr);
    ASSERT_EQ(integration()->Peaks.size(), 1u);
    EXPECT_EQ(integration()->Peaks[0]->ApexScan, 240);
}

TEST_F(IntegrationWindowTest, ClearEmptiesTheListAndTheTraceLosesItsIntegration) {
    command(cmd::ID_AUTO_INTEGRATE);
    int rows = -1;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        click(dlg, kestrum::INT_DISPLY::kClearId);
        rows = dlg.list().GetItemCount();
        EXPECT_EQ(integration()->TableCount, 0);
        kestrum_test::screenshot(&dlg, "integration_listing_cleared");
    });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(integration(), nullptr);
    EXPECT_FALSE(m_view->commandEnabled(cmd::ID_LIST_INTEGRATION));
}

TEST_F(IntegrationWindowTest, SpectraShowsTheFirstSelectedPeaksApexSpectrum) {
    command(cmd::ID_AUTO_INTEGRATE);
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        click(dlg, kestrum::INT_DISPLY::kSpectraId);  // nothing selected
        ASSERT_FALSE(m_ui->messages.empty());
        EXPECT_EQ(m_ui->messages.back().text, "No items were selected!");
        EXPECT_EQ(m_ui->messages.back().caption, "Info");
        dlg.list().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dlg.list().SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        click(dlg, kestrum::INT_DISPLY::kSpectraId);
    });
    EXPECT_EQ(m_doc->core.CurrentScan(), 150);
    ASSERT_NE(m_doc->spectrumWindow(), nullptr);
    // The compound at scan 150 has its base peak at 57.
    const auto peaks = m_doc->core.Spectrum()->peaks();
    ASSERT_FALSE(peaks.empty());
    const auto base = std::max_element(peaks.begin(), peaks.end(),
                                       [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_FLOAT_EQ(base->Mass, 57.0f);
    picture("integration_spectra");
}

TEST_F(IntegrationWindowTest, PrintWritesTheListingAndThePreviewOpens) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    command(cmd::ID_AUTO_INTEGRATE);
    kestrum_test::TempDir dir;
    kestrum_test::ScriptedPrinter printer(dir.file("listing.pdf"));
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        click(dlg, kestrum::MyGeneralListCtrl::kPrintId);
        wxFrame* preview = dlg.printer().ShowPreview(&dlg, "Integration Listing");
        ASSERT_NE(preview, nullptr);
        pumpPending();
        kestrum_test::screenshot(preview, "integration_listing_preview");
        preview->Close(true);
        pumpPending();
    });
    const std::string text = kestrum_test::pdfText(dir.file("listing.pdf"));
    EXPECT_NE(text.find("Integration Listing"), std::string::npos);
    EXPECT_NE(text.find("Abs Area"), std::string::npos);
    EXPECT_NE(text.find("2.50"), std::string::npos);
    kestrum_test::savePagePicture(dir.file("listing.pdf"), "integration_listing_printed");
}

TEST_F(IntegrationWindowTest, TheHiddenListingsPrintAndWriteTheBatchCsvWithoutADialog) {
    command(cmd::ID_AUTO_INTEGRATE);
    kestrum_test::TempDir dir;
    platform::profile().writeString("Batch", "Save Directory", dir.str());
    command(cmd::ID_EXPORT_INTEGRATION_CSV);
    const std::string csv = dir.file("X_integration.csv");
    ASSERT_TRUE(std::filesystem::exists(csv));
    const std::string text = kestrum_test::readFile(csv);
    EXPECT_NE(text.find("Peak #,RT,Start,End,Abs Area,Area(%),Height,"), std::string::npos);
    EXPECT_NE(text.find("3,4.00,"), std::string::npos);
    EXPECT_EQ(shownDialog<kestrum::INT_DISPLY>(), nullptr);
    if (!kestrum_test::haveTool("pdftotext")) return;
    kestrum_test::ScriptedPrinter printer(dir.file("hidden.pdf"));
    command(cmd::ID_PRINT_INTEGRATION_LIST);
    EXPECT_EQ(printer.choices, 1);
    EXPECT_NE(kestrum_test::pdfText(dir.file("hidden.pdf")).find("Total Peak Area"), std::string::npos);
}

TEST_F(IntegrationWindowTest, PreferencesRelabelWhileOpenAndCancelTakesBackWhatTheEditsShowed) {
    using kestrum::IntegrationPref;
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_EQ(integration()->TableCount, 3);
    const auto labels = reportedLabels();
    const auto polylines = count(drawing(), Op::Polyline);
    bool followed = false;
    withDialog<IntegrationPref>(cmd::ID_INTEGRATION_PREFS, [&](IntegrationPref& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Integration Preferences");
        edit(dlg, IntegrationPref::kOffTimeId).SetValue("3");  // kept, then written with the threshold
        edit(dlg, IntegrationPref::kThresholdId).SetValue("10");
        tick(dlg, IntegrationPref::kDrawBaselineId, true);
        pumpPending();
        followed = integration()->TableCount == 2 && !drawsText(labels.back()) &&
                   count(drawing(), Op::Polyline) == polylines + 1;
        EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration Off Time", ""), "3");
        kestrum_test::screenshot(&dlg, "integration_preferences");
        picture("integration_preferences_live");
        press(dlg, wxID_CANCEL);
        return dlg.GetReturnCode();
    });
    EXPECT_TRUE(followed) << "the chromatogram shows the edits while the dialog is open";
    ASSERT_NE(integration(), nullptr);
    EXPECT_EQ(integration()->TableCount, 3);
    EXPECT_EQ(reportedLabels(), labels);
    for (const std::string& label : labels) EXPECT_TRUE(drawsText(label)) << label;
    EXPECT_EQ(count(drawing(), Op::Polyline), polylines) << "no baseline";
    auto& p = platform::profile();
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", "0.5"), "0.5");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "0");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", "100"), "100");
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 0), 0);
    picture("integration_preferences_cancelled");
    EXPECT_EQ(shownPreferences(), (std::vector<std::string>{"0.5", "0", "100", "0"}));
}

TEST_F(IntegrationWindowTest, PreferencesOkKeepsWhatTheEditsShowed) {
    using kestrum::IntegrationPref;
    command(cmd::ID_AUTO_INTEGRATE);
    const std::string smallest = reportedLabels().back();
    const auto polylines = count(drawing(), Op::Polyline);
    withDialog<IntegrationPref>(cmd::ID_INTEGRATION_PREFS, [&](IntegrationPref& dlg) {
        edit(dlg, IntegrationPref::kThresholdId).SetValue("10");
        tick(dlg, IntegrationPref::kDrawBaselineId, true);
        edit(dlg, IntegrationPref::kOffTimeId).SetValue("3");  // reaches the profile only with OK
        pumpPending();
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    });
    ASSERT_NE(integration(), nullptr);
    EXPECT_EQ(integration()->TableCount, 2);
    EXPECT_FALSE(drawsText(smallest));
    EXPECT_EQ(count(drawing(), Op::Polyline), polylines + 1) << "the baseline";
    auto& p = platform::profile();
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "10");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "3");
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 0), 1);
    EXPECT_EQ(shownPreferences(), (std::vector<std::string>{"10", "0", "3", "1"}));
}

// An on time typed with a decimal comma is the time meant: read as its whole part, "2,9" integrated
// from 2.0 min while the listing said "2,9 min". The same in the C locale and a German one.
class IntegrationWindowTyping : public IntegrationWindowTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(IntegrationWindowTyping, AnOnTimeTypedWithADecimalCommaIntegratesFromThatTime) {
    using kestrum::IntegrationPref;
    kestrum_test::ScopedLocale locale(GetParam());
    if (!locale.active()) GTEST_SKIP() << GetParam() << " is not installed";
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_EQ(integration()->TableCount, 3);
    withDialog<IntegrationPref>(cmd::ID_INTEGRATION_PREFS, [&](IntegrationPref& dlg) {
        edit(dlg, IntegrationPref::kOnTimeId).SetValue("2,9");
        pumpPending();
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    });
    ASSERT_NE(integration(), nullptr);
    EXPECT_FLOAT_EQ(integration()->OnTime, 174000.0f);
    std::vector<std::string> times, lines;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) times.push_back(cell(dlg, r, 1));
        lines = dlg.infoLines();
        kestrum_test::screenshot(&dlg, "integration_on_time_decimal_comma_" + kestrum_test::localeTag(GetParam()));
    });
    EXPECT_EQ(times, std::vector<std::string>{"4.00"}) << "the peak at 2.5 min lies before 2.9 min";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Peak Threshold : 0.5 %       Integration On Time : 2,9 min"),
              lines.end());
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration On Time", ""), "2,9");
}
INSTANTIATE_TEST_SUITE_P(Locales, IntegrationWindowTyping, ::testing::ValuesIn(kestrum_test::kTypingLocales),
                         kestrum_test::localeTestName);

TEST_F(IntegrationWindowTest, DeleteAsksAndRemovesTheMarks) {
    command(cmd::ID_AUTO_INTEGRATE);
    const std::string label = integration()->ReportedPeaks.front()->RtLabel.str();
    m_ui->answers = {platform::MsgAnswer::No};
    command(cmd::ID_DELETE_INTEGRATION);
    EXPECT_NE(integration(), nullptr);
    command(cmd::ID_DELETE_INTEGRATION);  // Yes
    EXPECT_EQ(integration(), nullptr);
    ASSERT_GE(m_ui->messages.size(), 2u);
    EXPECT_EQ(m_ui->messages.back().text, "Remove Integration\n");
    EXPECT_FALSE(drawsText(label));
    picture("integration_deleted");
}

TEST_F(IntegrationWindowTest, ThePrintedPageKeepsAMarginAndCarriesThePeakLabelsAtTheirPointSize) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_TRUE(integration() && !integration()->ReportedPeaks.empty());
    const std::string label = integration()->LabelLine1(*integration()->ReportedPeaks.front());
    ASSERT_TRUE(drawsText(label)) << "the window labels the peak";

    // The page as the printer gets it: A4 at 600 dpi, laid out on its printable area as the page
    // service lays every page.
    auto drawing = m_view->pageDrawing();
    kestrum::OnPrintableArea onPaper(*drawing);
    const kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();
    platform::RecordingCanvas page({0, 0, a4.size.cx, a4.size.cy}, true);
    ASSERT_EQ(onPaper.paginate(page, a4), 1);
    onPaper.drawPage(page, 1);
    // Nothing runs into the quarter inch a printer leaves blank: texts, lines and the trace.
    const int margin = a4.dpiY / 4;
    const auto inside = [&](platform::Point p) {
        return p.x >= margin && p.x <= a4.size.cx - margin && p.y >= margin && p.y <= a4.size.cy - margin;
    };
    for (const auto& item : page.items()) {
        if (item.op == platform::RecordingCanvas::Op::Text) {
            // The recording canvas's extents: 0.6 of the height a character.
            const int w = static_cast<int>(item.text.size()) * std::abs(item.font.height) * 6 / 10;
            const int start = item.hAlign == platform::HAlign::Right    ? -w
                              : item.hAlign == platform::HAlign::Center ? -w / 2
                                                                       : 0;
            const platform::Point at = item.points[0];
            if (item.font.escapement == 0)
                EXPECT_TRUE(inside({at.x + start, at.y}) && inside({at.x + start + w, at.y})) << item.text;
            else  // turned upright: it runs up the page
                EXPECT_TRUE(inside({at.x, at.y - start}) && inside({at.x, at.y - start - w})) << item.text;
        } else {
            for (const auto& p : item.points) EXPECT_TRUE(inside(p)) << static_cast<int>(item.op) << " at " << p.x << "," << p.y;
        }
    }
    // The peak's label is printed, at its point size on the page ("Peak Font pointsize", 12).
    const auto* printed = page.findText(label);
    ASSERT_NE(printed, nullptr);
    EXPECT_NEAR(std::abs(printed->font.height), 12 * a4.dpiY / 72, 2);

    kestrum_test::TempDir dir;
    kestrum_test::ScriptedPrinter printer(dir.file("labelled.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT);
    EXPECT_NE(kestrum_test::pdfText(printer.file).find(label), std::string::npos) << kestrum_test::pdfText(printer.file);
    kestrum_test::savePagePicture(printer.file, "chromatogram-printed-with-margins-and-labels");
}

// Rows removed with a right click used to leave "Total Peak Area" as it was, on the screen and on
// the printed list, until the listing was opened again.
TEST_F(IntegrationWindowTest, TheTotalLineFollowsEachRemovedRowOnScreenAndOnThePrintedList) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(markManualPeak(140, 162), nullptr);  // over the compound at scan 150, replacing it
    kestrum_test::TempDir dir;
    const std::string file = dir.file("integration listing.pdf");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(file));
    kestrum_test::PrintDialogAnswerer printDialog("integration_listing_print_dialog_after_removal");
    const auto totalLine = [](std::int64_t area) { return "Total Peak Area : " + std::to_string(area); };
    std::string first, last;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        ASSERT_EQ(dlg.list().GetItemCount(), 3);
        first = totalLine(listedArea(dlg));
        EXPECT_EQ(dlg.infoLines().back(), first);
        for (int left : {2, 1}) {
            rightClickRow(dlg, 0);
            ASSERT_EQ(dlg.list().GetItemCount(), left);
            EXPECT_NEAR(listedPercent(dlg), 100.0, 0.002 * left);
            EXPECT_EQ(dlg.infoLines().back(), totalLine(listedArea(dlg))) << left << " rows left";
        }
        last = dlg.infoLines().back();
        kestrum_test::screenshot(&dlg, "integration_listing_total_after_removal");
        click(dlg, kestrum::MyGeneralListCtrl::kPrintId);  // the toolkit's print dialog: Print to File
    });
    ASSERT_NE(first, last);
    EXPECT_EQ(printDialog.answered, 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string printed = words(kestrum_test::pdfText(file));
    EXPECT_NE(printed.find(last), std::string::npos) << printed;
    EXPECT_EQ(printed.find(first), std::string::npos) << printed;
    kestrum_test::savePagePicture(file, "integration_listing_printed_after_removal");
    // Opened again, it reads the same; Clear leaves a total of 0.
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        EXPECT_EQ(dlg.infoLines().back(), last);
        click(dlg, kestrum::INT_DISPLY::kClearId);
        EXPECT_EQ(dlg.infoLines().back(), totalLine(0));
    });
}

// A manual peak over the start of a found one, short of its apex, used to leave the found peak
// whole: the scans covered counted in both rows, and the manual row listed after the found one.
TEST_F(IntegrationWindowTest, AManualPeakTakesTheScansItCoversFromAFoundPeakAndIsListedInTimeOrder) {
    platform::profile().writeInt("Chromat Globals", "ScanB", 0);  // rows by scan: starts and ends as points
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_EQ(integration()->Peaks.size(), 3u);
    // The compound at scan 150 is found some scans after the peak before it ends.
    const INT_PEAK& before = *integration()->Peaks[0];
    const INT_PEAK& found = *integration()->Peaks[1];
    const std::int64_t beforeArea = before.Area, foundArea = found.Area;
    const int dragStart = found.Start - 8, foundEnd = found.End;
    ASSERT_LE(before.End, dragStart);
    // From before the found peak's start up the rising flank of the compound, short of its apex.
    const INT_PEAK* manual = markManualPeak(dragStart + 1, 146);
    ASSERT_NE(manual, nullptr);
    ASSERT_EQ(manual->Start, dragStart);
    const int manualEnd = manual->End;
    ASSERT_LT(manualEnd, 149);
    std::vector<std::int64_t> apexes, starts, ends, areas;
    std::vector<std::string> lines;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        apexes = numbers(dlg, 1);
        starts = numbers(dlg, 2);
        ends = numbers(dlg, 3);
        areas = numbers(dlg, 4);
        lines = dlg.infoLines();
        kestrum_test::screenshot(&dlg, "integration_listing_manual_beside_found");
    });
    picture("integration_manual_beside_found");
    ASSERT_EQ(apexes.size(), 4u);
    EXPECT_TRUE(std::is_sorted(apexes.begin(), apexes.end())) << "rows in time order";
    // The peak before keeps its scans; the manual row; the found one from where the manual one ends.
    EXPECT_EQ(apexes[0], 60);
    EXPECT_EQ(areas[0], beforeArea);
    EXPECT_EQ(starts[1], dragStart);
    EXPECT_EQ(ends[1], manualEnd);
    EXPECT_EQ(starts[2], manualEnd);
    EXPECT_EQ(ends[2], foundEnd);
    EXPECT_EQ(apexes[2], 150);
    EXPECT_LT(areas[2], foundArea) << "the found peak no longer counts the scans covered";
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) EXPECT_LE(ends[r], starts[r + 1]) << "row " << r;
    const std::int64_t listed = std::accumulate(areas.begin(), areas.end(), std::int64_t{0});
    EXPECT_EQ(lines.back(), "Total Peak Area : " + std::to_string(listed));
    std::int64_t total = 0;
    for (const auto& p : integration()->Peaks) total += p->Area;
    EXPECT_EQ(integration()->TotalArea, total);
}

namespace {

// The same run from a file that states no retention times (an ANDI library of spectra).
class IntegrationWindowWithoutTimes : public IntegrationWindowTest {
protected:
    std::unique_ptr<FakeReader> makeReader() override {
        kestrum::installMassSpecView();
        auto reader = std::make_unique<FakeReader>(threeCompounds(), "library.cdf");
        reader->timesMissing = true;
        return reader;
    }
};

}  // namespace

// Its peaks are listed and labelled by their scans, never at 0.00 min, whatever the on time says;
// the search file names them by their scans alone.
TEST_F(IntegrationWindowWithoutTimes, ListsAndLabelsItsPeaksByTheirScans) {
    platform::profile().writeString("Chromat Globals", "Integration On Time", "2");
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(integration(), nullptr);
    EXPECT_EQ(reportedLabels(), (std::vector<std::string>{"scan 60", "scan 150", "scan 240"}));
    EXPECT_TRUE(drawsText("scan 150"));
    std::vector<std::vector<std::string>> rows;
    inListing(cmd::ID_LIST_INTEGRATION, [&](kestrum::INT_DISPLY& dlg) {
        for (int r = 0; r < dlg.list().GetItemCount(); ++r) rows.push_back({cell(dlg, r, 1), cell(dlg, r, 2), cell(dlg, r, 3)});
        kestrum_test::screenshot(&dlg, "integration_listing_without_times");
    });
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], reportedLabels()[r]);
        for (const std::string& cellText : rows[r]) EXPECT_EQ(cellText.rfind("scan ", 0), 0u) << cellText;
    }
    picture("integration_without_times");
    kestrum_test::TempDir dir;
    const SearchFile file = m_doc->core.WriteSearchFile(*integration(), dir.str());
    ASSERT_EQ(file.spectra, 3);
    std::ifstream in(file.path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Scan_No. 150 Area% "), std::string::npos) << text;
    EXPECT_EQ(text.find(" RT "), std::string::npos) << text;
}
