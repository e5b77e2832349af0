// The module: its start-up and shut-down, the COM class ABDFReader and the C exports.
#include <mutex>
#include <new>
#include <string>

#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComServer.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "xmlgate/CommonDFReader.h"
#include "xmlgate/xmlgate.h"

using namespace platform::com;

namespace {

constexpr const char* kProgId = "Xmlgate.ABDFReader.1";
constexpr const char* kVersionIndependentProgId = "Xmlgate.ABDFReader";

// Plain objects only: the module's state is made by its start-up and ended by its shut-down.
ComModule g_module;
CommonDFReader* g_reader = nullptr;  // the exports' reader, from load to unload
std::mutex g_exportsMutex;            // the exports' callers share one reader: one call at a time
// Zero means that no class object is registered. startModule gives up the factory's lock and
// endModule takes it back only when this is nonzero, which keeps the two in balance.
DWORD g_factoryRegistration = 0;

// An address inside the module is enough to stand for it; DllRegisterServer gets the module's file
// path from the same address.
const void* moduleHandle() { return reinterpret_cast<const void*>(&DllGetClassObject); }

// The ids are tied to the switch in Invoke and to its list of members that take an argument (1, 6,
// 7 and 8). A new or moved entry has to be carried over to both.
constexpr DispatchMember kMembers[] = {
    {u"OpenRead", 1}, {u"Close", 2}, {u"QDataDescriptor", 3}, {u"QMethod", 4}, {u"QSpectrumIndexArray", 5},
    {u"QSpectrum", 6}, {u"QSpectrumBinary", 7}, {u"QTune", 8}, {u"QLastError", 9},
};

class ABDFReader final : public ComObject<ABDFReader, IABDFReader> {
public:
    static constexpr bool kAggregatable = true;

    ABDFReader() { m_reader.WResourceHandle(moduleHandle()); }

