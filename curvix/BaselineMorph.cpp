// The morphological baseline: median prefilter, opening, baseline points in the flat
// stretches, a cubic B-spline through them and the glue step.
#include "Curvix.h"
#include "CurveSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Left by ExtractBaselineMorph for the glue step (so the baseline is not reentrant).
std::int32_t g_tolerance = 0;
// Non-zero lowers the baseline to the signal; this is the inverse of the noClip argument it is set
// from.
int g_clip = 0;

// The spline is solved only at every tenth index; the values between are interpolated linearly.
constexpr std::int32_t kSplineStep = 10;
constexpr std::int16_t kPrefilterWindow = 9;

// Accepts null. The link is read before the node is freed, because it is gone afterwards.
void freePoints(_CURVEPOINT* p) {
    while (p) {
        _CURVEPOINT* next = p->next;
        std::free(p);
        p = next;
    }
}

// `tail` points at the link that the next node must fill, so the first node needs no special case.
// On failure neither the list nor `tail` changes, and the list built so far is still properly
// ended and can be freed.
bool append(_CURVEPOINT**& tail, std::int32_t x, std::int32_t y) {
    auto* p = static_cast<_CURVEPOINT*>(std::malloc(sizeof(_CURVEPOINT)));
    if (!p) return false;
    *p = {x, y, 0, nullptr};
    *tail = p;
    tail = &p->next;
    return true;
}

// The sliding minimum or maximum of `width` points centred on each index; positions outside
// the array count as `outside`. A ring buffer holds the window; the extreme is recomputed only
// when the value that leaves was the extreme.
template <class Better>
void slidingExtreme(const std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width,
                    std::int32_t outside, Better better) {
    // The window of index i runs from i - half to i - half + width - 1. Width 9 gives i - 4 to i +
    // 4, while an even width reaches one further to the left: 4 gives i - 2 to i + 1.
    const std::int32_t half = width / 2;
    std::vector<std::int32_t> ring(std::size_t(width), outside);
    // The index is 64-bit so that adding the width near the end of a long array cannot overflow.
    auto at = [&](std::int64_t k) { return (k < 0 || k >= count) ? outside : src[k]; };
    for (std::int32_t k = 0; k < width; ++k) ring[std::size_t(k)] = at(std::int64_t(k) - half);
    // `outside` must be the worst value for `better`, otherwise positions beyond the ends could
    // win over real data.
    std::int32_t extreme = outside;
    for (std::int32_t v : ring)
        if (better(v, extreme)) extreme = v;
    std::size_t oldest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        dst[i] = extreme;
        // The value that the window of i + 1 gains, for width 9 the one at i + 5. It lies ahead of
        // every index written so far, so src and dst may be the same array.
        const std::int32_t entering = at(std::int64_t(i) - half + width);
        const std::int32_t leaving = ring[oldest];
        // The new value takes the slot of the oldest one before any rescan, so a rescan sees
        // exactly the next window. The order inside the ring doesn't matter for an extreme.
        ring[oldest] = entering;
        oldest = (oldest + 1) % ring.size();
        if (better(entering, extreme)) {
            extreme = entering;
        } else if (leaving == extreme && entering != extreme) {
            // The extreme has left and the entering value is worse, so another value in the window
            // has to be found. If the entering value equals the extreme, the scan is skipped.
            extreme = outside;
            for (std::int32_t v : ring)
                if (better(v, extreme)) extreme = v;
        }
    }
}

// The curve number from the two digits that start a curve's name ("07: " is 7); 0 without them.
int curveNumber(const char* name) {
    // The checks run from left to right, so an empty name stops at its terminator and name[1] is
    // not read.
    if (name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9') return (name[0] - '0') * 10 + (name[1] - '0');
    return 0;
}

// The cubic's value at t for the coefficients of 6x(t) - 6X.
double cubic(double t, double c0, double c1, double c2, double c3) { return c0 + t * (c1 + t * (c2 + t * c3)); }

// A work curve whose arrays (but not its point list) are freed when it goes.
struct WorkCurve {
    // Frees its arrays on every early return of ExtractBaselineMorph. The point list is excluded
    // because it is handed on to the output curve.
    _CURVEDATA c{};
    WorkCurve() { InitiateDataStruct::InitiateCurve(&c, nullptr, 0); }
    ~WorkCurve() {
        std::free(c.values1);
        std::free(c.values2);
    }
    // A copy would hold the same pointers, and both destructors would free them.
    WorkCurve(const WorkCurve&) = delete;
    WorkCurve& operator=(const WorkCurve&) = delete;
};

}  // namespace

