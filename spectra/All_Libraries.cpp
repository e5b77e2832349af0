/*
 * Keeps a fixed row of library slots and presents their separate hit lists as one numbered list.
 * The constructor fills the slots from the stored profile, and each search then visits the slots
 * in order and sums their hit counts into totalHits. A hit number counts on through the slots, so
 * it means something only while no slot's list changes. Files may be rewritten while open, so
 * fetching a hit and starting a batch first pass through ReopenChanged, which reopens or drops
 * changed libraries and recounts. CreateLibrary takes the kind from the shared kindText, which
 * must be set before the call.
 */
#include "spectra/All_Libraries.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>

#include "platform/DisplayText.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "spectra/BatchReport.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/LibraryText.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/NIST_LIBRARY_DLL.h"

All_Libraries* TheLibraries = nullptr;

// Maps a kind's name to the function that opens it. The map is built on the first call and lives
// as long as the program, so the returned reference stays valid.
std::map<std::string, All_Libraries::Creator>& All_Libraries::Kinds() {
    static std::map<std::string, Creator> kinds = {
        {"HP", [](const std::string& path) { return std::make_unique<HP_LIBRARY>(path); }},
        {"Kratos", [](const std::string& path) { return std::make_unique<KRATOS_LIBRARY>(path); }},
        {"Nist main", &NIST_LIBRARY_DLL::Create},
        {"Nist", &NIST_LIBRARY::Create},
    };
    return kinds;
}

// Returns an empty string for fewer than two bytes or for a start that matches no kind.
std::string All_Libraries::KindOfFileStart(std::string_view bytes) {
    if (bytes.size() < 2) return {};
    // The first byte is the high one: "MZ" gives 0x4D * 256 + 0x5A = 0x4D5A. The casts matter
    // where char is signed, as a byte such as 0xFF would otherwise come in as -1.
    const unsigned v = static_cast<unsigned char>(bytes[0]) * 256u + static_cast<unsigned char>(bytes[1]);
    if (v == KRATOS_LIBRARY::kFormatWord) return "Kratos";
    if (v == HP_LIBRARY::kFormatWord) return "HP";
    // The search program: a Windows program ("MZ"), a Linux one (ELF) or a script that starts it ("#!").
    if (v == 0x4D5A || v == 0x7F45 || v == 0x2321) return "Nist";
    // Takes the starts from 0xFF5F to 0xFFFF.
    if (v > 0xFF5E) return "Nist main";
    return {};
}