    HRESULT OpenRead(BSTR fileName) override { return m_reader.OpenRead(bstrView(fileName)); }
    HRESULT Close() override { return m_reader.Close(); }
    HRESULT QDataDescriptor(BSTR* pXML) override { return m_reader.QDataDescriptor(pXML); }
    HRESULT QMethod(BSTR* pXML) override { return m_reader.QMethod(pXML); }
    HRESULT QSpectrumIndexArray(BSTR* pXML) override { return m_reader.QSpectrumIndexArray(pXML); }
    HRESULT QSpectrum(int specNumber, BSTR* pXML) override { return m_reader.BuildSpectrumXML(specNumber, false, pXML); }
    HRESULT QSpectrumBinary(int specNumber, BSTR* pXML) override {
        return m_reader.BuildSpectrumXML(specNumber, true, pXML);
    }
    HRESULT QTune(int tuneNumber, BSTR* pXML) override { return m_reader.QTune(tuneNumber, pXML); }
    HRESULT QLastError(BSTR* pLastError) override { return m_reader.QLastError(pLastError); }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override { return dispatchTypeInfoCount(pctinfo); }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override { return dispatchTypeInfo(index, ppTInfo); }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return dispatchIdsOfNames(kMembers, riid, names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT* argumentError) override;

protected:
    // The reader interface derives from IDispatch, so one object pointer answers for both; any
    // other id gives null here.
    void* queryExtra(REFIID riid) override { return riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }

private:
    // Held by value, so each COM object has its own open file and last-error text, apart from the
    // exports' shared reader.
    CommonDFReader m_reader;
};

// The one argument of a method, converted to the type it takes.
HRESULT argumentOf(const DISPPARAMS* params, VARTYPE type, VARIANT& out, UINT* argumentError) {
    // VariantChangeType clears its destination first, so the destination must be a valid, empty
    // variant before the call.
    VariantInit(&out);
    // Reads the first argument without looking at the count; Invoke has already made sure that
    // exactly one was given.
    const HRESULT hr = VariantChangeType(&out, &params->rgvarg[0], 0, type);
    if (FAILED(hr) && argumentError) *argumentError = 0;
    return hr;
}

// Late-bound calls come through here: the request is checked, the one argument converted, the call
// sent to the same methods the direct interface uses, and the answer handed over in the result
// variant.
HRESULT ABDFReader::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO*, UINT* argumentError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // A bit test, not a comparison: a caller that sets DISPATCH_PROPERTYGET along with
    // DISPATCH_METHOD is served too.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const UINT given = params ? params->cArgs : 0;
    const bool takesArgument = member == 1 || member == 6 || member == 7 || member == 8;
    if (member < 1 || member > 9) return DISP_E_MEMBERNOTFOUND;
    // Settled before any argument is read, since argumentOf indexes the array unchecked. A null
    // params counts as no arguments, which suits Close but not OpenRead.
    if (given != (takesArgument ? 1u : 0u)) return DISP_E_BADPARAMCOUNT;
    VARIANT argument;
    VariantInit(&argument);
    if (takesArgument) {
        // OpenRead takes a string and the numbered queries a 32-bit integer, so a script that
        // passes the text "2" to QSpectrum asks for spectrum 2.
        if (const HRESULT hr = argumentOf(params, member == 1 ? VT_BSTR : VT_I4, argument, argumentError); FAILED(hr))
            return hr;
    }
    // Stays null for OpenRead and Close, which have no document to return; the result variant is
    // then left as the caller passed it.
    BSTR answer = nullptr;
    HRESULT hr = S_OK;
    switch (member) {
    case 1: hr = OpenRead(argument.bstrVal); break;
    case 2: hr = Close(); break;
    case 3: hr = QDataDescriptor(&answer); break;
    case 4: hr = QMethod(&answer); break;
    case 5: hr = QSpectrumIndexArray(&answer); break;
    case 6: hr = QSpectrum(argument.lVal, &answer); break;
    case 7: hr = QSpectrumBinary(argument.lVal, &answer); break;
    case 8: hr = QTune(argument.lVal, &answer); break;
    case 9: hr = QLastError(&answer); break;
    }
    // Frees the converted string, if there is one. This must wait until the call is over, as
    // OpenRead works on a view of that string.
    VariantClear(&argument);
    if (answer) {
        if (result) {
            // The result is initialised, not cleared, so whatever it held before is not freed.
            // From here the caller owns the string.
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = answer;
        } else {
            // A caller that wants no result still caused a string to be made, and nobody else
            // would free it.
            SysFreeString(answer);
        }
    }
    return hr;
}

// Shared by DllGetClassObject and the start-up registration, so both hand out the class in the
// same way.
HRESULT classObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return getClassObject(g_module, {{CLSID_ABDFReader, &createObject<ABDFReader>}}, rclsid, riid, ppv);
}

// The log configuration of the instrument software's client programs.
std::string GetLogConfigPath() { return platform::CommonAppDataDir() + "/Zelmarin/Quorix/System/ClientLogCfg.txt"; }

// A host (or another library of the chain) that configured logging keeps its configuration.
bool ConfigureLogging(const std::string& path) {
    if (platform::loggingConfigured()) return false;
    platform::configureLoggingFromFile(path);
    return true;
}

// Load: the class registered for the process, logging configured, then the exports' reader, so
// that its start line reaches the configured log.
__attribute__((constructor)) void startModule() {
    void* factory = nullptr;
    if (SUCCEEDED(classObject(CLSID_ABDFReader, IID_IUnknown, &factory))) {
        CoRegisterClassObject(CLSID_ABDFReader, static_cast<IUnknown*>(factory), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &g_factoryRegistration);
        // The registration holds its own reference to the factory, so the one obtained above is
        // given back whether or not registering succeeded.
        static_cast<IUnknown*>(factory)->Release();
        // The factory the process holds does not keep the module loaded; objects and LockServer do.
        if (g_factoryRegistration) g_module.unlock();
    }
    ConfigureLogging(GetLogConfigPath());
    try {
        g_reader = new CommonDFReader();
        g_reader->WResourceHandle(moduleHandle());
    } catch (...) {
        // Without memory for its reader the exports answer E_FAIL; a library may not fail its load.
        g_reader = nullptr;
    }
}

