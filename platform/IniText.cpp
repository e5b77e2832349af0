#include "platform/IniText.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "platform/Logging.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace platform {

namespace {
// What the program writes that a line cannot hold as it is (a line end, a NUL byte, the blanks that
// reading trims at either end, a closing Ctrl-Z that would end the file's data, and in a key an '='
// or a first ';', '#' or '[') is written as ESC and one character. ESC is no character anyone writes
// by hand or any other program puts in a setting: everything else, a backslash above all (a path
// written on Windows, "C:\data\new\run.D"), reads exactly as written.
constexpr char kEscape = '\x1B';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    return t;
}

// The character written after ESC for `c`.
char codeOf(char c) {
    switch (c) {
        case kEscape: return 'e';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\0': return '0';
        case kEndOfFileMark: return 'z';
        case ' ': return 's';
        case '\t': return 't';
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
        default: return code;
    }
}

std::string escape(std::string_view v, bool key) {
    std::size_t first = 0, last = v.size();
    while (first < v.size() && isBlank(v[first])) ++first;
    while (last > first && (isBlank(v[last - 1]) || v[last - 1] == kEndOfFileMark)) --last;
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        const bool escaped = c == kEscape || isLineEnd(c) || c == '\0' || i < first || i >= last ||
                             (key && (c == '=' || (i == 0 && (c == ';' || c == '#' || c == '['))));
        if (escaped) out += kEscape;
        out += escaped ? codeOf(c) : c;
    }
    return out;
}

std::string unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out += v[i] == kEscape && i + 1 < v.size() ? charOf(v[++i]) : v[i];
    return out;
}

// One line of a settings file as its reader takes it: as the Windows profile functions read it, the
// blanks around a section, a key and a value are no part of them.
struct IniLine {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::size_t start = 0, end = 0;   // in the file's text, without its line end
    std::size_t next = 0;             // where the next line starts
    bool ended = false;               // a line end follows it
    std::string_view text;
    std::string_view section;         // Section: its name
    std::size_t eq = 0;               // Key: where the '=' ending its key stands, from `start`
    std::string key() const { return unescape(trimmed(text.substr(0, eq))); }
    std::string_view rawValue() const { return trimmed(text.substr(eq + 1)); }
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
        if (t.empty() || t[0] == ';' || t[0] == '#') {
        } else if (t[0] == '[' && t.back() == ']') {
            line.kind = IniLine::Kind::Section;
            line.section = t.substr(1, t.size() - 2);
        } else {
            // The key ends at its first '=' that is not the program's escape of one.
            const std::string_view all = read.text;
            std::size_t eq = 0;
            while (eq < all.size() && all[eq] != '=') eq += all[eq] == kEscape ? 2 : 1;
            if (eq < all.size()) {
                line.kind = IniLine::Kind::Key;
                line.eq = eq;
            }
        }
        take(line);
    }
}

// The value of a key line, its escapes undone; nullopt for one longer than any the program writes,
// which is read as absent: one in the file was put there by hand or by a hostile file. It is
// judged as read, its escapes undone, so a value the program wrote reads back whatever it holds.
std::optional<std::string> valueOf(const IniLine& line) {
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

ProfileData IniText::parse(std::string_view text, bool quiet) {
    ProfileData d;
    std::string section;
    forEachLine(text, [&](const IniLine& line) {
        if (line.kind == IniLine::Kind::Section) {
            section = std::string(line.section);
            d[section];
        } else if (line.kind == IniLine::Kind::Key) {
            if (auto value = valueOf(line)) {
                d[section][line.key()] = std::move(*value);
                return;
            }
            if (quiet) return;
            KESTRUM_LOG("settings", LogLevel::Warn,
                        cformat("Settings: the value of [%s] %s is %zu bytes long, more than the %zu any setting "
                                "holds; it is ignored",
                                section.c_str(), line.key().substr(0, 200).c_str(), line.rawValue().size(), kLongestValue));
        }
    });
    return d;
}

std::string IniText::edit(std::string_view text, const KeyChanges& changes) {
    // Where each change goes, by the number of the line it changes or follows.
    struct Found {
        std::vector<std::size_t> lines;            // the key's lines
        std::optional<std::size_t> read;           // the last its reader takes
    };
    std::map<KeyChanges::key_type, Found> found;
    std::map<std::string, std::size_t, std::less<>> sectionEnds;   // the line new keys of a section follow
    std::set<std::string, std::less<>> touched;
    for (const auto& [key, value] : changes) touched.insert(key.first);
    {
        std::string section;
        bool inTouched = touched.contains(section);
        std::size_t at = 0;
        forEachLine(text, [&](const IniLine& line) {
            const std::size_t n = at++;
            if (line.kind == IniLine::Kind::Section) {
                section = std::string(line.section);
                inTouched = touched.contains(section);
                if (inTouched) sectionEnds[section] = n;
                return;
            }
            if (line.kind != IniLine::Kind::Key || !inTouched) return;
            sectionEnds[section] = n;
            const auto k = changes.find({section, line.key()});
            if (k == changes.end()) return;
            Found& f = found[k->first];
            f.lines.push_back(n);
            if (valueOf(line)) f.read = n;
        });
    }
    std::map<std::size_t, std::string> values;                 // a line's new value, escaped
    std::set<std::size_t> removed;
    std::map<std::size_t, std::vector<std::string>> added;     // the lines that follow a line
    std::map<std::string, std::vector<std::string>> sections;  // the new ones, with their lines
    for (const auto& [key, value] : changes) {
        const auto f = found.find(key);
        if (!value) {
            if (f != found.end()) removed.insert(f->second.lines.begin(), f->second.lines.end());
        } else if (f != found.end()) {
            values[f->second.read.value_or(f->second.lines.back())] = escape(*value, false);
        } else {
            std::string line = escape(key.second, true) + '=' + escape(*value, false);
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
    forEachLine(text, [&](const IniLine& line) {
        const std::size_t n = at++;
        dataEnd = line.next;
        const bool gone = removed.contains(n);
        if (const auto v = values.find(n); v != values.end())
            out.append(text.substr(line.start, line.eq + 1)).append(v->second).append(text.substr(line.end, line.next - line.end));
        else if (!gone)
            out.append(text.substr(line.start, line.next - line.start));
        if (const auto a = added.find(n); a != added.end()) {
            if (!line.ended && !gone) out.append(eol);
            for (const std::string& l : a->second) out.append(l).append(eol);
        }
    });
    for (const auto& [name, keyLines] : sections) {
        if (out.size() > first && !isLineEnd(out.back())) out.append(eol);
        if (!endsInEmptyLine(out)) out.append(eol);
        out.append("[").append(name).append("]").append(eol);
        for (const std::string& l : keyLines) out.append(l).append(eol);
    }
    out.append(text.substr(dataEnd));
    return out;
}

std::string IniText::format(const ProfileData& d) {
    std::string out;
    for (const auto& [section, keys] : d) {
        out += '[' + section + "]\n";
        for (const auto& [k, v] : keys) out += escape(k, true) + '=' + escape(v, false) + '\n';
        out += '\n';
    }
    return out;
}

}  // namespace platform
