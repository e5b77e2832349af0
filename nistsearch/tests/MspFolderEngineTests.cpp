#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <numeric>
#include <random>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"

namespace {

using Ids = std::vector<std::int32_t>;
using Peaks = std::vector<std::pair<double, double>>;

NistTextRecord record(std::string name, std::string formula, int weight, std::uint32_t cas, Peaks peaks) {
    NistTextRecord r;
    r.name = std::move(name);
    r.formula = std::move(formula);
    r.molWeight = weight;
    r.cas = cas;
    r.peaks = std::move(peaks);
    return r;
}

// Twenty entries: five named compounds, then fifteen "Compound k" alkanes with peaks of their own.
std::vector<NistTextRecord> fixtureRecords() {
    std::vector<NistTextRecord> r;
    r.push_back(record("Benzene", "C6H6", 78, 71432, {{50, 160}, {51, 180}, {52, 190}, {77, 220}, {78, 999}}));
    r.back().synonyms = {"Benzol", "Cyclohexatriene", "Phene"};
    r.back().comment = "a test entry";
    r.back().dbNumber = 1234;
    r.push_back(record("Ethanol", "C2H5OH", 46, 64175, {{29, 150}, {31, 999}, {45, 440}, {46, 180}}));
    r.push_back(record("Dimethyl ether", "CH3OCH3", 46, 115106, {{29, 400}, {45, 999}, {46, 600}}));
    r.push_back(record("Toluene", "C7H8", 92, 108883, {{39, 80}, {65, 100}, {91, 999}, {92, 600}}));
    r.push_back(record("Benzene, second spectrum", "C6H6", 78, 71432, {{51, 120}, {52, 150}, {77, 300}, {78, 999}}));
    for (int k = 1; k <= 15; ++k) {
        Peaks p;
        for (int j = 0; j < 6; ++j) p.emplace_back(14 * (k + j) + 1, 999.0 / (j + 1) + k);
        r.push_back(record("Compound " + std::to_string(k), 'C' + std::to_string(k + 2) + "H" + std::to_string(2 * k + 6), 14 * k + 30,
                           1000000 + static_cast<std::uint32_t>(k), p));
    }
    return r;
}

// One request and the buffers it points at, each exactly as large as its size word says, so a write
// past one is the sanitizer's to see.
struct Request {
    NistSearchRequest q{};
    std::string folders;
    std::uint8_t types[4] = {};
    std::uint8_t list[4] = {};
    char query[256] = {};
    NistHitList hits{};
    std::vector<std::int32_t> ids;
    std::int32_t forward[kNistScores] = {}, reverse[kNistScores] = {}, third[kNistScores] = {};
    NistSpectrum spectrum{}, hitSpectrum{};
    NistSearchOptions options{'I', 1, 0, 1, -1, 1, 0};
    NistConstraints constraints{};
    NistNameQuery names{};
    char nameTexts[kNistNameBatch][kNistNameWidth] = {};
    std::int32_t positions[kNistNameBatch] = {};
    NistPeakQuery peak{};
    NistHitInfo info{};
    std::vector<char> source, synonyms;
    NistStructure structure{};

    explicit Request(std::vector<std::pair<std::string, std::uint8_t>> libraries, int capacity = 400) {
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            folders += (i ? "\r" : "") + libraries[i].first;
            types[i] = list[i] = libraries[i].second;
        }
        q.libraryCount = static_cast<int>(libraries.size());
        q.libraryFolders = folders.data();
        q.libraryTypes = types;
        q.searchList = list;
        q.queryText = query;
        q.spectrum = &spectrum;
        q.options = &options;
        q.hitList = &hits;
        q.nameQuery = &names;
        q.peakQuery = &peak;
        q.hitInfo = &info;
        q.hitSpectrum = &hitSpectrum;
        q.structure = &structure;
        setCapacity(capacity);
        names = {1, kNistNameBatch, kNistNameWidth, &nameTexts[0][0], 0, positions, nullptr, {0, 0}};
        source.assign(64, 'x');
        synonyms.assign(24, 'x');
        info.sourceText = source.data();
        info.sourceBytes = static_cast<std::int32_t>(source.size());
        info.synonyms = synonyms.data();
        info.synonymBytes = static_cast<std::int32_t>(synonyms.size());
    }
    void setCapacity(int capacity) {
        ids.assign(static_cast<std::size_t>(capacity), 0);
        hits.capacity = capacity;
        hits.entryIds = ids.data();
        hits.countLimit = kNistScores;
        hits.forwardScores = forward;
        hits.reverseScores = reverse;
        hits.thirdScores = third;
    }
    void setQuery(std::string_view text) { platform::copyCut(query, sizeof query, text); }
    void setSpectrum(const Peaks& peaks) {
        spectrum = NistSpectrum{};
        spectrum.peakCount = static_cast<std::int32_t>(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            spectrum.masses[i] = static_cast<std::int32_t>(peaks[i].first);
            spectrum.abundances[i] = static_cast<std::int32_t>(peaks[i].second);
        }
    }
    Ids found() const { return {ids.begin(), ids.begin() + std::clamp(hits.count, 0, hits.capacity)}; }
    void run(NistOp op) { NistRun(op, q); }
};

class MspEngine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        main = dir.mkdir("nist/mainlib");
        ASSERT_TRUE(writeNistLibrary(main + "/NIST.DB", fixtureRecords(), error)) << error;
    }
    Request attached() {
        Request r({{main, 1}, {dir.file("nist/replib"), 4}});
        r.run(NistOp::Attach);
        EXPECT_EQ(r.q.resultCode, 0);
        return r;
    }
    kestrum_test::TempDir dir;
    std::string main;
    ScopedNistEngine engine{std::make_unique<MspFolderEngine>()};
};

}  // namespace

