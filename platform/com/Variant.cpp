#include "platform/com/Variant.h"

#include "platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// The array header keeps its element type in front of the public record.
struct ArrayBlock {
    // SafeArrayCopy and SafeArrayGetVartype read the type from here, since SAFEARRAY has no field
    // for it.
    VARTYPE vt;
    SAFEARRAY sa;
};

// Steps back from the public record to the block around it. This holds only for arrays made by
// SafeArrayCreate; with any other pointer the callers would read or free memory that is not
// theirs.
ArrayBlock* blockOf(SAFEARRAY* psa) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(psa) - offsetof(ArrayBlock, sa));
}

// Zero marks a type that arrays cannot hold. Strings, interfaces and nested variants land there,
// so elements own nothing, and arrays can be copied with memcpy and freed without visiting each
// element.
ULONG elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: return 8;
    default: return 0;
    }
}

// A source value reduced to what the conversions need.
struct Value {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;       // exact for every 32-bit integer
    bool integral = true;    // the source was an integer or boolean
    std::int64_t whole = 0;  // the integer source itself (64-bit sources stay exact)
    bool boolean = false;    // the source was VT_BOOL
    // Borrowed from the source's BSTR, so it must not outlive the source variant.
    std::u16string_view text;
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Cuts blanks at both ends and narrows the rest to seven bits. The result means nothing once
// nonAscii is set: U+0131 would come out as the digit 1, so callers must test the flag before
// using the text.
std::string asciiTrimmed(std::u16string_view t, bool& nonAscii) {
    std::size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b])) ++b;
    while (e > b && isBlank(t[e - 1])) --e;
    std::string s;
    nonAscii = false;
    for (std::size_t i = b; i < e; ++i) {
        if (t[i] > 0x7F) nonAscii = true;
        s += static_cast<char>(t[i] & 0x7F);
    }
    return s;
}

// Text to number in the C locale; whole text must be a number.
bool parseNumber(std::u16string_view t, double& out) {
    bool nonAscii = false;
    std::string s = asciiTrimmed(t, nonAscii);
    if (nonAscii || s.empty()) return false;
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over here.
    std::size_t start = (s[0] == '+') ? 1 : 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    auto [p, ec] = std::from_chars(first, last, out);
    if (ec == std::errc::result_out_of_range) {
        out = std::strtod(first, nullptr);  // keeps the sign and magnitude for the overflow check
        return p == last;
    }
    // Reaching the end is required as well: "12abc" parses as 12 but stops at the a, and is
    // refused.
    return ec == std::errc() && p == last;
}

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

HRESULT readSource(const VARIANT& v, Value& out) {
    auto setInt = [&](std::int64_t x) {
        out.kind = Value::Number;
        out.whole = x;
        out.number = static_cast<double>(x);
        out.integral = true;
    };
    switch (v.vt) {
    case VT_EMPTY: out.kind = Value::Empty; return S_OK;
    case VT_I1: setInt(v.cVal); return S_OK;
    case VT_UI1: setInt(v.bVal); return S_OK;
    case VT_I2: setInt(v.iVal); return S_OK;
    case VT_UI2: setInt(v.uiVal); return S_OK;
    case VT_I4: setInt(v.lVal); return S_OK;
    case VT_INT: setInt(v.intVal); return S_OK;
    case VT_UI4: setInt(v.ulVal); return S_OK;
    case VT_UINT: setInt(v.uintVal); return S_OK;
    case VT_I8: setInt(v.llVal); return S_OK;
    case VT_UI8:
        if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max())) return DISP_E_OVERFLOW;
        setInt(static_cast<std::int64_t>(v.ullVal));
        return S_OK;
    // True counts as -1, the value of VARIANT_TRUE, so it becomes -1 as a signed integer or a
    // double.
    case VT_BOOL: setInt(v.boolVal ? -1 : 0); out.boolean = true; return S_OK;
    case VT_R4: out.kind = Value::Number; out.number = v.fltVal; out.integral = false; return S_OK;
    case VT_R8: case VT_DATE: out.kind = Value::Number; out.number = v.dblVal; out.integral = false; return S_OK;
    case VT_BSTR: out.kind = Value::Text; out.text = platform::com::bstrView(v.bstrVal); return S_OK;
    case VT_NULL: return DISP_E_TYPEMISMATCH;
    // By-reference values are not followed; they get a code of their own, apart from types that
    // have no conversion.
    default: return (v.vt & VT_BYREF) ? DISP_E_BADVARTYPE : DISP_E_TYPEMISMATCH;
    }
}

