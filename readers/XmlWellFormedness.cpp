#include "readers/XmlWellFormedness.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <vector>

#include "platform/Text.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
// The characters XML allows: every byte but the controls other than tab, line feed and return
// (bytes of 0x80 and above belong to the declared encoding, ISO-8859-1 or UTF-8, and are let be).
constexpr bool isXmlChar(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

std::string shown(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) return platform::cformat("\"%c\"", c);
    return platform::cformat("byte 0x%02X", c);
}

// The bytes that end a run of plain characters inside the document element: a tag, a reference,
// and the controls XML does not allow.
struct PlainCharacters {
    bool special[256] = {};
    constexpr PlainCharacters() {
        for (int c = 0; c < 0x20; ++c) special[c] = !isXmlChar(static_cast<unsigned char>(c));
        special[static_cast<unsigned char>('<')] = special[static_cast<unsigned char>('&')] = true;
    }
};
constexpr PlainCharacters kPlain;

// Walks the text once, as an XML parser checks it, without building anything: element nesting,
// tags and their attributes, references, comments, processing instructions, CDATA sections and a
// document type declaration. No entity is expanded and no schema is read.
class XmlWellFormedness {
public:
    explicit XmlWellFormedness(std::string_view text) : m_text(text) {}

    std::optional<XmlBreak> firstBreak() {
        // A UTF-8 byte order mark may open the document (editors and .NET writers put one there).
        return firstBreak(m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    }

    // From `p` on, inside the elements `open` (whose names outlive the check).
    std::optional<XmlBreak> firstBreak(std::size_t p, const std::vector<std::string>& open) {
        for (const std::string& name : open) m_open.push_back(name);
        m_rootSeen = !m_open.empty();
        return firstBreak(p);
    }

private:
    std::optional<XmlBreak> firstBreak(std::size_t p) {
        while (p < m_text.size() && !m_break && !m_cut) p = m_text[p] == '<' ? markup(p) : characters(p);
        return m_cut ? std::nullopt : m_break;
    }

    std::size_t fail(std::size_t at, std::string why) {
        std::vector<std::string> within(m_open.begin(), m_open.end());
        if (!m_inTag.empty()) within.emplace_back(m_inTag);
        m_break = XmlBreak{at, std::move(why), std::move(within)};
        return m_text.size();
    }
    std::size_t cut() {
        m_cut = true;
        return m_text.size();
    }
    bool inRoot() const { return !m_open.empty(); }

    // "&name;", "&#10;" or "&#xA;" at `p`; the position after it.
    std::size_t reference(std::size_t p) {
        std::size_t i = p + 1;
        if (i < m_text.size() && m_text[i] == '#') {
            ++i;
            const bool hex = i < m_text.size() && m_text[i] == 'x';
            if (hex) ++i;
            const std::size_t digits = i;
            while (i < m_text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(m_text[i])) != 0
                                             : m_text[i] >= '0' && m_text[i] <= '9'))
                ++i;
            if (i >= m_text.size()) return cut();
            if (i == digits || m_text[i] != ';') return fail(p, "a \"&\" that begins no reference");
            return i + 1;
        }
        if (i >= m_text.size()) return cut();
        if (!isNameStart(static_cast<unsigned char>(m_text[i]))) return fail(p, "a \"&\" that begins no reference");
        while (i < m_text.size() && isNameChar(static_cast<unsigned char>(m_text[i]))) ++i;
        if (i >= m_text.size()) return cut();
        if (m_text[i] != ';') return fail(p, "a \"&\" that begins no reference");
        return i + 1;
    }

    // Text up to the next tag: inside the document element any characters and references; outside
    // it only blanks (and, after it, the end-of-file marks some writers leave).
    std::size_t characters(std::size_t p) {
        while (p < m_text.size()) {
            // Peak lists are long runs of plain characters: skipped a table look-up a byte.
            if (inRoot())
                while (p < m_text.size() && !kPlain.special[static_cast<unsigned char>(m_text[p])]) ++p;
            if (p >= m_text.size()) break;
            const auto c = static_cast<unsigned char>(m_text[p]);
            if (c == '<') return p;
            if (!inRoot()) {
                const bool blank = isSpace(static_cast<char>(c));
                const bool trailing = m_rootClosed && (c == 0 || c == 0x1A);
                if (!blank && !trailing)
                    return fail(p, shown(c) + (m_rootClosed ? " after the end of the document element"
                                                             : " before the document element"));
                ++p;
                continue;
            }
            if (c == '&') {
                p = reference(p);
                continue;
            }
            if (!isXmlChar(c)) return fail(p, shown(c) + ", which XML does not allow");
            ++p;
        }
        return p;
    }

    // The text from `p` up to and past `end`; cut when the file stops before it.
    std::size_t past(std::size_t p, std::string_view end) {
        const std::size_t at = m_text.find(end, p);
        return at == std::string_view::npos ? cut() : at + end.size();
    }

    std::size_t name(std::size_t p) const {
        while (p < m_text.size() && isNameChar(static_cast<unsigned char>(m_text[p]))) ++p;
        return p;
    }
    std::size_t blanks(std::size_t p) const {
        while (p < m_text.size() && isSpace(m_text[p])) ++p;
        return p;
    }

    std::size_t markup(std::size_t p) {
        const std::string_view rest = m_text.substr(p);
        if (rest.starts_with("<?")) return past(p + 2, "?>");
        if (rest.starts_with("<!--")) return past(p + 4, "-->");
        if (rest.starts_with("<![CDATA[")) {
            if (!inRoot()) return fail(p, "a CDATA section outside the document element");
            return past(p + 9, "]]>");
        }
        if (rest.starts_with("<!DOCTYPE")) {
            if (m_rootSeen) return fail(p, "a document type declaration after the document element");
            return doctype(p + 9);
        }
        if (rest.size() < 2) return cut();
        if (rest[1] == '!') return rest.size() < 9 ? cut() : fail(p, "a \"<!\" that begins no comment or section");
        if (rest[1] == '/') return closeTag(p);
        return openTag(p);
    }

    // Skips a document type declaration, its internal subset and quoted texts included.
    std::size_t doctype(std::size_t p) {
        int brackets = 0;
        for (; p < m_text.size(); ++p) {
            const char c = m_text[p];
            if (c == '"' || c == '\'') {
                p = m_text.find(c, p + 1);
                if (p == std::string_view::npos) return cut();
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return p + 1;
            }
        }
        return cut();
    }

    std::size_t closeTag(std::size_t p) {
        const std::size_t from = p + 2;
        const std::size_t to = name(from);
        if (to >= m_text.size()) return cut();
        const std::string_view tag = m_text.substr(from, to - from);
        if (tag.empty()) return fail(p, "an end tag without a name");
        const std::size_t close = blanks(to);
        if (close >= m_text.size()) return cut();
        if (m_text[close] != '>') return fail(close, shown(static_cast<unsigned char>(m_text[close])) +
                                                         " inside the end tag </" + std::string(tag) + ">");
        if (!inRoot()) return fail(p, "the end tag </" + std::string(tag) + "> closes no element");
        if (m_open.back() != tag)
            return fail(p, "the end tag </" + std::string(tag) + "> closes <" + std::string(m_open.back()) + ">");
        m_open.pop_back();
        if (m_open.empty()) m_rootClosed = true;
        return close + 1;
    }

    std::size_t openTag(std::size_t p) {
        const std::size_t from = p + 1;
        if (!isNameStart(static_cast<unsigned char>(m_text[from]))) return fail(p, "a \"<\" that begins no tag");
        if (m_rootClosed) return fail(p, "a second document element");
        std::size_t i = name(from);
        const std::string_view tag = m_text.substr(from, i - from);
        m_inTag = tag;
        const std::size_t after = startTagRest(i, tag);
        m_inTag = {};
        return after;
    }

    // The rest of the start tag of `tag` from `i`, just past its name: attributes and its end.
    std::size_t startTagRest(std::size_t i, std::string_view tag) {
        m_names.clear();
        if (!m_nameSet.empty()) m_nameSet = {};   // a fresh set: clear() walks every bucket a large tag grew
        for (;;) {
            const std::size_t afterBlanks = blanks(i);
            if (afterBlanks >= m_text.size()) return cut();
            const char c = m_text[afterBlanks];
            if (c == '>' || c == '/') {
                if (c == '/') {
                    if (afterBlanks + 1 >= m_text.size()) return cut();
                    if (m_text[afterBlanks + 1] != '>')
                        return fail(afterBlanks, "a \"/\" not followed by \">\" in the tag <" + std::string(tag) + ">");
                }
                m_rootSeen = true;
                if (c == '/') {
                    if (m_open.empty()) m_rootClosed = true;
                    return afterBlanks + 2;
                }
                m_open.push_back(tag);
                return afterBlanks + 1;
            }
            // Attributes stand apart from the name and from each other.
            if (afterBlanks == i) {
                const std::string after = m_names.empty() ? "the name of the tag <" + std::string(tag) + ">"
                                                          : "the value of " + std::string(m_names.back());
                return fail(i, "a blank, \"/>\" or \">\" belongs after " + after + ", not " +
                                   shown(static_cast<unsigned char>(c)));
            }
            i = attribute(afterBlanks, tag);
            if (m_break || m_cut) return i;
        }
    }

    // One attribute at `p`: its name, "=" and a quoted value; the position after it.
    std::size_t attribute(std::size_t p, std::string_view tag) {
        if (!isNameStart(static_cast<unsigned char>(m_text[p])))
            return fail(p, shown(static_cast<unsigned char>(m_text[p])) + " inside the tag <" + std::string(tag) + ">");
        const std::size_t to = name(p);
        const std::string_view attr = m_text.substr(p, to - p);
        // Tags hold a few attributes, searched in place; a hostile tag of thousands is checked
        // through a set, or its check would take minutes.
        const bool twice = m_names.size() < kFewAttributes
                               ? std::find(m_names.begin(), m_names.end(), attr) != m_names.end()
                               : !m_nameSet.insert(attr).second;
        if (twice) return fail(p, "the attribute " + std::string(attr) + " twice in the tag <" + std::string(tag) + ">");
        m_names.push_back(attr);
        if (m_names.size() == kFewAttributes) m_nameSet.insert(m_names.begin(), m_names.end());
        std::size_t i = blanks(to);
        if (i >= m_text.size()) return cut();
        if (m_text[i] != '=') return fail(i, "the attribute " + std::string(attr) + " without a value");
        i = blanks(i + 1);
        if (i >= m_text.size()) return cut();
        const char quote = m_text[i];
        if (quote != '"' && quote != '\'') return fail(i, "the value of " + std::string(attr) + " is not in quotes");
        for (++i; i < m_text.size();) {
            const auto c = static_cast<unsigned char>(m_text[i]);
            if (c == static_cast<unsigned char>(quote)) return i + 1;
            if (c == '<') return fail(i, "a \"<\" inside the value of " + std::string(attr));
            if (c == '&') {
                i = reference(i);
                if (m_break || m_cut) return i;
                continue;
            }
            if (!isXmlChar(c)) return fail(i, shown(c) + " inside the value of " + std::string(attr));
            ++i;
        }
        return cut();
    }

    std::string_view m_text;
    std::vector<std::string_view> m_open;    // the elements open, outermost first
    static constexpr std::size_t kFewAttributes = 16;
    std::vector<std::string_view> m_names;   // the attributes of the tag being read
    std::unordered_set<std::string_view> m_nameSet;   // the same, once there are kFewAttributes
    std::string_view m_inTag;                // the element whose start tag is being read
    bool m_rootSeen = false, m_rootClosed = false, m_cut = false;
    std::optional<XmlBreak> m_break;
};

}  // namespace

std::optional<XmlBreak> firstXmlBreak(std::string_view text) { return XmlWellFormedness(text).firstBreak(); }

std::optional<XmlBreak> firstXmlBreak(std::string_view text, std::size_t from, const std::vector<std::string>& open) {
    return XmlWellFormedness(text).firstBreak(from, open);
}