__attribute__((destructor)) void endModule() {
    delete g_reader;  // logs its stop line
    g_reader = nullptr;
    if (g_factoryRegistration) {
        // Takes back the lock given up at start-up before the revocation lets the factory go, so
        // that the factory's end finds the count it expects.
        g_module.lock();
        CoRevokeClassObject(g_factoryRegistration);
        g_factoryRegistration = 0;
    }
}

// One export: the reader under the exports' lock; nothing escapes.
template <class Call>
HRESULT onReader(Call call) noexcept {
    // The lock covers the test of the reader as well as the whole call, so two exports never work
    // on the reader at once.
    try {
        const std::lock_guard lock(g_exportsMutex);
        if (!g_reader) return E_FAIL;
        return call(*g_reader);
    } catch (...) {
        return E_FAIL;  // the reader catches its own failures; only the lock itself could fail here
    }
}

}  // namespace

XMLGATE_EXPORT HRESULT CLI_Close() {
    return onReader([](CommonDFReader& r) { return r.Close(); });
}

XMLGATE_EXPORT HRESULT CLI_OpenRead(const wchar_t* fileName) {
    return onReader([fileName](CommonDFReader& r) {
        // A wide string view may not be built from a null pointer, so null becomes the empty path
        // and OpenRead gets to answer it.
        return r.OpenRead(fileName ? std::wstring_view(fileName) : std::wstring_view());
    });
}

XMLGATE_EXPORT HRESULT CLI_QDataDescriptor(BSTR* xml) {
    return onReader([xml](CommonDFReader& r) { return r.QDataDescriptor(xml); });
}

XMLGATE_EXPORT HRESULT CLI_QLastError(BSTR* text) {
    return onReader([text](CommonDFReader& r) { return r.QLastError(text); });
}

XMLGATE_EXPORT HRESULT CLI_QMethod(BSTR* xml) {
    return onReader([xml](CommonDFReader& r) { return r.QMethod(xml); });
}

XMLGATE_EXPORT HRESULT CLI_QSpectrum(int spectrumNumber, BSTR* xml) {
    return onReader([=](CommonDFReader& r) { return r.BuildSpectrumXML(spectrumNumber, false, xml); });
}

XMLGATE_EXPORT HRESULT CLI_QSpectrumBinary(int spectrumNumber, BSTR* xml) {
    return onReader([=](CommonDFReader& r) { return r.BuildSpectrumXML(spectrumNumber, true, xml); });
}

XMLGATE_EXPORT HRESULT CLI_QSpectrumIndexArray(BSTR* xml) {
    return onReader([xml](CommonDFReader& r) { return r.QSpectrumIndexArray(xml); });
}

XMLGATE_EXPORT HRESULT CLI_QTune(int tuneNumber, BSTR* xml) {
    return onReader([=](CommonDFReader& r) { return r.QTune(tuneNumber, xml); });
}

XMLGATE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    try {
        return classObject(rclsid, riid, ppv);
    } catch (...) {
        return E_FAIL;
    }
}

XMLGATE_EXPORT HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

XMLGATE_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::string path = modulePathOf(moduleHandle());
        ServerRegistration r;
        r.clsid = CLSID_ABDFReader;
        r.description = "ABDFReader Class";
        r.modulePath = path;
        r.threadingModel = "Apartment";
        r.progId = kProgId;
        r.versionIndependentProgId = kVersionIndependentProgId;
        r.typeLib = LIBID_XMLGATELib;
        // The type library is registered only after the class; a failure here ends the
        // registration with the class's own error.
        if (const HRESULT hr = registerServer(r); FAILED(hr)) return hr;
        return registerTypeLib(LIBID_XMLGATELib, "1.0", "Xmlgate 1.0 Type Library", path);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

XMLGATE_EXPORT HRESULT DllUnregisterServer() {
    try {
        const HRESULT hr = unregisterServer(CLSID_ABDFReader, kProgId, kVersionIndependentProgId);
        // Attempted even if removing the class failed, so that one failure does not leave the
        // other entries behind. When both fail, the class's error is the one returned.
        const HRESULT lib = unregisterTypeLib(LIBID_XMLGATELib, "1.0");
        return FAILED(hr) ? hr : lib;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
