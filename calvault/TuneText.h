#pragma once
// Internal to Calvault: what the tune parts' codecs share.
#include <cmath>
#include <string>

#include "calvault/RecordIO.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLParser.h"

namespace CALVAULT::detail {

/// Strings of the bounded binary forms keep at most this many UTF-16 units.
inline constexpr std::size_t kBoundedTextUnits = 256;

/// Floats agree within 1e-6, the difference taken in single precision.
inline bool FloatsAgree(float a, float b) { return std::fabs(a - b) <= 1e-6f; }
/// Doubles agree within the same single-precision 1e-6, widened.
inline bool DoublesAgree(double a, double b) { return std::fabs(a - b) <= static_cast<double>(1e-6f); }

/// A string of a binary form; cut to its first 256 units in the bounded form.
inline void WriteText(BinaryWriter& writer, const std::wstring& text, bool bounded) {
    if (bounded && text.size() > kBoundedTextUnits)
        writer << text.substr(0, kBoundedTextUnits);
    else
        writer << text;
}

/// An optional child element: when present its text is read into `value`, else `value` stays.
template <class T>
void ReadChild(const XMLParser& parser, const wchar_t* name, T& value) {
    std::wstring text;
    if (parser.QNode(name, text)) ParseNumber(text, value);
}
inline void ReadChild(const XMLParser& parser, const wchar_t* name, std::wstring& value) {
    std::wstring text;
    if (parser.QNode(name, text)) value = text;
}

}  // namespace CALVAULT::detail
