// Times the list dialogs' sort on 10^5 and 10^6 rows of each key kind (integer, floating-point,
// text) in three orders, two ways:
//   keys:  the quicksort alone on precomputed keys, beside std::stable_sort of the same keys;
//   rows:  a whole ListModel sort (keys read from the cells, rows moved), beside the same work
//          done with std::stable_sort.
// The goal is to stay within 3x std::stable_sort.
#include "bench/support/MedianTime.h"
#include "app/lists/ListModel.h"
#include "app/lists/ListSort.h"

#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using kestrum::ListModel;
using kestrum::SortKind;

using bench_support::timeMs;

// Formats v so that the text sorts the way the key kind is expected to. Text pads with zeros to
// nine digits, so comparing characters gives the numeric order: 42 becomes "Ion 000000042". Float
// divides by 7, so 1 becomes "0.1429" and neighbouring values remain distinct at four decimals.
std::string cellText(SortKind kind, long v) {
    switch (kind) {
        case SortKind::Int: return std::to_string(v);
        case SortKind::Float: return platform::cformat("%.4f", static_cast<double>(v) / 7.0);
        case SortKind::Text: return platform::cformat("Ion %09ld", v);
    }
    return {};
}

// Returns a permutation of 0 to n - 1, so no key occurs twice. Any order name other than "random"
// or "reversed" leaves the values ascending. The generator is seeded with a constant, so repeated
// calls with the same arguments give the same shuffle.
std::vector<long> values(const char* order, int n) {
    std::vector<long> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0L);
    if (std::string(order) == "random") std::shuffle(v.begin(), v.end(), std::mt19937(17));
    if (std::string(order) == "reversed") std::reverse(v.begin(), v.end());
    return v;
}

// Takes its own copy of the keys and leaves it unsorted, as the source for both contenders. With
// string_view keys only the views are copied, so the caller must keep the strings alive during the
// call.
template <class Key>
void keysOnly(const char* kindName, const char* order, std::vector<Key> keys) {
    const int runs = keys.size() > 200000 ? 3 : 7;
    std::vector<Key> work;
    std::vector<int> index;
    std::vector<std::pair<Key, int>> pairs;
    const double ours = timeMs(
        runs,
        [&] {
            // Each run starts again from the unsorted keys and the identity index. Without this,
            // every run after the first would measure input that is already sorted.
            work = keys;
            index.resize(keys.size());
            std::iota(index.begin(), index.end(), 0);
        },
        [&] {
            int depth = 0;
            kestrum::list_sort::hoareSort<Key>(work, index, true, depth);
        });
    const double stable = timeMs(
        runs,
        [&] {
            pairs.clear();
            // The position travels with its key, so this side moves an index too, as the quicksort
            // does.
            for (std::size_t k = 0; k < keys.size(); ++k) pairs.emplace_back(keys[k], static_cast<int>(k));
        },
        [&] {
            // Compares the keys alone; a plain pair comparison would also look at the position
            // when keys are equal.
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        });
    std::printf("keys  %-5s %8zu %-8s  quicksort %9.2f ms  stable_sort %9.2f ms  ratio %5.2f\n", kindName,
                keys.size(), order, ours, stable, ours / stable);
}

void rows(SortKind kind, const char* kindName, const char* order, int n) {
    const auto v = values(order, n);
    ListModel base;
    base.addColumn("Key", 80, platform::HAlign::Left, kind);
    for (long x : v) base.addRow({cellText(kind, x), "other"});
    const int runs = n > 200000 ? 3 : 5;
    ListModel m;
    // The sort changes m, so base is copied in again before each run and stays in its original
    // order.
    const double ours = timeMs(runs, [&] { m = base; }, [&] { m.sortByColumn(0, true); });

    // The same work with std::stable_sort: keys from the cells, sort, move the rows.
    std::vector<kestrum::ListRow> rowsCopy;
    // Sorts positions first and moves each row once at the end. If the sorted positions are 2, 0,
    // 1, the first output row is the old row 2. The local order hides the parameter of that name
    // inside this lambda.
    auto stableRows = [&] {
        const std::size_t count = rowsCopy.size();
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        // Generic so that one body serves int, double and string_view keys. The keys stay at their
        // original positions while only the indices are rearranged.
        auto sortBy = [&](const auto& keys) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
            });
        };
        if (kind == SortKind::Int) {
            std::vector<int> keys(count);
            for (std::size_t k = 0; k < count; ++k) keys[k] = platform::leadingInt(rowsCopy[k].cells[0]);
            sortBy(keys);
        } else if (kind == SortKind::Float) {
            std::vector<double> keys(count);
            for (std::size_t k = 0; k < count; ++k) keys[k] = platform::leadingDouble(rowsCopy[k].cells[0]);
            sortBy(keys);
        } else {
            // These views point into the cells of rowsCopy, so the rows must not be moved until
            // sortBy has finished.
            std::vector<std::string_view> keys(count);
            for (std::size_t k = 0; k < count; ++k) keys[k] = rowsCopy[k].cells[0];
            sortBy(keys);
        }
        std::vector<kestrum::ListRow> out;
        out.reserve(count);
        for (int i : order) out.push_back(std::move(rowsCopy[static_cast<std::size_t>(i)]));
        rowsCopy = std::move(out);
    };
    const double stable = timeMs(
        runs,
        [&] {
            rowsCopy.clear();
            // The previous run left rowsCopy sorted, so it is rebuilt from base in the original
            // order.
            for (int r = 0; r < base.rowCount(); ++r) rowsCopy.push_back(base.row(r));
        },
        stableRows);
    std::printf("rows  %-5s %8d %-8s  ListModel %9.2f ms  stable_sort %9.2f ms  ratio %5.2f\n", kindName, n, order,
                ours, stable, ours / stable);
}

}  // namespace

int main() {
    struct Kind {
        SortKind kind;
        const char* name;
    };
    for (int n : {100000, 1000000}) {
        for (const char* order : {"random", "sorted", "reversed"}) {
            const auto v = values(order, n);
            std::vector<int> ints;
            std::vector<double> doubles;
            std::vector<std::string> texts;
            for (long x : v) {
                ints.push_back(static_cast<int>(x));
                doubles.push_back(static_cast<double>(x) / 7.0);
                texts.push_back(cellText(SortKind::Text, x));
            }
            keysOnly<int>("int", order, ints);
            keysOnly<double>("float", order, doubles);
            // The views refer to the strings in texts, which outlives this call because it is
            // declared in the enclosing loop body.
            keysOnly<std::string_view>("text", order, std::vector<std::string_view>(texts.begin(), texts.end()));
        }
        for (const Kind& k : {Kind{SortKind::Int, "int"}, Kind{SortKind::Float, "float"}, Kind{SortKind::Text, "text"}})
            for (const char* order : {"random", "sorted", "reversed"}) rows(k.kind, k.name, order, n);
    }
    return 0;
}
