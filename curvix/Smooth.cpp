// Moving average, moving median and Savitzky-Golay smoothing.
#include "Curvix.h"
#include "CurveSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

int nCurvix = 0;
int fnCurvix() { return 42; }
CCurvix::CCurvix() = default;

Filter::Filter() = default;
Filter::Filter(const Filter&) = default;
Filter& Filter::operator=(const Filter&) = default;
Filter::~Filter() = default;

namespace curvix {

// Copies the descriptive fields but no arrays, name or owner. The smoothers call it once their
// allocations have succeeded and then set the array pointers themselves, so a failed smoothing
// leaves the output curve as it was.
void takeOverFields(const _CURVEDATA& in, _CURVEDATA& out) {
    out.status = 0;
    std::memcpy(out.xUnit, in.xUnit, sizeof out.xUnit);
    std::memcpy(out.yUnit, in.yUnit, sizeof out.yUnit);
    out.short1 = in.short1;
    out.short2 = in.short2;
    out.scale1 = in.scale1;
    out.scale2 = in.scale2;
    out.count1 = in.count1;
    out.count2 = in.count2;
    out.extra1 = in.extra1;
    out.extra2 = in.extra2;
    out.sentinel1 = in.sentinel1;
    out.sentinel2 = in.sentinel2;
    // Kind 1 turns into 2 in the output; other kinds pass through.
    out.kind = in.kind == 1 ? 2 : in.kind;
}

}  // namespace curvix

namespace {

// Must stay odd: windows are made odd first and cut to this afterwards, so 160 becomes 161 and
// then 151, which still has a centre point.
constexpr std::int16_t kMaxWindow = 151;

// The median's one module-wide buffer (so the median is not reentrant).
std::vector<std::int32_t> g_medianBuffer;

// The moving smoothers' window rule; the statistic sees each window as (pointer, length).
std::uint16_t movingSmooth(std::int32_t* values, std::int32_t** out, std::int16_t window, std::int32_t count,
                           const std::function<std::int32_t(std::int32_t*, std::int16_t)>& statistic) {
    if (!out) return kCurveInvalidInput;
    *out = nullptr;
    // Fewer than two values count as success with a null result, so callers must check the pointer
    // as well as the status.
    if (!values || count < 2) return kCurveOk;
    int w = std::max<int>(window, 1);  // a window below one point means no smoothing
    if (w % 2 == 0) ++w;
    w = std::min<int>(w, kMaxWindow);
    // Keeps the window odd and inside the data: 10 values allow at most 9, and 2 values only 1.
    if (count < w) w = count % 2 == 0 ? count - 1 : count;
    const std::int32_t h = w / 2;
    const std::int32_t n = count;
    std::int32_t* result = curvix::allocateValues(n);
    if (!result) return kCurveNoMemory;
    for (std::int32_t j = 0; j < n; ++j) {
        // Near the ends the window shrinks to stay centred on j. With 10 values and w = 5, j = 1
        // uses 0..2, j = 2..7 use five values, j = 8 starts at 2 * 8 + 1 - 10 = 7 and uses 7..9,
        // and j = 0 and j = 9 see only themselves.
        if (j < h)
            result[j] = statistic(values, static_cast<std::int16_t>(2 * j + 1));
        else if (j < n - h)
            result[j] = statistic(values + (j - h), static_cast<std::int16_t>(w));
        else
            result[j] = statistic(values + (2 * j + 1 - n), static_cast<std::int16_t>(2 * (n - j) - 1));
    }
    // This slot lies after the n values, so the block needs room for n + 1.
    result[n] = kCurveSentinel;
    *out = result;
    return kCurveOk;
}

std::int16_t capWindow(std::int32_t window) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(window, -1, kMaxWindow)); }

std::int32_t roundHalfAway(double sum) {
    // The cast below truncates toward zero, so half is added away from zero first: 2.5 becomes 3
    // and -2.5 becomes -3. A NaN fails both comparisons on the next line and gives 0.
    const double r = sum >= 0 ? sum + 0.5 : sum - 0.5;
    // Values past the 32-bit range are held at its ends rather than wrapped.
    if (!(r < 2147483647.0)) return r >= 2147483647.0 ? INT32_MAX : 0;
    // The lower end is -2147483647, so INT32_MIN is not returned.
    if (r <= -2147483647.0) return -INT32_MAX;
    return static_cast<std::int32_t>(r);
}

