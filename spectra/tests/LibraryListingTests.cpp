// The library search listing's lines and rows.
#include "spectra/LibraryListing.h"

#include <algorithm>

#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/NistText.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/tests/LibraryTestSupport.h"

using library_testing::LibraryFixture;

namespace {

// Entries from a table; reads of hits from `failFrom` on fail, as a damaged library's would.
class TableLibrary : public HP_LIBRARY {
public:
    struct Entry {
        int number;
        int weight;
        std::string formula;
        std::string name;
    };
    TableLibrary(std::vector<Entry> entries, unsigned failFrom = 1000) : HP_LIBRARY("Nill"), m_entries(std::move(entries)), m_failFrom(failFrom) {
        errorFlag = 0;
        entryCount = static_cast<int>(m_entries.size());
        for (int i = 0; i < entryCount; ++i) appendHit(i);
        hitCount = static_cast<unsigned>(entryCount);
    }
    int SearchNameFormula(int, int h) override {
        if (static_cast<unsigned>(h) >= m_failFrom) return 1;
        const Entry& e = m_entries[static_cast<std::size_t>(h)];
        TheEntryHeader.entryNumber = e.number;
        TheEntryHeader.formula = e.formula;
        TheEntryHeader.name = e.name;
        return 0;
    }
    int SearchMolWeight(int h, int) override {
        TheEntryHeader.molWeight = m_entries[static_cast<std::size_t>(h)].weight;
        return 0;
    }
private:
    std::vector<Entry> m_entries;
    unsigned m_failFrom;
};

class LibraryListingTest : public LibraryFixture {
protected:
    void put(int slot, std::string path, std::unique_ptr<LIBRARY> lib) {
        set.paths[slot] = path;
        set.slots[slot] = std::move(lib);
        ++set.liveCount;
        set.MakeShortNames();
    }
    std::vector<std::string> column(const std::vector<LibraryListing::Row>& rows, std::size_t c) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.cells.at(c));
        return out;
    }
    All_Libraries set;
};

TEST_F(LibraryListingTest, RowsRunLibraryAfterLibraryNumberedAcrossThem) {
    put(1, "/libs/FIRST.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{
                                {10, 78, "C6H6", "BENZENE"}, {11, 92, "C7H8", "TOLUENE"}, {12, 86, "C6H14", "HEXANE"}}));
    put(4, "/libs/SECOND.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{
                                 {5, 32, "O2", "OXYGEN"}, {6, 28, "N2", "NITROGEN"}}));
    set.listingLines = {"Name Search on : BENZENE"};
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"FIRST: 10", "FIRST: 11", "FIRST: 12", "SECOND: 5", "SECOND: 6"}));
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"FIRST: 11", "2", "92", "C7H8", "TOLUENE"}));
    EXPECT_EQ(LibraryListing::ColumnTitles(set), (std::vector<std::string>{"Library: #", "No", "MWT", "Formula", "Name"}));
    EXPECT_EQ(LibraryListing::InfoLines(set),
              (std::vector<std::string>{"Library Search Listing", "The Following Libraries were searched", "/libs/FIRST.L",
                                        "/libs/SECOND.L", "Name Search on : BENZENE", ""}));
}

TEST_F(LibraryListingTest, ScoresShowOnlyAfterASpectrumSearch) {
    auto lib = std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{{1, 78, "C6H6", "BENZENE"}, {2, 92, "C7H8", "TOLUENE"}});
    lib->scores[0] = 93;
    put(0, "/libs/A.L", std::move(lib));
    set.scoreValid = 1;
    EXPECT_EQ(LibraryListing::ColumnTitles(set), (std::vector<std::string>{"Library: #", "No", "Score", "MWT", "Formula", "Name"}));
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"A: 1", "1", "93", "78", "C6H6", "BENZENE"}));
    EXPECT_EQ(rows[1].cells[2], "");  // a zero score stays empty
}

// 128 characters, never part of one: the libraries give their texts in UTF-8.
TEST_F(LibraryListingTest, ALongNameIsShownCutToWholeCharacters) {
    const std::string name300(300, 'N');
    std::string accented;
    for (int i = 0; i < 130; ++i) accented += "\xC3\xA9";
    put(0, "/libs/A.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{{1, 1, "X", name300}, {2, 1, "Y", accented}}));
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells.back(), std::string(128, 'N'));
    std::string expected;
    for (int i = 0; i < 128; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(rows[1].cells.back(), expected);
}

// An entry without a weight (a public export stating none, and no formula to weigh) lists none,
// never 0; its row sorts and prints with an empty cell as the listing's other empty cells do.
TEST_F(LibraryListingTest, AnEntryWithoutAWeightListsNoneInTheMwtColumn) {
    put(0, "/libs/A.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{{1, 154, "C12H10", "BIPHENYL"}, {2, 0, "", "UNKNOWN"}}));
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"154", ""}));
}

