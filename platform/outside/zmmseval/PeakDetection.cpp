// Peak detection on y - baseline, by point index.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/outside/zmmseval/EvalSupport.h"
#include "platform/outside/zmmseval/Evaluation.h"

namespace ZMMSEVAL {

namespace {
constexpr std::int32_t kFree = -1;

// What the detection reads, one value a point.
struct Signal {
    const std::vector<double>& y;
    std::vector<double> baseline;
    std::vector<double> noise;
    std::vector<double> r;  // y - baseline
    double factor = 0;      // minimum signal-to-noise

    explicit Signal(const std::vector<double>& values) : y(values) {}
    std::size_t size() const { return y.size(); }
    double threshold(std::size_t i) const { return factor * noise[i]; }
};

// "" and the signal filled, or why not.
std::wstring prepare(const ComCurve& curve, Signal& s) {
    if (auto e = support::checkAxes(curve); !e.empty()) return e;
    if (auto e = support::checkPeakDetect(curve.params.peakDetect); !e.empty()) return e;
    if (auto e = support::baselineOf(curve, s.baseline); !e.empty()) return e;
    if (auto e = support::noiseOf(curve, s.baseline, s.noise); !e.empty()) return e;
    s.r.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) s.r[i] = s.y[i] - s.baseline[i];
    s.factor = curve.params.peakDetect.minSignalToNoise;
    return {};
}

// Linear interpolation at a fractional position inside the curve.
double at(const std::vector<double>& v, double position) {
    const double p = std::clamp(position, 0.0, static_cast<double>(v.size() - 1));
    const auto i = static_cast<std::size_t>(p);
    if (i + 1 >= v.size()) return v[i];
    return v[i] + (v[i + 1] - v[i]) * (p - static_cast<double>(i));
}

// One side of a peak from its maximum m, step -1 or +1: it ends at the first point that reaches the
// baseline (within the noise there: a baseline estimated below noisy data is never met exactly),
// at a point of a peak already found, or at the valley before a rise of more than the threshold
// above the lowest point passed (a neighbouring peak). Noise wiggles smaller than that stay inside.
std::size_t runOut(const Signal& s, std::size_t m, int step, const std::vector<std::int32_t>& owner) {
    const std::size_t last = s.size() - 1;
    std::size_t j = m, valley = m;
    for (;;) {
        if ((step < 0 && j == 0) || (step > 0 && j == last)) return j;
        const std::size_t next = step < 0 ? j - 1 : j + 1;
        if (s.r[next] <= s.noise[next]) return next;
        if (!owner.empty() && owner[next] != kFree) return s.r[next] <= s.r[valley] ? next : valley;
        if (s.r[next] - s.r[valley] > s.threshold(next)) return valley;
        j = next;
        if (s.r[j] < s.r[valley]) valley = j;
    }
}

PeakInfo describe(const Signal& s, std::size_t first, std::size_t last, bool usePeakTop) {
    const std::vector<double>& r = s.r;
    const std::size_t n = s.size();
    std::size_t k = first;
    for (std::size_t j = first; j <= last; ++j)
        if (r[j] > r[k]) k = j;

    // The maximum: vertex of the parabola through the key point and its neighbours.
    double delta = 0, top = r[k];
    if (k > 0 && k + 1 < n) {
        const double a = r[k - 1], c = r[k + 1], d = a - 2 * r[k] + c;
        if (d < 0) {
            delta = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
            top = r[k] - 0.25 * (a - c) * delta;
        }
    }
    PeakInfo p;
    p.firstPoint = static_cast<std::uint32_t>(first);
    p.lastPoint = static_cast<std::uint32_t>(last);
    p.keyPoint = static_cast<std::uint32_t>(k);
    p.keyAmplitude = s.y[k];
    p.maxPosition = static_cast<double>(k) + delta;
    p.maxBaseline = at(s.baseline, p.maxPosition);
    p.maxAmplitude = top + p.maxBaseline;

    // Half height: [lo, hi] are the points above it around the maximum, crossings interpolated.
    const double half = top / 2;
    std::size_t lo = k, hi = k;
    while (lo > first && r[lo - 1] > half) --lo;
    while (hi < last && r[hi + 1] > half) ++hi;
    // A peak that ends above half height (at a valley) has its half-height point at its end.
    p.leftHalfPosition = lo > first ? static_cast<double>(lo - 1) + (half - r[lo - 1]) / (r[lo] - r[lo - 1])
                                    : static_cast<double>(first);
    p.rightHalfPosition = hi < last ? static_cast<double>(hi + 1) - (half - r[hi + 1]) / (r[hi] - r[hi + 1])
                                    : static_cast<double>(last);

    // Centroid of the points above half height, each weighted by its height above half height:
    // a point entering or leaving the set then moves the centroid by nothing, not by a jump.
    double weight = 0, moment = 0;
    for (std::size_t j = lo; j <= hi; ++j) {
        const double w = r[j] - half;
        weight += w;
        moment += w * static_cast<double>(j);
    }
    p.centroidPosition = weight > 0 ? moment / weight : static_cast<double>(k);
    p.centroidAmplitude = at(s.y, p.centroidPosition);
    p.centroidBaseline = at(s.baseline, p.centroidPosition);

    for (std::size_t j = first; j < last; ++j) p.area += 0.5 * (std::max(r[j], 0.0) + std::max(r[j + 1], 0.0));
    // Where the peak meets the baseline (within the noise) between two points, the crossing.
    p.startPosition = static_cast<double>(first);
    if (const double level = s.noise[first]; first < last && r[first] <= level && r[first + 1] > level)
        p.startPosition += (level - r[first]) / (r[first + 1] - r[first]);
    p.endPosition = static_cast<double>(last);
    if (const double level = s.noise[last]; first < last && r[last] <= level && r[last - 1] > level)
        p.endPosition -= (level - r[last]) / (r[last - 1] - r[last]);

    const double right = p.rightHalfPosition - p.maxPosition;
    p.shape = right > 0 ? (p.maxPosition - p.leftHalfPosition) / right : 0.0;
    p.noise = s.noise[k];
    p.usePeakTop = usePeakTop;
    return p;
}
}  // namespace

