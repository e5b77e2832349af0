// The elemental-composition calculator and the element table under Xvfb: the defaults, a search,
// the element picker, a cancelled huge search, the report, the copy, the preview, and the double
// click that hands a formula over.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgressDlg.h"
#include "app/WxUi.h"
#include "app/calculators/wx/ELEMENT_DISPLAY.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/WindowTestSupport.h"
#include "calculators/CompositionReports.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::CElementalCompositionCalculatorDlg;
using kestrum::ELEMENT_DISPLAY;
using kestrum_test::MainWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::ShownDialog;
using Dlg = CElementalCompositionCalculatorDlg;

// Element picks change the program-wide table: every test starts from, and leaves, the first one.
struct FreshTable {
    FreshTable() { calculators::CompositionElementTable() = calculators::initialCompositionElements(); }
    ~FreshTable() {
        calculators::CompositionElementTable() = calculators::initialCompositionElements();
        ELEMENT_DISPLAY::runner = nullptr;
    }
};

using Shown = ShownDialog<Dlg>;

void set(Shown& d, int id, const std::string& text) { d.dlg->edit(id).SetValue(text); }
std::string text(Shown& d, int id) { return d.dlg->edit(id).GetValue().utf8_string(); }

// Types a search: the mass, the tolerance and each row's Max.
void typeSearch(Shown& d, const std::string& mass, const std::string& tolerance, const std::vector<std::string>& max) {
    set(d, Dlg::kMassId, mass);
    set(d, Dlg::kToleranceId, tolerance);
    for (std::size_t i = 0; i < max.size(); ++i) set(d, Dlg::kMinEditIds[i] + 1, max[i]);
}

// Presses Calculate with the toolkit's own progress window; once that shows and `ready` holds,
// `cancel` presses its Cancel, from a timer that runs inside the search's dispatching. Whether it
// was pressed.
bool calculateAndCancel(Shown& d, const std::function<bool(CProgressDlg&)>& ready,
                        const std::function<void(CProgressDlg&)>& cancel) {
    auto previous = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    bool pressed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CProgressDlg* progress = CProgressDlg::Shown();
        if (pressed || !progress || !ready(*progress)) return;
        timer.Stop();
        pressed = true;
        cancel(*progress);
    });
    timer.Start(200);
    d.click(Dlg::kCalculateId);
    timer.Stop();
    platform::setUi(std::move(previous));
    return pressed;
}

// The picker answers OK with the row whose symbol is `symbol` selected.
void pickWithOk(const std::string& symbol, const std::string& picture) {
    ELEMENT_DISPLAY::runner = [symbol, picture](ELEMENT_DISPLAY& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        for (int r = 0; r < d.list().GetItemCount(); ++r)
            if (d.list().GetItemText(r, 1).utf8_string() == symbol) {
                d.list().SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                d.list().EnsureVisible(r);
            }
        pumpPending();
        if (!picture.empty()) screenshot(&d, picture);
        d.OnOK();
        d.Hide();
        return static_cast<int>(wxID_OK);
    };
}

}  // namespace