// Two kinds of failure are kept apart: nullopt means the file could not be read, with the reason
// in why if the caller gave one, while an empty string means it was read but its start is of no
// known kind.
std::optional<std::string> All_Libraries::SniffKind(const std::string& path, std::string* why) {
    // Its type first: opening a FIFO for reading would wait for a writer.
    if (std::string reason = platform::whyNotRegularFile(path); !reason.empty()) {
        if (why) *why = std::move(reason);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot be opened";
        return std::nullopt;
    }
    char head[8] = {};
    in.read(head, sizeof head);
    // A file shorter than eight bytes is not an error: gcount passes on just the bytes that were
    // read.
    return KindOfFileStart(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

All_Libraries::All_Libraries() {
    // Must come before MakeShortNames, which derives the names from the paths loaded here.
    LoadLibraries();
    MakeShortNames();
    searchTitle = "None";
    auto& p = platform::profile();
    TheSearchSettings.minScore = p.getString("SearchDlg", "minScore", "80");
    TheSearchSettings.minVariation = p.getString("SearchDlg", "minVariation", "20");
    TheSearchSettings.PercentPeaks = p.getString("SearchDlg", "PercentPeaks", "80");
    TheSearchSettings.nopeaksToMatch = p.getString("SearchDlg", "nopeaksToMatch", "2");
}

All_Libraries::~All_Libraries() {
    for (auto& lib : slots)
        if (lib) {
            lib->Close();
            lib.reset();
        }
}

// Slot n is read from section "libN" under a key of the same name, so slot 3 uses section lib3 and
// key lib3. A slot that fails at a later step keeps its path but holds no library.
void All_Libraries::LoadLibraries() {
    auto& p = platform::profile();
    for (int n = 0; n < kSlots; ++n) {
        const std::string section = "lib" + std::to_string(n);
        const std::string path = p.getString(section, section, "");
        // A path longer than its field cannot name the library: the slot stays empty rather than open a cut path.
        if (path.size() >= paths[n].capacity()) {
            paths[n].clear();
            continue;
        }
        paths[n] = path;
        if (path.empty()) continue;
        const std::string kind = p.getString(section, "Whichlibrary", "");
        if (kind.size() >= kindText.capacity()) continue;
        // CreateLibrary reads the kind from this field and takes no kind argument.
        kindText = kind;
        if (!platform::isRegularFile(libraryFileOf(n, kind))) continue;  // a missing library leaves its slot empty, silently
        CreateLibrary(n);
        // CreateLibrary does not touch totalEntries, so whoever calls it adds the entries, and
        // only if the slot was really filled.
        if (slots[n]) totalEntries += slots[n]->entryCount;
    }
}

// Gives the one file whose presence and stamp stand for the library. For HP the stored path is a
// folder and the file is header.ind inside it; for other kinds it is the path itself, matched
// without regard to case. If nothing matches, the plain path is still returned, so that callers'
// file checks fail on a sensible name.
std::string All_Libraries::libraryFileOf(int slot, std::string_view kind) const {
    std::string probe = platform::toNativePath(paths[slot].view());
    if (kind == "HP") {
        auto found = platform::findInFolder(probe, "header.ind");
        return found ? *found : platform::joinPath(probe, "header.ind");
    }
    return platform::findCaseInsensitive(probe).value_or(probe);
}

// Expects an empty slot, since liveCount goes up without a look at what was there. An unknown
// kind, a second NIST library or a library with its errorFlag set leaves the slot as it was, so
// callers test the slot afterwards to learn the result.
void All_Libraries::CreateLibrary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    const std::string kind(kindText.view());
    const auto it = Kinds().find(kind);
    if (it == Kinds().end()) return;
    // One NIST library at a time: a second one would take over the NIST mark of the first.
    if (IsNistKind(kind) && HoldsNistLibraryBesides(slot)) {
        platform::ui().messageBox(kOneNistLibrary, "Library error", platform::MsgIcon::Warning);
        return;
    }
    std::unique_ptr<LIBRARY> lib = it->second(std::string(paths[slot].view()));
    if (!lib || lib->errorFlag) return;
    slots[slot] = std::move(lib);
    ++liveCount;
    m_kinds[slot] = kind;
    // ReopenChanged later compares the file against this stamp to tell whether it was cut short.
    m_opened[slot] = platform::stampOf(libraryFileOf(slot, kind));
    m_lost[slot].reset();
    if (IsNistKind(kind)) nistSlot = slot;
}

// Leaves totalEntries and totalHits alone. A caller that needs them right must subtract entryCount
// before the call, while the library still exists, and recount the hits after it.
void All_Libraries::RemoveLibrary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    m_lost[slot].reset();  // the slot is the chooser's now
    if (!slots[slot]) return;
    slots[slot]->Close();
    slots[slot].reset();
    m_kinds[slot].clear();
    --liveCount;
    if (slot == nistSlot) nistSlot = -1;
}

// Overwrites kindText, so the caller has to save and restore it, as ReopenChanged does. On success
// the new library's entries are added to totalEntries.
bool All_Libraries::openAgain(int slot, const std::string& kind) {
    if (!platform::isRegularFile(libraryFileOf(slot, kind))) return false;
    // A second NIST library opened meanwhile keeps the NIST mark; this one waits.
    if (IsNistKind(kind) && HoldsNistLibraryBesides(slot)) return false;
    kindText = kind;
    CreateLibrary(slot);
    if (!slots[slot]) return false;
    totalEntries += slots[slot]->entryCount;
    return true;
}