// Returns INT32_MAX for a null or empty array, so that result can't be told from real data of that
// value.
std::int32_t BaselineMorph::Min(std::int32_t* values, std::int32_t count) {
    std::int32_t m = INT32_MAX;
    for (std::int32_t i = 0; values && i < count; ++i) m = std::min(m, values[i]);
    return m;
}

std::int32_t BaselineMorph::Max(std::int32_t* values, std::int32_t count) {
    std::int32_t m = INT32_MIN;
    for (std::int32_t i = 0; values && i < count; ++i) m = std::max(m, values[i]);
    return m;
}

std::uint16_t BaselineMorph::Erosion(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width) {
    if (!src || !dst || count <= 0) return kCurveInvalidInput;
    if (width <= 0) return kCurveBadWidth;
    // From any index a window of 2 * count + 1 already covers the whole array, so a larger one
    // changes nothing but the size of the ring. For 100 values a width of 1000 becomes 201.
    // INT32_MAX outside cannot win a minimum.
    slidingExtreme(src, dst, count, std::int32_t(std::min<std::int64_t>(width, 2LL * count + 1)), INT32_MAX, [](std::int32_t a, std::int32_t b) { return a < b; });
    return kCurveOk;
}

std::uint16_t BaselineMorph::Dilation(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width) {
    if (!src || !dst || count <= 0) return kCurveInvalidInput;
    if (width <= 0) return kCurveBadWidth;
    slidingExtreme(src, dst, count, std::int32_t(std::min<std::int64_t>(width, 2LL * count + 1)), INT32_MIN, [](std::int32_t a, std::int32_t b) { return a > b; });
    return kCurveOk;
}

// Erosion followed by dilation with the same window: peaks narrower than the window are cut down
// to their surroundings, while wider plateaus keep their height.
std::uint16_t BaselineMorph::Open(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width) {
    if (!src || !dst || count <= 0) return kCurveInvalidInput;
    if (width <= 0) return kCurveBadWidth;
    width = std::min(width, count);
    // An odd width keeps both windows symmetric. With an even one each pass would reach further
    // left than right, and the result would be shifted against the signal. For example, 10 values
    // with width 20 give 10, then 11.
    if (width % 2 == 0) ++width;
    std::vector<std::int32_t> eroded;
    try {
        eroded.resize(std::size_t(count));
    } catch (const std::bad_alloc&) {
        return kCurveNoMemory;
    }
    if (const auto st = Erosion(src, eroded.data(), count, width); st != kCurveOk) return st;
    return Dilation(eroded.data(), dst, count, width);
}

// Chooses the spline's control points: the first value, the middle of each sufficiently long and
// distant flat run, and the last value three times. Null means either invalid input or a failed
// allocation.
_CURVEPOINT* BaselineMorph::FindBaselinePointsMorph(std::int32_t* values, std::int32_t count, std::int32_t spacing) {
    if (!values || count <= 0) return nullptr;
    _CURVEPOINT* head = nullptr;
    _CURVEPOINT** tail = &head;
    bool ok = append(tail, 0, values[0]);
    std::int32_t lastX = 0;
    const std::int32_t gap = std::max(spacing, 5);
    for (std::int32_t b = 0; ok && b < count;) {
        std::int32_t e = b + 1;
        while (e < count && values[e] == values[b]) ++e;
        // Only runs of at least four equal values count as flat. Opening leaves such runs where it
        // cut off a peak or widened a minimum.
        if (e - b > 3) {
            // The run 20 to 25 has e = 26 and gives (20 + 26 - 1) / 2 = 22. The sum is 64-bit
            // because two large indices could overflow.
            const std::int32_t middle = std::int32_t((std::int64_t(b) + e - 1) / 2);
            // Measured from the last accepted point, which at first is index 0. With a gap of 5 a
            // middle at 5 is skipped and one at 6 is taken.
            if (middle - lastX > gap) {
                ok = append(tail, middle, values[middle]);
                lastX = middle;
            }
        }
        b = e;
    }
    // Three equal control points pull the cubic B-spline onto the point itself, so the curve ends
    // at the last value instead of only coming near it.
    for (int k = 0; ok && k < 3; ++k) ok = append(tail, count - 1, values[count - 1]);
    if (!ok) {
        freePoints(head);
        return nullptr;
    }
    return head;
}

