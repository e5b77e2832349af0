#pragma once
// Pieces the evaluations share (not part of the library's interface).
#include <span>
#include <string>
#include <vector>

#include "outside/zmmseval/Curve.h"

namespace ZMMSEVAL::support {

/// "" when the curve's axes agree, else the text an evaluation reports.
std::wstring checkAxes(const ComCurve& curve);
/// "" when the set is usable, else why not.
std::wstring checkSmooth(const SmoothParams& p);
std::wstring checkBaseline(const BaselineParams& p);
std::wstring checkNoise(const NoiseParams& p);
std::wstring checkPeakDetect(const PeakDetectParams& p);

/// One value a point: a view of the caller's values (one value standing for every point, or one
/// a point) or values of its own. Curves are large: the caller's values are never copied.
class PointValues {
public:
    PointValues() = default;
    PointValues(const PointValues&) = delete;
    PointValues& operator=(const PointValues&) = delete;

    void view(std::span<const double> values) {
        m_own.clear();
        m_values = values;
    }
    void own(std::vector<double> values) {
        m_own = std::move(values);
        m_values = m_own;
    }
    double operator[](std::size_t i) const { return m_values.size() == 1 ? m_values[0] : m_values[i]; }
    /// Linear interpolation at a fractional position, clamped to [0, points - 1].
    double at(double position, std::size_t points) const;

private:
    std::vector<double> m_own;
    std::span<const double> m_values;
};

/// The sum of a window of values whose ends only move forward (leave before enter). Kept in double
/// and summed afresh once every window (at least every 1024 entries), so that rounding cannot
/// drift along a long curve; a ring of the window's capacity keeps the values inside.
class WindowSum {
public:
    explicit WindowSum(std::size_t capacity)
        : m_ring(capacity ? capacity : 1), m_period(capacity > 1024 ? capacity : 1024) {}
    void enter(double v) {
        m_ring[m_head] = v;
        if (++m_head == m_ring.size()) m_head = 0;
        ++m_count;
        m_sum += v;
        if (++m_sinceExact == m_period) sumAfresh();
    }
    void leave() {
        m_sum -= m_ring[m_tail];
        if (++m_tail == m_ring.size()) m_tail = 0;
        --m_count;
    }
    /// A window of one value gives that value exactly (the ends of a shrinking window).
    double mean() const { return m_count == 1 ? m_ring[m_tail] : m_sum / static_cast<double>(m_count); }

private:
    void sumAfresh() {
        double sum = 0;
        for (std::size_t k = 0, t = m_tail; k < m_count; ++k) {
            sum += m_ring[t];
            if (++t == m_ring.size()) t = 0;
        }
        m_sum = sum;
        m_sinceExact = 0;
    }

    std::vector<double> m_ring;
    std::size_t m_period;
    std::size_t m_head = 0, m_tail = 0, m_count = 0, m_sinceExact = 0;
    double m_sum = 0;
};

/// Rolling minimum over `width` points then a moving average of the same width, windows
/// centred and cut at the ends.
std::vector<double> rollingBaseline(std::span<const double> y, std::uint32_t width);
/// 1.4826 x the median absolute deviation of y - baseline in windows of `width` points centred
/// once every width, interpolated linearly between the centres.
std::vector<double> slidingNoise(std::span<const double> y, const PointValues& baseline, std::uint32_t width);

/// The caller's baseline (flat or one a point) or one computed with the curve's set. "" on success.
std::wstring baselineOf(const ComCurve& curve, PointValues& out);
/// The caller's noise or one estimated from y - baseline with the curve's set. "" on success.
std::wstring noiseOf(const ComCurve& curve, const PointValues& baseline, PointValues& out);

}  // namespace ZMMSEVAL::support
