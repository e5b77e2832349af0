#pragma once
// COM strings (BSTR) and task memory. A BSTR points at UTF-16 units preceded by a 4-byte
// byte length and followed by a 2-byte zero; the length may be odd when the string carries
// bytes (SysAllocStringByteLen). Every string comes from this one library's allocator, so a
// string made in one library may be freed in another.
#include "platform/com/ComBase.h"

#include <string>
#include <string_view>

// C linkage, as the platform gives them, so that clients written in C free our strings too.
extern "C" {
KESTRUM_COM_API BSTR SysAllocString(const OLECHAR* psz);
/// `ui` units copied from `pch`, or zero-filled when `pch` is null.
KESTRUM_COM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT ui);
/// `len` bytes copied from `psz`, or zero-filled when `psz` is null; odd lengths are kept.
KESTRUM_COM_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
/// Replaces *pbstr by a new copy of psz (freeing the old one); FALSE when out of memory.
KESTRUM_COM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
KESTRUM_COM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
KESTRUM_COM_API void SysFreeString(BSTR bstr);
/// Units (the byte length halved, rounded down); 0 for a null string.
KESTRUM_COM_API UINT SysStringLen(BSTR bstr);
/// Bytes as allocated; 0 for a null string.
KESTRUM_COM_API UINT SysStringByteLen(BSTR bstr);

KESTRUM_COM_API void* CoTaskMemAlloc(std::size_t cb);
KESTRUM_COM_API void* CoTaskMemRealloc(void* pv, std::size_t cb);
KESTRUM_COM_API void CoTaskMemFree(void* pv);
}

namespace platform::com {

/// The units of a BSTR (empty for null); looks, does not copy.
inline std::u16string_view bstrView(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

/// UTF-16 <-> UTF-8 and UTF-32 (wchar_t here). Unpaired surrogates and invalid bytes become U+FFFD.
KESTRUM_COM_API std::u16string utf8ToUtf16(std::string_view utf8);
KESTRUM_COM_API std::string utf16ToUtf8(std::u16string_view utf16);
KESTRUM_COM_API std::u16string wideToUtf16(std::wstring_view wide);
KESTRUM_COM_API std::wstring utf16ToWide(std::u16string_view utf16);

/// New BSTRs from our text types (the caller owns them); null when out of memory.
KESTRUM_COM_API BSTR allocBstr(std::u16string_view text);
KESTRUM_COM_API BSTR allocBstrUtf8(std::string_view utf8);
KESTRUM_COM_API BSTR allocBstrWide(std::wstring_view wide);
/// A BSTR of `units` units whose contents the caller writes (they are not cleared first: the
/// large answers are written whole); null when out of memory.
KESTRUM_COM_API BSTR allocBstrForWriting(std::size_t units);

}  // namespace platform::com
