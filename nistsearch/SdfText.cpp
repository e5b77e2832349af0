/*
 * Turns SDF text into NIST text records: structures in molfile form, each followed by named data
 * items and closed by a "$$$$" line. parseSdfText gathers one record's lines at a time and passes
 * them to readRecord, which reads the molfile block first, then the items, and takes the spectrum
 * from one of two kinds of item. The readers return a Problem when they fail and nullopt when they
 * succeed, so a bad record is counted and reported while reading goes on with the next. Line
 * numbers travel through as numbers in the whole text, so that a message points at the user's own
 * line. looksLikeSdf shares the search for the first record's start with the parser.
 */
#include "nistsearch/SdfText.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "nistsearch/NistStructureDrawing.h"
#include "nistsearch/NistTextFields.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

using nist_text::isBlank;
using nist_text::trimmed;

namespace {

// The text's lines without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The result holds views, not copies, so the text passed in must outlive them.
    std::vector<std::string_view> lines;
    platform::LineCursor cursor(text);
    for (platform::TextLine line; cursor.next(line);) lines.push_back(line.text);
    return lines;
}

// Blanks around the mark are allowed, so a "$$$$" with trailing blanks still closes its record.
bool isRecordEnd(std::string_view line) { return trimmed(line) == "$$$$"; }

// A whole field of digits, blanks around allowed; nullopt for anything else.
std::optional<long long> wholeNumber(std::string_view s) {
    s = trimmed(s);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so "12a" is refused by the end check,
    // and a value too large for long long by the error code. A leading '+' is refused as well,
    // since from_chars takes only '-'.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Trims first, since a fixed column pads its number with blanks.
std::optional<double> realNumber(std::string_view s) {
    double v = 0;
    return nist_text::parseNumber(trimmed(s), v) ? std::optional<double>(v) : std::nullopt;
}

// Splits at runs of blanks. The tokens are views into the line, and none of them is empty.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t b = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        // Blanks at the end of a line lead to one more round that finds no token: for "a b " the
        // last round starts at the end, and i equals b.
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

// Columns [from, from + n) of a fixed-column line; empty beyond its end.
std::string_view columns(std::string_view line, std::size_t from, std::size_t n) { return from >= line.size() ? std::string_view{} : line.substr(from, n); }

// A data item's name ("> <MASS SPECTRAL PEAKS> (12)" gives "MASSSPECTRALPEAKS"): upper case,
// without blanks and '_'.
std::string itemName(std::string_view header) {
    // The closing '>' is looked for after the '<', so the '>' that starts the header line isn't
    // taken for it. Without a closed pair the name is empty, and the item then matches none of the
    // names readRecord asks for.
    const std::size_t open = header.find('<');
    const std::size_t close = open == std::string_view::npos ? std::string_view::npos : header.find('>', open + 1);
    if (close == std::string_view::npos) return {};
    std::string name;
    for (char c : header.substr(open + 1, close - open - 1))
        if (c != ' ' && c != '_' && c != '\t') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Only ASCII letters change case, and other signs such as '#' or '-' stay. Names looked up in
    // readRecord must therefore be written in this form: "CAS#", "MASSSPECTRUM".
    return name;
}

// The '>' must stand in the first column. A line starting with '>' but without '<' counts as
// ordinary text and may be part of a value.
bool isItemHeader(std::string_view line) { return !line.empty() && line.front() == '>' && line.find('<') != std::string_view::npos; }

// The charge a molfile atom line's charge column codes.
int chargeOfCode(long long code) {
    // Codes 1 to 7 stand for 4 minus the code: 1 gives 3, 7 gives -3. Code 4, a doublet radical in
    // the format, carries no charge and falls to the default together with 0 and unknown codes.
    switch (code) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 5: return -1;
    case 6: return -2;
    case 7: return -3;
    default: return 0;
    }
}

// Why a record is refused, and the line to blame, counted from 1 in the whole text. As a return
// value its presence means failure.
struct Problem {
    long long line;
    std::string what;
};

