/*
 * Writes small libraries to a temporary folder, opens them with HP_LIBRARY and checks what is read
 * back, found and scored. A test usually calls build(), puts an unknown in TheSearchSpectrum or a
 * query in TheBrowserQuery, and empties the hit list before it searches. PreSearch collects
 * candidates in that list and SearchSpectrum then scores and orders the same list, so the two must
 * run in that order. The unknown, the settings, the query and the entry header are globals, so
 * values set by one step stay in force until something replaces them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

namespace {

// The CAS number is given without its hyphens and the weight in thousandths: 64175 stands for
// 64-17-5 and 46042 for 46.042. Company and info are the same for each entry made here.
LibraryEntry entry(std::string name, std::string formula, std::uint32_t cas, std::uint32_t mwMilli,
                   std::vector<std::pair<double, double>> peaks) {
    LibraryEntry e;
    e.name = std::move(name);
    e.formula = std::move(formula);
    e.company = "KESTRUM";
    e.info = "line one#line two";
    e.cas = cas;
    e.molWeightMilli = mwMilli;
    e.peaks = std::move(peaks);
    return e;
}

// Tests expect hits as positions in this list, counted from 0 (ethanol is 1, toluene 3), so
// inserting or reordering entries changes their expected numbers.
std::vector<LibraryEntry> smallSet() {
    return {
        entry("Benzene", "C6H6", 71432, 78047, {{50, 1500}, {51, 1800}, {52, 2000}, {77, 2500}, {78, 9999}, {79, 700}}),
        entry("Ethanol", "C2H6O", 64175, 46042, {{27, 2300}, {29, 2400}, {31, 9999}, {45, 5100}, {46, 1900}}),
        entry("Methanol", "CH4O", 67561, 32026, {{15, 1000}, {29, 6400}, {31, 9999}, {32, 6700}}),
        entry("Toluene", "C7H8", 108883, 92063, {{39, 1200}, {65, 1100}, {91, 9999}, {92, 6300}}),
        entry("Chloroethane", "C2H5Cl", 75003, 64000, {{27, 6000}, {28, 7000}, {29, 5000}, {64, 9999}, {66, 3200}}),
        // The highest-mass group of the library belongs to the last entry.
        entry("Hexachlorobenzene", "C6Cl6", 118741, 281813,
              {{142, 1800}, {177, 1000}, {214, 2400}, {249, 2900}, {282, 5700}, {284, 9999}, {286, 8000}, {288, 3500}}),
    };
}

/// The top-peaks search form of a peak list: 40 largest above m/z 15, largest 10000, mass + 0.25 truncated.
void setSearchSpectrum(const std::vector<std::pair<double, double>>& peaks) {
    std::vector<std::pair<double, double>> p;
    for (const auto& x : peaks)
        if (x.first > 15) p.push_back(x);
    // A stable sort keeps peaks of equal height in the order given, so the spectrum built is the
    // same on every run.
    std::stable_sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.second > b.second; });
    if (p.size() > 40) p.resize(40);
    // Clears the places beyond the new peaks, which would otherwise still hold the previous
    // unknown.
    TheSearchSpectrum.fill({});
    // An empty list has no p[0] to read; the 1 is then never used, as the loop doesn't run.
    const double largest = p.empty() ? 1 : p[0].second;
    // With a largest peak of 5000, one of 2550 becomes 5100. A mass of 78.75 becomes 79 but 78.7
    // stays 78. The lower bound of 1 keeps a very small peak from turning into abundance 0.
    for (std::size_t i = 0; i < p.size(); ++i)
        TheSearchSpectrum[i] = {static_cast<int>(static_cast<float>(p[i].first) + 0.25f),
                                std::max(1, static_cast<int>(p[i].second * 10000 / largest))};
}

class HpLibrary : public ::testing::Test {
protected:
    // Runs before each test, because some tests change these globals, for instance by setting
    // minScore to "0".
    void SetUp() override {
        ResetSearchRecords();
        TheSearchSettings.minScore = "80";
        TheSearchSettings.minVariation = "20";
        TheSearchSettings.PercentPeaks = "80";
        TheSpectrumMassRange = {};
    }
    // Writes to the same folder on each call, so a second build in one test replaces the first
    // library's files. The built files stay in the fixture for tests that check record positions.
    std::unique_ptr<HP_LIBRARY> build(const std::vector<LibraryEntry>& entries, bool withFull = true) {
        ChemStationLibraryBuilder b;
        for (const auto& e : entries) b.add(e);
        b.withFull = withFull;
        files = b.build();
        files.writeTo(dir.file("lib"));
        return std::make_unique<HP_LIBRARY>(dir.file("lib"));
    }
    // The reset comes first so that candidates left by an earlier search aren't scored again with
    // the new ones.
    void search(HP_LIBRARY& lib) {
        lib.ResetHitList();
        lib.PreSearch();
        lib.SearchSpectrum();
    }
    // Belongs to the fixture and so outlives the library a test body opens in it.
    kestrum_test::TempDir dir;
    platform::ScopedRecordingUi ui;
    spectra_testing::LibraryFiles files;
};

}  // namespace

TEST_F(HpLibrary, EveryEntryReadsBackExactly) {
    const auto entries = smallSet();
    auto lib = build(entries);
    ASSERT_EQ(lib->errorFlag, 0);
    ASSERT_EQ(lib->entryCount, static_cast<int>(entries.size()));
    MS_PEAK peaks[1050];
    for (int e = 0; e < lib->entryCount; ++e) {
        // SelectEntry counts entries from 1, while TheEntryHeader.entryNumber and the hit list
        // count from 0. The selected entry is then fetched as hit 0.
        lib->SelectEntry(e + 1);
        lib->FetchHit(0, peaks);
        const auto& want = entries[static_cast<std::size_t>(e)];
        EXPECT_EQ(TheEntryHeader.name.view(), want.name);
        EXPECT_EQ(TheEntryHeader.formula.view(), want.formula);
        EXPECT_EQ(TheEntryHeader.info.view(), want.info);
        EXPECT_EQ(TheEntryHeader.companyId.view(), want.company);
        EXPECT_EQ(TheEntryHeader.casNumber, want.cas);
        // Adds 200 thousandths before cutting to a whole number: 281813 becomes 282013 and gives
        // 282.
        EXPECT_EQ(TheEntryHeader.molWeight, static_cast<int>((want.molWeightMilli + 200) / 1000));
        EXPECT_EQ(TheEntryHeader.entryNumber, e);
        ASSERT_EQ(TheEntryHeader.peakCount, static_cast<int>(want.peaks.size()));
        for (std::size_t k = 0; k < want.peaks.size(); ++k) {
            EXPECT_FLOAT_EQ(peaks[k].Mass, static_cast<float>(want.peaks[k].first));
            EXPECT_DOUBLE_EQ(peaks[k].Abundance, want.peaks[k].second);
            EXPECT_EQ(peaks[k].Flags, 17);
        }
        EXPECT_EQ(peaks[want.peaks.size()].Mass, 0.0f);
        // Compares addresses: the header points at the caller's array instead of holding its own
        // peaks, so the array must live as long as they are read through the header.
        EXPECT_EQ(TheEntryHeader.peaks, peaks);
    }
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(HpLibrary, WithoutFullSpectraTheCondensedSpectrumIsShown) {
    auto lib = build(smallSet(), false);
    MS_PEAK peaks[30];
    lib->SelectEntry(1);  // Benzene: 6 peaks, all kept
    lib->FetchHit(0, peaks);
    ASSERT_EQ(TheEntryHeader.peakCount, 6);
    EXPECT_EQ(TheEntryHeader.maxAbundance, 10000);
    EXPECT_FLOAT_EQ(peaks[4].Mass, 78.0f);
    // The tolerance covers the rounding of the stored word: 9210 gives e^9.21, about 9996.6.
    EXPECT_NEAR(peaks[4].Abundance, 10000, 6);  // e^(word/1000) of the stored word
    // The unused places up to 26 must be cleared too, not just the one that ends the list.
    for (int r = 6; r < 26; ++r) EXPECT_EQ(peaks[r].Mass, 0.0f);
}

struct CasCase {
    std::uint32_t cas;
    const char* text;
};
// Joins the fixture, for build() and the globals' reset, with the interface that supplies
// GetParam().
class CasText : public HpLibrary, public ::testing::WithParamInterface<CasCase> {};
TEST_P(CasText, ShowsTheCasForm) {
    auto e = smallSet();
    e[0].cas = GetParam().cas;
    auto lib = build(e);
    TheEntryHeader.casText = "99-99-9";  // a previous entry's text must not survive
    MS_PEAK peaks[1050];
    lib->SelectEntry(1);
    lib->FetchHit(0, peaks);
    EXPECT_EQ(TheEntryHeader.casText.view(), GetParam().text);
}
// The text is split from the right into one digit, two digits and the rest, so 1234567 gives
// 1234-56-7. With 123 nothing is left for the first part and the number is shown as it stands; 0
// gives an empty text.
INSTANTIATE_TEST_SUITE_P(Numbers, CasText,
                         ::testing::Values(CasCase{64175, "64-17-5"}, CasCase{1234, "1-23-4"}, CasCase{1234567, "1234-56-7"},
                                           CasCase{1000000001u, "N/A"}, CasCase{0, ""}, CasCase{123, "123"}));

// The two weights lie on either side of the step: 45800 + 200 is 46000 and gives 46, while 45799 +
// 200 is 45999 and gives 45. Reading the header record is enough here, as no peaks are needed.
TEST_F(HpLibrary, MolecularWeightRoundsWithTheStoredOffset) {
    auto e = smallSet();
    e[0].molWeightMilli = 45800;
    e[1].molWeightMilli = 45799;
    auto lib = build(e);
    lib->SelectEntry(1);
    lib->ReadHeaderRecord(0);
    EXPECT_EQ(TheEntryHeader.molWeight, 46);
    lib->SelectEntry(2);
    lib->ReadHeaderRecord(0);
    EXPECT_EQ(TheEntryHeader.molWeight, 45);
}

TEST_F(HpLibrary, AnEntrySearchedWithItsOwnSpectrumScores100AndRanksFirst) {
    const auto entries = smallSet();
    auto lib = build(entries);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        setSearchSpectrum(entries[e].peaks);
        search(*lib);
        // Checked before hits[0] and scores[0] are read, since those places mean nothing in an
        // empty list.
        ASSERT_GE(lib->hitCount, 1u) << entries[e].name;
        EXPECT_EQ(lib->hits[0], static_cast<int>(e)) << entries[e].name;
        EXPECT_GE(lib->scores[0], 99) << entries[e].name;
        for (unsigned i = 1; i < lib->hitCount; ++i) EXPECT_LE(lib->scores[i], lib->scores[i - 1]);
    }
}

TEST_F(HpLibrary, ProportionalSpectraScoreTheSameAndForeignSpectraScoreNothing) {
    auto lib = build(smallSet());
    // Scaling to a largest peak of 10000 turns 5000 and 2550 into 10000 and 5100, nearly the
    // values the full-height entry gives.
    setSearchSpectrum({{31, 5000}, {45, 2550}, {29, 1200}, {27, 1150}, {46, 950}});  // ethanol at half height
    search(*lib);
    ASSERT_GE(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], 1);
    EXPECT_GE(lib->scores[0], 99);

    // A minimum of 0 lets hits that score 0 stay in the list, so their score can be looked at.
    // Candidates are gathered with a peak at 31 first, because the foreign spectrum would not
    // bring up any of its own.
    TheSearchSettings.minScore = "0";
    setSearchSpectrum({{31, 9999}});
    lib->ResetHitList();
    lib->PreSearch();
    ASSERT_GT(lib->hitCount, 0u);
    // Score a candidate against a spectrum that shares none of its masses.
    setSearchSpectrum({{500, 9999}, {501, 5000}});
    lib->SearchSpectrum();
    ASSERT_GT(lib->hitCount, 0u);
    EXPECT_EQ(lib->scores[0], 0);
    // The same steps with a minimum of 1 must drop the hits that scored 0.
    TheSearchSettings.minScore = "1";
    setSearchSpectrum({{31, 9999}});
    lib->ResetHitList();
    lib->PreSearch();
    setSearchSpectrum({{500, 9999}, {501, 5000}});
    lib->SearchSpectrum();
    EXPECT_EQ(lib->hitCount, 0u);
}

TEST_F(HpLibrary, TheHighestMassGroupIsScreenedWhole) {
    // Several entries filed under the library's highest mass: every one is a candidate.
    auto entries = smallSet();
    // The copies differ only in name and in the abundance of their last peak, so they are filed
    // alike, at positions 6 to 10 behind the original at 5.
    for (int i = 0; i < 5; ++i) {
        auto e = entries.back();
        e.name += " " + std::to_string(i);
        e.peaks.back().second = 3000 + i;
        entries.push_back(e);
    }
    auto lib = build(entries);
    setSearchSpectrum({{286, 9999}});  // every screening mass is 286: only its group is read
    lib->ResetHitList();
    lib->PreSearch();
    // Only the first hitCount places are valid. Screening order doesn't matter here, so the test
    // looks each entry up instead of comparing lists.
    std::vector<int> candidates(lib->hits.begin(), lib->hits.begin() + lib->hitCount);
    for (int e = 5; e < static_cast<int>(entries.size()); ++e)
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), e), candidates.end()) << "entry " << e;
}

TEST_F(HpLibrary, TheFullFormOfTheSearchSpectrumGivesTheSameHits) {
    const auto entries = smallSet();
    auto lib = build(entries);
    setSearchSpectrum(entries[3].peaks);
    search(*lib);
    const std::vector<int> topHits(lib->hits.begin(), lib->hits.begin() + lib->hitCount);
    // The same spectrum in ascending mass scaled to 999, as built while a NIST library is open.
    TheSearchSpectrum.fill({});
    // Toluene now goes in as masses 39, 65, 91 and 92 with abundances 119, 109, 999 and 629, where
    // the other form starts with 91 at 10000.
    auto p = entries[3].peaks;
    std::sort(p.begin(), p.end());
    for (std::size_t i = 0; i < p.size(); ++i)
        TheSearchSpectrum[i] = {static_cast<int>(p[i].first), std::max(1, static_cast<int>(p[i].second * 999 / 9999))};
    search(*lib);
    const std::vector<int> fullHits(lib->hits.begin(), lib->hits.begin() + lib->hitCount);
    // Comparing whole lists checks the ranking as well as which entries were found.
    EXPECT_EQ(fullHits, topHits);
    ASSERT_FALSE(fullHits.empty());
    EXPECT_EQ(fullHits[0], 3);
}

TEST_F(HpLibrary, AnEmptyOrOutOfRangeSpectrumFindsNothingSafely) {
    auto lib = build(smallSet());
    TheSearchSpectrum.fill({});
    search(*lib);
    EXPECT_EQ(lib->hitCount, 0u);
    // Both masses lie above every mass in the library, so no entry can share a peak with the
    // unknown.
    setSearchSpectrum({{1500, 9999}, {2000, 4000}});
    search(*lib);
    EXPECT_EQ(lib->hitCount, 0u);
}

TEST_F(HpLibrary, KeepsTheBest50WhenTheHundredthPairArrives) {
    // 150 identical candidates: the keep-best step runs at 100, and again when the list fills.
    std::vector<LibraryEntry> entries;
    for (int i = 0; i < 150; ++i)
        entries.push_back(entry("Same " + std::to_string(i), "C6H6", 71432, 78000, {{51, 1800}, {77, 2500}, {78, 9999}}));
    auto lib = build(entries, false);
    setSearchSpectrum(entries[0].peaks);
    search(*lib);
    EXPECT_EQ(lib->hitCount, 50u);
    // With 150 candidates the list is cut from 100 to 50, filled to 100 by the other 50 and cut
    // again. With 149 only 49 follow the first cut, so the list ends at 99 and no second cut takes
    // place.
    entries.pop_back();
    lib = build(entries, false);
    search(*lib);
    EXPECT_EQ(lib->hitCount, 99u);
}

TEST_F(HpLibrary, BrowserScansFindTheLastEntry) {
    // 100 header records of exactly 1300 bytes fill the first 128 KB block; the last entry starts
    // in the next block, and its condensed records come last in "condense".
    std::vector<LibraryEntry> entries;
    // Pads the info text so that each record has the same length, counting one end byte per
    // string. "Filler 0" with C4H10 has 60 + 9 + 6 = 75 bytes, so 1224 letters and their end byte
    // bring it to 1300.
    auto sized = [](LibraryEntry e) {
        const std::size_t fixed = 60 + (e.name.size() + 1) + (e.formula.size() + 1);
        e.info = std::string(1300 - fixed - 1, 'i');
        return e;
    };
    for (int i = 0; i < 100; ++i)
        entries.push_back(sized(entry("Filler " + std::to_string(i), "C4H10", 100000 + i, 58000,
                                      {{41, 3000}, {43, 9999}, {58, 1500 + i}})));
    entries.push_back(sized(smallSet().back()));
    auto lib = build(entries);
    // Confirms the layout before the searches rely on it: the first record starts at byte 4, so
    // the 101st starts at 130004.
    ASSERT_EQ(files.headerOffsets.back(), 4u + 100 * 1300);
    const int last = 100;

    TheBrowserQuery.Name = "Hexachloro";
    lib->ResetHitList();
    // A first argument of 1 searches by TheBrowserQuery.Name; 0 searches by its Formula.
    ASSERT_EQ(lib->SearchNameFormula(1, 0), 0);
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], last);

    TheBrowserQuery.Weight = "282";
    lib->ResetHitList();
    lib->SearchMolWeight(0, 0);
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], last);

    TheBrowserQuery.Qdata0 = "284";
    // The other three peak queries are emptied because any text left in these globals would still
    // be part of the search.
    TheBrowserQuery.Qdata1 = TheBrowserQuery.Qdata2 = TheBrowserQuery.Qdata3 = "";
    lib->ResetHitList();
    lib->SearchPeaks(0, 0);
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], last);

    lib->ResetHitList();
    lib->SearchCasNo(118741);
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], last);
}

TEST_F(HpLibrary, WeightWindowsFollowTheOffsets) {
    auto e = smallSet();
    e[0].molWeightMilli = 45700;
    e[1].molWeightMilli = 46700;
    e[2].molWeightMilli = 46750;
    auto lib = build(e);
    TheBrowserQuery.Weight = "46";
    // A query of 46 covers 45700 to 46700 with both ends included, so the first two entries match
    // and 46750 falls outside.
    lib->ResetHitList();
    lib->SearchMolWeight(0, 0);
    EXPECT_EQ(lib->hitCount, 2u);
    TheBrowserQuery.Weight = "50-46";
    lib->ParseWeightQuery();
    // The bounds fit offsets applied in typed order, before the ends are swapped: 50 less 300
    // gives 49700, and 46 plus 700 gives 46700.
    EXPECT_EQ(lib->weightLow, 46700u);
    EXPECT_EQ(lib->weightHigh, 49700u);
    TheBrowserQuery.Weight = "0-50";
    lib->ParseWeightQuery();
    // A lower end of 0 stays at 0 instead of going 300 below it.
    EXPECT_EQ(lib->weightLow, 0u);
    EXPECT_EQ(lib->weightHigh, 50700u);
}

TEST_F(HpLibrary, FormulaAndNameQueriesMatchAsDocumented) {
    auto lib = build(smallSet());
    auto run = [&](const char* formula) {
        TheBrowserQuery.Formula = formula;
        lib->ResetHitList();
        lib->SearchNameFormula(0, 0);
        return std::vector<int>(lib->hits.begin(), lib->hits.begin() + lib->hitCount);
    };
    // CH4O has no more of any element than the typed formula, whereas C2H5Cl holds chlorine, which
    // the query lacks. Without the star, as in the next query, only the formula itself matches.
    EXPECT_EQ(run("C2H6O*"), (std::vector<int>{1, 2}));  // ethanol and methanol, not chloroethane
    EXPECT_EQ(run("C6H6"), (std::vector<int>{0}));
    EXPECT_EQ(run("C6-"), (std::vector<int>{0, 5}));
    TheBrowserQuery.Name = "ETHANOL";
    lib->ResetHitList();
    lib->SearchNameFormula(1, 0);
    // Typed, capitalised or lower case: "Methanol" holds "ethanol".
    EXPECT_EQ(std::vector<int>(lib->hits.begin(), lib->hits.begin() + lib->hitCount), (std::vector<int>{1, 2}));
}

TEST_F(HpLibrary, PercentBoundsOfAPeakQueryAreOnTheStoredScale) {
    auto lib = build(smallSet());
    // Ethanol's 45 peak is 51 % of its base peak; methanol has no 45.
    TheBrowserQuery.Qdata0 = "45>40<60";
    TheBrowserQuery.Qdata1 = TheBrowserQuery.Qdata2 = TheBrowserQuery.Qdata3 = "";
    lib->ResetHitList();
    lib->SearchPeaks(0, 0);
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->hits[0], 1);
    // The same mass with bounds that 51 % falls below, which shows that the bounds decide and not
    // just the presence of the peak.
    TheBrowserQuery.Qdata0 = "45>60<90";
    lib->ResetHitList();
    lib->SearchPeaks(0, 0);
    EXPECT_EQ(lib->hitCount, 0u);
}

TEST_F(HpLibrary, CasSearchWithoutTheIndexEmptiesTheHitsAndSaysSo) {
    ChemStationLibraryBuilder b;
    for (const auto& e : smallSet()) b.add(e);
    b.withCas = false;
    b.build().writeTo(dir.file("nocas"));
    HP_LIBRARY lib(dir.file("nocas"));
    // Selecting an entry first gives the failing search something to empty; a count of 0 on a
    // fresh list would prove little.
    lib.SelectEntry(2);
    lib.SearchCasNo(64175);
    EXPECT_EQ(lib.hitCount, 0u);
    EXPECT_TRUE(ui->sawMessageContaining("Couldn't open CAS.IND"));
}

TEST(HpLibrarySignificance, ClassesCorrectionsAndWeights) {
    EXPECT_EQ(HP_LIBRARY::Significance(43, 10000), 7);
    // Abundance 5000 is class 4; mass 32 loses 2 for lying below 33 and gains a weight of 2, so
    // the result is 4 again.
    EXPECT_EQ(HP_LIBRARY::Significance(32, 5000), 4);
    EXPECT_EQ(HP_LIBRARY::Significance(1100, 100), 8);
    // Class borders 25/26 and 7299/7300 at a mass without correction or weight differences.
    EXPECT_EQ(HP_LIBRARY::Significance(200, 25) + 1, HP_LIBRARY::Significance(200, 26));
    EXPECT_EQ(HP_LIBRARY::Significance(200, 7299) + 1, HP_LIBRARY::Significance(200, 7300));
}

TEST_F(HpLibrary, PreSearchWritesItsPeakQueries) {
    auto lib = build(smallSet());
    TheSearchSpectrum.fill({});
    TheSearchSpectrum[0] = {91, 9999};
    lib->ResetHitList();
    lib->PreSearch();
    // PreSearch overwrites the fields that browser searches read, so a browser query must be set
    // after it, not before.
    EXPECT_EQ(TheBrowserQuery.Qdata0.view(), "91>79<101");
}

TEST_F(HpLibrary, AMissingIndexFailsOpenWithItsMessage) {
    // Nothing was written to this folder. The constructor reports the failure through errorFlag,
    // so a caller must check that before using the library.
    HP_LIBRARY lib(dir.file("nowhere"));
    EXPECT_EQ(lib.errorFlag, 1);
    EXPECT_TRUE(ui->sawMessageContaining("You haven't selected a Mass Spectral library"));
    HP_LIBRARY nill("Nill");
    EXPECT_EQ(nill.errorFlag, 1);
}

TEST_F(HpLibrary, TheScreeningKeepsAtMostTenThousandCandidates) {
    // All 10050 copies match the unknown, so only the limit can stop the list. SearchSpectrum is
    // left out because scoring would shorten the list further.
    std::vector<LibraryEntry> entries(10050, entry("Same", "C6H6", 71432, 78000, {{51, 1800}, {77, 2500}, {78, 9999}}));
    auto lib = build(entries, false);
    setSearchSpectrum(entries[0].peaks);
    lib->ResetHitList();
    lib->PreSearch();
    EXPECT_EQ(lib->hitCount, static_cast<unsigned>(HP_LIBRARY::kMaxCandidates));
}

// The unknown's peaks ranked by significance, worked out by hand from the class, correction and
// weight tables (the library builder files its entries with the reader's own ranking, so a search
// alone would not see a wrong one).
TEST_F(HpLibrary, RanksTheUnknownsPeaksInTheOrderWorkedOutByHand) {
    auto lib = build(smallSet());
    TheSearchSpectrum.fill({});
    TheSearchSpectrum[0] = {43, 10000};   // class 5, correction +2, weight 0: 7
    TheSearchSpectrum[1] = {91, 8000};    // class 5, correction +2, weight 1: 8
    TheSearchSpectrum[2] = {286, 5000};   // class 4, no correction above 121, weight 3: 7
    TheSearchSpectrum[3] = {32, 3000};    // class 3, 2 less below 33, weight 2: 3
    TheSearchSpectrum[4] = {78, 2000};    // class 3, no correction in class 3, weight 1: 4
    TheSearchSpectrum[5] = {550, 100};    // class -1, weight 5: 4
    // The values for places 0 to 5 are 7, 8, 7, 3, 4 and 4. The result holds places in
    // TheSearchSpectrum, not masses, and the library's entries play no part in it.
    lib->RankSignificantPeaks();
    // Equal values go to the lower index; once every value left is below 0 (the empty entries
    // are -4), the first chosen peak, set to 0, wins again.
    const std::vector<int> expected = {1, 0, 2, 4, 5, 3, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int>(std::begin(lib->selectedPeaks), std::end(lib->selectedPeaks)), expected);
}

// Candidates scored and ordered as worked out by hand: 100 x cross / sqrt(unknown x library) over
// the library's peaks, the unknown's sum taking only the peaks the entry has.
TEST_F(HpLibrary, OrdersItsHitsByScoresWorkedOutByHand) {
    auto lib = build({entry("Two of three", "C4", 1, 50000, {{50, 10000}, {80, 10000}}),
                      entry("All three", "C5", 2, 60000, {{50, 10000}, {60, 5000}, {70, 2000}}),
                      entry("Second too high", "C6", 3, 70000, {{50, 10000}, {60, 10000}}),
                      entry("Upside down", "C7", 4, 80000, {{50, 2000}, {70, 10000}})});
    setSearchSpectrum({{50, 10000}, {60, 5000}, {70, 2000}});
    // The fixture's minimum of 80 would drop the two lowest scores.
    TheSearchSettings.minScore = "0";
    lib->ResetHitList();
    // Adding the entries by hand bypasses PreSearch, so all four are scored however the screening
    // would have judged them.
    for (std::int32_t e = 0; e < 4; ++e) ASSERT_TRUE(lib->appendHit(e));   // as a browser search leaves them
    lib->hitCount = 4;
    // "Second too high" has no mass 70, so the unknown's sum is 1e8 + 2.5e7 = 1.25e8, without the
    // 4e6 that peak would add.
    lib->SearchSpectrum();
    ASSERT_EQ(lib->hitCount, 4u);
    // All three: 100 (99 where rounding leaves the quotient below 1).
    // Second too high: 1.5e8 / sqrt(1.25e8 x 2e8) = 94.9.  Two of three: 1e8 / sqrt(1e8 x 2e8) = 70.7.
    // Upside down: 4e7 / sqrt(1.04e8 x 1.04e8) = 38.5.
    EXPECT_EQ(std::vector<int>(lib->hits.begin(), lib->hits.begin() + 4), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_NEAR(lib->scores[0], 100, 1);
    // 94.9 cut to a whole number is 94; the tolerance of 1 also admits 95.
    EXPECT_NEAR(lib->scores[1], 94, 1);
    EXPECT_NEAR(lib->scores[2], 70, 1);
    EXPECT_NEAR(lib->scores[3], 38, 1);
}
