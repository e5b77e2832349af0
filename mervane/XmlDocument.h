#pragma once
// A read-only view of a parsed XML document for readers that walk it element by element: the
// first child element of a name, the child elements of a name in document order, the joined text
// of an element and its descendants, and attributes that are absent rather than empty. Texts are
// wide (one UTF-16 unit a wchar_t); names are UTF-8. The text is parsed as XMLParser parses it: no
// network, no DTD, text nodes of any size.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mervane/Export.h"

class MERVANE_API XmlElement {
public:
    /// No element.
    XmlElement() = default;
    explicit operator bool() const { return m_node != nullptr; }

    /// The first child element of that name; none when there is no such child (or no element).
    XmlElement FirstChild(const char* name) const;
    /// Every child element of that name, in document order.
    std::vector<XmlElement> Children(const char* name) const;
    /// The text of the element and all its descendants, joined; empty for no element.
    std::wstring Text() const;
    /// The same text as UTF-8, as the document holds it (no conversion: for large texts).
    std::string TextUtf8() const;
    /// The attribute's value; nothing when the element has no such attribute (or is none).
    std::optional<std::wstring> Attribute(const char* name) const;

private:
    friend class XmlDocument;
    explicit XmlElement(void* node) : m_node(node) {}
    void* m_node = nullptr;  // an element of the document that made it, which must outlive it
};

class MERVANE_API XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    /// Replaces the document by the text's. False, and no document element, when the text does not
    /// parse (an empty text among them).
    bool Load(const std::string& utf8);
    /// The document element; none before a text parsed.
    XmlElement Root() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
