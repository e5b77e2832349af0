// The list model's sort: keys of the three kinds, both directions, header clicks, rows that keep
// their item data and selection, ranges, and large inputs that stay shallow.
#include "app/lists/ListModel.h"
#include "app/lists/ListingText.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using kestrum::ListModel;
using kestrum::SortKind;

// One column of the given kind holding `cells`; each row's item data is its first position.
ListModel oneColumn(SortKind kind, const std::vector<std::string>& cells) {
    ListModel m;
    m.addColumn("Value", 80, platform::HAlign::Left, kind);
    for (std::size_t k = 0; k < cells.size(); ++k) m.addRow({cells[k]}, static_cast<std::intptr_t>(k));
    return m;
}

// Reads through cell(), so it serves rows that hold their cells and rows that read a source alike.
std::vector<std::string> columnTexts(const ListModel& m, int c = 0) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.cell(r, c));
    return out;
}

// The cells go in as rows in the order given; `sorted` is the same column read from top to bottom
// afterwards.
struct SortCase {
    const char* name;
    SortKind kind;
    bool ascending;
    std::vector<std::string> cells;
    std::vector<std::string> sorted;
};

class SortByKind : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortByKind, OrdersTheRowsByTheColumnsKey) {
    const SortCase& c = GetParam();
    ListModel m = oneColumn(c.kind, c.cells);
    ASSERT_TRUE(m.sortByColumn(0, c.ascending));
    EXPECT_EQ(columnTexts(m), c.sorted);
}

// An empty cell or one without a leading number has the key 0, which is why "" comes before "3"
// and "abc" falls between " -5" and "+7x". As text "12" comes before "3", since the first byte
// decides. "1e2" is read as 100 and so lies above 99.5. Text compares bytes as unsigned values:
// capitals come before small letters, and the byte C3 that starts the UTF-8 "Ä" comes after "z".
INSTANTIATE_TEST_SUITE_P(
    Keys, SortByKind,
    ::testing::Values(
        SortCase{"IntegersWithAnEmptyCellFirst", SortKind::Int, true, {"12", "3", ""}, {"", "3", "12"}},
        SortCase{"TheSameCellsAsText", SortKind::Text, true, {"12", "3", ""}, {"", "12", "3"}},
        SortCase{"IntegersDescending", SortKind::Int, false, {"3", "", "12"}, {"12", "3", ""}},
        SortCase{"IntegersReadAsAtoiDoes", SortKind::Int, true, {"+7x", " -5", "abc"}, {" -5", "abc", "+7x"}},
        SortCase{"FloatExponentAboveDecimal", SortKind::Float, true, {"1e2", "99.5"}, {"99.5", "1e2"}},
        SortCase{"FloatsDescending", SortKind::Float, false, {"0.5", "-2", "1e-3", "12.25"},
                 {"12.25", "0.5", "1e-3", "-2"}},
        SortCase{"CapitalsBeforeSmallLetters", SortKind::Text, true, {"argon", "Zinc"}, {"Zinc", "argon"}},
        SortCase{"TextBytesAboveAsciiLast", SortKind::Text, true, {"\xC3\x84ther", "Zinc", "zinc"},
                 {"Zinc", "zinc", "\xC3\x84ther"}},
        SortCase{"TextDescending", SortKind::Text, false, {"b", "", "a", "c"}, {"c", "b", "a", ""}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ListSort, HeaderClicksSortAscendingThenReverseAndMoveToAnotherColumn) {
    ListModel m;
    m.addColumn("Mass", 60, platform::HAlign::Right, SortKind::Float);
    m.addColumn("Name", 120);
    m.addRow({"57.1", "argon"});
    m.addRow({"43.05", "Zinc"});
    m.addRow({"18", "water"});

    m.OnHeaderClick(1);  // another column than the last sorted one: ascending
    EXPECT_EQ(m.sortColumn(), 1);
    EXPECT_TRUE(m.sortAscending());
    EXPECT_EQ(columnTexts(m, 1), (std::vector<std::string>{"Zinc", "argon", "water"}));

    m.OnHeaderClick(1);  // the same column again: reversed
    EXPECT_FALSE(m.sortAscending());
    EXPECT_EQ(columnTexts(m, 1), (std::vector<std::string>{"water", "argon", "Zinc"}));

    m.OnHeaderClick(0);  // the arrow moves, ascending by the float key
    EXPECT_EQ(m.sortColumn(), 0);
    EXPECT_TRUE(m.sortAscending());
    EXPECT_EQ(columnTexts(m, 0), (std::vector<std::string>{"18", "43.05", "57.1"}));
    // The names follow their masses, which shows that whole rows moved and not just the cells of
    // the sorted column.
    EXPECT_EQ(columnTexts(m, 1), (std::vector<std::string>{"water", "Zinc", "argon"}));
}

// A new model already counts as sorted ascending by column 0, so the first click there is taken as
// a repeat and turns 1, 2, 3 into 3, 2, 1.
TEST(ListSort, FirstClickOnColumnZeroReversesBecauseTheStateStartsThere) {
    ListModel m = oneColumn(SortKind::Int, {"1", "2", "3"});
    m.OnHeaderClick(0);
    EXPECT_FALSE(m.sortAscending());
    EXPECT_EQ(columnTexts(m), (std::vector<std::string>{"3", "2", "1"}));
}

TEST(ListSort, SelectionFocusAndItemDataTravelWithTheirRows) {
    ListModel m;
    m.addColumn("Count", 60, platform::HAlign::Right, SortKind::Int);
    m.addColumn("Name", 100);
    // Item data is ten times the count, and the names run in the order of the counts. A row parted
    // from its data or its name by the sort therefore shows up in the loop below.
    m.addRow({"30", "c"}, 300);
    m.addRow({"10", "a"}, 100);
    m.addRow({"20", "b"}, 200);
    m.row(0).selected = true;
    m.row(0).focused = true;
    ASSERT_TRUE(m.SortIntColumn(0, true));
    // The selected row has the largest count, 30, so an ascending sort takes it from the first
    // place to the last.
    EXPECT_EQ(m.selectedRow(), 2);
    EXPECT_TRUE(m.row(2).focused);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m.row(r).data, platform::leadingInt(m.cell(r, 0)) * 10);
        EXPECT_EQ(m.cell(r, 1), std::string(1, static_cast<char>('a' + r)));
    }
}

