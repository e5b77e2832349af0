#pragma once
// The base interfaces: IUnknown, IClassFactory and IDispatch (with the dispatch records it
// passes). Interfaces are abstract classes without data or destructor, so their virtual
// slots come in declaration order; each names its interface id as `iid`.
#include "platform/com/ComBase.h"

struct VARIANT;
using VARIANTARG = VARIANT;

struct IUnknown {
    static constexpr IID iid = platform::com::guid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects end through Release, never through delete on an interface
};

struct IClassFactory : IUnknown {
    static constexpr IID iid = platform::com::guid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

/// Type information is only named: servers here answer their dispatch calls from tables.
struct ITypeInfo : IUnknown {
    static constexpr IID iid = platform::com::guid("{00020401-0000-0000-C000-000000000046}");

protected:
    ~ITypeInfo() = default;
};

struct DISPPARAMS {
    VARIANTARG* rgvarg;          // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

struct IDispatch : IUnknown {
    static constexpr IID iid = platform::com::guid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

constexpr IID IID_IUnknown = IUnknown::iid;
constexpr IID IID_IClassFactory = IClassFactory::iid;
constexpr IID IID_IDispatch = IDispatch::iid;
constexpr IID IID_NULL = GUID_NULL;

/// The interface id of an interface type (the platform's __uuidof).
template <class I>
constexpr const IID& uuidOf() { return I::iid; }
