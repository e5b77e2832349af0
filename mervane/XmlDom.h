#pragma once
// Internal to Mervane: the libxml2 document shared by the builder, the parser and the
// transformation. Not an exported header.
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace mervane_xml {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

/// Parses text (or a file) with no network, no DTD (a document with one is refused, as our
/// documents never carry one and it is the door to entity expansion) and large text nodes.
DocPtr parseText(const std::string& utf8);
DocPtr parseFile(const std::string& path);

/// libxml2 set up once per process.
void initialise();

std::string utf8(const wchar_t* text);
std::string utf8(const std::wstring& text);
std::wstring wide(const xmlChar* text);
/// Text or attribute content as UTF-8, with characters XML 1.0 cannot hold (controls other than
/// tab, line feed and carriage return; U+FFFE, U+FFFF; lone surrogates) replaced by U+FFFD, so a
/// document we build always parses again.
std::string xmlContent(const std::wstring& text);
inline const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

/// Markup of one node, no declaration.
std::wstring dumpNode(xmlDoc* doc, xmlNode* node);
/// The same markup as UTF-8, as libxml2 writes it.
std::string dumpNodeUtf8(xmlDoc* doc, xmlNode* node);
/// Markup of the document element ("" for an empty document).
std::wstring dumpDocumentElement(xmlDoc* doc);
/// Text of the node and all its descendants.
std::wstring nodeText(xmlNode* node);
/// The element's name with its prefix, as the document shows it.
std::string qualifiedName(const xmlNode* node);
/// The first node the relative XPath expression selects below `node`, or null (also for an
/// expression that is not valid XPath).
xmlNode* selectFirst(xmlDoc* doc, xmlNode* node, const std::string& expression);

}  // namespace mervane_xml
