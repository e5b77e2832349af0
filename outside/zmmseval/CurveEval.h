#pragma once
// Records a result keeps of the evaluations run on it, and the notes a user pins to it.
#include <string>
#include <variant>

#include "outside/zmmseval/Params.h"

namespace ZMMSEVAL {

/// One evaluation step: the parameter set it ran with, or a marker for the two subtractions.
class CurveEval {
public:
    enum Marker { BaselineSubtract, ThresholdSubtract };
    enum class Kind { Smooth, Baseline, Noise, Threshold, PeakDetect, BaselineSubtract, ThresholdSubtract };

    explicit CurveEval(const SmoothParams& p) : m_step(p) {}
    explicit CurveEval(const BaselineParams& p) : m_step(p) {}
    explicit CurveEval(const NoiseParams& p) : m_step(p) {}
    explicit CurveEval(const ThresholdParams& p) : m_step(p) {}
    explicit CurveEval(const PeakDetectParams& p) : m_step(p) {}
    explicit CurveEval(Marker m) : m_step(m) {}

    Kind QKind() const;
    /// The parameter set of the step, or null when the step is of another kind.
    template <class P>
    const P* QParams() const { return std::get_if<P>(&m_step); }
    bool operator==(const CurveEval&) const = default;

private:
    std::variant<SmoothParams, BaselineParams, NoiseParams, ThresholdParams, PeakDetectParams, Marker> m_step;
};

/// A user's note at a place of the curve (x in the curve's units, y an amplitude).
struct UserTextAnnotation {
    double x = 0.0;
    double y = 0.0;
    std::wstring text;
    bool operator==(const UserTextAnnotation&) const = default;
};

}  // namespace ZMMSEVAL
