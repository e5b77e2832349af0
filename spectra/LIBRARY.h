#pragma once
// The spectral-library interface every library kind implements, and the program-wide records
// through which a search exchanges data (the spectrum to identify, the current entry's header,
// the browser's query texts and the search thresholds).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "readers/MS_FILE.h"
#include "spectra/AutoSearchPeaks.h"

/// A scored candidate: the spectrum's number inside its library and its score 0..100.
struct LibraryHit {
    std::int32_t entryNumber = 0;
    std::int32_t score = 0;
};

/// One peak of the spectrum to identify: nominal mass and abundance.
struct SearchPeak {
    std::int32_t mass = 0;
    std::int32_t abundance = 0;
};

inline constexpr int kSearchSpectrumSize = 1000;

/// The spectrum to identify: filled records first, the first zero abundance ends it.
/// Top-peaks form: decreasing abundance, largest 10000. Full form (NIST open): ascending mass, largest 999.
extern std::array<SearchPeak, kSearchSpectrumSize> TheSearchSpectrum;

/// The chemical-structure drawing of an entry (only NIST entries carry one).
struct LibStructure {
    std::int32_t pointX[254] = {};
    std::int32_t pointY[254] = {};
    std::int32_t structureReserved = 0;
    std::int32_t pointCount = 0;
    std::uint8_t bondTypes[254] = {};
    std::int32_t circleX[254] = {};
    std::int32_t circleY[254] = {};
    std::int32_t circleCount = 0;
    std::int32_t labelX[254] = {};
    std::int32_t labelY[254] = {};
    std::int32_t labelCount = 0;
    std::int32_t circleRadius = 0;
    char structureText[254] = {};
    char labelTexts[254][6] = {};
};

/// The header of the current spectrum: a library entry after FetchHit, the searched scan before a search.
struct LibEntryHeader {
    std::uint32_t casNumber = 0;
    platform::FixedText<28> casText;
    std::int32_t molWeight = 0;
    std::int32_t maxAbundance = 0;
    float auxValue1 = 0;
    float auxValue2 = 0;
    std::int32_t auxValue3 = 0;
    std::int32_t peakCount = 0;  // for the searched spectrum: its scan number
    std::int32_t reserved[53] = {};
    platform::FixedText<512> companyId;
    platform::FixedText<128> formula;
    platform::FixedText<512> name;
    platform::FixedText<512> info;
    platform::FixedText<512> libraryName;
    std::int32_t entryNumber = 0;
    std::int32_t score = 0;
    LibStructure structure;
    MS_PEAK* peaks = nullptr;  // the buffer last given to FetchHit; not owned

    /// Clears every text and number but keeps the structure block and the peak pointer.
    void clearForNoHits();
    /// The weight as listed, shown and printed: nothing for an entry that has none (0), never "0".
    std::string weightText() const { return molWeight > 0 ? std::to_string(molWeight) : std::string(); }
};

extern LibEntryHeader TheEntryHeader;

/// The library browser's query texts.
struct BrowserQuery {
    platform::FixedText<128> Weight, BPeak, Formula, Name, Entry, Qdata0, Qdata1, Qdata2, Qdata3;
    platform::FixedText<128>& qdata(int k);
};
extern BrowserQuery TheBrowserQuery;

/// The search thresholds as the user typed them (decimal texts).
struct SearchSettings {
    platform::FixedText<128> minVariation, nopeaksToMatch, PercentPeaks, minScore;
};
extern SearchSettings TheSearchSettings;

/// Puts every program-wide search record back to its start state (tests, a new session).
void ResetSearchRecords();

/// The abstract spectral library. The 18 virtual operations stand in this slot order.
class LIBRARY {
public:
    static constexpr std::size_t kBufferSize = 131072;
    static constexpr int kPairCount = 100;

    LIBRARY();
    virtual ~LIBRARY();
    LIBRARY(const LIBRARY&) = delete;
    LIBRARY& operator=(const LIBRARY&) = delete;

