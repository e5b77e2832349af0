/*
 * Converts times, flags, number lists and base64 between wide text and values, and turns XML into
 * a page with an XSLT style sheet. TransformXML parses both inputs, compiles the sheet, runs it
 * with file and network access forbidden, and hands back either the output or an error text in the
 * same string. Messages of the libraries reach that text through a buffer that the thread points
 * to for the length of one transformation.
 */
#include "mervane/XMLText.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <libxslt/documents.h>

#include <boost/lexical_cast.hpp>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <locale>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>

#include "mervane/ABString.h"
#include "mervane/Base64Decode.h"
#include "mervane/XmlDom.h"

using namespace mervane_xml;

std::wstring ToWStr(const long long& time) {
    const std::time_t t = static_cast<std::time_t>(time);
    // The text depends on the machine's time zone. In UTC, 0 gives "01/01/1970 00:00:00", the 19
    // characters that FromWStr expects.
    std::tm local {};
    if (!::localtime_r(&t, &local)) throw std::runtime_error("Error getting _localtime64_s");
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
    return ABUtf8ToWide(buffer);
}

void FromWStr(const std::wstring& text, long long& time) {
    // Length and separators are checked first, so the substr calls below stay inside the text. A
    // field that is not a number makes lexical_cast throw.
    if (text.size() != 19 || text[2] != L'/' || text[5] != L'/' || text[10] != L' ' || text[13] != L':' ||
        text[16] != L':')
        throw std::runtime_error("Invalid time string.");
    const auto field = [&](std::size_t at, std::size_t n) { return boost::lexical_cast<int>(text.substr(at, n)); };
    std::tm local {};
    local.tm_mon = field(0, 2) - 1;
    local.tm_mday = field(3, 2);
    local.tm_year = field(6, 4) - 1900;
    local.tm_hour = field(11, 2);
    local.tm_min = field(14, 2);
    local.tm_sec = field(17, 2);
    // With -1, mktime itself decides whether daylight saving time applies. It also carries days
    // beyond the month's end: 02/30/2023 becomes March 2.
    local.tm_isdst = -1;
    time = static_cast<long long>(std::mktime(&local));
}

std::wstring ToWStr(const bool& value) { return value ? L"True" : L"False"; }

void FromWStr(const std::wstring& text, bool& value) {
    static const std::wstring kTrue = L"true";
    // The length test comes first and keeps kTrue[i] in range. Case is folded for ASCII letters
    // only: "TRUE" gives true, while "1" or an empty text gives false without an error.
    value = text.size() == kTrue.size();
    for (std::size_t i = 0; value && i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
        value = c == kTrue[i];
    }
}

void FromWStr(const std::wstring& text, std::wstring& value) { value = text; }

namespace {
// The callback sets the number format once, before the first value, and it stays in force for the
// rest.
template <class Format>
std::wstring joined(const std::vector<double>& values, Format format) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    format(out);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << ' ';
        out << values[i];
    }
    if (!out) throw std::bad_alloc();  // a string stream out of memory keeps a cut text
    return ABUtf8ToWide(out.str());
}
}  // namespace

std::wstring ToWStrWithReqdPrec(const std::vector<double>& values) {
    // Nine significant digits: 0.1234567891 becomes 0.123456789.
    return joined(values, [](std::ostream& o) { o.precision(9); });
}

std::wstring ToWStrWithReqdDecPrec(const std::vector<double>& values) {
    // Six digits after the point whatever the size: 1.5 becomes 1.500000 and 0.0000001 becomes
    // 0.000000.
    return joined(values, [](std::ostream& o) { o << std::fixed; o.precision(6); });
}

namespace {
// Values follow the standard base64 alphabet, so 'b' gives 27. The padding sign '=' and white
// space get -1, like other characters outside it.
int base64Value(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return c - L'A';
    if (c >= L'a' && c <= L'z') return c - L'a' + 26;
    if (c >= L'0' && c <= L'9') return c - L'0' + 52;
    if (c == L'+') return 62;
    if (c == L'/') return 63;
    return -1;
}
}  // namespace

bool Base64Decode(const std::wstring& text, std::vector<std::uint8_t>& bytes) {
    return mervane_base64::decode(std::wstring_view(text), bytes, base64Value);
}

