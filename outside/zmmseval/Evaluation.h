#pragma once
// The curve evaluations. Each works by point index on the curve's y values with the curve's own
// parameter sets, is deterministic, and returns false with a text in `error` (the curve unchanged)
// when x and y differ in length, a part the caller supplied has the wrong length, or a parameter
// is invalid.
//
// A baseline or noise that an evaluation needs and the caller did not supply (status bits
// HasBaseline, HasNoise) is computed on the way with the curve's baseline and noise sets.
#include <cstddef>
#include <string>

#include "outside/zmmseval/Curve.h"

namespace ZMMSEVAL {

/// Savitzky-Golay of the smoothing set's width and order (order 0: moving average); near the ends
/// the window shrinks symmetrically. y is replaced.
bool ExecuteSmooth(ComCurve& curve, Changed& changed, std::wstring& error);
/// Rolling minimum over the baseline width, then a moving average of the same width: one value a
/// point in `baseline`.
bool ExecuteBaseline(ComCurve& curve, Changed& changed, std::wstring& error);
/// y - baseline floored at 0; the baseline (which must be supplied) becomes 0 at every point.
bool ExecuteBaselineSubtract(ComCurve& curve, Changed& changed, std::wstring& error);
/// 1.4826 x the median absolute deviation of y - baseline in a window of the noise width, one
/// value a point in `noise`. The window is evaluated once every width and interpolated between.
bool ExecuteNoise(ComCurve& curve, Changed& changed, std::wstring& error);
/// max(0, y - threshold) with the threshold set's value, which `threshold` then keeps.
bool ExecuteThresholdSubtract(ComCurve& curve, Changed& changed, std::wstring& error);
/// Peaks at local maxima at least the minimum signal-to-noise x noise above the baseline (inside
/// the search range unless the whole curve is searched), replacing `peaks`, ordered by position.
bool ExecutePeakDetect(ComCurve& curve, Changed& changed, std::wstring& error);
/// Climbs from `point` to its local maximum and appends the one peak there; its index in
/// `peaks`, or -1 for a flat or sub-threshold place, a point outside the curve or an invalid set.
int DoSinglePeakDetect(ComCurve& curve, std::size_t point);

}  // namespace ZMMSEVAL