// The connection table of a V3000 molfile block (lines [4, end) of `lines`): its "M  V30" entries,
// a line that ends in '-' continued by the next, with the atom and bond lists between their
// "BEGIN" and "END" lines. Atoms are named by an index of their own, which the bonds use.
std::optional<Problem> readV3000Molecule(const std::vector<std::string_view>& lines, std::size_t end, long long first, NistMolecule& m) {
    // One logical entry. It owns its text because continued lines are joined into it, and keeps
    // the number of its first line for messages.
    struct Entry {
        std::string text;
        long long line;
    };
    std::vector<Entry> entries;
    // Set only after a line was stored, so entries.back() exists whenever it is true. A line
    // without the "M  V30 " prefix ends a continuation.
    bool continued = false;
    for (std::size_t i = 4; i < end; ++i) {
        if (!lines[i].starts_with("M  V30 ")) {
            continued = false;
            continue;
        }
        std::string_view text = lines[i].substr(7);
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        const bool continues = text.ends_with('-');
        // Blanks are stripped before the '-' is removed and not after, so a blank in front of it
        // survives the join: "1 C 0 0 -" followed by "0 0" gives "1 C 0 0 0 0", not a merged "00".
        if (continues) text.remove_suffix(1);
        if (continued) entries.back().text.append(text);
        else entries.push_back({std::string(text), first + static_cast<long long>(i)});
        continued = continues;
    }
    // The list the current entry belongs to. Any END, and any BEGIN other than ATOM or BOND,
    // resets it to None, so the lines of other groups are never read as atoms or bonds.
    enum class List { None, Atoms, Bonds } list = List::None;
    bool table = false;
    std::optional<Entry> counted;
    long long countedAtoms = 0, countedBonds = 0;
    std::map<long long, std::uint16_t> atomAt;   // an atom's index to its place in the molecule
    for (const Entry& e : entries) {
        const auto t = tokens(e.text);
        if (t.empty()) continue;
        if (t[0] == "BEGIN" || t[0] == "END") {
            const bool begin = t[0] == "BEGIN";
            const std::string_view what = t.size() > 1 ? t[1] : std::string_view{};
            if (what == "CTAB" && !begin) break;   // a block holds one table; what follows is not read
            if (what == "CTAB") table = true;
            list = !begin ? List::None : what == "ATOM" ? List::Atoms : what == "BOND" ? List::Bonds : List::None;
            continue;
        }
        // Entries before "BEGIN CTAB" are ignored.
        if (!table) continue;
        if (list == List::None) {
            if (t[0] != "COUNTS") continue;   // groups and collections are not drawn
            const auto atoms = t.size() > 2 ? wholeNumber(t[1]) : std::nullopt, bonds = t.size() > 2 ? wholeNumber(t[2]) : std::nullopt;
            if (!atoms || !bonds || *atoms < 0 || *bonds < 0) return Problem{e.line, "a COUNTS line without its atom and bond counts"};
            if (*atoms > static_cast<long long>(kNistMostAtoms)) return Problem{e.line, "more atoms than a molecule holds here"};
            // Only remembered here: the lists come later, so the counts are compared with them
            // after the loop. A table without a COUNTS line is accepted.
            counted = e;
            countedAtoms = *atoms;
            countedBonds = *bonds;
        } else if (list == List::Atoms) {
            // index element x y z map [KEY=value ...]
            const auto index = wholeNumber(t[0]);
            // The z coordinate must be present, though only x and y are read.
            if (t.size() < 5 || !index) return Problem{e.line, "an atom line without its index, element and coordinates"};
            // Checked for each atom too, because the COUNTS line may be absent or too low. The
            // limit also has to stay within 16 bits, as bonds keep an atom's place in a uint16_t.
            if (m.atoms.size() >= kNistMostAtoms) return Problem{e.line, "more atoms than a molecule holds here"};
            const auto x = realNumber(t[2]), y = realNumber(t[3]);
            if (!x || !y) return Problem{e.line, "coordinates that are not numbers"};
            const std::string_view symbol = t[1];
            if (symbol.empty() || symbol.size() > 3) return Problem{e.line, "an atom without its element"};
            NistAtom atom;
            atom.symbol = std::string(symbol);
            // Limited before narrowing to float: 1e9 becomes 1e6.
            atom.x = static_cast<float>(std::clamp(*x, -1e6, 1e6));
            atom.y = static_cast<float>(std::clamp(*y, -1e6, 1e6));
            // Tokens 0 to 5 are index, element, x, y, z and map, so the KEY=value pairs begin at
            // 6. Keys other than CHG are passed over; if CHG is repeated, the last one counts.
            for (std::size_t k = 6; k < t.size(); ++k) {
                if (!t[k].starts_with("CHG=")) continue;
                const auto charge = wholeNumber(t[k].substr(4));
                if (!charge || *charge < -15 || *charge > 15) return Problem{e.line, "a charge that is not a whole number from -15 to 15"};
                atom.charge = static_cast<std::int8_t>(*charge);
            }
            // Must come before the push_back, while the size of the list is still the place the
            // new atom will take. emplace leaves an existing index alone and reports it, which is
            // how duplicates are found.
            if (!atomAt.emplace(*index, static_cast<std::uint16_t>(m.atoms.size())).second)
                return Problem{e.line, "a second atom numbered " + std::to_string(*index)};
            m.atoms.push_back(std::move(atom));
        } else {
            // index order atom atom [KEY=value ...]
            const auto order = t.size() >= 4 ? wholeNumber(t[1]) : std::nullopt;
            const auto from = t.size() >= 4 ? wholeNumber(t[2]) : std::nullopt, to = t.size() >= 4 ? wholeNumber(t[3]) : std::nullopt;
            if (!order || !from || !to) return Problem{e.line, "a bond line without two atoms and an order"};
            // Bonds can only name atoms already read, so the atom list has to precede the bond
            // list. The check also keeps the atomAt[...] lookups below from inserting entries.
            for (const long long atom : {*from, *to})
                if (!atomAt.contains(atom)) return Problem{e.line, "a bond to atom " + std::to_string(atom) + ", which does not exist"};
            if (*from == *to) return Problem{e.line, "a bond from an atom to itself"};
            // An order outside 1 to 8 is stored as a single bond rather than refusing the record.
            m.bonds.push_back({atomAt[*from], atomAt[*to], static_cast<std::uint8_t>(*order >= 1 && *order <= 8 ? *order : 1)});
        }
    }
    if (!table) return Problem{first + 3, "a V3000 molfile block without its connection table (\"M  V30 BEGIN CTAB\")"};
    if (counted && (countedAtoms != static_cast<long long>(m.atoms.size()) || countedBonds != static_cast<long long>(m.bonds.size())))
        return Problem{counted->line, "a COUNTS line of " + std::to_string(countedAtoms) + " atoms and " + std::to_string(countedBonds) +
                                          " bonds, but the table holds " + std::to_string(m.atoms.size()) + " atoms and " +
                                          std::to_string(m.bonds.size()) + " bonds"};
    return std::nullopt;
}

