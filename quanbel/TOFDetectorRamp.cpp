#include "quanbel/TOFDetectorRamp.h"

namespace {
// A value this high counts as a real ion signal whatever the settings say.
constexpr double kSignalLevel = 40.0;
constexpr int kMinSignalValues = 6;
}  // namespace

bool TOFDetectorRamp::IsNormalized(const CURVE_AMPLArray& curve, double& mean) const {
    double sum = 0.0;
    std::size_t count = 0;
    int signals = 0;
    for (double v : curve) {
        if (v >= m_threshold) {
            sum += v;
            ++count;
        }
        if (v >= kSignalLevel) ++signals;
    }
    mean = count ? sum / static_cast<double>(count) : 0.0;
    return signals >= kMinSignalValues && mean >= m_minMean;
}
