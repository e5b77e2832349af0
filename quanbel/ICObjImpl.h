#pragma once
// Inside Quanbel only: what an ion chromatogram holds.
#include <string>
#include <vector>

#include "calvault/ValueArrays.h"
#include "outside/zmmseval/Curve.h"
#include "outside/zmmseval/CurveEval.h"
#include "quanbel/Baseline.h"
#include "quanbel/ICObj.h"
#include "quanbel/Noise.h"
#include "quanbel/PeakTable.h"

class Preferences;

namespace quanbel_detail {

// A chromatogram as a curve of the evaluation library: run times as x, `y` as y, and the
// ion-chromatogram parameter sets.
ZMMSEVAL::ComCurve chromatogramCurve(std::vector<double> runTimes, const std::vector<double>& y,
                                     const Preferences& prefs);

}  // namespace quanbel_detail

struct ICObj::Impl {
    std::wstring subtitle;
    CURVE_AMPLArray amplitudes;
    Baseline baseline;
    Noise noise;
    // One entry a point, as long as the amplitudes.
    DWORDArray runTimes;
    DWORDArray spectrumNums;
    DWORDArray tuneNums;
    PeakTable peaks;
    std::vector<ZMMSEVAL::CurveEval> history;
    ICType type = TIC;
    double threshold = 0.0;
    std::vector<ZMMSEVAL::UserTextAnnotation> annotations;
};