// The molfile block of a record: lines [0, end) of `lines`, `first` the number of line 0.
std::optional<Problem> readMolecule(const std::vector<std::string_view>& lines, std::size_t end, long long first, NistMolecule& m) {
    if (end < 4) return Problem{first, "a molfile block without its counts line"};
    const std::string_view counts = lines[3];
    const long long countsLine = first + 3;
    // Decided before the counts are read, because in a V3000 block the real counts stand in the
    // table's own COUNTS entry.
    if (trimmed(counts).ends_with("V3000")) return readV3000Molecule(lines, end, first, m);
    // Fixed columns first (a count of 100 or more runs into its neighbour), blanks apart otherwise.
    std::optional<long long> atoms = wholeNumber(columns(counts, 0, 3)), bonds = wholeNumber(columns(counts, 3, 3));
    // "100105" splits by column into 100 and 105, where blanks alone would give one number. "6 6"
    // fails by column, since its first three characters are "6 6", and is then read as two tokens.
    if (!atoms || !bonds) {
        const auto t = tokens(counts);
        if (t.size() >= 2) {
            atoms = wholeNumber(t[0]);
            bonds = wholeNumber(t[1]);
        }
    }
    if (!atoms || !bonds || *atoms < 0 || *bonds < 0) return Problem{countsLine, "a counts line without its atom and bond counts"};
    // Ensures that both loops below stay inside the block, and that reserve is bounded by lines
    // really present. With end at 10 there are 6 lines left, so 3 atoms and 4 bonds are refused (4
    // > 6 - 3). Subtracting rather than adding the counts avoids overflow.
    if (*atoms > static_cast<long long>(end) - 4 || *bonds > static_cast<long long>(end) - 4 - *atoms)
        return Problem{countsLine, "a counts line of " + std::to_string(*atoms) + " atoms and " + std::to_string(*bonds) +
                                       " bonds, more than the block holds"};
    if (*atoms > static_cast<long long>(kNistMostAtoms)) return Problem{countsLine, "more atoms than a molecule holds here"};
    m.atoms.reserve(static_cast<std::size_t>(*atoms));
    m.bonds.reserve(static_cast<std::size_t>(*bonds));
    // Runs on through the atoms, the bonds and the property lines without being reset.
    std::size_t i = 4;
    for (long long a = 0; a < *atoms; ++a, ++i) {
        const std::string_view line = lines[i];
        NistAtom atom;
        std::optional<double> x = realNumber(columns(line, 0, 10)), y = realNumber(columns(line, 10, 10));
        std::string_view symbol = trimmed(columns(line, 31, 3));
        // A charge column that can't be read counts as no charge and doesn't refuse the atom.
        long long chargeCode = wholeNumber(columns(line, 36, 3)).value_or(0);
        if (!x || !y || symbol.empty()) {
            // Written with blanks rather than in columns: x y z symbol [mass difference charge ...].
            const auto t = tokens(line);
            // All four values are taken anew, so an atom never mixes fields read by column with
            // fields read by token.
            x = t.size() >= 4 ? realNumber(t[0]) : std::nullopt;
            y = t.size() >= 4 ? realNumber(t[1]) : std::nullopt;
            symbol = t.size() >= 4 ? t[3] : std::string_view{};
            chargeCode = t.size() >= 6 ? wholeNumber(t[5]).value_or(0) : 0;
        }
        if (!x || !y) return Problem{first + static_cast<long long>(i), "coordinates that are not numbers"};
        if (symbol.empty() || symbol.size() > 3) return Problem{first + static_cast<long long>(i), "an atom without its element"};
        atom.symbol = std::string(symbol);
        atom.x = static_cast<float>(std::clamp(*x, -1e6, 1e6));
        atom.y = static_cast<float>(std::clamp(*y, -1e6, 1e6));
        atom.charge = static_cast<std::int8_t>(chargeOfCode(chargeCode));
        m.atoms.push_back(std::move(atom));
    }
    for (long long b = 0; b < *bonds; ++b, ++i) {
        const std::string_view line = lines[i];
        std::optional<long long> from = wholeNumber(columns(line, 0, 3)), to = wholeNumber(columns(line, 3, 3)), order = wholeNumber(columns(line, 6, 3));
        // As for atoms, one unreadable column sends the whole line to the token reading: "1 2 1"
        // has "1 2" in its first column, and gives from 1, to 2, order 1 by tokens.
        if (!from || !to || !order) {
            const auto t = tokens(line);
            from = t.size() >= 3 ? wholeNumber(t[0]) : std::nullopt;
            to = t.size() >= 3 ? wholeNumber(t[1]) : std::nullopt;
            order = t.size() >= 3 ? wholeNumber(t[2]) : std::nullopt;
        }
        if (!from || !to || !order) return Problem{first + static_cast<long long>(i), "a bond line without two atoms and an order"};
        for (const long long atom : {*from, *to})
            if (atom < 1 || atom > *atoms)
                return Problem{first + static_cast<long long>(i), "a bond to atom " + std::to_string(atom) + ", which does not exist"};
        if (*from == *to) return Problem{first + static_cast<long long>(i), "a bond from an atom to itself"};
        // The file counts atoms from 1, the molecule from 0. Unknown orders become single bonds,
        // as in the V3000 reader.
        m.bonds.push_back({static_cast<std::uint16_t>(*from - 1), static_cast<std::uint16_t>(*to - 1),
                           static_cast<std::uint8_t>(*order >= 1 && *order <= 8 ? *order : 1)});
    }
    // Property lines: charges given here replace those of the atom lines.
    bool charges = false;
    for (; i < end; ++i) {
        const std::string_view line = lines[i];
        if (!line.starts_with("M  CHG")) continue;
        const auto t = tokens(line.substr(6));
        const auto count = t.empty() ? std::nullopt : wholeNumber(t[0]);
        // After the count come pairs of atom and charge, so count * 2 + 1 tokens are needed. "M
        // CHG  2   1   1   4  -1" has 5: atom 1 gets 1 and atom 4 gets -1.
        if (!count || *count < 0 || static_cast<std::size_t>(*count) * 2 + 1 > t.size())
            return Problem{first + static_cast<long long>(i), "a charge line that does not hold its count"};
        // Cleared at the first charge line only. A molecule with many charges spreads them over
        // several lines, and clearing again would lose those already set.
        if (!charges)
            for (NistAtom& a : m.atoms) a.charge = 0;
        charges = true;
        for (long long k = 0; k < *count; ++k) {
            const auto atom = wholeNumber(t[static_cast<std::size_t>(1 + 2 * k)]);
            const auto value = wholeNumber(t[static_cast<std::size_t>(2 + 2 * k)]);
            if (!atom || !value || *atom < 1 || *atom > *atoms || *value < -15 || *value > 15)
                return Problem{first + static_cast<long long>(i), "a charge of an atom that does not exist"};
            m.atoms[static_cast<std::size_t>(*atom - 1)].charge = static_cast<std::int8_t>(*value);
        }
    }
    return std::nullopt;
}

