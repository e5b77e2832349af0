#pragma once
// Pieces the evaluations share (not part of the library's interface).
#include <span>
#include <string>
#include <vector>

#include "platform/outside/zmmseval/Curve.h"

namespace ZMMSEVAL::support {

/// "" when the curve's axes agree, else the text an evaluation reports.
std::wstring checkAxes(const ComCurve& curve);
/// "" when the set is usable, else why not.
std::wstring checkSmooth(const SmoothParams& p);
std::wstring checkBaseline(const BaselineParams& p);
std::wstring checkNoise(const NoiseParams& p);
std::wstring checkPeakDetect(const PeakDetectParams& p);

/// Rolling minimum over `width` points then a moving average of the same width, windows
/// centred and cut at the ends.
std::vector<double> rollingBaseline(std::span<const double> y, std::uint32_t width);
/// 1.4826 x the median absolute deviation of `residual` in windows of `width` points centred
/// every half width, interpolated linearly between the centres.
std::vector<double> slidingNoise(std::span<const double> residual, std::uint32_t width);

/// The baseline one value a point: the caller's (flat or per point) or computed. "" on success.
std::wstring baselineOf(const ComCurve& curve, std::vector<double>& out);
/// The noise one value a point: the caller's or estimated from y - baseline. "" on success.
std::wstring noiseOf(const ComCurve& curve, std::span<const double> baseline, std::vector<double>& out);

}  // namespace ZMMSEVAL::support
