#pragma once
// Steers a floating-point offset from the maxima of successive curves: while a maximum lies
// outside 3.0 to 6.0 the offset rises by a step proportional to the maximum; once a maximum below
// 3.0 has been seen it falls instead, for good, by a fixed small step while maxima stay below
// 3.0, never below a floor fixed at that moment. The arithmetic is float, as the callers expect.
#include <cstdint>
#include <memory>

#include "calvault/ValueArrays.h"
#include "quanbel/Export.h"

class FFOffsetRamp;

/// The rule in force.
class QUANBEL_API EvalRamp {
public:
    virtual ~EvalRamp();
    /// True when it changed the ramp's offset.
    virtual bool Evaluate(double maximum, FFOffsetRamp& ramp) = 0;
};

class QUANBEL_API EvalIncrease : public EvalRamp {
public:
    explicit EvalIncrease(std::uint32_t divisor) : m_divisor(divisor) {}
    /// Outside 3.0 to 6.0: the offset rises by float(maximum) / divisor / 256, at least 2^-12.
    bool Evaluate(double maximum, FFOffsetRamp& ramp) override;

private:
    std::uint32_t m_divisor;
};

class QUANBEL_API EvalDecrease : public EvalRamp {
public:
    explicit EvalDecrease(float floor) : m_floor(floor) {}
    /// Below 3.0 and above the floor: the offset falls by 2^-12.
    bool Evaluate(double maximum, FFOffsetRamp& ramp) override;

private:
    float m_floor;
};

class QUANBEL_API FFOffsetRamp {
public:
    /// std::invalid_argument for a divisor of 0, which would make the rising step infinite.
    FFOffsetRamp(float offset, std::uint32_t divisor);
    FFOffsetRamp(const FFOffsetRamp&) = delete;
    FFOffsetRamp& operator=(const FFOffsetRamp&) = delete;
    ~FFOffsetRamp();

    operator float() const { return m_offset; }
    /// The curve's maximum into `maximum`, then the rule in force applied to it; true when the
    /// offset changed. An empty curve has no maximum: false with `maximum` 0.
    bool NeedsAdjustment(const CURVE_AMPLArray& curve, double& maximum);

private:
    friend class EvalIncrease;
    friend class EvalDecrease;

    float m_offset;
    std::unique_ptr<EvalRamp> m_evaluator;
    bool m_raising = true;
    float m_initialOffset;
};