TEST(CompositionWindow, OpensWithTheDefaultsAndCalculatesTheSevenRows) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    EXPECT_EQ(d.dlg->GetTitle().utf8_string(), "https://kestrum.example.org/  Elemental Composition Calculator 2010");
    EXPECT_EQ(text(d, Dlg::kMassId), "138.0552");
    EXPECT_EQ(text(d, Dlg::kToleranceId), "10");
    EXPECT_EQ(text(d, Dlg::kChargeId), "0");
    EXPECT_EQ(text(d, Dlg::kRdbId), "-0.5");
    EXPECT_EQ(text(d, Dlg::kMinEditIds[0] + 1), "30");
    EXPECT_EQ(text(d, Dlg::kMinEditIds[2] + 1), "50");
    EXPECT_EQ(d.dlg->elementButton(1).GetLabel(), "[13]C");
    EXPECT_EQ(d.dlg->counter(Dlg::kSearchedId), "0");
    screenshot(d.dlg, "composition_defaults");

    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 7);
    EXPECT_EQ(d.cell(0, 0), "CH8N5O3");
    EXPECT_EQ(d.cell(0, 3), "-7.514");
    EXPECT_EQ(d.dlg->counter(Dlg::kSearchedId), "30619");
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), "7");
    EXPECT_TRUE(ui->messages.empty());
    screenshot(d.dlg, "composition_seven_rows");

    // Exit stores what Calculate took, the minimum RDB with it.
    set(d, Dlg::kRdbId, "-2");
    d.click(Dlg::kCalculateId);
    set(d, Dlg::kMassId, "999");  // typed after the last Calculate: not stored
    d.click(Dlg::kExitId);
    EXPECT_FALSE(d.dlg->IsShown());
    EXPECT_EQ(profile.get().getString("Comp", "Mass", ""), "138.0552");
    EXPECT_EQ(profile.get().getString("Comp", "RDB", ""), "-2");
}

// A mass that is no number reads as 0: the combination of no atoms, which is no formula, gives
// "No matches" and "Hits" 0, as a search that finds nothing does.
TEST(CompositionWindow, AMassThatIsNoNumberFindsNoMatches) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    set(d, Dlg::kMassId, "abc");
    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 1);
    EXPECT_EQ(d.cell(0, 0), "No matches");
    EXPECT_EQ(d.cell(0, 2), "");
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), "0");
    EXPECT_EQ(d.dlg->counter(Dlg::kSearchedId), "0");
    EXPECT_TRUE(ui->messages.empty());
    screenshot(d.dlg, "composition_mass_no_number");
}

TEST(CompositionWindow, TheElementButtonPicksAnIsotopeFromTheTable) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    pickWithOk("[37]Cl", "element_table_picker");
    d.click(Dlg::kElementButtonIds[1]);
    EXPECT_EQ(d.dlg->elementButton(1).GetLabel(), "[37]Cl");
    EXPECT_EQ(calculators::CompositionElementTable()[1].Symbol, "[37]Cl");
    EXPECT_DOUBLE_EQ(calculators::CompositionElementTable()[1].ExactMass, 36.965903);
    // The next search uses it: one [37]Cl on CH2 lands on its mass.
    set(d, Dlg::kMassId, "50.981553");
    set(d, Dlg::kToleranceId, "1");
    set(d, Dlg::kMinEditIds[1] + 1, "1");
    set(d, Dlg::kMinEditIds[4] + 1, "0");
    set(d, Dlg::kMinEditIds[6] + 1, "0");
    set(d, Dlg::kRdbId, "-5");
    d.click(Dlg::kCalculateId);
    ASSERT_GE(d.dlg->list().GetItemCount(), 1);
    EXPECT_EQ(d.cell(0, 0), "C[37]ClH2");
    EXPECT_EQ(d.cell(0, 2), "50.981553");
    screenshot(d.dlg, "composition_after_pick");

    // A double click on a formula holding an isotope label hands nothing over.
    MainWindow main;
    profile.get().writeString("ISO", "Formula", "unchanged");
    kestrum_test::doubleClickRow(d.dlg->list(), 0);
    pumpPending();
    EXPECT_EQ(profile.get().getString("ISO", "Formula", ""), "unchanged");
    EXPECT_TRUE(main.commands.empty());
}