// Multiplies a (a - 1) ... over b factors: (5, 2) gives 20 and b = 0 gives 1. For a whole a from 0
// to b - 1 a factor is zero, so (2, 3) gives 0.
double fallingFactorial(double a, int b) {
    double r = 1;
    for (int i = 0; i < b; ++i) r *= a - i;
    return r;
}

// Gram polynomial P(k, x) over the points -m..m.
double gram(int k, int m, int x) {
    double sum = 0;
    // Needs k <= 2m, or the last divisor becomes zero. For k = 1, m = 2, x = 1 the terms are -1
    // and 2 * 3 / 4 = 1.5, which sum to 0.5.
    for (int s = 0; s <= k; ++s) {
        const double fact = fallingFactorial(s, s);  // s!
        const double term = fallingFactorial(k + s, 2 * s) / (fact * fact) * fallingFactorial(m + x, s) /
                            fallingFactorial(2 * m, s);
        sum += ((k + s) % 2 == 0) ? term : -term;
    }
    return sum;
}

}  // namespace

std::uint16_t SmoothMean::SmoothMA_1(std::int32_t* values, std::int32_t** out, std::int16_t window, std::int32_t count) {
    return movingSmooth(values, out, window, count, &SmoothMean::Average);
}

std::int32_t SmoothMean::Average(std::int32_t* values, std::int16_t n) {
    if (!values || n <= 0) return 0;
    std::int64_t sum = 0;  // 151 values of 32 bits cannot overflow 64
    for (int i = 0; i < n; ++i) sum += values[i];
    // Integer division drops the fraction toward zero: 1 and 2 average to 1, -1 and -2 to -1.
    return static_cast<std::int32_t>(sum / n);
}

std::uint16_t SmoothMean::SmoothMA(_CURVEDATA* in, _CURVEDATA* out, std::int16_t window) {
    if (!in || !out || in->status != 0) return kCurveInvalidInput;
    std::int32_t* smoothed = nullptr;
    if (const auto st = SmoothMA_1(in->values1, &smoothed, capWindow(window), in->count1); st != kCurveOk) return st;
    // The output gets its own copy of the second array: sharing it made two curves own one block.
    std::int32_t* second = nullptr;
    if (in->values2 && in->count2 >= 0) {
        second = curvix::allocateValues(in->count2);
        if (!second) {
            std::free(smoothed);
            return kCurveNoMemory;
        }
        // The extra element carries the sentinel along with the count2 values.
        std::memcpy(second, in->values2, sizeof(std::int32_t) * (std::size_t(in->count2) + 1));
    }
    curvix::takeOverFields(*in, *out);
    out->values1 = smoothed;
    out->values2 = second;
    return kCurveOk;
}

std::uint16_t SmoothMed::SmoothMedian_1(std::int32_t* values, std::int32_t** out, std::int16_t window,
                                        std::int32_t count) {
    return movingSmooth(values, out, window, count, &SmoothMed::Median);
}

std::int32_t SmoothMed::Median(std::int32_t* values, std::int16_t n) {
    if (!values || n <= 0) return 0;
    // Sorts a copy, because values points straight into the caller's curve and the following
    // windows still need its order.
    g_medianBuffer.assign(values, values + n);
    std::sort(g_medianBuffer.begin(), g_medianBuffer.end(), std::greater<>());
    // The middle element for odd n, which is what movingSmooth passes. For an even n the
    // descending order would give the lower of the two middle values: 4, 3, 2, 1 yields 2.
    return g_medianBuffer[n / 2];
}

std::uint16_t SmoothMed::SmoothMedian(_CURVEDATA* in, _CURVEDATA* out, std::int16_t window) {
    if (!in || !out || in->status != 0) return kCurveInvalidInput;
    std::int32_t* smoothed = nullptr;
    if (const auto st = SmoothMedian_1(in->values1, &smoothed, capWindow(window), in->count1); st != kCurveOk)
        return st;
    curvix::takeOverFields(*in, *out);
    out->values1 = smoothed;
    return kCurveOk;
}

