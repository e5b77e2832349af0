/*
 * Refines an axis step only when exactly one positive multiple of it falls strictly below the
 * range.
 */
#include "app/viewparts/AxisSteps.h"

#include <cmath>
#include <initializer_list>

namespace viewparts {

double finerStepForALoneLabel(double step, double fit, double range) {
    if (!(step > 0) || !std::isfinite(range) || std::ceil(range / step) - 1 != 1) return step;
    // Step 1000000, range 1500000, fit 5: fifths cover only 1000000, halves 2500000, so 500000 is
    // returned.
    for (const double part : {0.2, 0.5})
        if (step * part * fit > range) return step * part;
    return step;
}

}  // namespace viewparts
