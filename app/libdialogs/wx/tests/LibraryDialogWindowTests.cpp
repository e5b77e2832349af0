// The library dialogs on the screen, each over a set with ChemStation libraries: the selection
// dialog choosing a library, the preferences with their NIST list and folder tree, the browser's
// weight search and the search listing's buttons, double click and copy.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/CommandIds.h"
#include "app/dirtree/wx/CDirTreeCtrl.h"
#include "app/libdialogs/wx/GeneralList.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/libdialogs/wx/LibrarySelect.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/core/LibSpectrumDoc.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/tests/LibraryTestSupport.h"

#include <tuple>

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::ShownDialog;

std::string label(wxWindow* dlg, int id) {
    wxWindow* w = dlg->FindWindow(id);
    if (auto* text = dynamic_cast<wxStaticText*>(w)) return text->GetLabel().utf8_string();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) return edit->GetValue().utf8_string();
    return "<no control " + std::to_string(id) + ">";
}

/// The main window as the dialogs see it: the commands sent to it, with the hit cursor at each.
struct CommandSink {
    CommandSink() {
        frame = new wxFrame(nullptr, wxID_ANY, "KestrumVS2020", wxPoint(0, 0), wxSize(300, 200));
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { received.emplace_back(e.GetId(), TheNextHit); });
        wxTheApp->SetTopWindow(frame);
    }
    ~CommandSink() {
        wxTheApp->SetTopWindow(nullptr);
        frame->Destroy();
        pumpPending();
    }
    wxFrame* frame;
    std::vector<std::pair<int, int>> received;
};

class LibraryDialogWindow : public library_testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        open(set, 0, "HP", chemStation("MAIN.L", 20));
    }
    All_Libraries set;
};

}  // namespace

TEST_F(LibraryDialogWindow, SelectionShowsTheSlotsAndTakesABrowsedLibrary) {
    using kestrum::LibrarySelect;
    const std::string second = chemStation("db/SECOND.L", 7, 3);
    ShownDialog<LibrarySelect> d(nullptr, set);
    EXPECT_EQ(d.dlg->GetTitle(), "Mass Spectral Library Selection");
    EXPECT_EQ(label(d.dlg, LibrarySelect::kPathIds[0]), set.paths[0].view());
    EXPECT_EQ(label(d.dlg, LibrarySelect::kCountIds[0]), "20");
    EXPECT_EQ(label(d.dlg, LibrarySelect::kTotalId), "20");

    ui->files.push_back(second + "/header.ind");
    d.click(LibrarySelect::kBrowseIds[2]);
    pumpPending();
    EXPECT_EQ(label(d.dlg, LibrarySelect::kPathIds[2]), second);
    EXPECT_EQ(label(d.dlg, LibrarySelect::kCountIds[2]), "7");
    EXPECT_EQ(label(d.dlg, LibrarySelect::kTotalId), "27");
    EXPECT_EQ(set.shortNames[2].view(), "SECOND");
    EXPECT_EQ(settings.get().getString("Chromatogram", "LastLibDir", ""), dir.file("db"));
    screenshot(d.dlg, "library_selection");

    // Emptying slot 0's edit and leaving it empties the slot.
    auto* edit = static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibrarySelect::kPathIds[0]));
    edit->ChangeValue("");
    d.dlg->OnSlotEditKillFocus(0);
    EXPECT_EQ(set.slots[0], nullptr);
    EXPECT_EQ(label(d.dlg, LibrarySelect::kCountIds[0]), "");
    EXPECT_EQ(label(d.dlg, LibrarySelect::kTotalId), "7");
    EXPECT_EQ(settings.get().getString("lib0", "Whichlibrary", ""), "None");
}

