#include "nistsearch/NistText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool blankLine(std::string_view line) {
    for (char c : line)
        if (!isBlank(c)) return false;
    return true;
}

bool isSeparator(char c) { return isBlank(c) || c == ';' || c == ','; }

// A number in the C form, whatever the process locale; the whole token must be the number.
bool parseNumber(std::string_view token, double& out) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    // Whole numbers are most of a library's numbers: read them without the general parser.
    if (!token.empty() && token.size() <= 15) {
        std::uint64_t n = 0;
        bool digits = true;
        for (char c : token) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits) {
            out = static_cast<double>(n);
            return true;
        }
    }
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    return ec == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

std::int32_t nominalWeight(std::string_view value) {
    const double w = platform::leadingDouble(value);
    if (!(w > 0)) return 0;
    return w >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                         : static_cast<std::int32_t>(std::lround(w));
}

enum class Field { Other, Name, Synonym, Comment, Formula, Weight, Cas, DbNumber, NumPeaks };

Field fieldOf(std::string_view key) {
    using platform::iequals;
    if (iequals(key, "Name")) return Field::Name;
    if (iequals(key, "Synon")) return Field::Synonym;
    if (iequals(key, "Comment") || iequals(key, "Comments")) return Field::Comment;
    if (iequals(key, "Formula")) return Field::Formula;
    if (iequals(key, "MW") || iequals(key, "MWT")) return Field::Weight;
    if (iequals(key, "CAS#") || iequals(key, "CASNO") || iequals(key, "CAS")) return Field::Cas;
    if (iequals(key, "DB#")) return Field::DbNumber;
    if (iequals(key, "Num Peaks")) return Field::NumPeaks;
    return Field::Other;
}

// Reads one record's lines; the caller has cut them at the blank line that ends it.
class RecordReader {
public:
    RecordReader(NistTextRecordView& r, long long firstLine) : m_r(r), m_first(firstLine), m_line(firstLine) {}

    // False, with the problem, when the line breaks the record.
    bool line(std::string_view text) {
        if (m_inPeaks) return peaks(text);
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            const std::string_view t = trimmed(text);
            return fail(!t.empty() && t.front() >= '0' && t.front() <= '9' ? "peaks before \"Num Peaks\""
                                                                            : "a line that is neither a field nor a peak");
        }
        const std::string_view value = trimmed(text.substr(colon + 1));
        switch (fieldOf(trimmed(text.substr(0, colon)))) {
        case Field::Name:
            m_r.name = value.substr(0, kNistNameChars);
            break;
        case Field::Synonym:
            if (!value.empty()) m_r.synonyms.push_back(value);
            break;
        case Field::Comment:
            if (m_r.comment.empty()) m_r.comment = value;
            break;
        case Field::Formula:
            m_r.formula = value.substr(0, kNistFormulaChars);
            break;
        case Field::Weight:
            m_r.molWeight = nominalWeight(value);
            break;
        case Field::Cas:
            m_r.cas = nistCasNumber(value);
            break;
        case Field::DbNumber:
            m_r.dbNumber = std::max(0, platform::leadingInt(value));
            break;
        case Field::NumPeaks: {
            double n = 0;
            if (!parseNumber(value, n) || n < 0 || n > kNistMostPeaks || n != std::floor(n))
                return fail("a peak count that is not a number of peaks");
            m_expected = static_cast<long long>(n);
            m_r.peaks.reserve(static_cast<std::size_t>(m_expected));
            m_inPeaks = true;
            break;
        }
        case Field::Other:
            break;
        }
        ++m_line;
        return true;
    }

    // Problems of the whole record are told at its first line.
    bool finish() {
        m_line = m_first;
        if (m_r.name.empty()) return fail("a record without a name");
        if (!m_inPeaks) return fail("a record without \"Num Peaks\"");
        if (m_half) return fail("a mass without its abundance");
        if (static_cast<long long>(m_r.peaks.size()) != m_expected)
            return fail(std::to_string(m_r.peaks.size()) + " of " + std::to_string(m_expected) + " peaks");
        return true;
    }

    const std::string& problem() const { return m_problem; }

