#pragma once
// Axis steps both data windows share.

namespace viewparts {

/// A decade `step` that labels a `range` only once, where the height has room for `fit` labels, is
/// split into fifths or halves (200K or 500K for 1M) while they still fit; any other step stays.
double finerStepForALoneLabel(double step, double fit, double range);

}  // namespace viewparts
