#pragma once
// The curve handed to one evaluation, and what comes back from it.
#include <cstdint>
#include <vector>

#include "outside/zmmseval/Params.h"

namespace ZMMSEVAL {

/// Status bits telling which parts of a curve the caller has filled.
class Curve {
public:
    enum StatusBits : std::uint32_t {
        HasY = 1,
        HasX = 2,
        HasThreshold = 4,
        HasNoise = 8,      // `noise` holds one value a point: evaluations use it instead of estimating it
        HasBaseline = 16,  // `baseline` holds one value (flat) or one a point
    };
    void AddStatus(std::uint32_t bits) { m_status |= bits; }
    std::uint32_t QStatus() const { return m_status; }
    bool HasStatus(std::uint32_t bits) const { return (m_status & bits) == bits; }

private:
    std::uint32_t m_status = 0;
};

/// One detected peak. Positions are point indices, fractional between points; amplitudes are y
/// values; `area` is in amplitude x points above the baseline.
struct PeakInfo {
    std::uint32_t firstPoint = 0;  // where the peak meets the baseline or the valley
    std::uint32_t lastPoint = 0;
    std::uint32_t keyPoint = 0;    // the maximum's point
    double keyAmplitude = 0.0;
    double maxPosition = 0.0;      // three-point parabola through the maximum
    double maxAmplitude = 0.0;
    double maxBaseline = 0.0;
    double centroidPosition = 0.0; // intensity-weighted over the points above half height
    double centroidAmplitude = 0.0;
    double centroidBaseline = 0.0;
    double leftHalfPosition = 0.0; // half-height crossings, linearly interpolated
    double rightHalfPosition = 0.0;
    double area = 0.0;
    double startPosition = 0.0;    // baseline crossing (interpolated) or valley point
    double endPosition = 0.0;
    double shape = 0.0;            // left over right half width; 0 when the right half width is 0
    double noise = 0.0;            // noise at the key point
    bool usePeakTop = false;       // signal-to-noise is taken at the maximum, not the centroid
    std::int32_t overlapGroup = 0; // never set here: overlap groups belong to the callers
    bool operator==(const PeakInfo&) const = default;
};

/// 0 spectrum, 1 chromatogram: the evaluations treat both alike, by point index.
enum CurveType : std::int32_t { SpectrumCurve = 0, ChromatogramCurve = 1 };

class ComCurve : public Curve {
public:
    std::vector<double> x;         // m/z or run time; only the peak search range reads it
    std::vector<double> y;
    std::vector<double> baseline;
    std::vector<double> noise;
    double threshold = 0.0;
    std::int32_t curveType = SpectrumCurve;
    EvalParams params;
    std::vector<PeakInfo> peaks;
};

/// What one evaluation changed in the curve.
struct Changed {
    bool yValues = false;
    bool baseline = false;
    bool noise = false;
    bool threshold = false;
    bool peaks = false;
};

}  // namespace ZMMSEVAL
