#pragma once
// The set of up to six open spectral libraries (slots 0..5) that every search runs over.
// Hits of all slots form one list numbered across the slots in slot order.
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/FileStamp.h"
#include "platform/Text.h"
#include "spectra/LIBRARY.h"

class All_Libraries {
public:
    static constexpr int kSlots = 6;
    /// Makes a library of one kind for a slot path; the result may carry errorFlag.
    using Creator = std::function<std::unique_ptr<LIBRARY>(const std::string& path)>;

    /// Empty slots, then the libraries named in the profile and the search settings.
    All_Libraries();
    virtual ~All_Libraries();
    All_Libraries(const All_Libraries&) = delete;
    All_Libraries& operator=(const All_Libraries&) = delete;

    void LoadLibraries();
    void CreateLibrary(int slot);
    void RemoveLibrary(int slot);
    void ResetHits();
    void MakeShortNames();
    void SearchSpectrum();
    int SearchNameFormula(int type);
    int SearchPeaks(int type);
    void SearchCasNo(std::uint32_t cas);
    void MakeSearchSpectrum(std::span<MS_PEAK> peaks, int count);
    /// Searches the `count` spectra of a batch spectra file: a NIST slot takes the whole batch;
    /// otherwise every library gives its three best hits a spectrum, in a report beside the file.
    void BatchSearchReport(std::string spectraFile, int count, MS_RUNHEADER header);
    /// The most peaks a batch spectrum may have.
    static constexpr int kBatchPeaks = 800;

    /// The slot and the index inside its library of global hit number g; false past the last hit.
    bool LocateHit(int g, int& slot, int& index) const;
    /// Opens again every library whose files changed since it was opened (FilesChanged): its hits,
    /// which name entries of what is gone, go with it; the other libraries keep theirs. One whose
    /// file is gone, or that no longer opens, leaves its slot (its path stays) and is said once,
    /// naming its folder; a later call opens it once its file is there again, written since. Every
    /// search runs it first. True when a slot changed.
    bool ReopenChanged();
    /// Fetches global hit g (LIBRARY::FetchHit into TheEntryHeader and `peaks`) after ReopenChanged;
    /// false when no library holds g then, or its library changed while the entry was read.
    bool FetchGlobalHit(int g, std::span<MS_PEAK> peaks);
    /// Stands for the hits the libraries hold now (which library, which entries, the total): any
    /// search, browse, reset or change of library that changes them changes it.
    std::uint64_t HitsFingerprint() const;
    /// totalHits becomes the number of hits the libraries hold (after a kind emptied its own list).
    void RecountHits();
    bool isLive(int slot) const { return slots[slot] && slots[slot]->entryCounter != -1; }
    /// A slot other than `slot` holds the open NIST library: a second one is refused.
    bool HoldsNistLibraryBesides(int slot) const {
        return nistSlot >= 0 && nistSlot < kSlots && nistSlot != slot && slots[nistSlot] != nullptr;
    }
    static constexpr const char* kOneNistLibrary = "Only one NIST library can be open at a time";

    /// The kinds this program can open, by kind text; "HP" and "Kratos" are always there. Tests add their own.
    static std::map<std::string, Creator>& Kinds();
    static bool IsNistKind(std::string_view kind) { return kind == "Nist" || kind == "Nist main"; }
    /// The kind the first two bytes of a library file name, read as one big-endian word: 0x4000
    /// "Kratos", 0x0232 "HP", a program ("MZ", an ELF file, a "#!" script) "Nist", above 0xFF5E
    /// "Nist main"; "" for any other word or fewer than two bytes.
    static std::string KindOfFileStart(std::string_view bytes);
    /// KindOfFileStart of a file's first bytes; nullopt when it cannot be opened, with the reason in
    /// `why` when given. A FIFO, a device or a socket is refused by its type, never opened.
    static std::optional<std::string> SniffKind(const std::string& path, std::string* why = nullptr);

    platform::FixedText<28> kindText;
    int totalEntries = 0;
    int liveCount = 0;
    platform::FixedText<128> paths[kSlots];
    platform::FixedText<48> shortNames[kSlots];   // shown: UTF-8
    int totalHits = 0;
    std::unique_ptr<LIBRARY> slots[kSlots];
    int scoreValid = 0;
    int nistSlot = -1;
    std::string searchTitle = "None";
    /// The description of the last search, in UTF-8 as everything shown (the run's texts, the
    /// libraries' texts and the queries typed are UTF-8 already).
    std::vector<std::string> listingLines;

private:
    /// A library that left its slot because its files changed: its kind, and its file as last seen.
    struct Lost {
        std::string kind;
        platform::FileStamp seen;
    };
    /// The file whose presence says the slot's library is there: the path, or a ChemStation folder's header.ind.
    std::string libraryFileOf(int slot, std::string_view kind) const;
    /// Creates the slot's library of `kind` again when its file is there; its entries are counted.
    bool openAgain(int slot, const std::string& kind);
    /// What became of a slot's library whose files changed, as said once.
    enum class Changed { Gone, WontOpen, CutShort };
    /// Says once what became of the slot's library: it left its slot (gone, or it would not open
    /// again), or its file is shorter than when it was opened (written over in place, or a copy
    /// over it on a shared folder still under way) and it was opened again as it is now.
    void sayChanged(int slot, const std::string& kind, Changed what) const;

    std::string m_kinds[kSlots];  // of each slot's library while it is open
    platform::FileStamp m_opened[kSlots];  // its file (libraryFileOf) when it was opened
    std::optional<Lost> m_lost[kSlots];

    template <typename Op>
    void runOverLiveLibraries(Op&& op);
    template <typename Op>
    void runWithProgress(const std::string& captionPrefix, Op&& op);
};

/// The program's one library set (created at start-up, deleted by the main frame).
extern All_Libraries* TheLibraries;
