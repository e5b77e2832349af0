/* The XML access server of TOF data files, for clients in C and C++: the nine CLI_ functions
 * (one reader for the whole process), the module's COM entry points, the identifiers of the
 * class ABDFReader and its interface IABDFReader, and a C binding of that interface.
 *
 * Every BSTR answer belongs to the caller, who frees it with SysFreeString. Paths given to
 * CLI_OpenRead carry one UTF-16 unit per wchar_t; a null path counts as empty. Each function
 * answers S_OK, E_POINTER for a null output pointer, or E_FAIL with a text for CLI_QLastError. */
#ifndef XMLGATE_XMLGATE_H
#define XMLGATE_XMLGATE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#define XMLGATE_EXPORT extern "C" __attribute__((visibility("default")))
#define XMLGATE_REFGUID REFGUID
#else
#include <uchar.h>
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef uint32_t LCID;
typedef uint16_t WORD;
typedef int32_t DISPID;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
#define XMLGATE_EXPORT extern __attribute__((visibility("default")))
#define XMLGATE_REFGUID const GUID*
/* The string allocator every library of the process shares. */
extern void SysFreeString(BSTR bstr);
extern UINT SysStringLen(BSTR bstr);
#endif

/* The C exports, all on the module's one process-wide reader. */
XMLGATE_EXPORT HRESULT CLI_Close(void);
XMLGATE_EXPORT HRESULT CLI_OpenRead(const wchar_t* fileName);
XMLGATE_EXPORT HRESULT CLI_QDataDescriptor(BSTR* xml);
XMLGATE_EXPORT HRESULT CLI_QLastError(BSTR* text);
XMLGATE_EXPORT HRESULT CLI_QMethod(BSTR* xml);
XMLGATE_EXPORT HRESULT CLI_QSpectrum(int spectrumNumber, BSTR* xml);
XMLGATE_EXPORT HRESULT CLI_QSpectrumBinary(int spectrumNumber, BSTR* xml);
XMLGATE_EXPORT HRESULT CLI_QSpectrumIndexArray(BSTR* xml);
XMLGATE_EXPORT HRESULT CLI_QTune(int tuneNumber, BSTR* xml);

/* The in-process server's entry points. */
XMLGATE_EXPORT HRESULT DllCanUnloadNow(void);
XMLGATE_EXPORT HRESULT DllGetClassObject(XMLGATE_REFGUID rclsid, XMLGATE_REFGUID riid, void** ppv);
XMLGATE_EXPORT HRESULT DllRegisterServer(void);
XMLGATE_EXPORT HRESULT DllUnregisterServer(void);

/* {B3030E6F-2767-418B-963D-0F0E28CD134E}, {A2EB1B61-FA1A-4407-A4D6-34F742C4A2CB},
 * {45589A41-3F65-4369-AEAB-42C5504E49BA} */
#define XMLGATE_CLSID_ABDFREADER {0xB3030E6F, 0x2767, 0x418B, {0x96, 0x3D, 0x0F, 0x0E, 0x28, 0xCD, 0x13, 0x4E}}
#define XMLGATE_IID_IABDFREADER {0xA2EB1B61, 0xFA1A, 0x4407, {0xA4, 0xD6, 0x34, 0xF7, 0x42, 0xC4, 0xA2, 0xCB}}
#define XMLGATE_LIBID_XMLGATELIB {0x45589A41, 0x3F65, 0x4369, {0xAE, 0xAB, 0x42, 0xC5, 0x50, 0x4E, 0x49, 0xBA}}

#ifndef __cplusplus
/* IABDFReader in C: a table of the interface's functions in slot order, each taking the object
 * first. Slots 0-2 IUnknown, 3-6 IDispatch, 7-15 the reader. */
typedef struct IABDFReader IABDFReader;
typedef struct IABDFReaderVtbl {
    HRESULT (*QueryInterface)(IABDFReader* self, const GUID* riid, void** ppv);
    ULONG (*AddRef)(IABDFReader* self);
    ULONG (*Release)(IABDFReader* self);
    HRESULT (*GetTypeInfoCount)(IABDFReader* self, UINT* count);
    HRESULT (*GetTypeInfo)(IABDFReader* self, UINT index, LCID lcid, void** typeInfo);
    HRESULT (*GetIDsOfNames)(IABDFReader* self, const GUID* riid, OLECHAR** names, UINT count, LCID lcid,
                             DISPID* ids);
    HRESULT (*Invoke)(IABDFReader* self, DISPID member, const GUID* riid, LCID lcid, WORD flags, void* params,
                      void* result, void* exceptionInfo, UINT* argumentError);
    HRESULT (*OpenRead)(IABDFReader* self, BSTR fileName);
    HRESULT (*Close)(IABDFReader* self);
    HRESULT (*QDataDescriptor)(IABDFReader* self, BSTR* xml);
    HRESULT (*QMethod)(IABDFReader* self, BSTR* xml);
    HRESULT (*QSpectrumIndexArray)(IABDFReader* self, BSTR* xml);
    HRESULT (*QSpectrum)(IABDFReader* self, int spectrumNumber, BSTR* xml);
    HRESULT (*QSpectrumBinary)(IABDFReader* self, int spectrumNumber, BSTR* xml);
    HRESULT (*QTune)(IABDFReader* self, int tuneNumber, BSTR* xml);
    HRESULT (*QLastError)(IABDFReader* self, BSTR* text);
} IABDFReaderVtbl;
struct IABDFReader {
    const IABDFReaderVtbl* lpVtbl;
};
#else
/* The same interface for C++ clients. */
struct IABDFReader : IDispatch {
    static constexpr IID iid = platform::com::guid("{A2EB1B61-FA1A-4407-A4D6-34F742C4A2CB}");
    virtual HRESULT OpenRead(BSTR fileName) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT QDataDescriptor(BSTR* pXML) = 0;
    virtual HRESULT QMethod(BSTR* pXML) = 0;
    virtual HRESULT QSpectrumIndexArray(BSTR* pXML) = 0;
    virtual HRESULT QSpectrum(int specNumber, BSTR* pXML) = 0;
    virtual HRESULT QSpectrumBinary(int specNumber, BSTR* pXML) = 0;
    virtual HRESULT QTune(int tuneNumber, BSTR* pXML) = 0;
    virtual HRESULT QLastError(BSTR* pLastError) = 0;

protected:
    ~IABDFReader() = default;  // no slot of its own: objects end through Release
};
constexpr CLSID CLSID_ABDFReader = platform::com::guid("{B3030E6F-2767-418B-963D-0F0E28CD134E}");
constexpr IID IID_IABDFReader = IABDFReader::iid;
constexpr GUID LIBID_XMLGATELib = platform::com::guid("{45589A41-3F65-4369-AEAB-42C5504E49BA}");
#endif

#endif
