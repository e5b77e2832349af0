#pragma once
// What the reading of NIST text shares between the parser (NistText.cpp) and the attach's one-pass
// scan (NistTextScan.cpp), so both read the same fields, numbers and record ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nist_text {

// Blanks within a line: a CR ends one.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

inline bool blankLine(std::string_view line) {
    for (char c : line)
        if (!isBlank(c)) return false;
    return true;
}

/// The UTF-8 byte-order mark some writers put before the first record: its length, or 0.
inline std::size_t byteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

/// Between the numbers of a peak list: within a pair ("m i", "m:i", "m,i") and between pairs.
inline bool isSeparator(char c) { return isBlank(c) || c == ';' || c == ',' || c == ':'; }

/// A number in the C form, whatever the process locale; the whole token must be the number.
bool parseNumber(std::string_view token, double& out);
/// A weight field as a nominal weight (nistFieldNumber, rounded); 0 for none.
std::int32_t nominalWeight(std::string_view value);

/// AltName: the name a writer gives a record that has no "Name:" ("COMPOUND_NAME:", "CH$NAME:"),
/// a synonym where it has one. NominalWeight: a weight stated under another key than "MW:"
/// ("NOMINAL_MASS:"), which counts where the record states none there.
enum class Field { Other, Name, AltName, Synonym, Comment, Formula, Weight, NominalWeight, Cas, DbNumber, NumPeaks, Atom, Bond };
inline constexpr int kFields = 13;

/// Field names as the dialects spell them: letter case, blanks, '_' and '-' do not matter.
Field fieldOf(std::string_view key);

/// Whether a line is a field line ("Key: value"): it begins, after blanks, with a letter and holds a ':'.
inline bool isFieldLine(std::string_view line) {
    for (char c : line)
        if (!isBlank(c)) return isLetter(c) && line.find(':') != std::string_view::npos;
    return false;
}

/// What a "Synon:" line carries besides a synonym: a coded note ("$:00in-source") is no synonym,
/// and "Synon: MW: 175" gives a field of the record. nullopt: a plain synonym.
struct Carried {
    Field field;  // Other: nothing the record keeps
    std::string_view value;
};
std::optional<Carried> carriedBySynonym(std::string_view synonym);

}  // namespace nist_text