void All_Libraries::sayChanged(int slot, const std::string& kind, Changed what) const {
    const std::string path = platform::toNativePath(paths[slot].view());
    // An HP path already names the folder; for other kinds the folder is the file's parent.
    const std::string folder = platform::displayText(kind == "HP" ? path : platform::parentPath(path));
    const std::string name = shortNames[slot].empty() ? platform::displayText(platform::lastComponent(path)) : shortNames[slot].str();
    std::string text;
    if (what == Changed::Gone) {
        text = "The library " + name + " is gone from\n" + folder +
               "\nIt was removed or moved since it was opened: searches leave it out until it is back.";
    } else if (what == Changed::CutShort) {
        text = "The library " + name + " in\n" + folder +
               "\nis shorter than when it was opened (written over in place, or a copy over it still under way) and was "
               "opened again: it is searched as it is now, and no hit of it as it was is shown.";
    } else {
        // Only the "Nist main" kind has a reason to quote. The reference is bound to a temporary
        // string, which the language keeps alive to the end of this block.
        const std::string& why = kind == "Nist main" ? NistAttachRefusal() : std::string();
        text = "The library " + name + " in\n" + folder + "\nchanged and cannot be opened again" + (why.empty() ? "." : ":\n" + why) +
               "\nSearches leave it out until it is written anew.";
    }
    platform::ui().messageBox(text, "Library Search", platform::MsgIcon::Warning);
}

// Returns true if a library was dropped, replaced or brought back, in which case hit numbers held
// by a caller may now point elsewhere. A slot is handled either as open or as lost in one pass,
// not both.
bool All_Libraries::ReopenChanged() {
    bool changed = false;
    const std::string chosenKind = kindText.str();  // the selection dialog's, not ours
    // Said once every slot is settled and the hits counted: a box's own event loop may draw or
    // step a hit window, which must find the set as it now is.
    struct Saying {
        int slot;
        std::string kind;
        Changed what;
    };
    std::vector<Saying> sayings;
    for (int s = 0; s < kSlots; ++s) {
        if (slots[s]) {
            if (!slots[s]->FilesChanged()) continue;
            changed = true;
            // Copied, because RemoveLibrary clears m_kinds; heldHits is taken here for the same
            // reason, as the hit list goes with the library.
            const std::string kind = m_kinds[s];
            const bool heldHits = slots[s]->hitCount > 0;
            // Still the file it opened, now shorter: written over in place by a smaller one (a finished
            // copy, msplib where the library has another link), cut, or a copy over it still under
            // way, where a rebuild beside it replaces it whole. That is worth a word; a sound rebuild is not.
            const platform::FileStamp now = platform::stampOf(libraryFileOf(s, kind));
            // Has to be worked out before openAgain, which replaces m_opened with the new stamp. A
            // file that was 5000 bytes when opened and is 3000 now counts as cut short if it is
            // still the same file.
            const bool cutShort = m_opened[s].sameFile(now) && now.size < m_opened[s].size;
            totalEntries = std::max(0, totalEntries - slots[s]->entryCount);
            RemoveLibrary(s);
            if (openAgain(s, kind)) {
                if (heldHits) listingLines.push_back(shortNames[s].str() + " changed since this search and was opened again: its hits are gone");
                if (cutShort) sayings.push_back({s, kind, Changed::CutShort});
                continue;
            }
            const platform::FileStamp seen = platform::stampOf(libraryFileOf(s, kind));
            if (heldHits)
                listingLines.push_back(shortNames[s].str() + (seen.present ? " changed since this search and cannot be opened again: its hits are gone"
                                                                           : " is gone since this search, and its hits with it"));
            sayings.push_back({s, kind, seen.present ? Changed::WontOpen : Changed::Gone});
            // Set after RemoveLibrary and openAgain, both of which can clear m_lost. The stamp
            // lets later passes leave the file alone until it differs.
            m_lost[s] = Lost{kind, seen};
        } else if (m_lost[s]) {
            // Back, or written since it would not open: it is tried again, silently (its going was said).
            const std::string kind = m_lost[s]->kind;
            const platform::FileStamp now = platform::stampOf(libraryFileOf(s, kind));
            if (!now.present || now == m_lost[s]->seen) continue;
            // Noted before the attempt, so a file that still will not open is not tried again on
            // every call, just when its stamp changes once more.
            m_lost[s]->seen = now;
            if (openAgain(s, kind)) changed = true;
        }
    }
    kindText = chosenKind;
    if (changed) RecountHits();
    for (const Saying& said : sayings) sayChanged(said.slot, said.kind, said.what);
    return changed;
}