TEST_F(MspEngine, AttachFailsForAMissingFolderOrABrokenFile) {
    const std::string good = formatNistRecord(fixtureRecords()[0]);
    struct Case {
        const char* name;
        std::string bytes;  // of NIST.DB; none: no file
        bool folder;
        std::int32_t code;
    };
    const Case cases[] = {
        {"a missing folder", "", false, MspFolderEngine::kNoLibrary},
        {"a folder without the file", "", true, MspFolderEngine::kNoLibrary},
        {"a wrong header", "\xFF\xF0KNL2\r\n" + good, true, MspFolderEngine::kBadLibrary},
        {"a file cut short", std::string(kNistLibraryHeader) + good + good.substr(0, good.size() - 12), true, MspFolderEngine::kBadLibrary},
        {"an impossible count", std::string(kNistLibraryHeader) + "Name: x\nNum Peaks: 4000000000\n41 1\n", true, MspFolderEngine::kBadLibrary},
        {"a good file", std::string(kNistLibraryHeader) + good + good, true, 0},
    };
    for (const auto& c : cases) {
        kestrum_test::TempDir d;
        if (c.folder) d.mkdir("lib");
        if (!c.bytes.empty()) d.write("lib/nist.db", c.bytes);  // found whatever its letter case
        Request r({{d.file("lib"), 1}, {d.file("lib"), 4}});
        r.run(NistOp::Attach);
        EXPECT_EQ(r.q.resultCode, c.code) << c.name;
        r.setQuery("71432");
        r.run(NistOp::CasSearch);
        EXPECT_EQ(r.found().size(), c.code == 0 ? 2u : 0u) << c.name;  // nothing is searched without libraries
    }
}

// A FIFO, a device or a link loop in a library's place is refused at once with its reason, as the
// main library or as the replicate; counting or typing it never waits either.
TEST_F(MspEngine, ASpecialFileInALibrarysPlaceIsRefusedAtOnce) {
    const struct {
        const char* kind;
        std::function<void(const std::string&)> make;
        const char* reason;
    } kinds[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Not a regular file (a FIFO)"},
        {"device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, "Not a regular file (a character device)"},
        {"link loop", [](const std::string& p) { ASSERT_EQ(::symlink(p.c_str(), p.c_str()), 0); }, "Too many levels of symbolic links"},
    };
    static std::vector<std::string> told;
    for (const auto& k : kinds) {
        for (const char* name : {"NIST.DB", "NIST.DBR"}) {
            SCOPED_TRACE(std::string(k.kind) + " as " + name);
            kestrum_test::TempDir lib;
            const std::string path = lib.mkdir("x") + "/" + name;
            k.make(path);
            std::unique_ptr<kestrum_test::FifoWatchdog> watchdog;
            if (std::string(k.kind) == "fifo") watchdog = std::make_unique<kestrum_test::FifoWatchdog>(path);
            const bool asMain = std::string(name) == "NIST.DB";
            Request r(asMain ? std::vector<std::pair<std::string, std::uint8_t>>{{lib.file("x"), 1}}
                             : std::vector<std::pair<std::string, std::uint8_t>>{{main, 1}, {lib.file("x"), 4}});
            told.clear();
            r.q.messageCallback = [](std::int32_t* m) { told.emplace_back(reinterpret_cast<const char*>(m + 1)); };
            r.run(NistOp::Attach);
            EXPECT_EQ(r.q.resultCode, MspFolderEngine::kBadLibrary);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), path + ": " + k.reason);
            std::string typed = path;
            EXPECT_EQ(NistLibraryType(typed.data(), static_cast<int>(typed.size() + 1)), 0);
            EXPECT_EQ(NistEntryCount(lib.file("x").c_str()), 0);
            if (watchdog) {
                EXPECT_FALSE(watchdog->released());
            }
        }
    }
}

TEST_F(MspEngine, EveryBrowseOperationAnswersFromTheIndex) {
    struct Case {
        const char* name;
        std::function<void(Request&)> set;
        NistOp op;
        std::int32_t code;
        Ids ids;
    };
    const auto query = [](std::string text) { return [text](Request& r) { r.setQuery(text); }; };
    const auto peaks = [](std::vector<std::array<int, 3>> bounds) {
        return [bounds](Request& r) {
            r.run(NistOp::PeakBegin);
            for (const auto& b : bounds) {
                r.peak.mass = b[0];
                r.peak.lowerAbundance = b[1];
                r.peak.upperAbundance = b[2];
                r.run(NistOp::PeakAdd);
            }
        };
    };
    const Case cases[] = {
        {"cas", query("71432"), NistOp::CasSearch, 0, {1, 5}},
        {"cas with hyphens", query("108-88-3"), NistOp::CasSearch, 0, {4}},
        {"cas of nothing", query("58"), NistOp::CasSearch, 0, {}},
        {"weight", query("46"), NistOp::WeightSearch, 0, {2, 3}},
        {"formula by element counts", query("C2H6O"), NistOp::FormulaSearch, 0, {2, 3}},
        {"formula written otherwise", query("C2H5OH"), NistOp::FormulaSearch, 0, {2, 3}},
        {"formula with a group", query("(CH3)2O"), NistOp::FormulaSearch, 0, {2, 3}},
        {"formula unreadable", query("C6H6!"), NistOp::FormulaSearch, MspFolderEngine::kBadRequest, {}},
        {"base peak", peaks({{78, 99, 100}}), NistOp::PeakRun, 0, {1, 5}},
        {"two peaks with bounds", peaks({{78, 99, 100}, {77, 25, 35}}), NistOp::PeakRun, 0, {5}},
        {"a peak strictly inside", peaks({{45, 44, 50}}), NistOp::PeakRun, 0, {}},
        {"no peaks", peaks({}), NistOp::PeakRun, 0, {}},
        {"within a small capacity", [](Request& r) { r.setCapacity(3); r.setQuery("C6H6"); }, NistOp::FormulaSearch, 0, {1, 5}},
        {"at the capacity", [](Request& r) { r.setCapacity(1); r.setQuery("71432"); }, NistOp::CasSearch, kNistTooManyHits, {1}},
        {"main library only", [](Request& r) { r.list[1] = 0; r.setQuery("71432"); }, NistOp::CasSearch, 0, {1, 5}},
        {"no library searched", [](Request& r) { r.list[0] = 0; r.setQuery("71432"); }, NistOp::CasSearch, 0, {}},
    };
    for (const auto& c : cases) {
        Request r = attached();
        c.set(r);
        r.run(c.op);
        EXPECT_EQ(r.q.resultCode, c.code) << c.name;
        EXPECT_EQ(r.found(), c.ids) << c.name;
        EXPECT_LE(r.hits.count, r.hits.capacity) << c.name;
    }
}

