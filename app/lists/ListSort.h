#pragma once
// The list's quicksort on precomputed keys: Hoare partitioning around the middle element's key
// (read once per partition), equal keys never swapped, ascending or descending. `order` moves with
// the keys, so the caller can move its rows after. It recurses into the smaller part and loops on
// the larger, so the depth stays below log2(n) + 1 whatever the input.
#include <cstddef>
#include <span>
#include <utility>

namespace kestrum::list_sort {

template <class Key>
void hoareSort(std::span<Key> keys, std::span<int> order, bool ascending, int& maxDepth) {
    // Sorts first..last (inclusive) at `depth`.
    auto sortRange = [&](auto& self, int first, int last, int depth) -> void {
        while (first < last) {
            if (depth > maxDepth) maxDepth = depth;
            const Key pivot = keys[static_cast<std::size_t>(first + (last - first) / 2)];
            int i = first, j = last;
            do {
                if (ascending) {
                    while (i < last && keys[static_cast<std::size_t>(i)] < pivot) ++i;
                    while (j > first && pivot < keys[static_cast<std::size_t>(j)]) --j;
                } else {
                    while (i < last && pivot < keys[static_cast<std::size_t>(i)]) ++i;
                    while (j > first && keys[static_cast<std::size_t>(j)] < pivot) --j;
                }
                if (i <= j) {
                    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                    if (!(keys[a] == keys[b])) {
                        std::swap(keys[a], keys[b]);
                        std::swap(order[a], order[b]);
                    }
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Parts first..j and i..last are independent: the smaller one by recursion.
            if (j - first < last - i) {
                if (first < j) self(self, first, j, depth + 1);
                first = i;
            } else {
                if (i < last) self(self, i, last, depth + 1);
                last = j;
            }
        }
    };
    if (keys.size() > 1) sortRange(sortRange, 0, static_cast<int>(keys.size()) - 1, 1);
}

}  // namespace kestrum::list_sort
