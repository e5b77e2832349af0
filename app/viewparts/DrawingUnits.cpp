/*
 * Turns computed values into device integers, checking the range before the cast because
 * converting an out-of-range double is undefined.
 */
#include "app/viewparts/DrawingUnits.h"

#include <algorithm>
#include <limits>

namespace viewparts {

int truncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int pageResolution(const platform::Rect& page) {
    constexpr double kA4ShortSideInches = 210.0 / 25.4;
    const int side = std::min(page.width(), page.height());
    // A short side of 4961 gives 600; an empty page gives 1.
    return std::max(1, static_cast<int>(side / kA4ShortSideInches + 0.5));
}

}  // namespace viewparts
