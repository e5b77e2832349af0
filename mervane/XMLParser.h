#pragma once
// Walks one parsed XML document with a stack of current elements, descending by name and
// stepping through lists of child elements by index. Documents are parsed with no network
// access, no external entities and no DTD; text nodes may be large (base64 answers).
#include <memory>
#include <string>
#include <vector>

#include "mervane/Export.h"

class MERVANE_API XMLParser {
public:
    XMLParser();
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    /// Empties the stack and parses `xml`; false (and an empty document) when it does not parse.
    bool LoadXML(const std::wstring& xml) const;
    bool LoadFile(const std::wstring& path) const;
    /// Enters the element `name`: the document element, the list's current item, or the first
    /// child element `name` selects. False (stack unchanged) when absent or named otherwise.
    bool StartNode(const wchar_t* name) const;
    void EndNode() const;
    /// Enters an element as a list of its child elements; `count` gets their number.
    bool StartList(const wchar_t* name, int& count) const;
    void EndList() const;
    /// Moves the current list on to its next item without entering it, for an item a reader
    /// cannot enter (another name), which would otherwise hold the list at that item for good.
    /// False when no list is current or its items are used up.
    bool SkipItem() const;
    /// False, `value` unchanged, when the current element has no such attribute.
    bool QAttribute(const wchar_t* name, std::wstring& value) const;
    /// Text of the first element that `name` (a relative path such as "a/b") selects.
    bool QNode(const wchar_t* name, std::wstring& text) const;
    /// Text of the current element and all its descendants.
    std::wstring QText() const;
    std::wstring QNodeXML() const;
    /// The document element's markup, without an XML declaration.
    std::wstring QXML() const;
    bool QProfileNode(std::vector<double>& x, std::vector<double>& y) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
