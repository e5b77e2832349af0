/*
 * Moves a float offset according to the maximum of each curve handed in, through an evaluator
 * object that holds the rule in force. The ramp starts with the rising rule and exchanges it once
 * for the falling one; both rules write the offset directly.
 */
#include "quanbel/FFOffsetRamp.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr double kBandLow = 3.0;
constexpr double kBandHigh = 6.0;
constexpr float kMinimumStep = 0.000244140625f;  // 2^-12, also the falling step
constexpr float kStepLimit = 0.00025f;
constexpr float kFloorMargin = 0.025f;

}  // namespace

EvalRamp::~EvalRamp() = default;

bool EvalIncrease::Evaluate(double maximum, FFOffsetRamp& ramp) {
    if (maximum >= kBandLow && maximum <= kBandHigh) return false;
    // Float throughout: the callers' offsets depend on its rounding.
    const float step = static_cast<float>(static_cast<float>(maximum) / m_divisor / 256);
    // With divisor 100 a maximum of 8 gives 8 / 100 / 256 = 0.0003125, which is added as it is;
    // divisor 200 gives 0.00015625, so the minimum step is added instead.
    ramp.m_offset += step > kStepLimit ? step : kMinimumStep;
    return true;
}

bool EvalDecrease::Evaluate(double maximum, FFOffsetRamp& ramp) {
    if (maximum >= kBandLow) return false;
    if (!(m_floor < ramp.m_offset)) return false;
    ramp.m_offset -= kMinimumStep;
    return true;
}

FFOffsetRamp::FFOffsetRamp(float offset, std::uint32_t divisor)
    : m_offset(offset), m_initialOffset(offset) {
    if (divisor == 0) throw std::invalid_argument("the offset ramp's divisor must be above 0");
    m_evaluator = std::make_unique<EvalIncrease>(divisor);
}

FFOffsetRamp::~FFOffsetRamp() = default;

bool FFOffsetRamp::NeedsAdjustment(const CURVE_AMPLArray& curve, double& maximum) {
    maximum = 0.0;
    if (curve.IsEmpty()) return false;
    // Starts from the first value, not 0, so a curve of negative values reports its true maximum.
    maximum = curve.vector().front();
    for (double v : curve.vector())
        if (v > maximum) maximum = v;
    // Exchanged before evaluating, so this same curve is already judged by the falling rule. From
    // an initial 1.0, an offset of 1.1 sets the floor near 1.075, while 1.01 sets it at 1.0. If
    // the offset never rose, the floor equals it and nothing falls.
    if (m_raising && maximum < kBandLow) {
        m_raising = false;
        m_evaluator = std::make_unique<EvalDecrease>(std::max(static_cast<float>(m_offset - kFloorMargin), m_initialOffset));
    }
    return m_evaluator->Evaluate(maximum, *this);
}