// A library in a folder named in Latin-1 shows its path readable; leaving the edit as shown keeps
// the library, where the path read back from the screen names no file.
TEST_F(LibraryDialogWindow, SelectionKeepsALibraryWhosePathIsNotUtf8WhenItsEditIsLeftAsShown) {
    using kestrum::LibrarySelect;
    open(set, 1, "HP", chemStation("Biblioth\xE8que/ONE.L", 5));
    ShownDialog<LibrarySelect> d(nullptr, set);
    EXPECT_EQ(label(d.dlg, LibrarySelect::kPathIds[1]), dir.file("Biblioth\xC3\xA8que/ONE.L"));
    d.dlg->OnSlotEditKillFocus(1);
    EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
    ASSERT_NE(set.slots[1], nullptr);
    EXPECT_EQ(set.paths[1].view(), dir.file("Biblioth\xE8que/ONE.L"));
    EXPECT_EQ(label(d.dlg, LibrarySelect::kTotalId), "25");
}

TEST_F(LibraryDialogWindow, PreferencesListTheNistFoldersAndSelectTheirFolderInTheTree) {
    using kestrum::LibraryPrefDlg;
    ScopedScriptedNistEngine engine;
    open(set, 3, "Nist main", library_testing::nistFolders(dir, engine.get(), "MSSEARCH", 300, 100));
    const std::string root = dir.file("MSSEARCH");
    engine->clearCalls();
    {
        ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
        EXPECT_EQ(d.dlg->GetTitle(), "Library Search Preferences");
        wxListCtrl& rows = d.dlg->listControl();  // the sortable list
        ASSERT_EQ(rows.GetItemCount(), 2);
        EXPECT_EQ(rows.GetItemText(0, 0).utf8_string(), root + "/mainlib");
        EXPECT_EQ(rows.GetItemText(1, 0).utf8_string(), root + "/replib");
        EXPECT_EQ(rows.GetItemText(1, 2).utf8_string(), "100");
        EXPECT_TRUE(rows.IsItemChecked(0));
        EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kTotalId), "400");
        EXPECT_EQ(d.dlg->tree().GetSelectedPath(), root);
        EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kMinScoreId), "80");
        screenshot(d.dlg, "library_preferences");

        // The list's own check event keeps the total.
        rows.CheckItem(1, false);
        pumpPending();
        EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kTotalId), "300");
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMinAbundanceId))->ChangeValue("abc");
        d.click(wxID_OK);
        EXPECT_EQ(engine->summaries(NistOp::Attach).size(), 1u);
        EXPECT_EQ(TheNistRecords.searchList[0], 1);
        EXPECT_EQ(TheNistRecords.searchList[1], 0);
    }
    // Closed: what it showed is stored.
    EXPECT_EQ(settings.get().getString("SearchDlg", "minScore", ""), "80");
    EXPECT_EQ(settings.get().getString("SearchDlg", "MinAbund_NIST", ""), "abc");
    EXPECT_EQ(settings.get().getInt("SearchDlg", "NIST_min_abund", -1), 0);
}

// The NIST masses are whole numbers: one typed with a decimal comma keeps its whole part, as one typed
// with a point does, its text kept as typed. The same in the C locale and a German one.
class LibraryPreferencesTyping : public LibraryDialogWindow, public ::testing::WithParamInterface<const char*> {};
TEST_P(LibraryPreferencesTyping, AMassTypedWithADecimalCommaIsStoredAsItsWholeNumber) {
    using kestrum::LibraryPrefDlg;
    kestrum_test::ScopedLocale locale(GetParam());
    if (!locale.active()) GTEST_SKIP() << GetParam() << " is not installed";
    {
        ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMinMassId))->ChangeValue("45,5");
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMaxMassId))->ChangeValue("450.9");
        d.click(wxID_OK);
    }
    EXPECT_EQ(settings.get().getString("SearchDlg", "Min_Mass_NIST", ""), "45,5");
    EXPECT_EQ(settings.get().getInt("SearchDlg", "NIST_min_mass", -1), 45);
    EXPECT_EQ(settings.get().getInt("SearchDlg", "NIST_max_mass", -1), 450);
}
INSTANTIATE_TEST_SUITE_P(Locales, LibraryPreferencesTyping, ::testing::ValuesIn(kestrum_test::kTypingLocales),
                         kestrum_test::localeTestName);

