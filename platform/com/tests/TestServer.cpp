// A minimal in-process server: one class, its factory and the four entry points.
#include "TestServerApi.h"

#include "platform/com/ComRegistry.h"
#include "platform/com/ComServer.h"

using namespace platform::com;

namespace {

// Shared by the factory and its objects; DllCanUnloadNow answers from its lock count.
ComModule g_module;

// Declares no kAggregatable, so creation with an outer object is refused.
class TestCounter final : public ComObject<TestCounter, ITestCounter> {
public:
    HRESULT Add(LONG amount) override {
        m_value += amount;
        return S_OK;
    }
    HRESULT Value(LONG* value) override {
        if (!value) return E_POINTER;
        *value = m_value;
        return S_OK;
    }

private:
    LONG m_value = 0;
};

}  // namespace

KESTRUM_COM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    // The table pairs each class id with its creator; an id not listed is refused.
    return getClassObject(g_module, {{CLSID_TestCounter, &createObject<TestCounter>}}, rclsid, riid, ppv);
}

KESTRUM_COM_EXPORT HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

KESTRUM_COM_EXPORT HRESULT DllRegisterServer() {
    ServerRegistration r;
    r.clsid = CLSID_TestCounter;
    r.description = "TestCounter Class";
    // The path comes from the address of a function inside this library, so whichever file was
    // loaded registers itself.
    r.modulePath = modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    r.progId = kTestCounterProgId;
    r.versionIndependentProgId = kTestCounterViProgId;
    return registerServer(r);
}

KESTRUM_COM_EXPORT HRESULT DllUnregisterServer() {
    // Must name the same class and program names as the registration, or keys would stay behind.
    return unregisterServer(CLSID_TestCounter, kTestCounterProgId, kTestCounterViProgId);
}
