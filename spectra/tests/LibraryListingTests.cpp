// The library search listing's lines and rows.
#include "spectra/LibraryListing.h"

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

TEST_F(LibraryListingTest, NoLibraryGivesNoRowsButTheLines) {
    EXPECT_TRUE(LibraryListing::Rows(set).empty());
    EXPECT_EQ(LibraryListing::InfoLines(set).size(), 3u);
}

}  // namespace