TEST(CompositionWindow, AZeroMassRowAndACancelledPickLeaveTheButtonAsItWas) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    dir.write("elements.txt", "; fixture\n; a\n; b\n12 C 12.000000 98.93 4\n0 Zz 0.0 100 2\n99 Qq abc 100 2\n");
    const std::string previous = ELEMENT_DISPLAY::programFolder();
    ELEMENT_DISPLAY::programFolder() = dir.str();
    Shown d(nullptr);
    for (const char* symbol : {"Zz", "Qq"}) {
        pickWithOk(symbol, "");
        d.click(Dlg::kElementButtonIds[13]);
        EXPECT_EQ(d.dlg->elementButton(13).GetLabel(), "Br") << symbol;
        EXPECT_EQ(calculators::CompositionElementTable()[13].Symbol, "Br");
    }
    ELEMENT_DISPLAY::runner = [](ELEMENT_DISPLAY&) { return static_cast<int>(wxID_CANCEL); };
    d.click(Dlg::kElementButtonIds[13]);
    EXPECT_EQ(d.dlg->elementButton(13).GetLabel(), "Br");
    ELEMENT_DISPLAY::programFolder() = previous;
}

TEST(CompositionWindow, AHugeSearchShowsProgressAndCancelKeepsItsRows) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    typeSearch(d, "500", "5", {"100", "0", "200", "0", "20", "0", "40", "0", "0", "0", "10", "10", "10", "0"});
    // Once the progress window is up, press its Cancel.
    EXPECT_TRUE(calculateAndCancel(
        d, [](CProgressDlg&) { return true; },
        [](CProgressDlg& progress) {
            screenshot(&progress, "composition_progress");
            progress.OnCancel();
        }));
    // Hits counts the rows kept.
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), std::to_string(d.dlg->list().GetItemCount()) + " (Cancelled)");
    EXPECT_TRUE(d.dlg->session().search().m_cancelled);
    EXPECT_EQ(d.dlg->list().GetItemCount(), static_cast<int>(d.dlg->session().search().m_list.size()));
    screenshot(d.dlg, "composition_cancelled");
}

// Cancel clicked with the pointer, as a user clicks it, during a search of many hits (each one
// costly, so that looks at the button counted in combinations came seconds apart) stops the search
// at its next look: the rows found so far show, read from the search's own list, however many.
TEST(CompositionWindow, CancelClickedDuringASearchOfManyHitsStopsItAndShowsItsRows) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    typeSearch(d, "800", "100", {"60", "0", "120", "0", "20", "0", "30", "5", "0", "5", "5", "5", "5", "5"});
    // Once the rows found so far show in the list, as they do while it searches.
    EXPECT_TRUE(calculateAndCancel(
        d,
        [&](CProgressDlg& progress) {
            return d.dlg->list().GetItemCount() >= 100 && kestrum_test::waitUntilMapped(&progress);
        },
        [](CProgressDlg& progress) {
            wxWindow* cancel = progress.FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            wxUIActionSimulator pointer;
            pointer.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2)));
            pointer.MouseClick();
        }));
    const calculators::CompositionSearch& search = d.dlg->session().search();
    EXPECT_TRUE(search.m_cancelled);
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), std::to_string(search.m_list.size()) + " (Cancelled)");
    ASSERT_FALSE(search.m_list.empty());
    ASSERT_EQ(d.dlg->list().GetItemCount(), static_cast<int>(search.m_list.size()));
    const int last = d.dlg->list().GetItemCount() - 1;
    EXPECT_EQ(d.cell(0, 0), search.m_list.front().formula);
    EXPECT_EQ(d.cell(last, 3), search.m_list.back().deviation);
    screenshot(d.dlg, "composition_cancelled_by_click");

    // A header click sorts the rows the search's list holds; a new search shows its own.
    d.clickHeader(2);
    EXPECT_LE(std::stod(d.cell(0, 2)), std::stod(d.cell(last, 2)));
    typeSearch(d, "138.0552", "10", {"30", "0", "50", "0", "5", "0", "10", "0", "0", "0", "0", "0", "0", "0"});
    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 7);
    EXPECT_EQ(d.cell(0, 0), "CH8N5O3");
}