TEST(ListSort, DirectCallsLeaveTheHeaderStateAndSortOnlyTheirRange) {
    ListModel m = oneColumn(SortKind::Float, {"5", "4", "3", "2", "1"});
    // The click leaves the state at descending, the opposite of the direct call below. If that
    // call wrote to the header state, the comparison at the end would notice.
    m.OnHeaderClick(0);
    const int column = m.sortColumn();
    const bool ascending = m.sortAscending();
    // Both ends of the range belong to it: rows 1 to 3 turn from 4, 3, 2 into 2, 3, 4, while the 5
    // above and the 1 below stay.
    EXPECT_TRUE(m.SortFloatColumn(0, true, 1, 3));
    EXPECT_EQ(columnTexts(m), (std::vector<std::string>{"5", "2", "3", "4", "1"}));
    EXPECT_EQ(m.sortColumn(), column);
    EXPECT_EQ(m.sortAscending(), ascending);
}

TEST(ListSort, RefusesMissingColumnsAndRangesOfFewerThanTwoRows) {
    ListModel m = oneColumn(SortKind::Text, {"b", "a", "c"});
    struct Call {
        int column, first, last;
    };
    // In turn: a column past the last, a negative column, a range of one row, a range that ends
    // before it starts, a negative first row, and a last row one past the end, as three rows are
    // numbered 0 to 2.
    for (const Call& c : {Call{1, 0, -1}, Call{-1, 0, -1}, Call{0, 2, 2}, Call{0, 2, 1}, Call{0, -1, 2},
                          Call{0, 0, 3}}) {
        EXPECT_FALSE(m.SortTextColumn(c.column, true, c.first, c.last)) << c.column << " " << c.first << " " << c.last;
    }
    EXPECT_EQ(columnTexts(m), (std::vector<std::string>{"b", "a", "c"}));
    ListModel one = oneColumn(SortKind::Int, {"1"});
    one.OnHeaderClick(0);  // a click on a one-row list only moves the arrow
    EXPECT_EQ(one.rowCount(), 1);
}