TEST_F(MspEngine, NamesComeTenAtATimeAsPositionsThatMapToIds) {
    Request r = attached();
    r.setQuery("compound");  // without regard to case
    r.run(NistOp::NameFirst);
    ASSERT_EQ(r.q.resultCode, 0);
    ASSERT_EQ(r.names.count, 10);
    EXPECT_EQ(r.positions[0], 5);
    EXPECT_STREQ(r.nameTexts[0], "Compound 1");
    EXPECT_STREQ(r.nameTexts[9], "Compound 10");
    r.run(NistOp::NameNext);
    ASSERT_EQ(r.names.count, 5);
    EXPECT_EQ(r.positions[4], 19);
    r.run(NistOp::NameNext);
    EXPECT_EQ(r.names.count, 0);

    const std::pair<const char*, std::int32_t> positions[] = {{"0", 1}, {"19", 20}, {"20", 0}, {"-1", 0}};
    for (const auto& [text, id] : positions) {
        r.setQuery(text);
        r.run(NistOp::EntryAt);
        EXPECT_EQ(r.q.foundEntryId, id) << text;
        EXPECT_EQ(r.q.resultCode, id ? 0 : MspFolderEngine::kNoSuchEntry) << text;
    }
}

TEST_F(MspEngine, ASpectrumScores999AgainstItselfAndItsEntryRanksFirst) {
    const auto records = fixtureRecords();
    for (bool alone : {false, true}) {
        for (std::size_t e : {std::size_t{0}, std::size_t{3}, std::size_t{12}}) {
            Request r = attached();
            r.setSpectrum(records[e].peaks);
            if (!alone) {
                r.setCapacity(6000);
                r.run(NistOp::PreSearch);
                ASSERT_EQ(r.q.resultCode, 0);
                EXPECT_NE(std::find(r.found().begin(), r.found().end(), static_cast<std::int32_t>(e + 1)), r.found().end()) << e;
            }
            r.run(alone ? NistOp::SpectrumSearchAlone : NistOp::SpectrumSearch);
            ASSERT_EQ(r.q.resultCode, 0);
            ASSERT_GE(r.hits.count, 1) << e;
            EXPECT_EQ(r.ids[0], static_cast<std::int32_t>(e + 1)) << e;
            EXPECT_EQ(r.forward[0], 999) << e;
            EXPECT_EQ(r.reverse[0], 999) << e;
            for (int i = 1; i < r.hits.count; ++i) EXPECT_GE(r.forward[i - 1], r.forward[i]);
        }
    }
}

TEST_F(MspEngine, ConstraintsNarrowTheSpectrumSearch) {
    struct Case {
        const char* name;
        std::function<void(NistConstraints&)> set;
        Ids ids;
    };
    const Case cases[] = {
        {"none", [](NistConstraints&) {}, {1, 5}},
        {"a name fragment", [](NistConstraints& c) { std::strcpy(c.nameFragment, "SECOND"); }, {5}},
        {"a weight range that misses", [](NistConstraints& c) { c.lowestWeight = 80; c.highestWeight = 90; }, {}},
        {"a peak", [](NistConstraints& c) { c.peakCount = 1; c.masses[0] = 50; c.lowerAbundance[0] = 10; c.upperAbundance[0] = 100; }, {1}},
    };
    for (const auto& c : cases) {
        Request r = attached();
        r.setSpectrum({{51, 150}, {52, 170}, {77, 250}, {78, 999}});
        r.constraints = NistConstraints{};
        r.constraints.useFlag = 1;
        c.set(r.constraints);
        r.q.constraints = &r.constraints;
        r.run(NistOp::SpectrumSearchAlone);
        Ids ids = r.found();
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// The best candidates within the capacity are kept; the list ending between candidates of more
// and of fewer shared masses is no overflow.
TEST_F(MspEngine, APreSearchKeepsTheBestCandidatesWithinItsCapacity) {
    Request r = attached();
    r.setCapacity(1);
    r.setSpectrum({{50, 160}, {51, 180}, {77, 220}, {78, 999}, {91, 100}});
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.q.resultCode, 0);
    EXPECT_EQ(r.found(), Ids{1});  // four shared masses, against three of the second benzene and one of toluene
    r.run(NistOp::SpectrumSearch);
    EXPECT_EQ(r.found(), Ids{1});
}

// Candidates filed under the same of the query's first eight masses are told apart by its next
// ones; only a query with no masses left to rank by reports the overflow, keeping the lowest ids.
TEST_F(MspEngine, APreSearchRanksTiesByTheNextMassesAndReportsOnlyThoseItCannotTellApart) {
    // Twenty-four peaks each: the same eight strongest, then sixteen that tell them apart by how
    // many of the query's next masses they share (entry k shares k of them).
    std::vector<NistTextRecord> records;
    Peaks query;
    for (int j = 0; j < 8; ++j) query.emplace_back(100 + j, 999 - j);
    for (int j = 0; j < 8; ++j) query.emplace_back(200 + j, 500 - j);
    for (int k = 0; k <= 6; ++k) {
        Peaks p(query.begin(), query.begin() + 8);
        for (int j = 0; j < 8; ++j) p.emplace_back(j < k ? 200 + j : 300 + j, 500 - j);
        records.push_back(record("Entry " + std::to_string(k), "", 0, 0, p));
    }
    std::string error;
    ASSERT_TRUE(writeNistLibrary(main + "/NIST.DB", records, error)) << error;
    Request r = attached();
    r.setCapacity(3);
    r.setSpectrum(query);
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.q.resultCode, 0);
    EXPECT_EQ(r.found(), (Ids{7, 6, 5}));  // sharing six, five and four of the next masses
    // Eight peaks, all the seven share: nothing tells them apart.
    r.setSpectrum(Peaks(query.begin(), query.begin() + 8));
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.q.resultCode, kNistTooManyHits);
    EXPECT_EQ(r.found(), (Ids{1, 2, 3}));
    r.setCapacity(7);
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.q.resultCode, 0);
    EXPECT_EQ(r.found().size(), 7u);
}