bool Base64Decode(std::string_view utf8, std::vector<std::uint8_t>& bytes) {
    // The cast matters where char is signed: a byte above 127 would otherwise give a negative
    // index.
    return mervane_base64::decode(utf8, bytes,
                                  [](char c) { return mervane_base64::kAsciiValues.value[static_cast<unsigned char>(c)]; });
}

std::wstring RemoveVScrollXSL(const std::wstring& xsl) {
    static const std::wstring kScroll = L"; overflow-y: scroll";
    std::wstring copy = xsl;
    // Removes the first match only; a sheet without that exact text comes back unchanged.
    if (const auto at = copy.find(kScroll); at != std::wstring::npos) copy.erase(at, kScroll.size());
    return copy;
}

namespace {
// Messages of libxslt and libxml2 while this thread transforms.
thread_local std::string* t_messages = nullptr;

void collectMessage(void*, const char* format, ...) {
    // Outside a MessageScope the message is dropped. Inside one, vsnprintf cuts it to 1023
    // characters.
    if (!t_messages) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    t_messages->append(buffer);
}

// A style sheet may not pull in other documents (xsl:include, xsl:import, document()).
xmlDocPtr refuseLoading(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) { return nullptr; }

void initialiseXslt() {
    static std::once_flag once;
    // The loader and the error function are process-wide settings of libxslt, so they are
    // installed once; the thread-local pointer then keeps the messages of different threads apart.
    std::call_once(once, [] {
        initialise();
        xsltSetLoaderFunc(refuseLoading);
        xsltSetGenericErrorFunc(nullptr, collectMessage);
    });
}

struct StylesheetFree {
    void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct ContextFree {
    void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};

struct MessageScope {
    std::string text;
    explicit MessageScope() {
        t_messages = &text;
        xmlSetGenericErrorFunc(nullptr, collectMessage);
    }
    ~MessageScope() {
        // The buffer dies with this object, so the pointer must go too. Scopes must not nest on
        // one thread, since the inner one's end would stop the outer one's collecting.
        t_messages = nullptr;
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
};

std::wstring pageError(const std::string& description) {
    // Trailing line breaks of collected messages are trimmed, and a failure that left no message
    // gets a fixed wording.
    std::string d = description;
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    return L"Unable to create HTML page!\r\n\r\n" + ABUtf8ToWide(d.empty() ? "the transformation failed" : d);
}
}  // namespace

bool TransformXML(const std::wstring& xml, const std::wstring& xsl, std::wstring& result, bool removeVScroll) {
    try {
        initialiseXslt();
        MessageScope messages;
        const DocPtr source = parseText(ABWideToUtf8(xml));
        if (!source) {
            result = L"Error loading XML data!";
            return false;
        }
        DocPtr sheetDoc = parseText(ABWideToUtf8(removeVScroll ? RemoveVScrollXSL(xsl) : xsl));
        if (!sheetDoc) {
            result = L"Error loading Style Sheet data!";
            return false;
        }
        // The compiled style sheet owns its document from here on.
        std::unique_ptr<xsltStylesheet, StylesheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
        // On failure sheetDoc still owns the tree and frees it. The release below must wait for
        // success, and without it the tree would be freed twice.
        if (!sheet) {
            result = pageError(messages.text);
            return false;
        }
        sheetDoc.release();
        // Declaration order matters: the context is destroyed before the preferences and the sheet
        // that it points to.
        std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
        std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(sheet.get(), source.get()));
        if (!prefs || !ctxt) throw std::bad_alloc();
        for (const auto option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                  XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
        xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get());
        const DocPtr output(xsltApplyStylesheetUser(sheet.get(), source.get(), nullptr, nullptr, nullptr, ctxt.get()));
        // An output tree alone does not prove success: a sheet that ends itself with a terminating
        // xsl:message can leave one and sets the stopped state.
        if (!output || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
            result = pageError(messages.text);
            return false;
        }
        xmlChar* text = nullptr;
        int length = 0;
        if (xsltSaveResultToString(&text, &length, output.get(), sheet.get()) < 0) {
            xmlFree(text);
            result = pageError(messages.text);
            return false;
        }
        // Empty output can leave the pointer null, hence the fallback to an empty string.
        result = ABUtf8ToWide(std::string_view(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const xmlChar*>("")),
                                               static_cast<std::size_t>(length)));
        xmlFree(text);
        return true;
    } catch (const std::exception& e) {
        // The MessageScope has ended by now, so the text comes from the exception alone.
        result = pageError(e.what());
        return false;
    }
}