// Cancel keeps nothing of what was edited: the settings written are those the dialog loaded.
TEST_F(LibraryDialogWindow, PreferencesCancelledWriteWhatTheyLoaded) {
    using kestrum::LibraryPrefDlg;
    settings.get().writeString("SearchDlg", "minScore", "80");
    settings.get().writeString("SearchDlg", "MinAbund_NIST", "5");
    {
        ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMinScoreId))->ChangeValue("55");
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMinAbundanceId))->ChangeValue("9");
        static_cast<wxRadioButton*>(d.dlg->FindWindow(LibraryPrefDlg::kReverseId))->SetValue(true);
        screenshot(d.dlg, "library_preferences_edited_then_cancelled");
        d.click(wxID_CANCEL);
        pumpPending();
        EXPECT_FALSE(d.dlg->IsShown());
    }
    EXPECT_EQ(settings.get().getString("SearchDlg", "minScore", ""), "80");
    EXPECT_EQ(TheSearchSettings.minScore.view(), "80");
    EXPECT_EQ(settings.get().getString("SearchDlg", "MinAbund_NIST", ""), "5");
    EXPECT_EQ(settings.get().getInt("SearchDlg", "reverse", -1), 0);
    // OK keeps the edit.
    {
        ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
        EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kMinScoreId), "80");
        static_cast<wxTextCtrl*>(d.dlg->FindWindow(LibraryPrefDlg::kMinScoreId))->ChangeValue("55");
        d.click(wxID_OK);
    }
    EXPECT_EQ(settings.get().getString("SearchDlg", "minScore", ""), "55");
    EXPECT_EQ(TheSearchSettings.minScore.view(), "55");
}

// A user library in a folder named in Windows-1252 (unpacked from a Windows archive): the folder
// tree opens down to it, shown readable, and Add User adds the library by its folder's own bytes.
TEST_F(LibraryDialogWindow, ThePreferencesTreeOpensAndAddsAUserLibraryInAFolderNamedInWindows1252) {
    using kestrum::LibraryPrefDlg;
    ScopedScriptedNistEngine engine;
    open(set, 3, "Nist main", library_testing::nistFolders(dir, engine.get(), "MSSEARCH", 300, 100));
    const std::string root = dir.file("MSSEARCH");
    dir.write("MSSEARCH/biblioth\xE8que/USER.DBU", std::string("a user library"));
    engine->entryCounts[root + "/biblioth\xE8que/"] = 200;
    ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
    CDirTreeCtrl& tree = d.dlg->tree();
    const wxTreeItemId folder = tree.GetSelection();
    ASSERT_EQ(tree.GetSelectedPath(), root);
    tree.Expand(folder);   // as a click on its expander
    wxTreeItemId latin;
    wxTreeItemIdValue cookie;
    for (auto c = tree.GetFirstChild(folder, cookie); c.IsOk(); c = tree.GetNextChild(folder, cookie))
        if (tree.GetItemText(c).utf8_string() == "biblioth\xC3\xA8que") latin = c;
    ASSERT_TRUE(latin.IsOk()) << "the folder is listed, readable";
    tree.SelectItem(latin);
    pumpPending();
    EXPECT_EQ(tree.GetSelectedPath(), root + "/biblioth\xE8que");
    d.click(LibraryPrefDlg::kAddUserId);
    wxListCtrl& rows = d.dlg->listControl();
    ASSERT_EQ(rows.GetItemCount(), 3);
    EXPECT_EQ(rows.GetItemText(2, 0).utf8_string(), root + "/biblioth\xC3\xA8que");
    EXPECT_EQ(rows.GetItemText(2, 2).utf8_string(), "200");
    EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kTotalId), "600");
    screenshot(d.dlg, "library_preferences_windows1252_folder");
}