// A number for an integer target: fractions round half to even, as the platform does.
HRESULT toWhole(const Value& v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (v.kind == Value::Empty) { out = 0; return S_OK; }
    // Integers stay off the double path, because a double cannot hold every 64-bit value:
    // 9007199254740993 would turn into 9007199254740992.
    if (v.kind == Value::Number && v.integral) {
        if (v.whole < lo || v.whole > hi) return DISP_E_OVERFLOW;
        out = v.whole;
        return S_OK;
    }
    double d = v.number;
    if (v.kind == Value::Text && !parseNumber(v.text, d)) return DISP_E_TYPEMISMATCH;
    // A NaN would pass both range comparisons below and reach the integer cast, which is undefined
    // for it.
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    // Rounding comes before the range check: for VT_UI1, 254.5 gives 254, while 255.5 becomes 256
    // and overflows.
    const double r = std::nearbyint(d);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return DISP_E_OVERFLOW;
    out = static_cast<std::int64_t>(r);
    return S_OK;
}

HRESULT toDouble(const Value& v, double& out) {
    if (v.kind == Value::Empty) { out = 0; return S_OK; }
    if (v.kind == Value::Text) return parseNumber(v.text, out) ? S_OK : DISP_E_TYPEMISMATCH;
    out = v.integral ? static_cast<double>(v.whole) : v.number;
    return S_OK;
}

// Any nonzero number is true, fractions such as 0.5 included. Text is tried first as the words
// true and false in any letter case, then as a number, so "0" gives false and "yes" a type
// mismatch.
HRESULT toBool(const Value& v, bool& out) {
    if (v.kind == Value::Empty) { out = false; return S_OK; }
    if (v.kind == Value::Number) { out = v.integral ? v.whole != 0 : v.number != 0; return S_OK; }
    bool nonAscii = false;
    const std::string s = asciiTrimmed(v.text, nonAscii);
    if (!nonAscii && ieq(s, "true")) { out = true; return S_OK; }
    if (!nonAscii && ieq(s, "false")) { out = false; return S_OK; }
    double d = 0;
    if (!parseNumber(v.text, d)) return DISP_E_TYPEMISMATCH;
    out = d != 0;
    return S_OK;
}

// A float was widened to double by readSource, so 0.1 from a VT_R4 would print as
// 0.100000001490116 with 15 digits; 7 digits bring back "0.1".
std::string numberText(const Value& v, bool single) {
    if (v.integral) return std::to_string(v.whole);
    // 15 significant digits for doubles and 7 for floats, always with the C locale's point.
    return platform::cformat(single ? "%.7G" : "%.15G", v.number);
}