// A search that finds rows at every look at Cancel (a window of 100 u at mass 500) drew none of them
// until it ended: the list left them to be placed at idle time and each look placed them anew. The
// rows show on the screen while it searches; after Cancel, "Hits" shows its count whole.
TEST(CompositionWindow, ASearchFindingRowsAtEveryLookShowsThemOnTheScreenAsItGoes) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    typeSearch(d, "500", "50000", {"40", "0", "80", "0", "10", "0", "15", "8", "8", "8", "8", "8", "8", "8"});
    // Looks far enough apart that each finds rows, on a loaded machine too; room for the rows of
    // those looks, which a fast build finds before the third.
    d.dlg->session().search().m_pollPeriod = std::chrono::milliseconds(250);
    d.dlg->session().search().m_hitLimit = 4'000'000;
    int darkPixels = 0, looks = 0;
    EXPECT_TRUE(calculateAndCancel(
        d,
        [&](CProgressDlg& progress) {
            // Read as the search leaves the screen: nothing here may dispatch the toolkit's events.
            if (d.dlg->list().GetItemCount() < 1000 || !progress.IsShownOnScreen() || ++looks < 3) return false;
            // The first rows, below the header and left of the progress window.
            wxRect rows = d.dlg->list().GetScreenRect();
            rows.y += 40;
            rows.height = 60;
            rows.width = std::min(rows.width, progress.GetScreenRect().x - rows.x);
            const wxImage shown = kestrum_test::screenPixels(rows);
            if (!shown.IsOk()) return false;
            kestrum_test::screenshotOfScreen(d.dlg->GetScreenRect(), "composition_rows_while_searching");
            for (int y = 0; y < shown.GetHeight(); ++y)
                for (int x = 0; x < shown.GetWidth(); ++x)
                    darkPixels += shown.GetRed(x, y) + shown.GetGreen(x, y) + shown.GetBlue(x, y) < 3 * 128;
            return true;
        },
        [](CProgressDlg& progress) { progress.OnCancel(); }));
    EXPECT_GT(darkPixels, 100) << "the rows found are drawn while the search goes on";
    const calculators::CompositionSearch& search = d.dlg->session().search();
    EXPECT_TRUE(search.m_cancelled);
    auto& hits = *static_cast<wxStaticText*>(d.dlg->FindWindow(Dlg::kHitsId));
    EXPECT_EQ(hits.GetLabel().utf8_string(), std::to_string(search.m_list.size()) + " (Cancelled)");
    EXPECT_GE(hits.GetSize().x, hits.GetTextExtent(hits.GetLabel()).x);
    EXPECT_LE(hits.GetRect().GetRight(), d.dlg->GetClientSize().x);
    screenshot(d.dlg, "composition_cancelled_with_rows_found_at_every_look");
}

// The same wide search kept every formula it found until memory ran out: it stops at its limit
// (here a small one), shows the rows it kept, and says why the list ends there. The next search
// shows its own rows and says nothing.
TEST(CompositionWindow, AWideSearchStopsAtItsLimitAndSaysWhy) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    Shown d(nullptr);
    typeSearch(d, "500", "50000", {"40", "0", "80", "0", "10", "0", "15", "8", "8", "8", "8", "8", "8", "8"});
    const calculators::CompositionSearch& search = d.dlg->session().search();
    d.dlg->session().search().m_hitLimit = 5000;
    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 5000);
    EXPECT_EQ(d.cell(4999, 0), search.m_list.back().formula);
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), "5000 (Stopped)");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Stopped at 5,000 formulas: narrow the element ranges or the tolerance");
    EXPECT_EQ(ui->messages[0].caption, "Elemental Composition");
    screenshot(d.dlg, "composition_stopped_at_limit");

    typeSearch(d, "138.0552", "10", {"30", "0", "50", "0", "5", "0", "10", "0", "0", "0", "0", "0", "0", "0"});
    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 7);
    EXPECT_EQ(d.dlg->counter(Dlg::kHitsId), "7");
    EXPECT_EQ(ui->messages.size(), 1u);
}

