/*
 * Walks a parsed XML tree through small handles over libxml2 nodes. Load hands the text to the
 * shared parser and keeps the tree in State, Root gives the handle of its top element, and
 * FirstChild and Children step down from there. An empty handle answers with empty results, so
 * lookups can be chained without a check at each step.
 */
#include "mervane/XmlDocument.h"

#include <cstring>

#include "mervane/XmlDom.h"

namespace {

xmlNode* node(void* p) { return static_cast<xmlNode*>(p); }

bool isElementNamed(const xmlNode* n, const char* name) {
    // libxml2 keeps a namespace prefix apart from the name, so an element a:Item matches "Item".
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

}  // namespace

XmlElement XmlElement::FirstChild(const char* name) const {
    if (!m_node) return XmlElement();
    for (xmlNode* c = node(m_node)->children; c; c = c->next)
        if (isElementNamed(c, name)) return XmlElement(c);
    return XmlElement();
}

std::vector<XmlElement> XmlElement::Children(const char* name) const {
    std::vector<XmlElement> found;
    if (!m_node) return found;
    for (xmlNode* c = node(m_node)->children; c; c = c->next)
        if (isElementNamed(c, name)) found.push_back(XmlElement(c));
    return found;
}

std::wstring XmlElement::Text() const { return m_node ? mervane_xml::nodeText(node(m_node)) : std::wstring(); }

std::string XmlElement::TextUtf8() const {
    if (!m_node) return {};
    // An element holding one text: that text, copied once.
    const xmlNode* only = node(m_node)->children;
    // Mixed or nested content, or a CDATA section, takes the general path below.
    if (only && !only->next && only->type == XML_TEXT_NODE)
        return only->content ? reinterpret_cast<const char*>(only->content) : "";
    xmlChar* content = xmlNodeGetContent(node(m_node));
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::optional<std::wstring> XmlElement::Attribute(const char* name) const {
    if (!m_node) return std::nullopt;
    // An attribute that is present but empty gives an empty text, not nullopt.
    xmlChar* value = xmlGetNoNsProp(node(m_node), reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::wstring text = mervane_xml::wide(value);
    xmlFree(value);
    return text;
}

struct XmlDocument::State {
    mervane_xml::DocPtr doc;
};

XmlDocument::XmlDocument() : m_state(std::make_unique<State>()) { mervane_xml::initialise(); }

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Load(const std::string& utf8) {
    // The assignment frees the previous tree even when the new text is refused, so handles taken
    // before this call dangle.
    m_state->doc = utf8.empty() ? nullptr : mervane_xml::parseText(utf8);
    return Root().operator bool();
}

XmlElement XmlDocument::Root() const {
    if (!m_state->doc) return XmlElement();
    xmlNode* root = xmlDocGetRootElement(m_state->doc.get());
    return root ? XmlElement(root) : XmlElement();
}
