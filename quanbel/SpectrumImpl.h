#pragma once
// Inside Quanbel only: what a Spectrum holds.
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/ValueArrays.h"
#include "platform/outside/zmmseval/CurveEval.h"
#include "platform/outside/zmmseval/Params.h"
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