private:
    bool peaks(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (isSeparator(text[i])) {
                ++i;
                continue;
            }
            if (text[i] == '"') {  // an annotation of a peak: not a number
                const std::size_t close = text.find('"', i + 1);
                i = close == std::string_view::npos ? text.size() : close + 1;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '"') ++end;
            double v = 0;
            if (!parseNumber(text.substr(i, end - i), v)) return fail("a peak that is not a number");
            if (!m_half) {
                if (static_cast<long long>(m_r.peaks.size()) >= m_expected) return fail("more peaks than \"Num Peaks\" says");
                if (!(v > 0)) return fail("a mass of 0 or less");
                m_mass = v;
                m_half = true;
            } else {
                if (v < 0) return fail("a negative abundance");
                m_r.peaks.emplace_back(m_mass, v);
                m_half = false;
            }
            i = end;
        }
        ++m_line;
        return true;
    }

    bool fail(std::string what) {
        m_problem = "line " + std::to_string(m_line) + ": " + std::move(what);
        return false;
    }

    NistTextRecordView& m_r;
    long long m_first;
    long long m_line;
    bool m_inPeaks = false;
    bool m_half = false;
    double m_mass = 0;
    long long m_expected = 0;
    std::string m_problem;
};

}  // namespace

NistTextStats parseNistText(std::string_view text, const std::function<void(const NistTextRecordView&)>& take, long long firstLine) {
    NistTextStats stats;
    NistTextRecordView r;
    std::size_t pos = 0;
    long long lineNo = firstLine;
    while (pos < text.size()) {
        // Skip the blank lines before a record.
        std::size_t eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (blankLine(line)) {
            pos = eol == std::string_view::npos ? text.size() : eol + 1;
            ++lineNo;
            continue;
        }
        r.name = r.comment = r.formula = {};
        r.synonyms.clear();
        r.peaks.clear();
        r.molWeight = 0;
        r.cas = 0;
        r.dbNumber = 0;
        r.offset = pos;
        RecordReader reader(r, lineNo);
        bool ok = true;
        // The record's lines up to a blank line or the end; a broken one still runs to its end.
        while (true) {
            if (ok) ok = reader.line(line);
            ++lineNo;
            pos = eol == std::string_view::npos ? text.size() : eol + 1;
            r.length = pos - r.offset;
            if (pos >= text.size()) break;
            eol = text.find('\n', pos);
            line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
            if (blankLine(line)) break;
        }
        if (ok) ok = reader.finish();
        if (ok) {
            ++stats.records;
            take(r);
        } else {
            if (stats.skipped == 0) stats.firstProblem = reader.problem();
            ++stats.skipped;
        }
    }
    return stats;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

const char* lineEnd(const char* p, const char* end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return nl ? static_cast<const char*>(nl) : end;
}

// nominalWeight, with the plain whole number a library writes read directly.
std::int32_t weightOf(std::string_view value) {
    if (value.empty() || value.size() > 9) return nominalWeight(value);
    std::int32_t n = 0;
    for (char c : value) {
        if (!isDigit(c)) return nominalWeight(value);
        n = n * 10 + (c - '0');
    }
    return n;
}

// The bytes that part two numbers of a peak list (isSeparator), looked up rather than compared.
constexpr auto kSeparators = [] {
    std::array<bool, 256> t{};
    for (char c : {' ', '\t', '\r', '\f', '\v', ';', ','}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();
bool separates(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// The value of the `n` digits (1-8) at `p`, from 8 bytes read at once. The caller makes sure the
// 8 bytes are there.
std::uint64_t digitsValue(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
    std::uint64_t d = ((w & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - n)));  // the first digit most significant
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    return (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
}

// The length of the run of digits at `p` (up to 8) and their value, from 8 bytes read at once: the
// lengths of a peak list's numbers vary too much for a loop a byte at a time to be predicted.
// The caller makes sure the 8 bytes are there.
std::size_t eightDigits(const char* p, std::uint64_t& value) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0u, zeros = 0x3030303030303030u;
    // A byte is a digit when it and it + 6 both lie in 0x30-0x3F; a carry out of a byte only
    // follows one that is not a digit, beyond the run.
    const std::uint64_t other = ((w & high) ^ zeros) | (((w + 0x0606060606060606u) & high) ^ zeros);
    const std::size_t n = other == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(other)) / 8;
    if (n == 0) return 0;
    value = digitsValue(p, n);
    return n;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `p` is not a digit, and bit 16 set. The caller makes sure the
// 16 bytes are there.
std::uint32_t notDigits16(const char* p) {
    const __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t);  // 0-9 after the subtraction
    return (~static_cast<std::uint32_t>(_mm_movemask_epi8(digit)) & 0xFFFFu) | 0x10000u;
}
#endif

// Field names as written, the last few met, with their field: a library spells its few names
// the same way in every record, and a byte comparison settles them before fieldOf is asked.
class FieldNames {
public:
    Field of(std::string_view key) {
        if (key.size() > kLongest) return fieldOf(key);
        for (std::size_t i = 0; i < m_count; ++i)
            if (m_known[i].size == key.size() && std::memcmp(m_known[i].text, key.data(), key.size()) == 0) return m_known[i].field;
        const Field f = fieldOf(key);
        Known& k = m_known[m_count < kKept ? m_count++ : m_next++ % kKept];
        std::memcpy(k.text, key.data(), key.size());
        k.size = key.size();
        k.field = f;
        return f;
    }

private:
    static constexpr std::size_t kLongest = 16, kKept = 16;
    struct Known {
        char text[kLongest];
        std::size_t size;
        Field field;
    };
    Known m_known[kKept];
    std::size_t m_count = 0, m_next = 0;
};

// One record's state while scanNistText reads its lines; the rules are RecordReader's.
struct ScannedRecord {
    NistIndexedRecord r;
    std::vector<std::pair<double, double>>& peaks;
    FieldNames& names;
    bool ok = true;
    bool inPeaks = false;
    bool half = false;
    double mass = 0;
    std::size_t expected = 0;
    std::size_t count = 0;  // peaks read; `peaks` holds at least `expected`

    // A field line from `p`; returns its end.
    const char* field(const char* p, const char* end) {
        const char* colon = p;
        while (colon < end && *colon != ':' && *colon != '\n') ++colon;
        if (colon == end || *colon == '\n') {
            ok = false;
            return colon;
        }
        const char* eol = lineEnd(colon, end);
        const std::string_view value = trimmed({colon + 1, static_cast<std::size_t>(eol - colon - 1)});
        switch (names.of(trimmed({p, static_cast<std::size_t>(colon - p)}))) {
        case Field::Name: r.name = value.substr(0, kNistNameChars); break;
        case Field::Formula: r.formula = value.substr(0, kNistFormulaChars); break;
        case Field::Weight: r.molWeight = weightOf(value); break;
        case Field::Cas: r.cas = nistCasNumber(value); break;
        case Field::DbNumber: r.dbNumber = std::max(0, platform::leadingInt(value)); break;
        case Field::NumPeaks: {
            double n = 0;
            if (!parseNumber(value, n) || n < 0 || n > kNistMostPeaks || n != std::floor(n)) {
                ok = false;
                break;
            }
            expected = static_cast<std::size_t>(n);
            // Only grown: a record's first `count` are written before they are read, and clearing
            // the whole list for every record took a tenth of the scan.
            if (peaks.size() < expected) peaks.resize(expected);
            inPeaks = true;
            break;
        }
        case Field::Synonym:
        case Field::Comment:
        case Field::Other: break;
        }
        return eol;
    }

    // A line of peaks from `p`; returns its end. The state lives in locals while the line is read.
    const char* peakLine(const char* p, const char* end) {
        std::pair<double, double>* const out = peaks.data();
        std::size_t n = count;
        bool h = half;
        double m = mass;
        while (true) {
            while (p < end && separates(*p)) ++p;
            if (p == end || *p == '\n') {
                count = n;
                half = h;
                mass = m;
                return p;
            }
            // Most peaks are a pair of short whole numbers one blank apart: read as a pair, with the
            // checks the numbers one at a time would meet.
            if (!h && end - p >= 24) {
#if defined(__SSE2__)
                // Both numbers' lengths from one look at 16 bytes, so the next pair waits on
                // little more than a load; their values follow from them.
                const std::uint32_t other = notDigits16(p);
                const auto n1 = static_cast<std::size_t>(std::countr_zero(other));
                if (n1 >= 1 && n1 <= 7 && p[n1] == ' ') {
                    const auto n2 = static_cast<std::size_t>(std::countr_zero(other >> (n1 + 1)));
                    const char* after = p + n1 + 1 + n2;
                    if (n2 >= 1 && n2 <= 7 && (*after == '\n' || *after == '"' || separates(*after))) {
                        const std::uint64_t first = digitsValue(p, n1);
                        if (n >= expected || first == 0) break;
                        out[n++] = {static_cast<double>(first), static_cast<double>(digitsValue(p + n1 + 1, n2))};
                        p = after[0] == ';' && after[1] == ' ' ? after + 2 : after;  // the usual "; " between pairs
                        continue;
                    }
                }
#else
                std::uint64_t first = 0, second = 0;
                const std::size_t n1 = eightDigits(p, first);
                if (n1 >= 1 && n1 <= 7 && p[n1] == ' ') {
                    const std::size_t n2 = eightDigits(p + n1 + 1, second);
                    const char* after = p + n1 + 1 + n2;
                    if (n2 >= 1 && n2 <= 7 && (*after == '\n' || *after == '"' || separates(*after))) {
                        if (n >= expected || first == 0) break;
                        out[n++] = {static_cast<double>(first), static_cast<double>(second)};
                        p = after;
                        continue;
                    }
                }
#endif
            }
            if (*p == '"') {  // an annotation of a peak: not a number
                ++p;
                while (p < end && *p != '"' && *p != '\n') ++p;
                if (p < end && *p == '"') ++p;
                continue;
            }
            const char* token = p;
            std::uint64_t digits = 0;
            if (end - p >= 8) {
                const std::size_t run = eightDigits(p, digits);
                p += run;
                if (run == 8)
                    while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
            } else {
                while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
            }
            double v = 0;
            if (p != token && p - token <= 15 && (p == end || *p == '\n' || *p == '"' || separates(*p))) {
                v = static_cast<double>(static_cast<std::int64_t>(digits));
            } else {
                while (p < end && *p != '\n' && *p != '"' && !separates(*p)) ++p;
                double read = 0;  // apart from v, which then stays in a register
                if (!parseNumber({token, static_cast<std::size_t>(p - token)}, read)) break;
                v = read;
            }
            if (!h) {
                if (n >= expected || !(v > 0)) break;
                m = v;
                h = true;
            } else {
                if (v < 0) break;
                out[n++] = {m, v};
                h = false;
            }
        }
        ok = false;
        return lineEnd(p, end);
    }
};

}  // namespace

NistTextStats scanNistText(std::string_view text, const std::function<void(const NistIndexedRecord&)>& take) {
    NistTextStats stats;
    std::vector<std::pair<double, double>> peaks;
    FieldNames names;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        // `p` at a line's start, `q` at its first byte that is not blank; blank lines before a record are skipped.
        const char* q = skipBlanks(p, end);
        if (q == end || *q == '\n') {
            p = q == end ? end : q + 1;
            continue;
        }
        ScannedRecord s{{}, peaks, names};
        s.r.offset = static_cast<std::size_t>(p - begin);
        // The record's lines up to a blank line or the end; a broken one still runs to its end.
        while (true) {
            const char* eol = !s.ok ? lineEnd(q, end) : s.inPeaks ? s.peakLine(q, end) : s.field(p, end);
            p = eol == end ? end : eol + 1;
            s.r.length = static_cast<std::size_t>(p - begin) - s.r.offset;
            if (p >= end) break;
            q = skipBlanks(p, end);
            if (q == end || *q == '\n') break;
        }
        if (s.ok && !s.r.name.empty() && s.inPeaks && !s.half && s.count == s.expected) {
            s.r.peaks = peaks.data();
            s.r.peakCount = s.count;
            ++stats.records;
            take(s.r);
        } else {
            ++stats.skipped;
        }
    }
    return stats;
}

