/*
 * Converts GUIDs to and from braced text, and orders and compares them. Both text directions pass
 * through narrow ASCII strings: writing widens what guidToString formats, reading narrows the
 * input before parseGuid decodes it.
 */
#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"

#include <cstdio>
#include <cstring>
#include <tuple>

namespace platform::com {

std::string guidToString(const GUID& g) {
    // Fits 32 digits, four hyphens, two braces and the terminator, 39 bytes in all.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// Orders the three integer fields by value, then the last eight bytes as unsigned bytes, so only
// equal GUIDs count as equivalent.
bool GuidLess::operator()(const GUID& a, const GUID& b) const {
    return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3) ||
           (std::tie(a.Data1, a.Data2, a.Data3) == std::tie(b.Data1, b.Data2, b.Data3) &&
            std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0);
}

}  // namespace platform::com

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    const std::string text = platform::com::guidToString(rguid);
    if (!lpsz || cchMax < static_cast<int>(text.size()) + 1) return 0;
    for (std::size_t i = 0; i < text.size(); ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
    lpsz[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!lpsz || !pclsid) return E_INVALIDARG;
    const std::u16string_view w(lpsz);
    std::string text;
    for (char16_t c : w) {
        // Must come before the cast, which would turn U+0141 into the letter A.
        if (c > 0x7F) return CO_E_CLASSSTRING;
        text += static_cast<char>(c);
    }
    if (text.size() != 38) return CO_E_CLASSSTRING;  // the platform insists on the braces
    const auto g = platform::com::parseGuid(text);
    if (!g) return CO_E_CLASSSTRING;
    *pclsid = *g;
    return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) { return CLSIDFromString(lpsz, lpiid); }

BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? 1 : 0; }
