/*
 * Checks ByteView, which reads fields at offsets the caller gives and keeps no position, so the
 * reads can come in any order. A view may carry a base offset and a file name, and its errors must
 * report places in that file even when the read went through a part made with sub.
 */
#include <gtest/gtest.h>
#include <functional>

#include "platform/ByteView.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using kestrum_test::Bytes;

TEST(ByteView, ReadsFieldsInBothByteOrdersAtTheirOffsets) {
    Bytes b;
    b.u16le(0x0132).u16be(0x0132).u32le(0xDEADBEEF).u32be(0xDEADBEEF).f64le(-2.25).f32le(1.5f).u8(1).u8(2).u8(3);
    const ByteView v(b.data);
    EXPECT_EQ(v.u16le(0), 0x0132);
    EXPECT_EQ(v.u16be(2), 0x0132);
    EXPECT_EQ(v.u32le(4), 0xDEADBEEFu);
    EXPECT_EQ(v.u32be(8), 0xDEADBEEFu);
    EXPECT_DOUBLE_EQ(v.f64le(12), -2.25);
    EXPECT_FLOAT_EQ(v.f32le(20), 1.5f);
    EXPECT_EQ(v.u24be(24), 0x010203u);
    EXPECT_EQ(v[26], 3);
    // Offsets in a part count from its own start: 4 within a part that begins at 4 is byte 8 of
    // the whole.
    EXPECT_EQ(v.sub(4, 8).u32be(4), 0xDEADBEEFu);
}

TEST(ByteView, AFieldPastTheBytesNamesTheFileAndItsOffsetInIt) {
    Bytes b;
    b.zeros(16);
    // The record was read from byte 4,096 of run.ms: an error speaks of the file's own offset.
    const ByteView v(b.data, 4096, "run.ms");
    struct Case { const char* name; std::function<void()> read; std::uint64_t offset; };
    // The view holds 16 bytes. In the wrapping case, offset plus width comes round to 2, so a
    // check that merely added them would let it pass; the expected offset wraps in the same way,
    // to 4094. The part sub(8, 4) must refuse four bytes at 2 although the record around it has
    // them, and it reports 4096 + 8 + 2.
    const Case cases[] = {
        {"a word that straddles the end", [&] { (void)v.u32le(14); }, 4096 + 14},
        {"an offset far beyond the end", [&] { (void)v.u16be(1u << 30); }, 4096 + (1u << 30)},
        {"an offset that would wrap", [&] { (void)v.u32be(~std::uint64_t{0} - 1); }, 4096 + ~std::uint64_t{0} - 1},
        {"a text field longer than the record", [&] { (void)v.text(8, 9); }, 4096 + 8},
        {"a part of the record past its end", [&] { (void)v.sub(10, 7); }, 4096 + 10},
        {"a field of a part, at the part's own place", [&] { (void)v.sub(8, 4).u32le(2); }, 4096 + 10},
        {"a short part that starts at the end", [&] { (void)v.upTo(16, 4); }, 4096 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            ADD_FAILURE() << "no exception";
        } catch (const ShortRead& e) {
            EXPECT_EQ(e.offset(), c.offset);
            EXPECT_NE(std::string(e.what()).find("run.ms"), std::string::npos);
        }
    }
}

TEST(ByteView, TextFieldsEndAtTheirFirstZeroOrTheirWidth) {
    Bytes b;
    b.raw("ABC").u8(0).raw("DEFGH");
    const ByteView v(b.data);
    EXPECT_EQ(v.text(0, 8), "ABC");
    EXPECT_EQ(v.text(4, 3), "DEF");
    EXPECT_EQ(v.cText(4), "DEFGH");   // no terminator: the record's end closes it
    // An offset beyond the nine bytes gives an empty text, where text() and the number reads
    // throw.
    EXPECT_EQ(v.cText(20), "");
    EXPECT_EQ(v.upTo(6, 100).size(), 3u);   // a part near the end holds what is there
}