// Finds by bisection where the segment's x(t) reaches the wanted position, then evaluates y there.
// Returns 1 with `*t` and `*out` set, or 0 with both untouched when this segment doesn't contain
// the position.
int BaselineMorph::BSplineFit(double* t, double c0, double c1, double c2, double c3, std::int32_t y0,
                              std::int32_t y1, std::int32_t y2, std::int32_t y3, std::int32_t* out) {
    if (!t || !out) return 0;
    double lo = *t;
    // Slightly above 1, so that rounding cannot lose a crossing that falls on the segment's end.
    double hi = 1.000001;
    const bool loSign = cubic(lo, c0, c1, c2, c3) >= 0;
    if ((cubic(hi, c0, c1, c2, c3) >= 0) == loSign) return 0;  // no crossing in this segment
    // From a full segment this takes eight halvings, because 1/128 is still above 0.005 and 1/256
    // is below it.
    while (hi - lo > 0.005) {
        const double mid = 0.5 * (lo + hi);
        if ((cubic(mid, c0, c1, c2, c3) >= 0) == loSign)
            lo = mid;
        else
            hi = mid;
    }
    // The lower end lies on the near side of the crossing, so the search for the next, larger
    // position can start from it.
    const double u = lo;
    // The four weights sum to 6; at u = 0 they are 1, 4, 1 and 0. The clamp comes before the
    // conversion, which is undefined outside the integer range, and its lower end stays one above
    // the sentinel.
    const double y = (y0 * std::pow(1 - u, 3) + y1 * (3 * u * u * u - 6 * u * u + 4) +
                      y2 * (-3 * u * u * u + 3 * u * u + 3 * u + 1) + y3 * u * u * u) / 6 + 0.5;
    *out = static_cast<std::int32_t>(std::clamp(y, -2147483647.0, 2147483647.0));
    *t = u;
    return 1;
}

// Replaces the selected array and its count but does not free the old array, so the caller must
// keep that pointer. On failure the curve is unchanged. The points must start at x = 0 and must
// not run backwards.
std::uint16_t BaselineMorph::BSpline(_CURVEDATA* curve, _CURVEPOINT* points, int which) {
    if (!curve) return kCurveInvalidInput;
    if (!points || !points->next) return kCurveNoBaselinePoints;
    // Control points: three copies of the first point, then the list itself.
    std::vector<_CURVEPOINT> control(3, *points);
    // The list contains the first point too, so it stands four times at the front and the curve
    // starts exactly on it. With at least two points in the list, `control` has five or more
    // entries.
    for (const _CURVEPOINT* p = points; p; p = p->next) control.push_back(*p);
    const std::int64_t n = std::int64_t(control.back().x) + 1;
    if (n < 1) return kCurveInvalidInput;
    std::int32_t* result = curvix::allocateValues(n);
    if (!result) return kCurveNoMemory;

    result[0] = points->y;
    // `segment` and `t` persist between calls of sampleAt, so each search continues where the last
    // ended. This requires positions to be asked for in rising order.
    std::size_t segment = 0;
    double t = 0;
    std::int64_t previous = 0;
    auto sampleAt = [&](std::int64_t x) -> std::int32_t {
        while (segment + 3 < control.size()) {
            const auto& p0 = control[segment];
            const auto& p1 = control[segment + 1];
            const auto& p2 = control[segment + 2];
            const auto& p3 = control[segment + 3];
            // Coefficients of 6x(t) - 6X. In the first segment all four points coincide: with x =
            // 0 and X = 10 this gives c0 = -60 and zeros for the rest, so there is no crossing and
            // the search moves on.
            const double c0 = double(p0.x) + 4.0 * p1.x + p2.x - 6.0 * double(x);
            const double c1 = 3.0 * (double(p2.x) - p0.x);
            const double c2 = 3.0 * (double(p0.x) - 2.0 * p1.x + p2.x);
            const double c3 = -double(p0.x) + 3.0 * p1.x - 3.0 * p2.x + p3.x;
            std::int32_t y = 0;
            if (BSplineFit(&t, c0, c1, c2, c3, p0.y, p1.y, p2.y, p3.y, &y)) return y;
            ++segment;
            t = 0;
        }
        segment = control.size() - 4;  // past the last segment: hold the end value
        return control.back().y;
    };
    // The last step is shortened to land on the final index: 25 values are sampled at 10, 20 and
    // 24. A single value skips the loop.
    for (std::int64_t x = kSplineStep; previous < n - 1; x += kSplineStep) {
        if (x > n - 1) x = n - 1;
        const std::int32_t y = sampleAt(x);
        result[x] = y;
        // Fills the gap between two samples along a straight line: 100 at index 10 and 200 at
        // index 20 give 130 at index 13.
        const double from = result[previous];
        for (std::int64_t k = previous + 1; k < x; ++k)
            result[k] = static_cast<std::int32_t>(from + (double(y) - from) * double(k - previous) / double(x - previous));
        previous = x;
    }
    result[n - 1] = control.back().y;
    result[n] = kCurveSentinel;
    auto sel = curvix::select(*curve, which);
    sel.values = result;
    sel.count = std::int32_t(n);
    sel.extra = 0;
    sel.sentinel = kCurveSentinel;
    return kCurveOk;
}

