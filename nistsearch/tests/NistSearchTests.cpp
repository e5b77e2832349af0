/*
 * Checks that the search functions reach whichever engine is installed, and that the scripted
 * engine answers as it was told to. The installed engine is shared by the whole program, so tests
 * swap it through scoped guards that put the previous one back. A request carries inputs and
 * receives results in the same structure, partly in buffers the caller owns and sizes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Profile.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/NistSearch.h"
#include "nistsearch/ScriptedNistEngine.h"

TEST(NistSearch, WithoutAnEngineEveryOperationFailsAndEveryCountIsZero) {
    ScopedNistEngine none(nullptr);
    std::int32_t ids[4] = {7, 7, 7, 7};
    NistHitList list{};
    list.capacity = 4;
    list.entryIds = ids;
    // Starts nonzero so that the zero expected below must have been written by the run.
    list.count = 3;
    NistSearchRequest r{};
    r.hitList = &list;
    for (NistOp op : {NistOp::Attach, NistOp::Fetch, NistOp::PreSearch}) {
        // Cleared before each run, otherwise the failure code of the previous operation would
        // satisfy the check.
        r.resultCode = 0;
        NistRun(op, r);
        EXPECT_NE(r.resultCode, 0) << NistOpName(op);
        EXPECT_EQ(list.count, 0) << NistOpName(op);
    }
    char path[] = "/libs/mainlib/";
    EXPECT_EQ(NistEntryCount(path), 0);
    EXPECT_EQ(NistLibraryType(path, sizeof path), 0);
}

TEST(NistSearch, TheInstalledEngineAnswersUntilThePreviousOneIsPutBack) {
    ScopedScriptedNistEngine engine;
    engine->entryCounts["/libs/mainlib/"] = 250000;
    engine->libraryTypes["/libs/mainlib/NIST.DB"] = 1;
    EXPECT_EQ(NistEntryCount("/libs/mainlib/"), 250000);
    char path[64] = "/libs/mainlib/NIST.DB";
    EXPECT_EQ(NistLibraryType(path, sizeof path), 1);
    EXPECT_EQ(engine->summaries(), (std::vector<std::string>{"EntryCount /libs/mainlib/", "LibraryType /libs/mainlib/NIST.DB"}));
    {
        ScopedNistEngine none(nullptr);
        EXPECT_EQ(NistEntryCount("/libs/mainlib/"), 0);
    }
    EXPECT_EQ(NistEntryCount("/libs/mainlib/"), 250000);
}

// The scripted engine may report any count, but it writes only inside the buffers the request announces.
TEST(ScriptedNistEngine, WritesNoFurtherThanTheRequestsBuffersWhateverItReports) {
    ScopedScriptedNistEngine engine;
    NistSearchRequest r{};
    std::int32_t ids[4] = {};
    NistHitList list{};
    // One less than the array holds, so ids[3] is a guard element. Of the five scripted ids, 11,
    // 12 and 13 are copied, while the count of 7000 is passed on unclamped.
    list.capacity = 3;
    list.entryIds = ids;
    r.hitList = &list;
    NistScriptedAnswer a;
    a.ids = {11, 12, 13, 14, 15};
    a.count = 7000;
    engine->queue(NistOp::WeightSearch, a);
    NistRun(NistOp::WeightSearch, r);
    EXPECT_EQ(list.count, 7000);
    EXPECT_EQ(ids[2], 13);
    EXPECT_EQ(ids[3], 0);

    char source[8] = {};
    char synonyms[12] = {};
    NistHitInfo info{};
    info.sourceText = source;
    info.sourceBytes = sizeof source;
    info.synonyms = synonyms;
    info.synonymBytes = sizeof synonyms;
    r.hitInfo = &info;
    NistScriptedAnswer fetch;
    fetch.entry = NistScriptedEntry{};
    fetch.entry->name = std::string(600, 'n');
    fetch.entry->source = "a long source text";
    fetch.entry->synonyms = {"one", "two", "three"};  // the third does not fit
    engine->queue(NistOp::Fetch, fetch);
    NistRun(NistOp::Fetch, r);
    EXPECT_EQ(std::strlen(info.name), sizeof info.name - 1);
    EXPECT_STREQ(source, "a long ");
    // Each synonym ends in a null: "one" and "two" take 8 of the 12 bytes, and "three" needs 6
    // where 4 remain. It is left out whole, yet synonymCount still includes it.
    EXPECT_EQ(std::string(synonyms, sizeof synonyms), std::string("one\0two\0\0\0\0\0", 12));
    EXPECT_EQ(info.synonymCount, 3);
}

TEST(ScriptedNistEngine, AnswersQueuedThenStandingThenEmpty) {
    ScopedScriptedNistEngine engine;
    NistSearchRequest r{};
    NistScriptedAnswer failing;
    failing.resultCode = -5;
    NistScriptedAnswer standing;
    standing.resultCode = -9;
    engine->queue(NistOp::FormulaSearch, failing);
    engine->always(NistOp::FormulaSearch, standing);
    NistRun(NistOp::FormulaSearch, r);
    EXPECT_EQ(r.resultCode, -5);
    NistRun(NistOp::FormulaSearch, r);
    EXPECT_EQ(r.resultCode, -9);
    // The code still holds -9 here, so the 0 shows that an operation with nothing scripted reports
    // success itself.
    NistRun(NistOp::CasSearch, r);
    EXPECT_EQ(r.resultCode, 0);
    char query[] = "41";
    r.queryText = query;
    NistRun(NistOp::EntryAt, r);
    EXPECT_EQ(r.foundEntryId, 42);  // no id scripted: the entry after the position
    EXPECT_EQ(engine->summaries(NistOp::EntryAt), std::vector<std::string>{"EntryAt q=41 list="});
}

TEST(NistSearch, TheSettingsChooseOurEngineUnlessTheySayNone) {
    ScopedNistEngine restore(nullptr);
    platform::ScopedMemoryProfile settings;
    // The unset case has to come first, since a value written in one round stays in the settings
    // for the next. The last case shows that surrounding blanks and letter case are ignored.
    const std::pair<const char*, bool> cases[] = {{nullptr, true}, {"msp", true}, {"none", false}, {" NONE ", false}};
    for (const auto& [value, ours] : cases) {
        if (value) settings.get().write("SearchDlg", "NistEngine", value);
        UseConfiguredNistEngine();
        EXPECT_EQ(dynamic_cast<MspFolderEngine*>(&CurrentNistEngine()) != nullptr, ours) << (value ? value : "(unset)");
        EXPECT_EQ(dynamic_cast<UnavailableNistEngine*>(&CurrentNistEngine()) != nullptr, !ours);
    }
}
