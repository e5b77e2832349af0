#pragma once
// VARIANT and one-dimensional SAFEARRAYs of plain element types, with the conversions the
// program's XML readers use (VariantChangeType to integer, float, boolean and string).
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
    VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void* byref;
    };
};

/// VariantChangeType flag: booleans become "True"/"False" instead of "-1"/"0".
constexpr USHORT VARIANT_ALPHABOOL = 0x2;

KESTRUM_COM_API void VariantInit(VARIANTARG* pvarg);
/// Frees what the variant owns (string, array, interface reference) and leaves it VT_EMPTY.
KESTRUM_COM_API HRESULT VariantClear(VARIANTARG* pvarg);
KESTRUM_COM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
/// Converts between empty, integers, floats, booleans and strings (numbers in text in the C
/// locale). A null value converts to nothing (DISP_E_TYPEMISMATCH), as does text that is not
/// a number; values out of the target's range give DISP_E_OVERFLOW. `pvargDest` may be `pvarSrc`.
KESTRUM_COM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                          VARTYPE vt);

/// Arrays of plain element types only (integers, floats, booleans); one dimension.
KESTRUM_COM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
KESTRUM_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
KESTRUM_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
KESTRUM_COM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
KESTRUM_COM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
KESTRUM_COM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
KESTRUM_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
KESTRUM_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
KESTRUM_COM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
KESTRUM_COM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
KESTRUM_COM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
