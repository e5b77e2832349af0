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
#include <optional>

#include "platform/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// The UTF-8 byte-order mark some writers put before the first record.
std::size_t byteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// Between the numbers of a peak list: within a pair ("m i", "m:i", "m,i") and between pairs.
bool isSeparator(char c) { return isBlank(c) || c == ';' || c == ',' || c == ':'; }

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
    const double w = nistFieldNumber(value);
    if (!(w > 0)) return 0;
    return w >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                         : static_cast<std::int32_t>(std::lround(w));
}

enum class Field { Other, Name, Synonym, Comment, Formula, Weight, Cas, DbNumber, NumPeaks, Atom, Bond };

// Field names as the dialects spell them: letter case, blanks, '_' and '-' do not matter.
Field fieldOf(std::string_view key) {
    char k[24];
    std::size_t n = 0;
    for (char c : key) {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
        if (n == sizeof k) return Field::Other;
        k[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const std::string_view u(k, n);
    if (u == "NAME") return Field::Name;
    if (u == "SYNON" || u == "SYNONYM" || u == "SYNONYMS") return Field::Synonym;
    if (u == "COMMENT" || u == "COMMENTS") return Field::Comment;
    if (u == "FORMULA" || u == "MOLECULARFORMULA") return Field::Formula;
    if (u == "MW" || u == "MWT" || u == "MOLWEIGHT" || u == "MOLECULARWEIGHT") return Field::Weight;
    if (u == "CAS#" || u == "CASNO" || u == "CAS" || u == "CASNUMBER" || u == "CASRN") return Field::Cas;
    if (u == "DB#" || u == "DBNO") return Field::DbNumber;
    if (u == "NUMPEAKS") return Field::NumPeaks;
    if (u == "ATOM") return Field::Atom;
    if (u == "BOND") return Field::Bond;
    return Field::Other;
}

// What a "Synon:" line carries besides a synonym: a coded note ("$:00in-source") is no synonym,
// and "Synon: MW: 175" gives a field of the record. nullopt: a plain synonym.
struct Carried {
    Field field;  // Other: nothing the record keeps
    std::string_view value;
};
std::optional<Carried> carriedBySynonym(std::string_view synonym) {
    if (synonym.starts_with("$:")) return Carried{Field::Other, {}};
    const std::size_t colon = synonym.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    switch (const Field f = fieldOf(trimmed(synonym.substr(0, colon)))) {
    case Field::Name:
    case Field::Comment:
    case Field::Formula:
    case Field::Weight:
    case Field::Cas:
    case Field::DbNumber: return Carried{f, trimmed(synonym.substr(colon + 1))};
    default: return std::nullopt;
    }
}

// The key of a "Field: value" line, or nullopt for a line without ':'.
std::optional<Field> lineField(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return fieldOf(trimmed(line.substr(0, colon)));
}

// Where a record's lines stop: before `next` when it starts the next record. In a field block a
// second "Name:" (or any "Name:" once the record is broken) starts one; among the peaks a line
// that begins with a letter does.
bool startsNextRecord(std::string_view next, bool inPeaks, bool named, bool broken) {
    if (inPeaks) {
        for (char c : next)
            if (!isBlank(c)) return isLetter(c);
        return false;
    }
    if (!named && !broken) return false;
    const auto f = lineField(next);
    return f && *f == Field::Name;
}

// "C 1.2124 -0.7 +1": an atom of a library record's molecule, its charge optional.
bool readAtom(std::string_view value, NistAtom& atom) {
    std::string_view t[5];
    std::size_t n = 0, i = 0;
    while (n < 5) {
        while (i < value.size() && isBlank(value[i])) ++i;
        const std::size_t b = i;
        while (i < value.size() && !isBlank(value[i])) ++i;
        if (i == b) break;
        t[n++] = value.substr(b, i - b);
    }
    if (n < 3 || n > 4 || t[0].size() > 3 || !isLetter(t[0][0])) return false;
    double x = 0, y = 0, charge = 0;
    if (!parseNumber(t[1], x) || !parseNumber(t[2], y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return false;
    if (n == 4 && (!parseNumber(t[3], charge) || charge < -15 || charge > 15 || charge != std::floor(charge))) return false;
    atom.symbol = std::string(t[0]);
    atom.x = static_cast<float>(x);
    atom.y = static_cast<float>(y);
    atom.charge = static_cast<std::int8_t>(charge);
    return true;
}

// "1 2 2": a bond between atoms 1 and 2 (counted from 1) of order 2.
bool readBond(std::string_view value, NistBond& bond) {
    long long v[3] = {};
    std::size_t n = 0, i = 0;
    while (n < 3) {
        while (i < value.size() && isBlank(value[i])) ++i;
        const std::size_t b = i;
        while (i < value.size() && isDigit(value[i])) ++i;
        if (i == b || i - b > 4) return false;
        v[n++] = std::stoll(std::string(value.substr(b, i - b)));
    }
    if (!trimmed(value.substr(i)).empty()) return false;
    if (v[0] < 1 || v[1] < 1 || v[0] > static_cast<long long>(kNistMostAtoms) || v[1] > static_cast<long long>(kNistMostAtoms) || v[0] == v[1] ||
        v[2] < 1 || v[2] > 8)
        return false;
    bond = {static_cast<std::uint16_t>(v[0] - 1), static_cast<std::uint16_t>(v[1] - 1), static_cast<std::uint8_t>(v[2])};
    return true;
}

// Reads the pairs of peak lines one line at a time: the state of a pair spanning lines is kept.
class PeakReader {
public:
    PeakReader(std::vector<std::pair<double, double>>& peaks, long long expected) : m_peaks(&peaks), m_expected(expected) {}

    // False, with the problem, when the line breaks the list.
    bool line(std::string_view text, std::string& problem) {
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
            if (!parseNumber(text.substr(i, end - i), v)) return fail(problem, "a peak that is not a number");
            if (!m_half) {
                if (m_expected >= 0 && static_cast<long long>(m_peaks->size()) >= m_expected) return fail(problem, "more peaks than \"Num Peaks\" says");
                if (!(v > 0)) return fail(problem, "a mass of 0 or less");
                m_mass = v;
                m_half = true;
            } else {
                if (v < 0) return fail(problem, "a negative abundance");
                m_peaks->emplace_back(m_mass, v);
                m_half = false;
            }
            i = end;
        }
        return true;
    }

    // Problems of the whole list.
    bool finish(std::string& problem) const {
        if (m_half) return fail(problem, "a mass without its abundance");
        if (m_expected >= 0 && static_cast<long long>(m_peaks->size()) != m_expected)
            return fail(problem, std::to_string(m_peaks->size()) + " of " + std::to_string(m_expected) + " peaks");
        return true;
    }

private:
    static bool fail(std::string& problem, std::string what) {
        problem = std::move(what);
        return false;
    }

    std::vector<std::pair<double, double>>* m_peaks;
    long long m_expected;
    bool m_half = false;
    double m_mass = 0;
};

// Reads one record's lines; the caller cuts them where the record ends.
class RecordReader {
public:
    RecordReader(NistTextRecordView& r, long long firstLine, bool structures)
        : m_r(r), m_first(firstLine), m_line(firstLine), m_structures(structures), m_peaks(r.peaks, 0) {}

    // False, with the problem, when the line breaks the record.
    bool line(std::string_view text) {
        if (m_inPeaks) {
            std::string problem;
            if (!m_peaks.line(text, problem)) return fail(std::move(problem));
            ++m_line;
            return true;
        }
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            const std::string_view t = trimmed(text);
            return fail(!t.empty() && t.front() >= '0' && t.front() <= '9' ? "peaks before \"Num Peaks\""
                                                                            : "a line that is neither a field nor a peak");
        }
        const std::string_view value = trimmed(text.substr(colon + 1));
        const Field f = fieldOf(trimmed(text.substr(0, colon)));
        switch (f) {
        case Field::Synonym:
            if (const auto carried = carriedBySynonym(value)) {
                if (carried->field != Field::Other && !m_own[static_cast<int>(carried->field)] && !m_carried[static_cast<int>(carried->field)]) {
                    m_carried[static_cast<int>(carried->field)] = true;
                    set(carried->field, carried->value);
                }
            } else if (!value.empty()) {
                m_r.synonyms.push_back(value);
            }
            break;
        case Field::Name:
        case Field::Formula:
        case Field::Weight:
        case Field::Cas:
        case Field::DbNumber:
            m_own[static_cast<int>(f)] = true;
            set(f, value);
            break;
        case Field::Comment:
            if (!m_own[static_cast<int>(f)]) set(f, value);
            m_own[static_cast<int>(f)] = true;
            break;
        case Field::NumPeaks: {
            double n = 0;
            if (!parseNumber(value, n) || n < 0 || n > kNistMostPeaks || n != std::floor(n))
                return fail("a peak count that is not a number of peaks");
            m_peaks = PeakReader(m_r.peaks, static_cast<long long>(n));
            m_r.peaks.reserve(static_cast<std::size_t>(n));
            m_inPeaks = true;
            break;
        }
        case Field::Atom:
            if (m_structures && !m_brokenMolecule) {
                NistAtom a;
                if (m_r.molecule.atoms.size() < kNistMostAtoms && readAtom(value, a)) m_r.molecule.atoms.push_back(std::move(a));
                else m_brokenMolecule = true;
            }
            break;
        case Field::Bond:
            if (m_structures && !m_brokenMolecule) {
                NistBond b;
                if (m_r.molecule.bonds.size() < 4 * kNistMostAtoms && readBond(value, b)) m_r.molecule.bonds.push_back(b);
                else m_brokenMolecule = true;
            }
            break;
        case Field::Other:
            break;
        }
        ++m_line;
        return true;
    }

    // Problems of the whole record are told at its first line.
    bool finish() {
        // A molecule that does not hold together is dropped; the spectrum stays.
        for (const NistBond& b : m_r.molecule.bonds)
            if (b.first >= m_r.molecule.atoms.size() || b.second >= m_r.molecule.atoms.size()) m_brokenMolecule = true;
        if (m_brokenMolecule) m_r.molecule = {};
        m_line = m_first;
        if (m_r.name.empty()) return fail("a record without a name");
        if (!m_inPeaks) return fail("a record without \"Num Peaks\"");
        std::string problem;
        if (!m_peaks.finish(problem)) return fail(std::move(problem));
        return true;
    }

    bool inPeaks() const { return m_inPeaks; }
    bool named() const { return !m_r.name.empty(); }
    /// The line of the problem and what it is.
    long long problemLine() const { return m_problemLine; }
    const std::string& problem() const { return m_problem; }

private:
    void set(Field f, std::string_view value) {
        switch (f) {
        case Field::Name: m_r.name = value.substr(0, kNistNameChars); break;
        case Field::Comment: m_r.comment = value; break;
        case Field::Formula: m_r.formula = value.substr(0, kNistFormulaChars); break;
        case Field::Weight: m_r.molWeight = nominalWeight(value); break;
        case Field::Cas: m_r.cas = nistCasNumber(value); break;
        case Field::DbNumber: m_r.dbNumber = std::max(0, platform::leadingInt(value)); break;
        default: break;
        }
    }

    bool fail(std::string what) {
        m_problemLine = m_line;
        m_problem = std::move(what);
        return false;
    }

    NistTextRecordView& m_r;
    long long m_first;
    long long m_line;
    bool m_structures;
    bool m_inPeaks = false;
    bool m_brokenMolecule = false;
    bool m_own[16] = {};      // by Field: set by its own line, which a synonym's does not override
    bool m_carried[16] = {};  // by Field: set by a synonym's
    PeakReader m_peaks;
    long long m_problemLine = 0;
    std::string m_problem;
};

}  // namespace

double nistFieldNumber(std::string_view value) {
    value = trimmed(value);
    // "175,301" (a whole number with a decimal comma) is 175.301, as its writer's locale meant it.
    const std::size_t comma = value.find(',');
    if (comma != std::string_view::npos && value.find(',', comma + 1) == std::string_view::npos && value.find('.') == std::string_view::npos &&
        comma > 0 && comma + 1 < value.size() && isDigit(value[comma - 1]) && isDigit(value[comma + 1])) {
        std::string dotted(value);
        dotted[comma] = '.';
        const bool negative = dotted.front() == '-';
        double v = 0;
        if (parseNumber(std::string_view(dotted).substr(negative ? 1 : 0), v)) return negative ? -v : v;
    }
    return platform::leadingDouble(value);
}

bool readNistPeaks(std::string_view text, long long expected, std::vector<std::pair<double, double>>& peaks, std::string& problem) {
    peaks.clear();
    PeakReader reader(peaks, expected);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        const std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (!reader.line(line, problem)) return false;
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
    }
    return reader.finish(problem);
}