// On false the contents of peaks must not be used, since they may already have been partly
// written. False means that g is out of range or that the library changed during the read.
bool All_Libraries::FetchGlobalHit(int g, std::span<MS_PEAK> peaks) {
    // Comes before LocateHit because reopening empties hit lists and so shifts the numbering.
    ReopenChanged();
    int slot = 0, index = 0;
    if (!LocateHit(g, slot, index)) return false;
    LIBRARY& lib = *slots[slot];
    lib.FetchHit(index, peaks);
    // Written while it was read: what the fetch gave may be of either file.
    if (!lib.FilesChanged()) return true;
    ReopenChanged();
    return false;
}

void All_Libraries::ResetHits() {
    listingLines.clear();
    for (auto& lib : slots)
        if (lib) {
            lib->ResetHitList();
            lib->entryCounter = 0;
        }
    totalHits = 0;
    scoreValid = 0;
}

// The name runs from the last slash to the first dot after it: "/data/demo.v2.dat" gives "demo". A
// path without a slash gives an empty name, for which sayChanged falls back on the path's last
// component.
void All_Libraries::MakeShortNames() {
    for (int n = 0; n < kSlots; ++n) {
        const std::string_view p = paths[n].view();
        // Paths here are written with '/', stored ones from elsewhere with a backslash.
        const std::size_t slash = p.find_last_of("\\/");
        if (slash == std::string_view::npos) {
            shortNames[n].clear();
            continue;
        }
        std::string_view name = p.substr(slash + 1);
        name = name.substr(0, name.find('.'));
        spectra::SetShownText(shortNames[n], name);   // shown: a file name as the file system gives it
    }
}

template <typename Op>
void All_Libraries::runOverLiveLibraries(Op&& op) {
    totalHits = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (!isLive(s)) continue;
        op(*slots[s]);
        // An entryCounter of -1 marks a library that was searched without a hit, as against the 0
        // that ResetHits sets.
        if (slots[s]->hitCount == 0) slots[s]->entryCounter = -1;
        else totalHits += static_cast<int>(slots[s]->hitCount);
    }
}

template <typename Op>
void All_Libraries::runWithProgress(const std::string& captionPrefix, Op&& op) {
    auto progress = platform::ui().beginProgress(captionPrefix);
    // Also keeps the division below from dividing by zero.
    if (liveCount == 0) return;
    // Whole-number division: three libraries give steps of 33, and the bar ends at 99.
    const int step = 100 / liveCount;
    progress->setRange(0, 100);
    int pos = 0;
    totalHits = 0;
    for (int s = 0; s < kSlots; ++s) {
        progress->setStatus(captionPrefix + std::string(paths[s].view()));
        // Answering No goes on with the search. After Yes, the libraries already searched keep
        // their hits, and those stay counted in totalHits.
        if (progress->checkCancel() &&
            platform::ui().messageBox("Are you sure you want to Cancel?", "KestrumVS2020", platform::MsgIcon::Question,
                                      platform::MsgButtons::YesNo) == platform::MsgAnswer::Yes)
            break;
        if (!isLive(s)) continue;
        op(*slots[s]);
        if (slots[s]->hitCount == 0) slots[s]->entryCounter = -1;
        else totalHits += static_cast<int>(slots[s]->hitCount);
        progress->checkCancel();
        pos += step;
        progress->setPos(pos);
    }
}

