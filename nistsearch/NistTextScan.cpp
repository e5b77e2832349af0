// The attach's one-pass scan of a library's NIST text: the records, fields, peaks and skips the
// parser reads, with no allocation a record and the usual peak pairs read many bytes at a time.
#include "nistsearch/NistText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "nistsearch/NistTextFields.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace nist_text;
using platform::isLineEnd;

namespace {

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

const char* lineEnd(const char* p, const char* end) { return platform::findLineEnd(p, end); }

// Where the line after the line end at `eol` starts (a CR LF is one line end).
const char* afterLineEnd(const char* eol, const char* end) {
    return eol + platform::lineEndLength({eol, static_cast<std::size_t>(end - eol)}, 0);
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
    for (char c : {' ', '\t', '\f', '\v', ';', ',', ':'}) t[static_cast<unsigned char>(c)] = true;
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
    bool peaksRead = false;   // every peak of the count read, as of the last line read whole
    bool half = false;
    double mass = 0;
    std::size_t expected = 0;
    std::size_t count = 0;  // peaks read; `peaks` holds at least `expected`
    std::string_view altName = {};  // the first "COMPOUND_NAME:" or alike
    std::int32_t nominalWeight = 0;

    bool own[kFields] = {};    // by Field, as RecordReader's
    bool carried[kFields] = {};

    // The key of the line from `p`: where its ':' is (null: none) and its field.
    struct Key {
        const char* colon;
        Field field;
    };
    Key keyOf(const char* p, const char* end) {
        const char* colon = p;
        while (colon < end && *colon != ':' && !isLineEnd(*colon)) ++colon;
        if (colon == end || isLineEnd(*colon)) return {nullptr, Field::Other};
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
        case Field::AltName:
            if (altName.empty()) altName = value;
            break;
        case Field::NominalWeight: nominalWeight = weightOf(value); break;
        case Field::NumPeaks: {
            double n = 0;
            if (inPeaks || !parseNumber(value, n) || n < 0 || n > kNistMostPeaks || n != std::floor(n)) {
                ok = false;
                break;
            }
            expected = static_cast<std::size_t>(n);
            peaksRead = expected == 0;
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
            if (p == end || isLineEnd(*p)) {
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
                    if (n2 >= 1 && n2 <= 7 && (isLineEnd(*after) || *after == '"' || separates(*after))) {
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
                    if (n2 >= 1 && n2 <= 7 && (isLineEnd(*after) || *after == '"' || separates(*after))) {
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
                while (p < end && *p != '"' && !isLineEnd(*p)) ++p;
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
            if (p != token && p - token <= 15 && (p == end || isLineEnd(*p) || *p == '"' || separates(*p))) {
                v = static_cast<double>(static_cast<std::int64_t>(digits));
            } else {
                while (p < end && !isLineEnd(*p) && *p != '"' && !separates(*p)) ++p;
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
    const char* const end = begin + platform::textDataEnd(text);
    const char* p = begin + byteOrderMark(text);
    while (p < end) {
        // `p` at a line's start, `q` at its first byte that is not blank; blank lines before a record are skipped.
        const char* q = skipBlanks(p, end);
        if (q == end || isLineEnd(*q)) {
            p = afterLineEnd(q, end);
            continue;
        }
        ScannedRecord s{{}, peaks, names};
        s.r.offset = static_cast<std::size_t>(p - begin);
        // The record's lines up to where it ends (RecordReader's rules); a broken one still runs to its end.
        bool first = true;
        while (true) {
            ScannedRecord::Key key{nullptr, Field::Other};
            bool peakLine = false;
            if (!s.inPeaks) {
                key = s.keyOf(q, end);
                if (!first && key.field == Field::Name && (!s.r.name.empty() || !s.ok)) break;
            } else if (isLetter(*q) && (key = s.keyOf(q, end)).colon) {
                // A field line: the record's own while peaks of its count are to come, unless it
                // names a record.
                if (s.peaksRead || key.field == Field::Name || key.field == Field::AltName) break;
            } else {
                if (isLetter(*q)) s.ok = false;   // words among the peaks: the record is broken
                peakLine = true;
            }
            first = false;
            const char* eol = !s.ok ? lineEnd(q, end) : peakLine ? s.peakLine(q, end) : s.field(p, end, key);
            if (peakLine && s.ok) s.peaksRead = !s.half && s.count == s.expected;
            p = afterLineEnd(eol, end);
            s.r.length = static_cast<std::size_t>(p - begin) - s.r.offset;
            if (p >= end) break;
            q = skipBlanks(p, end);
            if (q == end || isLineEnd(*q)) break;
        }
        if (s.r.name.empty()) s.r.name = s.altName.substr(0, kNistNameChars);
        if (s.r.molWeight == 0) s.r.molWeight = s.nominalWeight;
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
