/*
 * Checks how VARIANT values convert, copy and own their data. Most conversions are rows of one
 * table: each builds a source value, converts it with VariantChangeType, and compares the result
 * code and, on success, the type and the text that show makes of it. Separate tests cover what a
 * row cannot express: the process locale, a conversion flag, holders that throw, and copies of
 * strings and arrays.
 */
#include "platform/com/ComSupport.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

_variant_t text(const char* s) { return _variant_t(s); }

struct Conversion {
    const char* name;
    // A function and not a value, so the variant is built when the test runs and not while the
    // table is set up.
    _variant_t (*source)();
    VARTYPE to;
    HRESULT result;
    std::string expected;  // the converted value as text ("" when refused)
};

// Gives every result a text to compare. Floating values get six decimals, so 0.5 reads "0.500000".
// A boolean that is neither VARIANT_TRUE nor 0 reads "odd", and a type without a case shows its
// number, so neither can pass for an expected value.
std::string show(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4: return std::to_string(v.lVal);
    case VT_R4: return std::to_string(v.fltVal);
    case VT_R8: return std::to_string(v.dblVal);
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "TRUE" : (v.boolVal == 0 ? "FALSE" : "odd");
    case VT_BSTR: return platform::com::utf16ToUtf8(platform::com::bstrView(v.bstrVal));
    default: return "vt" + std::to_string(v.vt);
    }
}

class ChangeType : public ::testing::TestWithParam<Conversion> {};

TEST_P(ChangeType, ConvertsOrRefusesAsThePlatformDoes) {
    const Conversion& c = GetParam();
    _variant_t src = c.source();
    // Starts as VT_EMPTY, which is what the check after a refusal relies on.
    _variant_t dst;
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.result);
    if (SUCCEEDED(c.result)) {
        EXPECT_EQ(dst.vt, c.to);
        EXPECT_EQ(show(dst), c.expected);
    } else {
        EXPECT_EQ(dst.vt, VT_EMPTY);  // a refused conversion leaves the target alone
    }
}

// The rows mark the borders between similar cases. "2.5" gives 2 because halves round to the even
// neighbour; "1e10" is a number too large for 32 bits, so it overflows, while "3x" is a type
// mismatch. Empty text is refused, but an empty variant counts as 0. True becomes the text "-1",
// the numeric value of VARIANT_TRUE.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeType,
    ::testing::Values(
        Conversion{"TextToInt", [] { return text(" 42 "); }, VT_I4, S_OK, "42"},
        Conversion{"NegativeTextToInt", [] { return text("-13"); }, VT_I4, S_OK, "-13"},
        Conversion{"FractionRoundsHalfToEven", [] { return text("2.5"); }, VT_I4, S_OK, "2"},
        Conversion{"WordToInt", [] { return text("abc"); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        Conversion{"TrailingJunkToInt", [] { return text("3x"); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        Conversion{"EmptyTextToInt", [] { return text(""); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        Conversion{"HugeTextToInt", [] { return text("1e10"); }, VT_I4, DISP_E_OVERFLOW, ""},
        Conversion{"NullToInt", [] { _variant_t v; v.vt = VT_NULL; return v; }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        Conversion{"NullToText", [] { _variant_t v; v.vt = VT_NULL; return v; }, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        Conversion{"TextToFloat", [] { return text("0.5"); }, VT_R4, S_OK, "0.500000"},
        Conversion{"HugeTextToFloat", [] { return text("1e300"); }, VT_R4, DISP_E_OVERFLOW, ""},
        Conversion{"TrueTextToBool", [] { return text("True"); }, VT_BOOL, S_OK, "TRUE"},
        Conversion{"FalseTextToBool", [] { return text("false"); }, VT_BOOL, S_OK, "FALSE"},
        Conversion{"NumberTextToBool", [] { return text("2"); }, VT_BOOL, S_OK, "TRUE"},
        Conversion{"WordToBool", [] { return text("yes"); }, VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        Conversion{"DoubleToText", [] { return _variant_t(0.1); }, VT_BSTR, S_OK, "0.1"},
        Conversion{"BoolToText", [] { return _variant_t(true); }, VT_BSTR, S_OK, "-1"},
        Conversion{"IntToDouble", [] { return _variant_t(LONG{7}); }, VT_R8, S_OK, "7.000000"},
        Conversion{"EmptyToInt", [] { return _variant_t(); }, VT_I4, S_OK, "0"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Variant, NumberTextIgnoresACommaDecimalLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied, since the next setlocale call may overwrite the string returned here.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    _variant_t v(1.25);
    v.ChangeType(VT_BSTR);
    _variant_t back = text("1.25");
    back.ChangeType(VT_R8);
    // Restored before the checks, so the rest of the program does not keep the German locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(show(v), "1.25");
    EXPECT_DOUBLE_EQ(back.dblVal, 1.25);
}

TEST(Variant, AlphaBoolFlagGivesWords) {
    _variant_t t(true), out;
    // Without this flag the same value converts to "-1", as the table shows.
    ASSERT_EQ(VariantChangeType(&out, &t, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(show(out), "True");
}

TEST(Variant, HolderConversionsThrowOnRefusal) {
    EXPECT_EQ(static_cast<LONG>(text("12")), 12);
    EXPECT_TRUE(static_cast<bool>(text("True")));
    _variant_t null;
    null.vt = VT_NULL;
    EXPECT_THROW(static_cast<void>(static_cast<LONG>(null)), _com_error);
    // Caught by hand to read the error code; FAIL covers the case where nothing is thrown.
    try {
        null.ChangeType(VT_BOOL);
        FAIL();
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
}

TEST(Variant, CopiesOwnTheirStringsAndArrays) {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 16);
    ASSERT_NE(bytes, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
    for (int i = 0; i < 16; ++i) static_cast<BYTE*>(data)[i] = static_cast<BYTE>(i * 3);
    // Access holds a lock on the array, so it can be destroyed only after SafeArrayUnaccessData.
    EXPECT_EQ(SafeArrayDestroy(bytes), DISP_E_ARRAYISLOCKED);  // still being accessed
    SafeArrayUnaccessData(bytes);
    LONG lo = -1, hi = -1;
    SafeArrayGetLBound(bytes, 1, &lo);
    SafeArrayGetUBound(bytes, 1, &hi);
    EXPECT_EQ(lo, 0);
    // Bounds are inclusive: 16 elements from 0 end at 15.
    EXPECT_EQ(hi, 15);

    _variant_t a;
    a.vt = VT_ARRAY | VT_UI1;
    a.parray = bytes;  // the holder now owns the array
    _variant_t b = a;
    // The copy must have its own array, because both holders destroy theirs at the end of the
    // test.
    ASSERT_NE(b.parray, a.parray);
    // Element 5 was filled with 5 * 3 = 15, so the contents were copied too.
    EXPECT_EQ(static_cast<BYTE*>(b.parray->pvData)[5], 15);
    VARTYPE vt = 0;
    SafeArrayGetVartype(b.parray, &vt);
    EXPECT_EQ(vt, VT_UI1);

    _variant_t s(L"text");
    _variant_t t = s;
    EXPECT_NE(s.bstrVal, t.bstrVal);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 2), nullptr);  // only plain element types
}

}  // namespace
