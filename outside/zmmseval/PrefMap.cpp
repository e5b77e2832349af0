/*
 * Turns typed preference values into texts and back, and carries the whole map through XML. The
 * typed setters format a value and store it through Set; the typed getters fetch through QText, so
 * an absent name gives nothing, and then parse strictly, throwing on a malformed text. The XML
 * operators move the texts unparsed, so a bad value that was read in surfaces only when a typed
 * getter asks for it.
 */
#include "outside/zmmseval/PrefMap.h"

#include <charconv>
#include <stdexcept>

#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/Text.h"

namespace ZMMSEVAL {

namespace {
// Widens one char at a time, which holds only for ASCII such as formatted numbers.
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

[[noreturn]] void invalid(const std::wstring& name, const std::wstring& text, const char* kind) {
    throw std::invalid_argument("preference " + ABWideToUtf8(name) + " is not " + kind + ": \"" + ABWideToUtf8(text) + "\"");
}

// The whole text must be the number; C locale whatever the process locale is.
template <class T>
T parseNumber(const std::wstring& name, const std::wstring& text, const char* kind) {
    const std::string narrow = ABWideToUtf8(text);
    T value {};
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // from_chars stops at the first character it cannot use, so the end test refuses "12abc" and,
    // for an integer, "1.5". A leading space or plus sign, a minus on an unsigned type and an
    // out-of-range value fail through ec.
    if (narrow.empty() || ec != std::errc() || end != narrow.data() + narrow.size()) invalid(name, text, kind);
    return value;
}
}  // namespace

void PrefMap::SetDouble(const std::wstring& name, double value) { Set(name, widen(platform::cformat("%.17g", value))); }
void PrefMap::SetUInt(const std::wstring& name, std::uint32_t value) { Set(name, std::to_wstring(value)); }
void PrefMap::SetInt(const std::wstring& name, std::int32_t value) { Set(name, std::to_wstring(value)); }
void PrefMap::SetBool(const std::wstring& name, bool value) { Set(name, value ? L"true" : L"false"); }

std::optional<std::wstring> PrefMap::QText(const std::wstring& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

std::optional<double> PrefMap::QDouble(const std::wstring& name) const {
    const auto text = QText(name);
    if (!text) return std::nullopt;
    return parseNumber<double>(name, *text, "a number");
}

std::optional<std::uint32_t> PrefMap::QUInt(const std::wstring& name) const {
    const auto text = QText(name);
    if (!text) return std::nullopt;
    return parseNumber<std::uint32_t>(name, *text, "an unsigned 32-bit number");
}

std::optional<std::int32_t> PrefMap::QInt(const std::wstring& name) const {
    const auto text = QText(name);
    if (!text) return std::nullopt;
    return parseNumber<std::int32_t>(name, *text, "a 32-bit number");
}

std::optional<bool> PrefMap::QBool(const std::wstring& name) const {
    const auto text = QText(name);
    if (!text) return std::nullopt;
    // The match is exact and case-sensitive: "True" or an empty text throws.
    if (*text == L"true" || *text == L"1") return true;
    if (*text == L"false" || *text == L"0") return false;
    invalid(name, *text, "true or false");
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const PrefMap& map) {
    builder.StartList(L"PrefMap");
    for (const auto& [name, text] : map.QValues()) {
        builder.StartNode(L"Pref");
        builder.WAttribute(L"Name", name);
        builder.WText(text);
        builder.EndNode();
    }
    builder.EndList();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, PrefMap& map) {
    PrefMap read;
    int count = 0;
    if (parser.StartList(L"PrefMap", count)) {
        for (int i = 0; i < count; ++i) {
            if (!parser.StartNode(L"Pref")) {
                // An item of another name still counts towards count, so it is passed over whole
                // before the next turn.
                parser.SkipItem();
                continue;
            }
            std::wstring name;
            if (parser.QAttribute(L"Name", name) && !read.QText(name)) read.Set(name, parser.QText());
            parser.EndNode();
        }
        parser.EndList();
    }
    // Filled aside and moved in last, so an exception during the reading leaves the caller's map
    // as it was.
    map = std::move(read);
    return parser;
}

}  // namespace ZMMSEVAL
