#pragma once
// Whether a curve from the detector's ramp carries signal.
#include "calvault/ValueArrays.h"
#include "quanbel/Export.h"

/// Whether a curve from the detector's ramp carries signal: values at or above the threshold
/// make the mean, and at least six must reach 40.
class QUANBEL_API TOFDetectorRamp {
public:
    explicit TOFDetectorRamp(double threshold = 5.0, double minMean = 15.0)
        : m_threshold(threshold), m_minMean(minMean) {}

    /// `mean` is always written (0 when no value reaches the threshold).
    bool IsNormalized(const CURVE_AMPLArray& curve, double& mean) const;

private:
    double m_threshold;
    double m_minMean;
};
