/*
 * Answers the type-information and name-lookup calls of IDispatch for servers that describe their
 * members in a table. The functions share no state apart from one module object, against which
 * each type information is created.
 */
#include "platform/com/Dispatch.h"

#include "platform/com/ComServer.h"

#include <cctype>
#include <new>

namespace platform::com {

namespace {

ComModule g_comModule;  // objects the COM layer itself hands out

class TypeInfo final : public ComObject<TypeInfo, ITypeInfo> {};

// Only ASCII letters fold; other units must match exactly. The 0x80 test also keeps std::tolower
// within the range it accepts.
bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] < 0x80 ? char16_t(std::tolower(int(a[i]))) : a[i];
        const char16_t y = b[i] < 0x80 ? char16_t(std::tolower(int(b[i]))) : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

HRESULT dispatchTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
}

HRESULT dispatchTypeInfo(UINT index, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return createObject<TypeInfo>(g_comModule, nullptr, ITypeInfo::iid, reinterpret_cast<void**>(ppTInfo));
}

HRESULT dispatchIdsOfNames(std::span<const DispatchMember> members, REFIID riid, LPOLESTR* names, UINT count,
                           DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    // Goes on after a miss so that every id gets written: a known member followed by one argument
    // name yields its id, then -1, with DISP_E_UNKNOWNNAME.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && names[0]) {
            for (const DispatchMember& m : members)
                if (sameName(m.name, names[0])) ids[0] = m.id;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

}  // namespace platform::com
