/*
 * Checks counted strings, their conversion to and from UTF-8 and wide text, the _bstr_t holder and
 * the COM error type. The raw-string tests look at memory as well as at reported lengths: the byte
 * count in front of the text, the zeros behind it and, for large strings, the address of reused
 * pages. Raw strings are freed by hand, while those given to a holder are left to it.
 */
#include "platform/com/Bstr.h"
#include "platform/com/ComSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the byte count stored in the four bytes before the text. memcpy avoids reading that
// storage through a pointer of another type.
std::uint32_t prefixOf(BSTR b) {
    std::uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, 4);
    return n;
}

class ByteLengthString : public ::testing::TestWithParam<UINT> {};

TEST_P(ByteLengthString, KeepsItsByteLengthAndEndsWithTwoZeroBytes) {
    const UINT len = GetParam();
    std::vector<char> bytes(len);
    // At the short lengths the bytes are all different and nonzero, so a missing or shifted copy
    // shows.
    for (UINT i = 0; i < len; ++i) bytes[i] = static_cast<char>(0xA0 + i);
    BSTR b = SysAllocStringByteLen(bytes.data(), len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), len);
    EXPECT_EQ(SysStringLen(b), len / 2);  // an odd byte does not make a unit
    EXPECT_EQ(prefixOf(b), len);
    const char* p = reinterpret_cast<const char*>(b);
    // An empty vector may return a null data pointer, which memcmp must not be given even for zero
    // bytes.
    if (len) {
        EXPECT_EQ(std::memcmp(p, bytes.data(), len), 0);
    }
    EXPECT_EQ(p[len], 0);
    EXPECT_EQ(p[len + 1], 0);
    SysFreeString(b);
}

INSTANTIATE_TEST_SUITE_P(OddAndEven, ByteLengthString, ::testing::Values(0u, 1u, 2u, 3u, 7u, 8u, 4097u),
                         [](const auto& i) { return "bytes" + std::to_string(i.param); });

TEST(Bstr, ByteLengthStringWithoutSourceIsZeroFilled) {
    BSTR b = SysAllocStringByteLen(nullptr, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 5u);
    // Seven bytes are checked: five of content and two of terminator.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(reinterpret_cast<const char*>(b)[i], 0) << i;
    SysFreeString(b);
}

TEST(Bstr, UnitStringsCountUnitsAndBytes) {
    BSTR b = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[3], u'\0');
    SysFreeString(b);

    // Embedded zeros belong to a counted string.
    const char16_t units[] = {u'x', 0, u'y'};
    b = SysAllocStringLen(units, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(platform::com::bstrView(b), std::u16string_view(units, 3));
    SysFreeString(b);

    // Without a source the length still counts, and the units read as zeros rather than leftover
    // memory.
    b = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(platform::com::bstrView(b), std::u16string(4, u'\0'));
    SysFreeString(b);
}

// Strings of 32 MB and more (the answers of a million points) get pages of their own, and the
// last one freed serves the next of about its size: each is sized and ended as any other, a
// zero-filled one is zero even on pages that served before, and all of them free.
TEST(Bstr, LargeStringsHavePagesOfTheirOwnThatServeTheNext) {
    const UINT units = 20u << 20;  // 40 MB
    BSTR first = platform::com::allocBstrForWriting(units);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SysStringLen(first), units);
    EXPECT_EQ(first[units], u'\0');
    // Dirties the pages, so that anything left unzeroed on reuse would show in the count below.
    std::fill(first, first + units, u'a');
    // A small string that lives through all the large allocations; its text is compared at the end
    // to show they left it alone.
    BSTR second = SysAllocStringLen(u"xyz", 3);
    SysFreeString(first);
    BSTR reused = SysAllocStringLen(nullptr, units - 5);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused, first);  // the freed pages again
    EXPECT_EQ(SysStringLen(reused), units - 5);
    // The count takes in the terminator: units - 5 of text plus one.
    EXPECT_EQ(std::count(reused, reused + units - 4, u'\0'), units - 4);
    // reused is still live here, so its pages must not be handed out a second time.
    BSTR another = platform::com::allocBstrForWriting(units);
    ASSERT_NE(another, nullptr);
    EXPECT_NE(another, reused);
    another[units - 1] = u'z';
    EXPECT_EQ(another[units], u'\0');
    SysFreeString(reused);
    SysFreeString(another);
    EXPECT_EQ(platform::com::bstrView(second), u"xyz");
    SysFreeString(second);
}

