#pragma once
// Builds one XML document element by element with a stack of open elements. Names and texts are
// wide (UTF-16 units); the document is UTF-8 inside. Failures throw std::runtime_error.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mervane/Export.h"

class XMLBuilder;
class XMLParser;

/// Interface of objects with an XML form (for implementations outside the chain).
class MERVANE_API IABXML {
public:
    IABXML() = default;
    IABXML(const IABXML&) {}
    IABXML& operator=(const IABXML&) { return *this; }
    virtual ~IABXML();
    virtual void Serialize(XMLParser& parser) = 0;
    virtual void Serialize(XMLBuilder& builder) const = 0;
};

class MERVANE_API XMLBuilder {
public:
    XMLBuilder();
    ~XMLBuilder();
    XMLBuilder(const XMLBuilder&) = delete;
    XMLBuilder& operator=(const XMLBuilder&) = delete;

    /// A new element under the open one (or the document element) that becomes the open one.
    void StartNode(const wchar_t* name) const;
    void EndNode() const;
    /// As StartNode; only EndList closes it.
    void StartList(const wchar_t* name) const;
    void EndList() const;
    void WAttribute(const wchar_t* name, const std::wstring& value) const;
    /// A child element holding `text`; nothing is opened.
    void WNode(const wchar_t* name, const std::wstring& text) const;
    /// Sets the text of the open element.
    void WText(const std::wstring& text) const;
    /// A child element of data type "bin.base64" whose text is `bytes` in base64.
    void WNodeBase64(const wchar_t* name, std::span<const std::uint8_t> bytes) const;
    /// As WNodeBase64, but the text is made only when the document is written out (QXML,
    /// QXMLUtf16, Save), straight from `bytes`, which must stay alive and unchanged until then.
    void WNodeBase64View(const wchar_t* name, std::span<const std::uint8_t> bytes) const;
    /// Parses `xml` and appends its document element under the open element.
    void WNodeXML(const std::wstring& xml) const;
    /// Loads the file and appends its document element under the open element.
    void AppendXMLFile(const std::wstring& path) const;
    /// "Profile" with "XAxis" and "YAxis": the values, 6 significant digits, one blank apart.
    void WProfileNode(const std::vector<double>& x, const std::vector<double>& y) const;
    /// The document element's markup, without an XML declaration.
    std::wstring QXML() const;
    /// The same markup as UTF-16 units, written straight into the buffer that `allocate(units)`
    /// answers for the exact length (it throws when it has none); that buffer is returned. The
    /// texts of base64 views go from their bytes into it without a copy in between.
    char16_t* QXMLUtf16(const std::function<char16_t*(std::size_t units)>& allocate) const;
    /// Saves the whole document (UTF-8, with declaration).
    void Save(const std::wstring& path) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