TEST(ListSort, EqualKeysAreNeverSwapped) {
    // All rows equal: not one row moves, in either direction.
    for (bool ascending : {true, false}) {
        ListModel m = oneColumn(SortKind::Int, std::vector<std::string>(1000, "7"));
        ASSERT_TRUE(m.SortIntColumn(0, ascending));
        // Item data was given as the starting position, so data equal to the row number means the
        // row is where it began.
        for (int r = 0; r < m.rowCount(); ++r) ASSERT_EQ(m.row(r).data, r);
    }
}

// The sort as the control does it, reading keys afresh from the rows and swapping whole rows; the
// model must come out in exactly the same order, duplicates included.
void referenceSort(std::vector<std::pair<int, std::intptr_t>>& rows, bool asc, int first, int last) {
    // The pivot key is copied, because the swaps below may move the row it came from while the
    // scans still compare against it.
    const int pivot = rows[static_cast<std::size_t>((first + last) / 2)].first;
    int i = first, j = last;
    do {
        if (asc) {
            while (i < last && rows[static_cast<std::size_t>(i)].first < pivot) ++i;
            while (j > first && rows[static_cast<std::size_t>(j)].first > pivot) --j;
        } else {
            while (i < last && rows[static_cast<std::size_t>(i)].first > pivot) ++i;
            while (j > first && rows[static_cast<std::size_t>(j)].first < pivot) --j;
        }
        // Both indexes step on even when equal keys are not swapped. Without that the loop would
        // never end on equal keys; with it, a range of equal keys is split near its middle.
        if (i <= j) {
            if (rows[static_cast<std::size_t>(i)].first != rows[static_cast<std::size_t>(j)].first)
                std::swap(rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    // The scans have crossed, so the parts first to j and i to last do not overlap. A row left
    // between them is already in its place, and a part of a single row needs no call.
    if (first < j) referenceSort(rows, asc, first, j);
    if (i < last) referenceSort(rows, asc, i, last);
}

// Compares item data rather than keys: rows with equal keys look alike in the column, and only the
// data tells which of them came first. The fixed seed gives the same rounds on each run.
TEST(ListSort, UnstableOrderOfEqualKeysIsTheControlsOwn) {
    std::mt19937 random(31);
    for (int round = 0; round < 50; ++round) {
        // From 2 to 61 rows. Fewer than two would make the sort return false and fail the
        // assertion below.
        const int n = 2 + static_cast<int>(random() % 60);
        const bool asc = random() % 2 == 0;
        std::vector<std::string> cells;
        std::vector<std::pair<int, std::intptr_t>> reference;
        for (int k = 0; k < n; ++k) {
            // Just five different keys, so any list of six or more rows has duplicates, whose
            // order is the point here.
            const int key = static_cast<int>(random() % 5);
            cells.push_back(std::to_string(key));
            reference.emplace_back(key, k);
        }
        ListModel m = oneColumn(SortKind::Int, cells);
        ASSERT_TRUE(m.SortIntColumn(0, asc));
        referenceSort(reference, asc, 0, n - 1);
        for (int r = 0; r < n; ++r) ASSERT_EQ(m.row(r).data, reference[static_cast<std::size_t>(r)].second) << round;
    }
}

// Cells come from a function of the row number, so a case needs no stored table. The function
// pointer takes lambdas without captures only.
struct LargeCase {
    const char* name;
    SortKind kind;
    // The key text of row k of n.
    std::string (*cell)(int k, int n);
};

class LargeSort : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeSort, ComesOutOrderedWithAShallowRecursion) {
    constexpr int n = 100000;
    const LargeCase& c = GetParam();
    std::vector<std::string> cells;
    cells.reserve(n);
    for (int k = 0; k < n; ++k) cells.push_back(c.cell(k, n));
    for (bool ascending : {true, false}) {
        ListModel m = oneColumn(c.kind, cells);
        ASSERT_TRUE(m.sortByColumn(0, ascending));
        // For 100000 rows the bound is about 33.2, so a depth of 33 still passes. A sort that
        // split off one row at a time would go down nearly 100000 levels.
        EXPECT_LT(m.lastSortStats().maxDepth, 2 * std::log2(n));
        // Marks the starting positions met so far. As n rows with n different positions must cover
        // them all, no row can be lost or doubled without failing here.
        std::vector<bool> seen(n, false);
        for (int r = 0; r < n; ++r) {
            const auto d = static_cast<std::size_t>(m.row(r).data);
            ASSERT_EQ(m.cell(r, 0), cells[d]);  // the row kept its cell
            ASSERT_FALSE(seen[d]);
            seen[d] = true;
            if (r == 0) continue;
            const std::string& a = m.cell(r - 1, 0);
            const std::string& b = m.cell(r, 0);
            bool inOrder = true;
            // Neighbours are compared by the key their column kind uses, with equality allowed
            // because the cases with all keys equal must pass too.
            switch (c.kind) {
                case SortKind::Int:
                    inOrder = ascending ? platform::leadingInt(a) <= platform::leadingInt(b)
                                        : platform::leadingInt(a) >= platform::leadingInt(b);
                    break;
                case SortKind::Float:
                    inOrder = ascending ? platform::leadingDouble(a) <= platform::leadingDouble(b)
                                        : platform::leadingDouble(a) >= platform::leadingDouble(b);
                    break;
                case SortKind::Text: inOrder = ascending ? a <= b : a >= b; break;
            }
            ASSERT_TRUE(inOrder) << "row " << r << ": " << a << " then " << b;
        }
    }
}

// Zeros on the left bring the number to eight digits, so that text order matches number order: 42
// becomes "00000042", whereas a bare "10" would sort before "9". The number may take eight
// characters at most, or the subtraction wraps round; the cases here stay within six.
std::string padded(int v) {
    std::string s = std::to_string(v);
    return std::string(8 - s.size(), '0') + s;
}

// The sorted, reversed and all-equal inputs are those that can drive a quicksort with a poor pivot
// into deep recursion. In the scrambled case 7919 shares no factor with 100000, so each key from 0
// to 99999 occurs exactly once: 0, 7919, 15838 and so on. Steps of 0.25 survive the six decimals
// of std::to_string unchanged.
INSTANTIATE_TEST_SUITE_P(
    HundredThousandRows, LargeSort,
    ::testing::Values(
        LargeCase{"IntSorted", SortKind::Int, [](int k, int) { return std::to_string(k); }},
        LargeCase{"IntReversed", SortKind::Int, [](int k, int n) { return std::to_string(n - k); }},
        LargeCase{"IntAllEqual", SortKind::Int, [](int, int) { return std::string("42"); }},
        LargeCase{"IntScrambled", SortKind::Int, [](int k, int n) { return std::to_string((k * 7919L) % n); }},
        LargeCase{"FloatSorted", SortKind::Float, [](int k, int) { return std::to_string(k * 0.25); }},
        LargeCase{"FloatReversed", SortKind::Float, [](int k, int n) { return std::to_string((n - k) * 0.25); }},
        LargeCase{"FloatAllEqual", SortKind::Float, [](int, int) { return std::string("1e2"); }},
        LargeCase{"TextSorted", SortKind::Text, [](int k, int) { return "ion " + padded(k); }},
        LargeCase{"TextReversed", SortKind::Text, [](int k, int n) { return "ion " + padded(n - k); }},
        LargeCase{"TextAllEqual", SortKind::Text, [](int, int) { return std::string("argon"); }}),
    [](const auto& i) { return std::string(i.param.name); });

// Three cells per item: the item's number, its name and its weight.
struct Items : kestrum::CellSource {
    std::vector<std::vector<std::string>> cells{{"1", "argon", "39.95"}, {"2", "Zinc", "65.38"}, {"3", "boron", "10.81"}};
    const std::string& cell(std::intptr_t data, int column) const override {
        // The result is a reference, so the empty answer must be an object that outlives the call.
        static const std::string none;
        // The sign is tested before the cast, which would turn a negative value into a huge index.
        if (data < 0 || static_cast<std::size_t>(data) >= cells.size() || column >= 3) return none;
        return cells[static_cast<std::size_t>(data)][static_cast<std::size_t>(column)];
    }
};

// Rows that read a source behave as rows holding the same cells: sorted by each kind, written as
// the listing, and changed one cell at a time without touching the source or a row sharing it.
TEST(ListSourcedRows, ReadSortAndChangeAsRowsHoldingTheirOwnCells) {
    // Declared before the models and so destroyed after them: the source stays alive as long as a
    // model may read it.
    Items items;
    ListModel sourced;
    ListModel owned;
    for (ListModel* m : {&sourced, &owned}) {
        m->addColumn("No", 40, platform::HAlign::Right, SortKind::Int);
        m->addColumn("Name", 80);
        m->addColumn("Weight", 60, platform::HAlign::Right, SortKind::Float);
    }
    sourced.setCellSource(&items);
    // Item 0 is added twice, which gives two rows sharing one source item and equal keys in each
    // sort.
    for (std::intptr_t d : {2, 0, 1, 0}) {
        sourced.addSourcedRow(d);
        owned.addRow(items.cells[static_cast<std::size_t>(d)], d);
    }
    EXPECT_EQ(sourced.cell(0, 1), "boron");
    EXPECT_EQ(sourced.cell(0, 3), "") << "a column the source does not hold";
    // Names ascending, weights descending, numbers ascending. The numbers come last on purpose:
    // they leave both rows of item 0 on top, where the checks on single cells expect them.
    for (int c : {1, 2, 0}) {
        ASSERT_TRUE(sourced.sortByColumn(c, c != 2));
        ASSERT_TRUE(owned.sortByColumn(c, c != 2));
        EXPECT_EQ(columnTexts(sourced, 1), columnTexts(owned, 1)) << "column " << c;
        for (int r = 0; r < 4; ++r) EXPECT_EQ(sourced.row(r).data, owned.row(r).data);
    }
    EXPECT_EQ(kestrum::listFileText({}, sourced, ","), kestrum::listFileText({}, owned, ","));

    // Rows 0 and 1 both show item 0 ("argon"): changing one leaves the other and the source alone.
    ASSERT_EQ(sourced.row(0).data, 0);
    ASSERT_EQ(sourced.row(1).data, 0);
    sourced.setCell(0, 1, "neon");
    EXPECT_EQ(columnTexts(sourced, 1), (std::vector<std::string>{"neon", "argon", "Zinc", "boron"}));
    // Only the name was changed; the row's other cells still read as the source gave them.
    EXPECT_EQ(sourced.cell(0, 2), "39.95");
    EXPECT_EQ(items.cells[0][1], "argon");

    // A copy holds the cells itself and reads them after the source is gone.
    std::optional<ListModel> copy;
    {
        Items gone;
        // A name that `items` does not hold, so the copy's text can have come from this source
        // alone.
        gone.cells[2][1] = "boron-10";
        ListModel shown;
        shown.addColumn("No", 40);
        shown.addColumn("Name", 80);
        shown.setCellSource(&gone);
        shown.addSourcedRow(2);
        copy = shown;
    }
    // The model shows two columns, so the copy has two cells and the source's weight is not among
    // them.
    EXPECT_EQ(copy->row(0).cells, (std::vector<std::string>{"3", "boron-10"})) << "the columns shown";
    EXPECT_FALSE(copy->row(0).sourced);
    EXPECT_EQ(copy->row(0).data, 2);

    // Without a source a sourced row reads as empty rather than through a stale pointer.
    sourced.setCellSource(nullptr);
    EXPECT_EQ(sourced.cell(1, 1), "");
    // Row 0 has held its own cells since setCell, so losing the source does not touch it.
    EXPECT_EQ(sourced.cell(0, 1), "neon");
}

}  // namespace
