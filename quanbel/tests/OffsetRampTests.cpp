// The offset ramp, in the float arithmetic its callers depend on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "quanbel/FFOffsetRamp.h"

namespace {

constexpr float kStep = 0.000244140625f;  // 2^-12

bool adjust(FFOffsetRamp& ramp, double maximumOfCurve) {
    double maximum = -1.0;
    const bool changed = ramp.NeedsAdjustment(CURVE_AMPLArray {0.5, maximumOfCurve, 1.0}, maximum);
    EXPECT_EQ(maximum, maximumOfCurve);
    return changed;
}

TEST(FFOffsetRamp, RaisesInProportionToMaximaOutsideTheBand) {
    FFOffsetRamp ramp(1.0f, 100);
    EXPECT_TRUE(adjust(ramp, 10.0));
    EXPECT_EQ(static_cast<float>(ramp), 1.0f + 0.000390625f);
    EXPECT_FALSE(adjust(ramp, 4.5));
    EXPECT_FALSE(adjust(ramp, 3.0));
    EXPECT_FALSE(adjust(ramp, 6.0));
    EXPECT_EQ(static_cast<float>(ramp), 1.0f + 0.000390625f);

    // 10 / 1000 / 256 is below the least step.
    FFOffsetRamp slow(1.0f, 1000);
    EXPECT_TRUE(adjust(slow, 10.0));
    EXPECT_EQ(static_cast<float>(slow), 1.0f + kStep);
}

TEST(FFOffsetRamp, SwitchesForGoodToLoweringDownToItsFloor) {
    FFOffsetRamp unchanged(1.0f, 100);
    EXPECT_FALSE(adjust(unchanged, 2.0));  // the floor is the initial offset
    EXPECT_EQ(static_cast<float>(unchanged), 1.0f);

    FFOffsetRamp ramp(1.0f, 1);
    EXPECT_TRUE(adjust(ramp, 25.6));  // raises by about 0.1
    const float raised = ramp;
    EXPECT_NEAR(raised, 1.1f, 1e-6f);
    int lowered = 0;
    while (adjust(ramp, 2.0)) ++lowered;
    // Down by 2^-12 a call until no longer above 1.075.
    EXPECT_EQ(lowered, 103);
    EXPECT_LE(static_cast<float>(ramp), raised - 0.025f);
    EXPECT_GT(static_cast<float>(ramp), raised - 0.025f - kStep);
    const float floor = ramp;
    EXPECT_FALSE(adjust(ramp, 7.0));  // lowering only below 3.0, and no raising any more
    EXPECT_FALSE(adjust(ramp, 1.0));
    EXPECT_EQ(static_cast<float>(ramp), floor);
}

TEST(FFOffsetRamp, RefusesADivisorOfZeroAndAnswersFalseForAnEmptyCurve) {
    EXPECT_THROW(FFOffsetRamp(1.0f, 0), std::invalid_argument);
    FFOffsetRamp ramp(1.0f, 100);
    double maximum = -1.0;
    EXPECT_FALSE(ramp.NeedsAdjustment(CURVE_AMPLArray {}, maximum));
    EXPECT_EQ(maximum, 0.0);
    EXPECT_EQ(static_cast<float>(ramp), 1.0f);
    EXPECT_TRUE(adjust(ramp, 10.0));  // still raising
}

}  // namespace