// The stretches between the points where signal and baseline touch or cross (and the last
// point) that lie within the tolerance everywhere take the signal's values. A stretch that ends
// where the two cross stops before the crossing point, which starts the next stretch; one that
// ends where they touch, or at the last point, includes it.
std::uint16_t BaselineMorph::BaselineGlue(std::int32_t* signal, std::int32_t* baseline, std::int32_t count,
                                          std::int32_t tolerance, int clip) {
    if (!signal || !baseline) return kCurveInvalidInput;
    if (count <= 0) return kCurveOk;
    // The difference is taken in 64 bits, as two 32-bit values can lie further apart than 32 bits
    // hold.
    auto within = [&](std::int32_t i) { return std::llabs(std::int64_t(signal[i]) - baseline[i]) <= tolerance; };
    auto glue = [&](std::int32_t from, std::int32_t to) {
        // All or nothing: the whole stretch is checked before the first value is written, so a
        // single point beyond the tolerance keeps the spline for all of it.
        for (std::int32_t k = from; k <= to; ++k)
            if (!within(k)) return;
        for (std::int32_t k = from; k <= to; ++k) baseline[k] = signal[k];
    };
    std::int32_t start = 0;
    bool below = signal[0] < baseline[0];
    for (std::int32_t i = 1; i < count; ++i) {
        const bool touch = signal[i] == baseline[i];
        const bool nowBelow = signal[i] < baseline[i];
        const bool last = i == count - 1;
        if (touch || nowBelow != below || last) {
            // With signal 6, 7, 4, 3, baseline 5 and tolerance 2, index 2 is a crossing, so 0 to 1
            // are glued; the last index then glues 2 to 3. A touching point belongs to both
            // neighbouring stretches, which is harmless because its two values are equal.
            glue(start, (touch || last) ? i : i - 1);
            start = i;
            below = nowBelow;
        }
    }
    if (clip)
        for (std::int32_t i = 0; i < count; ++i) baseline[i] = std::min(baseline[i], signal[i]);
    return kCurveOk;
}

// Takes a derivative and returns the longest distance between the ends of two successive falling
// flanks, or 0 if nothing falls. For 0, 0, 3, 2, -1, -4, 0, 5, -2, 0 the flanks end at 7 and 10,
// the widths are 8 and 3, and the result is 8.
std::uint32_t BaselineMorph::FindPeakWidth(std::int32_t* d, std::int32_t count) {
    if (!d || count <= 0) return 0;
    std::int32_t i = 0;
    while (i < count && d[i] == 0) ++i;
    // Stands before the first index, so the first width also includes the zeros skipped above.
    std::int64_t mark = -1;
    std::int64_t widest = 0;
    while (i < count) {
        if (d[i] <= 0) {
            while (i < count && d[i] <= 0) ++i;
            widest = std::max<std::int64_t>(widest, i - mark);  // from the last falling flank's end
            mark = i;
        } else {
            while (i < count && d[i] >= 0) ++i;
        }
    }
    return static_cast<std::uint32_t>(widest);
}

std::uint16_t BaselineMorph::GetDefaultBaselineParametersMorph(_CURVEDATA* curve, int which, std::int32_t* width,
                                                               std::int32_t* limit, std::int32_t* tolerance) {
    if (!curve || !width || !limit || !tolerance) return kCurveInvalidInput;
    auto sel = curvix::select(*curve, which);
    if (sel.count <= 0 || !sel.values) return kCurveInvalidInput;
    std::int32_t* derivative = nullptr;
    // Fewer than six values succeed with a null derivative. FindPeakWidth turns that into 0, and
    // the smallest defaults result.
    if (const auto st = CommonOp::Derivate_1(sel.values, &derivative, sel.count, 1.0, sel.scale); st != kCurveOk)
        return st;
    // The cap keeps p + p / 2 within 32 bits.
    const std::uint32_t p = std::min<std::uint32_t>(FindPeakWidth(derivative, sel.count), INT32_MAX / 2);
    std::free(derivative);
    // A peak width of 20 gives width 30 and limit 20; a peak width of 3 gives the minimum of 5 and
    // 3. The tolerance is 0.35 percent of the curve's range, 35 for a range of 10000; the small
    // addend keeps a product just below a whole number from being cut down by one.
    const std::int32_t wide = std::int32_t(p + p / 2);
    *width = wide < 6 ? 5 : wide;
    *limit = p < 4 ? 3 : std::int32_t(p);
    *tolerance = static_cast<std::int32_t>(0.000031 + 0.0035 * (double(curve->rangeHigh) - curve->rangeLow));
    return kCurveOk;
}