// The NIST library list is the sortable list: a click on a column's header sorts it by that column
// (again: the other way), the checks move with their libraries, and OK selects the libraries
// checked whatever order the list shows them in.
TEST_F(LibraryDialogWindow, ThePreferencesNistListSortsByEachColumn) {
    using kestrum::LibraryPrefDlg;
    ScopedScriptedNistEngine engine;
    open(set, 3, "Nist main", library_testing::nistFolders(dir, engine.get(), "MSSEARCH", 300, 100));
    const std::string root = dir.file("MSSEARCH");
    dir.write("MSSEARCH/mine/USER.DBU", std::string("a user library"));
    engine->entryCounts[root + "/mine/"] = 200;
    ShownDialog<LibraryPrefDlg> d(nullptr, set, 0);
    kestrum::MyListCtrl& rows = d.dlg->listControl();
    d.click(LibraryPrefDlg::kAddUserId);
    ASSERT_EQ(rows.GetItemCount(), 3);
    rows.CheckItem(1, false);  // the replicate library
    pumpPending();
    EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kTotalId), "500");
    const auto clickHeader = [&](int column) {
        wxListEvent e(wxEVT_LIST_COL_CLICK, rows.GetId());
        e.SetColumn(column);
        e.SetEventObject(&rows);
        rows.GetEventHandler()->ProcessEvent(e);
        pumpPending();
    };
    const auto column = [&](int c) {
        std::vector<std::string> out;
        for (int r = 0; r < rows.GetItemCount(); ++r) out.push_back(rows.GetItemText(r, c).utf8_string());
        return out;
    };
    const auto checks = [&] {
        std::vector<bool> out;
        for (int r = 0; r < rows.GetItemCount(); ++r) out.push_back(rows.IsItemChecked(r));
        return out;
    };

    clickHeader(2);  // the entries, ascending
    EXPECT_EQ(column(2), (std::vector<std::string>{"100", "200", "300"}));
    EXPECT_EQ(column(0), (std::vector<std::string>{root + "/replib", root + "/mine", root + "/mainlib"}));
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(rows.GetSortIndicator(), 2);
    EXPECT_TRUE(rows.IsAscendingSortIndicator());
    screenshot(d.dlg, "library_preferences_sorted_by_entries");
    clickHeader(2);  // and the other way
    EXPECT_EQ(column(2), (std::vector<std::string>{"300", "200", "100"}));
    EXPECT_EQ(checks(), (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(rows.IsAscendingSortIndicator());
    // The paths sort as integers and the names as numbers, as the list always sorted them: every
    // row keeps its cells and its check.
    for (const int c : {0, 1}) {
        clickHeader(c);
        EXPECT_EQ(rows.GetSortIndicator(), c);
        for (int r = 0; r < 3; ++r) {
            const std::string path = rows.GetItemText(r, 0).utf8_string();
            EXPECT_EQ(rows.IsItemChecked(r), path != root + "/replib") << path;
            EXPECT_EQ(rows.GetItemText(r, 2).utf8_string(), path == root + "/mainlib" ? "300" : path == root + "/mine" ? "200" : "100");
        }
    }
    // Unchecking the shown row of the user library unchecks that library.
    clickHeader(2);
    ASSERT_EQ(column(0)[1], root + "/mine");
    rows.CheckItem(1, false);
    pumpPending();
    EXPECT_EQ(label(d.dlg, LibraryPrefDlg::kTotalId), "300");
    d.click(wxID_OK);
    EXPECT_EQ(TheNistRecords.searchList[0], 1);  // main
    EXPECT_EQ(TheNistRecords.searchList[1], 0);  // replicate
    EXPECT_EQ(TheNistRecords.searchList[2], 0);  // mine
}

TEST_F(LibraryDialogWindow, TheBrowsersWeightSearchFillsItsCounts) {
    using kestrum::SearchDlg;
    spectra_testing::ChemStationLibraryBuilder b;
    for (auto e : spectra_testing::ChemStationLibraryBuilder::generate(6, 5)) {
        e.molWeightMilli = 78000;
        b.add(e);
    }
    open(set, 1, "HP", chemStation("SIX.L", b));
    ShownDialog<SearchDlg> d(nullptr, set);
    EXPECT_EQ(d.dlg->GetTitle(), "Browse Mass Spectral Library");
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstEntriesId + 1), "6");
    auto* library = static_cast<wxComboBox*>(d.dlg->FindWindow(SearchDlg::kLibraryId));
    EXPECT_EQ(library->GetValue(), "MAIN");
    static_cast<wxCheckBox*>(d.dlg->FindWindow(SearchDlg::kCheckIds[BrowserSettings::kWeight]))->SetValue(true);
    static_cast<wxTextCtrl*>(d.dlg->FindWindow(SearchDlg::kQueryIds[BrowserSettings::kWeight]))->ChangeValue("78");
    d.click(SearchDlg::kClearId);
    d.click(SearchDlg::kSearchId);
    pumpPending();
    const int main78 = static_cast<int>(set.slots[0]->hitCount);
    EXPECT_EQ(label(d.dlg, SearchDlg::kResultIds[BrowserSettings::kWeight]), std::to_string(main78 + 6));
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstHitsId + 1), "6");
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstHitsId), std::to_string(main78));
    screenshot(d.dlg, "library_browser_weight_search");
    d.click(SearchDlg::kDoneId);
    EXPECT_FALSE(d.dlg->IsShown());
    EXPECT_EQ(settings.get().getString("SearchDlg", "Weight", ""), "78");
}