// Whether a NIST text record names itself ("Name:" before its peaks).
bool namesItself(std::string_view text) {
    // Stops at "Num Peaks", so a "Name:" appearing later doesn't count. Text with neither key is
    // taken as unnamed.
    for (std::string_view line : linesOf(text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, colon));
        if (platform::iequals(key, "Name")) return true;
        if (platform::iequals(key, "Num Peaks")) return false;
    }
    return false;
}

// One record: lines [0, size) of `lines` before its "$$$$", the first numbered `first`.
std::optional<Problem> readRecord(const std::vector<std::string_view>& lines, long long first, NistTextRecord& r, const SdfReading& how) {
    // The molfile block ends at "M  END" or at the first data item.
    std::size_t block = 0;
    while (block < lines.size() && !isItemHeader(lines[block]) && !lines[block].starts_with("M  END")) ++block;
    // A molfile block that can't be read refuses the whole record, spectrum included. A molecule
    // that reads well but can't be drawn only loses its structure, further below.
    NistMolecule molecule;
    if (auto p = readMolecule(lines, block, first, molecule)) return p;

    // The data items: each value runs to a blank line (or the next item).
    struct Item {
        std::string name;
        std::string value;
        long long line;
    };
    // In file order, duplicates included. An item's line is that of its value's first line, one
    // after the header.
    std::vector<Item> items;
    for (std::size_t i = block; i < lines.size(); ++i) {
        if (!isItemHeader(lines[i])) continue;
        Item item{itemName(lines[i]), {}, first + static_cast<long long>(i) + 1};
        for (++i; i < lines.size() && !trimmed(lines[i]).empty() && !isItemHeader(lines[i]); ++i) {
            item.value.append(lines[i]);
            item.value += '\n';
        }
        // The inner loop stopped on the next header. Stepping back lets the outer loop's ++i land
        // on it again, otherwise items without a blank line between them would be lost.
        if (i < lines.size() && isItemHeader(lines[i])) --i;
        items.push_back(std::move(item));
    }
    // The order of the names asked for decides before the order in the file: with {"ID", "NISTNO"}
    // an ID item wins even if NISTNO comes first. Among items of the same name the first one wins.
    // The pointer stays valid because `items` no longer changes.
    const auto item = [&](std::initializer_list<const char*> names) -> const Item* {
        for (const char* n : names)
            for (const Item& it : items)
                if (it.name == n) return &it;
        return nullptr;
    };
    // The first line of an item's value, trimmed; empty when no such item exists.
    const auto text = [&](std::initializer_list<const char*> names) {
        const Item* it = item(names);
        return it ? std::string(trimmed(std::string_view(it->value).substr(0, it->value.find('\n')))) : std::string{};
    };
    const std::string title(trimmed(lines.empty() ? std::string_view{} : lines[0]));
    const std::string named = text({"NAME"});

    // Goes before "MASS SPECTRAL PEAKS" when a record has both. The record then comes from this
    // text alone, and the other items supply at most its name.
    if (const Item* spectrum = item({"MASSSPECTRUM"})) {
        // A whole NIST text record; named from the items or the title when it does not name itself.
        std::string msp = spectrum->value;
        long long firstLine = spectrum->line;
        if (!namesItself(msp)) {
            msp = "Name: " + (named.empty() ? title : named) + "\n" + msp;
            --firstLine;
        }
        std::optional<NistTextRecord> read;
        std::optional<Problem> problem;
        NistTextReading reading;
        reading.firstLine = firstLine;
        reading.peaksRequired = how.peaksRequired;
        reading.formulaWeight = how.formulaWeight;
        reading.skipped = [&](long long line, const std::string& why) {
            // Keeps the first reason only; it is used just when no record could be read.
            if (!problem) problem = Problem{line, why};
        };
        parseNistText(msp, [&](const NistTextRecordView& v) {
            // Later records in the same item are ignored.
            if (!read) read = NistTextRecord::from(v);
        }, reading);
        if (!read) return problem.value_or(Problem{spectrum->line, "a mass spectrum item without a record"});
        r = std::move(*read);
    } else if (const Item* peaks = item({"MASSSPECTRALPEAKS"})) {
        r = NistTextRecord{};
        r.name = (named.empty() ? title : named).substr(0, kNistNameChars);
        if (r.name.empty()) return Problem{first, "a record without a name"};
        // Stays -1 when the record has no peak count item; a stated count can't be negative.
        long long expected = -1;
        if (const Item* count = item({"NUMPEAKS"})) {
            const auto n = wholeNumber(std::string_view(count->value).substr(0, count->value.find('\n')));
            if (!n || *n < 0 || *n > kNistMostPeaks) return Problem{count->line, "a peak count that is not a number of peaks"};
            expected = *n;
        }
        std::string problem;
        if (!readNistPeaks(peaks->value, expected, r.peaks, problem)) return Problem{peaks->line, problem};
        // Asked only when the caller requires peaks, so otherwise a record with nothing to search
        // by is kept.
        if (how.peaksRequired)
            if (const std::string_view why = nothingToSearch(r.peaks); !why.empty()) return Problem{peaks->line, std::string(why)};
        // One synonym per line of the item.
        if (const Item* synonyms = item({"SYNONYMS", "SYNONYM", "SYNON"}))
            for (std::string_view s : linesOf(synonyms->value))
                if (!trimmed(s).empty()) r.synonyms.emplace_back(trimmed(s));
        r.comment = text({"COMMENT", "COMMENTS"});
        const std::string formula = text({"FORMULA"});
        r.formula = formula.substr(0, kNistFormulaChars);
        r.molWeight = nist_text::nominalWeight(text({"MW", "MOLWEIGHT", "NOMINALMASS"}));
        // The weight is worked out only when the items gave none, and from the full formula rather
        // than the shortened one stored above. A negative result is stored as 0.
        if (r.molWeight == 0 && !formula.empty() && how.formulaWeight) r.molWeight = std::max(0, how.formulaWeight(formula));
        r.cas = nistCasNumber(text({"CASNO", "CAS", "CAS#", "CASNUMBER"}));
        r.dbNumber = std::max(0, platform::leadingInt(text({"ID", "NISTNO", "DB#", "DBNO"})));
    } else {
        return Problem{first, "a record without a spectrum (no \"MASS SPECTRAL PEAKS\" or \"MASS SPECTRUM\" item)"};
    }

    // Kept only when it can be drawn; the spectrum stays either way.
    if (!molecule.empty()) {
        // Drawn only to find out whether it can be; the record keeps the molecule, not this
        // drawing.
        NistStructure drawing;
        std::string why;
        if (drawNistStructure(molecule, drawing, &why)) r.molecule = std::move(molecule);
        else if (how.withoutStructure) how.withoutStructure(first, why);
    }
    return std::nullopt;
}

