#pragma once
// Our NIST mass-spectral search layer: one request record that names an operation's inputs and
// outputs, three entry points, and a process-wide engine behind them. The records keep the field
// order, widths and array sizes the NIST library kind was written against; they live in one
// process, so pointers are native and alignment natural. Engines are ours (a scripted one for
// tests, our own over NIST text libraries, an unavailable one for a site that wants none); their
// inner working is their own.
#include <cstdint>
#include <memory>

/// The operations of NistRun, by the code the request carries.
enum class NistOp : std::int32_t {
    Attach = 0,                 // attach the listed libraries
    Detach = 1,                 // let them go again (after a failed attach)
    Fetch = 2,                  // details of entryId: hitInfo, hitSpectrum, structure
    CasSearch = 6,              // entries of the CAS number in queryText
    EntryAt = 7,                // foundEntryId of the 0-based position in queryText
    PeakBegin = 8,              // peak search: begin
    PeakAdd = 9,                // add the peak in peakQuery
    PeakRun = 10,               // run it
    NameFirst = 11,             // first ten names from queryText
    NameNext = 12,              // the next ten
    WeightSearch = 15,          // entries of the molecular weight in queryText
    FormulaSearch = 17,         // entries of the formula in queryText
    PreSearch = 19,             // candidates of the spectrum
    SpectrumSearch = 20,        // scored hits among the pre-search's candidates
    SpectrumSearchAlone = 22,   // scored hits without a pre-search
    EntryNumbered = 23,         // foundEntryId of the entry whose number (as Fetch answers it) is in queryText
    FilesChanged = 24,          // whether the attached libraries' files are still those the attach read
};

inline constexpr int kNistSpectrumPeaks = 800;
inline constexpr int kNistStructureTable = 254;
inline constexpr int kNistEntryIds = 6000;      // the entry-identifier array a hit list points to
inline constexpr int kNistScores = 100;         // each score list
inline constexpr int kNistNameBatch = 10;
inline constexpr int kNistNameWidth = 80;
inline constexpr int kNistSourceBytes = 1024;
/// The search list: a byte for each row the preferences list can select (17), then its end.
inline constexpr int kNistSearchListBytes = 18;
/// The most libraries one attach names (the preferences select at most this many).
inline constexpr int kNistMostLibraries = 16;
inline constexpr int kNistSynonymBytes = 4100;
/// Pre-search answers meaning "too many candidates"; the count is still usable.
inline constexpr int kNistTooManyHits = -305;
inline constexpr int kNistTooManyHitsAlso = -605;
/// FilesChanged's answer when a library file was replaced, rewritten or removed since the attach,
/// or one appeared where the attach found none (0: they are the files it read; an engine that
/// cannot tell answers another code).
inline constexpr int kNistFilesChanged = -801;

/// A spectrum: nominal masses and abundances.
struct NistSpectrum {
    std::int32_t peakCount;
    std::int32_t masses[kNistSpectrumPeaks];
    std::int32_t abundances[kNistSpectrumPeaks];
};

struct NistSearchOptions {
    std::int32_t searchMode;      // a letter, 'I' by default
    std::int32_t userMolWeight;
    std::int32_t reverse;         // scores from the reverse list
    std::int32_t minMass;
    std::int32_t maxMass;
    std::int32_t minAbundance;
    std::int32_t messageFlag;     // read only by the message callback
};

struct NistHitList {
    std::int32_t capacity;        // entries the engine may write into entryIds
    std::int32_t* entryIds;       // kNistEntryIds entries
    std::int32_t count;
    std::int32_t countLimit;
    std::int32_t* forwardScores;  // kNistScores each
    std::int32_t* reverseScores;
    std::int32_t* thirdScores;
    std::int32_t reserved[6];
};

struct NistHitInfo {
    std::int32_t reserved0[2];
    std::int32_t entryNumber;
    std::uint32_t casNumber;
    std::int32_t reserved16;
    std::int32_t molWeight;
    std::int32_t reserved24;
    char name[512];
    char formula[24];
    char* sourceText;             // sourceBytes bytes
    std::int32_t sourceBytes;
    char* synonyms;               // zero-ended synonyms one after another, synonymBytes bytes
    std::int32_t synonymBytes;
    std::int32_t synonymCount;
    std::int32_t extraCount;      // 10
    std::int32_t* extra;          // extraCount entries
};