TEST_F(MspEngine, AFetchFillsTheHitWithinItsBuffers) {
    Request r = attached();
    r.structure.pointCount = 7;
    r.q.entryId = 1;
    r.run(NistOp::Fetch);
    ASSERT_EQ(r.q.resultCode, 0);
    EXPECT_STREQ(r.info.name, "Benzene");
    EXPECT_STREQ(r.info.formula, "C6H6");
    EXPECT_EQ(r.info.casNumber, 71432u);
    EXPECT_EQ(r.info.molWeight, 78);
    EXPECT_EQ(r.info.entryNumber, 1234);
    EXPECT_STREQ(r.source.data(), "a test entry");
    // 24 bytes hold "Benzol" and "Cyclohexatriene", not "Phene" as well.
    EXPECT_EQ(r.info.synonymCount, 2);
    EXPECT_EQ(std::string(r.synonyms.data(), 23), std::string("Benzol\0Cyclohexatriene\0", 23));
    EXPECT_EQ(r.hitSpectrum.peakCount, 5);
    EXPECT_EQ(r.hitSpectrum.masses[4], 78);
    EXPECT_EQ(r.hitSpectrum.abundances[4], 999);
    EXPECT_EQ(r.structure.pointCount, 0);  // NIST text has no drawing

    for (std::int32_t id : {0, 21, -5}) {
        r.q.entryId = id;
        r.run(NistOp::Fetch);
        EXPECT_EQ(r.q.resultCode, MspFolderEngine::kNoSuchEntry) << id;
    }
}

// A library written before msplib skipped them may hold a record whose abundances are all 0: it has
// no base peak to scale to, so it keeps no peaks. A search never finds it and its fetch draws none
// (each of its peaks once scaled to 999 and scored).
TEST_F(MspEngine, ARecordWhoseAbundancesAreAllZeroHoldsNoPeaks) {
    std::vector<NistTextRecord> records = fixtureRecords();
    const Peaks zeros = {{188, 0}, {152, 0}, {190, 0}, {76, 0}};
    records.push_back(record("AllZeroInt", "C7H8", 92, 0, zeros));
    records.push_back(record("Toluene again", "C7H8", 92, 0, {{76, 5}, {152, 80}, {188, 999}, {190, 300}}));
    std::string error;
    const std::string folder = dir.mkdir("old");
    ASSERT_TRUE(writeNistLibrary(folder + "/NIST.DB", records, error)) << error;
    MspFolderEngine engine;
    Request r({{folder, 1}});
    engine.run(NistOp::Attach, r.q);
    ASSERT_EQ(r.q.resultCode, 0);
    const auto zeroId = static_cast<std::int32_t>(records.size() - 1);
    EXPECT_TRUE(engine.indexedPeaks(zeroId).empty());
    EXPECT_TRUE(engine.filedMasses(zeroId).empty());
    r.q.entryId = zeroId;
    engine.run(NistOp::Fetch, r.q);
    ASSERT_EQ(r.q.resultCode, 0);
    EXPECT_STREQ(r.info.name, "AllZeroInt");
    EXPECT_EQ(r.hitSpectrum.peakCount, 0);
    // Its masses searched, alone or after a pre-search, find the record that holds them, not it.
    for (const NistOp op : {NistOp::SpectrumSearchAlone, NistOp::PreSearch}) {
        r.setSpectrum({{76, 5}, {152, 80}, {188, 999}, {190, 300}});
        r.setCapacity(400);
        engine.run(op, r.q);
        if (op == NistOp::PreSearch) engine.run(NistOp::SpectrumSearch, r.q);
        ASSERT_EQ(r.q.resultCode, 0);
        ASSERT_GE(r.hits.count, 1);
        EXPECT_EQ(r.ids[0], zeroId + 1);
        const Ids found = r.found();
        EXPECT_EQ(std::find(found.begin(), found.end(), zeroId), found.end());
    }
}

