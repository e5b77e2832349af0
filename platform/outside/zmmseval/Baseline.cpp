// Baseline, noise, the two subtractions and the checks the evaluations share.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/outside/zmmseval/EvalSupport.h"
#include "platform/outside/zmmseval/Evaluation.h"

namespace ZMMSEVAL {
namespace support {

namespace {
// Estimates a curve's baseline and noise, subtracts a baseline or a threshold from its y values,
// and validates the parameters. The check functions return an empty string for success and a
// message otherwise; the Execute functions pass that text through failed() and return before
// touching the curve if there is one. The estimators work on plain spans and do not validate the
// width, so a check has to run first. baselineOf and noiseOf prefer values already stored on the
// curve and estimate them when the status flag is missing. Successful Execute calls set flags in
// Changed to tell the caller which arrays or values were modified.
constexpr std::uint32_t kMaxWindow = 1000001;

std::wstring widthText(const wchar_t* what, std::uint32_t width, std::uint32_t low, std::uint32_t high) {
    return std::wstring(what) + L" width " + std::to_wstring(width) + L" is not between " + std::to_wstring(low) +
           L" and " + std::to_wstring(high);
}

// Window [i - before, i + after] of a width centred on i (the extra point of an even width after).
std::size_t before(std::uint32_t width) { return (width - 1) / 2; }
// before + after + 1 equals the width: width 5 gives 2 and 2, width 4 gives 1 and 2. A width of 0
// would wrap around in before().
std::size_t after(std::uint32_t width) { return width / 2; }

// Reorders the input and needs at least one value. For an even count it returns the upper of the
// two middle values, so 1, 2, 3, 4 gives 3.
double median(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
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
    // Width 5 allows orders up to 4. Width 1 is exempt from the comparison, so its order is
    // limited only by 8.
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
    // The finiteness test comes first because NaN < 0 is false and would otherwise pass.
    if (!std::isfinite(p.minSignalToNoise) || p.minSignalToNoise < 0)
        return L"minimum signal-to-noise is not a number of 0 or more";
    if (!p.wholeCurve && !(std::isfinite(p.lowMZ) && std::isfinite(p.highMZ) && p.lowMZ <= p.highMZ))
        return L"peak search range is not a finite range from low to high";
    return {};
}

// Takes the minimum over a centred window, then averages those minima over the same window. With
// width 3, y = 5, 2, 4, 6 gives minima 2, 2, 2, 4 and a baseline of 2, 2, 2.67, 3. The width must
// be at least 1, since it is used as a divisor.
std::vector<double> rollingBaseline(std::span<const double> y, std::uint32_t width) {
    const std::size_t n = y.size();
    std::vector<double> out(n);
    if (n == 0) return out;
    const std::size_t w = width, l = before(width), r = after(width);
    // Rolling minimum by blocks of w (prefix and suffix minima): three passes whatever the width.
    const std::size_t padded = n + w - 1;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinity on both sides never wins a minimum, so windows overhanging an end see just the real
    // points. After the shift by l, the window of point i starts at padded index i.
    std::vector<double> a(padded, inf);
    std::copy(y.begin(), y.end(), a.begin() + static_cast<std::ptrdiff_t>(l));
    std::vector<double> prefix(padded), suffix(padded);
    for (std::size_t p = 0; p < padded; ++p) prefix[p] = p % w == 0 ? a[p] : std::min(prefix[p - 1], a[p]);
    for (std::size_t p = padded; p-- > 0;)
        suffix[p] = (p + 1) % w == 0 || p + 1 == padded ? a[p] : std::min(suffix[p + 1], a[p]);
    std::vector<double>& minimum = a;  // the padded input is no longer needed
    // A window of w values touches at most two blocks: suffix[i] covers its part up to the block
    // end and prefix[i + w - 1] the rest. Overwriting a is possible because both passes have
    // finished reading it.
    for (std::size_t i = 0; i < n; ++i) minimum[i] = std::min(suffix[i], prefix[i + w - 1]);

    // Moving average of the minima over the same window, cut at the ends. The running sum is kept
    // wide so that long curves do not drift.
    long double sum = 0;
    std::size_t lo = 0, hi = 0;  // the sum covers [lo, hi)
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i >= l ? i - l : 0;
        const std::size_t to = std::min(n, i + r + 1);
        while (hi < to) sum += minimum[hi++];
        while (lo < from) sum -= minimum[lo++];
        // Near the ends the divisor is the number of minima really in the window, not w.
        out[i] = static_cast<double>(sum / static_cast<long double>(hi - lo));
    }
    return out;
}

// Noise is the scaled median absolute deviation in a window, which a few tall peaks barely affect.
// It is computed at spaced centres and interpolated, sparing a median for each point.
std::vector<double> slidingNoise(std::span<const double> residual, std::uint32_t width) {
    const std::size_t n = residual.size();
    std::vector<double> out(n, 0.0);
    if (n == 0) return out;
    const std::size_t l = before(width), r = after(width);
    // Width 8 gives stride 4, so 12 points have centres 0, 4, 8 and 11.
    const std::size_t stride = std::max<std::size_t>(1, width / 2);
    std::vector<double> scratch;
    scratch.reserve(std::min<std::size_t>(width, n));
    auto noiseAt = [&](std::size_t c) {
        const std::size_t from = c >= l ? c - l : 0, to = std::min(n - 1, c + r);
        scratch.assign(residual.begin() + static_cast<std::ptrdiff_t>(from),
                       residual.begin() + static_cast<std::ptrdiff_t>(to + 1));
        const double m = median(scratch);
        for (double& v : scratch) v = std::abs(v - m);
        // The factor 1.4826 makes the median absolute deviation match the standard deviation for
        // normally distributed noise. Residuals 1, 2, 3, 4, 100 have median 3 and median deviation
        // 1, giving 1.4826.
        return 1.4826 * median(scratch);
    };
    // Centres 0, stride, 2 stride, ... and the last point; straight lines between them.
    std::size_t c0 = 0;
    double v0 = noiseAt(0);
    out[0] = v0;
    while (c0 < n - 1) {
        const std::size_t c1 = std::min(n - 1, c0 + stride);
        const double v1 = noiseAt(c1);
        const double step = (v1 - v0) / static_cast<double>(c1 - c0);
        for (std::size_t i = c0 + 1; i <= c1; ++i) out[i] = v0 + step * static_cast<double>(i - c0);
        // Stores the computed value exactly, without the rounding of the interpolation.
        out[c1] = v1;
        c0 = c1;
        v0 = v1;
    }
    return out;
}

// A stored baseline may be a single value, which is spread over the points; any other length must
// match y. An estimated baseline goes to out and is not saved on the curve.
std::wstring baselineOf(const ComCurve& curve, std::vector<double>& out) {
    const std::size_t n = curve.y.size();
    if (curve.HasStatus(Curve::HasBaseline)) {
        if (curve.baseline.size() == 1) {
            out.assign(n, curve.baseline.front());
            return {};
        }
        if (curve.baseline.size() != n)
            return L"baseline holds " + std::to_wstring(curve.baseline.size()) + L" values for " +
                   std::to_wstring(n) + L" points";
        out = curve.baseline;
        return {};
    }
    if (auto e = checkBaseline(curve.params.baseline); !e.empty()) return e;
    out = rollingBaseline(curve.y, curve.params.baseline.width);
    return {};
}

// The baseline must hold a value for each y point, as baselineOf delivers; it is read only when
// the noise has to be estimated.
std::wstring noiseOf(const ComCurve& curve, std::span<const double> baseline, std::vector<double>& out) {
    const std::size_t n = curve.y.size();
    if (curve.HasStatus(Curve::HasNoise)) {
        if (curve.noise.size() != n)
            return L"noise holds " + std::to_wstring(curve.noise.size()) + L" values for " + std::to_wstring(n) +
                   L" points";
        out = curve.noise;
        return {};
    }
    if (auto e = checkNoise(curve.params.noise); !e.empty()) return e;
    std::vector<double> residual(n);
    for (std::size_t i = 0; i < n; ++i) residual[i] = curve.y[i] - baseline[i];
    out = slidingNoise(residual, curve.params.noise.width);
    return {};
}

}  // namespace support

namespace {
// Overwrites error only when there is a message, so in a chain of || the first failing check is
// the one reported.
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
    std::vector<double> baseline;
    if (failed(error, support::baselineOf(curve, baseline))) return false;
    for (std::size_t i = 0; i < curve.y.size(); ++i) curve.y[i] = std::max(0.0, curve.y[i] - baseline[i]);
    // The baseline becomes zero at full length and keeps its status, so later steps do not
    // estimate a new one and a repeated subtraction takes away nothing more.
    curve.baseline.assign(curve.y.size(), 0.0);
    changed.yValues = changed.baseline = true;
    return true;
}

bool ExecuteNoise(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (failed(error, support::checkAxes(curve)) || failed(error, support::checkNoise(curve.params.noise)))
        return false;
    std::vector<double> baseline;
    if (failed(error, support::baselineOf(curve, baseline))) return false;
    // The caller's noise is what is being replaced: it is estimated afresh.
    std::vector<double> residual(curve.y.size());
    for (std::size_t i = 0; i < residual.size(); ++i) residual[i] = curve.y[i] - baseline[i];
    std::vector<double> noise = support::slidingNoise(residual, curve.params.noise.width);
    curve.noise = std::move(noise);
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
    // With threshold 10, 25 becomes 15 and 4 becomes 0. Unlike the baseline subtraction, a second
    // call lowers the values again.
    for (double& v : curve.y) v = std::max(0.0, v - t);
    curve.threshold = t;
    curve.AddStatus(Curve::HasThreshold);
    changed.yValues = changed.threshold = true;
    return true;
}

}  // namespace ZMMSEVAL