    /// Searches the spectrum of every reported peak of a trace and keeps each best hit in its peak.
    virtual void AutoSearchPeakList(AutoSearchPeaks& peaks) = 0;
    virtual void BatchSearch(std::string spectraFile, int count, MS_RUNHEADER header) = 0;
    virtual void Close() = 0;
    /// Reads hit `hitIndex`'s spectrum into `peaks` (never more than its room) and fills TheEntryHeader.
    virtual void FetchHit(int hitIndex, std::span<MS_PEAK> peaks) = 0;
    virtual int SearchMolWeight(int start, int readOne) = 0;
    virtual int SearchPeaks(int basePeak, int queryCount) = 0;
    virtual int ParsePeakQuery(int upper[4], int lower[4], int basePeak) = 0;
    virtual int SearchNameFormula(int type, int start) = 0;
    virtual void SearchCasNo(std::uint32_t cas) = 0;
    virtual int ClassifyQuery() = 0;
    virtual int MatchEntry(int kind) = 0;
    virtual int ReadEntrySpectrum(int hitIndex, std::span<MS_PEAK> peaks) = 0;
    virtual void Open() = 0;
    virtual void PreSearch() = 0;
    virtual void SearchSpectrum() = 0;
    virtual void SearchSpectrumByPercentPeaks() = 0;
    virtual void IgnoreText(std::string text) = 0;
    /// Makes the hit list hold exactly the entry numbered `entryPlusOne` - 1, the number the hit
    /// window and the hit list show for it (an entry's place in the kinds that read their files
    /// directly, the library's own number in the NIST kind); that entry's hit, or -1.
    virtual int SelectEntry(int entryPlusOne) = 0;

    /// Whether the files the library was opened from changed since (replaced, rewritten, removed):
    /// its hits and entry count then belong to what is gone, and the library set opens it again.
    /// A kind that cannot tell answers false.
    virtual bool FilesChanged() { return false; }

    void ResetHitList();
    int GrowHitList();
    void SortHits();

    // State every kind shares.
    int fileHandle = 0;
    int fileHandle2 = 0;
    int letterCount = 0;
    int errorFlag = 0;
    int maxHits = 100;
    int bytesRead = 0;
    int fileOffset = 0;
    int entryCounter = 0;   // between searches: -1 dead, 0 live
    int scanPos = 0;
    int keptCount = 0;
    unsigned hitCapacity = 0;
    int queryValues[12] = {};
    LibraryHit pairs[kPairCount] = {};
    std::unique_ptr<std::uint8_t[]> bufferA;
    std::unique_ptr<std::uint8_t[]> bufferB;
    int scores[kPairCount] = {};
    int entryCount = 0;
    std::vector<std::int32_t> hits;  // the hit list; its size is hitCapacity
    unsigned hitCount = 0;

    /// TheSearchSpectrum in its top-peaks form (decreasing abundance, largest 10000), whichever form is in force.
    static std::array<SearchPeak, kSearchSpectrumSize> topPeaksSpectrum();
    /// Stores a scored candidate as pairs[count++]; when all pairs are taken only the best half stays, so a
    /// better candidate scored later still finds room.
    void keepPair(int& count, LibraryHit pair);
    /// The rule SelectEntry follows in the kinds that read their files directly: the hit list holds
    /// exactly entry `entryPlusOne` - 1 (the list is made first when absent); that entry, or -1.
    int selectOneEntry(int entryPlusOne);
    /// How a kind's peak queries bound the abundances it stores: the bounds where a query gives none, the
    /// lower bound of a base-peak query, and the conversion of a typed percentage (null: taken as typed).
    struct PeakQueryScale {
        int top;
        int bottom;
        int basePeakLower;
        int (*fromPercent)(int percent, bool upper);
    };
    /// The rule of ParsePeakQuery: the query masses into queryValues[0..], their exclusive bounds into
    /// upper and lower; the number of queries (1 for the base peak).
    int parsePeakQueries(int upper[4], int lower[4], int basePeak, const PeakQueryScale& scale);
    /// The formula tests of MatchEntry on an entry's formula: kind 3 (the query held '*': the same letters,
    /// as many as `letters`), 4 (equal), 5 (the query before its '-' is part of the formula); 1 or 0.
    static int matchFormula(int kind, std::string_view formula, std::string_view query, int letters);

    bool hasHitList() const { return !hits.empty(); }
    /// Appends an entry number, growing the list when full; false when growing failed.
    bool appendHit(std::int32_t entry);
    bool hitListContains(std::int32_t entry) const;
};
