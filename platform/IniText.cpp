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
// A DOS end-of-file mark, written as these four characters where a raw one would end the file's
// data: at the end of a value, which may be the file's last line. A NUL byte is always written so.
constexpr std::string_view kEscapedEndOfFileMark = "\\x1A";
constexpr std::string_view kEscapedNul = "\\x00";

std::string escape(std::string_view v) {
    std::string out;
    std::size_t trailingMarks = v.size();
    while (trailingMarks > 0 && v[trailingMarks - 1] == kEndOfFileMark) --trailingMarks;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Raw, it would make the file one the reader refuses as "not text".
            case '\0': out += kEscapedNul; break;
            default:
                if (c == kEndOfFileMark && i >= trailingMarks) out += kEscapedEndOfFileMark;
                else out += c;
        }
    }
    return out;
}

// A key also keeps its first character from reading as a comment or a section, and its '=' from
// ending it.
std::string escapeKey(std::string_view k) {
    std::string out;
    if (!k.empty() && (k[0] == ';' || k[0] == '#' || k[0] == '[')) out += '\\';
    for (char c : escape(k)) {
        if (c == '=') out += '\\';
        out += c;
    }
    return out;
}

std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string_view code = v.substr(i, kEscapedEndOfFileMark.size());
        if (code == kEscapedEndOfFileMark || code == "\\x1a" || code == kEscapedNul) {
            out += code == kEscapedNul ? '\0' : kEndOfFileMark;
            i += code.size() - 1;
        } else if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// One line of a settings file as its reader takes it.
struct IniLine {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::size_t start = 0, end = 0;   // in the file's text, without its line end
    std::size_t next = 0;             // where the next line starts
    bool ended = false;               // a line end follows it
    std::string_view text;
    std::size_t eq = 0;               // Key: where the '=' ending its key stands, from `start`
    std::string_view section() const { return text.substr(1, text.size() - 2); }
    std::string key() const { return unescape(text.substr(0, eq)); }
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
        const std::string_view t = read.text;
        if (t.empty() || t[0] == ';' || t[0] == '#') {
        } else if (t[0] == '[' && t.back() == ']') {
            line.kind = IniLine::Kind::Section;
        } else {
            // The key ends at its first '=' that no backslash escapes.
            std::size_t eq = 0;
            while (eq < t.size() && t[eq] != '=') eq += t[eq] == '\\' ? 2 : 1;
            if (eq < t.size()) {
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
    std::string value = unescape(line.text.substr(line.eq + 1));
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

ProfileData IniText::parse(std::string_view text) {
    ProfileData d;
    std::string section;
    forEachLine(text, [&](const IniLine& line) {
        if (line.kind == IniLine::Kind::Section) {
            section = std::string(line.section());
            d[section];
        } else if (line.kind == IniLine::Kind::Key) {
            if (auto value = valueOf(line)) {
                d[section][line.key()] = std::move(*value);
                return;
            }
            KESTRUM_LOG("settings", LogLevel::Warn,
                        cformat("Settings: the value of [%s] %s is %zu bytes long, more than the %zu any setting "
                                "holds; it is ignored",
                                section.c_str(), unescape(line.text.substr(0, std::min<std::size_t>(line.eq, 200))).c_str(),
                                line.text.size() - line.eq - 1, kLongestValue));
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
                section = std::string(line.section());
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
            values[f->second.read.value_or(f->second.lines.back())] = escape(*value);
        } else {
            std::string line = escapeKey(key.second) + '=' + escape(*value);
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
        for (const auto& [k, v] : keys) out += escapeKey(k) + '=' + escape(v) + '\n';
        out += '\n';
    }
    return out;
}

}  // namespace platform