/// A line drawing of a compound; every table holds kNistStructureTable entries.
struct NistStructure {
    std::int32_t pointX[kNistStructureTable];      // line end points, two a bond line
    std::int32_t pointY[kNistStructureTable];
    std::int32_t structureReserved;
    std::int32_t pointCount;                       // 0: no structure
    std::uint8_t bondTypes[kNistStructureTable];   // a point pair: 0 single, 1 double, 2 triple, 3 single
    std::int32_t circleX[kNistStructureTable];
    std::int32_t circleY[kNistStructureTable];
    std::int32_t circleCount;
    std::int32_t labelX[kNistStructureTable];
    std::int32_t labelY[kNistStructureTable];
    std::int32_t labelCount;
    std::int32_t circleRadius;
    char structureText[kNistStructureTable];
    char labelTexts[kNistStructureTable][6];
};

struct NistNameQuery {
    std::int32_t startFlag;       // 1
    std::int32_t batchSize;       // 10
    std::int32_t nameWidth;       // 80
    char* names;                  // batchSize x nameWidth
    std::int32_t count;           // names returned
    std::int32_t* positions;      // batchSize entries: 0-based positions of the names
    std::int32_t* extra;          // batchSize entries
    std::int32_t reserved[2];
};

struct NistPeakQuery {
    std::int32_t mass;
    std::int32_t lowerAbundance;  // percent of the base peak
    std::int32_t upperAbundance;
    std::int32_t word3;           // 0
    std::int32_t reserved[13];
    std::int32_t peakCount;
};

struct NistConstraints {
    std::int32_t lowestWeight;
    std::int32_t highestWeight;
    char nameFragment[142];
    std::int32_t useFlag;         // 1
    std::int32_t peakCount;       // 0 to 4
    std::int32_t lowerAbundance[10];
    std::int32_t upperAbundance[10];
    std::int32_t masses[10];
    char peakKinds[18];           // 'N' a peak constraint
};

/// Word 0 is the message's kind, a zero-ended text follows.
using NistMessageCallback = void (*)(std::int32_t* message);

struct NistSearchRequest {
    std::int32_t libraryCount;
    char* libraryFolders;         // folders joined by "\r"
    std::uint8_t* libraryTypes;   // one byte a library, 0 after the last
    char* workFolder;
    std::uint8_t* searchList;     // types of the libraries searched, 0 after the last
    std::int32_t reserved5;
    std::int32_t entryId;         // in: Fetch
    char* queryText;
    NistSpectrum* spectrum;
    NistSearchOptions* options;
    NistConstraints* constraints; // null: none
    std::int32_t foundEntryId;    // out: EntryAt
    NistSpectrum* hitSpectrum;    // out: Fetch
    NistStructure* structure;     // out: Fetch
    NistHitList* hitList;         // out: searches
    NistNameQuery* nameQuery;
    NistPeakQuery* peakQuery;
    NistHitInfo* hitInfo;         // out: Fetch
    std::int32_t reserved18;
    NistMessageCallback messageCallback;
    std::int32_t resultCode;      // 0: success
    std::int32_t reserved21;
};

static_assert(sizeof(NistSpectrum) == 6404);
static_assert(sizeof(NistSearchOptions) == 28);
static_assert(sizeof(NistStructure) == 8152);

/// What answers the three entry points. Engines write only inside the buffers the request's
/// size words announce; the counts they report are theirs and callers check them.
class NistEngine {
public:
    virtual ~NistEngine() = default;
    virtual void run(NistOp op, NistSearchRequest& request) = 0;
    /// The type code of the library at `path` (a text of `size` bytes).
    virtual char libraryType(char* path, int size) = 0;
    /// The number of entries of the library in `folder`.
    virtual int entryCount(const char* folder) = 0;
};

/// No engine is configured: every operation fails, every count is 0.
class UnavailableNistEngine : public NistEngine {
public:
    static constexpr std::int32_t kUnavailable = -1;
    void run(NistOp op, NistSearchRequest& request) override;
    char libraryType(char* path, int size) override;
    int entryCount(const char* folder) override;
};

/// Runs one operation on the process-wide engine; the outcome is in request.resultCode.
void NistRun(NistOp op, NistSearchRequest& request);
char NistLibraryType(char* path, int size);
int NistEntryCount(const char* folder);

/// Installs the process-wide engine (an UnavailableNistEngine for null) and returns the previous one.
/// Until one is installed our own engine over NIST text libraries (MspFolderEngine) answers.
std::unique_ptr<NistEngine> SetNistEngine(std::unique_ptr<NistEngine> engine);
/// The engine in force.
NistEngine& CurrentNistEngine();
/// Installs the engine the settings choose: our own engine over NIST text libraries
/// (MspFolderEngine), or the UnavailableNistEngine when "SearchDlg"/"NistEngine" is "none" (a site
/// that wants no NIST slot). The program calls it once at start-up, before the libraries open.
void UseConfiguredNistEngine();
