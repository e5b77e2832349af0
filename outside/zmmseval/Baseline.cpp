// Baseline, noise, the two subtractions and the checks the evaluations share.
#include <algorithm>
#include <cmath>
#include <limits>

#include "outside/zmmseval/EvalSupport.h"
#include "outside/zmmseval/Evaluation.h"

namespace ZMMSEVAL {
namespace support {

namespace {
constexpr std::uint32_t kMaxWindow = 1000001;

std::wstring widthText(const wchar_t* what, std::uint32_t width, std::uint32_t low, std::uint32_t high) {
    return std::wstring(what) + L" width " + std::to_wstring(width) + L" is not between " + std::to_wstring(low) +
           L" and " + std::to_wstring(high);
}

// Window [i - before, i + after] of a width centred on i (the extra point of an even width after).
std::size_t before(std::uint32_t width) { return (width - 1) / 2; }
std::size_t after(std::uint32_t width) { return width / 2; }

// The k-th smallest of a[0..n) (0-based), partly reordering a. Quickselect with branch-free
// partitions: amplitudes are often whole counts with many equal values, so each round splits three
// ways (below, equal to, above the pivot) and never stalls on ties.
double select(double* a, std::size_t n, std::size_t k) {
    std::size_t lo = 0, hi = n;  // the k-th lies in [lo, hi)
    for (int round = 0; hi - lo > 16; ++round) {
        // Pivots that keep missing the middle (a crafted order): finish with the library's select.
        if (round == 64) {
            std::nth_element(a + lo, a + k, a + hi);
            return a[k];
        }
        const double x = a[lo], y = a[lo + (hi - lo) / 2], z = a[hi - 1];
        const double pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        std::size_t below = lo;
        for (std::size_t i = lo; i < hi; ++i) {
            const double v = a[i];
            a[i] = a[below];
            a[below] = v;
            below += v < pivot;
        }
        if (k < below) {
            hi = below;
            continue;
        }
        std::size_t equal = below;
        for (std::size_t i = below; i < hi; ++i) {
            const double v = a[i];
            a[i] = a[equal];
            a[equal] = v;
            equal += v == pivot;
        }
        if (k < equal) return pivot;
        lo = equal;
    }
    std::sort(a + lo, a + hi);
    return a[k];
}
}  // namespace

std::wstring checkAxes(const ComCurve& curve) {
    if (curve.x.size() != curve.y.size())
        return L"x and y values differ in length (" + std::to_wstring(curve.x.size()) + L" and " +
               std::to_wstring(curve.y.size()) + L" points)";
    return {};
}

std::wstring checkSmooth(const SmoothParams& p) {
    if (p.width < 1 || p.width > 10001 || p.width % 2 == 0)
        return L"smoothing width " + std::to_wstring(p.width) + L" is not an odd number from 1 to 10001";
    if (p.order > 8 || (p.width > 1 && p.order >= p.width))
        return L"smoothing order " + std::to_wstring(p.order) + L" is not from 0 to 8 and below the width";
    return {};
}

std::wstring checkBaseline(const BaselineParams& p) {
    if (p.width < 1 || p.width > kMaxWindow) return widthText(L"baseline", p.width, 1, kMaxWindow);
    return {};
}

std::wstring checkNoise(const NoiseParams& p) {
    if (p.width < 3 || p.width > kMaxWindow) return widthText(L"noise", p.width, 3, kMaxWindow);
    return {};
}

std::wstring checkPeakDetect(const PeakDetectParams& p) {
    if (!std::isfinite(p.minSignalToNoise) || p.minSignalToNoise < 0)
        return L"minimum signal-to-noise is not a number of 0 or more";
    if (!p.wholeCurve && !(std::isfinite(p.lowMZ) && std::isfinite(p.highMZ) && p.lowMZ <= p.highMZ))
        return L"peak search range is not a finite range from low to high";
    return {};
}

double PointValues::at(double position, std::size_t points) const {
    const double p = std::clamp(position, 0.0, static_cast<double>(points - 1));
    const auto i = static_cast<std::size_t>(p);
    if (i + 1 >= points) return (*this)[i];
    return (*this)[i] + ((*this)[i + 1] - (*this)[i]) * (p - static_cast<double>(i));
}

std::vector<double> rollingBaseline(std::span<const double> y, std::uint32_t width) {
    const std::size_t n = y.size();
    std::vector<double> out(n);
    if (n == 0) return out;
    const std::size_t w = width, l = before(width), r = after(width);
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Rolling minimum by blocks of w over the curve padded with l and r points of +infinity
    // (padded position p is point p - l): the window [i, i + w) of output i starts in block
    // [start, start + w) and ends in the next, so its minimum joins the suffix minimum of the
    // one with the prefix minimum of the other. Three passes whatever the width, and only two
    // buffers of the width beside the output.
    const std::size_t padded = n + w - 1;
    auto value = [&](std::size_t p) { return p >= l && p - l < n ? y[p - l] : inf; };
    std::vector<double> suffix(w), prefix(w);
    for (std::size_t start = 0; start < n; start += w) {
        double m = inf;
        for (std::size_t p = start + w; p-- > start;) suffix[p - start] = m = std::min(m, value(p));
        const std::size_t nextEnd = std::min(start + 2 * w - 1, padded);
        m = inf;
        for (std::size_t p = start + w; p < nextEnd; ++p) prefix[p - start - w] = m = std::min(m, value(p));
        const std::size_t last = std::min(start + w, n);
        out[start] = suffix[0];
        for (std::size_t i = start + 1; i < last; ++i) out[i] = std::min(suffix[i - start], prefix[i - start - 1]);
    }

    // Moving average of the minima over the same window, cut at the ends, written over them (the
    // window keeps the minima it still needs).
    WindowSum window(w);
    std::size_t lo = 0, hi = 0;  // the window covers [lo, hi)
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::size_t from = i >= l ? i - l : 0; lo < from; ++lo) window.leave();
        for (const std::size_t to = std::min(n, i + r + 1); hi < to; ++hi) window.enter(out[hi]);
        out[i] = window.mean();
    }
    return out;
}

