/*
 * Reads a libxml2 document through a stack of entered elements. Queries answer for the element on
 * top, and entering or leaving moves that top; a list entry also keeps an index, so repeated
 * StartNode and EndNode calls walk its items in order. A document has to be loaded first, and the
 * stack's pointers belong to it.
 */
#include "mervane/XMLParser.h"

#include <libxml/tree.h>

#include <locale>
#include <sstream>
#include <stdexcept>

#include "mervane/ABString.h"
#include "mervane/XmlDom.h"

using namespace mervane_xml;

struct XMLParser::State {
    struct Entry {
        bool isList;
        xmlNode* element;
        std::vector<xmlNode*> items;  // child elements, lists only
        std::int32_t index = 0;
    };
    DocPtr doc;
    std::vector<Entry> stack;

    const Entry& top() const {
        if (stack.empty()) throw std::runtime_error("No XML node is current.");
        return stack.back();
    }

    // The element StartNode and StartList enter, or null.
    xmlNode* find(const wchar_t* name) const {
        const std::string n = utf8(name);
        xmlNode* candidate = nullptr;
        if (stack.empty()) {
            candidate = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        } else if (stack.back().isList) {
            const Entry& list = stack.back();
            // Past the last item no candidate is set, so entering fails and a reading loop can
            // end.
            if (list.index >= 0 && static_cast<std::size_t>(list.index) < list.items.size())
                candidate = list.items[static_cast<std::size_t>(list.index)];
        } else {
            candidate = selectFirst(doc.get(), stack.back().element, n);
        }
        // The name must match exactly, prefix included. A path such as "a/b" can serve QNode, but
        // here the selected element's name "b" differs from the path and the answer is null.
        if (!candidate || candidate->type != XML_ELEMENT_NODE || qualifiedName(candidate) != n) return nullptr;
        return candidate;
    }

    void leave(bool asList) {
        if (stack.empty()) throw std::runtime_error("No XML node is current.");
        // Checked before the pop, so a mismatched end leaves the stack as it was.
        if (stack.back().isList != asList)
            throw std::runtime_error(asList ? "Can't end node with EndList." : "Can't end list with EndNode.");
        stack.pop_back();
        // Leaving a list item moves its list on to the next item.
        if (!stack.empty() && stack.back().isList) ++stack.back().index;
    }

    bool load(DocPtr parsed) {
        // The entries point into the old document, so they go before it is freed.
        stack.clear();
        doc = std::move(parsed);
        return doc != nullptr;
    }
};

XMLParser::XMLParser() : m_state(std::make_unique<State>()) { initialise(); }
XMLParser::~XMLParser() = default;

bool XMLParser::LoadXML(const std::wstring& xml) const { return m_state->load(parseText(utf8(xml))); }
bool XMLParser::LoadFile(const std::wstring& path) const { return m_state->load(parseFile(ABNativePath(path))); }

bool XMLParser::StartNode(const wchar_t* name) const {
    xmlNode* element = m_state->find(name);
    if (!element) return false;
    m_state->stack.push_back({false, element, {}, 0});
    return true;
}

bool XMLParser::StartList(const wchar_t* name, int& count) const {
    xmlNode* element = m_state->find(name);
    if (!element) return false;
    State::Entry entry {true, element, {}, 0};
    // Text and comments between the elements are left out, so indentation does not count as an
    // item.
    for (xmlNode* c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) entry.items.push_back(c);
    count = static_cast<int>(entry.items.size());
    m_state->stack.push_back(std::move(entry));
    return true;
}

void XMLParser::EndNode() const { m_state->leave(false); }
void XMLParser::EndList() const { m_state->leave(true); }

bool XMLParser::SkipItem() const {
    if (m_state->stack.empty() || !m_state->stack.back().isList) return false;
    State::Entry& list = m_state->stack.back();
    if (list.index < 0 || static_cast<std::size_t>(list.index) >= list.items.size()) return false;
    // Take the items a, x and b: leaving a sets the index to 1, a reader that does not know x
    // cannot enter it, and this step to 2 makes b reachable.
    ++list.index;
    return true;
}

bool XMLParser::QAttribute(const wchar_t* name, std::wstring& value) const {
    const std::string n = utf8(name);
    for (xmlAttr* a = m_state->top().element->properties; a; a = a->next) {
        std::string qn = reinterpret_cast<const char*>(a->name);
        // Names are compared as written, so the type attribute that XMLBuilder sets is found as
        // "dt:dt", not as "dt". The namespace's own name plays no part.
        if (a->ns && a->ns->prefix) qn = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + qn;
        if (qn != n) continue;
        xmlChar* v = xmlNodeListGetString(m_state->doc.get(), a->children, 1);
        value = wide(v);
        // libxml2 allocated this string, so xmlFree has to release it.
        xmlFree(v);
        return true;
    }
    return false;
}

bool XMLParser::QNode(const wchar_t* name, std::wstring& text) const {
    // With nothing current top() throws, whereas a missing element gives false and leaves the text
    // alone.
    xmlNode* node = selectFirst(m_state->doc.get(), m_state->top().element, utf8(name));
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    text = nodeText(node);
    return true;
}

std::wstring XMLParser::QText() const { return nodeText(m_state->top().element); }
std::wstring XMLParser::QNodeXML() const { return dumpNode(m_state->doc.get(), m_state->top().element); }
std::wstring XMLParser::QXML() const { return dumpDocumentElement(m_state->doc.get()); }

namespace {
// Numbers separated by white space, up to the first text that is not one (C locale).
std::vector<double> readNumbers(const std::wstring& text) {
    std::istringstream in(ABWideToUtf8(text));
    // The decimal sign is a point and there is no digit grouping, so "1,5 2" yields just 1.
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v = 0;
    while (in >> v) values.push_back(v);
    return values;
}
}  // namespace

bool XMLParser::QProfileNode(std::vector<double>& x, std::vector<double>& y) const {
    if (!StartNode(L"Profile")) return false;
    std::wstring xs, ys;
    const bool haveX = QNode(L"XAxis", xs);
    const bool haveY = QNode(L"YAxis", ys);
    // Left before the results are checked, so the stack is balanced even when an axis is missing;
    // x and y then keep their values.
    EndNode();
    if (!haveX || !haveY) return false;
    x = readNumbers(xs);
    y = readNumbers(ys);
    return true;
}
