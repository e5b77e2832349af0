#include "platform/IniText.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "platform/Logging.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace platform {

namespace {
// What the program writes that no line can hold as it is (a line end, a NUL byte) is written as ESC
// and one character, and so is ESC itself; so are, in a key, the blanks at either end, an '=' and a
// first ';', '#' or '['. ESC is no character anyone writes by hand or any other program puts in a
// setting: everything else, a backslash above all (a path written on Windows, "C:\data\new\run.D"),
// reads exactly as written. Earlier versions also wrote a value's blanks at either end and a closing
// Ctrl-Z so; those still read as they were meant.
constexpr char kEscape = '\x1B';

// The blanks the Windows profile functions trim around a section's name, a key and a value: a DOS
// end-of-file mark among them, and no character beyond ASCII (a no-break space stays).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == kEndOfFileMark; }

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    return t;
}

// Whether reading drops a pair of quotes around `t`, as the Windows profile functions drop one pair
// of '"' or '\'' (the same at both ends) from a value, its blanks trimmed.
bool inQuotes(std::string_view t) { return t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front(); }

// The character written after ESC for `c`: never a blank, which reading would trim.
char codeOf(char c) {
    switch (c) {
        case kEscape: return 'e';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\0': return '0';
        case kEndOfFileMark: return 'z';
        case ' ': return 's';
        case '\t': return 't';
        case '\v': return 'v';
        case '\f': return 'f';
        default: return c;   // '=', ';', '#', '[' of a key stand for themselves
    }
}

// The character ESC and `code` stand for; any code but these is the character itself.
char charOf(char code) {
    switch (code) {
        case 'e': return kEscape;
        case 'n': return '\n';
        case 'r': return '\r';
        case '0': return '\0';
        case 'z': return kEndOfFileMark;
        case 's': return ' ';
        case 't': return '\t';
        case 'v': return '\v';
        case 'f': return '\f';
        default: return code;
    }
}

bool escapedAnywhere(char c) { return c == kEscape || isLineEnd(c) || c == '\0'; }

// A key as a line holds it: a key is never quoted (reading keeps a key's quotes), so its blanks at
// either end, an '=' and what would make its line a comment or a section are escaped.
std::string escapeKey(std::string_view k) {
    std::size_t first = 0, last = k.size();
    while (first < k.size() && isBlank(k[first])) ++first;
    while (last > first && isBlank(k[last - 1])) --last;
    std::string out;
    out.reserve(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) {
        const char c = k[i];
        const bool escaped = escapedAnywhere(c) || i < first || i >= last || c == '=' ||
                             (i == 0 && (c == ';' || c == '#' || c == '['));
        if (escaped) out += kEscape;
        out += escaped ? codeOf(c) : c;
    }
    return out;
}

// A value as a line holds it so that the Windows profile functions read it as the program does: one
// whose blanks at either end reading would trim, or that reading would take out of its quotes, is
// written in a pair of quotes, which reading drops.
std::string escapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size() + 2);
    for (const char c : v) {
        if (escapedAnywhere(c)) out += kEscape;
        out += escapedAnywhere(c) ? codeOf(c) : c;
    }
    if (!out.empty() && (isBlank(out.front()) || isBlank(out.back()) || inQuotes(out))) return '"' + out + '"';
    return out;
}

std::string unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out += v[i] == kEscape && i + 1 < v.size() ? charOf(v[++i]) : v[i];
    return out;
}

// Whether `t` is a number whole, as the C library's conversions read one: a sign, digits with a
// decimal point, an exponent.
bool isNumber(std::string_view t) {
    std::size_t at = 0, digits = 0;
    const auto skipDigits = [&] {
        std::size_t n = 0;
        for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at) ++n;
        return n;
    };
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
    digits += skipDigits();
    if (at < t.size() && t[at] == '.') {
        ++at;
        digits += skipDigits();
    }
    if (digits == 0) return false;
    if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
        ++at;
        if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
        if (skipDigits() == 0) return false;
    }
    return at == t.size();
}

// A settings file in UTF-16 begins with its byte order mark (FF FE little-endian, FE FF big), as
// the Windows profile functions read it: its text is taken as UTF-8 and written back in UTF-16 in
// the same order, so that the Windows tools that made it read it still. Encoding undoes decoding,
// so every line the program does not change stays byte for byte: a lone surrogate (no sound file
// holds one) stands as its three UTF-8 bytes, and an odd last byte is no part of the text and stays
// after it. A byte of the program's that is not UTF-8 (a path's) is written as a lone surrogate
// U+DC80 to U+DCFF, which reads back as that byte.
enum class Encoding { Utf8, Utf16Le, Utf16Be };

