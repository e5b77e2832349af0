#pragma once
// A NIST main library searched together with its replicate library through our NIST search layer
// (or a NIST user library chosen on its own, searched as the user library it is):
// browse searches, the spectrum search with optional pre-search and constraints, the fetch of a hit
// with its structure drawing, the batch report and the autosearch of a trace's peaks. At most one
// exists (the set's NIST slot); every call goes through the one program-wide request.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "nistsearch/NistSearch.h"
#include "spectra/LIBRARY.h"

/// The records a NIST library exchanges with the engine, one set for the program; the
/// constructor points the request at them.
struct NistRecords {
    NistSearchRequest request{};
    NistSpectrum spectrum{};        // the searched spectrum
    NistSpectrum hitSpectrum{};     // the peaks of a fetched hit
    NistSearchOptions options{};
    NistConstraints constraints{};
    NistHitList hitList{};
    NistHitInfo hitInfo{};
    NistStructure structure{};
    NistNameQuery nameQuery{};
    NistPeakQuery peakQuery{};
    std::int32_t entryIds[kNistEntryIds]{};
    std::int32_t forwardScores[kNistScores]{};
    std::int32_t reverseScores[kNistScores]{};
    std::int32_t thirdScores[kNistScores]{};
    char names[kNistNameBatch][kNistNameWidth]{};
    std::int32_t positions[kNistNameBatch]{};
    std::int32_t nameExtra[kNistNameBatch]{};
    char sourceText[kNistSourceBytes]{};
    char synonyms[kNistSynonymBytes]{};
    std::int32_t hitExtra[10]{};
    char libraryFolders[kNistMostLibraries * 257]{};  // the folders attached, each but the last followed by "\r"
    std::uint8_t libraryTypes[kNistMostLibraries + 1]{};
    std::uint8_t searchList[kNistSearchListBytes]{};
    char workFolder[256]{};
    char queryText[256]{};
};
extern NistRecords TheNistRecords;

/// The search options the NIST search takes for a "SearchDlg" key the profile lacks: the identity
/// search 'I' over every mass and abundance. The search preferences show these for a missing key,
/// so that closing them unchanged leaves every search as it was.
inline constexpr NistSearchOptions kNistDefaultOptions{'I', 1, 0, 1, -1, 1, 0};

/// The library's word on the engine's messages: kind 0 goes to standard output when the options ask;
/// kind 1, why the engine refused the libraries, is kept for NistAttachRefusal.
void NistLibraryMessage(std::int32_t* message);
/// What the engine said against the libraries of the last attach, each reason on its line; empty
/// when the attach went through or the engine said nothing.
const std::string& NistAttachRefusal();

/// A row of the library list the search preferences' OK confirmed: a library folder, whether it
/// is searched, and whether it is one of the NIST slot's own folders (main, replicate) or was
/// added to them (a user library, a library chosen by file).
struct KeptNistLibrary {
    std::string folder;
    bool searched = true;
    bool own = false;
    bool operator==(const KeptNistLibrary&) const = default;
};
/// The rows kept in profile section "SearchDlg" ("NistLibraries" the count, then for row i from 1
/// "NistLibrary<i>", "NistLibrarySearched<i>" and "NistLibraryOwn<i>").
std::vector<KeptNistLibrary> LoadKeptNistLibraries();
void StoreKeptNistLibraries(const std::vector<KeptNistLibrary>& rows);

/// One library of an attach: its folder and its kind (1 main, 4 replicate, 2 user).
struct NistAttachedLibrary {
    std::string folder;
    std::uint8_t type = 0;
    bool operator==(const NistAttachedLibrary&) const = default;
};

class NIST_LIBRARY_DLL : public LIBRARY {
public:
    static constexpr int kBatchPeaks = 800;       // the batch's peak buffer
    static constexpr int kAutoSearchPeaks = 999;  // an autosearch spectrum, so its end mark fits
    static constexpr unsigned kDisabledPreSearchHits = 400;

    /// Attaches the library at `path` (a file in the main library's folder), its replicate library
    /// and the libraries the search preferences kept beside them (those searched); errorFlag when
    /// the engine refused them. A path naming a user library ("USER.DBU", any case) attaches its
    /// folder as a user library, without a replicate library.
    explicit NIST_LIBRARY_DLL(std::string_view path);
    /// Attaches `libraries` (the first must be there) in place of those attached: every search
    /// takes their kinds, the browse searches all but the replicate kind, and entryCount counts
    /// them. False, with the former libraries attached again, when the engine refused them.
    bool AttachLibraries(const std::vector<NistAttachedLibrary>& libraries);
    const std::vector<NistAttachedLibrary>& attachedLibraries() const { return m_attached; }
    /// The kind the slot's own library is attached as: 1 main (its replicate library beside it), 2 user.
    std::uint8_t ownType() const { return m_ownType; }
    /// The set's factory for "Nist main": after a refused attach the engine lets the libraries go,
    /// and the result carries errorFlag.
    static std::unique_ptr<LIBRARY> Create(const std::string& path);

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
    /// The engine's word on the files it attached; an engine that cannot tell leaves them as they were.
    bool FilesChanged() override;

    /// mainFolder: the library file's folder; replicateFolder: the same with a last component
    /// "mainlib" (any case) replaced by "replib", else (and for a user library) the main folder itself.
    void SetLibraryFolders();
    /// The engine's hit list becomes the hit list; 1 when the list could not grow (then no hits).
    int TakeHits();
    /// Keeps, in their order, the hits that the engine's hit list also holds (once an occurrence).
    int IntersectHits();

    /// "71-43-2" for 71432; empty below 10000, where no CAS number exists.
    static std::string CasText(std::uint32_t cas);
    /// Builds the search spectrum of a batch or an autosearch from a peak list (masses + 0.35
    /// truncated, abundances scaled to 999, a mass 0 after the last); false, and nothing to search,
    /// when no peak has an abundance of 1 or more.
    static bool BuildSearchSpectrum(std::span<const MS_PEAK> peaks);

    platform::FixedText<128> libraryPath;
    platform::FixedText<256> mainFolder;
    platform::FixedText<256> replicateFolder;
    platform::FixedText<7> versionTag;

protected:
    /// Grows the hit list once (GrowHitList); tests make it fail.
    virtual int GrowHits() { return GrowHitList(); }

private:
    /// Runs an operation; the engine's count is held to the capacity it was given. False on a failure code.
    bool run(NistOp op);
    /// FetchHit; false, with the empty entry in TheEntryHeader, when the hit's entry could not be read.
    bool fetch(int hitIndex, std::span<MS_PEAK> peaks);
    /// TakeHits on an empty hit list, else IntersectHits.
    int takeOver();
    /// Grows the hit list until it holds more than n entries; false when it cannot.
    bool holdHits(unsigned n);
    void emptyHits();
    void narrowSearchList();
    void restoreSearchList();
    /// Pre-search and spectrum search of TheSearchSpectrum, as every search of a spectrum runs.
    void searchCurrentSpectrum();

    /// Points the request at `libraries` and attaches them; entryCount follows. False when refused.
    bool attach(const std::vector<NistAttachedLibrary>& libraries);

    std::string m_path;  // the path as given, whole
    std::vector<NistAttachedLibrary> m_attached;
    std::uint8_t m_ownType = 1;
    int m_mainEntries = 0;  // of the main folder, as the last attach counted them
};
