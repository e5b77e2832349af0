// Peak detection on y - baseline, by point index.
#include <algorithm>
#include <cmath>
#include <limits>

#include "outside/zmmseval/EvalSupport.h"
#include "outside/zmmseval/Evaluation.h"

namespace ZMMSEVAL {

namespace {
// What the detection reads, one value a point.
struct Signal {
    std::span<const double> y;
    support::PointValues baseline;
    support::PointValues noise;
    double factor = 0;  // minimum signal-to-noise

    std::size_t size() const { return y.size(); }
    double r(std::size_t i) const { return y[i] - baseline[i]; }  // height above the baseline
    double threshold(std::size_t i) const { return factor * noise[i]; }
};

// "" and the signal filled, or why not.
std::wstring prepare(const ComCurve& curve, Signal& s) {
    if (auto e = support::checkAxes(curve); !e.empty()) return e;
    if (auto e = support::checkPeakDetect(curve.params.peakDetect); !e.empty()) return e;
    s.y = curve.y;
    if (auto e = support::baselineOf(curve, s.baseline); !e.empty()) return e;
    if (auto e = support::noiseOf(curve, s.baseline, s.noise); !e.empty()) return e;
    s.factor = curve.params.peakDetect.minSignalToNoise;
    return {};
}

// One side of a peak from its maximum m, step -1 or +1: it ends at the first point that reaches the
// baseline (within the noise there: a baseline estimated below noisy data is never met exactly),
// at a point of a peak already found (`taken`, one flag a point, or empty), or at the valley before
// a rise of more than the threshold above the lowest point passed (a neighbouring peak). Noise
// wiggles smaller than that stay inside.
std::size_t runOut(const Signal& s, std::size_t m, int step, const std::vector<bool>& taken) {
    const std::size_t last = s.size() - 1;
    std::size_t j = m, valley = m;
    for (;;) {
        if ((step < 0 && j == 0) || (step > 0 && j == last)) return j;
        const std::size_t next = step < 0 ? j - 1 : j + 1;
        const double rise = s.r(next);
        if (rise <= s.noise[next]) return next;
        if (!taken.empty() && taken[next]) return rise <= s.r(valley) ? next : valley;
        if (rise - s.r(valley) > s.threshold(next)) return valley;
        j = next;
        if (rise < s.r(valley)) valley = j;
    }
}

PeakInfo describe(const Signal& s, std::size_t first, std::size_t last, bool usePeakTop) {
    const std::size_t n = s.size();
    std::size_t k = first;
    for (std::size_t j = first; j <= last; ++j)
        if (s.r(j) > s.r(k)) k = j;

    // The maximum: vertex of the parabola through the key point and its neighbours.
    double delta = 0, top = s.r(k);
    if (k > 0 && k + 1 < n) {
        const double a = s.r(k - 1), c = s.r(k + 1), d = a - 2 * top + c;
        if (d < 0) {
            delta = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
            top -= 0.25 * (a - c) * delta;
        }
    }
    PeakInfo p;
    p.firstPoint = static_cast<std::uint32_t>(first);
    p.lastPoint = static_cast<std::uint32_t>(last);
    p.keyPoint = static_cast<std::uint32_t>(k);
    p.keyAmplitude = s.y[k];
    p.maxPosition = static_cast<double>(k) + delta;
    p.maxBaseline = s.baseline.at(p.maxPosition, n);
    p.maxAmplitude = top + p.maxBaseline;

    // Half height: [lo, hi] are the points above it around the maximum, crossings interpolated.
    const double half = top / 2;
    std::size_t lo = k, hi = k;
    while (lo > first && s.r(lo - 1) > half) --lo;
    while (hi < last && s.r(hi + 1) > half) ++hi;
    // A peak that ends above half height (at a valley) has its half-height point at its end.
    p.leftHalfPosition = lo > first ? static_cast<double>(lo - 1) + (half - s.r(lo - 1)) / (s.r(lo) - s.r(lo - 1))
                                    : static_cast<double>(first);
    p.rightHalfPosition = hi < last ? static_cast<double>(hi + 1) - (half - s.r(hi + 1)) / (s.r(hi) - s.r(hi + 1))
                                    : static_cast<double>(last);

    // Centroid of the points above half height, each weighted by its height above half height:
    // a point entering or leaving the set then moves the centroid by nothing, not by a jump.
    double weight = 0, moment = 0;
    for (std::size_t j = lo; j <= hi; ++j) {
        const double w = s.r(j) - half;
        weight += w;
        moment += w * static_cast<double>(j);
    }
    p.centroidPosition = weight > 0 ? moment / weight : static_cast<double>(k);
    const auto i = static_cast<std::size_t>(p.centroidPosition);
    const double f = p.centroidPosition - static_cast<double>(i);
    p.centroidAmplitude = i + 1 < n ? s.y[i] + (s.y[i + 1] - s.y[i]) * f : s.y[i];
    p.centroidBaseline = s.baseline.at(p.centroidPosition, n);

    for (std::size_t j = first; j < last; ++j) p.area += 0.5 * (std::max(s.r(j), 0.0) + std::max(s.r(j + 1), 0.0));
    // Where the peak meets the baseline (within the noise) between two points, the crossing.
    p.startPosition = static_cast<double>(first);
    if (const double level = s.noise[first]; first < last && s.r(first) <= level && s.r(first + 1) > level)
        p.startPosition += (level - s.r(first)) / (s.r(first + 1) - s.r(first));
    p.endPosition = static_cast<double>(last);
    if (const double level = s.noise[last]; first < last && s.r(last) <= level && s.r(last - 1) > level)
        p.endPosition -= (level - s.r(last)) / (s.r(last - 1) - s.r(last));

    const double right = p.rightHalfPosition - p.maxPosition;
    p.shape = right > 0 ? (p.maxPosition - p.leftHalfPosition) / right : 0.0;
    p.noise = s.noise[k];
    p.usePeakTop = usePeakTop;
    return p;
}
}  // namespace

bool ExecutePeakDetect(ComCurve& curve, Changed& changed, std::wstring& error) {
    Signal s;
    if (auto e = prepare(curve, s); !e.empty()) {
        error = std::move(e);
        return false;
    }
    const PeakDetectParams& params = curve.params.peakDetect;
    const std::size_t n = s.size();

    // Candidates: local maxima high enough above the baseline, strongest first.
    std::vector<std::pair<double, std::size_t>> candidates;
    double before = n ? s.r(0) : 0, v = n > 1 ? s.r(1) : 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double after = s.r(i + 1);
        // One branch for the four tests: most points fail one of them, unpredictably.
        const bool maximum = (v > before) & (v >= after) & (v > 0) & (v >= s.threshold(i));
        if (maximum && (params.wholeCurve || (curve.x[i] >= params.lowMZ && curve.x[i] <= params.highMZ)))
            candidates.emplace_back(v, i);
        before = v;
        v = after;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    // Each candidate not inside a stronger peak becomes one; the strongest are found first, so a
    // limit simply stops the search.
    std::vector<std::pair<std::size_t, std::size_t>> extents;  // first and last point
    std::vector<bool> taken(candidates.empty() ? 0 : n, false);
    for (const auto& [value, m] : candidates) {
        if (params.limitPeaks && extents.size() >= params.maxPeaks) break;
        if (taken[m]) continue;
        const std::size_t first = runOut(s, m, -1, taken), last = runOut(s, m, +1, taken);
        for (std::size_t j = first; j <= last; ++j) taken[j] = true;
        extents.emplace_back(first, last);
    }
    // Extents of two peaks share at most a valley point: ordered by their first points, the peaks
    // are ordered by position.
    std::sort(extents.begin(), extents.end());
    std::vector<PeakInfo> peaks;
    peaks.reserve(extents.size());
    for (const auto& [first, last] : extents) peaks.push_back(describe(s, first, last, !params.useCentroid));
    curve.peaks = std::move(peaks);
    changed.peaks = true;
    return true;
}

int DoSinglePeakDetect(ComCurve& curve, std::size_t point) {
    Signal s;
    if (point >= curve.y.size() || !prepare(curve, s).empty()) return -1;
    const std::size_t n = s.size();
    std::size_t j = point;
    for (;;) {
        if (j + 1 < n && s.r(j + 1) > s.r(j)) {
            ++j;
        } else if (j > 0 && s.r(j - 1) > s.r(j)) {
            --j;
        } else {
            break;
        }
    }
    const bool lowerLeft = j > 0 && s.r(j - 1) < s.r(j), lowerRight = j + 1 < n && s.r(j + 1) < s.r(j);
    if (!(lowerLeft || lowerRight) || s.r(j) <= 0 || s.r(j) < s.threshold(j)) return -1;
    const std::vector<bool> none;
    const std::size_t first = runOut(s, j, -1, none), last = runOut(s, j, +1, none);
    curve.peaks.push_back(describe(s, first, last, !curve.params.peakDetect.useCentroid));
    return static_cast<int>(curve.peaks.size() - 1);
}

}  // namespace ZMMSEVAL