// A name that finds nothing leaves the libraries without hits; the next search, without Clear,
// looks at the whole libraries again, and Clear empties the result texts.
TEST_F(LibraryDialogWindow, TheBrowsersSearchAfterOneThatFoundNothingFindsItsHits) {
    using kestrum::SearchDlg;
    ShownDialog<SearchDlg> d(nullptr, set);
    auto check = [&](int criterion, bool on) {
        static_cast<wxCheckBox*>(d.dlg->FindWindow(SearchDlg::kCheckIds[criterion]))->SetValue(on);
    };
    auto query = [&](int criterion) {
        return static_cast<wxTextCtrl*>(d.dlg->FindWindow(SearchDlg::kQueryIds[criterion]));
    };
    for (int c = 0; c < BrowserSettings::kCriteria; ++c) check(c, c == BrowserSettings::kName);
    query(BrowserSettings::kName)->ChangeValue("No such compound");
    d.click(SearchDlg::kSearchId);
    pumpPending();
    EXPECT_EQ(label(d.dlg, SearchDlg::kResultIds[BrowserSettings::kName]), "0");
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstHitsId), "0");
    query(BrowserSettings::kName)->ChangeValue("Compound 1");  // 1 and 10 to 19 of the 20
    d.click(SearchDlg::kSearchId);
    pumpPending();
    EXPECT_EQ(label(d.dlg, SearchDlg::kResultIds[BrowserSettings::kName]), "11");
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstHitsId), "11");
    screenshot(d.dlg, "library_browser_search_after_nothing");
    d.click(SearchDlg::kClearId);
    pumpPending();
    EXPECT_EQ(label(d.dlg, SearchDlg::kResultIds[BrowserSettings::kName]), "");
    EXPECT_EQ(label(d.dlg, SearchDlg::kFirstHitsId), "0");
    EXPECT_EQ(query(BrowserSettings::kName)->GetValue(), "Compound 1");  // the criteria typed stay
    d.click(SearchDlg::kDoneId);
}

