#pragma once
// Inside Quanbel only: what a Spectrum holds.
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/ValueArrays.h"
#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/Curve.h"
#include "outside/zmmseval/CurveEval.h"
#include "outside/zmmseval/Params.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/OverlapPeakTable.h"
#include "quanbel/PeakTable.h"
#include "quanbel/Spectrum.h"

namespace quanbel_detail {

struct ChargeStateSeries {
    Spectrum::CS_TYPE type = Spectrum::CS_TYPE {0};
    std::uint32_t id = 0;
    double mass = 0.0;
    double second = 0.0;
    std::vector<Spectrum::CS_SERIES_PEAK_INFO> peaks;
};

// Larger bin counts are refused: no TOF acquisition has that many bins, and a count read from a
// file must not size gigabytes.
constexpr std::int64_t kMaxBinCount = std::int64_t {1} << 24;

// A fresh curve of the evaluation library: the m/z values as x, the amplitudes as y, and the
// spectrum parameter sets of the preferences.
inline ZMMSEVAL::ComCurve curveOf(const MZArray& mz, const CURVE_AMPLArray& ampl, const Preferences& prefs) {
    ZMMSEVAL::ComCurve curve;
    curve.curveType = ZMMSEVAL::SpectrumCurve;
    curve.x = mz.vector();
    curve.AddStatus(ZMMSEVAL::Curve::HasX);
    curve.y = ampl.vector();
    curve.AddStatus(ZMMSEVAL::Curve::HasY);
    curve.params = prefs.SpectrumParams();
    return curve;
}

// The signal-to-noise of a peak of a curve with that baseline and noise: at the peak's maximum
// or centroid point; 9e99 at a noise below 1e-8, 0 beyond a noise curve. std::invalid_argument
// when the noise has no value.
double SignalToNoise(const PEAK_ATTR& peak, const Baseline& baseline, const Noise& noise);

// A detected peak as a record of the peak table, field by field of the same meaning.
inline PEAK_ATTR peakAttrOf(const ZMMSEVAL::PeakInfo& info) {
    PEAK_ATTR p;
    p.fpIdx = info.firstPoint;
    p.lpIdx = info.lastPoint;
    p.ftIdx = info.keyPoint;
    p.ftAmplitude = info.keyAmplitude;
    p.tmAmplitude = info.maxAmplitude;
    p.tmIdx = info.maxPosition;
    p.tmBaseline = info.maxBaseline;
    p.tcAmplitude = info.centroidAmplitude;
    p.tcIdx = info.centroidPosition;
    p.tcBaseline = info.centroidBaseline;
    p.leftHalfIdx = info.leftHalfPosition;
    p.rightHalfIdx = info.rightHalfPosition;
    p.peakArea = info.area;
    p.startIdx = info.startPosition;
    p.endIdx = info.endPosition;
    p.shapeD = info.shape;
    p.noise = info.noise;
    p.usePeakTop = info.usePeakTop;
    p.overlapGroup = info.overlapGroup;
    return p;
}

}  // namespace quanbel_detail

struct Spectrum::Impl {
    std::wstring title;
    CALVAULT::RawSpectrumInfo index;
    CALVAULT::TofCalibrate defaultCal;
    CALVAULT::TofCalibrate currentCal;  // every m/z conversion uses it
    std::uint32_t startBin = 0;
    std::uint32_t binCount = 0;
    MZArray mz;
    CURVE_AMPLArray ampl;
    Baseline baseline;
    Noise noise;
    double threshold = 0.0;
    PeakTable peaks;
    OverlapPeakTable overlaps;
    ZMMSEVAL::ChargeStateParams csPrefs;
    std::vector<quanbel_detail::ChargeStateSeries> csSeries;
    std::vector<double> massCurveX;
    std::vector<double> massCurveY;
    std::vector<ZMMSEVAL::CurveEval> history;
    DWORDArray tuneList;
};
