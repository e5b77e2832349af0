// The parser of NIST text records: each record's fields and peaks as views into the text, and
// each record it skips with its line and why.
#include "nistsearch/NistText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "nistsearch/NistTextFields.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

using namespace nist_text;

namespace {

// The key of a "Field: value" line, or nullopt for a line without ':'.
std::optional<Field> lineField(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return fieldOf(trimmed(line.substr(0, colon)));
}

// Where a record's lines stop: before `next` when it starts the next record. In a field block a
// second "Name:" (or any "Name:" once the record is broken) starts one. After the count a field
// line (one that begins with a letter and holds a ':') is still the record's own while peaks the
// count names are to come, unless it names a record; once they are all read, every field line
// starts the next record. A line of other words among the peaks breaks its own record.
bool startsNextRecord(std::string_view next, bool inPeaks, bool peaksRead, bool named, bool broken) {
    if (inPeaks) {
        if (!isFieldLine(next)) return false;
        if (peaksRead) return true;
        const auto f = lineField(next);
        return f && (*f == Field::Name || *f == Field::AltName);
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

    /// Every peak of the count read, none half.
    bool complete() const { return !m_half && m_expected >= 0 && static_cast<long long>(m_peaks->size()) == m_expected; }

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
    RecordReader(NistTextRecordView& r, long long firstLine, const NistTextReading& how)
        : m_r(r), m_first(firstLine), m_line(firstLine), m_structures(how.structures), m_peaksRequired(how.peaksRequired),
          m_formulaWeight(how.formulaWeight), m_peaks(r.peaks, 0) {}

    // False, with the problem, when the line breaks the record.
    bool line(std::string_view text) {
        // A field line among the peaks still to come is a field of the record.
        if (m_inPeaks && !isFieldLine(text)) {
            for (char c : text) {
                if (isBlank(c)) continue;
                if (isLetter(c)) return fail("a line that is neither a field nor a peak");
                break;
            }
            std::string problem;
            if (!m_peaks.line(text, problem)) return fail(std::move(problem));
            m_peaksRead = m_peaks.complete();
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
        case Field::AltName:
            // The first names a record without "Name:"; each other is a synonym.
            if (value.empty()) break;
            if (m_altName.empty()) m_altName = value;
            else m_r.synonyms.push_back(value);
            break;
        case Field::NominalWeight: m_nominalWeight = nominalWeight(value); break;
        case Field::NumPeaks: {
            if (m_inPeaks) return fail("a second \"Num Peaks\"");
            double n = 0;
            if (!parseNumber(value, n) || n < 0 || n > kNistMostPeaks || n != std::floor(n))
                return fail("a peak count that is not a number of peaks");
            m_peaksRead = n == 0;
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
        if (!m_altName.empty()) {
            if (m_r.name.empty()) m_r.name = m_altName.substr(0, kNistNameChars);
            else if (m_altName != m_r.name) m_r.synonyms.insert(m_r.synonyms.begin(), m_altName);
        }
        if (m_r.name.empty()) return fail("a record without a name");
        // No weight stated where a weight belongs: one under another key, else its formula's.
        if (m_r.molWeight == 0) m_r.molWeight = m_nominalWeight;
        if (m_r.molWeight == 0 && !m_wholeFormula.empty() && m_formulaWeight) m_r.molWeight = std::max(0, m_formulaWeight(m_wholeFormula));
        if (!m_inPeaks) return fail("a record without \"Num Peaks\"");
        std::string problem;
        if (!m_peaks.finish(problem)) return fail(std::move(problem));
        if (m_peaksRequired)
            if (const std::string_view why = nothingToSearch(m_r.peaks); !why.empty()) return fail(std::string(why));
        return true;
    }

    bool inPeaks() const { return m_inPeaks; }
    /// Every peak of the count read, as of the last line read whole.
    bool peaksRead() const { return m_peaksRead; }
    bool named() const { return !m_r.name.empty(); }
    /// The line of the problem and what it is.
    long long problemLine() const { return m_problemLine; }
    const std::string& problem() const { return m_problem; }

private:
    void set(Field f, std::string_view value) {
        switch (f) {
        case Field::Name: m_r.name = value.substr(0, kNistNameChars); break;
        case Field::Comment: m_r.comment = value; break;
        case Field::Formula:
            m_r.formula = value.substr(0, kNistFormulaChars);
            m_wholeFormula = value;
            break;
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
    bool m_peaksRequired;
    const std::function<std::int32_t(std::string_view)>& m_formulaWeight;
    bool m_inPeaks = false;
    bool m_peaksRead = false;       // see peaksRead()
    std::string_view m_altName;     // the first "COMPOUND_NAME:" or alike
    std::string_view m_wholeFormula;
    std::int32_t m_nominalWeight = 0;
    bool m_brokenMolecule = false;
    bool m_own[kFields] = {};    // by Field: set by its own line, which a synonym's does not override
    bool m_carried[kFields] = {};  // by Field: set by a synonym's
    PeakReader m_peaks;
    long long m_problemLine = 0;
    std::string m_problem;
};

}  // namespace

std::string_view nothingToSearch(const std::vector<std::pair<double, double>>& peaks) {
    if (peaks.empty()) return "a record without peaks";
    for (const auto& p : peaks)
        if (p.second > 0) return {};
    return "a record whose abundances are all 0";
}

bool readNistPeaks(std::string_view text, long long expected, std::vector<std::pair<double, double>>& peaks, std::string& problem) {
    peaks.clear();
    PeakReader reader(peaks, expected);
    platform::LineCursor lines(text);
    for (platform::TextLine line; lines.next(line);)
        if (!reader.line(line.text, problem)) return false;
    return reader.finish(problem);
}

NistTextStats parseNistText(std::string_view text, const std::function<void(const NistTextRecordView&)>& take, const NistTextReading& how) {
    NistTextStats stats;
    NistTextRecordView r;
    platform::LineCursor lines(text, byteOrderMark(text));
    long long lineNo = how.firstLine;
    platform::TextLine line;
    bool more = lines.next(line);
    while (more) {
        // Skip the blank lines before a record.
        if (blankLine(line.text)) {
            more = lines.next(line);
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
        r.offset = line.start;
        RecordReader reader(r, lineNo, how);
        bool ok = true;
        // The record's lines up to where it ends; a broken one still runs to its end.
        while (true) {
            if (ok) ok = reader.line(line.text);
            ++lineNo;
            r.length = lines.position() - r.offset;
            more = lines.next(line);
            if (!more || blankLine(line.text) || startsNextRecord(line.text, reader.inPeaks(), reader.peaksRead(), reader.named(), !ok)) break;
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
