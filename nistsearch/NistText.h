#pragma once
// NIST text records ("MSP" files) and our library files built from them. A record is a block of
// "Field: value" lines in any order (names without regard to case, blanks or '_') up to
// "Num Peaks: n"; then come n pairs of mass and abundance, each pair written "m i", "m:i" or "m,i",
// pairs apart by blanks, tabs, ';' or ',', on one line, one a line or spanning lines. Field lines
// may also stand after the count, before or among the peaks it names ("SMILES: O"). A record ends
// at a blank line, at a field line once every peak of its count is read, at a name line after its
// count, or at a second "Name:" line. A record without "Name:" is named by the key its writer
// names it by ("COMPOUND_NAME:", "CH$NAME:"). A library file is the 8-byte header kNistLibraryHeader followed by such
// records, each ended by a blank line; its records may carry a structure drawing's molecule as
// "Atom:" and "Bond:" lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// FF F0 "KNL1" CR LF: the first word 0xFFF0 marks the file as a NIST main library for the library
/// selection; CR LF keep the text after it readable.
inline constexpr std::string_view kNistLibraryHeader{"\xFF\xF0KNL1\r\n", 8};
inline constexpr std::size_t kNistNameChars = 511;
inline constexpr std::size_t kNistFormulaChars = 23;
/// More peaks than any spectrum has; a larger count is a broken record, not a big one.
inline constexpr long long kNistMostPeaks = 100000;

/// The library files of a folder, by the type code the search layer gives them.
inline constexpr char kNistMainFile[] = "NIST.DB";        // type 1
inline constexpr char kNistReplicateFile[] = "NIST.DBR";  // type 4
inline constexpr char kNistUserFile[] = "USER.DBU";       // type 2

/// At most this many atoms in a record's molecule (the molfile's three-digit counts).
inline constexpr std::size_t kNistMostAtoms = 999;

/// An atom of a molecule: its element, its place in the plane (the molfile's units, y upwards)
/// and its charge.
struct NistAtom {
    std::string symbol;           // "C", "Cl"; at most 3 characters
    float x = 0, y = 0;
    std::int8_t charge = 0;
    bool operator==(const NistAtom&) const = default;
};
/// A bond between two atoms (0-based) of order 1-3, 4 aromatic, 5-8 the molfile's query kinds.
struct NistBond {
    std::uint16_t first = 0, second = 0;
    std::uint8_t order = 1;
    bool operator==(const NistBond&) const = default;
};
/// A record's chemical structure, as an SDF file gave it; empty when the record has none.
struct NistMolecule {
    std::vector<NistAtom> atoms;
    std::vector<NistBond> bonds;
    bool empty() const { return atoms.empty(); }
    bool operator==(const NistMolecule&) const = default;
};

/// One record as read; the views look into the text that was parsed.
struct NistTextRecordView {
    std::string_view name;        // at most kNistNameChars
    std::vector<std::string_view> synonyms;
    std::string_view comment;     // the first "Comment:" line
    std::string_view formula;     // at most kNistFormulaChars
    std::int32_t molWeight = 0;   // nominal
    std::uint32_t cas = 0;        // digits without hyphens; 0: none
    std::int32_t dbNumber = 0;    // 0: none
    std::vector<std::pair<double, double>> peaks;  // mass, abundance as written
    NistMolecule molecule;        // read only from our library files (NistTextReading::structures)
    std::size_t offset = 0;       // of the record's first line in the text
    std::size_t length = 0;       // up to its last line's end
};

/// What a parse saw: records handed on, records skipped and the first skip's reason with its line.
struct NistTextStats {
    long long records = 0;
    long long skipped = 0;
    std::string firstProblem;     // "line 12: 3 of 5 peaks"
};

/// How parseNistText reads a text.
struct NistTextReading {
    long long firstLine = 1;      // the text's first line in the problems told (a part of a larger text)
    bool structures = false;      // read "Atom:" and "Bond:" lines (our library files); a broken one drops the molecule
    bool peaksRequired = false;   // a record without peaks ("Num Peaks: 0"), or whose abundances are all 0, is
                                  // skipped (nothingToSearch): a search finds nothing in it
    /// The weight of a record that states none ("MW:", "NOMINAL_MASS:") but a formula: given the
    /// formula as written, whole, it answers its nominal weight, or 0 when it cannot tell.
    std::function<std::int32_t(std::string_view formula)> formulaWeight;
    /// Told each skipped record: its line and why ("3 of 5 peaks").
    std::function<void(long long line, const std::string& problem)> skipped;
};

