#pragma once
// The basic COM types under their usual names: result codes, GUIDs, the string and
// integer types of the interfaces. COM names live in the global namespace as callers
// expect them; our own helpers live in platform::com.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Functions and exception classes of the COM layer stay visible even when a server
// library is built with hidden visibility, so every library shares one registry and allocator.
#define KESTRUM_COM_API __attribute__((visibility("default")))
// Marks a server library's own entry points (DllGetClassObject and friends) for export.
#define KESTRUM_COM_EXPORT extern "C" __attribute__((visibility("default")))

using HRESULT = std::int32_t;  // 32 bits, as on the platform the interfaces come from
using SCODE = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using BYTE = std::uint8_t;
using CHAR = char;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using OLECHAR = char16_t;  // UTF-16 code units: the interfaces' strings
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

constexpr HRESULT hresultOf(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;
constexpr HRESULT E_NOTIMPL = hresultOf(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresultOf(0x80004002u);
constexpr HRESULT E_POINTER = hresultOf(0x80004003u);
constexpr HRESULT E_ABORT = hresultOf(0x80004004u);
constexpr HRESULT E_FAIL = hresultOf(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresultOf(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = hresultOf(0x80070005u);
constexpr HRESULT E_HANDLE = hresultOf(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = hresultOf(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresultOf(0x80070057u);
constexpr HRESULT HRESULT_MOD_NOT_FOUND = hresultOf(0x8007007Eu);  // a registered library that is missing
constexpr HRESULT CLASS_E_NOAGGREGATION = hresultOf(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresultOf(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = hresultOf(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = hresultOf(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresultOf(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = hresultOf(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = hresultOf(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = hresultOf(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = hresultOf(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = hresultOf(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = hresultOf(0x800401F9u);
constexpr HRESULT RPC_E_CHANGED_MODE = hresultOf(0x80010106u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresultOf(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresultOf(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hresultOf(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresultOf(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = hresultOf(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = hresultOf(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = hresultOf(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = hresultOf(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = hresultOf(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hresultOf(0x8002000Eu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = hresultOf(0x8002000Du);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresultOf(0x8002802Bu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace platform::com {

namespace detail {
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

/// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (either letter case; the braces may be
/// left out together). Anything else, including surrounding blanks, gives nullopt.
constexpr std::optional<GUID> parseGuid(std::string_view s) {
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}') return std::nullopt;
        s = s.substr(1, 36);
    }
    if (s.size() != 36) return std::nullopt;
    // Hex digit positions: the four dashes sit at 8, 13, 18 and 23.
    std::uint8_t bytes[16] = {};
    int b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = detail::hexDigit(s[i]);
        const int lo = detail::hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g{};
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

/// A GUID written in the source; a malformed text stops the compilation.
consteval GUID guid(std::string_view text) {
    const auto g = parseGuid(text);
    if (!g) throw "malformed GUID literal";
    return *g;
}

/// "{957012F0-34CD-11D6-88F3-00E02927A85F}": upper case with braces, the registry's form.
KESTRUM_COM_API std::string guidToString(const GUID& g);

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
};

}  // namespace platform::com

/// The platform's text forms: 39 units including the terminator, 0 when `cchMax` is too small.
KESTRUM_COM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
/// NOERROR, CO_E_CLASSSTRING for malformed text (braces required), E_INVALIDARG for null pointers.
KESTRUM_COM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
KESTRUM_COM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
KESTRUM_COM_API BOOL IsEqualGUID(REFGUID a, REFGUID b);