// "1368680 (Cancelled)" lost its ")": each counter holds the longest text it can show whole, within
// the window, however the window lays its rows out.
TEST(CompositionWindow, TheCountersHoldTheirLongestTextsWhole) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    Shown d(nullptr);
    const std::pair<int, const char*> longest[] = {{Dlg::kSearchedId, "9223372036854775807"},
                                                   {Dlg::kHitsId, "2147483647 (Cancelled)"}};
    for (const auto& [id, text] : longest) {
        auto& counter = *static_cast<wxStaticText*>(d.dlg->FindWindow(id));
        counter.SetLabel(text);
        d.dlg->Layout();
        pumpPending();
        EXPECT_GE(counter.GetSize().x, counter.GetTextExtent(text).x) << text;
        EXPECT_LE(counter.GetRect().GetRight(), d.dlg->GetClientSize().x) << text;
    }
    screenshot(d.dlg, "composition_longest_counters");
}

TEST(CompositionWindow, SavesCopiesPreviewsAndHandsAFormulaOver) {
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    MainWindow main;
    Shown d(nullptr);
    d.click(Dlg::kCalculateId);
    ui->files.push_back(dir.file("hits.CSV"));
    d.click(Dlg::kSaveAsId);
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_EQ(ui->fileChoices[0].initialName, "ElementalComposition Mass 138.0552");
    EXPECT_EQ(kestrum_test::readFile(dir.file("hits.CSV")),
              calculators::compositionCsvReport({"138.0552", "0", "10"}, d.dlg->shownRows()));
    ui->files.push_back(dir.file("none/hits.txt"));
    d.click(Dlg::kSaveAsId);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory\n" + dir.file("none/hits.txt") + ": No such file or directory");

    d.click(Dlg::kCopyId);
    const auto copied = kestrum_test::clipboardText();
    ASSERT_TRUE(copied.has_value());
    EXPECT_NE(copied->find("Possible Composition\t\tC:0-11 \t"), std::string::npos);
    EXPECT_NE(copied->find("Formula:      \tRDB:"), std::string::npos);

    wxFrame* preview = d.dlg->printer().ShowPreview(d.dlg, "Elemental Composition Listing Mass 138.0552");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(preview));
    screenshot(preview, "composition_print_preview");
    preview->Close(true);
    pumpPending();

    kestrum_test::doubleClickRow(d.dlg->list(), 0);
    EXPECT_EQ(profile.get().getString("ISO", "Formula", ""), "CH8N5O3");
    ASSERT_TRUE(pumpUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands, std::vector<int>{32809});
}

// A mass typed with a decimal comma, as German and French chemists write it, is the mass meant: read
// as its whole part it found CH2O4 and C4NO instead. The same in the C locale and a German one.
class CompositionWindowTyping : public ::testing::TestWithParam<const char*> {};
TEST_P(CompositionWindowTyping, AMassTypedWithADecimalCommaFindsItsFormula) {
    kestrum_test::ScopedLocale locale(GetParam());
    if (!locale.active()) GTEST_SKIP() << GetParam() << " is not installed";
    FreshTable fresh;
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    Shown d(nullptr);
    set(d, Dlg::kMassId, "78,0470");
    set(d, Dlg::kToleranceId, "5");
    d.click(Dlg::kCalculateId);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 2);
    EXPECT_EQ(d.cell(0, 0), "CH6N2O2");
    EXPECT_EQ(d.cell(1, 0), "C6H6");
    EXPECT_EQ(d.cell(1, 2), "78.046950");
    EXPECT_EQ(d.cell(1, 3), "0.050");
    screenshot(d.dlg, "composition_decimal_comma_" + kestrum_test::localeTag(GetParam()));

    // The report names the mass that was searched, one field of its CSV.
    ui->files.push_back(dir.file("benzene.csv"));
    d.click(Dlg::kSaveAsId);
    EXPECT_EQ(ui->fileChoices.at(0).initialName, "ElementalComposition Mass 78,0470");
    const std::string report = kestrum_test::readFile(dir.file("benzene.csv"));
    EXPECT_NE(report.find("\nMeasured Mass,78.0470\n"), std::string::npos) << report;

    // What was typed is kept as typed.
    d.click(Dlg::kExitId);
    EXPECT_EQ(profile.get().getString("Comp", "Mass", ""), "78,0470");
}
INSTANTIATE_TEST_SUITE_P(Locales, CompositionWindowTyping, ::testing::ValuesIn(kestrum_test::kTypingLocales),
                         kestrum_test::localeTestName);