NistTextStats parseNistText(std::string_view text, const std::function<void(const NistTextRecordView&)>& take, const NistTextReading& how) {
    NistTextStats stats;
    NistTextRecordView r;
    std::size_t pos = byteOrderMark(text);
    long long lineNo = how.firstLine;
    const auto lineAt = [&](std::size_t from, std::size_t& eol) {
        eol = text.find('\n', from);
        return text.substr(from, eol == std::string_view::npos ? std::string_view::npos : eol - from);
    };
    while (pos < text.size()) {
        // Skip the blank lines before a record.
        std::size_t eol = 0;
        std::string_view line = lineAt(pos, eol);
        if (blankLine(line)) {
            pos = eol == std::string_view::npos ? text.size() : eol + 1;
            ++lineNo;
            continue;
        }
        r.name = r.comment = r.formula = {};
        r.synonyms.clear();
        r.peaks.clear();
        r.molecule = {};
        r.molWeight = 0;
        r.cas = 0;
        r.dbNumber = 0;
        r.offset = pos;
        RecordReader reader(r, lineNo, how.structures);
        bool ok = true;
        // The record's lines up to where it ends; a broken one still runs to its end.
        while (true) {
            if (ok) ok = reader.line(line);
            ++lineNo;
            pos = eol == std::string_view::npos ? text.size() : eol + 1;
            r.length = pos - r.offset;
            if (pos >= text.size()) break;
            line = lineAt(pos, eol);
            if (blankLine(line) || startsNextRecord(line, reader.inPeaks(), reader.named(), !ok)) break;
        }
        if (ok) ok = reader.finish();
        if (ok) {
            ++stats.records;
            take(r);
        } else {
            if (stats.skipped == 0) stats.firstProblem = "line " + std::to_string(reader.problemLine()) + ": " + reader.problem();
            ++stats.skipped;
            if (how.skipped) how.skipped(reader.problemLine(), reader.problem());
        }
    }
    return stats;
}