// The files an attach read are watched for what would leave its index naming entries of what is
// gone: each change answers kNistFilesChanged, until the libraries are attached again; what leaves
// the bytes as they were (other rights, another link) is no change.
TEST_F(MspEngine, FilesChangedTellsALibraryRebuiltWrittenOverRemovedOrAddedSinceTheAttach) {
    std::vector<NistTextRecord> more = fixtureRecords();
    more.push_back(record("Phenol", "C6H6O", 94, 108952, {{65, 200}, {66, 300}, {94, 999}}));
    const auto rebuilt = [&] {
        std::string error;
        ASSERT_TRUE(writeNistLibrary(main + "/NIST.DB", more, error)) << error;
    };
    // The clock that stamps a change may not have moved since the attach: the change is made
    // again until it has.
    const auto untilItsChangeTimeMoves = [&](const std::function<void()>& change, const std::string& watched = {}) {
        const std::int64_t before = platform::stampOf(main + "/NIST.DB").changed;
        do change();
        while (platform::stampOf(watched.empty() ? main + "/NIST.DB" : watched).changed == before);
    };
    const auto writtenOverInPlace = [&] {
        std::string text(kNistLibraryHeader);
        for (const auto& r : more) text += formatNistRecord(r) + "\n";
        std::ofstream out(main + "/NIST.DB", std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        out << text;
    };
    const struct {
        const char* name;
        std::function<void()> change;  // none: a replicate library built before the attach, then removed
        std::int32_t code;
    } cases[] = {
        {"nothing", [] {}, 0},
        // Its change time moves, its bytes stay: the index still holds what the file holds.
        {"given other rights", [&] {
             untilItsChangeTimeMoves([&] {
                 std::filesystem::permissions(main + "/NIST.DB", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
                 std::filesystem::permissions(main + "/NIST.DB", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
             });
             std::filesystem::permissions(main + "/NIST.DB", std::filesystem::perms::owner_read);
         }, 0},
        {"hard-linked by a backup", [&] {
             untilItsChangeTimeMoves([&] {
                 std::filesystem::remove(dir.file("backup.db"));
                 std::filesystem::create_hard_link(main + "/NIST.DB", dir.file("backup.db"));
             });
         }, 0},
        {"rebuilt beside and renamed over", rebuilt, kNistFilesChanged},
        // Of the same size and last write, as "cp -p" leaves a copy: another file all the same.
        {"copied over with its last write kept", [&] {
             std::ifstream in(main + "/NIST.DB", std::ios::binary);
             std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
             const std::size_t at = text.find("Name: ");
             ASSERT_NE(at, std::string::npos);
             ++text[at + 6];
             const std::string copy = dir.write("copy.db", text);
             untilItsChangeTimeMoves([&] { std::filesystem::last_write_time(copy, std::filesystem::last_write_time(main + "/NIST.DB")); }, copy);
             std::filesystem::rename(copy, main + "/NIST.DB");
         }, kNistFilesChanged},
        {"written over in place", writtenOverInPlace, kNistFilesChanged},
        {"the main library removed", [&] { std::filesystem::remove(main + "/NIST.DB"); }, kNistFilesChanged},
        {"its folder removed", [&] { std::filesystem::remove_all(dir.file("nist")); }, kNistFilesChanged},
        {"a replicate library built where there was none",
         [&] {
             std::string error;
             ASSERT_TRUE(writeNistLibrary(dir.mkdir("nist/replib") + "/NIST.DBR", more, error)) << error;
         },
         kNistFilesChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::filesystem::remove_all(dir.file("nist"));
        std::filesystem::remove(dir.file("backup.db"));
        main = dir.mkdir("nist/mainlib");
        ASSERT_TRUE(writeNistLibrary(main + "/NIST.DB", fixtureRecords(), error)) << error;
        Request r = attached();
        r.run(NistOp::FilesChanged);
        EXPECT_EQ(r.q.resultCode, 0) << "right after the attach";
        c.change();
        r.run(NistOp::FilesChanged);
        EXPECT_EQ(r.q.resultCode, c.code);
        r.run(NistOp::FilesChanged);
        EXPECT_EQ(r.q.resultCode, c.code) << "asked again";
        // Attached again, its files are those it reads (a library gone is refused).
        r.run(NistOp::Attach);
        if (r.q.resultCode != 0) continue;
        r.run(NistOp::FilesChanged);
        EXPECT_EQ(r.q.resultCode, 0) << "attached again";
    }
}

// A record that carries a molecule (msplib keeps those of SDF files) is fetched with its drawing;
// one whose molecule does not hold together keeps its spectrum and has none.
TEST_F(MspEngine, AFetchDrawsTheStructureARecordCarries) {
    std::vector<NistTextRecord> records = fixtureRecords();
    NistMolecule& m = records[0].molecule;
    for (int i = 0; i < 6; ++i) {
        const double a = 3.14159265358979 / 3 * i;
        m.atoms.push_back({"C", static_cast<float>(1.4 * std::cos(a)), static_cast<float>(1.4 * std::sin(a)), 0});
        m.bonds.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>((i + 1) % 6), static_cast<std::uint8_t>(i % 2 ? 1 : 2)});
    }
    m.atoms[0].symbol = "N";
    std::string error;
    ASSERT_TRUE(writeNistLibrary(main + "/NIST.DB", records, error)) << error;
    std::string text = formatNistRecord(records[0]);
    text.replace(text.find("Bond: 6 1 1"), 11, "Bond: 6 9 1");  // to an atom the record lacks
    text.replace(text.find("Name: Benzene"), 13, "Name: Broken");
    dir.write("nist/mainlib/NIST.DB", std::string(kNistLibraryHeader) + formatNistRecord(records[0]) + text);
    Request r = attached();
    r.q.entryId = 1;
    r.run(NistOp::Fetch);
    ASSERT_EQ(r.q.resultCode, 0);
    EXPECT_EQ(r.structure.pointCount, 12);
    EXPECT_EQ(r.structure.bondTypes[0], 1);
    ASSERT_EQ(r.structure.labelCount, 1);
    EXPECT_STREQ(r.structure.labelTexts[0], "N");
    r.q.entryId = 2;
    r.run(NistOp::Fetch);
    ASSERT_EQ(r.q.resultCode, 0);
    EXPECT_STREQ(r.info.name, "Broken");
    EXPECT_EQ(r.hitSpectrum.peakCount, 5);
    EXPECT_EQ(r.structure.pointCount, 0);
}

TEST_F(MspEngine, AFetchKeepsTheEightHundredLargestPeaksInMassOrder) {
    NistTextRecord big = record("Big", "C99", 999, 0, {});
    for (int m = 1; m <= 1000; ++m) big.peaks.emplace_back(m, m % 500 == 0 ? 5000 : m);
    std::string error;
    const std::string folder = dir.mkdir("big");
    ASSERT_TRUE(writeNistLibrary(folder + "/NIST.DB", {big}, error));
    Request r({{folder, 1}});
    r.run(NistOp::Attach);
    r.q.entryId = 1;
    r.run(NistOp::Fetch);
    ASSERT_EQ(r.hitSpectrum.peakCount, 800);
    EXPECT_EQ(r.hitSpectrum.masses[0], 201);
    EXPECT_EQ(r.hitSpectrum.masses[799], 1000);
    EXPECT_EQ(r.hitSpectrum.abundances[799], 999);
    EXPECT_TRUE(std::is_sorted(r.hitSpectrum.masses, r.hitSpectrum.masses + 800));
}

// Each entry's peaks in the index are those a fetch scales from its record, whether the record
// lists them plainly (each nominal mass once, ascending; read four at a time where the processor
// allows, and ctest runs this both ways) or not: lists of every length up to 41, a peak that
// truncates to 0 amid others, halves truncated, masses fractional, out of order, twice,
// 0 or beyond 65535, abundances of 0; and each is filed under its sixteen most abundant masses.
TEST_F(MspEngine, TheIndexHoldsEachEntrysPeaksAsAFetchScalesThem) {
    std::mt19937 random(11);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<NistTextRecord> records;
    std::vector<int> lengths(42);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.insert(lengths.end(), {63, 64, 65, 100});
    for (int n : lengths) {
        for (int kind = 0; kind < 5; ++kind) {
            Peaks p;
            double mass = 1 + below(50);
            for (int k = 0; k < n; ++k) {
                mass += 1 + below(20) + (kind == 1 ? below(10) / 10.0 : 0.0);  // fractional: still plain
                p.emplace_back(mass, 1 + below(9999));
            }
            if (n > 0) {
                auto& some = p[static_cast<std::size_t>(below(n))];
                switch (kind) {
                case 2:  // one scales to 0
                    p[static_cast<std::size_t>(below(n))].second = 100000;
                    some.second = 1;
                    break;
                case 3:  // every one a half: 1998 is the base peak
                    for (auto& q : p) q.second = 1 + 2 * below(999);
                    some.second = 1998;
                    break;
                case 4:  // not plain, one way or another
                    switch (below(6)) {
                    case 0: some.first = p.front().first; break;
                    case 1: some.first = 0.3; break;
                    case 2: some.first = 70000; break;
                    case 3: some.second = 0; break;
                    case 4: some.first += 0.7; break;
                    default: std::swap(some, p.back()); break;
                    }
                    break;
                }
            }
            records.push_back(record(platform::cformat("Entry %zu", records.size() + 1), "C1", 1, 0, p));
        }
    }
    // Worked by hand: x 999 of the base peak 1998 halves each abundance, truncated as the spectrum
    // window's search truncates: 0.5 and 0.45 are raised to 1, 1.5 is 1, 1 is 1 and 2.5 is 2.
    records.push_back(record("By hand", "C1", 1, 0, {{10, 1}, {11, 0.9}, {12, 1998}, {13, 3}, {14, 2}, {15, 5}}));
    std::string error;
    const std::string folder = dir.mkdir("table");
    ASSERT_TRUE(writeNistLibrary(folder + "/NIST.DB", records, error)) << error;
    MspFolderEngine engine;
    Request r({{folder, 1}});
    engine.run(NistOp::Attach, r.q);
    ASSERT_EQ(r.q.resultCode, 0);
    ASSERT_EQ(engine.attachedEntries(), static_cast<int>(records.size()));
    for (std::int32_t id = 1; id <= engine.attachedEntries(); ++id) {
        r.q.entryId = id;
        engine.run(NistOp::Fetch, r.q);
        ASSERT_EQ(r.q.resultCode, 0) << id;
        std::vector<std::pair<int, int>> fetched;
        for (int k = 0; k < r.hitSpectrum.peakCount; ++k) fetched.emplace_back(r.hitSpectrum.masses[k], r.hitSpectrum.abundances[k]);
        EXPECT_EQ(engine.indexedPeaks(id), fetched) << records[static_cast<std::size_t>(id - 1)].name;
        // Filed under its sixteen most abundant masses, the lower mass first among equals.
        auto byAbundance = fetched;
        std::stable_sort(byAbundance.begin(), byAbundance.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<int> filed;
        for (std::size_t k = 0; k < std::min<std::size_t>(byAbundance.size(), 16); ++k) filed.push_back(byAbundance[k].first);
        std::sort(filed.begin(), filed.end());
        EXPECT_EQ(engine.filedMasses(id), filed) << records[static_cast<std::size_t>(id - 1)].name;
    }
    const std::vector<std::pair<int, int>> byHand{{10, 1}, {11, 1}, {12, 999}, {13, 1}, {14, 1}, {15, 2}};
    EXPECT_EQ(engine.indexedPeaks(engine.attachedEntries()), byHand);
    EXPECT_TRUE(engine.indexedPeaks(static_cast<std::int32_t>(records.size()) + 1).empty());
}

// The room a part keeps for its index is foretold by its first records: records far larger after
// them still come whole, read at once or in parts.
TEST_F(MspEngine, RecordsLargerThanTheFirstOnesForetoldAreIndexedWhole) {
    std::vector<NistTextRecord> records;
    for (int i = 1; i <= 300; ++i) {
        Peaks p;
        for (int m = 1; m <= (i <= 100 ? 1 : 400); ++m) p.emplace_back(m, 1 + (m * 7 + i) % 999);
        records.push_back(record(i <= 100 ? platform::cformat("s%d", i) : platform::cformat("Large entry %d ", i) + std::string(300, 'x'), "C1", i, 0, p));
    }
    std::string error;
    const std::string folder = dir.mkdir("growing");
    ASSERT_TRUE(writeNistLibrary(folder + "/NIST.DB", records, error)) << error;
    for (const std::size_t bytesPerPart : {MspFolderEngine::kBytesPerPart, std::size_t{1} << 16}) {
        MspFolderEngine engine(bytesPerPart);
        Request r({{folder, 1}});
        engine.run(NistOp::Attach, r.q);
        ASSERT_EQ(r.q.resultCode, 0);
        ASSERT_EQ(engine.attachedEntries(), 300);
        for (std::int32_t id = 1; id <= 300; ++id) {
            const NistTextRecord& want = records[static_cast<std::size_t>(id - 1)];
            r.q.entryId = id;
            engine.run(NistOp::Fetch, r.q);
            ASSERT_EQ(r.q.resultCode, 0) << id;
            EXPECT_EQ(std::string(r.info.name), want.name.substr(0, sizeof r.info.name - 1)) << id;
            EXPECT_EQ(engine.indexedPeaks(id).size(), want.peaks.size()) << id;
        }
    }
}

TEST_F(MspEngine, CountsAndTypesOfLibraryFiles) {
    std::string error;
    const auto all = fixtureRecords();
    const std::vector<NistTextRecord> two(all.begin(), all.begin() + 2);
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("nist/replib") + "/nist.dbr", two, error));
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("user") + "/USER.DBU", {fixtureRecords()[3]}, error));
    dir.write("text/NIST.DB", std::string("Name: not a library\nNum Peaks: 0\n"));
    struct Case {
        std::string path;
        int entries;
        char type;
    };
    const Case cases[] = {
        {main, 20, 1},          {main + "/NIST.DB", 0, 1}, {dir.file("NIST/REPLIB/"), 2, 4},
        {dir.file("nist/replib/NIST.DBR"), 0, 4}, {dir.file("user"), 1, 2}, {dir.file("text"), 0, 0},
        {dir.file("text/NIST.DB"), 0, 0},         {dir.file("nowhere"), 0, 0},
    };
    for (const auto& c : cases) {
        if (c.entries || platform::isDirectory(c.path)) {
            EXPECT_EQ(NistEntryCount(c.path.c_str()), c.entries) << c.path;
        }
        std::vector<char> path(c.path.begin(), c.path.end());
        path.push_back('\0');
        EXPECT_EQ(NistLibraryType(path.data(), static_cast<int>(path.size())), c.type) << c.path;
    }
    // Attached, the replicate library's entries follow the main library's.
    Request r = attached();
    r.setQuery("71432");
    r.run(NistOp::CasSearch);
    EXPECT_EQ(r.found(), (Ids{1, 5, 21}));
    EXPECT_EQ(NistEntryCount(dir.file("nist/replib").c_str()), 2);
    // A pre-search goes through both libraries, most shared masses first, then by id; and through
    // those searched only.
    r.setSpectrum({{50, 160}, {51, 180}, {52, 190}, {77, 220}, {78, 999}});
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.found(), (Ids{1, 21, 5}));
    r.list[0] = 4;
    r.list[1] = 0;
    r.run(NistOp::PreSearch);
    EXPECT_EQ(r.found(), Ids{21});
}

