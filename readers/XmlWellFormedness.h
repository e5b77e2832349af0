#pragma once
// Whether a text is well-formed XML, checked in one pass without building a document: for readers
// that take what they need from an XML file by searching it, and must still tell a damaged file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where a text stops being well-formed XML, and why ("the end tag </scam> closes <scan>").
struct XmlBreak {
    std::size_t at = 0;   // the byte
    std::string why;
    /// The elements it breaks inside, outermost first; the last is the one whose start tag it
    /// breaks in, when it breaks inside a start tag.
    std::vector<std::string> within;
};

/// The first place where `text` is not well-formed XML: element nesting, tags and their attributes,
/// references, comments, processing instructions, CDATA sections, a document type declaration and
/// the characters XML allows (bytes of 0x80 and above are let be, whatever the encoding). Nothing
/// when it is well-formed, and when it only ends early (inside a tag or before its elements
/// close): a cut is for the reader to judge.
std::optional<XmlBreak> firstXmlBreak(std::string_view text);

/// As firstXmlBreak, for the text from `from` on read as content of the elements `open` (outermost
/// first, as XmlBreak::within names them): a reader picks the check up again there, past a break in
/// a part it can do without.
std::optional<XmlBreak> firstXmlBreak(std::string_view text, std::size_t from, const std::vector<std::string>& open);
