#pragma once
// Helpers the operations share: the module's allocator and the "which" array selection.
#include "Curvix.h"

#include <cstdint>
#include <cstdlib>

namespace curvix {

/// n values and room for the sentinel, or null.
inline std::int32_t* allocateValues(std::int64_t n) {
    if (n < 0 || n > INT32_MAX - 1) return nullptr;
    return static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * static_cast<std::size_t>(n + 1)));
}

/// The array `which` selects: the first (non-zero) or the second (0).
struct Selected {
    std::int32_t*& values;
    std::int32_t& count;
    std::int32_t& extra;
    std::int32_t& sentinel;
    double& scale;
};

inline Selected select(_CURVEDATA& c, int which) {
    if (which) return {c.values1, c.count1, c.extra1, c.sentinel1, c.scale1};
    return {c.values2, c.count2, c.extra2, c.sentinel2, c.scale2};
}

/// The processed kind of a raw kind (1 -> 2, 4 -> 5, 6 -> 7, 10 -> 11); others stay.
inline std::int16_t processedKind(std::int16_t kind) {
    switch (kind) {
    case 1: return 2;
    case 4: return 5;
    case 6: return 7;
    case 10: return 11;
    default: return kind;
    }
}

/// Kinds that keep their data as a record list instead of the first value array.
inline bool isListKind(std::int16_t kind) { return (kind >= 4 && kind <= 8) || kind == 10 || kind == 11; }

/// What a smoothed curve takes over from its input: units, short values, scale factors,
/// counts, further ints and sentinel words; status 0; raw kind 1 becomes 2.
void takeOverFields(const _CURVEDATA& in, _CURVEDATA& out);

}  // namespace curvix
