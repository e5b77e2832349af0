/*
 * Keeps per-thread initialisation counts plus a process-wide set of class factories and loaded
 * libraries, and turns a class id into a factory or an object. CoCreateInstance goes through
 * CoGetClassObject, which asks registeredFactory first and otherwise passes the path from
 * inprocServerPath to loadLibraryClassObject. That route needs a positive count on the calling
 * thread, while registering and revoking do not check it. One mutex guards the registrations and
 * the libraries; calls into a factory's QueryInterface and CreateInstance are made outside it.
 */
#include "platform/com/ComRuntime.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct ThreadState {
    int count = 0;
    // Has meaning only while count is above zero: once it is back at zero, the next CoInitializeEx
    // may choose either model.
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadState t_com;
thread_local std::string t_lastLoadError;

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* factory;
};

// Process-wide state: the factories registered in the process and the libraries loaded
// for classes of the registry file (kept loaded until CoFreeUnusedLibraries).
struct Process {
    std::mutex mutex;
    std::vector<Registration> registrations;
    DWORD nextCookie = 1;
    std::map<std::string, void*> libraries;
};

Process& process() {
    static Process* p = new Process;  // never destroyed: libraries may release factories at exit
    return *p;
}

// Returns the factory with a reference the caller must release, or null. AddRef happens under the
// lock, so a CoRevokeClassObject on another thread cannot drop the last reference between lookup
// and use.
IUnknown* registeredFactory(REFCLSID clsid) {
    Process& p = process();
    std::lock_guard lock(p.mutex);
    // The latest registration wins, as a library loaded later may replace a class.
    for (auto it = p.registrations.rbegin(); it != p.registrations.rend(); ++it) {
        if (it->clsid == clsid) {
            it->factory->AddRef();
            return it->factory;
        }
    }
    return nullptr;
}

HRESULT loadLibraryClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv) {
    Process& p = process();
    void* handle = nullptr;
    {
        std::lock_guard lock(p.mutex);
        auto it = p.libraries.find(path);
        if (it != p.libraries.end()) {
            handle = it->second;
        } else {
            // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at
            // some later call; RTLD_LOCAL keeps the library's symbols from resolving references in
            // libraries loaded afterwards.
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* e = ::dlerror();
                t_lastLoadError = e ? e : ("cannot load " + path);
                return HRESULT_MOD_NOT_FOUND;
            }
            p.libraries.emplace(path, handle);
        }
    }
    // The mutex is released by now, so DllGetClassObject may itself register or revoke classes. A
    // library without that export stays in the map, and a later request for it fails here again.
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
    if (!get) {
        t_lastLoadError = path + " has no DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    return get(clsid, riid, ppv);
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
    const DWORD model = (dwCoInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (t_com.count > 0) {
        if (t_com.model != model) return RPC_E_CHANGED_MODE;
        ++t_com.count;
        return S_FALSE;
    }
    t_com.count = 1;
    t_com.model = model;
    return S_OK;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // A surplus call is ignored, so the count cannot go negative. Reaching zero unloads no
    // library.
    if (t_com.count > 0) --t_com.count;
}

HRESULT OleInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (t_com.count == 0) return CO_E_NOTINITIALIZED;
    // Comes before the dwClsContext test, so a factory registered in the process answers even for
    // a context without CLSCTX_INPROC_SERVER. The Release below gives back the lookup's reference.
    if (IUnknown* factory = registeredFactory(rclsid)) {
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    const auto path = platform::com::inprocServerPath(rclsid);
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    return loadLibraryClassObject(*path, rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

// The context and flags are ignored. Registrations of one class stack up: with cookies 1 and 2 for
// the same id, lookups find 2, and revoking 2 brings 1 back.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, DWORD* lpdwRegister) {
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    Process& p = process();
    std::lock_guard lock(p.mutex);
    pUnk->AddRef();
    *lpdwRegister = p.nextCookie++;
    p.registrations.push_back({*lpdwRegister, rclsid, pUnk});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* factory = nullptr;
    {
        Process& p = process();
        std::lock_guard lock(p.mutex);
        auto it = std::find_if(p.registrations.begin(), p.registrations.end(),
                               [&](const Registration& r) { return r.cookie == dwRegister; });
        if (it == p.registrations.end()) return E_INVALIDARG;
        factory = it->factory;
        p.registrations.erase(it);
    }
    factory->Release();  // outside the lock: the factory's last release may do anything
    return S_OK;
}

void CoFreeUnusedLibraries() {
    Process& p = process();
    std::lock_guard lock(p.mutex);
    // A library that lacks DllCanUnloadNow is kept. An unloaded one also leaves the map, so the
    // next request for its path loads it afresh.
    for (auto it = p.libraries.begin(); it != p.libraries.end();) {
        auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(it->second, "DllCanUnloadNow"));
        if (canUnload && canUnload() == S_OK) {
            ::dlclose(it->second);
            it = p.libraries.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

// Takes at most one CurVer step: "Hushcom.Noise" without a CLSID key but with CurVer
// "Hushcom.Noise.1" is looked up again under that name. The bound also ends a CurVer that names
// itself. A CLSID value that does not parse fails at once without trying CurVer, and *lpclsid is
// written only on success.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    std::string progId = platform::com::utf16ToUtf8(lpszProgID);
    // A version-independent ProgID may only name its current version.
    for (int hop = 0; hop < 2; ++hop) {
        if (const auto text = platform::com::registryValue(progId + "\\CLSID")) {
            if (const auto g = platform::com::parseGuid(*text)) {
                *lpclsid = *g;
                return S_OK;
            }
            return CO_E_CLASSSTRING;
        }
        const auto cur = platform::com::registryValue(progId + "\\CurVer");
        if (!cur) break;
        progId = *cur;
    }
    return CO_E_CLASSSTRING;
}

namespace platform::com {

bool threadInitialized() { return t_com.count > 0; }

std::string lastLoadError() { return t_lastLoadError; }

}  // namespace platform::com