TEST_F(LibraryDialogWindow, TheListingOpensCopiesAndClearsHits) {
    using kestrum::GeneralList;
    CommandSink main;
    // Every entry of the library, by a weight range that holds them all.
    TheBrowserQuery.Weight = "1-2000";
    set.ResetHits();
    set.slots[0]->SearchMolWeight(0, 0);
    set.totalHits = static_cast<int>(set.slots[0]->hitCount);
    ASSERT_EQ(set.totalHits, 20);
    ShownDialog<GeneralList> d(main.frame, set);
    EXPECT_EQ(d.dlg->GetTitle(), "Library Listing");
    kestrum::MyListCtrl& list = d.dlg->list();
    ASSERT_EQ(list.GetItemCount(), 20);
    EXPECT_EQ(d.cell(4, 1), "5");
    EXPECT_EQ(d.cell(4, 0), "MAIN: 4");
    EXPECT_EQ(list.GetColumnCount(), 5);
    screenshot(d.dlg, "library_listing");

    // Spectra with 15 rows selected: 12 windows, each asked for with the cursor at its row's hit.
    for (long r = 0; r < 15; ++r) list.SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    d.click(kestrum::MyGeneralListCtrl::kButton1Id);
    ASSERT_EQ(main.received.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(main.received[static_cast<std::size_t>(i)], std::make_pair(cmd::ID_BROWSER_PLOT, i));
    main.received.clear();

    // A double click asks for the row's hit.
    for (long r = 0; r < 15; ++r) list.SetItemState(r, 0, wxLIST_STATE_SELECTED);
    kestrum_test::doubleClickRow(list, 6);
    ASSERT_TRUE(pumpUntil([&] { return !main.received.empty(); }));
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_EQ(main.received[0], std::make_pair(cmd::ID_BROWSER_PLOT, 6));

    // A right click copies the formula (Yes) or the name (No).
    ui->answers = {platform::MsgAnswer::Yes};
    d.dlg->OnListRightClick();
    EXPECT_EQ(kestrum_test::clipboardText(), d.cell(6, 3));
    ui->answers = {platform::MsgAnswer::No};
    d.dlg->OnListRightClick();
    EXPECT_EQ(kestrum_test::clipboardText(), d.cell(6, 4));

    // Clear with a selection removes those rows only; without one every hit goes.
    list.SetItemState(6, 0, wxLIST_STATE_SELECTED);
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list.SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ui->answers = {platform::MsgAnswer::Yes};
    d.click(kestrum::MyGeneralListCtrl::kButton2Id);
    EXPECT_EQ(list.GetItemCount(), 18);
    EXPECT_EQ(set.slots[0]->hitCount, 20u);
    for (long r = 0; r < list.GetItemCount(); ++r) list.SetItemState(r, 0, wxLIST_STATE_SELECTED);
    ui->answers = {platform::MsgAnswer::Yes};
    d.click(kestrum::MyGeneralListCtrl::kButton2Id);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(set.slots[0]->hitCount, 0u);
    EXPECT_EQ(set.totalHits, 0);
    screenshot(d.dlg, "library_listing_cleared");
}

// The user's way, the pointer's own right click with no click before it: the row under it is the
// one copied (the toolkit's list names no row for a right click while none is current).
TEST_F(LibraryDialogWindow, ARightClickOfThePointerCopiesTheRowUnderItOnAListingJustOpened) {
    using kestrum::GeneralList;
    TheBrowserQuery.Weight = "1-2000";
    set.ResetHits();
    set.slots[0]->SearchMolWeight(0, 0);
    set.totalHits = static_cast<int>(set.slots[0]->hitCount);
    ShownDialog<GeneralList> d(nullptr, set);
    ASSERT_GT(d.dlg->list().GetItemCount(), 4);
    d.dlg->Raise();
    // Yes copies the formula, No the name.
    for (const auto& [row, answer, column] :
         {std::tuple{3L, platform::MsgAnswer::Yes, 3}, std::tuple{1L, platform::MsgAnswer::No, 4}}) {
        ui->answers = {answer};
        const std::size_t asked = ui->messages.size();
        kestrum_test::pointerRightClickRow(d.dlg->list(), row, [&] { return ui->messages.size() > asked; });
        EXPECT_EQ(kestrum_test::clipboardText(), d.cell(static_cast<int>(row), column)) << "row " << row;
    }
}

TEST_F(LibraryDialogWindow, TheListingCopiesALongNameWhole) {
    using kestrum::GeneralList;
    // 130 'é' in the library's code page: the listing shows 128 of them, 256 bytes as UTF-8.
    spectra_testing::ChemStationLibraryBuilder b;
    b.add({std::string(130, '\xE9'), "C6H6", "", "", 71432, 78000, {{51, 300}, {78, 1000}}});
    set.RemoveLibrary(0);
    open(set, 0, "HP", chemStation("ACCENT.L", b));
    TheBrowserQuery.Weight = "78";
    set.ResetHits();
    set.slots[0]->SearchMolWeight(0, 0);
    set.totalHits = static_cast<int>(set.slots[0]->hitCount);
    ShownDialog<GeneralList> d(nullptr, set);
    ASSERT_EQ(d.dlg->list().GetItemCount(), 1);
    d.dlg->list().SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ui->answers = {platform::MsgAnswer::No};
    d.dlg->OnListRightClick();
    std::string expected;
    for (int i = 0; i < 128; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(kestrum_test::clipboardText(), expected);
    EXPECT_EQ(ui->messages.back().text, "Copy Formula");
    EXPECT_EQ(ui->messages.back().caption, "else copy Name");
}