std::vector<double> slidingNoise(std::span<const double> y, const PointValues& baseline, std::uint32_t width) {
    const std::size_t n = y.size();
    std::vector<double> out(n, 0.0);
    if (n == 0) return out;
    const std::size_t l = before(width), r = after(width);
    // The noise changes slowly along a curve: the window is evaluated once every width (every
    // point lies in about one window) and the values between are interpolated, so that the cost
    // a point does not grow with the width.
    const std::size_t stride = width;
    std::vector<double> scratch(std::min<std::size_t>(width, n));
    auto noiseAt = [&](std::size_t c) {
        const std::size_t from = c >= l ? c - l : 0, to = std::min(n - 1, c + r);
        const std::size_t count = to + 1 - from;
        for (std::size_t j = from; j <= to; ++j) scratch[j - from] = y[j] - baseline[j];
        const double m = select(scratch.data(), count, count / 2);
        for (std::size_t i = 0; i < count; ++i) scratch[i] = std::abs(scratch[i] - m);
        return 1.4826 * select(scratch.data(), count, count / 2);
    };
    // Centres at 0, half a stride, then every stride, and the last point; straight lines between.
    std::size_t c0 = 0;
    double v0 = noiseAt(0);
    out[0] = v0;
    while (c0 < n - 1) {
        const std::size_t c1 = std::min(n - 1, c0 == 0 ? std::max<std::size_t>(1, stride / 2) : c0 + stride);
        const double v1 = noiseAt(c1);
        const double step = (v1 - v0) / static_cast<double>(c1 - c0);
        for (std::size_t i = c0 + 1; i < c1; ++i) out[i] = v0 + step * static_cast<double>(i - c0);
        out[c1] = v1;
        c0 = c1;
        v0 = v1;
    }
    return out;
}

std::wstring baselineOf(const ComCurve& curve, PointValues& out) {
    const std::size_t n = curve.y.size();
    if (curve.HasStatus(Curve::HasBaseline)) {
        if (curve.baseline.size() != 1 && curve.baseline.size() != n)
            return L"baseline holds " + std::to_wstring(curve.baseline.size()) + L" values for " +
                   std::to_wstring(n) + L" points";
        out.view(curve.baseline);
        return {};
    }
    if (auto e = checkBaseline(curve.params.baseline); !e.empty()) return e;
    out.own(rollingBaseline(curve.y, curve.params.baseline.width));
    return {};
}

std::wstring noiseOf(const ComCurve& curve, const PointValues& baseline, PointValues& out) {
    const std::size_t n = curve.y.size();
    if (curve.HasStatus(Curve::HasNoise)) {
        if (curve.noise.size() != n)
            return L"noise holds " + std::to_wstring(curve.noise.size()) + L" values for " + std::to_wstring(n) +
                   L" points";
        out.view(curve.noise);
        return {};
    }
    if (auto e = checkNoise(curve.params.noise); !e.empty()) return e;
    out.own(slidingNoise(curve.y, baseline, curve.params.noise.width));
    return {};
}

}  // namespace support

namespace {
bool failed(std::wstring& error, std::wstring text) {
    if (text.empty()) return false;
    error = std::move(text);
    return true;
}
}  // namespace

bool ExecuteBaseline(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (failed(error, support::checkAxes(curve)) || failed(error, support::checkBaseline(curve.params.baseline)))
        return false;
    curve.baseline = support::rollingBaseline(curve.y, curve.params.baseline.width);
    curve.AddStatus(Curve::HasBaseline);
    changed.baseline = true;
    return true;
}

bool ExecuteBaselineSubtract(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (failed(error, support::checkAxes(curve))) return false;
    if (!curve.HasStatus(Curve::HasBaseline)) {
        error = L"the curve has no baseline to subtract";
        return false;
    }
    support::PointValues baseline;
    if (failed(error, support::baselineOf(curve, baseline))) return false;
    for (std::size_t i = 0; i < curve.y.size(); ++i) curve.y[i] = std::max(0.0, curve.y[i] - baseline[i]);
    curve.baseline.assign(curve.y.size(), 0.0);  // the view of the old baseline is not read again
    changed.yValues = changed.baseline = true;
    return true;
}

bool ExecuteNoise(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (failed(error, support::checkAxes(curve)) || failed(error, support::checkNoise(curve.params.noise)))
        return false;
    support::PointValues baseline;
    if (failed(error, support::baselineOf(curve, baseline))) return false;
    // The caller's noise is what is being replaced: it is estimated afresh.
    curve.noise = support::slidingNoise(curve.y, baseline, curve.params.noise.width);
    curve.AddStatus(Curve::HasNoise);
    changed.noise = true;
    return true;
}

bool ExecuteThresholdSubtract(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (failed(error, support::checkAxes(curve))) return false;
    const double t = curve.params.threshold.threshold;
    if (!std::isfinite(t) || t < 0) {
        error = L"threshold is not a number of 0 or more";
        return false;
    }
    for (double& v : curve.y) v = std::max(0.0, v - t);
    curve.threshold = t;
    curve.AddStatus(Curve::HasThreshold);
    changed.yValues = changed.threshold = true;
    return true;
}

}  // namespace ZMMSEVAL
