#pragma once
// A Kratos NBS library: five files sharing one name, ".l1" to ".l5", every number big-endian.
// Entry e (1 .. entryCount) is record e of every file: .l1 holds the header and each entry's four
// largest peaks (8 bytes), .l2 its next sixteen (32 bytes), .l3 its weight (8 bytes), .l4 the position
// of its text in .l5 (4 bytes), .l5 the radix-40 packed formula and name. The files stay mapped while
// the library is open; every read is bounded by what the file holds.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ByteView.h"
#include "platform/FileWatch.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "spectra/LIBRARY.h"

class KRATOS_LIBRARY : public LIBRARY {
public:
    static constexpr std::uint16_t kFormatWord = 0x4000;
    static constexpr int kPeaksPerEntry = 20;  // four in .l1, sixteen in .l2
    static constexpr int kTextWords = 32;      // a text record: 32 words of three codes
    static constexpr int kScoredPeaks = 20;    // peaks of either spectrum the scoring looks at

    /// One packed peak word: mass in bits 0-9 (0 = no peak), abundance code in bits 10-14,
    /// bit 15 set = the abundance is four times the code. Abundances are percent of the largest.
    struct PeakWord {
        int mass;
        int abundance;
    };
    static PeakWord DecodePeakWord(std::uint16_t word);

    /// Character of each radix-40 code (0, 38 and 39 are the end, separator and shift codes).
    static constexpr char letterTable[40] = "0ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789- ";
    /// Character of each code after the shift code (1..32; 33..37 have none and read as '?').
    static constexpr char symbolTable[34] = "0! #$%&'()*+,-./    ;<=>?   [\\]^_";

    /// Builds the library for the ".l1" file at `l1Path` and opens it; errorFlag tells whether it is usable.
    explicit KRATOS_LIBRARY(std::string_view l1Path);
    ~KRATOS_LIBRARY() override;

    void AutoSearchPeakList(AutoSearchPeaks& peaks) override;
    void BatchSearch(std::string spectraFile, int count, MS_RUNHEADER header) override;
    void Close() override;
    void FetchHit(int hitIndex, std::span<MS_PEAK> peaks) override;
    int SearchMolWeight(int start, int readOne) override;
    int SearchPeaks(int basePeak, int queryCount) override;
    int ParsePeakQuery(int upper[4], int lower[4], int basePeak) override;
    int SearchNameFormula(int type, int start) override;
    void SearchCasNo(std::uint32_t cas) override;
    int ClassifyQuery() override;
    int MatchEntry(int kind) override;
    int ReadEntrySpectrum(int hitIndex, std::span<MS_PEAK> peaks) override;
    void Open() override;
    void PreSearch() override;
    void SearchSpectrum() override;
    void SearchSpectrumByPercentPeaks() override;
    void IgnoreText(std::string text) override;
    int SelectEntry(int entryPlusOne) override;
    /// A mapped file was written, cut short or grown since it was mapped (copied over in place, its
    /// bytes then of no one version of the library), a read met a page it no longer holds, or its
    /// name names another file now, or none (removed, or replaced by new files).
    bool FilesChanged() override;

    /// Decodes a text record into TheEntryHeader's formula (type 0) or formula and name (other types).
    /// False when the record's bytes end before its text does.
    bool DecodePackedText(std::span<const std::uint8_t> record, int type);

    std::array<std::string, 5> libFileNames;  // paths of .l1 .. .l5 as found on disk
    platform::FixedText<128> libPath;          // the .l1 path as the library set holds it ("Nill": unusable)
    std::string queryCopy;                     // the normalised formula query
    int l3FileSize = 0;
    /// Bytes of the library files looked at since the library was opened (the benchmark reports it).
    std::uint64_t bytesExamined = 0;

private:
    enum FileId { kL1, kL2, kL3, kL4, kL5, kFileCount };
    /// The mapped file; nullptr after "Could not open library file".
    const platform::MappedFile* file(FileId id);
    /// A mapped file's bytes, named for read errors (empty when the file is not open).
    platform::ByteView view(FileId id) const;
    /// The `size` bytes of entry e's record in .l1/.l2/.l3/.l4; ShortRead when the file ends first.
    platform::ByteView record(FileId id, std::int64_t entry, std::size_t size);
    [[noreturn]] void missingRecord(FileId id, std::int64_t entry, std::size_t size) const;
    /// Entry e's text record in .l5 (up to one record's bytes, fewer at the end of the file).
    platform::ByteView textRecord(std::int64_t entry);
    /// Decodes a text record; ShortRead when the file ends before the text does.
    void decodeText(const platform::ByteView& text, int type);
    std::int32_t hitEntry(int hitIndex) const;
    void weightQuery(int& low, int& high) const;
    /// Entries 1.. whose whole record of .l1/.l2/.l3/.l4 the file holds (a scan reads them from the mapping).
    std::int64_t wholeRecords(FileId id) const;
    /// Whether an entry's four .l1 peaks answer `required` of the parsed peak queries.
    bool qualifies(const std::uint8_t* l1Record, int required, const int upper[4], const int lower[4]) const;
    template <typename Score>
    void scoreCandidates(int threshold, Score&& score);

    std::array<std::unique_ptr<platform::MappedFile>, kFileCount> m_files;
    std::array<platform::FileWatch, kFileCount> m_watches;   // each mapped file followed from its mapping
};
