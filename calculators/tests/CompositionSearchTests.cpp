#include "calculators/CompositionSearch.h"
#include "calculators/testing/CompositionInputs.h"

#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace calculators;

namespace {

using calculators_testing::defaultCompositionInputs;
using calculators_testing::rowsOf;

void onlyRanges(CompositionElements& table, std::initializer_list<std::tuple<int, int, int>> ranges) {
    for (auto& e : table) e.Min = e.Max = 0;
    for (auto [row, lo, hi] : ranges) {
        table[static_cast<std::size_t>(row)].Min = lo;
        table[static_cast<std::size_t>(row)].Max = hi;
    }
}

}  // namespace

TEST(CompositionSearch, DefaultInputsGiveTheSevenRowsInOrder) {
    for (bool plain : {false, true}) {
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        CompositionInputs in = defaultCompositionInputs();
        if (plain) {
            search.m_minRdb = -0.5;
            for (auto& e : table) e.Count = 0;
            EXPECT_EQ(search.SearchCompositionsPlain(138.0552, 10), 7);
        } else {
            EXPECT_EQ(search.Calculate(in), 7);
        }
        const std::vector<CompositionHit> expected{
            {"CH8N5O3", "0.5", "138.062714", "-7.514"}, {"C2H8N3O4", "0.5", "138.051481", "3.719"},
            {"C3H10N2O4", "0.0", "138.064057", "-8.857"}, {"C4H10O5", "0.0", "138.052823", "2.377"},
            {"C5H6N4O", "5.0", "138.054161", "1.039"},   {"C7H8NO2", "4.5", "138.055504", "-0.304"},
            {"C11H6", "9.0", "138.046950", "8.250"}};
        EXPECT_EQ(rowsOf(search), expected) << (plain ? "plain" : "pruned");
        EXPECT_EQ(search.m_hitsText, "7");
        EXPECT_EQ(search.m_searchedText, "30619");
        EXPECT_EQ(search.m_combinations, 33048);
        EXPECT_EQ(table[0].Max, 11);  // the caps stay in the table
        EXPECT_EQ(table[6].Max, 8);
        EXPECT_EQ(table[2].Max, 50);
        EXPECT_EQ(table[4].Max, 5);
    }
}

TEST(CompositionSearch, BenzeneCationKeepsTheSignOfATinyDeviation) {
    CompositionElements table = initialCompositionElements();
    onlyRanges(table, {{0, 6, 6}, {2, 6, 6}});
    CompositionSearch search(table);
    search.m_charge = 1;
    search.m_minRdb = -0.5;
    ASSERT_EQ(search.SearchCompositions(78.046401, 10), 1);
    EXPECT_EQ(search.m_list[0], (CompositionHit{"C6H6", "4.0", "78.046401", "-0.000"}));
    EXPECT_EQ(search.m_hitsText, "1");
    EXPECT_EQ(search.m_searchedText, "1");
}

TEST(CompositionSearch, CalcMassAndRdb) {
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    for (auto& e : table) e.Count = 0;
    table[0].Count = 1;
    table[2].Count = 4;
    EXPECT_FLOAT_EQ(search.CalcRDB(), 0.0f);  // CH4
    search.m_charge = -1;
    EXPECT_DOUBLE_EQ(search.CalcMass(), 12.0 + 4 * 1.0078250321 + 0.000549);
    table[2].Count = 3;
    EXPECT_FLOAT_EQ(search.CalcRDB(), 0.5f);
}

TEST(CompositionSearch, MinAboveTheCappedMaxFindsNothing) {
    CompositionInputs in = defaultCompositionInputs();
    in.minTexts[0] = "12";  // the window caps C at 11
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    EXPECT_EQ(search.Calculate(in), 0);
    ASSERT_EQ(search.m_list.size(), 1u);
    EXPECT_EQ(search.m_list[0].formula, "No matches");
    EXPECT_EQ(search.m_hitsText, "0");
    EXPECT_EQ(search.m_searchedText, "0");
}

