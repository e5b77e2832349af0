// The NIST library kind and the library set over our own search engine and libraries built from
// NIST text records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/RenumberingFolder.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/LibraryBrowser.h"
#include "spectra/LibraryListing.h"
#include "spectra/LibraryPreferences.h"
#include "spectra/LibrarySelection.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

namespace {

NistTextRecord fromGenerated(const spectra_testing::LibraryEntry& e) {
    NistTextRecord r;
    r.name = e.name;
    r.formula = e.formula;
    r.molWeight = static_cast<std::int32_t>(std::lround(e.molWeightMilli / 1000.0));
    r.cas = e.cas;
    r.comment = e.info;
    r.peaks = e.peaks;
    return r;
}

// A JCAMP-DX spectrum's name, weight, CAS number and peaks, as its header and peak table give them.
NistTextRecord readJcamp(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    NistTextRecord r;
    bool inTable = false;
    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        if (!line.starts_with(key)) return std::nullopt;
        return platform::trim(std::string_view(line).substr(key.size()));
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("##")) {
            inTable = line.find("PEAK TABLE") != std::string::npos;
            if (auto v = value("##TITLE=")) r.name = *v;
            if (auto v = value("##MW=")) r.molWeight = platform::leadingInt(*v);
            if (auto v = value("##CAS REGISTRY NO=")) {
                std::string digits;
                for (char c : *v)
                    if (c >= '0' && c <= '9') digits += c;
                r.cas = static_cast<std::uint32_t>(platform::leadingInt64(digits));
            }
            continue;
        }
        if (!inTable) continue;
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream ss(line);
        double x, y;
        while (ss >> x >> y) r.peaks.emplace_back(x, y);
    }
    return r;
}

class NistEngineLibrary : public ::testing::Test {
protected:
    void SetUp() override { ResetSearchRecords(); }

    // Writes the records as a NIST main library and opens it in slot 0 of a library set.
    std::unique_ptr<All_Libraries> openSet(const std::vector<NistTextRecord>& records) {
        std::string error;
        const std::string folder = dir.mkdir("nist/mainlib");
        EXPECT_TRUE(writeNistLibrary(folder + "/NIST.DB", records, error)) << error;
        settings.get().write("lib0", "lib0", folder + "/nist.db");  // found whatever its case
        settings.get().write("lib0", "Whichlibrary", "Nist main");
        return std::make_unique<All_Libraries>();
    }

    // Searches the peaks as the chromatogram's spectrum search does: the set's search spectrum,
    // then the NIST slot's pre-search and spectrum search.
    static LIBRARY& search(All_Libraries& set, const std::vector<std::pair<double, double>>& peaks) {
        std::vector<MS_PEAK> p;
        for (const auto& [m, a] : peaks) p.push_back({static_cast<float>(m), a, kPeakAvailable});
        set.MakeSearchSpectrum(p, static_cast<int>(p.size()));
        LIBRARY& lib = *set.slots[set.nistSlot];
        lib.ResetHitList();
        lib.PreSearch();
        lib.SearchSpectrum();
        return lib;
    }

    kestrum_test::TempDir dir;
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ScopedNistEngine engine{std::make_unique<MspFolderEngine>()};
};

}  // namespace

