#pragma once
// The arithmetic every window draws and prints with: device units from computed positions, and
// the resolution of a printed page.
#include "platform/Canvas.h"

namespace viewparts {

/// Truncation toward zero that saturates at the int range; NaN gives 0.
int truncToInt(double v);

/// The resolution a page of this size has when it is A4 (its short side 210 mm).
int pageResolution(const platform::Rect& page);

}  // namespace viewparts