// "%Relative Abundance" was cut in its header: its column took the width of "Exact mass" and eight
// blanks. Every header stands whole beside its margins and the sort arrow a click shows, and every
// column holds the widest of its texts.
TEST(ElementTableWindow, EveryColumnHoldsItsWholeHeaderWithTheSortArrowAndItsTexts) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ShownDialog<ELEMENT_DISPLAY> table(nullptr);
    kestrum::MyListCtrl& list = table.dlg->list();
    ASSERT_EQ(list.GetColumnCount(), 5);
    ASSERT_GT(list.GetItemCount(), 280);
    wxClientDC dc(&list);
    dc.SetFont(list.GetFont());
    // The header's margins on either side of its text and the arrow beside it, as the toolkit's
    // header draws them.
    constexpr int kMargins = 2 * 5, kArrow = 12;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list.GetColumn(c, column));
        const int header = dc.GetTextExtent(column.GetText()).x;
        EXPECT_GE(list.GetColumnWidth(c), header + kMargins + kArrow) << column.GetText();
        int widest = 0;
        for (int r = 0; r < list.GetItemCount(); ++r)
            widest = std::max(widest, dc.GetTextExtent(list.GetItemText(r, c)).x);
        EXPECT_GE(list.GetColumnWidth(c), widest + kMargins) << column.GetText();
    }
    table.clickHeader(3);
    EXPECT_EQ(list.GetSortIndicator(), 3);
    screenshot(table.dlg, "element_table_sorted_by_abundance");
}

TEST(ElementTableWindow, ListsTheFileBesideTheProgramAndAsksWhenItIsMissing) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    {
        ShownDialog<ELEMENT_DISPLAY> table(nullptr);
        EXPECT_EQ(table.dlg->GetTitle(), "Elemental composition and isotopic abundances");
        EXPECT_GT(table.dlg->list().GetItemCount(), 280);
        EXPECT_FALSE(table.dlg->infoLines().empty());
        EXPECT_EQ(table.cell(0, 1), "H");
        EXPECT_EQ(table.cell(0, 2), " 1.007825");
        screenshot(table.dlg, "element_table");
    }
    kestrum_test::TempDir empty, elsewhere;
    const std::string chosen = elsewhere.write("my elements.txt", "; one\n; two\n; three\n1 H 1.007825 99.9885 1\n");
    const std::string previous = ELEMENT_DISPLAY::programFolder();
    ELEMENT_DISPLAY::programFolder() = empty.str();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(empty.str());
    ui->files.push_back(chosen);
    {
        ShownDialog<ELEMENT_DISPLAY> table(nullptr);
        ASSERT_EQ(ui->fileChoices.size(), 1u);
        EXPECT_EQ(table.dlg->infoLines(), std::vector<std::string>{"; one"});
        ASSERT_EQ(table.dlg->list().GetItemCount(), 1);
        EXPECT_EQ(table.dlg->file(), chosen);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(empty.str()));
    }
    {
        ShownDialog<ELEMENT_DISPLAY> cancelled(nullptr);  // no answer left: the choice is cancelled
        EXPECT_TRUE(cancelled.dlg->infoLines().empty());
        EXPECT_EQ(cancelled.dlg->list().GetItemCount(), 0);
    }
    std::filesystem::current_path(cwd);
    ELEMENT_DISPLAY::programFolder() = previous;
}