// A window that reaches 0 holds the combination of no atoms, which writes no formula: it is no
// hit, in the plain and the faster search alike. A mass that is no number reads as 0; a charge
// moves the empty combination's mass by its electrons, still inside the window. A mass near 0
// still finds what it holds.
TEST(CompositionSearch, TheCombinationOfNoAtomsIsNoHit) {
    const struct {
        const char* mass;
        const char* charge;
        std::vector<std::string> formulas;
    } cases[] = {
        {"abc", "0", {"No matches"}},
        {"", "0", {"No matches"}},
        {"0", "1", {"No matches"}},
        {"1.00783", "0", {"H"}},
    };
    for (const auto& c : cases) {
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(std::string(c.mass) + (plain ? " plain" : " pruned"));
            CompositionInputs in = defaultCompositionInputs();
            in.mass = c.mass;
            in.charge = c.charge;
            CompositionElements table = initialCompositionElements();
            CompositionSearch search(table);
            if (plain) {
                search.Calculate(in);   // takes the texts and caps the table
                search.SearchCompositionsPlain(search.m_measuredMass, search.m_toleranceMmu);
            } else {
                search.Calculate(in);
            }
            std::vector<std::string> formulas;
            for (const auto& row : search.m_list) formulas.push_back(row.formula);
            EXPECT_EQ(formulas, c.formulas);
            EXPECT_EQ(search.m_hitsText, c.formulas[0] == "No matches" ? "0" : std::to_string(c.formulas.size()));
        }
    }
}

TEST(CompositionSearch, BothWindowLimitsAndTheRdbFloorAreInclusive) {
    CompositionElements table = initialCompositionElements();
    onlyRanges(table, {{0, 0, 12}, {2, 0, 30}, {6, 0, 6}});
    CompositionSearch search(table);
    for (auto& e : table) e.Count = 0;
    table[0].Count = 6;
    table[2].Count = 12;
    table[6].Count = 6;
    const double glucose = search.CalcMass();
    search.m_minRdb = 1.0;  // C6H12O6 has exactly 1
    search.SearchCompositions(glucose, 0);  // tolerance 0: only the exact mass
    ASSERT_FALSE(search.m_list.empty());
    EXPECT_EQ(search.m_list[0].formula, "C6H12O6");
    EXPECT_EQ(search.m_list.size(), 1u);
    search.SearchCompositions(glucose - 0.002, 2);  // glucose at the upper limit
    EXPECT_EQ(search.m_list.front().formula, "C6H12O6");
}

TEST(CompositionSearch, NegativeCountsAreEnumeratedButNeverWritten) {
    CompositionElements table = initialCompositionElements();
    onlyRanges(table, {{0, 1, 1}, {2, -1, 4}, {6, 1, 1}});
    CompositionSearch search(table);
    search.m_minRdb = -10;
    search.SearchCompositions(12.0 + 15.9949146221 - 1.0078250321, 500);  // C O H-1
    ASSERT_EQ(search.m_list.size(), 1u);
    EXPECT_EQ(search.m_list[0].formula, "CO");
    EXPECT_EQ(search.m_list[0].rdb, "2.5");
}

// Each subtree skipped by the faster search would have been counted one combination at a time.
TEST(CompositionSearch, CountsCombinationsPast2To31In64Bits) {
    CompositionElements table = initialCompositionElements();
    onlyRanges(table, {{0, 0, 100}, {2, 0, 100}, {4, 0, 100}, {6, 0, 100}, {11, 0, 100}, {12, 0, 100}});
    CompositionSearch search(table);
    EXPECT_EQ(search.SearchCompositions(1.0e6, 5), 0);  // every combination is far too light
    EXPECT_EQ(search.m_combinations, 101LL * 101 * 101 * 101 * 101 * 101);
    EXPECT_EQ(search.m_searchedText, "0");
}

TEST(CompositionSearch, AZeroMassRowIsNotCapped) {
    CompositionElements table = initialCompositionElements();
    onlyRanges(table, {{0, 0, 2}, {7, 0, 3}});
    table[7].ExactMass = 0;  // a replacement element whose mass text read as 0
    CompositionSearch search(table);
    search.m_minRdb = -10;
    search.SearchCompositions(12.0, 1);
    EXPECT_EQ(table[7].Max, 3);
    EXPECT_EQ(search.m_hits, 4);  // C with 0 to 3 of the massless row
}