TEST_F(LibraryListingTest, AfterALibraryWhoseReadsFailTheNextIsNumberedByItsGlobalHits) {
    put(0, "/libs/BAD.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{
                              {1, 1, "A", "ONE"}, {2, 2, "B", "TWO"}, {3, 3, "C", "THREE"}}, 1));
    put(1, "/libs/GOOD.L", std::make_unique<TableLibrary>(std::vector<TableLibrary::Entry>{{7, 7, "D", "SEVEN"}, {8, 8, "E", "EIGHT"}}));
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"1", "4", "5"}));
    // The numbers lead to the hits they show.
    int slot = -1, index = -1;
    ASSERT_TRUE(set.LocateHit(rows[1].number - 1, slot, index));
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(index, 0);
}

TEST_F(LibraryListingTest, SpectraOpensAtMostTwelveHitsInListOrder) {
    std::vector<int> numbers;
    for (int n = 15; n >= 1; --n) numbers.push_back(n);
    const auto hits = LibraryListing::HitsToOpen(numbers);
    ASSERT_EQ(hits.size(), 12u);
    EXPECT_EQ(hits.front(), 14);
    EXPECT_EQ(hits.back(), 3);
    EXPECT_TRUE(LibraryListing::HitsToOpen({}).empty());
}

// A ChemStation library holds its texts in the Windows code page, "\xE9" and "\xB5" one byte each.
// The library gives them as UTF-8, once: a name typed in the browser (UTF-8) finds the entry, and
// the listing and the entry's header show its texts, the library's folder and the search as they are.
TEST_F(LibraryListingTest, AChemStationEntrysCodePageTextsAreListedInUtf8Once) {
    spectra_testing::ChemStationLibraryBuilder b;
    b.add({"Caf\xE9ine 15 \xB5g$$Th\xE9ine", "C8H10N4O2", "\xB5Lab", "15 \xB5L#\xE9t\xE9", 58082, 194190, {{109, 400}, {194, 999}}});
    b.add({"Benzene", "C6H6", "", "", 71432, 78000, {{51, 300}, {78, 1000}}});
    const std::string folder = chemStation("Biblioth\xC3\xA8que.L", b);
    open(set, 0, "HP", folder);
    TheBrowserQuery.Name = "Caf\xC3\xA9";
    set.ResetHits();
    set.SearchNameFormula(1);
    ASSERT_EQ(set.totalHits, 1);
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Biblioth\xC3\xA8que: 0", "1", "194", "C8H10N4O2",
                                                       "Caf\xC3\xA9ine 15 \xC2\xB5g$$Th\xC3\xA9ine"}));
    EXPECT_EQ(LibraryListing::InfoLines(set),
              (std::vector<std::string>{"Library Search Listing", "The Following Libraries were searched", folder,
                                        "Name Search on : Caf\xC3\xA9", ""}));
    std::vector<MS_PEAK> peaks(100);
    set.slots[0]->FetchHit(0, peaks);
    EXPECT_EQ(TheEntryHeader.name.view(), "Caf\xC3\xA9ine 15 \xC2\xB5g$$Th\xC3\xA9ine");
    EXPECT_EQ(TheEntryHeader.info.view(), "15 \xC2\xB5L#\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(TheEntryHeader.companyId.view(), "\xC2\xB5Lab");
    EXPECT_EQ(TheEntryHeader.libraryName.view(), folder);
}

// Before a spectrum search the program writes the searched run's path and title into the entry
// header, as the reader gave them (UTF-8): the listing's lines show them once.
TEST_F(LibraryListingTest, TheSearchedRunsPathAndTitleAreListedAsTheReaderGaveThem) {
    open(set, 0, "HP", chemStation("MAIN.L", 5));
    TheEntryHeader.name = "/data/Probe_\xC3\xA9t\xC3\xA9.D/data.ms";
    TheEntryHeader.info = "Caf\xC3\xA9ine 15 \xC2\xB5g";
    TheEntryHeader.peakCount = 12;
    set.ResetHits();
    set.SearchSpectrum();
    EXPECT_EQ(LibraryListing::InfoLines(set),
              (std::vector<std::string>{"Library Search Listing", "The Following Libraries were searched", dir.file("MAIN.L"),
                                        "File name : /data/Probe_\xC3\xA9t\xC3\xA9.D/data.ms",
                                        "Title : Caf\xC3\xA9ine 15 \xC2\xB5g", "Scan No :12", ""}));
}

// Each row names its own hit's entry by the number that hit's window shows once fetched, in every
// kind of library, whether a browse or a scan's search found it. The libraries hold the same
// compounds in other orders: a number left from another library's hit is another number.
enum class FoundBy { Name, Spectrum };
class EachListedNumber : public LibraryListingTest, public ::testing::WithParamInterface<FoundBy> {
protected:
    // The global hits as their windows number them.
    std::vector<std::string> fetchedNumbers() {
        std::vector<std::string> out;
        std::vector<MS_PEAK> buffer(1050);
        for (int g = 0; g < set.totalHits; ++g) {
            int slot = -1, index = -1;
            if (!set.LocateHit(g, slot, index)) break;
            set.slots[slot]->FetchHit(index, buffer);
            out.push_back(set.shortNames[slot].str() + ": " + std::to_string(TheEntryHeader.entryNumber));
        }
        return out;
    }
};

