/*
 * Checks BinaryInput, a reader with a position that each read moves forward, over bytes in memory
 * and over a file. Bytes builds the input, and the reads must follow the order in which it was
 * built. Reads and seeks past the end must raise ShortRead.
 */
#include <gtest/gtest.h>

#include "platform/BinaryInput.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using kestrum_test::Bytes;

TEST(BinaryInput, ReadsBothByteOrders) {
    Bytes b;
    // The same value in both orders shows a swap: 0x0132 read the wrong way round is 0x3201.
    b.u16be(0x0132).u16le(0x0132).u32be(0xDEADBEEF).u32le(0xDEADBEEF).u64be(0x0102030405060708ULL)
        .f32be(1.5f).f64le(-2.25).u8(0);
    BinaryInput in(b.data);
    EXPECT_EQ(in.u16be(), 0x0132);
    EXPECT_EQ(in.u16le(), 0x0132);
    EXPECT_EQ(in.u32be(), 0xDEADBEEFu);
    EXPECT_EQ(in.u32le(), 0xDEADBEEFu);
    EXPECT_EQ(in.u64be(), 0x0102030405060708ULL);
    EXPECT_FLOAT_EQ(in.f32be(), 1.5f);
    EXPECT_DOUBLE_EQ(in.f64le(), -2.25);
    EXPECT_EQ(in.i8(), 0);
    EXPECT_TRUE(in.atEnd());
}

TEST(BinaryInput, ATruncatedReadRaisesShortReadWithItsOffset) {
    Bytes b;
    b.u16be(1).u8(2);
    BinaryInput in(b.data, "tiny.ms");
    // Moves to offset 2, leaving one byte for the next two-byte read.
    in.u16be();
    try {
        in.u16be();
        FAIL() << "no exception";
    } catch (const ShortRead& e) {
        EXPECT_EQ(e.offset(), 2u);
        EXPECT_NE(std::string(e.what()).find("tiny.ms"), std::string::npos);
    }
    EXPECT_EQ(in.position(), 2u);  // a failed read does not move
    EXPECT_THROW(in.seek(4), ShortRead);
    EXPECT_THROW(in.bytes(1u << 30), ShortRead);  // a huge count is refused before allocating
}

TEST(BinaryInput, CountedStringsAreCutToTheirField) {
    Bytes b;
    b.pascal(std::string(200, 'a')).u8(0x7F);
    BinaryInput in(b.data);
    // A field of 28 yields at most 27 characters, though the length byte says 200.
    EXPECT_EQ(in.pascalString(28), std::string(27, 'a'));
    EXPECT_EQ(in.u8(), 0x7F);  // the whole counted string was consumed
    // The length 10 fits the field but only three characters follow, so this must fail and not
    // return "abc".
    Bytes shortString;
    shortString.u8(10).raw("abc");
    BinaryInput in2(shortString.data);
    EXPECT_THROW(in2.pascalString(28), ShortRead);
}

TEST(BinaryInput, ReadsFilesWithTheSameChecks) {
    kestrum_test::TempDir dir;
    Bytes b;
    b.u32le(7).u32be(9);
    const auto path = dir.write("f.bin", b.data);
    BinaryInput in = BinaryInput::openFile(path);
    EXPECT_EQ(in.size(), 8u);
    in.seek(4);
    EXPECT_EQ(in.u32be(), 9u);
    in.seek(0);
    EXPECT_EQ(in.u32le(), 7u);
    // Four of the eight bytes are left after the read above.
    EXPECT_THROW(in.u64le(), ShortRead);
    // A missing file gives null here, not an exception.
    EXPECT_EQ(BinaryInput::tryOpenFile(dir.file("none")), nullptr);
}