TEST_F(MspEngine, MessagesGoThroughTheCallbackNeverToStandardOutput) {
    static std::vector<std::pair<int, std::string>> seen;
    seen.clear();
    Request r({{main, 1}});
    r.q.messageCallback = [](std::int32_t* m) { seen.emplace_back(m[0], reinterpret_cast<const char*>(m + 1)); };
    testing::internal::CaptureStdout();
    r.run(NistOp::Attach);
    Request missing({{dir.file("none"), 1}});
    missing.q.messageCallback = r.q.messageCallback;
    missing.run(NistOp::Attach);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 0);
    EXPECT_NE(seen[0].second.find("20 entries"), std::string::npos);
    EXPECT_EQ(seen[1].first, 1);
}

TEST_F(MspEngine, ALargeLibraryReadInPartsKeepsItsOrderAndTellsWhereARecordBroke) {
    const NistTextRecord benzene = fixtureRecords()[0];
    const std::string one = formatNistRecord(benzene);
    const long long linesPerRecord = std::count(one.begin(), one.end(), '\n');
    std::string text(kNistLibraryHeader);
    for (int i = 0; i < 30000; ++i) {
        NistTextRecord r = benzene;
        r.name = "Entry " + std::to_string(i + 1);
        r.cas = static_cast<std::uint32_t>(100000 + i);
        text += formatNistRecord(r);
    }
    ASSERT_GT(text.size(), 4u << 20);  // more than one part
    dir.write("big/NIST.DB", text);
    {
        Request r({{dir.file("big"), 1}});
        r.run(NistOp::Attach);
        ASSERT_EQ(r.q.resultCode, 0);
        for (int i : {0, 7777, 15000, 29999}) {
            r.setQuery(std::to_string(100000 + i));
            r.run(NistOp::CasSearch);
            ASSERT_EQ(r.found(), Ids{i + 1}) << i;
            r.q.entryId = i + 1;
            r.run(NistOp::Fetch);
            EXPECT_EQ(std::string(r.info.name), "Entry " + std::to_string(i + 1));
        }
    }
    // A broken record near the end: the attach fails and says at which line of the whole file.
    text += "Name: broken\nNum Peaks: 2\n41 1\n\n";
    dir.write("big/NIST.DB", text);
    static std::string told;
    Request r({{dir.file("big"), 1}});
    r.q.messageCallback = [](std::int32_t* m) { told = reinterpret_cast<const char*>(m + 1); };
    r.run(NistOp::Attach);
    EXPECT_EQ(r.q.resultCode, MspFolderEngine::kBadLibrary);
    EXPECT_NE(told.find("line " + std::to_string(30000 * linesPerRecord + 1) + ": 1 of 2 peaks"), std::string::npos) << told;
}