TEST_F(NistEngineLibrary, RealSpectraAmongTenThousandEntriesFindThemselvesFirst) {
    const char* files[] = {"jcamp/118-96-7-Mass.jdx", "jcamp/ISAS_MS1.DX", "jcamp/ethanol_ms.jdx"};
    std::vector<NistTextRecord> real;
    for (const char* f : files) {
        const std::string path = kestrum_test::realFile(f);
        if (path.empty()) GTEST_SKIP() << "real data file " << f << " is not available";
        real.push_back(readJcamp(path));
        ASSERT_FALSE(real.back().peaks.empty()) << f;
    }
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(10000, 11)) records.push_back(fromGenerated(e));
    // The real ones spread among the generated ones.
    const std::size_t at[] = {17, 5000, 9990};
    for (std::size_t i = 0; i < real.size(); ++i) records.insert(records.begin() + static_cast<std::ptrdiff_t>(at[i]), real[i]);

    auto set = openSet(records);
    ASSERT_EQ(set->nistSlot, 0);
    EXPECT_EQ(set->totalEntries, 10003);
    std::vector<MS_PEAK> buffer(800);
    for (std::size_t i = 0; i < real.size(); ++i) {
        LIBRARY& lib = search(*set, real[i].peaks);
        ASSERT_GE(lib.hitCount, 1u) << files[i];
        EXPECT_EQ(lib.hits[0], static_cast<std::int32_t>(at[i] + 1)) << files[i];
        lib.FetchHit(0, buffer);
        EXPECT_EQ(TheEntryHeader.name.view(), real[i].name) << files[i];
        EXPECT_EQ(TheEntryHeader.molWeight, real[i].molWeight) << files[i];
        EXPECT_EQ(TheEntryHeader.casNumber, real[i].cas) << files[i];
        EXPECT_GE(TheEntryHeader.score, 900) << files[i];
    }
    EXPECT_EQ(real[0].cas, 118967u);
    EXPECT_EQ(TheEntryHeader.libraryName.view(), "NIST98");
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(NistEngineLibrary, AScanExportedAsMspIsFoundAgainFirst) {
    // A centroided scan with fractional masses, saved in the ".msp" form of the mass listing.
    std::vector<std::pair<double, double>> scan;
    for (int i = 0; i < 60; ++i) scan.emplace_back(40.05 + 3 * i + (i % 3) * 0.3, 1000.0 + ((i * 7919) % 97) * 1234.5);
    scan[20].second = 1234567;  // the base peak, written as 1.23457e+06
    std::string msp = "NAME:Scan No.  12  /data/run1.D/DATA.MS\r\nCOMMENT: Test mixture\r\nFORMULA: \r\nMWT: \r\nCAS: \r\n";
    msp += "Num Peaks: " + std::to_string(scan.size());
    for (const auto& [m, a] : scan) msp += "\r\n" + platform::cformat("%g   %g;", m, a);
    std::vector<NistTextRecord> records;
    const NistTextStats stats = parseNistText(msp, [&](const NistTextRecordView& r) { records.push_back(NistTextRecord::from(r)); });
    ASSERT_EQ(stats.records, 1);
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(2000, 5)) records.push_back(fromGenerated(e));
    std::swap(records[0], records[700]);

    auto set = openSet(records);
    LIBRARY& lib = search(*set, scan);
    ASSERT_GE(lib.hitCount, 1u);
    EXPECT_EQ(lib.hits[0], 701);
    lib.FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.name.view(), "Scan No.  12  /data/run1.D/DATA.MS");
    EXPECT_EQ(TheEntryHeader.companyId.view(), "Test mixture");
}

// Browse's entry number is the number the hit window shows: an entry's DB# where it has one, else
// its place counted from 1; a number no entry carries finds nothing.
TEST_F(NistEngineLibrary, BrowseFindsAnEntryByTheNumberItsHitShows) {
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(6, 4)) records.push_back(fromGenerated(e));
    records[2].dbNumber = 900;
    auto set = openSet(records);
    LibraryBrowser browser{*set};
    struct Case {
        const char* typed;
        int record;  // -1: none
    };
    for (const Case c : {Case{"1", 0}, Case{"4", 3}, Case{"900", 2}, Case{"6", 5}, Case{"3", -1}, Case{"0", -1},
                         Case{"7", -1}, Case{"99999999999", -1}}) {
        SCOPED_TRACE(c.typed);
        set->ResetHits();
        ui->messages.clear();
        BrowserSettings s;
        s.checked.fill(false);
        s.checked[BrowserSettings::kEntry] = true;
        s.library = set->shortNames[0].str();
        s.Entry = c.typed;
        browser.Search(s);
        if (c.record < 0) {
            EXPECT_TRUE(ui->sawMessageContaining("No such Entry No"));
            EXPECT_EQ(browser.resultText(BrowserSettings::kEntry), "0");
            continue;
        }
        EXPECT_TRUE(ui->messages.empty());
        ASSERT_EQ(set->slots[0]->hitCount, 1u);
        set->slots[0]->FetchHit(0, {});
        EXPECT_EQ(TheEntryHeader.name.view(), records[static_cast<std::size_t>(c.record)].name);
        EXPECT_EQ(std::to_string(TheEntryHeader.entryNumber), c.typed);
    }
}