Encoding encodingOf(std::string_view file) {
    if (file.starts_with("\xFF\xFE")) return Encoding::Utf16Le;
    if (file.starts_with("\xFE\xFF")) return Encoding::Utf16Be;
    return Encoding::Utf8;
}

std::uint16_t unitAt(std::string_view file, std::size_t at, Encoding e) {
    const auto b0 = static_cast<std::uint8_t>(file[at]), b1 = static_cast<std::uint8_t>(file[at + 1]);
    return static_cast<std::uint16_t>(e == Encoding::Utf16Le ? b0 | (b1 << 8) : (b0 << 8) | b1);
}

bool isHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-16 text of `file` (its byte order mark included, as U+FEFF) in UTF-8; `bytes`: a lone
// surrogate U+DC80 to U+DCFF stands for the byte the program encoded so.
std::string decodedAs(std::string_view file, Encoding e, bool bytes) {
    std::string out;
    out.reserve(file.size());
    const std::size_t units = file.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unitAt(file, 2 * i, e);
        if (isHighSurrogate(u) && i + 1 < units) {
            const std::uint32_t low = unitAt(file, 2 * i + 2, e);
            if (isLowSurrogate(low)) {
                appendUtf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        if (bytes && u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            appendUtf8(out, static_cast<char32_t>(u));
        }
    }
    return out;
}

// The length of the UTF-8 sequence (a lone surrogate's three bytes included) at `at` and the code
// point it stands for; 0 where no sequence stands.
std::size_t sequenceAt(std::string_view t, std::size_t at, std::uint32_t& c) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(t[at + i]); };
    const auto follows = [&](std::size_t i) { return at + i < t.size() && (b(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = b(0);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF && follows(1)) {
        c = ((lead & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && follows(1) && follows(2)) {
        c = ((lead & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        return c >= 0x800 ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && follows(1) && follows(2) && follows(3)) {
        c = ((lead & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        return c >= 0x10000 && c <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// `text` in UTF-16 in the order `e` names (no byte order mark of its own).
std::string encoded(std::string_view text, Encoding e) {
    std::string out;
    out.reserve(2 * text.size());
    const auto put = [&](std::uint32_t u) {
        const auto high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += e == Encoding::Utf16Le ? low : high;
        out += e == Encoding::Utf16Le ? high : low;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t n = sequenceAt(text, at, c);
        if (n == 0) {
            put(0xDC00 + static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        at += n;
    }
    return out;
}

// The UTF-16 text of `file` in UTF-8, which encoded() makes the file's text again.
std::string decoded(std::string_view file, Encoding e) {
    std::string text = decodedAs(file, e, true);
    // Such surrogates side by side whose bytes read as UTF-8 would not come back as they were: that
    // file (no sound one holds a lone surrogate) keeps them all as their three bytes.
    if (encoded(text, e) != file.substr(0, file.size() / 2 * 2)) text = decodedAs(file, e, false);
    return text;
}

// One line of a settings file as its reader takes it: as the Windows profile functions read it, the
// blanks around a section, a key and a value are no part of them, and a line that is neither a
// section, a comment nor empty is a key, with a value when it holds an '='.
struct IniLine {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::size_t start = 0, end = 0;   // in the file's text, without its line end
    std::size_t next = 0;             // where the next line starts
    bool ended = false;               // a line end follows it
    std::string_view text;
    std::string_view section;         // Section: its name
    std::size_t eq = 0;               // Key: where the '=' ending its key stands, from `start`; npos: none
    std::string key() const { return unescape(trimmed(text.substr(0, eq))); }
    bool hasValue() const { return eq != std::string_view::npos; }
    // The value as the line holds it: its blanks trimmed, then one pair of quotes around it dropped.
    std::string_view rawValue() const {
        const std::string_view v = trimmed(text.substr(eq + 1));
        return inQuotes(v) ? v.substr(1, v.size() - 2) : v;
    }
    // Where its value starts, past the blanks after the '=' ("key = value", as Python writes it);
    // with a value only.
    std::size_t valueStart() const {
        std::size_t at = eq + 1;
        while (at < text.size() && isBlank(text[at])) ++at;
        return at;
    }
};

// The lines of a settings file in order, `take`n one by one. A UTF-8 byte order mark before the
// first (Windows editors write one) is no part of it, as in every text the program reads.
template <typename Take>
void forEachLine(std::string_view text, Take&& take) {
    LineCursor lines(text, text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0);
    for (TextLine read; lines.next(read);) {
        IniLine line;
        line.start = read.start;
        line.text = read.text;
        line.end = read.start + read.text.size();
        line.next = lines.position();
        line.ended = read.ended;
        const std::string_view t = trimmed(read.text);
        // A section's name runs to the line's last ']', as the Windows profile functions read it:
        // "[Integration] ; colours [old]" is the section "Integration] ; colours [old", and only a
        // comment without a ']' may follow a section's name.
        const std::size_t close = !t.empty() && t[0] == '[' ? t.rfind(']') : std::string_view::npos;
        if (t.empty() || t[0] == ';' || t[0] == '#') {
        } else if (close != std::string_view::npos) {
            line.kind = IniLine::Kind::Section;
            line.section = trimmed(t.substr(1, close - 1));
        } else {
            // The key ends at its first '=' that is not the program's escape of one.
            const std::string_view all = read.text;
            std::size_t eq = 0;
            while (eq < all.size() && all[eq] != '=') eq += all[eq] == kEscape ? 2 : 1;
            line.kind = IniLine::Kind::Key;
            line.eq = eq < all.size() ? eq : std::string_view::npos;
        }
        take(line);
    }
}

// Which lines of a settings file are read, as the Windows profile functions read them: a section's
// first line of its name is the section, and the keys under a later one of the name are read by no
// one; the first line of a key in its section is the key, one without a value included. The lines
// before any section's are the keys of the section "", which a later "[]" does not open again.
class FirstLines {
public:
    /// Takes the next line; whether it is a section's or a key's line that stands in a section read.
    bool take(const IniLine& line) {
        if (line.kind == IniLine::Kind::Section) {
            m_section = std::string(line.section);
            m_read = m_seen.insert(m_section).second;
            m_keys.clear();
            return m_read;
        }
        if (line.kind != IniLine::Kind::Key || !m_read) return false;
        m_firstOfKey = m_keys.insert(line.key()).second;
        return true;
    }
    /// The section of the lines taken, as the line that opened it names it.
    const std::string& section() const { return m_section; }
    /// Whether the key's line taken last is the one its key is read from.
    bool firstOfKey() const { return m_firstOfKey; }

private:
    std::string m_section;
    std::set<std::string, NameLess> m_seen{std::string()};
    std::set<std::string, NameLess> m_keys;
    bool m_read = true;
    bool m_firstOfKey = false;
};

// The value of a key line, its escapes undone; nullopt for a line without one, and for one longer
// than any the program writes, which is read as absent: one in the file was put there by hand or by
// a hostile file. It is judged as read, its escapes undone, so a value the program wrote reads back
// whatever it holds.
std::optional<std::string> valueOf(const IniLine& line) {
    if (!line.hasValue()) return std::nullopt;
    std::string value = unescape(line.rawValue());
    if (value.size() > IniText::kLongestValue) return std::nullopt;
    return value;
}

// The line end a file uses (its first), for the lines added to it; LF in a file that has none.
std::string_view lineEndOf(std::string_view text) {
    const std::size_t at = findLineEnd(text, 0);
    const std::size_t length = lineEndLength(text, at);
    return length == 0 ? std::string_view("\n") : text.substr(at, length);
}

// Whether `text` ends in an empty line: nothing before its end but a byte order mark, or a line end
// before the last.
bool endsInEmptyLine(std::string_view text) {
    if (text.size() <= kUtf8ByteOrderMark.size() && kUtf8ByteOrderMark.starts_with(text)) return true;
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    else if (!text.empty() && isLineEnd(text.back())) text.remove_suffix(1);
    else return false;
    return text.empty() || isLineEnd(text.back()) || text == kUtf8ByteOrderMark;
}
}  // namespace

bool IniText::isUtf16(std::string_view file) { return encodingOf(file) != Encoding::Utf8; }

std::optional<std::size_t> IniText::nulAt(std::string_view file) {
    const Encoding e = encodingOf(file);
    if (e == Encoding::Utf8) {
        const std::size_t at = file.find('\0');
        return at == std::string_view::npos ? std::nullopt : std::optional(at);
    }
    for (std::size_t at = 0; at + 1 < file.size(); at += 2)
        if (unitAt(file, at, e) == 0) return at;
    return std::nullopt;
}

ProfileData IniText::parse(std::string_view file, bool quiet) {
    const Encoding e = encodingOf(file);
    const std::string utf8 = e == Encoding::Utf8 ? std::string() : decoded(file, e);
    const std::string_view text = e == Encoding::Utf8 ? file : std::string_view(utf8);
    ProfileData d;
    FirstLines first;
    forEachLine(text, [&](const IniLine& line) {
        if (!first.take(line)) return;
        if (line.kind == IniLine::Kind::Section) {
            d[first.section()];
            return;
        }
        if (!first.firstOfKey()) return;
        const std::string key = line.key();
        if (auto value = valueOf(line)) {
            d[first.section()].emplace(key, std::move(*value));
            return;
        }
        if (quiet || !line.hasValue()) return;
        KESTRUM_LOG("settings", LogLevel::Warn,
                    cformat("Settings: the value of [%s] %s is %zu bytes long, more than the %zu any setting "
                            "holds; it is ignored",
                            first.section().c_str(), key.substr(0, 200).c_str(), line.rawValue().size(), kLongestValue));
    });
    return d;
}

std::string IniText::edit(std::string_view file, const KeyChanges& changes) {
    const Encoding e = encodingOf(file);
    if (e == Encoding::Utf8) return editText(file, changes);
    std::string out = encoded(editText(decoded(file, e), changes), e);
    if (file.size() % 2 != 0) out += file.back();
    return out;
}

std::string IniText::editText(std::string_view text, const KeyChanges& changes) {
    // Where each change goes, by the number of the line it changes or comes before.
    std::map<KeyChanges::key_type, std::vector<std::size_t>, KeyNameLess> found;   // a key's lines, the read one first
    std::map<std::string, std::size_t, NameLess> sectionEnds;   // the line new keys of a section come before
    std::set<std::string, NameLess> touched;
    for (const auto& [key, value] : changes) touched.insert(key.first);
    std::size_t count = 0;
    {
        FirstLines first;
        forEachLine(text, [&](const IniLine& line) {
            const std::size_t n = count++;
            const bool read = first.take(line);
            if (!read || !touched.contains(first.section())) return;
            if (line.kind == IniLine::Kind::Section) {
                sectionEnds[first.section()] = n + 1;
                return;
            }
            sectionEnds[first.section()] = n + 1;
            if (const auto k = changes.find({first.section(), line.key()}); k != changes.end()) found[k->first].push_back(n);
        });
        // Keys before any section's line, when they are written: a new one goes before the first line.
        if (touched.contains(std::string()) && !sectionEnds.contains(std::string())) sectionEnds[std::string()] = 0;
    }
    std::map<std::size_t, std::string> values;                 // a line's new value, escaped
    std::set<std::size_t> removed;
    std::map<std::size_t, std::vector<std::string>> added;     // the lines that come before a line
    std::map<std::string, std::vector<std::string>, NameLess> sections;  // the new ones, with their lines
    for (const auto& [key, value] : changes) {
        const auto f = found.find(key);
        if (!value) {
            // Every line of it goes, so that no later one takes its place.
            if (f != found.end()) removed.insert(f->second.begin(), f->second.end());
        } else if (f != found.end()) {
            values[f->second.front()] = escapeValue(*value);
        } else {
            std::string line = escapeKey(key.second) + '=' + escapeValue(*value);
            if (const auto s = sectionEnds.find(key.first); s != sectionEnds.end()) added[s->second].push_back(std::move(line));
            else sections[key.first].push_back(std::move(line));
        }
    }
    const std::string_view eol = lineEndOf(text);
    std::string out;
    out.reserve(text.size() + 1024);
    // The byte order mark stays; the text past its data (a DOS end-of-file mark) follows every line.
    const std::size_t first = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    out.append(text.substr(0, first));
    std::size_t at = 0, dataEnd = first;
    bool open = false;   // the text so far ends in a line without its end
    const auto addBefore = [&](std::size_t n) {
        const auto a = added.find(n);
        if (a == added.end()) return;
        if (open) out.append(eol);
        open = false;
        for (const std::string& l : a->second) out.append(l).append(eol);
    };
    forEachLine(text, [&](const IniLine& line) {
        const std::size_t n = at++;
        dataEnd = line.next;
        addBefore(n);
        if (removed.contains(n)) return;
        if (const auto v = values.find(n); v != values.end()) {
            // A key's line without a value takes an '=' after its key.
            if (line.hasValue()) out.append(text.substr(line.start, line.valueStart()));
            else out.append(line.text).append("=");
            out.append(v->second).append(text.substr(line.end, line.next - line.end));
        } else {
            out.append(text.substr(line.start, line.next - line.start));
        }
        open = !line.ended;
    });
    addBefore(count);
    for (const auto& [name, keyLines] : sections) {
        if (out.size() > first && !isLineEnd(out.back())) out.append(eol);
        if (!endsInEmptyLine(out)) out.append(eol);
        out.append("[").append(name).append("]").append(eol);
        for (const std::string& l : keyLines) out.append(l).append(eol);
    }
    out.append(text.substr(dataEnd));
    return out;
}

std::string IniText::asStored(std::string_view value) {
    const std::string_view t = trimmed(value);
    return std::string(isNumber(t) ? t : value);
}

std::string IniText::format(const ProfileData& d) {
    std::string out;
    for (const auto& [section, keys] : d) {
        out += '[' + section + "]\n";
        for (const auto& [k, v] : keys) out += escapeKey(k) + '=' + escapeValue(v) + '\n';
        out += '\n';
    }
    return out;
}

}  // namespace platform
