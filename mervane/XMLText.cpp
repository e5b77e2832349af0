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
#include <sstream>
#include <stdexcept>

#include "mervane/ABString.h"
#include "mervane/XmlDom.h"

using namespace mervane_xml;

std::wstring ToWStr(const long long& time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local {};
    if (!::localtime_r(&t, &local)) throw std::runtime_error("Error getting _localtime64_s");
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
    return ABUtf8ToWide(buffer);
}

void FromWStr(const std::wstring& text, long long& time) {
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
    local.tm_isdst = -1;
    time = static_cast<long long>(std::mktime(&local));
}

std::wstring ToWStr(const bool& value) { return value ? L"True" : L"False"; }

void FromWStr(const std::wstring& text, bool& value) {
    static const std::wstring kTrue = L"true";
    value = text.size() == kTrue.size();
    for (std::size_t i = 0; value && i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
        value = c == kTrue[i];
    }
}

void FromWStr(const std::wstring& text, std::wstring& value) { value = text; }

namespace {
template <class Format>
std::wstring joined(const std::vector<double>& values, Format format) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    format(out);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << ' ';
        out << values[i];
    }
    return ABUtf8ToWide(out.str());
}
}  // namespace

std::wstring ToWStrWithReqdPrec(const std::vector<double>& values) {
    return joined(values, [](std::ostream& o) { o.precision(9); });
}

std::wstring ToWStrWithReqdDecPrec(const std::vector<double>& values) {
    return joined(values, [](std::ostream& o) { o << std::fixed; o.precision(6); });
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One encoder for wide and narrow texts, written in place into a string sized once.
template <class String>
String encodeBase64(std::span<const std::uint8_t> bytes) {
    String out((bytes.size() + 2) / 3 * 4, '=');
    std::size_t i = 0, o = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out[o++] = kBase64[v >> 18];
        out[o++] = kBase64[(v >> 12) & 63];
        out[o++] = kBase64[(v >> 6) & 63];
        out[o++] = kBase64[v & 63];
    }
    if (const std::size_t left = bytes.size() - i) {
        const std::uint32_t v = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        out[o++] = kBase64[v >> 18];
        out[o++] = kBase64[(v >> 12) & 63];
        if (left == 2) out[o] = kBase64[(v >> 6) & 63];   // the rest stays '='
    }
    return out;
}

}  // namespace

std::wstring Base64Encode(std::span<const std::uint8_t> bytes) { return encodeBase64<std::wstring>(bytes); }

std::string Base64EncodeAscii(std::span<const std::uint8_t> bytes) { return encodeBase64<std::string>(bytes); }

namespace {

// The value of each base64 character; -1 for any other code (a non-ASCII one among them).
struct Base64Values {
    std::int8_t value[128];
    constexpr Base64Values() : value {} {
        for (int c = 0; c < 128; ++c) value[c] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
    }
};
constexpr Base64Values kBase64Values;

// One decoder for wide and UTF-8 texts: white space ignored, every other character must be of the
// alphabet, padding only at the end and only as much as the last group lacks. Whole groups of four
// alphabet characters are taken at once; anything else goes character by character.
template <class Char>
bool decodeBase64(std::basic_string_view<Char> text, std::vector<std::uint8_t>& bytes) {
    const auto valueOf = [](Char ch) -> int {
        const std::uint32_t c = sizeof(Char) == 1 ? static_cast<unsigned char>(ch) : static_cast<std::uint32_t>(ch);
        return c < 128 ? kBase64Values.value[c] : -1;
    };
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t n = 0;
    std::uint32_t acc = 0;
    int have = 0;
    int padding = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size) {
        if (have == 0 && padding == 0) {
            for (; i + 4 <= size; i += 4) {
                const int a = valueOf(text[i]), b = valueOf(text[i + 1]), c = valueOf(text[i + 2]),
                          d = valueOf(text[i + 3]);
                if ((a | b | c | d) < 0) break;
                const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
                out[n++] = static_cast<std::uint8_t>(v >> 16);
                out[n++] = static_cast<std::uint8_t>(v >> 8);
                out[n++] = static_cast<std::uint8_t>(v);
            }
            if (i == size) break;
        }
        const Char c = text[i++];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = valueOf(c);
        if (v < 0 || padding) return false;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            out[n++] = static_cast<std::uint8_t>(acc >> 16);
            out[n++] = static_cast<std::uint8_t>(acc >> 8);
            out[n++] = static_cast<std::uint8_t>(acc);
            acc = 0;
            have = 0;
        }
    }
    if (have == 1 || padding > 2 || (padding && have + padding != 4)) return false;
    if (have == 2) out[n++] = static_cast<std::uint8_t>(acc >> 4);
    if (have == 3) {
        out[n++] = static_cast<std::uint8_t>(acc >> 10);
        out[n++] = static_cast<std::uint8_t>(acc >> 2);
    }
    out.resize(n);
    bytes = std::move(out);
    return true;
}

}  // namespace

bool Base64Decode(const std::wstring& text, std::vector<std::uint8_t>& bytes) {
    return decodeBase64(std::wstring_view(text), bytes);
}

bool Base64Decode(std::string_view utf8, std::vector<std::uint8_t>& bytes) { return decodeBase64(utf8, bytes); }

std::wstring RemoveVScrollXSL(const std::wstring& xsl) {
    static const std::wstring kScroll = L"; overflow-y: scroll";
    std::wstring copy = xsl;
    if (const auto at = copy.find(kScroll); at != std::wstring::npos) copy.erase(at, kScroll.size());
    return copy;
}

namespace {
// Messages of libxslt and libxml2 while this thread transforms.
thread_local std::string* t_messages = nullptr;

void collectMessage(void*, const char* format, ...) {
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
        t_messages = nullptr;
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
};

std::wstring pageError(const std::string& description) {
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
        if (!sheet) {
            result = pageError(messages.text);
            return false;
        }
        sheetDoc.release();
        std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
        std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(sheet.get(), source.get()));
        if (!prefs || !ctxt) throw std::bad_alloc();
        for (const auto option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                  XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
        xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get());
        const DocPtr output(xsltApplyStylesheetUser(sheet.get(), source.get(), nullptr, nullptr, nullptr, ctxt.get()));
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
        result = ABUtf8ToWide(std::string_view(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const xmlChar*>("")),
                                               static_cast<std::size_t>(length)));
        xmlFree(text);
        return true;
    } catch (const std::exception& e) {
        result = pageError(e.what());
        return false;
    }
}
