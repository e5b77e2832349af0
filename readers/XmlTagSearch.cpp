// Tags and attributes found in XML text by searching it, for readers that take what they need
// from a run without building a document.
#include "readers/XmlTagSearch.h"

#include <charconv>
#include <cstdint>

#include "platform/Text.h"

namespace xml_tags {

namespace {

// Bytes of 0x80 and above count, so a UTF-8 name is passed over whole. The colon does not, because
// the callers treat it apart, as the end of a prefix.
bool isNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
           u == '.' || u >= 0x80;
}

// Where the tag (start tag, or end tag when `end`) whose element name stands at `name` begins;
// npos when the name stands in no such tag.
std::size_t tagBeginOf(std::string_view text, std::size_t name, bool end) {
    // Walks backwards from the name. In "<mz:scan>" the name stands at 4; the colon and "mz" are
    // stepped over, q is 1, and the '<' before it gives 0.
    std::size_t q = name;
    if (q > 0 && text[q - 1] == ':') {   // a prefix: "mz:"
        --q;
        while (q > 0 && isNameChar(text[q - 1])) --q;
        // The prefix is empty, as in "<:scan".
        if (q + 1 == name) return std::string_view::npos;
    }
    if (end) return q >= 2 && text[q - 1] == '/' && text[q - 2] == '<' ? q - 2 : std::string_view::npos;
    return q >= 1 && text[q - 1] == '<' ? q - 1 : std::string_view::npos;
}

// The first tag of element `name` that begins at or after `from` and ends its name within `text`.
std::size_t findTag(std::string_view text, std::string_view name, std::size_t from, bool end) {
    // A hit may be part of a longer name, an attribute or plain text, so the characters on both
    // sides decide; a rejected hit moves the search on by one byte.
    for (std::size_t p = text.find(name, from); p != std::string_view::npos; p = text.find(name, p + 1)) {
        const std::size_t after = p + name.size();
        // With nothing after it, "<scan" could still be the start of "<scanOrigin", and a later
        // hit would end no sooner.
        if (after >= text.size()) break;
        const char c = text[after];
        if (!isSpace(c) && c != '>' && (end || c != '/')) continue;
        const std::size_t begin = tagBeginOf(text, p, end);
        // The tag can begin before `from` although its name does not: with `from` 1 on "<scan>",
        // the name is found at 1 but the '<' stands at 0.
        if (begin != std::string_view::npos && begin >= from) return begin;
    }
    return std::string_view::npos;
}

}  // namespace

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t findStartTag(std::string_view text, std::string_view name, std::size_t from) {
    return findTag(text, name, from, false);
}
std::size_t findEndTag(std::string_view text, std::string_view name, std::size_t from) {
    return findTag(text, name, from, true);
}

std::size_t endTagEnd(std::string_view text, std::size_t at) {
    const std::size_t gt = text.find('>', at);
    // Adding one to npos would wrap to 0, a valid position.
    return gt == std::string_view::npos ? gt : gt + 1;
}

bool isStartTagAt(std::string_view text, std::size_t at, std::string_view name) {
    if (at >= text.size() || text[at] != '<') return false;
    // Reads prefix and name together, then compares the tail. "<prescan>" ends in "scan" but has
    // 'e' rather than ':' before it, so it does not match.
    std::size_t e = at + 1;
    while (e < text.size() && (isNameChar(text[e]) || text[e] == ':')) ++e;
    if (e >= text.size() || e - (at + 1) < name.size()) return false;
    const std::size_t local = e - name.size();
    if (text.compare(local, name.size(), name) != 0 || (local != at + 1 && text[local - 1] != ':')) return false;
    return isSpace(text[e]) || text[e] == '>' || text[e] == '/';
}

std::string attributeValue(std::string_view raw) {
    if (raw.find_first_of("&\t\r\n") == std::string_view::npos) return std::string(raw);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;   // one line end, one space
        if (c == '\t' || c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        const std::size_t semi = c == '&' ? raw.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos) {
            out += c;
            continue;
        }
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        bool replaced = false;
        for (const auto& [name, ch] : kNamed)
            if (ref == name) {
                out += ch;
                replaced = true;
            }
        if (!replaced && ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            std::uint32_t code = 0;
            const auto r = std::from_chars(ref.data() + (hex ? 2 : 1), ref.data() + ref.size(), code, hex ? 16 : 10);
            // The digits must fill the whole reference and give a Unicode character: "&#0;",
            // "&#12a;" and numbers too large for 32 bits stay as written.
            if (r.ec == std::errc() && r.ptr == ref.data() + ref.size() && code > 0 && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF)) {
                platform::appendUtf8(out, static_cast<char32_t>(code));
                replaced = true;
            }
        }
        if (!replaced) {
            // Copies the '&' alone and goes on right behind it. In "a & b &lt; c" the first '&'
            // pairs with the later ';' and matches nothing, yet "&lt;" is still replaced.
            out += c;
            continue;
        }
        // Goes on past the ';' without reading the replacement again, so "&amp;lt;" becomes
        // "&lt;".
        i = semi;
    }
    return out;
}

std::string_view startTag(std::string_view text, std::size_t at) {
    char quote = 0;
    // Starts one past `at`, as the tag's own '<' would otherwise end the loop at once.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return text.substr(at, i - at + 1);
        } else if (c == '<') {
            break;  // a new tag before this one closed: not a well-formed start tag
        }
    }
    return {};
}

// The pairs are views into `tag`, whose text must outlive them.
Attributes attributesOf(std::string_view tag) {
    Attributes out;
    std::size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;  // element name
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/')) ++i;
        if (i >= tag.size() || tag[i] == '>') break;
        const std::size_t nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        // An unquoted value drops its attribute, and the loop takes up what follows as the next
        // name.
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const char quote = tag[i++];
        const std::size_t valueStart = i;
        while (i < tag.size() && tag[i] != quote) ++i;
        out.emplace_back(name, tag.substr(valueStart, i - valueStart));
        ++i;
    }
    return out;
}

// When a name is given twice, the first value wins.
std::optional<std::string_view> rawAttribute(const Attributes& attrs, std::string_view name) {
    for (const auto& [n, v] : attrs)
        if (n == name) return v;
    return std::nullopt;
}

std::optional<std::string> attribute(const Attributes& attrs, std::string_view name) {
    const auto raw = rawAttribute(attrs, name);
    if (!raw) return std::nullopt;
    return attributeValue(*raw);
}

}  // namespace xml_tags