// Read as one part and in parts of a record or two (on the kept threads), a library answers the
// same; an entry whose peaks are out of order, repeated or zero is indexed as its plain twin; and
// an entry is filed under its sixteen most abundant masses, ties going to the lower masses.
// A library of records in every form: CR LF, LF and CR lines, blank lines of blanks, peaks on one
// line and one a line, annotations, ties, a name cut short; then the fixture's.
std::string mixedLibraryText() {
    std::string text(kNistLibraryHeader);
    text += "Name: Plain twin\r\nFormula: C6H6\r\nMW: 78\r\nCAS#: 71-43-2\r\nNum Peaks: 4\r\n50 160; 51 180; 77 220; 78 999\r\n \r\n"
            "NAME: Unsorted twin\nCASNO: 71432\nNum Peaks: 6\n78 999\n77.2,220\n50 100; 50.1 160 \"C4H2+\"\n51\t180\n99 0\n\t\n\n"
            "Name: Ties\nNum Peaks: 20\n";
    for (int m = 101; m <= 120; ++m) text += std::to_string(m) + " 500" + (m % 5 == 0 ? "\n" : "; ");
    text += "\nName: " + std::string(600, 'n') + "\nNum Peaks: 2\n65536 10; 41 7\n\n";
    text += "Name: Macintosh\rCAS#: 106-97-8\rNum Peaks: 3\r41 100; 43 999\r58\r120\r \r";
    for (const auto& r : fixtureRecords()) text += formatNistRecord(r);
    return text;
}

