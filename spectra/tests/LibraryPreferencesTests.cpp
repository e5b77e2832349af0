// The library search preferences: the settings it loads and stores, and the NIST library list
// built from the set's NIST slot, on the scripted NIST engine.
#include "spectra/LibraryPreferences.h"

#include <filesystem>

#include "nistsearch/ScriptedNistEngine.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/tests/LibraryTestSupport.h"

using library_testing::LibraryFixture;

namespace {

class LibraryPreferencesTest : public LibraryFixture {
protected:
    /// A NIST main library MSSEARCH/mainlib with its replicate library beside it, in `slot`.
    std::string openNist(All_Libraries& set, int slot) {
        open(set, slot, "Nist main", library_testing::nistFolders(dir, engine.get(), "MSSEARCH", 300, 100));
        engine->clearCalls();
        return dir.file("MSSEARCH");
    }
    std::vector<std::string> attaches() { return engine->summaries(NistOp::Attach); }

    ScopedScriptedNistEngine engine;
};

TEST_F(LibraryPreferencesTest, ListsTheMainAndReplicateFoldersOfTheNistSlot) {
    All_Libraries set;
    const std::string root = openNist(set, 3);
    NistLibraryList list(set);
    ASSERT_TRUE(list.hasNistLibrary());
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.rows()[0].folder, root + "/mainlib");
    EXPECT_EQ(list.rows()[0].library, "NIST");
    EXPECT_EQ(list.rows()[0].entries, 300);
    EXPECT_EQ(list.rows()[1].folder, root + "/replib");
    EXPECT_EQ(list.rows()[1].library, "NIST");
    EXPECT_EQ(list.rows()[1].entries, 100);
    EXPECT_EQ(list.total(), 400);
    EXPECT_EQ(list.treeFolder(), root);
    list.SetChecked(1, false);
    EXPECT_EQ(list.total(), 300);
}

TEST_F(LibraryPreferencesTest, UserLibrariesBelowTheSelectedFolderAndChosenOnesAreCheckedRows) {
    All_Libraries set;
    const std::string root = openNist(set, 0);
    const std::string user = dir.mkdir("MSSEARCH/deep/work");
    dir.write("MSSEARCH/deep/work/User.Dbu", std::string_view("x"));
    engine->entryCounts[user + "/"] = 7;
    NistLibraryList list(set);
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows()[2].folder, user);
    EXPECT_EQ(list.rows()[2].library, "");
    EXPECT_TRUE(list.rows()[2].checked);
    EXPECT_EQ(list.total(), 407);
    EXPECT_EQ(list.AddUserLibraries(root), 0);  // listed once

    // A library chosen by file joins the list with its folder.
    const std::string other = dir.mkdir("other");
    engine->entryCounts[other + "/"] = 5;
    ui->files.push_back(other + "/USER.DBU");
    ASSERT_TRUE(list.SelectLibraries());
    EXPECT_EQ(ui->fileChoices.back().initialDir, root + "/replib");
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.rows()[3].folder, other);
    EXPECT_EQ(list.total(), 412);
    // OK: the NIST library searches the four, each as what it holds; the search list names each kind once.
    engine->libraryTypes[user] = 2;
    engine->libraryTypes[other] = 2;
    list.Apply();
    EXPECT_EQ(attaches(), std::vector<std::string>{"Attach libs=4 folders=" + root + "/mainlib/\r" + root + "/replib/\r" + user +
                                                   "/\r" + other + "/ types=1,4,2,2 work=" + root + "/mainlib/ list=1,4,2"});
    EXPECT_EQ(set.slots[0]->entryCount, 412);
    EXPECT_EQ(set.totalEntries, 412);
}

