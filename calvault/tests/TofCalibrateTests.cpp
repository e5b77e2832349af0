/*
 * Exercises the calibration held by a TofCalibrate: twenty slots of mass, bin and name, with
 * coefficients, a polynomial order and a data density beside them. The values begin as a built-in
 * table and are then changed by setters or taken over from a tune. Many objects here are const and
 * are still changed through their W methods, so const does not promise a fixed state. Two small
 * helpers read slots and coefficients back so that whole values can be compared.
 */
#include <gtest/gtest.h>

#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"

using namespace CALVAULT;
using namespace calvault_test;

namespace {
// Comparison is exact on the doubles, which works because the slots give back what was stored
// without any arithmetic.
struct Slot {
    double mz;
    double bin;
    std::wstring name;
    bool operator==(const Slot&) const = default;
};

// Lets the exception for a bad index pass through, which the range test relies on.
Slot slotOf(const TofCalibrate& c, int i) {
    Slot s;
    c.QCurrentCalPt(i, s.mz, s.bin, s.name);
    return s;
}

std::vector<double> coefficientsOf(const TofCalibrate& c) {
    std::vector<double> v;
    c.QPolyCoefficients(v);
    return v;
}
}  // namespace

TEST(TofCalibrate, ADefaultCalibrationIsTheBuiltInCalibrantTable) {
    const TofCalibrate c;
    EXPECT_EQ(c.QNCalPoints(), 7);
    EXPECT_EQ(slotOf(c, 0), (Slot {118.086255, 26105.53, L"Zozoduz 1"}));
    EXPECT_EQ(slotOf(c, 3), (Slot {922.009799, 72205.98, L"Zozoduz 4"}));
    EXPECT_EQ(slotOf(c, 6), (Slot {2721.89483, 123764.41, L"Zozoduz 7"}));
    // The first slot after the seven built-in points is readable and empty, not an error.
    EXPECT_EQ(slotOf(c, 7), (Slot {0.0, 0.0, L""}));
    EXPECT_EQ(c.QPolyOrder(), 1);
    EXPECT_EQ(c.QDataDensity(), 1);
    EXPECT_EQ(coefficientsOf(c), std::vector<double>(20, 0.0));
    // Both start at -1 so that an output left unwritten cannot be mistaken for a result.
    double mz = -1.0;
    double bin = -1.0;
    c.QCurrentCalPt(1, mz, bin);
    EXPECT_EQ(mz, 322.048121);
    EXPECT_EQ(bin, 42844.13);
}

// Clearing resets the points and brings the coefficients back to twenty zeros, but the polynomial
// order of 3 set before it stays.
TEST(TofCalibrate, ClearingLeavesTwentyEmptySlotsThatCanStillBeRead) {
    const TofCalibrate c;
    c.WPolyCoefficients(std::vector<double> {1.0, 2.0});
    c.WPolyOrder(3);
    c.ClearAllCalPoints();
    EXPECT_EQ(c.QNCalPoints(), 0);
    EXPECT_EQ(slotOf(c, 19), (Slot {0.0, 0.0, L""}));
    EXPECT_EQ(coefficientsOf(c), std::vector<double>(20, 0.0));
    EXPECT_EQ(c.QPolyOrder(), 3);
    // Valid indexes run from 0 to 19, so 20 is the first one refused, for reading and for writing
    // alike.
    for (const int index : {20, -1, 1000}) {
        EXPECT_EQ(failureOf([&] { slotOf(c, index); }), "Invalid CalPoint Index.") << index;
        EXPECT_EQ(failureOf([&] { c.WCurrentCalPt(index, 1.0, 2.0, L"x"); }), "Invalid CalPoint Index.") << index;
    }
}

// Only the name marks a slot as used: slot 3 has a mass and a bin but no name, so the count drops
// from 7 to 3 while slot 4 keeps its contents.
TEST(TofCalibrate, TheFirstUnnamedSlotEndsThePoints) {
    const TofCalibrate c;
    c.WCurrentCalPt(3, 922.0, 72205.0, L"");
    EXPECT_EQ(c.QNCalPoints(), 3);
    EXPECT_EQ(slotOf(c, 4).name, L"Zozoduz 5");
}