/// Reads every record of `text`; `take` gets each well-formed one (its views live until it
/// returns). A record without a name, without "Num Peaks" or with two of them, with a count it
/// does not hold or with a pair that is not two numbers (mass above 0, abundance 0 or more) is
/// skipped and counted, once.
NistTextStats parseNistText(std::string_view text, const std::function<void(const NistTextRecordView&)>& take,
                            const NistTextReading& how = {});

/// Why a record of these peaks holds nothing a search could find, or "" when it holds a spectrum:
/// "a record without peaks", or "a record whose abundances are all 0" (scaled to its base peak,
/// such peaks would divide by 0).
std::string_view nothingToSearch(const std::vector<std::pair<double, double>>& peaks);

/// Reads the `expected` peak pairs of `text` in any of the forms a record's peak lines take (an
/// SDF item holds them). False with the problem when they are not `expected` pairs of numbers;
/// `expected` < 0: as many pairs as there are.
bool readNistPeaks(std::string_view text, long long expected, std::vector<std::pair<double, double>>& peaks, std::string& problem);

/// A field's number as its writer meant it: "175.3", or "175,3" where the whole field is one number
/// with a decimal comma. 0 when the field holds no number.
double nistFieldNumber(std::string_view value);

/// What a library's index keeps of a record: no synonyms and no comment; the peaks as written.
struct NistIndexedRecord {
    std::string_view name;
    std::string_view formula;
    std::int32_t molWeight = 0;
    std::uint32_t cas = 0;
    std::int32_t dbNumber = 0;
    const std::pair<double, double>* peaks = nullptr;
    std::size_t peakCount = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

/// Reads the records of `text` as parseNistText does (the same records, fields, peaks and skips)
/// in one pass over the bytes, with no allocation a record, for a library's attach. Skipped records
/// are only counted: firstProblem stays empty (parseNistText tells why).
NistTextStats scanNistText(std::string_view text, const std::function<void(const NistIndexedRecord&)>& take);

/// A record owning its texts, as the library tool writes it.
struct NistTextRecord {
    std::string name;
    std::vector<std::string> synonyms;
    std::string comment;
    std::string formula;
    std::int32_t molWeight = 0;
    std::uint32_t cas = 0;
    std::int32_t dbNumber = 0;
    std::vector<std::pair<double, double>> peaks;
    NistMolecule molecule;

    static NistTextRecord from(const NistTextRecordView& v);
};

/// The digits of a registry number, hyphens allowed between them ("71-43-2", "71432"); anything
/// after them is ignored. 0 when there are none or they do not fit.
std::uint32_t nistCasNumber(std::string_view text);
/// "71-43-2" for 71432; empty for 0.
std::string nistCasText(std::uint32_t cas);
/// The record in the form parseNistText reads, ended by its blank line (LF line ends, numbers in
/// the C locale, five pairs a line, the molecule as "Atom:" and "Bond:" lines).
std::string formatNistRecord(const NistTextRecord& r);

/// The nominal mass of a peak as the spectrum window's search has it: the m/z as a float (what the
/// program holds and exports) plus 0.25, truncated, so an entry built from an export files each
/// peak under the mass its scan is searched with (43.7 is 43, 43.75 is 44).
inline std::int32_t nistNominalMass(double mass) {
    const float m = static_cast<float>(mass) + 0.25f;
    if (!(m > 0)) return 0;
    return m >= 2147483647.0f ? 2147483647 : static_cast<std::int32_t>(m);
}

/// True when `bytes` begins with kNistLibraryHeader.
bool hasNistLibraryHeader(std::string_view bytes);

/// Writes a library file: the header, then the records. Written beside `path` and renamed over it,
/// so a failed write leaves an older library whole. False with the reason when it fails.
bool writeNistLibrary(const std::string& path, const std::vector<NistTextRecord>& records, std::string& error);