NistTextRecord NistTextRecord::from(const NistTextRecordView& v) {
    NistTextRecord r;
    r.name = v.name;
    for (auto s : v.synonyms) r.synonyms.emplace_back(s);
    r.comment = v.comment;
    r.formula = v.formula;
    r.molWeight = v.molWeight;
    r.cas = v.cas;
    r.dbNumber = v.dbNumber;
    r.peaks = v.peaks;
    return r;
}

std::uint32_t nistCasNumber(std::string_view text) {
    std::uint64_t n = 0;
    bool any = false;
    for (char c : trimmed(text)) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            any = true;
            if (n > std::numeric_limits<std::uint32_t>::max()) return 0;
        } else if (c != '-') {
            break;
        }
    }
    return any ? static_cast<std::uint32_t>(n) : 0;
}

std::string nistCasText(std::uint32_t cas) {
    if (cas == 0) return {};
    std::string digits = std::to_string(cas);
    if (digits.size() < 5) digits = std::string(5 - digits.size(), '0') + digits;
    const std::size_t n = digits.size();
    return digits.substr(0, n - 3) + "-" + digits.substr(n - 3, 2) + "-" + digits.substr(n - 1);
}

namespace {
// A field's text on one line: a line break inside would start a new field.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

void appendNumber(std::string& out, double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}
}  // namespace

