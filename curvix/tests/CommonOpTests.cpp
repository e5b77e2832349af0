/*
 * Checks the operations that produce one curve from others, namely derivative, subtraction and
 * copying, and then the initial values of a new chromatogram. The array functions hand back a
 * block through an out pointer, which the tests free themselves, and some cases return kCurveOk
 * with a null pointer. The copy tests mainly establish which parts the target takes from the
 * source and which it keeps.
 */
#include "CurveFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using curvix_test::Curve;
using curvix_test::values;

TEST(Derivative, OfARampIsFlatWithCopiedEnds) {
    std::vector<std::int32_t> v(12);
    for (int i = 0; i < 12; ++i) v[i] = 10 * i;
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* out = nullptr;
    ASSERT_EQ(CommonOp::Derivate_1(in, &out, 12, 2.0, 3.0), kCurveOk);
    // (10 + 40 + 10 + 40) / 10 x 3 / 2 x 10000
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], 150000) << i;
    EXPECT_EQ(out[12], kCurveSentinel);
    std::free(out);
    // out still holds the freed address from the call above, so the null expected below shows that
    // Derivate_1 resets it even when it computes nothing.
    ASSERT_EQ(CommonOp::Derivate_1(in, &out, 5, 1.0, 1.0), kCurveOk);
    EXPECT_EQ(out, nullptr);  // fewer than six values
    std::free(in);
}

TEST(Derivative, ZeroFactorOverZeroDivisorIsFlatInsteadOfNotANumber) {
    const std::vector<std::int32_t> v = {1, 5, 2, 8, 3, 9, 4};
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* out = nullptr;
    // Zero over zero would be NaN, which has no integer value; the expected result is zero at each
    // point.
    ASSERT_EQ(CommonOp::Derivate_1(in, &out, 7, 0.0, 0.0), kCurveOk);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 0);
    std::free(out);
    // A zero divisor alone runs to the clamp, as it always did.
    ASSERT_EQ(CommonOp::Derivate_1(in, &out, 7, 0.0, 1.0), kCurveOk);
    EXPECT_EQ(out[3], 1022611260);
    std::free(out);
    std::free(in);
}

TEST(Derivative, HandlesCurvesLongerThan32767Points) {
    std::vector<std::int32_t> v(40000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::int32_t(i);
    std::int32_t* in = curvix_test::withSentinel(v);
    std::int32_t* out = nullptr;
    ASSERT_EQ(CommonOp::Derivate_1(in, &out, 40000, 1.0, 1.0), kCurveOk);
    ASSERT_NE(out, nullptr);
    // The slope is 1, times the fixed 10000. Index 39000 lies past the largest signed 16-bit
    // number, so a 16-bit counter could not reach it.
    EXPECT_EQ(out[39000], 10000);
    EXPECT_EQ(out[40000], kCurveSentinel);
    std::free(out);
    std::free(in);
}

TEST(Subtract, CoversBothRangesAndSubtractsWhereBothHaveValues) {
    std::int32_t a[] = {100, 200, 300, kCurveSentinel};        // positions 10..12
    std::int32_t b[] = {1, 2, 3, 4, kCurveSentinel};           // positions 11..14
    std::int32_t* out = nullptr;
    ASSERT_EQ(CommonOp().Subtract_1(a, b, &out, 10, 12, 11, 14), kCurveOk);
    // The result spans 10..14, five values and the sentinel. Missing values count as zero:
    // position 10 keeps 100, 11 gives 200 - 1, 12 gives 300 - 2, and 13 and 14 give -3 and -4.
    EXPECT_EQ(values(out, 6), (std::vector<std::int32_t>{100, 199, 298, -3, -4, kCurveSentinel}));
    std::free(out);
    // Both inputs are short, but the joint range 0..16017 would need 16018 values. The limit
    // applies to the span of the result, gaps included.
    EXPECT_EQ(CommonOp().Subtract_1(a, b, &out, 0, 2, 16014, 16017), kCurveResultTooLong);
    // A missing operand is no error: the status is kCurveOk and out becomes null, replacing the
    // freed address it held.
    EXPECT_EQ(CommonOp().Subtract_1(a, nullptr, &out, 0, 2, 0, 2), kCurveOk);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CommonOp().Subtract_1(a, b, &out, 12, 10, 11, 14), kCurveInvalidInput);  // a range backwards
}

struct KindCase {
    std::int16_t from, to;
};
class CopyKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(CopyKind, MapsRawKindsToTheirProcessedKinds) {
    Curve from({1, 2, 3});
    from.c.kind = GetParam().from;
    Curve to;
    ASSERT_EQ(CommonOp::Copy(&from.c, &to.c), kCurveOk);
    EXPECT_EQ(to.c.kind, GetParam().to);
}

// Kinds 1, 4, 6 and 10 each move up by one; 2 and 8 stand for kinds that are kept.
INSTANTIATE_TEST_SUITE_P(Table, CopyKind,
                         ::testing::Values(KindCase{1, 2}, KindCase{4, 5}, KindCase{6, 7}, KindCase{10, 11},
                                           KindCase{2, 2}, KindCase{8, 8}));

