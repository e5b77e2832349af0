// Derivative, subtraction and copying of curves.
#include "Curvix.h"
#include "CurveSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CommonOp::CommonOp() = default;
CommonOp::CommonOp(const CommonOp&) = default;
CommonOp& CommonOp::operator=(const CommonOp&) = default;
CommonOp::~CommonOp() = default;

std::uint16_t CommonOp::Derivate_1(std::int32_t* values, std::int32_t** out, std::int32_t count, double divisor,
                                   double factor) {
    if (!out) return kCurveInvalidInput;
    *out = nullptr;
    // Too little data is not an error: the status is OK and the output stays null, so callers must
    // check the pointer as well.
    if (!values || count < 6) return kCurveOk;
    std::int32_t* result = curvix::allocateValues(count);
    if (!result) return kCurveNoMemory;
    // The limits, about 1.02e9 either way, keep the conversion to 32 bits in range and the results
    // away from the sentinel.
    constexpr double kLow = -2147483648.0 / 2.1;
    constexpr double kHigh = 2147483647.0 / 2.1;
    for (std::int32_t i = 2; i <= count - 3; ++i) {
        // The least-squares slope through five points, with weights -2, -1, 0, 1 and 2 over 10.
        // For 0, 3, 6, 9, 12 the middle gives (9 + 24 - 3 - 0) / 10 = 3, stored as 30000 when
        // factor and divisor are 1.
        const double diff = (double(values[i + 1]) + 2.0 * values[i + 2] - values[i - 1] - 2.0 * values[i - 2]) / 10;
        double d = diff * factor / divisor * 10000;
        // 0/0 (factor and divisor both 0) has no value: the slope is taken as flat.
        if (std::isnan(d)) d = 0;
        // A zero divisor with a non-zero slope gives an infinity, which ends at a limit here. NaN
        // would pass through the clamp, so it has to be replaced before.
        d = std::clamp(d, kLow, kHigh);
        result[i] = static_cast<std::int32_t>(d + 0.5);
    }
    // The two values at each end lack neighbours and repeat the nearest computed slope.
    result[0] = result[1] = result[2];
    result[count - 2] = result[count - 1] = result[count - 3];
    result[count] = kCurveSentinel;
    *out = result;
    return kCurveOk;
}

std::uint16_t CommonOp::Subtract_1(std::int32_t* a, std::int32_t* b, std::int32_t** out, std::int32_t firstA,
                                   std::int32_t lastA, std::int32_t firstB, std::int32_t lastB) {
    if (!out) return kCurveInvalidInput;
    *out = nullptr;
    if (!a || !b) return kCurveOk;
    if (lastA < firstA || lastB < firstB) return kCurveInvalidInput;
    const std::int64_t first = std::min(firstA, firstB);
    const std::int64_t last = std::max(lastA, lastB);
    // Both ends are inclusive. The sum is 64-bit, because the distance between two 32-bit
    // positions may not fit in 32 bits.
    const std::int64_t n = last - first + 1;
    if (n > 16016) return kCurveResultTooLong;
    std::int32_t* result = curvix::allocateValues(n);
    if (!result) return kCurveNoMemory;
    for (std::int64_t p = first; p <= last; ++p) {
        // A position outside an array's range counts as 0. With a at 2 to 4 and b at 3 to 6 there
        // are five results: the first is a[0], the second a[1] - b[0] and the fourth -b[2].
        std::int64_t v = (p >= firstA && p <= lastA) ? a[p - firstA] : 0;
        if (p >= firstB && p <= lastB) v -= b[p - firstB];
        // A difference past 32 bits is held at the range's ends, never at the sentinel.
        result[p - first] = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -INT32_MAX, INT32_MAX));
    }
    result[n] = kCurveSentinel;
    *out = result;
    return kCurveOk;
}

namespace {

// Copies node by node in the same order. On failure `*to` holds the part copied so far, which the
// caller must free.
template <class Node>
bool copyList(const Node* from, Node** to) {
    *to = nullptr;
    Node** tail = to;
    for (const Node* n = from; n; n = n->next) {
        auto* copy = static_cast<Node*>(std::malloc(sizeof(Node)));
        if (!copy) return false;
        std::memcpy(copy, n, sizeof(Node));
        // The byte copy also brought the source's link along; clearing it keeps the new list ended
        // and separate from the source at every step.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return true;
}

template <class Node>
void freeList(Node* n) {
    while (n) {
        Node* next = n->next;
        std::free(n);
        n = next;
    }
}

}  // namespace

// Makes all its copies before it writes to the target, so a failed allocation leaves the target
// unchanged. A list kind gets a copied record list and a null first array; other kinds get the
// array and a null list.
std::uint16_t CommonOp::Copy(_CURVEDATA* from, _CURVEDATA* to) {
    if (!from || !to || from->status != 0) return kCurveInvalidInput;
    if (from == to) return kCurveOk;
    std::int32_t* values = nullptr;
    _CURVEITEM* items = nullptr;
    _CURVEPOINT* points = nullptr;
    const bool listKind = curvix::isListKind(from->kind);
    if (listKind) {
        if (!copyList(from->items, &items)) {
            freeList(items);
            return kCurveNoMemory;
        }
    } else if (from->values1 && from->count1 >= 0) {
        values = curvix::allocateValues(from->count1);
        if (!values) return kCurveNoMemory;
        std::memcpy(values, from->values1, sizeof(std::int32_t) * (std::size_t(from->count1) + 1));
    }
    // The last allocation that can fail; everything copied before it must be released here, and
    // whichever of the two is null is simply passed over.
    if (!copyList(from->baselinePoints, &points)) {
        freeList(points);
        freeList(items);
        std::free(values);
        return kCurveNoMemory;
    }
    // The name, the owner and the second array of the target stay as they were.
    to->status = from->status;
    std::memcpy(to->xUnit, from->xUnit, sizeof to->xUnit);
    std::memcpy(to->yUnit, from->yUnit, sizeof to->yUnit);
    to->short1 = from->short1;
    to->short2 = from->short2;
    to->scale1 = from->scale1;
    to->scale2 = from->scale2;
    to->count1 = from->count1;
    to->count2 = from->count2;
    to->extra1 = from->extra1;
    to->extra2 = from->extra2;
    to->sentinel1 = from->sentinel1;
    to->sentinel2 = from->sentinel2;
    to->rangeHigh = from->rangeHigh;
    to->rangeLow = from->rangeLow;
    to->sourceIndex = from->sourceIndex;
    std::memcpy(to->reserved, from->reserved, sizeof to->reserved);
    to->kind = curvix::processedKind(from->kind);
    // The previous pointers are overwritten without being freed, so a caller reusing a filled
    // target must release its arrays and lists beforehand.
    to->values1 = values;
    to->items = items;
    to->baselinePoints = points;
    return kCurveOk;
}
