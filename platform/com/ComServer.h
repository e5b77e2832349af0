#pragma once
// Machinery for in-process servers: a module lock count (DllCanUnloadNow), an object base
// that counts references and answers QueryInterface for its interface list (aggregatable on
// request), and a class factory. Everything here is compiled into each server library, so
// every library has its own lock count.
#include "platform/com/ComRuntime.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <initializer_list>
#include <new>

namespace platform::com {

/// One per server library: live objects and factories, plus LockServer calls.
class ComModule {
public:
    void lock() { ++m_locks; }
    void unlock() { --m_locks; }
    long lockCount() const { return m_locks.load(); }
    /// DllCanUnloadNow's answer.
    HRESULT canUnloadNow() const { return m_locks.load() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> m_locks{0};
};

template <class T>
HRESULT createObject(ComModule& module, IUnknown* outer, REFIID riid, void** ppv);

/// Base of a COM class implementing `Interfaces...`. The object's identity is an inner
/// IUnknown that owns the reference count; when aggregated, the interfaces' IUnknown calls go
/// to the outer object. A class that may be aggregated says `static constexpr bool
/// kAggregatable = true;`. An object holds one lock on its module while it lives.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
public:
    static constexpr bool kAggregatable = false;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return m_outer ? m_outer->QueryInterface(riid, ppv) : m_inner.QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_outer ? m_outer->AddRef() : m_inner.AddRef(); }
    ULONG Release() override { return m_outer ? m_outer->Release() : m_inner.Release(); }

    /// The identity and owner of the reference count (what an aggregating object holds).
    IUnknown* innerUnknown() { return &m_inner; }

protected:
    ComObject() = default;
    virtual ~ComObject() {
        if (m_module) m_module->unlock();
    }
    /// Further interface ids a class answers (base interfaces such as IDispatch).
    virtual void* queryExtra(REFIID) { return nullptr; }

private:
    template <class T>
    friend HRESULT createObject(ComModule&, IUnknown*, REFIID, void**);

    HRESULT attachToModule(ComModule& module, IUnknown* outer, REFIID riid, void** ppv) {
        m_outer = outer;
        m_module = &module;
        module.lock();
        m_inner.AddRef();
        const HRESULT hr = m_inner.QueryInterface(riid, ppv);
        m_inner.Release();  // destroys the object when the interface was refused
        return hr;
    }

    void* findInterface(REFIID riid) {
        void* found = nullptr;
        // Stops at the first interface with that id; only `found` is wanted of it.
        static_cast<void>(((riid == Interfaces::iid ? (found = static_cast<Interfaces*>(this), true) : false) || ...));
        return found ? found : queryExtra(riid);
    }

    struct Inner final : IUnknown {
        explicit Inner(ComObject* self) : m_self(self) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            void* p = (riid == IID_IUnknown) ? static_cast<IUnknown*>(this) : m_self->findInterface(riid);
            *ppv = p;
            if (!p) return E_NOINTERFACE;
            static_cast<IUnknown*>(p)->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++m_refs; }
        ULONG Release() override {
            const ULONG left = --m_refs;
            if (left == 0) delete m_self;
            return left;
        }
        ComObject* m_self;
        std::atomic<ULONG> m_refs{0};
    };

    Inner m_inner{this};
    IUnknown* m_outer = nullptr;
    ComModule* m_module = nullptr;
};

/// Creates a `T` (default-constructed) for a class factory: CLASS_E_NOAGGREGATION for an
/// outer object when T is not aggregatable or the caller asks for more than IUnknown,
/// E_OUTOFMEMORY when it cannot be allocated, E_NOINTERFACE when it lacks `riid`.
template <class T>
HRESULT createObject(ComModule& module, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && (!T::kAggregatable || riid != IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    T* object = nullptr;
    try {
        object = new T();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return object->attachToModule(module, outer, riid, ppv);
}

/// A class factory that makes objects through one creation function.
class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
public:
    using Creator = HRESULT (*)(ComModule&, IUnknown*, REFIID, void**);

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        return m_create && m_server ? m_create(*m_server, outer, riid, ppv) : E_UNEXPECTED;
    }
    HRESULT LockServer(BOOL lock) override {
        if (!m_server) return E_UNEXPECTED;
        if (lock)
            m_server->lock();
        else
            m_server->unlock();
        return S_OK;
    }

    Creator m_create = nullptr;
    ComModule* m_server = nullptr;
};

struct ClassEntry {
    CLSID clsid;
    ClassFactory::Creator create;  // createObject<YourClass>
};

/// The body of a server's DllGetClassObject: a factory for one of `classes`, else
/// CLASS_E_CLASSNOTAVAILABLE.
inline HRESULT getClassObject(ComModule& module, std::initializer_list<ClassEntry> classes, REFCLSID rclsid,
                              REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const ClassEntry& c : classes) {
        if (c.clsid != rclsid) continue;
        void* f = nullptr;
        const HRESULT hr = createObject<ClassFactory>(module, nullptr, IID_IClassFactory, &f);
        if (FAILED(hr)) return hr;
        auto* factory = static_cast<ClassFactory*>(static_cast<IClassFactory*>(f));
        factory->m_create = c.create;
        factory->m_server = &module;
        const HRESULT qi = factory->QueryInterface(riid, ppv);
        factory->Release();
        return qi;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace platform::com