// The faster search skips subtrees; it must give exactly what the full enumeration gives, also when
// it shows progress and looks at Cancel (never pressed here) between combinations.
TEST(CompositionSearch, SkippingSubtreesChangesNoHitAndNoCount) {
    platform::ScopedRecordingUi ui;
    std::mt19937 rng(4101);
    for (int round = 0; round < 300; ++round) {
        // Random small ranges (some negative, some empty), at most 200,000 combinations for the full search.
        CompositionElements base = initialCompositionElements();
        double product = 1;
        for (auto& e : base) {
            e.Min = e.Max = 0;
            if (rng() % 3 == 0) continue;
            e.Min = static_cast<int>(rng() % 4) - (rng() % 10 == 0 ? 2 : 0);
            e.Max = e.Min + static_cast<int>(rng() % 9) - (rng() % 12 == 0 ? 3 : 0);
            if (product * (e.Max - e.Min + 1) > 2e5) e.Max = e.Min;
            product *= std::max(1, e.Max - e.Min + 1);
        }
        const double measured = 20.0 + (rng() % 40000) / 100.0;
        const double tolerance = (rng() % 8 == 0) ? 0.0 : (rng() % 5 == 0 ? -1.0 : (rng() % 4000) / 10.0);
        const double charge = static_cast<double>(static_cast<int>(rng() % 5) - 2);
        const double minRdb = (rng() % 2) ? -0.5 : static_cast<double>(rng() % 6);

        CompositionElements a = base, b = base, c = base;
        CompositionSearch fast(a), plain(b), watched(c);
        fast.m_charge = plain.m_charge = watched.m_charge = charge;
        fast.m_minRdb = plain.m_minRdb = watched.m_minRdb = minRdb;
        watched.m_progressAbove = 0;
        watched.m_pollInterval = 1 + round % 37;
        watched.m_pollPeriod = {};  // every look at the clock asks about Cancel
        fast.SearchCompositions(measured, tolerance);
        plain.SearchCompositionsPlain(measured, tolerance);
        watched.SearchCompositions(measured, tolerance);
        for (const CompositionSearch* s : {&fast, &watched}) {
            ASSERT_EQ(s->m_list, plain.m_list) << "round " << round;
            ASSERT_EQ(s->m_searchedText, plain.m_searchedText) << "round " << round;
            ASSERT_EQ(s->m_combinations, plain.m_combinations) << "round " << round;
            ASSERT_EQ(s->m_hitsText, plain.m_hitsText) << "round " << round;
        }
    }
    EXPECT_FALSE(ui->progressCaptions.empty());
    EXPECT_FALSE(ui->progressPositions.empty());
}

TEST(CompositionSearch, ReadsAndWritesNumbersTheCWayUnderACommaDecimalLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    const int hits = search.Calculate(defaultCompositionInputs());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(hits, 7);
    EXPECT_EQ(search.m_list.back(), (CompositionHit{"C11H6", "9.0", "138.046950", "8.250"}));
}

TEST(CompositionSearch, ReadsTheEditTextsLikeAtoiAndAtof) {
    CompositionInputs in = defaultCompositionInputs();
    in.maxTexts[0] = " 11x";  // leading blanks skipped, digits up to the first other character
    in.minTexts[2] = "abc";   // no number counts as 0
    in.mass = "138.0552 u";
    in.minRdb = "-0.5";
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    EXPECT_EQ(search.Calculate(in), 7);
    EXPECT_EQ(table[0].Max, 11);
    EXPECT_DOUBLE_EQ(search.m_measuredMass, 138.0552);
    EXPECT_DOUBLE_EQ(search.m_minRdb, -0.5);
}

TEST(CompositionSearch, CancelKeepsTheRowsFoundSoFar) {
    const std::vector<CompositionHit> all = [] {
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        search.Calculate(defaultCompositionInputs());
        return rowsOf(search);
    }();
    for (int checks : {1, 20}) {
        platform::ScopedRecordingUi ui;
        ui->cancelAfterChecks = checks;
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        search.m_progressAbove = 0;
        search.m_pollInterval = 1000;
        search.m_pollPeriod = {};
        search.Calculate(defaultCompositionInputs());
        EXPECT_TRUE(search.m_cancelled);
        EXPECT_EQ(search.m_hitsText, std::to_string(search.m_hits) + " (Cancelled)");
        EXPECT_LT(search.m_combinations, 33048);
        ASSERT_LT(search.m_list.size(), all.size());
        EXPECT_EQ(rowsOf(search), std::vector<CompositionHit>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(search.m_list.size())));
        EXPECT_EQ(static_cast<int>(search.m_list.size()), search.m_hits);
        if (checks == 20) {
            EXPECT_FALSE(search.m_list.empty());
        }
    }
}