// Accepts a line by its version mark or by numbers in its first two three-character columns.
// Counts separated only by blanks, without a mark, may not be recognised here although
// readMolecule reads them.
bool isCountsLine(std::string_view line) {
    const std::string_view t = trimmed(line);
    return t.ends_with("V2000") || t.ends_with("V3000") || (wholeNumber(columns(line, 0, 3)) && wholeNumber(columns(line, 3, 3)));
}

struct Lead {
    std::size_t bytes = 0;   // where the first record begins
    long long lines = 0;     // the blank lines before it
};

// Where a file's first record begins: past a byte order mark, and past blank lines that another
// editor put before it. A record's name line may be blank itself, so blank lines are passed over
// only as far as puts the counts line on the record's fourth line, where it is not there already:
// a line of the first record's, never of the next one (a file read in pieces reads it alike).
Lead leadOf(std::string_view text) {
    Lead lead{nist_text::byteOrderMark(text), 0};
    // Looks at no more than 64 KiB and 64 lines, and stops at the first "$$$$", so the cost stays
    // small for a large file.
    platform::LineCursor cursor(text.substr(0, std::min<std::size_t>(text.size(), 1 << 16)), lead.bytes);
    std::vector<platform::TextLine> lines;
    for (platform::TextLine line; lines.size() < 64 && cursor.next(line) && !isRecordEnd(line.text);) lines.push_back(line);
    for (std::size_t skip = 0; skip + 3 < lines.size(); ++skip) {
        if (isCountsLine(lines[skip + 3].text)) {
            if (skip > 0) lead = {lines[skip].start, static_cast<long long>(skip)};
            break;
        }
        if (!trimmed(lines[skip].text).empty()) break;
    }
    return lead;
}

}  // namespace