// A library built before msplib skipped them may hold a record whose abundances are all 0 (a
// home-made "AllZeroInt"): its masses searched never find it, and found by name its hit has no
// peaks to draw or list (each was once drawn as 999, 100 %).
TEST_F(NistEngineLibrary, AnEntryWhoseAbundancesAreAllZeroIsNeitherFoundByItsMassesNorDrawnAs999s) {
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(20, 3)) records.push_back(fromGenerated(e));
    NistTextRecord zeros;
    zeros.name = "AllZeroInt";
    zeros.formula = "C7H8";
    zeros.molWeight = 92;
    zeros.peaks = {{188, 0}, {152, 0}, {190, 0}, {76, 0}};
    records.push_back(zeros);
    auto set = openSet(records);
    auto& lib = static_cast<NIST_LIBRARY_DLL&>(*set->slots[0]);

    search(*set, {{76, 100}, {152, 500}, {188, 999}, {190, 300}});
    std::vector<MS_PEAK> peaks(1000);
    for (unsigned k = 0; k < lib.hitCount; ++k) {
        lib.FetchHit(static_cast<int>(k), peaks);
        EXPECT_NE(TheEntryHeader.name.view(), "AllZeroInt") << k;
    }

    lib.ResetHitList();
    TheBrowserQuery.Name = "AllZeroInt";
    ASSERT_EQ(lib.SearchNameFormula(1, 0), 0);
    ASSERT_EQ(lib.hitCount, 1u);
    lib.FetchHit(0, peaks);
    EXPECT_EQ(TheEntryHeader.name.view(), "AllZeroInt");
    EXPECT_EQ(TheEntryHeader.peakCount, 0);
}

TEST_F(NistEngineLibrary, BrowseSearchesRunThroughTheKind) {
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(50, 9)) records.push_back(fromGenerated(e));
    auto set = openSet(records);
    auto& lib = static_cast<NIST_LIBRARY_DLL&>(*set->slots[0]);
    EXPECT_EQ(lib.entryCount, 50);  // the main folder has no replicate folder: counted once

    TheBrowserQuery.Name = records[7].name.substr(0, 5);
    lib.ResetHitList();
    ASSERT_EQ(lib.SearchNameFormula(1, 0), 0);
    ASSERT_GE(lib.hitCount, 1u);
    lib.FetchHit(0, {});
    EXPECT_TRUE(platform::istartsWith(TheEntryHeader.name.view(), TheBrowserQuery.Name.view()));

    lib.ResetHitList();
    lib.SearchCasNo(records[12].cas);
    ASSERT_GE(lib.hitCount, 1u);
    lib.FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.casNumber, records[12].cas);

    lib.ResetHitList();
    EXPECT_EQ(lib.SelectEntry(31), 30);  // the entry numbered 30: the 30th, without a DB#
    lib.FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.name.view(), records[29].name);
    EXPECT_EQ(TheEntryHeader.entryNumber, 30);
}