// Fills 2m + 1 weights that give the value, at offset t from the window's centre, of a
// least-squares polynomial through the window. For m = 1 and order 1, t = 0 gives 1/3 each, while
// t = -1 gives 5/6, 1/3 and -1/6; both sets sum to 1. An m out of range leaves the weights
// unwritten.
void SmoothSavGol::SavGolWeights(double* weights, std::int32_t m, std::int32_t order, std::int32_t t) {
    if (!weights || m < 0 || m > kMaxWindow) return;
    // More than 2m+1 coefficients cannot be fitted to 2m+1 points (the weights would be 0/0).
    const int k0 = std::clamp<std::int32_t>(order, 0, 2 * m);
    t = std::clamp<std::int32_t>(t, -m, m);
    for (int j = -m; j <= m; ++j) {
        double w = 0;
        for (int k = 0; k <= k0; ++k)
            w += (2 * k + 1) * fallingFactorial(2 * m, k) / fallingFactorial(2 * m + k + 1, k + 1) * gram(k, m, t) *
                 gram(k, m, j);
        weights[j + m] = w;
    }
}

std::uint16_t SmoothSavGol::SmoothSavitskyGolay_1(std::int32_t* values, std::int32_t** out, std::int32_t window,
                                                  std::int32_t order, std::int32_t count) {
    if (!out) return kCurveInvalidInput;
    *out = nullptr;
    if (!values || count < 2) return kCurveOk;
    std::int32_t w = window % 2 == 0 ? window + 1 : window;
    // Runs after the rounding to odd, so 4 becomes 5 while 0 and negative windows become 1. A
    // window of 1 makes m and k zero, and the single weight 1 then returns the values unchanged.
    w = std::clamp<std::int32_t>(w, 1, kMaxWindow);
    if (count < w) w = count % 2 == 0 ? count - 1 : count;
    const std::int32_t m = (w - 1) / 2;
    // Orders 1..5, and never above 2m: a 3-point window fits at most a quadratic.
    const std::int32_t k = std::min(std::clamp<std::int32_t>(order, 1, 5), 2 * m);
    std::int32_t* result = curvix::allocateValues(count);
    if (!result) return kCurveNoMemory;
    std::vector<double> weights(std::size_t(2 * m + 1));
    // Reads the shared weights by reference, so each call applies whatever SavGolWeights wrote
    // last.
    auto weighted = [&](const std::int32_t* first) {
        double sum = 0;
        for (std::int32_t j = 0; j < w; ++j) sum += weights[j] * first[j];
        return roundHalfAway(sum);
    };
    // The first m points share the window at the start of the data and are evaluated off its
    // centre: with m = 2, i = 0 uses t = -2 and i = 1 uses t = -1. Unlike the moving smoothers,
    // this does not shrink the window.
    for (std::int32_t i = 0; i < m; ++i) {
        SavGolWeights(weights.data(), m, k, i - m);
        result[i] = weighted(values);
    }
    // One centred set serves the whole middle stretch. It has to be computed here, because the
    // loop above leaves end weights behind.
    SavGolWeights(weights.data(), m, k, 0);
    for (std::int32_t j = m; j < count - m; ++j) result[j] = weighted(values + (j - m));
    for (std::int32_t i = count - m; i < count; ++i) {
        // Mirrors the start on the last w values: with count = 10 and m = 2, i = 8 gives t = 1 and
        // i = 9 gives t = 2, both over positions 5..9.
        SavGolWeights(weights.data(), m, k, i + m - count + 1);
        result[i] = weighted(values + (count - w));
    }
    result[count] = kCurveSentinel;
    *out = result;
    return kCurveOk;
}

std::uint16_t SmoothSavGol::SmoothSavitskyGolay(_CURVEDATA* in, _CURVEDATA* out, std::int32_t window,
                                                std::int32_t order) {
    if (!in || !out || in->status != 0) return kCurveInvalidInput;
    std::int32_t* smoothed = nullptr;
    if (const auto st = SmoothSavitskyGolay_1(in->values1, &smoothed, window, order, in->count1); st != kCurveOk)
        return st;
    curvix::takeOverFields(*in, *out);
    out->values1 = smoothed;
    return kCurveOk;
}
