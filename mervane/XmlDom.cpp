/*
 * Parses, queries and serialises libxml2 documents, and converts between their UTF-8 and the
 * program's UTF-16 units. parseText and parseFile both go through parseWith, which hands back a
 * document only when it is well formed, has a root element and carries no DTD; otherwise the
 * result is null. Trees are owned by DocPtr, while the functions that take raw xmlDoc and xmlNode
 * pointers only borrow them.
 */
#include "mervane/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <mutex>
#include <new>

#include "mervane/ABString.h"

namespace mervane_xml {
namespace {
// XML_PARSE_HUGE lifts the parser's built-in size limits; without it a text node above the default
// limit would be refused.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// Any DTD ends the parse: with it go external subsets and entity expansion.
void refuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    // Any non-null value serves as the mark that a DTD was seen; parseWith tests it after the
    // read.
    ctxt->_private = ctxt;
    xmlStopParser(ctxt);
}

template <class Read>
DocPtr parseWith(Read read) {
    initialise();
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) return nullptr;
    // libxml2 calls this hook at the DOCTYPE declaration, before it reads the entities declared
    // inside it.
    ctxt->sax->internalSubset = refuseDtd;
    ctxt->_private = nullptr;
    DocPtr doc(read(ctxt.get()));
    // doc already owns the tree here, so a refusal also frees it.
    if (!doc || ctxt->_private != nullptr || !ctxt->wellFormed || !xmlDocGetRootElement(doc.get())) return nullptr;
    return doc;
}

void silentStructuredError(void*, xmlError*) {}
}  // namespace

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

DocPtr parseText(const std::string& text) {
    // The length goes to libxml2 as an int; a larger one would not survive the cast below.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    return parseWith([&](xmlParserCtxt* c) {
        // Naming the encoding makes it win over one declared in the text, which is already UTF-8
        // here. parseFile passes none and leaves the choice to the file.
        return xmlCtxtReadMemory(c, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions);
    });
}

DocPtr parseFile(const std::string& path) {
    return parseWith([&](xmlParserCtxt* c) { return xmlCtxtReadFile(c, path.c_str(), nullptr, kParseOptions); });
}

std::string utf8(const wchar_t* text) { return text ? ABWideToUtf8(text) : std::string(); }
std::string utf8(const std::wstring& text) { return ABWideToUtf8(text); }
std::wstring wide(const xmlChar* text) {
    return text ? ABUtf8ToWide(reinterpret_cast<const char*>(text)) : std::wstring();
}

std::string xmlContent(const std::wstring& text) {
    std::wstring clean = text;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(clean[i]) & 0xFFFF;
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < clean.size()) {
            const auto next = static_cast<std::uint32_t>(clean[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                ++i;  // a pair: one character above U+FFFF
                continue;
            }
        }
        // Valid pairs were skipped above, so a surrogate seen here is alone: D83D DE00 stays,
        // while D83D 0041 becomes FFFD 0041.
        if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF || high || low)
            clean[i] = static_cast<wchar_t>(0xFFFD);
    }
    return ABWideToUtf8(clean);
}

std::string dumpNodeUtf8(xmlDoc* doc, xmlNode* node) {
    if (!node) return {};
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    if (!buffer) throw std::bad_alloc();
    // It fails only when its buffer cannot grow; the markup would be cut short.
    if (xmlNodeDump(buffer.get(), doc, node, 0, 0) < 0) throw std::bad_alloc();
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::wstring dumpNode(xmlDoc* doc, xmlNode* node) { return ABUtf8ToWide(dumpNodeUtf8(doc, node)); }

std::wstring dumpDocumentElement(xmlDoc* doc) { return doc ? dumpNode(doc, xmlDocGetRootElement(doc)) : std::wstring(); }

std::wstring nodeText(xmlNode* node) {
    if (!node) return {};
    const std::unique_ptr<xmlChar, void (*)(xmlChar*)> content(xmlNodeGetContent(node),
                                                               [](xmlChar* text) { xmlFree(text); });
    return wide(content.get());
}

std::string qualifiedName(const xmlNode* node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    return name;
}

xmlNode* selectFirst(xmlDoc* doc, xmlNode* node, const std::string& expression) {
    if (!doc || !node || expression.empty()) return nullptr;
    xmlXPathContext* ctx = xmlXPathNewContext(doc);
    if (!ctx) throw std::bad_alloc();
    // Without a handler libxml2 would report a malformed expression on stderr.
    ctx->error = silentStructuredError;
    ctx->node = node;
    xmlXPathObject* result = xmlXPathEvalExpression(x(expression), ctx);
    xmlNode* found = nullptr;
    // An expression that yields a number, string or boolean has no node set and gives null, as
    // does an empty set.
    if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0)
        found = result->nodesetval->nodeTab[0];
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return found;
}

}  // namespace mervane_xml