// An MSP file exported on Windows holds its texts in the Windows code page, a newer one in UTF-8;
// a library built from either answers them in UTF-8, once: a name typed in the browser (UTF-8)
// finds both, and the listing and the entry's header show them as they are.
TEST_F(NistEngineLibrary, TextsInTheWindowsCodePageOrUtf8AreListedInUtf8Once) {
    NistTextRecord codePage, utf8;
    codePage.name = "Caf\xE9ine 15 \xB5g";
    codePage.formula = "C8H10N4O2";
    codePage.comment = "Probe \xE0 50 \xB0" "C";
    codePage.synonyms = {"Th\xE9ine", "Guaranin"};
    codePage.peaks = {{109, 400}, {194, 999}};
    utf8.name = "Caf\xC3\xA9ine citrate \xC2\xB5";
    utf8.formula = "C14H18N4O9";
    utf8.comment = "Probe \xC3\xA0 50 \xC2\xB0" "C";
    utf8.peaks = {{109, 300}, {194, 999}};
    std::vector<NistTextRecord> records = {codePage, utf8};
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(20, 9)) records.push_back(fromGenerated(e));
    auto set = openSet(records);
    LIBRARY& lib = *set->slots[0];

    TheBrowserQuery.Name = "caf\xC3\xA9";
    set->ResetHits();
    set->SearchNameFormula(1);
    ASSERT_EQ(lib.hitCount, 2u);
    const auto rows = LibraryListing::Rows(*set);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells.back(), "Caf\xC3\xA9ine 15 \xC2\xB5g");
    EXPECT_EQ(rows[1].cells.back(), "Caf\xC3\xA9ine citrate \xC2\xB5");
    EXPECT_EQ(LibraryListing::InfoLines(*set)[3], "Name Search on : caf\xC3\xA9");

    lib.FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.name.view(), "Caf\xC3\xA9ine 15 \xC2\xB5g");
    EXPECT_EQ(TheEntryHeader.companyId.view(), "Probe \xC3\xA0 50 \xC2\xB0" "C");
    EXPECT_EQ(TheEntryHeader.info.view(), "Synonyms :Th\xC3\xA9ine#Guaranin#");
    lib.FetchHit(1, {});
    EXPECT_EQ(TheEntryHeader.name.view(), "Caf\xC3\xA9ine citrate \xC2\xB5");
    EXPECT_EQ(TheEntryHeader.companyId.view(), "Probe \xC3\xA0 50 \xC2\xB0" "C");
}

// A user library chosen as a slot's library (its own "Nist (user lib)" choice) is searched as the
// user library it is: counted, found and named so, and kept so by the search preferences' OK; one
// the engine refuses says why, where the slot stayed empty in silence.
TEST_F(NistEngineLibrary, AUserLibraryChosenAsTheSlotsLibraryIsSearchedAsTheUserLibraryItIs) {
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(12, 7)) records.push_back(fromGenerated(e));
    std::string error;
    const std::string folder = dir.mkdir("mine");
    ASSERT_TRUE(writeNistLibrary(folder + "/USER.DBU", records, error)) << error;
    All_Libraries set;
    LibrarySelection selection(set);
    ASSERT_TRUE(selection.ChooseFile(0, folder + "/USER.DBU"));
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    ASSERT_NE(set.slots[0], nullptr);
    EXPECT_EQ(set.nistSlot, 0);
    auto& lib = static_cast<NIST_LIBRARY_DLL&>(*set.slots[0]);
    EXPECT_EQ(lib.attachedLibraries(), (std::vector<NistAttachedLibrary>{{folder + "/", 2}}));
    EXPECT_EQ(selection.countText(0), "12");
    EXPECT_EQ(selection.totalText(), "12");
    EXPECT_EQ(set.totalEntries, 12);
    EXPECT_EQ(set.shortNames[0].view(), "USER");

    const auto findFifth = [&] {
        LIBRARY& searched = search(set, records[4].peaks);
        ASSERT_GE(searched.hitCount, 1u);
        searched.FetchHit(0, {});
        EXPECT_EQ(TheEntryHeader.name.view(), records[4].name);
        EXPECT_EQ(TheEntryHeader.libraryName.view(), "USER");
    };
    findFifth();
    // Its one row in the preferences, confirmed with OK, leaves it searched as it was.
    NistLibraryList list(set);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0].entries, 12);
    list.Apply();
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    EXPECT_EQ(lib.attachedLibraries(), (std::vector<NistAttachedLibrary>{{folder + "/", 2}}));
    findFifth();

    // A file that starts as a library but is none: the slot keeps what it held, and the refusal says why.
    selection.EditPath(0, "");
    const std::string broken = dir.write("broken/USER.DBU", std::string_view("\xFF\xF0KNL9\r\nName: x\n"));
    EXPECT_TRUE(selection.ChooseFile(0, broken));
    EXPECT_EQ(set.slots[0], nullptr);
    EXPECT_EQ(selection.countText(0), "");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "No Library");
    EXPECT_EQ(ui->messages[0].text, "The NIST library\n" + broken + "\ncould not be opened for searching:\n" +
                                        dir.file("broken/USER.DBU") + ": not a library file (its header is wrong)");
}

namespace {

// The sought compound among `others` generated entries, at place `at` (from 0).
std::vector<NistTextRecord> libraryHolding(const NistTextRecord& sought, int others, int seed, std::size_t at) {
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(others, seed)) records.push_back(fromGenerated(e));
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), sought);
    return records;
}