namespace {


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
    for (char c : {' ', '\t', '\r', '\f', '\v', ';', ',', ':'}) t[static_cast<unsigned char>(c)] = true;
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

    bool own[16] = {};      // by Field, as RecordReader's
    bool carried[16] = {};

    // The key of the line from `p`: where its ':' is (null: none) and its field.
    struct Key {
        const char* colon;
        Field field;
    };
    Key keyOf(const char* p, const char* end) {
        const char* colon = p;
        while (colon < end && *colon != ':' && *colon != '\n') ++colon;
        if (colon == end || *colon == '\n') return {nullptr, Field::Other};
        return {colon, names.of(trimmed({p, static_cast<std::size_t>(colon - p)}))};
    }

    void set(Field f, std::string_view value) {
        switch (f) {
        case Field::Name: r.name = value.substr(0, kNistNameChars); break;
        case Field::Formula: r.formula = value.substr(0, kNistFormulaChars); break;
        case Field::Weight: r.molWeight = weightOf(value); break;
        case Field::Cas: r.cas = nistCasNumber(value); break;
        case Field::DbNumber: r.dbNumber = std::max(0, platform::leadingInt(value)); break;
        default: break;
        }
    }

    // A field line from `p` with its key; returns its end.
    const char* field(const char* p, const char* end, Key key) {
        if (!key.colon) {
            ok = false;
            return lineEnd(p, end);
        }
        const char* colon = key.colon;
        const char* eol = lineEnd(colon, end);
        const std::string_view value = trimmed({colon + 1, static_cast<std::size_t>(eol - colon - 1)});
        switch (key.field) {
        case Field::Name:
        case Field::Formula:
        case Field::Weight:
        case Field::Cas:
        case Field::DbNumber:
            own[static_cast<int>(key.field)] = true;
            set(key.field, value);
            break;
        case Field::Synonym:
            if (const auto c = carriedBySynonym(value); c && c->field != Field::Other && !own[static_cast<int>(c->field)] &&
                                                         !carried[static_cast<int>(c->field)]) {
                carried[static_cast<int>(c->field)] = true;
                set(c->field, c->value);
            }
            break;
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
        case Field::Comment:
        case Field::Atom:
        case Field::Bond:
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
    const char* p = begin + byteOrderMark(text);
    while (p < end) {
        // `p` at a line's start, `q` at its first byte that is not blank; blank lines before a record are skipped.
        const char* q = skipBlanks(p, end);
        if (q == end || *q == '\n') {
            p = q == end ? end : q + 1;
            continue;
        }
        ScannedRecord s{{}, peaks, names};
        s.r.offset = static_cast<std::size_t>(p - begin);
        // The record's lines up to where it ends (RecordReader's rules); a broken one still runs to its end.
        bool first = true;
        while (true) {
            ScannedRecord::Key key{nullptr, Field::Other};
            if (!s.inPeaks) {
                key = s.keyOf(q, end);
                if (!first && key.field == Field::Name && (!s.r.name.empty() || !s.ok)) break;
            } else if (!first && isLetter(*q)) {
                break;
            }
            first = false;
            const char* eol = !s.ok ? lineEnd(q, end) : s.inPeaks ? s.peakLine(q, end) : s.field(p, end, key);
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
    r.molecule = v.molecule;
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

// The shortest text that reads back as the same number.
template <typename T>
void appendNumber(std::string& out, T v) {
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
    for (const NistAtom& a : r.molecule.atoms) {
        out += "Atom: " + oneLine(a.symbol) + ' ';
        appendNumber(out, a.x);
        out += ' ';
        appendNumber(out, a.y);
        if (a.charge != 0) out += ' ' + std::to_string(a.charge);
        out += '\n';
    }
    for (const NistBond& b : r.molecule.bonds)
        out += "Bond: " + std::to_string(b.first + 1) + ' ' + std::to_string(b.second + 1) + ' ' + std::to_string(b.order) + '\n';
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