bool ExecutePeakDetect(ComCurve& curve, Changed& changed, std::wstring& error) {
    Signal s(curve.y);
    if (auto e = prepare(curve, s); !e.empty()) {
        error = std::move(e);
        return false;
    }
    const PeakDetectParams& params = curve.params.peakDetect;
    const std::size_t n = s.size();

    // Candidates: local maxima high enough above the baseline, strongest first.
    std::vector<std::pair<double, std::size_t>> candidates;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double v = s.r[i];
        if (!(v > s.r[i - 1] && v >= s.r[i + 1] && v > 0 && v >= s.threshold(i))) continue;
        if (!params.wholeCurve && !(curve.x[i] >= params.lowMZ && curve.x[i] <= params.highMZ)) continue;
        candidates.emplace_back(v, i);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    // Each candidate not inside a stronger peak becomes one; the strongest are found first, so a
    // limit simply stops the search.
    std::vector<PeakInfo> peaks;
    std::vector<std::int32_t> owner(candidates.empty() ? 0 : n, kFree);
    for (const auto& [value, m] : candidates) {
        if (params.limitPeaks && peaks.size() >= params.maxPeaks) break;
        if (owner[m] != kFree) continue;
        const std::size_t first = runOut(s, m, -1, owner), last = runOut(s, m, +1, owner);
        const auto id = static_cast<std::int32_t>(peaks.size());
        for (std::size_t j = first; j <= last; ++j)
            if (owner[j] == kFree) owner[j] = id;
        peaks.push_back(describe(s, first, last, !params.useCentroid));
    }
    std::sort(peaks.begin(), peaks.end(), [](const PeakInfo& a, const PeakInfo& b) { return a.keyPoint < b.keyPoint; });
    curve.peaks = std::move(peaks);
    changed.peaks = true;
    return true;
}

int DoSinglePeakDetect(ComCurve& curve, std::size_t point) {
    Signal s(curve.y);
    if (point >= curve.y.size() || !prepare(curve, s).empty()) return -1;
    const std::size_t n = s.size();
    std::size_t j = point;
    for (;;) {
        if (j + 1 < n && s.r[j + 1] > s.r[j]) {
            ++j;
        } else if (j > 0 && s.r[j - 1] > s.r[j]) {
            --j;
        } else {
            break;
        }
    }
    const bool lowerLeft = j > 0 && s.r[j - 1] < s.r[j], lowerRight = j + 1 < n && s.r[j + 1] < s.r[j];
    if (!(lowerLeft || lowerRight) || s.r[j] <= 0 || s.r[j] < s.threshold(j)) return -1;
    const std::vector<std::int32_t> none;
    const std::size_t first = runOut(s, j, -1, none), last = runOut(s, j, +1, none);
    curve.peaks.push_back(describe(s, first, last, !curve.params.peakDetect.useCentroid));
    return static_cast<int>(curve.peaks.size() - 1);
}

}  // namespace ZMMSEVAL