TEST_F(MspEngine, ReadInPartsOrAtOnceTheIndexIsTheSame) {
    const std::string text = mixedLibraryText();
    dir.write("parts/NIST.DB", text);

    MspFolderEngine atOnce, inParts(1);
    Request a({{dir.file("parts"), 1}}), b({{dir.file("parts"), 1}});
    atOnce.run(NistOp::Attach, a.q);
    inParts.run(NistOp::Attach, b.q);
    ASSERT_EQ(a.q.resultCode, 0);
    ASSERT_EQ(b.q.resultCode, 0);
    ASSERT_EQ(atOnce.attachedEntries(), 25);
    ASSERT_EQ(inParts.attachedEntries(), 25);
    for (std::int32_t id = 1; id <= 25; ++id) {
        a.q.entryId = b.q.entryId = id;
        atOnce.run(NistOp::Fetch, a.q);
        inParts.run(NistOp::Fetch, b.q);
        ASSERT_EQ(b.q.resultCode, 0) << id;
        EXPECT_STREQ(a.info.name, b.info.name) << id;
        EXPECT_EQ(a.info.casNumber, b.info.casNumber) << id;
        EXPECT_EQ(a.info.molWeight, b.info.molWeight) << id;
        if (id == 4) {
            EXPECT_EQ(std::string(a.info.name), std::string(511, 'n'));
        }
        if (id == 5) {
            EXPECT_STREQ(b.info.name, "Macintosh");
            EXPECT_EQ(b.info.casNumber, 106978u);
        }
        // Each entry's own peaks, pre-searched and scored in both.
        a.setSpectrum({});
        a.spectrum = a.hitSpectrum;
        b.spectrum = a.hitSpectrum;
        for (auto* r : {&a, &b}) r->setCapacity(6000);
        atOnce.run(NistOp::PreSearch, a.q);
        inParts.run(NistOp::PreSearch, b.q);
        EXPECT_EQ(a.found(), b.found()) << id;
        atOnce.run(NistOp::SpectrumSearch, a.q);
        inParts.run(NistOp::SpectrumSearch, b.q);
        ASSERT_EQ(a.found(), b.found()) << id;
        for (int i = 0; i < a.hits.count; ++i) ASSERT_EQ(std::tie(a.forward[i], a.reverse[i], a.third[i]), std::tie(b.forward[i], b.reverse[i], b.third[i]));
    }

    // The browse searches walk the entries in order across the parts; names come a batch at a
    // time from where the last batch ended.
    for (const auto& [op, text] : {std::pair{NistOp::FormulaSearch, "C6H6"}, {NistOp::WeightSearch, "78"}, {NistOp::CasSearch, "71432"}}) {
        a.setQuery(text);
        b.setQuery(text);
        atOnce.run(op, a.q);
        inParts.run(op, b.q);
        EXPECT_FALSE(b.found().empty()) << text;
        EXPECT_EQ(a.found(), b.found()) << text;
    }
    a.names.batchSize = b.names.batchSize = 3;
    a.setQuery("");
    b.setQuery("");
    std::vector<std::int32_t> named;
    for (bool first = true;; first = false) {
        atOnce.run(first ? NistOp::NameFirst : NistOp::NameNext, a.q);
        inParts.run(first ? NistOp::NameFirst : NistOp::NameNext, b.q);
        ASSERT_EQ(a.names.count, b.names.count);
        for (int i = 0; i < b.names.count; ++i) {
            EXPECT_STREQ(a.nameTexts[i], b.nameTexts[i]);
            named.push_back(b.positions[i]);
        }
        if (b.names.count == 0) break;
    }
    std::vector<std::int32_t> every(25);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(named, every);

    // The twins score alike against any query.
    b.setSpectrum({{50, 999}, {51, 500}, {77, 300}});
    inParts.run(NistOp::SpectrumSearchAlone, b.q);
    const Ids found = b.found();
    const auto at = [&](std::int32_t id) { return static_cast<std::size_t>(std::find(found.begin(), found.end(), id) - found.begin()); };
    ASSERT_LT(at(2), found.size());
    EXPECT_EQ(b.forward[at(1)], b.forward[at(2)]);
    EXPECT_EQ(b.reverse[at(1)], b.reverse[at(2)]);

    // Twenty masses of one abundance: filed under the sixteen lowest, 101-116.
    const auto preSearched = [&](std::vector<std::pair<double, double>> peaks) {
        b.setSpectrum(peaks);
        inParts.run(NistOp::PreSearch, b.q);
        return b.found();
    };
    EXPECT_EQ(preSearched({{115, 999}, {116, 999}}), Ids{3});
    EXPECT_EQ(preSearched({{116, 999}, {117, 999}}), Ids{});
    EXPECT_EQ(preSearched({{119, 999}, {120, 999}}), Ids{});

    // A broken record is told at the same line of the file either way.
    dir.write("parts/NIST.DB", text + "Name: broken\nNum Peaks: 2\n41 1\n\n");
    static std::vector<std::string> told;
    told.clear();
    for (MspFolderEngine* engine : {&atOnce, &inParts}) {
        Request r({{dir.file("parts"), 1}});
        r.q.messageCallback = [](std::int32_t* m) { told.emplace_back(reinterpret_cast<const char*>(m + 1)); };
        engine->run(NistOp::Attach, r.q);
        EXPECT_EQ(r.q.resultCode, MspFolderEngine::kBadLibrary);
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], told[1]);
    EXPECT_NE(told[0].find(": 1 of 2 peaks"), std::string::npos) << told[0];
}

// Each part is read by the thread that indexes it, on past its end to the blank line after: cut at
// any byte of any kind of line, or inside a record longer than what a part reads ahead, the parts
// together hold every record once.
TEST_F(MspEngine, PartsCutAnywhereHoldEveryRecordOnce) {
    std::string text = mixedLibraryText() + "Name: Long\r\nNum Peaks: 4000\r\n";
    for (int m = 1; m <= 4000; ++m) text += std::to_string(m) + " " + std::to_string(m % 997 + 1) + "\r\n";
    text += "\r\nName: After the long one\nNum Peaks: 1\n41 7\n";  // the last, with no blank line after
    dir.write("cuts/NIST.DB", text);
    const auto entries = [&](MspFolderEngine& engine) {
        Request r({{dir.file("cuts"), 1}});
        engine.run(NistOp::Attach, r.q);
        EXPECT_EQ(r.q.resultCode, 0);
        std::vector<std::string> seen;
        for (std::int32_t id = 1; id <= engine.attachedEntries(); ++id) {
            r.q.entryId = id;
            engine.run(NistOp::Fetch, r.q);
            std::string e = std::string(r.info.name) + " " + std::to_string(r.info.casNumber) + " " + std::to_string(r.info.molWeight) + ":";
            for (int k = 0; k < r.hitSpectrum.peakCount; ++k)
                e += ' ' + std::to_string(r.hitSpectrum.masses[k]) + "," + std::to_string(r.hitSpectrum.abundances[k]);
            seen.push_back(e);
        }
        return seen;
    };
    MspFolderEngine atOnce;
    const auto whole = entries(atOnce);
    ASSERT_EQ(whole.size(), 27u);
    const std::size_t records = text.size() - kNistLibraryHeader.size();
    for (std::size_t parts : {1024, 1023, 1000, 999, 512, 257, 97, 31, 7, 3, 2}) {
        MspFolderEngine inParts(records / parts);
        EXPECT_EQ(entries(inParts), whole) << parts << " parts";
    }
}
