#pragma once
// Parameter sets of the curve evaluations, copied whole from the preferences into a curve.
// Widths and positions count points; only the peak search range is in x units (m/z or ms).
#include <cstdint>

namespace ZMMSEVAL {

/// Savitzky-Golay smoothing; order 0 is a moving average. Width odd, 1 to 10001; order 0 to 8 and
/// below the width. Width 1 leaves the curve as it is.
struct SmoothParams {
    std::uint32_t width = 7;
    std::uint32_t order = 2;
    bool operator==(const SmoothParams&) const = default;
};

/// Rolling minimum over `width` points, then a moving average of the same width. 1 to 1000001.
struct BaselineParams {
    std::uint32_t width = 101;
    bool operator==(const BaselineParams&) const = default;
};

/// Median absolute deviation in a sliding window of `width` points, 3 to 1000001.
struct NoiseParams {
    std::uint32_t width = 201;
    bool operator==(const NoiseParams&) const = default;
};

/// Amplitude threshold; negative values are refused by the evaluations.
struct ThresholdParams {
    double threshold = 0.0;
    bool operator==(const ThresholdParams&) const = default;
};

/// Peak detection. The order of the first members is relied on by callers that tweak a copy.
struct PeakDetectParams {
    bool wholeCurve = true;         // search the whole curve, else only x within [lowMZ, highMZ]
    double lowMZ = 0.0;
    double highMZ = 0.0;
    // A maximum counts at this multiple of the noise above the baseline. The computed baseline (a
    // rolling minimum) lies about two noise deviations under noisy data: at 10 noise rarely makes peaks.
    double minSignalToNoise = 10.0;
    bool limitPeaks = false;        // keep only the `maxPeaks` strongest peaks
    std::uint32_t maxPeaks = 0;
    bool useCentroid = true;        // callers report the centroid (set) or the maximum (clear)
    bool operator==(const PeakDetectParams&) const = default;
};

/// The five sets one kind of curve (spectrum or ion chromatogram) is evaluated with.
struct EvalParams {
    SmoothParams smooth;
    BaselineParams baseline;
    NoiseParams noise;
    ThresholdParams threshold;
    PeakDetectParams peakDetect;
    bool operator==(const EvalParams&) const = default;
};

/// Charge-state series settings that result objects keep for their callers; not evaluated here.
struct ChargeStateParams {
    bool enabled = false;
    std::int32_t minCharge = 1;
    std::int32_t maxCharge = 4;
    double massTolerance = 0.01;  // m/z units
    bool operator==(const ChargeStateParams&) const = default;
};

}  // namespace ZMMSEVAL
