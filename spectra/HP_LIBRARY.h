#pragma once
// A ChemStation mass-spectral library folder: header.ind, header, condense, condense.ind,
// full.d (optional) and cas.ind, every number big-endian. The files stay mapped while the
// library is open, so a search reads memory instead of opening files per candidate.
// HP_LIBRARY.cpp decodes the files' records; HP_LIBRARY_Search.cpp holds the searches.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/BinaryInput.h"
#include "platform/ByteView.h"
#include "platform/FileWatch.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "spectra/LIBRARY.h"

class HP_LIBRARY : public LIBRARY {
public:
    static constexpr std::uint16_t kFormatWord = 0x0232;
    static constexpr int kCondenseRecord = 116;
    static constexpr int kCondensePeaks = 26;
    static constexpr int kFullPeaksMax = 549;
    static constexpr int kMaxCandidates = 10000;

    /// Builds the library for `folder` and opens it; errorFlag tells whether it is usable.
    explicit HP_LIBRARY(std::string_view folder);
    ~HP_LIBRARY() override;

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

    /// Position + 1 of hit i's record in the header file, or -1 (after a message).
    int HeaderRecordOffset(int hitIndex);
    /// Fills TheEntryHeader from hit i's header record; 0 or -1.
    int ReadHeaderRecord(int hitIndex);
    /// fileOffset = condense.ind's value for mass m; 0 or -1.
    int ReadCondenseIndex(int mass);
    int ReadFullSpectrum(int hitIndex, std::span<MS_PEAK> peaks);
    void RankSignificantPeaks();
    void ScreenCondensedSpectra(int required);
    void ParseWeightQuery();

    /// The significance of an unknown peak (abundance class, mass correction, mass weight).
    static int Significance(int mass, int abundance);
    /// The condensed abundance word 1000·ln(a) for a percentage bound typed by the user.
    static int PercentToWord(int percent, bool upper);

    // Paths of the six files ("" for full.d when the folder has none).
    std::string headerIndexName, headerName, condenseName, condenseIndexName, fullName, casIndexName;
    platform::FixedText<256> captionText;
    int significance[40] = {};
    int selectedPeaks[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int headerFileSize = 0;
    unsigned weightLow = 0, weightHigh = 0;
    platform::FixedText<256> folder;
    platform::FixedText<256> queryCopy;
    /// Bytes of the library files looked at since the library was opened (the benchmark reports it).
    std::uint64_t bytesExamined = 0;

private:
    enum FileId { kHeaderIndex, kHeader, kCondense, kCondenseIndex, kFull, kCasIndex, kFileCount };
    /// A value in a library file that cannot be (an entry number or a position of 0): says where.
    class BrokenValue : public std::runtime_error {
    public:
        BrokenValue(const platform::ByteView& file, std::uint64_t offset, std::string_view what);
    };

    /// The mapped file, mapping it on first use; nullptr after "Could not open library file".
    const platform::MappedFile* file(FileId id, bool quiet = false);
    /// The bytes of a mapped file, named for read errors.
    platform::ByteView view(FileId id, const platform::MappedFile& mapped) const;
    /// Runs `body`; a read past a file's bytes or a broken value in it becomes the one
    /// "Unable to open file" message, which says which file and where. False: it failed.
    template <typename Body>
    bool guarded(Body&& body) {
        try {
            body();
            return true;
        } catch (const platform::ShortRead& e) {
            readError(e.what());
        } catch (const BrokenValue& e) {
            readError(e.what());
        }
        return false;
    }
    void readError(std::string_view where) const;
    /// Hit i's header record is said to lie at position 0 (a broken header.ind).
    BrokenValue zeroPosition(int hitIndex) const;
    /// The header record of hit i (up to `bytes` of it) whose position HeaderRecordOffset gives.
    platform::ByteView headerRecordOf(int hitIndex, const platform::ByteView& header, std::size_t bytes);
    bool qualifies(const platform::ByteView& record, int required, const int upper[4], const int lower[4]) const;
    void decodeCondensed(const platform::ByteView& record, std::span<MS_PEAK> peaks);
    template <typename Fn>
    bool walkHeaderFile(Fn&& onRecord);
    void finishSearch() { hitCount = static_cast<unsigned>(keptCount); }

    std::array<std::unique_ptr<platform::MappedFile>, kFileCount> m_files;
    std::array<platform::FileWatch, kFileCount> m_watches;   // each mapped file followed from its mapping
};
