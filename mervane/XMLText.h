#pragma once
// The value texts every XML form of the TOF chain uses, and the XSL transformation to HTML.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/Export.h"

/// Seconds since 1970 as local time "%m/%d/%Y %H:%M:%S".
MERVANE_API std::wstring ToWStr(const long long& time);
/// The reverse: exactly "MM/DD/YYYY HH:MM:SS"; else "Invalid time string.". A field that is
/// not a number throws boost::bad_lexical_cast. A time mktime cannot represent gives -1.
MERVANE_API void FromWStr(const std::wstring& text, long long& time);
/// "True" or "False".
MERVANE_API std::wstring ToWStr(const bool& value);
/// True exactly for "true" in any case.
MERVANE_API void FromWStr(const std::wstring& text, bool& value);
MERVANE_API void FromWStr(const std::wstring& text, std::wstring& value);
/// General notation, 9 significant digits, one blank apart.
MERVANE_API std::wstring ToWStrWithReqdPrec(const std::vector<double>& values);
/// Fixed notation, 6 decimals, one blank apart.
MERVANE_API std::wstring ToWStrWithReqdDecPrec(const std::vector<double>& values);

/// Base64 (RFC 4648, no line breaks), the text of "bin.base64" elements.
MERVANE_API std::wstring Base64Encode(std::span<const std::uint8_t> bytes);
/// Units of the base64 text of so many bytes.
MERVANE_API std::size_t Base64Length(std::size_t bytes);
/// The same text as Base64Encode, as UTF-16 units written at `out` (Base64Length units).
MERVANE_API void Base64EncodeTo(std::span<const std::uint8_t> bytes, char16_t* out);
/// Decodes base64 text, ignoring white space; false on any other character or bad padding.
MERVANE_API bool Base64Decode(const std::wstring& text, std::vector<std::uint8_t>& bytes);
/// The same for UTF-8 text (a non-ASCII character is refused like any other stray one).
MERVANE_API bool Base64Decode(std::string_view utf8, std::vector<std::uint8_t>& bytes);
/// How far Base64DecodePrefix went: the start of the text it took (`units`), the bytes it wrote,
/// and whether that start decodes (false: it breaks the padding rules or ends in a lone
/// character, and the bytes are not to be used).
struct Base64Prefix {
    std::size_t units = 0;
    std::size_t bytes = 0;
    bool decoded = false;
};
/// Decodes the base64 text at the start of `units`, up to the first character that is neither of
/// the alphabet nor '=' nor white space, by Base64Decode's rules, into `out`, which has room for
/// units.size() / 4 * 3 + 3 bytes: the text of a "bin.base64" element read where it lies in its
/// answer. A whole text decodes as Base64Decode decodes it when `units` reaches its end.
MERVANE_API Base64Prefix Base64DecodePrefix(std::u16string_view units, std::uint8_t* out);

/// XSL transformation of `xml` by `xsl` into `result`. Never throws: false with the reason in
/// `result`. The style sheet may not load other documents or files.
MERVANE_API bool TransformXML(const std::wstring& xml, const std::wstring& xsl, std::wstring& result,
                              bool removeVScroll);
/// A copy without the first "; overflow-y: scroll".
MERVANE_API std::wstring RemoveVScrollXSL(const std::wstring& xsl);