// What OK confirms is kept: a chosen library and the checks come back when the list is made again,
// and the NIST library opened at the next start searches them; the browse searches the added
// library too, only the replicate spectra stay out of it.
TEST_F(LibraryPreferencesTest, WhatOkConfirmsIsKeptForTheNextOpeningTheNextStartAndTheBrowse) {
    std::string root;
    const std::string other = dir.mkdir("other");
    engine->entryCounts[other + "/"] = 5;
    engine->libraryTypes[other] = 2;
    {
        All_Libraries set;
        root = openNist(set, 0);
        NistLibraryList list(set);
        ASSERT_TRUE(list.AddChosenLibrary(other + "/USER.DBU"));
        list.SetChecked(1, false);  // the replicate library left out
        list.Apply();
        NistLibraryList reopened(set);
        ASSERT_EQ(reopened.rows().size(), 3u);
        EXPECT_EQ(reopened.rows()[2].folder, other);
        EXPECT_TRUE(reopened.rows()[2].checked);
        EXPECT_FALSE(reopened.rows()[1].checked);
        EXPECT_EQ(reopened.total(), 305);
        // Cancel keeps nothing: a row checked in a list that is never applied stays unchecked.
        reopened.SetChecked(1, true);
    }
    engine->clearCalls();
    All_Libraries restarted;
    open(restarted, 0, "Nist main", root + "/mainlib/NIST.DB");
    EXPECT_EQ(attaches(), std::vector<std::string>{"Attach libs=2 folders=" + root + "/mainlib/\r" + other +
                                                   "/ types=1,2 work=" + root + "/mainlib/ list=1,2"});
    EXPECT_EQ(restarted.slots[0]->entryCount, 305);
    EXPECT_FALSE(NistLibraryList(restarted).rows()[1].checked);
    engine->clearCalls();
    TheBrowserQuery.Weight = "78";
    restarted.slots[0]->SearchMolWeight(0, 0);
    const auto weights = engine->summaries(NistOp::WeightSearch);
    ASSERT_EQ(weights.size(), 1u);
    EXPECT_NE(weights[0].find("list=1,2"), std::string::npos) << weights[0];
}

TEST_F(LibraryPreferencesTest, SeventeenCheckedRowsStopAtSixteen) {
    All_Libraries set;
    openNist(set, 3);
    NistLibraryList list(set);
    for (int i = 0; i < 15; ++i) {
        const std::string folder = "/l" + std::to_string(i);
        engine->libraryTypes[folder] = 2;
        ASSERT_TRUE(list.AddChosenLibrary(folder + "/USER.DBU"));
    }
    ASSERT_EQ(list.rows().size(), 17u);
    const std::string work(TheNistRecords.workFolder);
    list.Apply();
    EXPECT_TRUE(ui->sawMessageContaining("16 libraries is the limit"));
    EXPECT_EQ(std::string(TheNistRecords.workFolder), work);
    EXPECT_EQ(list.selectedTypes().size(), 16u);
    // The NIST library is attached again with the sixteen, through its own request.
    ASSERT_EQ(attaches().size(), 1u);
    EXPECT_NE(attaches()[0].find("libs=16 "), std::string::npos) << attaches()[0];
    EXPECT_EQ(attaches()[0].find("/l14/"), std::string::npos) << "the seventeenth stays out";
    EXPECT_EQ(TheNistRecords.request.searchList, TheNistRecords.searchList);
    EXPECT_EQ(TheNistRecords.request.messageCallback, &NistLibraryMessage);
}

TEST_F(LibraryPreferencesTest, TheSelectedFoldersTextStopsAtItsLimit) {
    All_Libraries set;
    openNist(set, 3);
    NistLibraryList list(set);
    for (int i = 0; i < 6; ++i) list.AddChosenLibrary("/" + std::string(60, char('a' + i)) + "/USER.DBU");
    list.Apply();
    EXPECT_LE(list.selectedText().size(), NistLibraryList::kMostPathText);
    EXPECT_LT(list.selectedTypes().size(), 8u);
}

TEST_F(LibraryPreferencesTest, NothingIsAttachedWithoutALiveNistLibrary) {
    {
        All_Libraries set;  // none was ever created
        NistLibraryList list(set);
        EXPECT_FALSE(list.hasNistLibrary());
        EXPECT_TRUE(list.rows().empty());
        list.Apply();
        EXPECT_TRUE(attaches().empty());
    }
    All_Libraries set;
    openNist(set, 2);
    set.RemoveLibrary(2);
    NistLibraryList list(set);
    EXPECT_TRUE(list.rows().empty());
    list.Apply();
    EXPECT_TRUE(attaches().empty());
}

TEST_F(LibraryPreferencesTest, ClosingOnAFreshProfileKeepsTheSetsThresholds) {
    LibraryPreferenceSettings::Load().Store();
    auto& p = settings.get();
    EXPECT_EQ(p.getString("SearchDlg", "minScore", ""), "80");
    EXPECT_EQ(p.getString("SearchDlg", "minVariation", ""), "20");
    EXPECT_EQ(p.getString("SearchDlg", "PercentPeaks", ""), "80");
    EXPECT_EQ(p.getString("SearchDlg", "nopeaksToMatch", ""), "2");
    EXPECT_EQ(TheSearchSettings.minScore.view(), "80");
    EXPECT_EQ(TheSearchSettings.minVariation.view(), "20");
    EXPECT_EQ(TheSearchSettings.PercentPeaks.view(), "80");
    EXPECT_EQ(TheSearchSettings.nopeaksToMatch.view(), "2");
    // A new library set reads the same thresholds back.
    All_Libraries set;
    EXPECT_EQ(TheSearchSettings.minScore.view(), "80");
    EXPECT_EQ(p.getInt("SearchDlg", "SwitchCheck", -1), 1);
    EXPECT_EQ(p.getInt("SearchDlg", "AppendRadio", -1), 1);
}