// A library's file as the library tool writes it: whole beside it, then renamed over it.
void rebuildByTheTool(const std::string& file, const std::vector<NistTextRecord>& records) {
    std::string error;
    ASSERT_TRUE(writeNistLibrary(file, records, error)) << error;
}

// The same text written over the file itself, as a copy onto it does.
void writeOverInPlace(const std::string& file, const std::vector<NistTextRecord>& records) {
    std::string text(kNistLibraryHeader);
    for (const auto& r : records) text += formatNistRecord(r) + "\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good());
}

// A pick's search as the chromatogram document runs it: the libraries changed since they were
// opened are opened again, then every live library is searched.
void searchAsAPickDoes(All_Libraries& set, const std::vector<std::pair<double, double>>& peaks) {
    set.ReopenChanged();
    std::vector<MS_PEAK> p;
    for (const auto& [m, a] : peaks) p.push_back({static_cast<float>(m), a, kPeakAvailable});
    set.MakeSearchSpectrum(p, static_cast<int>(p.size()));
    set.ResetHits();
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (set.isLive(s)) set.slots[s]->PreSearch();
    set.SearchSpectrum();
}

// What the Library Listing shows as it opens: its information lines and rows.
struct Listed {
    std::vector<std::string> info;
    std::vector<LibraryListing::Row> rows;
};
Listed listing(All_Libraries& set) {
    LibraryListing::Refresh(set);
    return {LibraryListing::InfoLines(set), LibraryListing::Rows(set)};
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// A library rebuilt while it is open (by the library tool, or copied over in place) is opened again:
// the hits held from before name entries of what is gone and go with it, never listed without their
// entries; the next search lists the new library's entries. Removed, it is said once, naming its
// folder, and searched again once it is back; rebuilt into what no longer opens, it is said with why.
TEST_F(NistEngineLibrary, ASearchAfterTheLibraryWasRebuiltListsTheNewEntriesAndAfterItWasRemovedSaysSo) {
    NistTextRecord sought;
    sought.name = "Sought compound";
    sought.formula = "C9H12";
    sought.molWeight = 120;
    sought.peaks = {{41, 120}, {77, 250}, {91, 400}, {105, 999}, {120, 310}};
    const auto before = libraryHolding(sought, 15, 3, 11);  // 16 entries, the sought one numbered 12
    const auto after = libraryHolding(sought, 17, 8, 2);    // 18 entries, the sought one numbered 3
    ASSERT_NE(before[2].name, sought.name);

    const auto open = [&](const kestrum_test::TempDir& d, const std::vector<NistTextRecord>& records) {
        rebuildByTheTool(d.mkdir("nist/mainlib") + "/NIST.DB", records);
        settings.get().write("lib0", "lib0", d.file("nist/mainlib/NIST.DB"));
        settings.get().write("lib0", "Whichlibrary", "Nist main");
        return std::make_unique<All_Libraries>();
    };
    // The rows found: every one with its entry's name; the first the sought compound, numbered so.
    const auto findsSought = [&](All_Libraries& set, int number, int entries) {
        searchAsAPickDoes(set, sought.peaks);
        const Listed shown = listing(set);
        ASSERT_FALSE(shown.rows.empty());
        ASSERT_EQ(static_cast<int>(shown.rows.size()), set.totalHits);
        EXPECT_EQ(shown.rows[0].cells[0], "NIST: " + std::to_string(number));
        EXPECT_EQ(shown.rows[0].cells[2], "999");
        EXPECT_EQ(shown.rows[0].cells.back(), "Sought compound");
        for (const auto& row : shown.rows) EXPECT_FALSE(row.cells.back().empty()) << row.cells[0];
        ASSERT_NE(set.slots[0], nullptr);
        EXPECT_EQ(set.slots[0]->entryCount, entries);
        EXPECT_EQ(set.totalEntries, entries);
    };

    const struct {
        const char* name;
        void (*rebuild)(const std::string&, const std::vector<NistTextRecord>&);
    } rebuilds[] = {{"rebuilt by the library tool", rebuildByTheTool}, {"copied over in place", writeOverInPlace}};
    for (const auto& r : rebuilds) {
        SCOPED_TRACE(r.name);
        kestrum_test::TempDir d;
        ui->messages.clear();
        auto set = open(d, before);
        findsSought(*set, 12, 16);
        std::array<MS_PEAK, 1050> peaks{};
        ASSERT_TRUE(set->FetchGlobalHit(0, peaks));
        EXPECT_EQ(TheEntryHeader.name.view(), "Sought compound");

        r.rebuild(d.file("nist/mainlib/NIST.DB"), after);
        // Before a search: a hit of the old library is neither fetched nor listed, and the
        // listing says where its hits went.
        EXPECT_FALSE(set->FetchGlobalHit(0, peaks));
        EXPECT_EQ(set->totalHits, 0);
        const Listed between = listing(*set);
        EXPECT_TRUE(between.rows.empty());
        EXPECT_TRUE(holds(between.info, "NIST changed since this search and was opened again: its hits are gone"));
        findsSought(*set, 3, 18);
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    }

    kestrum_test::TempDir d;
    ui->messages.clear();
    auto set = open(d, before);
    findsSought(*set, 12, 16);
    std::filesystem::remove_all(d.file("nist"));
    for (int pick = 0; pick < 2; ++pick) {
        SCOPED_TRACE(pick == 0 ? "the first search after the removal" : "a second one");
        searchAsAPickDoes(*set, sought.peaks);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].caption, "Library Search");
        EXPECT_EQ(ui->messages[0].text, "The library NIST is gone from\n" + d.file("nist/mainlib") +
                                            "\nIt was removed or moved since it was opened: searches leave it out until it is back.");
        EXPECT_EQ(set->slots[0], nullptr);
        EXPECT_EQ(set->nistSlot, -1);
        EXPECT_EQ(set->paths[0].str(), d.file("nist/mainlib/NIST.DB"));
        EXPECT_EQ(set->totalHits, 0);
        EXPECT_EQ(set->totalEntries, 0);
        EXPECT_TRUE(listing(*set).rows.empty());
    }
    // Back: opened again at the next search, without a word.
    rebuildByTheTool(d.mkdir("nist/mainlib") + "/NIST.DB", after);
    findsSought(*set, 3, 18);
    EXPECT_EQ(set->nistSlot, 0);
    EXPECT_EQ(ui->messages.size(), 1u);

    // Rebuilt into what is no library: said once with the engine's reason, then opened again once
    // it is written anew.
    const std::string file = d.file("nist/mainlib/NIST.DB");
    d.write("nist/mainlib/NIST.DB", std::string_view("\xFF\xF0KNL9\r\nName: x\n"));
    searchAsAPickDoes(*set, sought.peaks);
    searchAsAPickDoes(*set, sought.peaks);
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[1].text, "The library NIST in\n" + d.file("nist/mainlib") + "\nchanged and cannot be opened again:\n" + file +
                                        ": not a library file (its header is wrong)\nSearches leave it out until it is written anew.");
    EXPECT_EQ(set->slots[0], nullptr);
    writeOverInPlace(file, before);
    findsSought(*set, 12, 16);
    EXPECT_EQ(ui->messages.size(), 2u);
}