// Builds the converted value in dst, which must hold nothing that needs releasing, because
// VariantInit overwrites it. On failure dst stays VT_EMPTY, so the caller has nothing to clear.
HRESULT convert(const VARIANT& src, VARTYPE vt, USHORT flags, VARIANT& dst) {
    VariantInit(&dst);
    // Equal types bypass readSource, so a VT_NULL, an interface or an array can still be
    // "converted" to its own type, by copying.
    if (src.vt == vt) return VariantCopy(&dst, &src);
    if (vt == VT_EMPTY) return S_OK;
    Value v;
    if (const HRESULT hr = readSource(src, v); FAILED(hr)) return hr;
    std::int64_t w = 0;
    double d = 0;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_I1: hr = toWhole(v, INT8_MIN, INT8_MAX, w); dst.cVal = static_cast<CHAR>(w); break;
    case VT_UI1: hr = toWhole(v, 0, UINT8_MAX, w); dst.bVal = static_cast<BYTE>(w); break;
    case VT_I2: hr = toWhole(v, INT16_MIN, INT16_MAX, w); dst.iVal = static_cast<SHORT>(w); break;
    case VT_UI2: hr = toWhole(v, 0, UINT16_MAX, w); dst.uiVal = static_cast<USHORT>(w); break;
    case VT_I4: case VT_INT: hr = toWhole(v, INT32_MIN, INT32_MAX, w); dst.lVal = static_cast<LONG>(w); break;
    case VT_UI4: case VT_UINT: hr = toWhole(v, 0, UINT32_MAX, w); dst.ulVal = static_cast<ULONG>(w); break;
    case VT_I8: hr = toWhole(v, INT64_MIN, INT64_MAX, w); dst.llVal = w; break;
    case VT_UI8: hr = toWhole(v, 0, INT64_MAX, w); dst.ullVal = static_cast<ULONGLONG>(w); break;
    case VT_R8: hr = toDouble(v, d); dst.dblVal = d; break;
    case VT_R4:
        hr = toDouble(v, d);
        // Infinity and NaN pass through; a finite double beyond the float range, such as 1e39, is
        // an overflow.
        if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
        dst.fltVal = static_cast<float>(d);
        break;
    case VT_BOOL: {
        bool b = false;
        hr = toBool(v, b);
        dst.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_BSTR: {
        std::string text;
        if (v.kind == Value::Text) {
            dst.bstrVal = SysAllocStringLen(v.text.data(), static_cast<UINT>(v.text.size()));
            if (!dst.bstrVal) return E_OUTOFMEMORY;
            dst.vt = VT_BSTR;
            return S_OK;
        }
        if (v.kind == Value::Number) {
            if (v.boolean)
                text = (flags & VARIANT_ALPHABOOL) ? (v.whole ? "True" : "False") : (v.whole ? "-1" : "0");
            else
                text = numberText(v, src.vt == VT_R4);
        }
        dst.bstrVal = platform::com::allocBstrUtf8(text);
        if (!dst.bstrVal) return E_OUTOFMEMORY;
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    // The numeric cases store into dst even when hr reports a failure, so the value is wiped
    // before returning.
    if (FAILED(hr)) {
        VariantInit(&dst);
        return hr;
    }
    dst.vt = vt;
    return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

// Releases according to the type tag; a by-reference variant owns nothing and is merely reset. If
// the array is locked, SafeArrayDestroy fails and the variant keeps both its type and its array.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt & VT_ARRAY) {
            if (pvarg->parray) {
                const HRESULT hr = SafeArrayDestroy(pvarg->parray);
                if (FAILED(hr)) return hr;
            }
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) {
            // punkVal and pdispVal share storage, and IUnknown is the sole base of IDispatch, so
            // one call serves both types.
            if (pvarg->punkVal) pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// Makes the duplicate first and clears the destination afterwards, so a failed allocation leaves
// the destination as it was. By-reference variants are copied as bare pointers, and both then
// refer to the same data.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt & VT_ARRAY) {
            if (pvargSrc->parray) {
                const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (copy.vt == VT_BSTR) {
            if (pvargSrc->bstrVal) {
                // Copies by bytes rather than units, so an odd byte length and embedded zeros
                // survive.
                copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                                     SysStringByteLen(pvargSrc->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if (copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) {
            // Taken before the destination is cleared: if both variants hold the same object, its
            // count cannot reach zero in between.
            if (copy.punkVal) copy.punkVal->AddRef();
        }
    }
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    VARIANT result;
    // Converting into a separate variant is what lets pvargDest be pvarSrc: the source has been
    // read in full before the clear below frees it.
    const HRESULT hr = convert(*pvarSrc, vt, wFlags, result);
    if (FAILED(hr)) return hr;  // the destination is left as it was
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}

// Makes a zero-filled array from two allocations, the block and its data, which SafeArrayDestroy
// frees together. Returns null for a dimension count other than 1, an unsupported element type or
// lack of memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    if (cDims != 1 || !rgsabound) return nullptr;
    const ULONG size = elementSize(vt);
    if (size == 0) return nullptr;
    const ULONG count = rgsabound[0].cElements;
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
    if (!block) return nullptr;
    // An empty array still asks for one element, because calloc may return null for zero bytes and
    // that would look like a failure.
    void* data = std::calloc(count ? count : 1, size);
    if (!data) {
        std::free(block);
        return nullptr;
    }
    block->vt = vt;
    block->sa.cDims = 1;
    block->sa.cbElements = size;
    block->sa.pvData = data;
    block->sa.rgsabound[0] = rgsabound[0];
    return &block->sa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // A lock means that a caller may still be using pvData, so each SafeArrayAccessData needs its
    // SafeArrayUnaccessData first.
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    std::free(psa->pvData);
    std::free(blockOf(psa));
    return S_OK;
}

// The copy has its own storage and the same bounds, and starts unlocked even when the source is
// locked. A null source succeeds with a null copy.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = SafeArrayCreate(blockOf(psa)->vt, 1, psa->rgsabound);
    if (!copy) return E_OUTOFMEMORY;
    // The count is widened before multiplying: 600,000,000 doubles take 4,800,000,000 bytes, more
    // than 32 bits can hold.
    std::memcpy(copy->pvData, psa->pvData, std::size_t{psa->rgsabound[0].cElements} * psa->cbElements);
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // Locks are counted, so nested accesses work and the array stays locked until the last one
    // ends.
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // Refusing an unmatched call keeps the unsigned count from wrapping round, which would leave
    // the array locked.
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    // Dimensions count from 1, and arrays made here have just one.
    if (nDim != 1) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

// Gives the last valid index, not the count: a lower bound of 1 with 3 elements gives 3, and an
// empty array starting at 0 gives -1. The sum runs in 64 bits so that the signed bound and the
// unsigned count mix correctly.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim != 1) return DISP_E_BADINDEX;
    *plUbound = static_cast<LONG>(static_cast<std::int64_t>(psa->rgsabound[0].lLbound) +
                                  psa->rgsabound[0].cElements - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = blockOf(psa)->vt;
    return S_OK;
}