// Closing the preferences unchanged (Cancel stores what they loaded) leaves the options the NIST
// search sends as they were: on a fresh profile (the identity search over every mass, never the
// quick search the dialog's own letters would choose), and on profiles holding only some keys.
struct UnchangedCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;
};
class PreferencesClosedUnchanged : public LibraryPreferencesTest, public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(PreferencesClosedUnchanged, LeaveTheNistSearchOptionsAsTheyWere) {
    All_Libraries set;
    openNist(set, 0);
    for (const auto& [key, value] : GetParam().keys) settings.get().write("SearchDlg", key, value);
    TheSearchSpectrum[0] = {78, 999};
    const auto sent = [&] {
        engine->clearCalls();
        set.slots[0]->PreSearch();
        const auto calls = engine->calls;
        EXPECT_EQ(calls.size(), 1u);
        const NistSearchOptions o = calls.empty() || !calls[0].options ? NistSearchOptions{} : *calls[0].options;
        return std::vector<int>{o.searchMode, o.userMolWeight, o.reverse, o.minMass, o.maxMass, o.minAbundance};
    };
    const std::vector<int> before = sent();
    LibraryPreferenceSettings::Load().Store();
    EXPECT_EQ(sent(), before);
    LibraryPreferenceSettings::Load().Store();  // and again, from what the first close wrote
    EXPECT_EQ(sent(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, PreferencesClosedUnchanged,
    ::testing::Values(UnchangedCase{"Fresh", {}},
                      UnchangedCase{"OnlyTheNumbers", {{"search_mode", "80"}, {"NIST_max_mass", "700"}, {"NIST_min_mass", "45"}}},
                      UnchangedCase{"AsTheDialogWritesThem",
                                    {{"L", "1"}, {"search_mode", "76"}, {"User_mw_NIST", "128"}, {"NIST_user_mw", "128"},
                                     {"reverse", "1"}, {"MinAbund_NIST", "5"}, {"NIST_min_abund", "5"}}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(LibraryPreferencesTest, AFreshProfileShowsTheIdentitySearchOverEveryMass) {
    const auto s = LibraryPreferenceSettings::Load();
    EXPECT_EQ(s.searchType, 'I');
    EXPECT_FALSE(s.reverse);
    EXPECT_EQ((std::vector<std::string>{s.userMolWeight, s.minMass, s.maxMass, s.minAbundance}),
              (std::vector<std::string>{"1", "1", "-1", "1"}));
}

TEST_F(LibraryPreferencesTest, StoresTheNistOptionsWithTheirWholeNumberTwins) {
    auto s = LibraryPreferenceSettings::Load();
    s.searchType = 'L';
    s.reverse = true;
    s.minAbundance = "abc";
    s.userMolWeight = "128";
    s.Store();
    auto& p = settings.get();
    EXPECT_EQ(p.getInt("SearchDlg", "search_mode", -1), 76);
    for (const char* t = "QIPSH"; *t; ++t) EXPECT_EQ(p.getInt("SearchDlg", std::string(1, *t), -1), 0) << *t;
    EXPECT_EQ(p.getInt("SearchDlg", "L", -1), 1);
    EXPECT_EQ(p.getInt("SearchDlg", "reverse", -1), 1);
    EXPECT_EQ(p.getInt("SearchDlg", "normal", -1), 0);
    EXPECT_EQ(p.getString("SearchDlg", "MinAbund_NIST", ""), "abc");
    EXPECT_EQ(p.getInt("SearchDlg", "NIST_min_abund", -1), 0);
    EXPECT_EQ(p.getInt("SearchDlg", "NIST_user_mw", -1), 128);
    const auto again = LibraryPreferenceSettings::Load();
    EXPECT_EQ(again.searchType, 'L');
    EXPECT_TRUE(again.reverse);
    EXPECT_EQ(again.minAbundance, "abc");
}

}  // namespace