// A library with a second hard link (a backup's) is rebuilt by writing the whole new library over
// the file in place, as the library tool does there: the file it opened, now shorter. Said once,
// naming its folder, as what it is: shorter than when it was opened, and opened again; the next
// search finds the new library's entries.
TEST_F(NistEngineLibrary, ALibraryRebuiltSmallerOverItsOtherLinkIsSaidShorterAndOpenedAgain) {
    NistTextRecord sought;
    sought.name = "Sought compound";
    sought.formula = "C9H12";
    sought.peaks = {{41, 120}, {77, 250}, {91, 400}, {105, 999}, {120, 310}};
    const std::string file = dir.mkdir("nist/mainlib") + "/NIST.DB";
    rebuildByTheTool(file, libraryHolding(sought, 30, 3, 20));
    std::filesystem::create_hard_link(file, dir.file("backup.db"));
    settings.get().write("lib0", "lib0", file);
    settings.get().write("lib0", "Whichlibrary", "Nist main");
    All_Libraries set;
    searchAsAPickDoes(set, sought.peaks);
    ASSERT_GT(set.totalHits, 0);
    const platform::FileStamp opened = platform::stampOf(file);

    rebuildByTheTool(file, libraryHolding(sought, 5, 3, 2));
    const platform::FileStamp rebuilt = platform::stampOf(file);
    ASSERT_TRUE(rebuilt.sameFile(opened)) << "written over in place";
    ASSERT_LT(rebuilt.size, opened.size);
    searchAsAPickDoes(set, sought.peaks);
    searchAsAPickDoes(set, sought.peaks);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The library NIST in\n" + dir.file("nist/mainlib") +
                                        "\nis shorter than when it was opened (written over in place, or a copy over it still under way) and "
                                        "was opened again: it is searched as it is now, and no hit of it as it was is shown.");
    ASSERT_NE(set.slots[0], nullptr);
    EXPECT_EQ(set.slots[0]->entryCount, 6);
    const Listed shown = listing(set);
    ASSERT_FALSE(shown.rows.empty());
    EXPECT_EQ(shown.rows[0].cells.back(), "Sought compound");
}