TEST(Copy, CopiesArraysAndListsNodeByNodeAndKeepsTheTargetsOwnParts) {
    Curve from({4, 5, 6}, 3);
    from.c.rangeHigh = 900;
    from.c.sourceIndex = 7;
    // Each node is put in front of the list, so counting down leaves x in the order 0, 1, 2.
    for (int i = 2; i >= 0; --i) {
        auto* p = static_cast<_CURVEPOINT*>(std::malloc(sizeof(_CURVEPOINT)));
        *p = {i, i * 10, 0, from.c.baselinePoints};
        from.c.baselinePoints = p;
    }
    Curve to(8);
    _CHROMDATA* owner = reinterpret_cast<_CHROMDATA*>(&to);  // any address: Copy leaves it alone
    to.c.owner = owner;
    to.c.values2 = curvix_test::withSentinel({42});
    to.c.count2 = 1;
    // Remembered to show that Copy neither replaces nor drops the target's second array when the
    // source has none.
    std::int32_t* second = to.c.values2;
    ASSERT_EQ(CommonOp::Copy(&from.c, &to.c), kCurveOk);
    EXPECT_NE(to.c.values1, from.c.values1);
    EXPECT_EQ(values(to.c.values1, 4), (std::vector<std::int32_t>{4, 5, 6, kCurveSentinel}));
    int n = 0;
    // Walks both lists together: the nodes must be different objects with equal contents. The
    // count after the loop catches a copy that ends early.
    for (auto *p = to.c.baselinePoints, *q = from.c.baselinePoints; p; p = p->next, q = q->next, ++n) {
        EXPECT_NE(p, q);
        EXPECT_EQ(p->x, q->x);
        EXPECT_EQ(p->y, q->y);
    }
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(to.c.name, "09: ");
    EXPECT_EQ(to.c.owner, owner);
    EXPECT_EQ(to.c.values2, second);
    EXPECT_EQ(to.c.count2, 0);  // the counts are the source's
    // Brings the count back in line with the one-value array that the target still holds.
    to.c.count2 = 1;
    EXPECT_EQ(to.c.rangeHigh, 900);
    EXPECT_EQ(to.c.sourceIndex, 7);
    // Copying a curve onto itself must succeed.
    EXPECT_EQ(CommonOp::Copy(&to.c, &to.c), kCurveOk);
    Curve empty;
    EXPECT_EQ(CommonOp::Copy(&empty.c, &to.c), kCurveInvalidInput);
}

TEST(Copy, ListKindsCopyTheirRecords) {
    Curve from;
    // No values are passed to the constructor here, so the status is set by hand.
    from.c.status = 0;
    from.c.kind = 6;
    for (int i = 0; i < 2; ++i) {
        // calloc leaves the remaining fields zero. Records are added in front, so the list reads
        // 1, then 0, the order the copy must keep.
        auto* r = static_cast<_CURVEITEM*>(std::calloc(1, sizeof(_CURVEITEM)));
        r->values[0] = i;
        r->next = from.c.items;
        from.c.items = r;
    }
    Curve to;
    ASSERT_EQ(CommonOp::Copy(&from.c, &to.c), kCurveOk);
    ASSERT_NE(to.c.items, nullptr);
    EXPECT_NE(to.c.items, from.c.items);
    EXPECT_EQ(to.c.items->values[0], 1);
    EXPECT_EQ(to.c.items->next->values[0], 0);
    EXPECT_EQ(to.c.kind, 7);
}

TEST(Initiate, ChromatogramNumbersItsCurvesAndLettersItsPeakTables) {
    auto chrom = std::make_unique<_CHROMDATA>();
    ASSERT_EQ(InitiateDataStruct().InitiateChromData(chrom.get()), kCurveOk);
    EXPECT_STREQ(chrom->xUnit, "min");
    EXPECT_STREQ(chrom->yUnit, "ml");
    EXPECT_STREQ(chrom->curves[0].name, "01: ");
    EXPECT_STREQ(chrom->curves[46].name, "47: ");
    for (const auto& c : chrom->curves) {
        EXPECT_EQ(c.status, 1);
        // The owner is the address of the record that contains the curves, so a chromatogram
        // copied or moved byte by byte would leave them pointing at the old one.
        EXPECT_EQ(c.owner, chrom.get());
        EXPECT_STREQ(c.xUnit, "min");
        EXPECT_STREQ(c.yUnit, "ml");
        EXPECT_EQ(c.sentinel1, kCurveSentinel);
        EXPECT_EQ(c.sentinel2, kCurveSentinel);
        EXPECT_EQ(c.rangeHigh, 1);
        EXPECT_EQ(c.rangeLow, 0);
        EXPECT_EQ(c.sourceIndex, -1);
        EXPECT_EQ(c.values1, nullptr);
    }
    EXPECT_STREQ(chrom->peakTables[0].name, "Peaktable-A: ");
    EXPECT_STREQ(chrom->peakTables[7].name, "Peaktable-H: ");
    EXPECT_EQ(chrom->peakTables[3].first, -1);
    EXPECT_EQ(chrom->peakTables[3].last, -1);
    EXPECT_EQ(chrom->peakTables[3].status, 1);
    EXPECT_EQ(chrom->peakTables[3].owner, chrom.get());
}

TEST(Initiate, SampleExportsAndAllocation) {
    EXPECT_EQ(fnCurvix(), 42);
    EXPECT_EQ(nCurvix, 0);
    std::int32_t* p = InitiateDataStruct().AllocateCurve(100);
    ASSERT_NE(p, nullptr);
    // Writes the last of the 100 values, the highest index the block has to hold.
    p[99] = 1;
    std::free(p);
}

}  // namespace