TEST_P(EachListedNumber, IsTheNumberItsHitsWindowShows) {
    ScopedNistEngine engine{std::make_unique<MspFolderEngine>()};
    const auto entries = spectra_testing::ChemStationLibraryBuilder::generate(24, 5);
    spectra_testing::ChemStationLibraryBuilder chem;
    for (const auto& e : entries) chem.add(e);
    open(set, 0, "HP", chemStation("FIRST.L", chem));
    spectra_testing::KratosLibraryBuilder kratos;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) kratos.add(spectra_testing::KratosLibraryBuilder::fromChemStation(*e));
    open(set, 1, "Kratos", kratos.build().writeTo(dir.file("second")));
    std::vector<NistTextRecord> records;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[(i + 7) % entries.size()];
        NistTextRecord r;
        r.name = e.name;
        r.formula = e.formula;
        r.peaks = e.peaks;
        records.push_back(r);
    }
    std::string error;
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("nist/mainlib") + "/NIST.DB", records, error)) << error;
    open(set, 2, "Nist main", dir.file("nist/mainlib/NIST.DB"));

    set.ResetHits();
    if (GetParam() == FoundBy::Name) {
        TheBrowserQuery.Name = "Compound 1";
        set.SearchNameFormula(1);
    } else {
        std::vector<MS_PEAK> peaks;
        for (const auto& [m, a] : entries[10].peaks) peaks.push_back({static_cast<float>(m), a, kPeakAvailable});
        set.MakeSearchSpectrum(peaks, static_cast<int>(peaks.size()));
        TheSearchSettings.minScore = "40";
        TheSearchSettings.minVariation = "20";
        TheSearchSettings.PercentPeaks = "80";
        TheSearchSettings.nopeaksToMatch = "2";
        for (int s = 0; s < 3; ++s) set.slots[s]->PreSearch();
        set.SearchSpectrum();
    }
    for (int s = 0; s < 3; ++s) ASSERT_GE(set.slots[s]->hitCount, 1u) << set.shortNames[s].view();
    const auto rows = LibraryListing::Rows(set);
    const std::vector<std::string> listed = column(rows, 0);
    EXPECT_EQ(listed, fetchedNumbers());
    // The Kratos hits are numbered, not all alike.
    const std::string kratosName = set.shortNames[1].str() + ": ";
    std::vector<std::string> kratosRows;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(kratosRows),
                 [&](const std::string& c) { return c.starts_with(kratosName); });
    ASSERT_FALSE(kratosRows.empty());
    EXPECT_NE(kratosRows.front(), kratosName + "0");
}
INSTANTIATE_TEST_SUITE_P(Searches, EachListedNumber, ::testing::Values(FoundBy::Name, FoundBy::Spectrum),
                         [](const auto& i) { return i.param == FoundBy::Name ? std::string("Name") : std::string("Spectrum"); });

// The NIST search program's log gives no entry number: its hits are numbered 0 as their windows
// number them, never with the number of the hit listed before.
TEST_F(LibraryListingTest, ANistProgramsHitsAreNumberedAsTheirWindowsNumberThem) {
    open(set, 0, "HP", chemStation("FIRST.L", 12));
    TheBrowserQuery.Name = "Compound 1";
    set.ResetHits();
    set.SearchNameFormula(1);
    ASSERT_GE(set.slots[0]->hitCount, 2u);
    dir.mkdir("nistprog");
    auto program = std::make_unique<NIST_LIBRARY>(dir.file("nistprog/nistms.exe"));
    program->hitLines = {"Hit 1  : <<Benzene>>;<<C6H6>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1234.",
                         "Hit 2  : <<Water>>;<<H2O>>; MF:805; RMF:811; Prob:9.5; CAS:7732-18-5; Mw:18; Id:77."};
    program->hitCount = 2;
    put(1, dir.file("nistprog/nistms.exe"), std::move(program));
    const auto rows = LibraryListing::Rows(set);
    ASSERT_EQ(rows.size(), set.slots[0]->hitCount + 2);
    EXPECT_EQ(rows[rows.size() - 2].cells[0], "nistms: 0");
    EXPECT_EQ(rows.back().cells[0], "nistms: 0");
    EXPECT_NE(rows[rows.size() - 3].cells[0], "FIRST: 0") << "the hit listed before has a number of its own";
}

TEST_F(LibraryListingTest, NoLibraryGivesNoRowsButTheLines) {
    EXPECT_TRUE(LibraryListing::Rows(set).empty());
    EXPECT_EQ(LibraryListing::InfoLines(set).size(), 3u);
}

}  // namespace