// A NIST library on a network file system that numbers its files anew once the kernel has let go of
// them (sshfs after memory pressure): the file holds what it held, so the library keeps its hits,
// fetched and listed as before, and its Next goes on to the hit after. Rebuilt on the server, as
// sshfs shows it (the same number, another size and last write), it is opened again.
TEST_F(NistEngineLibrary, ALibraryOnAFileSystemThatNumbersItsFilesAnewKeepsItsHits) {
    const std::string served = dir.mkdir("server");
    std::string why;
    const auto mounted = kestrum_test::RenumberingFolder::mount(served, dir.mkdir("sshfs"), why);
    if (!mounted) GTEST_SKIP() << why;
    NistTextRecord sought;
    sought.name = "Sought compound";
    sought.formula = "C9H12";
    sought.peaks = {{41, 120}, {77, 250}, {91, 400}, {105, 999}, {120, 310}};
    rebuildByTheTool(dir.mkdir("server/nist/mainlib") + "/NIST.DB", libraryHolding(sought, 40, 3, 11));
    const std::string file = dir.file("sshfs/nist/mainlib/NIST.DB");
    settings.get().write("lib0", "lib0", file);
    settings.get().write("lib0", "Whichlibrary", "Nist main");
    All_Libraries set;
    ASSERT_NE(set.slots[0], nullptr);
    TheSearchSettings.minScore = "1";
    searchAsAPickDoes(set, sought.peaks);
    const Listed before = listing(set);
    ASSERT_GE(before.rows.size(), 3u);
    std::array<MS_PEAK, 1050> peaks{};
    ASSERT_TRUE(set.FetchGlobalHit(2, peaks));
    const std::string third = TheEntryHeader.name.str();

    const platform::FileStamp opened = platform::stampOf(file);
    mounted->renumber();
    const platform::FileStamp renumbered = platform::stampOf(file);
    ASSERT_NE(renumbered.inode, opened.inode) << "numbered anew";
    EXPECT_FALSE(set.ReopenChanged());
    ASSERT_TRUE(set.FetchGlobalHit(2, peaks)) << "the third hit of the search, as before";
    EXPECT_EQ(TheEntryHeader.name.str(), third);
    ASSERT_TRUE(set.FetchGlobalHit(3, peaks)) << "and the fourth after it";
    const Listed after = listing(set);
    EXPECT_EQ(after.info, before.info);
    ASSERT_EQ(after.rows.size(), before.rows.size());
    for (std::size_t r = 0; r < after.rows.size(); ++r) EXPECT_EQ(after.rows[r].cells, before.rows[r].cells) << r;
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;

    rebuildByTheTool(dir.file("server/nist/mainlib/NIST.DB"), libraryHolding(sought, 20, 8, 2));
    ASSERT_TRUE(platform::stampOf(file).sameFile(renumbered)) << "sshfs gives a file it knows its number";
    EXPECT_TRUE(set.ReopenChanged());
    EXPECT_TRUE(holds(listing(set).info, "NIST changed since this search and was opened again: its hits are gone"));
    EXPECT_EQ(set.slots[0]->entryCount, 21);
}
