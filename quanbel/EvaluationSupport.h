#pragma once
// Inside Quanbel only: the mechanics every curve's calculations share.
#include <exception>
#include <string>
#include <vector>

#include "outside/zmmseval/Curve.h"
#include "quanbel/Baseline.h"

namespace quanbel_detail {

// One evaluation of the library on the curve; its reason for a failure is not kept.
template <class Execute>
bool runEvaluation(Execute execute, ZMMSEVAL::ComCurve& curve) {
    ZMMSEVAL::Changed changed;
    std::wstring error;
    return execute(curve, changed, error);
}

// A standard exception inside an evaluation is a failed evaluation.
template <class Body>
bool guardedEvaluation(Body body) {
    try {
        return body();
    } catch (const std::exception&) {
        return false;
    }
}

inline void takeCurvedBaseline(Baseline& baseline, const std::vector<double>& values) {
    baseline.WCurvedBaseline(static_cast<std::uint32_t>(values.size()));
    baseline.vector() = values;
}

}  // namespace quanbel_detail
