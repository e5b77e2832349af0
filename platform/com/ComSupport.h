#pragma once
// The COM support classes under their usual names: _com_error (a failing HRESULT as an
// exception), _bstr_t (an owning BSTR) and _variant_t (an owning VARIANT). Each owns what it
// holds and frees it when it goes; copies are deep.
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

#include <string>
#include <string_view>

/// A failing HRESULT carried as an exception. Not a std::exception, so handlers that treat
/// COM failures apart from standard ones can tell them apart.
class KESTRUM_COM_API _com_error {
public:
    explicit _com_error(HRESULT hr, std::u16string source = {}, std::u16string description = {});
    HRESULT Error() const { return m_hr; }
    /// The 16-bit code of the dispatch-error range (0x80040200..0x8004FFFF), else 0.
    WORD WCode() const { return HRESULTToWCode(m_hr); }
    /// The platform's message text for the HRESULT.
    const wchar_t* ErrorMessage() const { return m_message.c_str(); }
    std::u16string_view Source() const { return m_source; }
    std::u16string_view Description() const { return m_description; }

    static WORD HRESULTToWCode(HRESULT hr);
    static HRESULT WCodeToHRESULT(WORD wCode) { return hresultOf(0x80040200u + wCode); }

private:
    HRESULT m_hr;
    std::wstring m_message;
    std::u16string m_source;
    std::u16string m_description;
};

/// Throws _com_error(hr).
[[noreturn]] KESTRUM_COM_API void _com_issue_error(HRESULT hr);

namespace platform::com {
/// The platform's message for an HRESULT ("Unspecified error" for E_FAIL, "Unknown error
/// 0x80001234" for codes without one, "IDispatch error #n" in the dispatch-error range).
KESTRUM_COM_API std::string hresultMessage(HRESULT hr);
}  // namespace platform::com

class KESTRUM_COM_API _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& o);
    _bstr_t(_bstr_t&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    _bstr_t(const char* utf8);               // NOLINT: text converts as in the support classes
    _bstr_t(const wchar_t* wide);            // NOLINT
    _bstr_t(const char16_t* units);          // NOLINT
    explicit _bstr_t(std::u16string_view units);
    explicit _bstr_t(std::wstring_view wide);
    /// fCopy true: copies `b`; false: takes it over (the holder frees it).
    _bstr_t(BSTR b, bool fCopy);
    ~_bstr_t();
    _bstr_t& operator=(const _bstr_t& o);
    _bstr_t& operator=(_bstr_t&& o) noexcept;

    BSTR GetBSTR() const noexcept { return m_str; }
    /// Frees the present string and lends the slot to a function that fills it.
    BSTR* GetAddress();
    void Attach(BSTR b);
    BSTR Detach() noexcept;
    /// A new BSTR the caller owns (fCopy) or the held one itself.
    BSTR copy(bool fCopy = true) const;
    unsigned length() const noexcept { return SysStringLen(m_str); }
    bool operator!() const noexcept { return m_str == nullptr; }

    std::u16string_view view() const { return platform::com::bstrView(m_str); }
    std::wstring wstr() const { return platform::com::utf16ToWide(view()); }
    std::string str() const { return platform::com::utf16ToUtf8(view()); }

    _bstr_t& operator+=(const _bstr_t& o);
    friend bool operator==(const _bstr_t& a, const _bstr_t& b) { return a.view() == b.view(); }

private:
    BSTR m_str = nullptr;
};

class KESTRUM_COM_API _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& v);  // NOLINT: copies
    _variant_t(const _variant_t& v);
    _variant_t(_variant_t&& v) noexcept;
    _variant_t(SHORT v);           // NOLINT: the support class converts from each value type
    _variant_t(LONG v);            // NOLINT
    _variant_t(FLOAT v);           // NOLINT
    _variant_t(DOUBLE v);          // NOLINT
    _variant_t(bool v);            // NOLINT
    _variant_t(BYTE v);            // NOLINT
    _variant_t(const _bstr_t& v);  // NOLINT
    _variant_t(const char* v);     // NOLINT
    _variant_t(const wchar_t* v);  // NOLINT
    ~_variant_t();
    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(_variant_t&& v) noexcept;

    void Clear();
    /// Converts in place (or from `src`); a refused conversion throws _com_error.
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
    void Attach(VARIANT& v);
    VARIANT Detach();
    VARIANT* GetAddress();

    /// Conversions that throw _com_error when the value cannot become the type.
    explicit operator LONG() const;
    explicit operator DOUBLE() const;
    explicit operator FLOAT() const;
    explicit operator bool() const;
    explicit operator _bstr_t() const;
};