void All_Libraries::SearchSpectrum() {
    listingLines.push_back("File name : " + std::string(TheEntryHeader.name.view()));
    listingLines.push_back("Title : " + std::string(TheEntryHeader.info.view()));
    listingLines.push_back("Scan No :" + std::to_string(TheEntryHeader.peakCount));
    scoreValid = 1;
    runOverLiveLibraries([](LIBRARY& lib) { lib.SearchSpectrum(); });
    // Clears the header so that it does not go on showing an entry when nothing matched.
    if (totalHits == 0) TheEntryHeader.clearForNoHits();
}

int All_Libraries::SearchNameFormula(int type) {
    listingLines.push_back(type == 1 ? "Name Search on : " + TheBrowserQuery.Name.str()
                                     : "Formula Search on : " + TheBrowserQuery.Formula.str());
    runOverLiveLibraries([type](LIBRARY& lib) { lib.SearchNameFormula(type, 0); });
    return 0;
}

int All_Libraries::SearchPeaks(int type) {
    if (type == 1) {
        listingLines.push_back("Base Peak Search on : " + TheBrowserQuery.BPeak.str());
        runWithProgress("Base Peak Searching :", [](LIBRARY& lib) { lib.SearchPeaks(1, 0); });
    } else {
        listingLines.push_back("Peak Search on : " + TheBrowserQuery.Qdata0.str() + "  " + TheBrowserQuery.Qdata1.str() +
                               "  " + TheBrowserQuery.Qdata2.str() + "  " + TheBrowserQuery.Qdata3.str());
        runWithProgress("Peak Searching :", [](LIBRARY& lib) { lib.SearchPeaks(0, 0); });
    }
    return 0;
}

void All_Libraries::SearchCasNo(std::uint32_t cas) {
    listingLines.push_back("Cas No search");
    runWithProgress("Searching CasNo:", [cas](LIBRARY& lib) { lib.SearchCasNo(cas); });
}

void All_Libraries::BatchSearchReport(std::string spectraFile, int count, MS_RUNHEADER header) {
    ReopenChanged();
    // With a NIST library open, the whole batch goes to it and the other libraries take no part.
    // Otherwise each spectrum is searched in every open library, and up to three hits from each
    // are written.
    if (nistSlot >= 0 && slots[nistSlot]) {
        slots[nistSlot]->BatchSearch(std::move(spectraFile), count, std::move(header));
        // The batch used the library's hit list and left it empty: the count follows.
        RecountHits();
        return;
    }
    scoreValid = 1;
    totalHits = 0;
    std::vector<MS_PEAK> buffer(kBatchPeaks);
    RunBatchSearch(spectraFile, count, header, kBatchPeaks, [&](std::vector<MS_PEAK>& peaks, std::ostream& out) {
        MakeSearchSpectrum(peaks, static_cast<int>(peaks.size()));
        for (int s = 0; s < kSlots; ++s) {
            if (!slots[s]) continue;
            LIBRARY& lib = *slots[s];
            // A kind whose pre-search refines the hits it holds must start from none for each spectrum.
            lib.ResetHitList();
            lib.PreSearch();
            lib.SearchSpectrum();
            const unsigned shown = std::min(lib.hitCount, 3u);
            for (unsigned h = 0; h < shown; ++h) {
                lib.FetchHit(static_cast<int>(h), buffer);
                // Read after FetchHit, and again for each hit, since this one shared header
                // describes the entry last fetched.
                const LibEntryHeader& e = TheEntryHeader;
                out << shortNames[s].view() << "\t#" << e.entryNumber << "\t  ";
                if (e.casNumber > 1000) out << e.casText.view() << "\t";
                else out << "0-00-0\t";
                if (e.casNumber > 1000000000u) out << "\t";
                out << e.score << "\t" << e.name.view() << kReportEol;
            }
        }
    });
    TheEntryHeader.peaks = nullptr;  // the peak buffer goes with this run
}

