/*
 * Runs NIST_LIBRARY_DLL against a scripted engine and checks both the calls the engine receives
 * and what the library makes of its answers. A test queues engine answers, puts the query into
 * globals such as TheBrowserQuery and TheSearchSpectrum, calls a search, and then looks at the
 * library's hit list and TheNistRecords. The fetch tests go one step further: FetchHit turns a hit
 * into the global TheEntryHeader. Answers must be queued, and settings written, before the call
 * that uses them, because construction also talks to the engine. Much of the checking concerns
 * limits: counts that exceed a buffer, failed calls that could leave old hits behind, and the
 * search list that must be restored after a narrowed search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/NIST_LIBRARY_DLL.h"

namespace {

using Calls = std::vector<std::string>;

// The final folder mainlib makes the library attach a replib folder beside it, which is why full
// searches on this path show list=1,4.
constexpr const char* kMainPath = "/libs/mainlib/NIST.DB";

// Leaving count empty lets the ids speak for themselves. Giving it separately scripts an engine
// that reports more hits than it wrote, as with three ids and a count of 5000.
NistScriptedAnswer hitsAnswer(std::vector<std::int32_t> ids, std::optional<std::int32_t> count = std::nullopt) {
    NistScriptedAnswer a;
    a.ids = std::move(ids);
    a.count = count;
    return a;
}

// Sets just the result code and supplies no ids, so hits still present after the call must come
// from an earlier search.
NistScriptedAnswer failure(std::int32_t code = -1) {
    NistScriptedAnswer a;
    a.resultCode = code;
    return a;
}

// A library whose hit list never grows.
class NoGrowthLibrary : public NIST_LIBRARY_DLL {
public:
    using NIST_LIBRARY_DLL::NIST_LIBRARY_DLL;
protected:
    // Reports failure without touching the list, so the capacity stays where it was and the caller
    // has to drop its count.
    int GrowHits() override { return -1; }
};

class NistLibrary : public ::testing::Test {
protected:
    // The search records are globals that outlive a test, so a query or option left by one test
    // would otherwise leak into the next.
    void SetUp() override { ResetSearchRecords(); }
    // Construction itself sends Attach and EntryCount calls. Clearing them here lets a test
    // compare summaries() with exactly the calls its own search made. Tests of construction
    // therefore build the library directly.
    std::unique_ptr<NIST_LIBRARY_DLL> open(std::string_view path = kMainPath) {
        auto lib = std::make_unique<NIST_LIBRARY_DLL>(path);
        engine->clearCalls();
        return lib;
    }
    // The hit list as a vector.
    static std::vector<std::int32_t> hitsOf(const LIBRARY& lib) {
        // The vector can be longer than the live list, so hitCount decides what belongs to the
        // result. It must not exceed hits.size(), or the end iterator would be invalid.
        return {lib.hits.begin(), lib.hits.begin() + static_cast<std::ptrdiff_t>(lib.hitCount)};
    }
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    // As fixture members, the settings, the user interface and the engine outlive a library local
    // to a test body, so the library is destroyed while they still exist.
    ScopedScriptedNistEngine engine;
};

}  // namespace

// ---- Construction ----

TEST_F(NistLibrary, AttachesBothLibrariesAndCountsTheirEntries) {
    // The two counts add up to 242000, which would give NIST11 if the sum chose the tag. The main
    // library's 230000 alone gives NIST08, so the test tells the two rules apart.
    engine->entryCounts["/libs/mainlib/"] = 230000;
    engine->entryCounts["/libs/replib/"] = 12000;
    NIST_LIBRARY_DLL lib(kMainPath);
    // Both folders travel in one string separated by a carriage return, with a type for each, and
    // the main folder doubles as the work folder.
    EXPECT_EQ(engine->summaries(), (Calls{"Attach libs=2 folders=/libs/mainlib/\r/libs/replib/ types=1,4 work=/libs/mainlib/ list=1,4",
                                          "EntryCount /libs/mainlib/", "EntryCount /libs/replib/"}));
    EXPECT_TRUE(engine->calls[0].callbackSet);
    EXPECT_EQ(lib.errorFlag, 0);
    EXPECT_EQ(lib.entryCount, 242000);
    EXPECT_EQ(lib.versionTag.view(), "NIST08");
    EXPECT_EQ(TheNistRecords.hitList.capacity, 400);
    EXPECT_EQ(TheNistRecords.request.hitInfo->synonymBytes, 4100);
}

TEST_F(NistLibrary, TheVersionTagFollowsTheMainLibrarysEntryCount) {
    // Each limit is tested on both sides and belongs to the lower tag: 160000 is still NIST98,
    // while 160001 is NIST05.
    const std::pair<int, const char*> cases[] = {{0, "NIST98"},       {160000, "NIST98"}, {160001, "NIST05"},
                                                 {220000, "NIST05"},  {220001, "NIST08"}, {240000, "NIST08"},
                                                 {240001, "NIST11"}};
    for (const auto& [count, tag] : cases) {
        engine->entryCounts["/libs/mainlib/"] = count;
        engine->entryCounts["/libs/replib/"] = 500000;  // the replicate library does not count
        EXPECT_EQ(NIST_LIBRARY_DLL(kMainPath).versionTag.view(), tag) << count;
    }
}

TEST_F(NistLibrary, ARefusedAttachGivesTheErrorFlagAndLetsTheLibrariesGo) {
    // Must be queued before Create, since the attach happens during construction.
    engine->queue(NistOp::Attach, failure());
    // Create hands back an object even when the attach is refused, so callers have to look at
    // errorFlag and cannot rely on a null pointer.
    auto lib = NIST_LIBRARY_DLL::Create(kMainPath);
    EXPECT_EQ(lib->errorFlag, 1);
    // After the refusal no EntryCount call follows, but the Detach is still sent for both
    // libraries.
    EXPECT_EQ(engine->summaries(),
              (Calls{"Attach libs=2 folders=/libs/mainlib/\r/libs/replib/ types=1,4 work=/libs/mainlib/ list=1,4", "Detach list=1,4"}));
}

TEST_F(NistLibrary, TheReplicateFolderReplacesOnlyAFinalMainlib) {
    // The last folder must be mainlib as a whole name, in whatever case, to be replaced. A longer
    // name such as mainlibrary does not match, and then the replicate folder is simply the main
    // folder. Backslashes become slashes, and the inserted name is lower case even beside MAINLIB.
    const std::pair<const char*, const char*> cases[] = {
        {"/libs/mainlib/NIST.DB", "/libs/replib/"},
        {"/data/maintenance/nist/mainlib/NIST.DB", "/data/maintenance/nist/replib/"},  // not at the first "main"
        {"C:\\NIST\\MSSEARCH\\MAINLIB\\NIST.DB", "C:/NIST/MSSEARCH/replib/"},
        {"/libs/userlib/USER.DBU", "/libs/userlib/"},
        {"/libs/mainlibrary/NIST.DB", "/libs/mainlibrary/"},
        {"/mainlib/NIST.DB", "/replib/"},
    };
    for (const auto& [path, replicate] : cases) {
        auto lib = open(path);
        EXPECT_EQ(lib->replicateFolder.view(), replicate) << path;
    }
    // The main folder keeps its own case; just the separators change.
    EXPECT_EQ(open("C:\\NIST\\MSSEARCH\\MAINLIB\\NIST.DB")->mainFolder.view(), "C:/NIST/MSSEARCH/MAINLIB/");
}

TEST_F(NistLibrary, FindsTheReplicateFolderOnDiskWhateverItsCase) {
    kestrum_test::TempDir dir;
    dir.write("NIST/MainLib/NIST.DB", std::string("x"));
    dir.mkdir("NIST/RepLib");
    // The path is given in lower case while the folders on disk are mixed. Both results must carry
    // the spelling found on disk, which matters on a file system that distinguishes case.
    auto lib = open(dir.file("nist/mainlib/nist.db"));
    EXPECT_EQ(lib->mainFolder.view(), dir.file("NIST/MainLib") + "/");
    EXPECT_EQ(lib->replicateFolder.view(), dir.file("NIST/RepLib") + "/");
}

// ---- Browse searches ----

TEST_F(NistLibrary, AWeightRangeSearchesEachWeightBelowItsUpperBound) {
    // The upper bound is exclusive, so 100-103 asks for 100, 101 and 102. A reversed range makes
    // no engine call and still counts as success, and a single weight is searched as it stands.
    const std::pair<const char*, Calls> cases[] = {
        {"100-103", {"WeightSearch q=100 list=1", "WeightSearch q=101 list=1", "WeightSearch q=102 list=1"}},
        {"103-100", {}},
        {"78", {"WeightSearch q=78 list=1"}},
    };
    for (const auto& [weight, calls] : cases) {
        auto lib = open();
        TheBrowserQuery.Weight = weight;
        EXPECT_EQ(lib->SearchMolWeight(0, 0), 0) << weight;
        EXPECT_EQ(engine->summaries(), calls) << weight;
        EXPECT_EQ(TheNistRecords.searchList[1], 4) << weight;  // both libraries again afterwards
    }
}

TEST_F(NistLibrary, AWeightRangeAppendsTheEntriesOfEveryWeight) {
    auto lib = open();
    // The answers are taken in order for weights 100, 101 and 102. The empty one in the middle
    // must neither end the range nor discard 5 and 6.
    engine->queue(NistOp::WeightSearch, hitsAnswer({5, 6}));
    engine->queue(NistOp::WeightSearch, hitsAnswer({}));
    engine->queue(NistOp::WeightSearch, hitsAnswer({9}));
    TheBrowserQuery.Weight = "100-103";
    lib->SearchMolWeight(0, 0);
    EXPECT_EQ(hitsOf(*lib), (std::vector<std::int32_t>{5, 6, 9}));
}

TEST_F(NistLibrary, ANameSearchThatKeepsFindingTenNamesStopsAt510) {
    auto lib = open();
    NistScriptedAnswer ten;
    ten.positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // This script never runs dry, so the search needs a stop of its own or it would loop forever.
    // One NameFirst and 50 NameNext calls with ten names each make 51 x 10 = 510 hits, and every
    // position costs one EntryAt call. That is also more than the 400 entries a new library starts
    // with.
    engine->always(NistOp::NameFirst, ten);
    engine->always(NistOp::NameNext, ten);
    TheBrowserQuery.Name = "benzene";
    EXPECT_EQ(lib->SearchNameFormula(1, 0), 0);
    EXPECT_EQ(lib->hitCount, 510u);
    EXPECT_EQ(lib->hits[0], 1);  // the entry the engine gives for position 0
    EXPECT_EQ(engine->summaries(NistOp::NameFirst), Calls{"NameFirst q=benzene list=1,4"});
    EXPECT_EQ(engine->summaries(NistOp::NameNext).size(), 50u);
    EXPECT_EQ(engine->summaries(NistOp::EntryAt).size(), 510u);
}

TEST_F(NistLibrary, ANameSearchKeepsTheHitsItFoundBefore) {
    auto lib = open();
    NistScriptedAnswer two;
    // Positions 3 and 4 resolve to entries 4 and 5. The formula search has already found 4, 5 and
    // 9, so combining the two drops 9.
    two.positions = {3, 4};
    engine->queue(NistOp::NameFirst, two);
    engine->queue(NistOp::FormulaSearch, hitsAnswer({4, 5, 9}));
    TheBrowserQuery.Formula = "C6H6";
    // The first argument chooses the query: 0 searches by formula, 1 by name.
    lib->SearchNameFormula(0, 0);
    TheBrowserQuery.Name = "benz";
    lib->SearchNameFormula(1, 0);
    EXPECT_EQ(hitsOf(*lib), (std::vector<std::int32_t>{4, 5}));  // entries 4 and 5 also have the name
}

TEST_F(NistLibrary, APeakSearchSendsEachQueryPeakWithItsBounds) {
    auto lib = open();
    // The text reads as mass 78 with an abundance from 80 to 95. A mass alone, like 51, gets the
    // bounds 1 to 100, and the blank field between them sends no peak, hence n=2.
    TheBrowserQuery.Qdata0 = "78>80<95";
    TheBrowserQuery.Qdata1 = "";
    TheBrowserQuery.Qdata2 = "51";
    engine->queue(NistOp::PeakRun, hitsAnswer({3, 8}));
    EXPECT_EQ(lib->SearchPeaks(0, 0), 0);
    EXPECT_EQ(engine->summaries(),
              (Calls{"PeakBegin list=1", "PeakAdd 78 80-95 list=1", "PeakAdd 51 1-100 list=1", "PeakRun n=2 list=1"}));
    EXPECT_EQ(hitsOf(*lib), (std::vector<std::int32_t>{3, 8}));
    EXPECT_EQ(TheNistRecords.searchList[1], 4);

    engine->clearCalls();
    // Empties the list so that hits 3 and 8 play no part in the next search. The Qdata fields stay
    // set, yet mode 1 sends just the base peak, with the bounds 99 to 100.
    lib->ResetHitList();
    TheBrowserQuery.BPeak = "57";
    lib->SearchPeaks(1, 0);
    EXPECT_EQ(engine->summaries(), (Calls{"PeakBegin list=1", "PeakAdd 57 99-100 list=1", "PeakRun n=1 list=1"}));
}

TEST_F(NistLibrary, APeakSearchAnswerBeyondTheEntryArrayKeeps6000) {
    auto lib = open();
    TheSearchSpectrum[0] = {78, 999};
    // The empty answer does not matter here; the call is made for the larger capacity it leaves,
    // without which the 400 of a fresh library would be the limit under test.
    engine->queue(NistOp::PreSearch, hitsAnswer({}));
    lib->PreSearch();  // leaves the hit list's capacity at 6000
    lib->ResetHitList();
    std::vector<std::int32_t> many(7000);
    // Entry numbers run one ahead of the index, so the last entry kept, hits[5999], must be 6000.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int32_t>(i + 1);
    engine->queue(NistOp::PeakRun, hitsAnswer(many));
    TheBrowserQuery.Qdata0 = "78>80<95";
    lib->SearchPeaks(0, 0);
    EXPECT_EQ(lib->hitCount, 6000u);
    EXPECT_GE(lib->hitCapacity, 6000u);
    EXPECT_EQ(lib->hits[5999], 6000);
    EXPECT_EQ(TheNistRecords.hitList.countLimit, 6000);
}

TEST_F(NistLibrary, AnAnswerBeyondTheCapacityGivenIsHeldToIt) {
    auto lib = open();  // a fresh library lets the engine write 400 entries
    // The engine claims 5000 hits but supplies three ids. The count has to be cut to the 400
    // entries offered, or later code would read beyond the list.
    engine->queue(NistOp::CasSearch, hitsAnswer({1, 2, 3}, 5000));
    lib->SearchCasNo(71432);
    EXPECT_EQ(lib->hitCount, 400u);
    EXPECT_LE(lib->hitCount, lib->hitCapacity);
}

TEST_F(NistLibrary, CasFormulaAndWeightSearchesNarrowTheSearchListAndRestoreIt) {
    auto lib = open();
    engine->queue(NistOp::CasSearch, hitsAnswer({7}));
    lib->SearchCasNo(71432);
    TheBrowserQuery.Formula = "C6H6";
    engine->queue(NistOp::FormulaSearch, hitsAnswer({7, 8}));
    lib->SearchNameFormula(0, 0);
    TheBrowserQuery.Weight = "78";
    engine->queue(NistOp::WeightSearch, hitsAnswer({7}));
    lib->SearchMolWeight(0, 0);
    // SelectEntry(42) asks the engine for 41, as the engine counts from zero, and returns the
    // entry id it finds.
    engine->queue(NistOp::EntryNumbered, [] { NistScriptedAnswer a; a.foundEntryId = 4711; return a; }());
    EXPECT_EQ(lib->SelectEntry(42), 4711);
    EXPECT_EQ(engine->summaries(), (Calls{"CasSearch q=71432 list=1", "FormulaSearch q=C6H6 list=1", "WeightSearch q=78 list=1",
                                          "EntryNumbered q=41 list=1,4"}));
    // The narrowed searches ran with list=1. Afterwards the second library is back and the list
    // still ends with 0.
    EXPECT_EQ(std::vector<int>(TheNistRecords.searchList, TheNistRecords.searchList + 3), (std::vector<int>{1, 4, 0}));
    // Selecting an entry replaces the list: the 7 that survived the three searches is gone instead
    // of being combined with 4711.
    EXPECT_EQ(hitsOf(*lib), std::vector<std::int32_t>{4711});
}

TEST_F(NistLibrary, AFailedOperationLeavesNoHitsNeverTheLastOnes) {
    struct Case {
        const char* name;
        // Gives 1 when the search reports failure. SelectEntry signals it with -1 and is
        // translated, while the CAS and spectrum cases return a fixed 1, so for them the hit count
        // is the real check.
        std::function<int(NIST_LIBRARY_DLL&)> search;
        NistOp failing;
    };
    const Case cases[] = {
        {"weight", [](NIST_LIBRARY_DLL& l) { TheBrowserQuery.Weight = "78"; return l.SearchMolWeight(0, 0); }, NistOp::WeightSearch},
        {"weight range", [](NIST_LIBRARY_DLL& l) { TheBrowserQuery.Weight = "78-80"; return l.SearchMolWeight(0, 0); }, NistOp::WeightSearch},
        {"formula", [](NIST_LIBRARY_DLL& l) { TheBrowserQuery.Formula = "C6H6"; return l.SearchNameFormula(0, 0); }, NistOp::FormulaSearch},
        {"name position", [](NIST_LIBRARY_DLL& l) { TheBrowserQuery.Name = "benz"; return l.SearchNameFormula(1, 0); }, NistOp::EntryAt},
        {"cas", [](NIST_LIBRARY_DLL& l) { l.SearchCasNo(71432); return 1; }, NistOp::CasSearch},
        {"entry", [](NIST_LIBRARY_DLL& l) { return l.SelectEntry(5) == -1 ? 1 : 0; }, NistOp::EntryNumbered},
        {"spectrum", [](NIST_LIBRARY_DLL& l) { l.SearchSpectrum(); return 1; }, NistOp::SpectrumSearch},
    };
    for (const auto& c : cases) {
        auto lib = open();
        // Two hits are in place before the failing call, so a count left untouched would show up
        // as 2.
        engine->queue(NistOp::FormulaSearch, hitsAnswer({5, 6}));
        TheBrowserQuery.Formula = "C6H6";
        lib->SearchNameFormula(0, 0);  // an earlier query of the same browse search found two
        ASSERT_EQ(lib->hitCount, 2u);
        NistScriptedAnswer names;
        // The name case needs one position to get as far as EntryAt, the call that fails there.
        names.positions = {1};
        engine->queue(NistOp::NameFirst, names);
        // Queued after the first formula search has run; otherwise, in the formula case, the setup
        // could take the failure meant for the search under test.
        engine->queue(c.failing, failure());
        EXPECT_EQ(c.search(*lib), 1) << c.name;
        EXPECT_EQ(lib->hitCount, 0u) << c.name;
    }
}

TEST_F(NistLibrary, AHitListThatCannotGrowLeavesNoCountAboveItsCapacity) {
    NoGrowthLibrary lib(kMainPath);
    engine->queue(NistOp::CasSearch, hitsAnswer({1, 2, 3, 4, 5}));
    lib.SearchCasNo(50000);
    // Taking the hits again must fail as well, with count and capacity both at 0, so no reader can
    // index a list that was never enlarged.
    EXPECT_EQ(lib.TakeHits(), 1);
    EXPECT_EQ(lib.hitCount, 0u);
    EXPECT_EQ(lib.hitCapacity, 0u);
}

// ---- Spectrum search ----

TEST_F(NistLibrary, APreSearchSendsTheSpectrumAndTheOptionsOfTheSettings) {
    auto lib = open();
    // Written after the library is open, so the test also shows that PreSearch reads the settings
    // when called and not at construction.
    settings.get().write("SearchDlg", "search_mode", "83");
    settings.get().write("SearchDlg", "reverse", "1");
    settings.get().write("SearchDlg", "NIST_max_mass", "500");
    TheSearchSpectrum[0] = {51, 120};
    TheSearchSpectrum[1] = {78, 999};
    TheSearchSpectrum[2] = {0, 5};  // a mass of 0 ends the spectrum
    TheSearchSpectrum[3] = {90, 5};
    engine->queue(NistOp::PreSearch, hitsAnswer({10, 11, 12}));
    lib->PreSearch();
    ASSERT_EQ(engine->summaries(), Calls{"PreSearch list=1"});
    const NistCall& call = engine->calls[0];
    // The following checks dereference these three, so the test has to stop here if one is absent.
    ASSERT_TRUE(call.spectrum && call.options && call.hitList);
    EXPECT_EQ(call.spectrum->peakCount, 2);
    EXPECT_EQ(call.spectrum->masses[1], 78);
    EXPECT_EQ(call.spectrum->abundances[1], 999);
    EXPECT_EQ(call.spectrum->masses[2], 0);
    const NistSearchOptions& o = *call.options;
    // Mode 83, reverse 1 and maximum mass 500 come from the settings above. The other three keep
    // the values they also have when no such setting is written.
    EXPECT_EQ((std::vector<int>{o.searchMode, o.userMolWeight, o.reverse, o.minMass, o.maxMass, o.minAbundance}),
              (std::vector<int>{83, 1, 1, 1, 500, 1}));
    EXPECT_EQ(call.hitList->capacity, 6000);
    EXPECT_EQ(lib->hitCount, 3u);
    EXPECT_EQ(TheNistRecords.searchList[1], 4);
}

TEST_F(NistLibrary, APreSearchWithTooManyHitsWarnsAndStillTakesTheCount) {
    // These two codes are a warning and not a failure: the user gets one message and the four hits
    // remain usable. Another code, such as -17 below, is reported as an error with its own text.
    for (int code : {-305, -605}) {
        auto lib = open();
        // Clears the messages of the round before, so the size check counts this code's message
        // alone.
        ui->messages.clear();
        NistScriptedAnswer a = hitsAnswer({1, 2, 3, 4});
        a.resultCode = code;
        engine->queue(NistOp::PreSearch, a);
        lib->PreSearch();
        ASSERT_EQ(ui->messages.size(), 1u) << code;
        EXPECT_EQ(ui->messages[0].text, "Warning: Too many hits after pre-search.");
        EXPECT_EQ(lib->hitCount, 4u) << code;
    }
    auto lib = open();
    engine->queue(NistOp::PreSearch, failure(-17));
    lib->PreSearch();
    EXPECT_TRUE(ui->sawMessageContaining("Screen search returned error code "));
}

TEST_F(NistLibrary, WithThePreSearchDisabledTheCandidatesFitTheHitList) {
    settings.get().write("SearchDlg", "DisablePreSearch", "1");
    auto lib = open();
    TheSearchSpectrum[0] = {78, 999};
    lib->PreSearch();
    EXPECT_TRUE(engine->calls.empty());
    // Without an engine call the list is filled with 400 zero entries, the capacity offered to the
    // engine. The vector must really hold them, since later code trusts the count.
    EXPECT_EQ(lib->hitCount, 400u);
    ASSERT_GE(lib->hitCapacity, 400u);
    ASSERT_GE(lib->hits.size(), 400u);
    EXPECT_EQ(lib->hits[399], 0);
    // The options are prepared even though the pre-search is skipped, because the spectrum search
    // that follows still needs them. With no settings written, the mode is 73, reverse is off and
    // the maximum mass is 2000.
    const NistSearchOptions& o = TheNistRecords.options;
    EXPECT_EQ((std::vector<int>{o.searchMode, o.userMolWeight, o.reverse, o.minMass, o.maxMass, o.minAbundance}),
              (std::vector<int>{73, 1, 0, 1, 2000, 1}));
    // With the pre-search off, a different engine operation searches both libraries, and its two
    // hits replace the 400 zero entries.
    engine->queue(NistOp::SpectrumSearchAlone, hitsAnswer({21, 22}));
    lib->SearchSpectrum();
    EXPECT_EQ(engine->summaries(), Calls{"SpectrumSearchAlone list=1,4"});
    EXPECT_EQ(hitsOf(*lib), (std::vector<std::int32_t>{21, 22}));
}

TEST_F(NistLibrary, TheSpectrumSearchFillsTheConstraintsFromTheBrowserQuery) {
    auto lib = open();
    TheBrowserQuery.Weight = "120-130";
    TheBrowserQuery.Name = "benz";
    TheBrowserQuery.Qdata0 = "78>80<95";
    TheBrowserQuery.Qdata1 = "51";
    lib->SearchSpectrum();
    ASSERT_EQ(engine->calls.size(), 1u);
    EXPECT_FALSE(engine->calls[0].constraints);  // only when the settings ask

    settings.get().write("SearchDlg", "Constraints", "1");
    lib->SearchSpectrum();
    ASSERT_EQ(engine->calls.size(), 2u);
    const NistCall& call = engine->calls[1];
    EXPECT_EQ(call.summary(), "SpectrumSearch list=1,4");
    ASSERT_TRUE(call.constraints);
    const NistConstraints& c = *call.constraints;
    // Both ends are passed on unchanged here, so 130 is included in the constraints, whereas a
    // browse search for the same text would stop at 129.
    EXPECT_EQ(c.lowestWeight, 120);
    EXPECT_EQ(c.highestWeight, 130);
    EXPECT_STREQ(c.nameFragment, "benz");
    EXPECT_EQ(c.useFlag, 1);
    EXPECT_EQ(c.peakCount, 2);
    // One letter is stored per peak, followed by a zero. The explicit length of 3 makes the
    // comparison cover that zero, which a plain C string comparison would not see.
    EXPECT_EQ(std::string(c.peakKinds, 3), std::string("NN\0", 3));
    EXPECT_EQ((std::vector<int>{c.masses[0], c.lowerAbundance[0], c.upperAbundance[0]}), (std::vector<int>{78, 80, 95}));
    EXPECT_EQ((std::vector<int>{c.masses[1], c.lowerAbundance[1], c.upperAbundance[1]}), (std::vector<int>{51, 1, 100}));
    EXPECT_EQ(c.masses[2], 0);
    ASSERT_TRUE(call.hitList);
    EXPECT_EQ(call.hitList->countLimit, 100);
    EXPECT_NE(call.hitList->forwardScores, nullptr);

    // A weight without a hyphen must set the upper end too; the 130 of the search before must not
    // remain.
    TheBrowserQuery.Weight = "78";
    lib->SearchSpectrum();
    EXPECT_EQ(engine->calls[2].constraints->highestWeight, 78);
}

// ---- Fetch ----

TEST(NistCasText, PutsTheHyphensOfARegistryNumber) {
    // The last digit and the two before it are split off: 71432 becomes 71, 43 and 2. Zeros in the
    // middle group are kept, as in 50-00-0, and 10000 is the smallest number that yields text.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {71432, "71-43-2"}, {50000, "50-00-0"}, {10000, "10-00-0"}, {7732185, "7732-18-5"},
        {1234567890, "1234567-89-0"}, {9999, ""}, {58, ""}, {0, ""},  // no CAS number has fewer than five digits
    };
    for (const auto& [cas, text] : cases) EXPECT_EQ(NIST_LIBRARY_DLL::CasText(cas), text) << cas;
}

namespace {
// A complete fetch answer shared by the tests below, which adjust its entry before queueing it
// where they need unusual data.
NistScriptedAnswer benzene() {
    NistScriptedAnswer a;
    NistScriptedEntry e;
    e.entryNumber = 1234;
    e.casNumber = 71432;
    e.molWeight = 78;
    e.name = "Benzene";
    e.formula = "C6H6";
    e.source = "NIST MS 12345";
    e.synonyms = {"Benzol", "Cyclohexatriene", "Phene"};
    e.peaks = {{50, 160}, {77, 220}, {78, 999}};
    a.entry = e;
    return a;
}
}  // namespace

TEST_F(NistLibrary, FetchFillsTheEntryHeaderFromTheHit) {
    settings.get().write("SearchDlg", "reverse", "1");
    // Set before open() because the tag is chosen during construction; 250000 is above 240000 and
    // gives NIST11.
    engine->entryCounts["/libs/mainlib/"] = 250000;
    auto lib = open();
    TheSearchSpectrum[0] = {78, 999};
    engine->queue(NistOp::PreSearch, hitsAnswer({1234, 99}));
    NistScriptedAnswer found = hitsAnswer({1234, 99});
    // Scores stand in the same order as the ids, so entry 1234 has 91 forward and 95 reverse.
    // Different values reveal which list was used.
    found.forwardScores = {91, 80};
    found.reverseScores = {95, 85};
    engine->queue(NistOp::SpectrumSearch, found);
    lib->PreSearch();
    lib->SearchSpectrum();
    engine->queue(NistOp::Fetch, benzene());
    // Drops the recorded calls of the two searches but not the Fetch answer queued just before.
    engine->clearCalls();
    // The caller owns this buffer and the header merely points to it, so the header's peaks are
    // valid only as long as the array lives.
    MS_PEAK peaks[800];
    lib->FetchHit(0, peaks);
    EXPECT_EQ(engine->summaries(), Calls{"Fetch id=1234 list=1,4"});
    const LibEntryHeader& h = TheEntryHeader;
    EXPECT_EQ(h.name.view(), "Benzene");
    EXPECT_EQ(h.formula.view(), "C6H6");
    EXPECT_EQ(h.casNumber, 71432u);
    EXPECT_EQ(h.casText.view(), "71-43-2");
    EXPECT_EQ(h.molWeight, 78);
    EXPECT_EQ(h.entryNumber, 1234);
    EXPECT_EQ(h.companyId.view(), "NIST MS 12345");
    // A # follows each synonym, the last one included.
    EXPECT_EQ(h.info.view(), "Synonyms :Benzol#Cyclohexatriene#Phene#");
    EXPECT_EQ(h.maxAbundance, 999);
    EXPECT_EQ(h.score, 95);  // the reverse list, as the settings ask
    EXPECT_EQ(lib->scores[0], 95);
    EXPECT_EQ(h.libraryName.view(), "NIST11");
    EXPECT_EQ(h.peakCount, 3);
    EXPECT_EQ(h.peaks, peaks);
    EXPECT_EQ(peaks[2].Mass, 78.0f);
    EXPECT_EQ(peaks[2].Abundance, 999.0);
    EXPECT_EQ(peaks[2].Flags, 17);
}

TEST_F(NistLibrary, AFailedFetchGivesTheEmptyEntry) {
    auto lib = open();
    // Puts one entry into the hit list, so that FetchHit(0, ...) has something to fetch.
    lib->SelectEntry(2);
    engine->queue(NistOp::Fetch, benzene());
    lib->FetchHit(0, {});
    // Confirms that the header is filled first; otherwise the empty fields checked later would
    // prove nothing.
    ASSERT_EQ(TheEntryHeader.name.view(), "Benzene");
    engine->queue(NistOp::Fetch, failure());  // the engine leaves its buffers as they were
    lib->FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.name.view(), "");
    EXPECT_EQ(TheEntryHeader.casNumber, 0u);
    EXPECT_EQ(TheEntryHeader.info.view(), "");
    EXPECT_EQ(TheEntryHeader.peakCount, 0);
    lib->FetchHit(7, {});  // past the hit list
    EXPECT_EQ(TheEntryHeader.name.view(), "");
}

TEST_F(NistLibrary, SynonymsNeverReachPastTheirBuffer) {
    auto lib = open();
    lib->SelectEntry(2);
    NistScriptedAnswer a = benzene();
    // With their closing zeros the two names take 2001 + 2099 = 4100 bytes, so the last zero is
    // the buffer's last byte.
    a.entry->synonyms = {std::string(2000, 'a'), std::string(2098, 'b')};  // the buffer's 4100 bytes exactly
    // Claims far more synonyms than there are, so reading must stop at the end of the buffer and
    // not by this count.
    a.entry->synonymCount = 5000;
    engine->queue(NistOp::Fetch, a);
    // Kept to show that the fetch leaves the neighbouring records unchanged.
    const std::string folders(TheNistRecords.libraryFolders);
    lib->FetchHit(0, {});
    // The text is cut after 500 characters of the first synonym, which leaves no room for a # or
    // the second name.
    EXPECT_EQ(TheEntryHeader.info.view(), "Synonyms :" + std::string(500, 'a'));
    EXPECT_TRUE(std::all_of(std::begin(TheNistRecords.hitExtra), std::end(TheNistRecords.hitExtra), [](auto v) { return v == 0; }));
    EXPECT_EQ(std::string(TheNistRecords.libraryFolders), folders);
}

TEST_F(NistLibrary, AStructureStaysInsideItsTables) {
    auto lib = open();
    lib->SelectEntry(2);
    NistStructure s{};
    // Fills each slot of the tables with values tied to its index, so a copy that is shifted or
    // ends early is noticed.
    for (int i = 0; i < kNistStructureTable; ++i) {
        s.pointX[i] = i + 1;
        s.pointY[i] = -(i + 1);
        s.bondTypes[i] = 1;
        s.circleX[i] = 1000 + i;
        s.circleY[i] = -1000 - i;
        s.labelX[i] = 7;
        std::memcpy(s.labelTexts[i], "C^H3", 5);
    }
    // The three counts all exceed the tables. Points and circles are held to 254, while the labels
    // are dropped altogether, which is why labelX reads 0 below and not 7.
    s.pointCount = 400;
    s.circleCount = 1000;
    s.labelCount = 300;
    s.circleRadius = 12;
    std::memset(s.structureText, 'x', sizeof s.structureText);  // not ended
    NistScriptedAnswer a = benzene();
    a.entry->structure = s;
    engine->queue(NistOp::Fetch, a);
    lib->FetchHit(0, {});
    const LibStructure& d = TheEntryHeader.structure;
    EXPECT_EQ(d.pointCount, 254);
    EXPECT_EQ(d.circleCount, 254);
    EXPECT_EQ(d.labelCount, 0);  // too many labels show none
    EXPECT_EQ(d.circleRadius, 12);
    // The source text has no closing zero, so the copy has to give up its last byte for one.
    EXPECT_EQ(std::strlen(d.structureText), sizeof d.structureText - 1);
    for (int i = 0; i < kNistStructureTable; ++i) {
        ASSERT_EQ(d.pointX[i], i + 1);
        ASSERT_EQ(d.pointY[i], -(i + 1));
        ASSERT_EQ(d.circleX[i], 1000 + i);
        ASSERT_EQ(d.circleY[i], -1000 - i);
        ASSERT_EQ(d.labelX[i], 0);
    }
    // A line takes two points, so 254 points make 127 lines and the last bond type sits at index
    // 126.
    EXPECT_EQ(d.bondTypes[126], 1);
    EXPECT_EQ(d.bondTypes[127], 0);  // one a line: 127 lines
}

TEST_F(NistLibrary, LabelsLoseTheirFirstCaret) {
    auto lib = open();
    lib->SelectEntry(2);
    NistStructure s{};
    const char* texts[] = {"C^H3", "^O", "N", "a^b^c", "^^^^^"};
    // A label slot has six bytes. The longest text, five carets and a zero, fills it exactly.
    for (int i = 0; i < 5; ++i) std::memcpy(s.labelTexts[i], texts[i], std::min<std::size_t>(std::strlen(texts[i]) + 1, 6));
    s.labelCount = 5;
    NistScriptedAnswer a = benzene();
    a.entry->structure = s;
    engine->queue(NistOp::Fetch, a);
    lib->FetchHit(0, {});
    const auto& t = TheEntryHeader.structure.labelTexts;
    EXPECT_STREQ(t[0], "CH3");
    EXPECT_STREQ(t[1], "O");
    EXPECT_STREQ(t[2], "N");
    EXPECT_STREQ(t[3], "ab^c");
    // Removing the first caret moves the rest down by one. All six bytes are compared to make sure
    // that the freed end is zero and not a leftover caret.
    EXPECT_EQ(std::string(t[4], 6), std::string("^^^^\0\0", 6));
}

TEST_F(NistLibrary, TheEnginesMessagesOfKindZeroGoToStandardOutputWhenAsked) {
    auto lib = open();
    NistScriptedAnswer a;
    a.message = std::make_pair(0, std::string("Searching mainlib"));
    engine->always(NistOp::CasSearch, a);
    testing::internal::CaptureStdout();
    lib->SearchCasNo(71432);  // the flag is not set
    // Set between two identical calls, so the output shows that the flag is read on each call.
    TheNistRecords.options.messageFlag = 1;
    lib->SearchCasNo(71432);
    NistScriptedAnswer other;
    other.message = std::make_pair(3, std::string("other kind"));
    // A queued answer is taken ahead of the standing one, so this call delivers kind 3, which must
    // print nothing.
    engine->queue(NistOp::CasSearch, other);
    lib->SearchCasNo(71432);
    // Of the three calls just the second prints, and the message is followed by a carriage return
    // without a line feed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Searching mainlib\r");
}