std::string formatNistRecord(const NistTextRecord& r) {
    std::string out;
    out.reserve(64 + r.peaks.size() * 12);
    out += "Name: " + oneLine(std::string_view(r.name).substr(0, kNistNameChars)) + "\n";
    for (const auto& s : r.synonyms)
        if (!s.empty()) out += "Synon: " + oneLine(s) + "\n";
    if (!r.comment.empty()) out += "Comment: " + oneLine(r.comment) + "\n";
    if (!r.formula.empty()) out += "Formula: " + oneLine(std::string_view(r.formula).substr(0, kNistFormulaChars)) + "\n";
    if (r.molWeight > 0) out += "MW: " + std::to_string(r.molWeight) + "\n";
    if (r.cas > 0) out += "CAS#: " + nistCasText(r.cas) + "\n";
    if (r.dbNumber > 0) out += "DB#: " + std::to_string(r.dbNumber) + "\n";
    out += "Num Peaks: " + std::to_string(r.peaks.size()) + "\n";
    for (std::size_t i = 0; i < r.peaks.size(); ++i) {
        appendNumber(out, r.peaks[i].first);
        out += ' ';
        appendNumber(out, r.peaks[i].second);
        out += (i % 5 == 4 || i + 1 == r.peaks.size()) ? "\n" : "; ";
    }
    out += "\n";
    return out;
}

bool hasNistLibraryHeader(std::string_view bytes) { return bytes.substr(0, kNistLibraryHeader.size()) == kNistLibraryHeader; }

bool writeNistLibrary(const std::string& path, const std::vector<NistTextRecord>& records, std::string& error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
        out << kNistLibraryHeader;
        for (const auto& r : records) out << formatNistRecord(r);
        out.close();
        if (!out) {
            error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