// Fills TheSearchSpectrum with the strongest peaks, largest first, and zeroes the rest. Flag 0x10
// means "not yet picked": peaks must carry it on entry to be considered, and those of mass 15 or
// less are passed over.
void All_Libraries::MakeSearchSpectrum(std::span<MS_PEAK> peaks, int count) {
    count = std::clamp(count, 0, static_cast<int>(peaks.size()));
    double largest = 0;
    for (int i = 0; i < count; ++i) largest = std::max(largest, peaks[static_cast<std::size_t>(i)].Abundance);
    // The largest abundance is cut to a whole number and held between 1 and 4.0e9, so the cast
    // fits and the division below never meets zero. With a largest of 2500, a peak of 1250 becomes
    // 1250 * 10000 / 2500 = 5000.
    const double scale = std::max(1.0, static_cast<double>(static_cast<unsigned>(std::max(0.0, std::min(largest, 4.0e9)))));
    const int fill = std::min(count, kSearchSpectrumSize);
    int filled = 0;
    for (; filled < fill; ++filled) {
        int pick = -1;
        for (int i = 0; i < count; ++i) {
            const MS_PEAK& p = peaks[static_cast<std::size_t>(i)];
            if ((p.Flags & 0x10) && p.Mass > 15.0f && (pick < 0 || p.Abundance > peaks[static_cast<std::size_t>(pick)].Abundance))
                pick = i;
        }
        if (pick < 0) break;
        MS_PEAK& p = peaks[static_cast<std::size_t>(pick)];
        const int abundance = static_cast<int>(p.Abundance * 10000.0 / scale);
        // Adding 0.35 before the cut makes masses round up from about .65: 42.7 becomes 43, while
        // 42.6 stays 42. An abundance that scales to 0 is stored as 1, so a weak peak is not taken
        // for an unused place.
        TheSearchSpectrum[static_cast<std::size_t>(filled)] = {static_cast<std::int32_t>(p.Mass + 0.35f), abundance == 0 ? 1 : abundance};
        p.Flags = 0;
    }
    // Puts back the flags that picking cleared, so the same peaks can be used again.
    for (int i = 0; i < count; ++i) peaks[static_cast<std::size_t>(i)].Flags = 0x10;
    for (std::size_t i = static_cast<std::size_t>(filled); i < TheSearchSpectrum.size(); ++i) TheSearchSpectrum[i] = {};
}

// The library's address is mixed in, so the value can be compared only within one run of the
// program. Mixing each list's length before its hits keeps the same numbers, split differently
// between slots, from feeding in the same sequence.
std::uint64_t All_Libraries::HitsFingerprint() const {
    // FNV-1a over the total and, slot by slot, the library and its hit list.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * 1099511628211ull;
    };
    mix(static_cast<std::uint32_t>(totalHits));
    for (const auto& lib : slots) {
        mix(reinterpret_cast<std::uintptr_t>(lib.get()));
        if (!lib) continue;
        const std::size_t n = std::min<std::size_t>(lib->hitCount, lib->hits.size());
        mix(n);
        for (std::size_t i = 0; i < n; ++i) mix(static_cast<std::uint32_t>(lib->hits[i]));
    }
    return h;
}

void All_Libraries::RecountHits() {
    long long n = 0;
    for (const auto& lib : slots)
        if (lib) n += lib->hitCount;
    // Summed in a wider type and capped, so that the total cannot overflow to a negative count.
    totalHits = static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max()));
}

// With 3 hits in slot 0, nothing in slot 1 and 5 in slot 2, g = 4 gives slot 2, index 1, and g = 8
// is past the end. On false, slot and index are left untouched.
bool All_Libraries::LocateHit(int g, int& slot, int& index) const {
    if (g < 0) return false;
    int before = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (!slots[s]) continue;
        const int n = static_cast<int>(slots[s]->hitCount);
        if (g < before + n) {
            slot = s;
            index = g - before;
            return true;
        }
        before += n;
    }
    return false;
}
