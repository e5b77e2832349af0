#pragma once
// What a server with a dual interface needs to answer IDispatch without a type-library file:
// one type information (index 0) describing the interface by its id and member names, and
// name-to-DISPID lookup. Invoke stays with the server, which knows its methods' arguments.
#include "platform/com/Unknown.h"

#include <span>
#include <string_view>

namespace platform::com {

struct DispatchMember {
    std::u16string_view name;  // "OpenRead"
    DISPID id;
};

/// GetTypeInfoCount: 1, or E_POINTER for a null pointer.
KESTRUM_COM_API HRESULT dispatchTypeInfoCount(UINT* pctinfo);
/// GetTypeInfo: a type information that answers ITypeInfo and IUnknown for index 0;
/// DISP_E_BADINDEX for any other index, E_POINTER for a null pointer.
KESTRUM_COM_API HRESULT dispatchTypeInfo(UINT index, ITypeInfo** ppTInfo);
/// GetIDsOfNames: the first name is a member (matched without regard to letter case), the
/// others would be its named arguments, which no member here has. Unknown names get
/// DISPID_UNKNOWN and DISP_E_UNKNOWNNAME; a riid other than IID_NULL gives DISP_E_UNKNOWNINTERFACE.
KESTRUM_COM_API HRESULT dispatchIdsOfNames(std::span<const DispatchMember> members, REFIID riid, LPOLESTR* names,
                                           UINT count, DISPID* ids);

}  // namespace platform::com