TEST(TofCalibrate, KeepsAtMostTwentyCoefficientsAndExactlyAsManyAsGiven) {
    const TofCalibrate c;
    std::vector<double> many(25);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
    // Of the 25 values 0 to 24, the first twenty are kept and the rest are dropped without an
    // error.
    c.WPolyCoefficients(many);
    EXPECT_EQ(coefficientsOf(c), std::vector<double>(many.begin(), many.begin() + 20));
    c.WPolyCoefficients(DoubleArray {0.5, 1.5, 2.5});
    // Four values go in and three come out, which shows that the getter resizes the array it is
    // given.
    DoubleArray back {9.0, 9.0, 9.0, 9.0};
    c.QPolyCoefficients(back);
    EXPECT_EQ(back, (DoubleArray {0.5, 1.5, 2.5}));
}

TEST(TofCalibrate, TakesPointsOrderDensityAndCoefficientsFromATune) {
    Tune t;
    t.CalPoints.clear();
    for (int i = 0; i < 5; ++i) t.CalPoints.push_back(calPoint(L"c" + std::to_wstring(i), {100.0 + i, 1000.0 + i}));
    t.PolyCoefficients = {0.1, 0.2, 0.3};
    t.Control.PolyOrder = 2;
    t.Control.DataDensity = 4;
    const TofCalibrate c(t);
    EXPECT_EQ(c.QNCalPoints(), 5);
    EXPECT_EQ(slotOf(c, 4), (Slot {104.0, 1004.0, L"c4"}));
    // The built-in table had names in slots 5 and 6, so this also shows that none of it remains
    // behind a shorter tune.
    for (int i = 5; i < 20; ++i) EXPECT_EQ(slotOf(c, i), (Slot {0.0, 0.0, L""})) << i;
    // Coefficients taken from a tune are padded with zeros to twenty, whereas the setter keeps
    // just the number it is given.
    std::vector<double> expected(20, 0.0);
    expected[0] = 0.1;
    expected[1] = 0.2;
    expected[2] = 0.3;
    EXPECT_EQ(coefficientsOf(c), expected);
    EXPECT_EQ(c.QPolyOrder(), 2);
    EXPECT_EQ(c.QDataDensity(), 4);
}

// A point read from a file may hold fewer than two values: nothing past its values is read.
TEST(TofCalibrate, CountsValuesMissingFromATunePointAsZero) {
    Tune t;
    t.CalPoints = {calPoint(L"none", {}), calPoint(L"one", {5.0}), calPoint(L"five", {1, 2, 3, 4, 5})};
    TofCalibrate c;
    c = t;
    EXPECT_EQ(slotOf(c, 0), (Slot {0.0, 0.0, L"none"}));
    EXPECT_EQ(slotOf(c, 1), (Slot {5.0, 0.0, L"one"}));
    EXPECT_EQ(slotOf(c, 2), (Slot {1.0, 2.0, L"five"}));
    EXPECT_EQ(c.QNCalPoints(), 3);
}

// Points are stored one by one before the coefficients. The twenty-first raises the error, so the
// first twenty remain in place and the tune's coefficient 7.0 does not arrive.
TEST(TofCalibrate, ATuneWithMoreThanTwentyPointsStopsAtSlotTwenty) {
    Tune t;
    t.CalPoints.clear();
    for (int i = 0; i < 21; ++i) t.CalPoints.push_back(calPoint(L"p" + std::to_wstring(i), {1.0 + i, 2.0 + i}));
    t.PolyCoefficients = {7.0};
    TofCalibrate c;
    EXPECT_EQ(failureOf([&] { c = t; }), "Invalid CalPoint Index.");
    EXPECT_EQ(c.QNCalPoints(), 20);
    EXPECT_EQ(coefficientsOf(c), std::vector<double>(20, 0.0));
}

TEST(TofCalibrate, CopiesAreDeep) {
    const TofCalibrate original;
    const TofCalibrate copy(original);
    TofCalibrate assigned;
    assigned = original;
    copy.WCurrentCalPt(0, 1.0, 2.0, L"changed");
    assigned.WPolyOrder(4);
    EXPECT_EQ(slotOf(original, 0).name, L"Zozoduz 1");
    EXPECT_EQ(original.QPolyOrder(), 1);
    // Assigning through a reference makes this a self-assignment, after which the order of 4 must
    // still be there.
    const TofCalibrate& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.QPolyOrder(), 4);
}