TEST(Bstr, NullStringsHaveNoLengthAndFreeingThemDoesNothing) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// Each call replaces the string that b points to, so the test frees only the last one.
TEST(Bstr, ReallocationReplacesTheString) {
    BSTR b = SysAllocString(u"old");
    ASSERT_TRUE(SysReAllocString(&b, u"longer text"));
    EXPECT_EQ(platform::com::bstrView(b), u"longer text");
    // The length cuts the source: two of its six units are kept.
    ASSERT_TRUE(SysReAllocStringLen(&b, u"abcdef", 2));
    EXPECT_EQ(platform::com::bstrView(b), u"ab");
    SysFreeString(b);
}

TEST(Bstr, ConvertsUtf8AndWideTextBothWays) {
    const std::string utf8 = "m/z \xC3\xA9 \xF0\x9D\x84\x9E";  // e-acute and a character beyond 16 bits
    BSTR b = platform::com::allocBstrUtf8(utf8);
    // Four units for "m/z ", one for the accented letter, one for the space and a surrogate pair
    // make 8, from 11 bytes of UTF-8.
    EXPECT_EQ(SysStringLen(b), 8u);  // the last character takes two units
    EXPECT_EQ(platform::com::utf16ToUtf8(platform::com::bstrView(b)), utf8);
    EXPECT_EQ(platform::com::utf16ToWide(platform::com::bstrView(b)), L"m/z \u00E9 \U0001D11E");
    SysFreeString(b);
    EXPECT_EQ(platform::com::utf8ToUtf16("a\xC3"), u"a\uFFFD");  // cut sequence
}

TEST(BstrHolder, CopiesDeeplyAndFreesWhatItHolds) {
    _bstr_t a("spectrum");
    _bstr_t b = a;
    // Different addresses with equal text show a real copy, not a shared pointer.
    EXPECT_NE(a.GetBSTR(), b.GetBSTR());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.length(), 8u);
    EXPECT_EQ(b.wstr(), L"spectrum");

    BSTR* slot = b.GetAddress();  // frees the old copy
    EXPECT_EQ(b.GetBSTR(), nullptr);
    *slot = SysAllocString(u"filled");
    EXPECT_EQ(b.str(), "filled");

    // Detach passes ownership to the caller. The false argument then makes the new holder adopt
    // that string instead of copying it, hence the same address.
    BSTR taken = b.Detach();
    EXPECT_EQ(b.GetBSTR(), nullptr);
    _bstr_t owner(taken, false);
    EXPECT_EQ(owner.GetBSTR(), taken);

    _bstr_t bytes(SysAllocStringByteLen("abc", 3), false);
    _bstr_t copy = bytes;
    EXPECT_EQ(SysStringByteLen(copy.GetBSTR()), 3u);  // copies keep an odd byte length
}

TEST(ComError, CarriesTheCodeItsMessageAndTheDispatchCode) {
    try {
        _com_issue_error(E_FAIL);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.WCode(), 0);
        EXPECT_STREQ(e.ErrorMessage(), L"Unspecified error");
    }
    // The dispatch code is the distance from 0x80040200, so 0x80040205 gives 5, while E_FAIL above
    // lies outside that range and gives 0.
    EXPECT_EQ(_com_error(hresultOf(0x80040205u)).WCode(), 5);
    EXPECT_EQ(platform::com::hresultMessage(hresultOf(0x80040205u)), "IDispatch error #5");
    // A code without a known message falls back to its hexadecimal form.
    EXPECT_EQ(platform::com::hresultMessage(hresultOf(0x80001234u)), "Unknown error 0x80001234");
    EXPECT_EQ(E_POINTER, hresultOf(0x80004003u));
}

}  // namespace
