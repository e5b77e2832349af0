#pragma once
// Tags and attributes found in XML text by searching it, for readers that take what they need
// from a run without building a document (its well-formedness is XmlWellFormedness's to judge).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xml_tags {

/// Attribute names and values as written.
using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

/// XML's blanks: space, tab, carriage return and line feed.
bool isSpace(char c);

/// Where the first start tag (end tag) of element `name` at or after `from` begins; npos when there
/// is none. Tags are found in every spelling XML allows: with or without a namespace prefix
/// ("<scan", "<mz:scan"), the name followed by a blank, a line end, '>' or (start tags) "/>", and an
/// end tag's '>' after blanks ("</peaks >", "</msRun\n>").
std::size_t findStartTag(std::string_view text, std::string_view name, std::size_t from = 0);
std::size_t findEndTag(std::string_view text, std::string_view name, std::size_t from = 0);
/// Past the '>' of the end tag that begins at `at`; npos when the text ends inside it.
std::size_t endTagEnd(std::string_view text, std::size_t at);
/// Whether a start tag of element `name` begins at `at`.
bool isStartTagAt(std::string_view text, std::size_t at, std::string_view name);
/// The start tag that begins at `at` ("<name ...>"), up to and including its '>' (quotes
/// respected); empty when the text ends inside it.
std::string_view startTag(std::string_view text, std::size_t at);

/// An attribute value as it reads: the character references and the five named ones replaced,
/// blanks and line ends made spaces (references to entities of a document type are left as written).
std::string attributeValue(std::string_view raw);
/// The attributes of a start tag, wherever they stand (one line or many).
Attributes attributesOf(std::string_view tag);
/// The value of attribute `name` as written, or as it reads; none when the tag has no such attribute.
std::optional<std::string_view> rawAttribute(const Attributes& attrs, std::string_view name);
std::optional<std::string> attribute(const Attributes& attrs, std::string_view name);

}  // namespace xml_tags
