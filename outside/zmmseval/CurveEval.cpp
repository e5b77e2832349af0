/*
 * Derives a step's kind from the position of its variant alternative, so the cases must keep the
 * order of the variant's types.
 */
#include "outside/zmmseval/CurveEval.h"

namespace ZMMSEVAL {

CurveEval::Kind CurveEval::QKind() const {
    switch (m_step.index()) {
    case 0: return Kind::Smooth;
    case 1: return Kind::Baseline;
    case 2: return Kind::Noise;
    case 3: return Kind::Threshold;
    case 4: return Kind::PeakDetect;
    default: return std::get<Marker>(m_step) == BaselineSubtract ? Kind::BaselineSubtract : Kind::ThresholdSubtract;
    }
}

}  // namespace ZMMSEVAL