std::uint16_t BaselineMorph::ExtractBaselineMorph(_CURVEDATA* in, _CURVEDATA* out, int which, std::int32_t width,
                                                  std::int32_t limit, std::int32_t tolerance, int noClip) {
    if (limit <= 0) return kCurveBadWidth;
    g_tolerance = tolerance;
    g_clip = noClip == 0;
    if (!in || !out || in->status != 0) return kCurveInvalidInput;

    // The selected array, median-smoothed, in a work curve of our own.
    WorkCurve work;
    {
        auto src = curvix::select(*in, which);
        std::int32_t* smoothed = nullptr;
        if (const auto st = SmoothMed::SmoothMedian_1(src.values, &smoothed, kPrefilterWindow, src.count); st != kCurveOk)
            return st;
        curvix::takeOverFields(*in, work.c);
        // From here on the work curve owns the smoothed array and frees it on each early return.
        curvix::select(work.c, which).values = smoothed;
    }
    auto sel = curvix::select(work.c, which);
    if (!sel.values || sel.count <= 0) return kCurveInvalidInput;
    const std::int32_t count = sel.count;

    std::int32_t* opened = curvix::allocateValues(std::int64_t(count) + 3);  // count + 4 values
    if (!opened) return kCurveNoMemory;
    if (const auto st = Open(sel.values, opened, count, width); st != kCurveOk) {
        std::free(opened);
        return st;
    }
    // BSpline works on the work curve, whose array must therefore stay valid until it is replaced.
    // The separate buffer is needed only until the points have been found.
    std::memcpy(sel.values, opened, sizeof(std::int32_t) * std::size_t(count));
    sel.values[count] = kCurveSentinel;

    // With the limit equal to the count no middle point can be far enough away, and the baseline
    // runs from the first value to the last.
    limit = std::min(limit, count);
    _CURVEPOINT* points = FindBaselinePointsMorph(opened, count, limit);
    std::free(opened);
    if (!points) return kCurveNoMemory;

    // `sel.values` refers to the work curve's own field, which BSpline overwrites, so the old
    // pointer must be saved first. If BSpline fails, the field still holds it and the work curve
    // frees it.
    std::int32_t* smoothedArray = sel.values;
    if (const auto st = BSpline(&work.c, points, which); st != kCurveOk) {
        freePoints(points);
        return st;
    }
    std::free(smoothedArray);  // the spline replaced it

    auto inSel = curvix::select(*in, which);
    if (which) {
        work.c.kind = 1;  // a processed curve of values, whatever list kind the input had
        if (const auto st = CommonOp::Copy(&work.c, out); st != kCurveOk) {
            freePoints(points);
            return st;
        }
    } else {
        // The second array's baseline is handed to out's second array as a copy of the spline,
        // so it is glued and returned exactly like the first array's.
        std::int32_t* copy = curvix::allocateValues(work.c.count2);
        if (!copy) {
            freePoints(points);
            return kCurveNoMemory;
        }
        // One value more than the count, to bring the sentinel along.
        std::memcpy(copy, work.c.values2, sizeof(std::int32_t) * (std::size_t(work.c.count2) + 1));
        out->values2 = copy;
        out->count2 = work.c.count2;
    }
    auto outSel = curvix::select(*out, which);
    // Glues against the input as it was given, not the smoothed copy, so matching stretches get
    // the exact signal values.
    if (inSel.values && outSel.values)
        BaselineGlue(inSel.values, outSel.values, std::min(inSel.count, outSel.count), g_tolerance, g_clip);

    out->status = 0;
    std::memcpy(out->xUnit, in->xUnit, sizeof out->xUnit);
    std::memcpy(out->yUnit, in->yUnit, sizeof out->yUnit);
    out->short1 = in->short1;
    out->short2 = in->short2;
    out->scale1 = in->scale1;
    out->scale2 = in->scale2;
    out->kind = 2;
    // The spline has as many values as the input, since its last control point lies at count - 1.
    outSel.count = inSel.count;
    outSel.extra = inSel.extra;
    outSel.sentinel = kCurveSentinel;
    // Ownership of the list passes to the output curve, so this comes after the last failure exit.
    out->baselinePoints = points;
    // Turns the number into an index: "07: " gives 6, and a name without digits gives -1, the same
    // as an initialised curve.
    out->sourceIndex = curveNumber(in->name) - 1;
    return kCurveOk;
}