// A wide search (the tester's: C 0-40, H 0-80, N 0-10, O 0-15, F to Br 0-8 at mass 500, 50,000 mmu)
// finds hundreds of millions of formulas and kept every one until memory ran out. A search that
// finds more than its limit stops there, keeping the first rows in order, and says so; a list
// exactly as long as the limit is whole and says nothing. The next search starts afresh.
TEST(CompositionSearch, StopsAtTheHitLimitKeepingTheFirstRowsAndSaysSo) {
    platform::ScopedRecordingUi ui;  // the wide search shows progress
    const std::vector<CompositionHit> seven = [] {
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        search.Calculate(defaultCompositionInputs());
        return rowsOf(search);
    }();
    CompositionInputs wide = defaultCompositionInputs();
    wide.mass = "500";
    wide.tolerance = "50000";
    wide.maxTexts = {"40", "0", "80", "0", "10", "0", "15", "8", "8", "8", "8", "8", "8", "8"};
    struct Case {
        bool wide;  // else the defaults' seven rows
        int limit;
        bool stops;
    };
    for (const Case& c : {Case{false, 3, true}, Case{false, 6, true}, Case{false, 7, false}, Case{true, 20'000, true}}) {
        SCOPED_TRACE(c.limit);
        const CompositionInputs in = c.wide ? wide : defaultCompositionInputs();
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        search.m_hitLimit = c.limit;
        EXPECT_EQ(search.Calculate(in), c.limit);
        EXPECT_EQ(search.m_stoppedAtLimit, c.stops);
        EXPECT_FALSE(search.m_cancelled);
        ASSERT_EQ(search.m_list.size(), static_cast<std::size_t>(c.limit));
        EXPECT_EQ(search.m_hitsText, std::to_string(c.limit) + (c.stops ? " (Stopped)" : ""));
        if (c.wide) continue;
        EXPECT_EQ(rowsOf(search), std::vector<CompositionHit>(seven.begin(), seven.begin() + c.limit));
        // The search again with room for every row: whole, and nothing said of a limit.
        search.m_hitLimit = 1'000'000;
        EXPECT_EQ(search.Calculate(in), 7);
        EXPECT_FALSE(search.m_stoppedAtLimit);
        EXPECT_EQ(search.m_hitsText, "7");
    }
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    EXPECT_EQ(search.limitNotice(), "Stopped at 1,000,000 formulas: narrow the element ranges or the tolerance");
    search.m_hitLimit = 20'000;
    EXPECT_EQ(search.limitNotice(), "Stopped at 20,000 formulas: narrow the element ranges or the tolerance");
}

// The search looks at the clock every m_pollInterval combinations and asks about Cancel once
// m_pollPeriod has passed, however long its combinations take (a hit costs a hundred times a
// miss); a Cancel it hears there stops it at once. Counted in combinations alone, the looks at
// Cancel came seconds apart in a search of many hits. Here each look at the clock finds a
// millisecond passed.
TEST(CompositionSearch, AsksAboutCancelOncePerPeriodAndStopsAtTheAnswer) {
    for (const int cancelAt : {0, 3}) {
        platform::ScopedRecordingUi ui;
        ui->cancelAfterChecks = cancelAt;
        CompositionElements table = initialCompositionElements();
        CompositionSearch search(table);
        int looks = 0;
        search.m_clock = [&looks] { return CompositionSearch::Clock::time_point(std::chrono::milliseconds(looks++)); };
        search.m_progressAbove = 0;
        search.m_pollInterval = 100;
        search.m_pollPeriod = std::chrono::milliseconds(10);
        search.Calculate(defaultCompositionInputs());
        const int asked = static_cast<int>(ui->progressPositions.size());
        if (cancelAt == 0) {
            // One look as it starts, then one at least every 100 of its 33,048 combinations (a
            // skipped subtree counts many at once); a question at every tenth.
            EXPECT_GT(looks, 40);
            EXPECT_EQ(asked, (looks - 1) / 10);
            EXPECT_FALSE(search.m_cancelled);
            EXPECT_EQ(search.m_hits, 7);
        } else {
            EXPECT_EQ(asked, cancelAt);
            EXPECT_EQ(looks, 1 + 10 * cancelAt) << "it looked on after the Cancel";
            EXPECT_LT(search.m_combinations, 33048);
            EXPECT_TRUE(search.m_cancelled);
            EXPECT_EQ(search.m_hitsText, std::to_string(search.m_hits) + " (Cancelled)");
        }
    }
}

// A search too small to show progress from the start shows it, and can be cancelled, once it has
// run for m_progressAfter: a few combinations can hold many hits, and a search that never looked
// at its window could be neither cancelled nor ended.
TEST(CompositionSearch, ASlowSearchShowsProgressOnceItHasRunAWhile) {
    platform::ScopedRecordingUi ui;
    ui->cancelAfterChecks = 1;
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    int looks = 0;
    search.m_clock = [&looks] { return CompositionSearch::Clock::time_point(std::chrono::milliseconds(100 * looks++)); };
    search.m_pollInterval = 100;
    search.Calculate(defaultCompositionInputs());
    ASSERT_EQ(ui->progressCaptions, std::vector<std::string>{"Elemental Composition"});
    EXPECT_EQ(looks, 1 + 5) << "shown at the first look half a second on";
    EXPECT_TRUE(search.m_cancelled);

    platform::ScopedRecordingUi quick;
    CompositionElements again = initialCompositionElements();
    CompositionSearch fast(again);
    fast.Calculate(defaultCompositionInputs());
    EXPECT_TRUE(quick->progressCaptions.empty());
    EXPECT_EQ(fast.m_hits, 7);
}

// Billions of combinations: the search shows progress and stops at the first Cancel.
TEST(CompositionSearch, AHugeSearchShowsProgressAndStopsAtCancel) {
    platform::ScopedRecordingUi ui;
    ui->cancelAfterChecks = 1;
    CompositionInputs in = defaultCompositionInputs();
    in.mass = "500";
    in.tolerance = "5";
    in.maxTexts = {"100", "0", "200", "0", "20", "0", "40", "0", "0", "0", "10", "10", "10", "0"};
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    search.Calculate(in);
    ASSERT_EQ(ui->progressCaptions.size(), 1u);
    EXPECT_TRUE(search.m_cancelled);
    EXPECT_EQ(search.m_hitsText, std::to_string(search.m_hits) + " (Cancelled)");
    EXPECT_LT(search.m_combinations, 1'000'000'000);
}

// The bar showed the combinations counted over the product of the ranges, which the skipped subtrees
// and the loops left early keep far apart: it stood near 0 % to the end of a long search. It
// follows the work now, never going back: wherever the search stands, the bar is near the share
// of the hits found so far (in so wide a window the hits stand for the combinations visited).
TEST(CompositionSearch, TheProgressFollowsTheSearchToItsEnd) {
    platform::ScopedRecordingUi ui;
    CompositionInputs in = defaultCompositionInputs();
    in.mass = "200";
    in.tolerance = "20000";
    in.maxTexts = {"16", "0", "32", "0", "4", "0", "6", "3", "3", "3", "3", "3", "3", "3"};
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    search.m_progressAbove = 0;
    search.m_pollInterval = 1000;
    search.m_pollPeriod = {};
    std::vector<std::pair<int, int>> seen;   // hits found and the bar's position at each look
    search.m_showHitsSoFar = [&] { seen.emplace_back(search.m_hits, ui->progressPositions.back()); };
    search.Calculate(in);
    ASSERT_FALSE(search.m_cancelled);
    ASSERT_GT(seen.size(), 100u);
    const std::vector<int>& shown = ui->progressPositions;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.front(), 5);
    EXPECT_GE(shown.back(), 99);
    for (const auto& [hits, position] : seen)
        ASSERT_NEAR(position, 100.0 * hits / search.m_hits, 25) << hits << " of " << search.m_hits << " hits";
}
