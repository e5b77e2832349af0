/*
 * Pins down how the growable value arrays behave in three forms: as a binary stream, as text and
 * as an indexed container. The binary tests compare exact bytes, then read damaged, unseekable or
 * full streams and check both the failure text and how much memory was requested. The text tests
 * convert in both directions. Most reads go into an array that already holds values, so a read
 * that appended instead of replacing would fail. The parameterised suites take their cases from
 * small structs, whose name field becomes the test's name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "calvault/ValueArrays.h"
#include "calvault/tests/RecordBytes.h"
#include "platform/testing/AllocationWatch.h"

using namespace calvault_test;

// Three points make 4 + 3 * 8 = 28 bytes, all little-endian, with no padding between the count and
// the first double.
TEST(CURVE_AMPLArray, WritesItsCountThenTheDoublesAsOneBlock) {
    const CURVE_AMPLArray points {1.5, -2.0, 0.1};
    kestrum_test::Bytes expected;
    expected.u32le(3).f64le(1.5).f64le(-2.0).f64le(0.1);
    EXPECT_EQ(bytesOf(points), expected.data);

    CURVE_AMPLArray back {9.0};
    EXPECT_EQ(readFrom(expected.data, back), 0u);
    EXPECT_EQ(back, points);
}

TEST(CURVE_AMPLArray, AnEmptyArrayIsItsCountAlone) {
    kestrum_test::Bytes expected;
    expected.u32le(0);
    EXPECT_EQ(bytesOf(CURVE_AMPLArray {}), expected.data);
    // Starting with two values shows that a count of 0 empties the target instead of leaving it as
    // it was.
    CURVE_AMPLArray back {1.0, 2.0};
    readFrom(expected.data, back);
    EXPECT_TRUE(back.IsEmpty());
}

TEST(CURVE_AMPLArray, KeepsEveryBitOfItsPoints) {
    // Values that an ordinary comparison would misjudge: -0.0 equals 0.0 and a NaN differs from
    // itself, so the loop compares the bit patterns.
    const CURVE_AMPLArray points {-0.0, std::nan(""), 1e-300, -HUGE_VAL};
    CURVE_AMPLArray back;
    readFrom(bytesOf(points), back);
    // ASSERT rather than EXPECT, because the loop below indexes four elements and must not run on
    // a shorter array.
    ASSERT_EQ(back.GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back[i]), std::bit_cast<std::uint64_t>(points[i])) << i;
}

namespace {
struct BadAmplitudes {
    const char* name;
    ByteVector bytes;
    std::string failure;
};
class AmplitudeReadFailures : public ::testing::TestWithParam<BadAmplitudes> {};

// Builds a stream whose count need not match what follows: the count, then the given number of
// zero bytes.
ByteVector hostile(std::uint32_t count, std::size_t bytesBehind) {
    kestrum_test::Bytes b;
    b.u32le(count).zeros(bytesBehind);
    return b.data;
}
}  // namespace

// A count from the file sizes nothing until the stream is known to hold its points.
TEST_P(AmplitudeReadFailures, FailWithTheirTextAndAllocateNothingLarge) {
    // The old value must still be there after the failed read, so a reader may not clear or resize
    // its target before it knows that the points are present.
    CURVE_AMPLArray points {7.0};
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(failureOf([&] { readFrom(GetParam().bytes, points); }), GetParam().failure);
    EXPECT_LT(watch.largest(), 4096u);
    EXPECT_EQ(points, (CURVE_AMPLArray {7.0}));
}

// 0x20000000 points would take 4 GiB, a byte size that wraps to 0 in 32 bits. Three points need 24
// bytes, so 23 are one short. Two bytes cannot even hold the count, which is why that case expects
// the general text and not the one about points.
INSTANTIATE_TEST_SUITE_P(
    Streams, AmplitudeReadFailures,
    ::testing::Values(
        BadAmplitudes {"HugeCountWithSixteenBytes", hostile(0x20000000, 16), "Amplitude points binary read failure."},
        BadAmplitudes {"CountOfAllOnes", hostile(0xFFFFFFFF, 16), "Amplitude points binary read failure."},
        BadAmplitudes {"OneByteShort", hostile(3, 23), "Amplitude points binary read failure."},
        BadAmplitudes {"NoCount", ByteVector {1, 0}, "Binary read failure."}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CURVE_AMPLArray, ReadsFromAStreamThatCannotSeek) {
    const auto bytes = bytesOf(CURVE_AMPLArray {1.0, 2.0});
    UnseekableBuf buffer(std::string(bytes.begin(), bytes.end()));
    std::istream in(&buffer);
    BinaryReader reader(in);
    CURVE_AMPLArray back;
    reader >> back;
    EXPECT_EQ(back, (CURVE_AMPLArray {1.0, 2.0}));
}

// Without seeking, the reader cannot learn beforehand how much data is left. It has to grow with
// what arrives: here 16 bytes arrive for a claimed 4 GiB, and no single allocation may exceed 2
// MiB.
TEST(CURVE_AMPLArray, AHugeCountOnAStreamThatCannotSeekCostsOnlyWhatArrives) {
    const auto bytes = hostile(0x20000000, 16);
    UnseekableBuf buffer(std::string(bytes.begin(), bytes.end()));
    std::istream in(&buffer);
    BinaryReader reader(in);
    CURVE_AMPLArray back;
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(failureOf([&] { reader >> back; }), "Amplitude points binary read failure.");
    EXPECT_LE(watch.largest(), 2u << 20);
}

TEST(CURVE_AMPLArray, AFullStreamFailsTheWriteWithItsText) {
    FixedBuf buffer(12);  // the count and one point, not two
    std::ostream out(&buffer);
    BinaryWriter writer(out);
    EXPECT_EQ(failureOf([&] { writer << CURVE_AMPLArray {1.0, 2.0}; }), "Amplitude points binary write failure.");
}

namespace {
struct TextCase {
    const char* name;
    std::vector<double> values;
    std::wstring text;
};
class AmplitudeText : public ::testing::TestWithParam<TextCase> {};
}  // namespace

TEST_P(AmplitudeText, HoldsSeventeenSignificantDigits) {
    EXPECT_EQ(CALVAULT::ToWStr(CURVE_AMPLArray(GetParam().values)), GetParam().text);
    EXPECT_EQ(CALVAULT::ToWStr(MZArray(GetParam().values)), GetParam().text);
    CURVE_AMPLArray back {5.0};
    CALVAULT::FromWStr(GetParam().text, back);
    EXPECT_EQ(back.vector(), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AmplitudeText,
    ::testing::Values(TextCase {"Empty", {}, L""}, TextCase {"Plain", {1.5, 2}, L"1.5 2"},
                      TextCase {"OneTenth", {0.1}, L"0.10000000000000001"},
                      TextCase {"Negative", {-118.086255}, L"-118.08625499999999"},
                      TextCase {"Tiny", {1e-5}, L"1.0000000000000001e-05"}),
    [](const auto& i) { return std::string(i.param.name); });

// The 3 behind the x is dropped, and the words before it are kept without an error. The second
// call shows that spaces, tabs and line ends all separate, and that earlier values are replaced.
TEST(CURVE_AMPLArray, ReadingTextStopsAtTheFirstWordThatIsNoNumber) {
    CURVE_AMPLArray points;
    CALVAULT::FromWStr(L"1 2 x 3", points);
    EXPECT_EQ(points, (CURVE_AMPLArray {1.0, 2.0}));
    CALVAULT::FromWStr(L"  4\t5\n", points);
    EXPECT_EQ(points, (CURVE_AMPLArray {4.0, 5.0}));
}

namespace {
struct OutOfRange {
    const char* name;
    std::function<void(DoubleArray&)> action;
};
class ArrayBounds : public ::testing::TestWithParam<OutOfRange> {};
}  // namespace

// Every indexed access is checked: none of these may touch memory outside the three values.
TEST_P(ArrayBounds, ThrowsAndLeavesTheArrayAlone) {
    DoubleArray a {1.0, 2.0, 3.0};
    EXPECT_THROW(GetParam().action(a), std::out_of_range);
    EXPECT_EQ(a, (DoubleArray {1.0, 2.0, 3.0}));
}

// With three values the valid indices are 0 to 2. RemoveAt(2, 2) starts inside but would also need
// index 3, so it must throw before it removes anything.
INSTANTIATE_TEST_SUITE_P(
    Accesses, ArrayBounds,
    ::testing::Values(OutOfRange {"GetAtSize", [](DoubleArray& a) { a.GetAt(3); }},
                      OutOfRange {"GetAtNegative", [](DoubleArray& a) { a.GetAt(-1); }},
                      OutOfRange {"SetAtSize", [](DoubleArray& a) { a.SetAt(3, 0.0); }},
                      OutOfRange {"IndexSize", [](DoubleArray& a) { a[3] = 0.0; }},
                      OutOfRange {"ElementAtNegative", [](DoubleArray& a) { a.ElementAt(-1) = 0.0; }},
                      OutOfRange {"SetAtGrowNegative", [](DoubleArray& a) { a.SetAtGrow(-1, 0.0); }},
                      OutOfRange {"InsertPastEnd", [](DoubleArray& a) { a.InsertAt(4, 0.0); }},
                      OutOfRange {"RemovePastEnd", [](DoubleArray& a) { a.RemoveAt(2, 2); }},
                      OutOfRange {"RemoveNegativeCount", [](DoubleArray& a) { a.RemoveAt(0, -1); }},
                      OutOfRange {"NegativeSize", [](DoubleArray& a) { a.SetSize(-1); }}),
    [](const auto& i) { return std::string(i.param.name); });

// Each step builds on the one before. Growing to index 3 fills 0 to 2 with zeros, and Add returns
// the new value's index. RemoveAt(1, 4) takes out one 5 and the three zeros. Append returns the
// index where the appended values begin, here 1.
TEST(ValueArray, GrowsInsertsAndRemovesAsAGrowableArray) {
    DWORDArray ids;
    ids.SetAtGrow(3, 7);
    EXPECT_EQ(ids, (DWORDArray {0, 0, 0, 7}));
    EXPECT_EQ(ids.Add(9), 4);
    ids.InsertAt(0, 5, 2);
    EXPECT_EQ(ids, (DWORDArray {5, 5, 0, 0, 0, 7, 9}));
    ids.RemoveAt(1, 4);
    EXPECT_EQ(ids, (DWORDArray {5, 7, 9}));
    EXPECT_EQ(ids.GetUpperBound(), 2);
    DWORDArray more {1};
    EXPECT_EQ(more.Append(ids), 1);
    EXPECT_EQ(more, (DWORDArray {1, 5, 7, 9}));
    more.Copy(ids);
    EXPECT_EQ(more, ids);
    more.RemoveAll();
    EXPECT_TRUE(more.IsEmpty());
}
