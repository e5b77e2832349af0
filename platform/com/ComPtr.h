#pragma once
// Owning holder of one interface reference: released when the holder goes.
#include "platform/com/ComRuntime.h"
#include "platform/com/Unknown.h"

#include <cstddef>
#include <utility>

namespace platform::com {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}  // NOLINT: an empty holder reads naturally as nullptr
    /// Takes a new reference to `p` (the caller keeps its own).
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    void reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    /// Takes over a reference the caller owned (no AddRef).
    void attach(T* p) {
        reset();
        m_p = p;
    }
    /// Hands the reference to the caller, who releases it.
    T* detach() { return std::exchange(m_p, nullptr); }
    /// For out-parameters: drops the present reference and lends the slot.
    T** put() {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    template <class U>
    HRESULT queryInterface(ComPtr<U>& out) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(uuidOf<U>(), out.putVoid());
    }

    HRESULT createInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        return CoCreateInstance(clsid, outer, context, uuidOf<T>(), putVoid());
    }

private:
    T* m_p = nullptr;
};

}  // namespace platform::com
