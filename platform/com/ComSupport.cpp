/*
 * Turns HRESULTs into text and exceptions, and manages the ownership of BSTRs and VARIANTs. Failed
 * allocations go through checked and failed VARIANT calls through check, both of which throw by
 * way of _com_issue_error; destructors and noexcept moves ignore the result of VariantClear
 * instead. The exception takes its message from hresultMessage when it is built. Copying
 * duplicates the content, while moving, Attach and Detach hand over the pointer or the raw VARIANT
 * and empty the giving side where it is an object of these types.
 */
#include "platform/com/ComSupport.h"

#include "platform/Text.h"

#include <cstring>
#include <utility>

namespace platform::com {

std::string hresultMessage(HRESULT hr) {
    struct Entry {
        HRESULT hr;
        const char* text;
    };
    static constexpr Entry kMessages[] = {
        {S_OK, "The operation completed successfully."},
        {S_FALSE, "Incorrect function."},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_ACCESSDENIED, "Access is denied."},
        {E_HANDLE, "The handle is invalid."},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {HRESULT_MOD_NOT_FOUND, "The specified module could not be found."},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
        {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
        {REGDB_E_READREGDB, "Could not read key from registry"},
        {REGDB_E_WRITEREGDB, "Could not write key to registry"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {CO_E_DLLNOTFOUND, "DLL for class not found"},
        {CO_E_ERRORINDLL, "Error in the DLL"},
        {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
        {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_PARAMNOTFOUND, "Parameter not found."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_BADVARTYPE, "Bad variable type."},
        {DISP_E_EXCEPTION, "Exception occurred."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_ARRAYISLOCKED, "Memory is locked."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {TYPE_E_ELEMENTNOTFOUND, "Element not found."},
    };
    for (const Entry& e : kMessages)
        if (e.hr == hr) return e.text;
    // Reached when the table has no entry. 0x80040205 gives code 5 and "IDispatch error #5";
    // 0x80040200 gives code 0, which counts as no code, and so ends as "Unknown error 0x80040200".
    if (const WORD w = _com_error::HRESULTToWCode(hr)) return cformat("IDispatch error #%u", static_cast<unsigned>(w));
    return cformat("Unknown error 0x%0X", static_cast<unsigned>(hr));
}

}  // namespace platform::com

_com_error::_com_error(HRESULT hr, std::u16string source, std::u16string description)
    : m_hr(hr), m_source(std::move(source)), m_description(std::move(description)) {
    const std::string text = platform::com::hresultMessage(hr);
    m_message.assign(text.begin(), text.end());  // the messages are ASCII
}

WORD _com_error::HRESULTToWCode(HRESULT hr) {
    const auto u = static_cast<std::uint32_t>(hr);
    // The comparison is unsigned because failing HRESULTs are negative. The top of the range,
    // 0x8004FFFF, gives 0xFDFF, so the result always fits a WORD.
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

namespace {
BSTR checked(BSTR b, bool wanted) {
    if (wanted && !b) _com_issue_error(E_OUTOFMEMORY);
    return b;
}
// Copies by byte length, not up to a terminator, so embedded nulls and an odd byte count survive.
// Null stays null and is not an allocation failure.
BSTR duplicate(BSTR b) {
    if (!b) return nullptr;
    return checked(SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b)), true);
}
}  // namespace

_bstr_t::_bstr_t(const _bstr_t& o) : m_str(duplicate(o.m_str)) {}
_bstr_t::_bstr_t(const char* utf8) : m_str(utf8 ? checked(platform::com::allocBstrUtf8(utf8), true) : nullptr) {}
_bstr_t::_bstr_t(const wchar_t* wide) : m_str(wide ? checked(platform::com::allocBstrWide(wide), true) : nullptr) {}
_bstr_t::_bstr_t(const char16_t* units) : m_str(units ? checked(SysAllocString(units), true) : nullptr) {}
_bstr_t::_bstr_t(std::u16string_view units) : m_str(checked(platform::com::allocBstr(units), true)) {}
_bstr_t::_bstr_t(std::wstring_view wide) : m_str(checked(platform::com::allocBstrWide(wide), true)) {}
// With fCopy false the destructor will free `b`, so the caller must not free it as well.
_bstr_t::_bstr_t(BSTR b, bool fCopy) : m_str(fCopy ? duplicate(b) : b) {}
_bstr_t::~_bstr_t() { SysFreeString(m_str); }

_bstr_t& _bstr_t::operator=(const _bstr_t& o) {
    if (this != &o) {
        // Duplicated before the old string is freed: if the allocation throws, this object keeps
        // its value.
        BSTR fresh = duplicate(o.m_str);
        SysFreeString(m_str);
        m_str = fresh;
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& o) noexcept {
    if (this != &o) {
        SysFreeString(m_str);
        m_str = std::exchange(o.m_str, nullptr);
    }
    return *this;
}

BSTR* _bstr_t::GetAddress() {
    // Frees first because the function that fills the slot overwrites the pointer, which would
    // leak the old string.
    SysFreeString(m_str);
    m_str = nullptr;
    return &m_str;
}

void _bstr_t::Attach(BSTR b) {
    // Attaching the string already held must do nothing, or the next line would free it and leave
    // a dangling pointer.
    if (b == m_str) return;
    SysFreeString(m_str);
    m_str = b;
}

BSTR _bstr_t::Detach() noexcept { return std::exchange(m_str, nullptr); }

// Without fCopy the result still belongs to this object and is valid only until the string is
// replaced or freed.
BSTR _bstr_t::copy(bool fCopy) const { return fCopy ? duplicate(m_str) : m_str; }

_bstr_t& _bstr_t::operator+=(const _bstr_t& o) {
    // The joined text is built completely before the assignment frees the old string, so appending
    // a string to itself works.
    std::u16string joined(view());
    joined += o.view();
    *this = _bstr_t(std::u16string_view(joined));
    return *this;
}

namespace {
void check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}
}  // namespace

_variant_t::_variant_t(const VARIANT& v) {
    // VariantCopy clears its destination first, so the fields must hold a valid empty VARIANT and
    // not indeterminate bytes.
    VariantInit(this);
    check(VariantCopy(this, &v));
}
_variant_t::_variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}
_variant_t::_variant_t(_variant_t&& v) noexcept {
    // Takes the raw fields, including any pointer. VariantInit then marks the source empty without
    // freeing, so the content has one owner.
    static_cast<VARIANT&>(*this) = v;
    VariantInit(&v);
}
_variant_t::_variant_t(SHORT v) { VariantInit(this); vt = VT_I2; iVal = v; }
_variant_t::_variant_t(LONG v) { VariantInit(this); vt = VT_I4; lVal = v; }
_variant_t::_variant_t(FLOAT v) { VariantInit(this); vt = VT_R4; fltVal = v; }
_variant_t::_variant_t(DOUBLE v) { VariantInit(this); vt = VT_R8; dblVal = v; }
_variant_t::_variant_t(bool v) { VariantInit(this); vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
_variant_t::_variant_t(BYTE v) { VariantInit(this); vt = VT_UI1; bVal = v; }
_variant_t::_variant_t(const _bstr_t& v) {
    VariantInit(this);
    // A null string, also one from a null char or wchar_t pointer, becomes VT_BSTR with a null
    // pointer and not VT_EMPTY.
    bstrVal = v.copy();
    vt = VT_BSTR;
}
_variant_t::_variant_t(const char* v) : _variant_t(_bstr_t(v)) {}
_variant_t::_variant_t(const wchar_t* v) : _variant_t(_bstr_t(v)) {}
_variant_t::~_variant_t() { VariantClear(this); }

_variant_t& _variant_t::operator=(const _variant_t& v) {
    check(VariantCopy(this, &v));
    return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& v) noexcept {
    if (this != &v) {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = v;
        VariantInit(&v);
    }
    return *this;
}

void _variant_t::Clear() { check(VariantClear(this)); }

void _variant_t::ChangeType(VARTYPE type, const _variant_t* src) {
    check(VariantChangeType(this, src ? src : this, 0, type));
}

void _variant_t::Attach(VARIANT& v) {
    // May throw; nothing has been taken from `v` by then, so it still belongs to the caller.
    Clear();
    static_cast<VARIANT&>(*this) = v;
    VariantInit(&v);
}

VARIANT _variant_t::Detach() {
    // A plain field copy without a destructor: the caller must release it with VariantClear or
    // give it to Attach.
    VARIANT v = *this;
    VariantInit(this);
    return v;
}

VARIANT* _variant_t::GetAddress() {
    Clear();
    return this;
}

namespace {
// Converts into a separate variant, so the const source keeps its type and value; a refused
// conversion throws.
_variant_t converted(const _variant_t& v, VARTYPE type) {
    _variant_t out;
    check(VariantChangeType(&out, &v, 0, type));
    return out;
}
}  // namespace

_variant_t::operator LONG() const { return vt == VT_I4 ? lVal : converted(*this, VT_I4).lVal; }
_variant_t::operator DOUBLE() const { return vt == VT_R8 ? dblVal : converted(*this, VT_R8).dblVal; }
_variant_t::operator FLOAT() const { return vt == VT_R4 ? fltVal : converted(*this, VT_R4).fltVal; }
// VARIANT_TRUE is -1, so truth is tested as non-zero and not as equal to 1.
_variant_t::operator bool() const { return (vt == VT_BOOL ? boolVal : converted(*this, VT_BOOL).boolVal) != 0; }
_variant_t::operator _bstr_t() const {
    if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
    _variant_t s = converted(*this, VT_BSTR);
    // Must copy, since `s` frees its own string on return.
    return _bstr_t(s.bstrVal, true);
}