NistTextStats parseSdfText(std::string_view text, const std::function<void(NistTextRecord&&)>& take, const SdfReading& how) {
    NistTextStats stats;
    // Set textStart only for the beginning of a file. For a later piece, leading blank lines may
    // be a record's own header and are not searched.
    const Lead lead = how.textStart ? leadOf(text) : Lead{nist_text::byteOrderMark(text), 0};
    text.remove_prefix(lead.bytes);
    // Counts each refused record but keeps only the first message in the statistics; the optional
    // callback gets them all.
    const auto skip = [&](const Problem& p) {
        if (stats.skipped == 0) stats.firstProblem = "line " + std::to_string(p.line) + ": " + p.what;
        ++stats.skipped;
        if (how.skipped) how.skipped(p.line, p.what);
    };
    // A record's lines at a time: a large file is never split into lines whole.
    std::vector<std::string_view> record;
    platform::LineCursor lines(text);
    // Starts after the blank lines passed over, so the numbers still match the file as the user
    // sees it.
    long long lineNo = 1 + lead.lines;
    while (!lines.atEnd()) {
        record.clear();
        const long long first = lineNo;
        bool ended = false;
        for (platform::TextLine line; lines.next(line);) {
            // Counts the "$$$$" line too, so the next record's first line gets its right number.
            ++lineNo;
            if (isRecordEnd(line.text)) {
                ended = true;
                break;
            }
            record.push_back(line.text);
        }
        if (!ended) {
            // Blank lines after the last record end the file; anything else is a record cut short.
            if (std::any_of(record.begin(), record.end(), [](std::string_view l) { return !trimmed(l).empty(); }))
                skip({first, "a record without \"$$$$\""});
            break;
        }
        NistTextRecord r;
        if (auto problem = readRecord(record, first, r, how)) {
            skip(*problem);
        } else {
            ++stats.records;
            // Called without a check, so `take` must hold a function, unlike the optional
            // callbacks in `how`. Records arrive in file order, and the receiver may move from
            // them.
            take(std::move(r));
        }
    }
    return stats;
}

// A cheap test that parses no record: the fourth line must look like a counts line, and a "$$$$"
// must appear in the first 64 KiB after the lead. Five lines are the least possible: three of
// header, the counts and the end mark.
bool looksLikeSdf(std::string_view text) {
    text.remove_prefix(leadOf(text).bytes);
    const std::vector<std::string_view> lines = linesOf(text.substr(0, 1 << 16));
    if (lines.size() < 5) return false;
    return isCountsLine(lines[3]) && std::any_of(lines.begin(), lines.end(), isRecordEnd);
}
