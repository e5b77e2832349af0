#pragma once
// NIST text records ("MSP" files) and our library files built from them. A record is a block of
// "Field: value" lines (names without regard to case) ending at a blank line; after "Num Peaks: n"
// come n pairs "mass abundance" apart by blanks, tabs, ';' or ',' on one line or many. A library
// file is the 8-byte header kNistLibraryHeader followed by such records.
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
    std::size_t offset = 0;       // of the record's first line in the text
    std::size_t length = 0;       // up to its last line's end
};

/// What a parse saw: records handed on, records skipped and the first skip's reason with its line.
struct NistTextStats {
    long long records = 0;
    long long skipped = 0;
    std::string firstProblem;     // "line 12: 3 of 5 peaks"
};

/// Reads every record of `text`; `take` gets each well-formed one (its views live until it
/// returns). A record without a name, without "Num Peaks", with a count it does not hold or with a
/// pair that is not two numbers (mass above 0, abundance 0 or more) is skipped and counted.
/// `firstLine` numbers the text's first line in the problems told (a part of a larger text).
NistTextStats parseNistText(std::string_view text, const std::function<void(const NistTextRecordView&)>& take,
                            long long firstLine = 1);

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

    static NistTextRecord from(const NistTextRecordView& v);
};

/// The digits of a registry number, hyphens allowed between them ("71-43-2", "71432"); anything
/// after them is ignored. 0 when there are none or they do not fit.
std::uint32_t nistCasNumber(std::string_view text);
/// "71-43-2" for 71432; empty for 0.
std::string nistCasText(std::uint32_t cas);
/// The record in the form parseNistText reads, ended by its blank line (LF line ends, numbers in
/// the C locale, five pairs a line).
std::string formatNistRecord(const NistTextRecord& r);

/// The nominal mass of a peak: the mass + 0.35, truncated, as the program's search spectra have it.
inline std::int32_t nistNominalMass(double mass) {
    const double m = mass + 0.35;
    if (!(m > 0)) return 0;
    return m >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(m);
}

/// True when `bytes` begins with kNistLibraryHeader.
bool hasNistLibraryHeader(std::string_view bytes);

/// Writes a library file: the header, then the records. Written beside `path` and renamed over it,
/// so a failed write leaves an older library whole. False with the reason when it fails.
bool writeNistLibrary(const std::string& path, const std::vector<NistTextRecord>& records, std::string& error);
