#pragma once
// Per-thread COM initialisation and class creation. CoCreateInstance looks for a class id
// first among the factories registered in this process (CoRegisterClassObject, usually by a
// loaded library), then in the registry file (platform/com/ComRegistry.h), whose entry names
// the shared library to load and ask through its DllGetClassObject.
#include "platform/com/ComBase.h"
#include "platform/com/Unknown.h"

#include <string>

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;  // 0x17

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();

/// S_OK for the thread's first call, S_FALSE for each further call with the same model
/// (each needs its CoUninitialize), RPC_E_CHANGED_MODE for a different model (needs none).
KESTRUM_COM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
KESTRUM_COM_API HRESULT CoInitialize(void* pvReserved);
KESTRUM_COM_API void CoUninitialize();
KESTRUM_COM_API HRESULT OleInitialize(void* pvReserved);
KESTRUM_COM_API void OleUninitialize();

/// CO_E_NOTINITIALIZED on a thread without CoInitializeEx; REGDB_E_CLASSNOTREG for a class id
/// that is neither registered in the process nor in the registry file (or a context without
/// CLSCTX_INPROC_SERVER); HRESULT_MOD_NOT_FOUND when the registered library does not load;
/// CO_E_ERRORINDLL when it has no DllGetClassObject; else the factory's own answer.
KESTRUM_COM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                         void** ppv);
KESTRUM_COM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                         void** ppv);
/// Makes `pUnk` (a class factory) the process's source of `rclsid` until revoked; works
/// without CoInitializeEx so a library may register itself while it loads.
KESTRUM_COM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                              DWORD* lpdwRegister);
KESTRUM_COM_API HRESULT CoRevokeClassObject(DWORD dwRegister);
/// Unloads each library loaded through the registry file whose DllCanUnloadNow answers S_OK.
KESTRUM_COM_API void CoFreeUnusedLibraries();
/// In-process objects always run: S_OK, E_INVALIDARG for null.
KESTRUM_COM_API HRESULT OleRun(IUnknown* pUnknown);
/// The class id registered for a ProgID (following CurVer); CO_E_CLASSSTRING when unknown.
KESTRUM_COM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);

namespace platform::com {
/// Whether the calling thread is between CoInitializeEx and its last CoUninitialize.
KESTRUM_COM_API bool threadInitialized();
/// The loader's text for the calling thread's last failed library load ("" when none).
KESTRUM_COM_API std::string lastLoadError();
}  // namespace platform::com
