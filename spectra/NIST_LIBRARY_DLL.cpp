/*
 * Searches NIST libraries inside the process, through one shared set of records, TheNistRecords,
 * that carries queries to the engine and answers back. The constructor works out the folders,
 * attaches the libraries and points the request at its buffers. A search then fills a query or
 * spectrum, calls run and moves the found entry ids into the object's own hit list, from which
 * fetch later builds TheEntryHeader. Browse searches narrow an existing list, while CAS and
 * spectrum searches replace it. PreSearch must come before SearchSpectrum, because it loads the
 * spectrum and options the latter runs on. The records are global, so objects of this kind share
 * them and cannot search independently.
 */
#include "spectra/NIST_LIBRARY_DLL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/NistText.h"
#include "spectra/BatchReport.h"
#include "spectra/LibraryText.h"

NistRecords TheNistRecords;

static_assert(sizeof(LibStructure) == sizeof(NistStructure), "the entry header keeps the engine's drawing layout");

namespace {

// The library types of the request: the main library, then its replicate library; a user library.
constexpr std::uint8_t kMainLibrary = 1;
// This is the kind narrowSearchList takes out of the search list and restoreSearchList puts back.
constexpr std::uint8_t kReplicateLibrary = 4;
constexpr std::uint8_t kUserLibrary = 2;

// Why the engine refused the libraries of the attach under way.
std::string& attachRefusal() {
    // A function-local static exists from its first use on, so the callback can add to it whenever
    // the engine calls. The text stays until the next attach clears it.
    static std::string text;
    return text;
}

NistRecords& records() { return TheNistRecords; }

// The request has pointed at this buffer since the constructor, so writing here is all it takes to
// set a query. Numbers travel as decimal text too, and a text longer than the buffer is cut.
void setQuery(std::string_view text) { platform::copyCut(records().queryText, sizeof records().queryText, text); }
void setQuery(long long value) { setQuery(std::to_string(value)); }

// Lets folders be compared whether or not they end in a separator: "/nist/mainlib//" and
// "/nist/mainlib" come out equal. The size test keeps a lone "/" from becoming empty.
std::string withoutSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// A text field the engine filled: never read past its own bytes, whatever terminates it.
std::string_view fieldText(const char* text, std::size_t capacity) { return {text, ::strnlen(text, capacity)}; }

}  // namespace

// The first integer of a message is its kind and the text starts right after it. Kind 1 is
// collected as a refusal, one line per message; kind 0 is printed when the options ask for it;
// other kinds are dropped.
void NistLibraryMessage(std::int32_t* message) {
    if (!message) return;
    if (message[0] == 1) {
        std::string& refusal = attachRefusal();
        if (!refusal.empty()) refusal += '\n';
        refusal += reinterpret_cast<const char*>(message + 1);
        return;
    }
    if (message[0] != 0 || records().options.messageFlag == 0) return;
    std::fputs(reinterpret_cast<const char*>(message + 1), stdout);
    // The carriage return goes back to the start of the console line, so the next message writes
    // over this one.
    std::fputs("\r", stdout);
}

// The reference is to the shared text, which the next attach empties; copy it to keep it longer.
const std::string& NistAttachRefusal() { return attachRefusal(); }

// ---- The libraries the preferences kept ----

namespace {
constexpr const char* kKeptSection = "SearchDlg";
}  // namespace

// Rows are numbered from 1. A row without a folder is skipped, so the list can be shorter than the
// stored count. A row with no flags stored is taken as searched and as an added library, not an
// own one.
std::vector<KeptNistLibrary> LoadKeptNistLibraries() {
    const auto& p = platform::profile();
    std::vector<KeptNistLibrary> rows;
    // The stored count is held to 0..64, so a damaged preference cannot cause a long loop.
    const int n = std::clamp(p.getInt(kKeptSection, "NistLibraries", 0), 0, 64);
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        KeptNistLibrary row;
        row.folder = p.getString(kKeptSection, "NistLibrary" + k, "");
        if (row.folder.empty()) continue;
        row.searched = p.getInt(kKeptSection, "NistLibrarySearched" + k, 1) != 0;
        row.own = p.getInt(kKeptSection, "NistLibraryOwn" + k, 0) != 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

void StoreKeptNistLibraries(const std::vector<KeptNistLibrary>& rows) {
    auto& p = platform::profile();
    // The old count must be read before the new one overwrites it, since it tells which rows are
    // left over. With 5 rows before and 3 now, the keys of rows 4 and 5 are removed at the end.
    const int before = std::max(0, p.getInt(kKeptSection, "NistLibraries", 0));
    const int n = static_cast<int>(rows.size());
    p.writeInt(kKeptSection, "NistLibraries", n);
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        const KeptNistLibrary& row = rows[static_cast<std::size_t>(i - 1)];
        p.write(kKeptSection, "NistLibrary" + k, row.folder);
        p.writeInt(kKeptSection, "NistLibrarySearched" + k, row.searched ? 1 : 0);
        p.writeInt(kKeptSection, "NistLibraryOwn" + k, row.own ? 1 : 0);
    }
    // Rows of a longer list before go.
    for (int i = n + 1; i <= std::min(before, 64); ++i)
        for (const char* key : {"NistLibrary", "NistLibrarySearched", "NistLibraryOwn"})
            p.remove(kKeptSection, key + std::to_string(i));
}

// ---- Construction ----

NIST_LIBRARY_DLL::NIST_LIBRARY_DLL(std::string_view path) : m_path(path) {
    libraryPath = path;
    // Comes first because the list of libraries below needs mainFolder, replicateFolder and
    // m_ownType.
    SetLibraryFolders();
    NistRecords& R = records();
    NistSearchRequest& q = R.request;
    // The request is shared, so whatever an earlier object left in it is dropped before the
    // pointers are set again.
    q = NistSearchRequest{};
    platform::copyCut(R.workFolder, sizeof R.workFolder, mainFolder.view());
    q.workFolder = R.workFolder;
    q.queryText = R.queryText;
    q.messageCallback = &NistLibraryMessage;

    // The main and replicate folders unless the preferences took them out of the search (a user
    // library chosen as the slot's library: its folder alone, as what it is), then the libraries
    // the preferences added that are searched.
    const std::vector<KeptNistLibrary> kept = LoadKeptNistLibraries();
    // A row marked own only switches one of the slot's own folders on or off. A folder without
    // such a row counts as searched, so empty preferences search both.
    const auto searched = [&](const std::string& folder) {
        for (const auto& k : kept)
            if (k.own && withoutSeparator(k.folder) == withoutSeparator(folder)) return k.searched;
        return true;
    };
    std::vector<NistAttachedLibrary> libraries;
    if (searched(mainFolder.str())) libraries.push_back({mainFolder.str(), m_ownType});
    if (m_ownType == kMainLibrary && searched(replicateFolder.str()))
        libraries.push_back({replicateFolder.str(), kReplicateLibrary});
    for (const auto& k : kept) {
        // Own rows were already dealt with above; adding them here would attach the same folder
        // twice.
        if (k.own || !k.searched || libraries.size() >= static_cast<std::size_t>(kNistMostLibraries)) continue;
        char folder[256] = {};
        platform::copyCut(folder, sizeof folder, k.folder);
        // A type of zero means the folder is not attached, and any other value is passed on as the
        // library's type.
        if (const char type = NistLibraryType(folder, static_cast<int>(sizeof folder)))
            libraries.push_back({withoutSeparator(k.folder) + "/", static_cast<std::uint8_t>(type)});
    }
    // With everything switched off, the main folder is attached anyway, so the engine is not
    // handed an empty list.
    if (libraries.empty()) libraries.push_back({mainFolder.str(), m_ownType});
    // On a refusal the hit records below are not set up, so a caller must check errorFlag before
    // it searches.
    if (!attach(libraries)) {
        errorFlag = 1;
        return;
    }

    // Taken from the main folder's own count, so added libraries do not shift the release tag. For
    // example, 230000 entries are above 220000 but not above 240000 and give NIST08.
    const int mainEntries = m_mainEntries;
    // A user library is no NIST release: its hits name it as the user's.
    if (m_ownType == kUserLibrary) versionTag = "USER";
    else versionTag = mainEntries > 240000 ? "NIST11" : mainEntries > 220000 ? "NIST08" : mainEntries > 160000 ? "NIST05" : "NIST98";

    R.hitList = NistHitList{};
    // Browse searches start with this capacity, and run holds the count to it. PreSearch replaces
    // it with kNistEntryIds.
    R.hitList.capacity = 400;
    R.hitList.entryIds = R.entryIds;
    R.hitSpectrum = NistSpectrum{};
    R.structure = NistStructure{};
    R.peakQuery = NistPeakQuery{};
    R.hitInfo = NistHitInfo{};
    std::memset(R.sourceText, 0, sizeof R.sourceText);
    std::memset(R.synonyms, 0, sizeof R.synonyms);
    // The engine writes texts into these buffers at each fetch, so pointers and sizes must stay
    // paired. fetch reads the source text and synonyms straight from the records.
    R.hitInfo.sourceText = R.sourceText;
    R.hitInfo.sourceBytes = kNistSourceBytes;
    R.hitInfo.synonyms = R.synonyms;
    R.hitInfo.synonymBytes = kNistSynonymBytes;
    R.hitInfo.extraCount = 10;
    R.hitInfo.extra = R.hitExtra;
    q.hitSpectrum = &R.hitSpectrum;
    q.structure = &R.structure;
    q.hitInfo = &R.hitInfo;
}

// The object is returned even when its attach failed, with errorFlag set for the caller to read.
// The detach then makes the engine let go of the libraries.
std::unique_ptr<LIBRARY> NIST_LIBRARY_DLL::Create(const std::string& path) {
    auto lib = std::make_unique<NIST_LIBRARY_DLL>(path);
    if (lib->errorFlag) NistRun(NistOp::Detach, records().request);
    return lib;
}

// Hands the engine the folders as one text joined by carriage returns, with a table of types in
// the same order. The records are overwritten before the engine answers, but m_attached and the
// counts change only on success; AttachLibraries relies on that to go back.
bool NIST_LIBRARY_DLL::attach(const std::vector<NistAttachedLibrary>& libraries) {
    NistRecords& R = records();
    NistSearchRequest& q = R.request;
    std::string folders;
    std::fill(std::begin(R.libraryTypes), std::end(R.libraryTypes), std::uint8_t{0});
    std::fill(std::begin(R.searchList), std::end(R.searchList), std::uint8_t{0});
    // Cleared before the engine runs, so the collected messages belong to this attempt alone.
    attachRefusal().clear();
    // count numbers the libraries and kinds the distinct types. Libraries of types 1, 4, 2 and 2
    // give the type table {1, 4, 2, 2} but the search list {1, 4, 2}.
    int count = 0, kinds = 0;
    for (const auto& lib : libraries) {
        if (count == kNistMostLibraries) break;
        if (count > 0) folders += '\r';
        folders += lib.folder;
        R.libraryTypes[count++] = lib.type;
        // The search list names the kinds searched, each once.
        if (std::find(R.searchList, R.searchList + kinds, lib.type) == R.searchList + kinds) R.searchList[kinds++] = lib.type;
    }
    platform::copyCut(R.libraryFolders, sizeof R.libraryFolders, folders);
    q.libraryCount = count;
    q.libraryFolders = R.libraryFolders;
    q.libraryTypes = R.libraryTypes;
    q.searchList = R.searchList;
    if (!run(NistOp::Attach)) return false;
    // Only the libraries really handed over are remembered, not those beyond kNistMostLibraries.
    m_attached.assign(libraries.begin(), libraries.begin() + count);
    // A folder listed twice (the main folder standing for a replicate it lacks) counts once.
    long long total = 0;
    std::vector<std::string> counted;
    m_mainEntries = 0;
    for (const auto& lib : m_attached) {
        const std::string folder = withoutSeparator(lib.folder);
        if (std::find(counted.begin(), counted.end(), folder) != counted.end()) continue;
        counted.push_back(folder);
        // A negative answer counts as no entries, so it cannot lower the total.
        const int n = std::max(0, NistEntryCount(lib.folder.c_str()));
        if (folder == withoutSeparator(mainFolder.str())) m_mainEntries = n;
        total += n;
    }
    // The sum is kept in 64 bits and held to the int range here, so several large libraries cannot
    // overflow it.
    entryCount = static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
    return true;
}

// Swaps the attached set. If the engine refuses the new one, the former set is attached again,
// because the failed attempt has already overwritten the request.
bool NIST_LIBRARY_DLL::AttachLibraries(const std::vector<NistAttachedLibrary>& libraries) {
    // Covers two cases at once: an empty list is refused with false, and an unchanged list answers
    // true without troubling the engine.
    if (libraries.empty() || libraries == m_attached) return !libraries.empty();
    const std::vector<NistAttachedLibrary> before = m_attached;
    if (attach(libraries)) return true;
    attach(before);
    return false;
}

// The slot's path names a file inside the library folder, and the folders are derived from that. A
// file in ".../mainlib" gives ".../mainlib/" as the main folder and its sibling ".../replib/" as
// the replicate one.
void NIST_LIBRARY_DLL::SetLibraryFolders() {
    const std::string given = platform::toNativePath(m_path);
    const std::string file = platform::findCaseInsensitive(given).value_or(given);
    const std::string folder = platform::parentPath(file);
    // An empty folder stays empty: adding the separator would turn the current folder into the
    // root.
    const auto withSeparator = [](const std::string& f) { return f.empty() || f.back() == '/' ? f : f + "/"; };
    mainFolder = withSeparator(folder);
    // The main folder stands in until a real replicate folder is known. attach counts a folder
    // listed twice only once, so the entry total stays right.
    replicateFolder = mainFolder.view();
    // The user library's file names it: a user library has no replicate library.
    m_ownType = platform::iequals(platform::lastComponent(file), kNistUserFile) ? kUserLibrary : kMainLibrary;
    if (m_ownType == kUserLibrary) return;
    // Only the folder's own name says it is the main library; "maintenance" higher up does not.
    if (!folder.empty() && platform::iequals(platform::lastComponent(folder), "mainlib")) {
        const std::string parent = platform::parentPath(folder);
        replicateFolder = withSeparator(platform::findInFolder(parent, "replib").value_or(platform::joinPath(parent, "replib")));
    }
}

// ---- Hit lists ----

bool NIST_LIBRARY_DLL::run(NistOp op) {
    // Most engine calls come through here. The hit count is bounded on failure as well, because
    // PreSearch takes the list whatever the result code. With a capacity of 400, a count of 1000
    // becomes 400.
    NistRecords& R = records();
    NistRun(op, R.request);
    // The engine may write no more entries than the capacity it was given; a larger count is not backed.
    R.hitList.count = std::clamp(R.hitList.count, 0, std::clamp(R.hitList.capacity, 0, kNistEntryIds));
    return R.request.resultCode == 0;
}

// Grows until the capacity is greater than n, not just equal to it, so one slot stays free beyond
// the hits. False means the list could not grow and must not be given n entries.
bool NIST_LIBRARY_DLL::holdHits(unsigned n) {
    while (n >= hitCapacity)
        if (GrowHits() != 0) return false;
    return true;
}

// Besides clearing the used slots, a count of zero makes the next browse search start a new list
// instead of narrowing the old one.
void NIST_LIBRARY_DLL::emptyHits() {
    std::fill(hits.begin(), hits.begin() + std::min<std::size_t>(hitCount, hits.size()), 0);
    hitCount = 0;
    keptCount = 0;
}

// Replaces the list with the engine's ids. Returns 0 on success and 1 when there was no room, in
// which case the list is left empty.
int NIST_LIBRARY_DLL::TakeHits() {
    const NistRecords& R = records();
    const unsigned n = static_cast<unsigned>(std::clamp(R.hitList.count, 0, kNistEntryIds));
    // Grow before the count changes, so a failed growth never leaves a count the list cannot hold.
    if (!holdHits(n)) {
        emptyHits();
        return 1;
    }
    std::copy_n(R.entryIds, n, hits.begin());
    hitCount = n;
    keptCount = static_cast<int>(n);
    return 0;
}

// Keeps the hits that the engine's new answer also holds, in their old order. Repeats are matched
// one for one: hits {7, 9, 7, 4} against {7, 4, 4} leave {7, 4}, since the answer has only one 7.
int NIST_LIBRARY_DLL::IntersectHits() {
    const NistRecords& R = records();
    const int n = std::clamp(R.hitList.count, 0, kNistEntryIds);
    std::unordered_map<std::int32_t, int> left;
    for (int i = 0; i < n; ++i) ++left[R.entryIds[i]];
    const std::size_t had = std::min<std::size_t>(hitCount, hits.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < had; ++i) {
        auto it = left.find(hits[i]);
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        // Compacting in place works because kept never runs ahead of i, so no unread hit is
        // overwritten.
        hits[kept++] = hits[i];
    }
    std::fill(hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.begin() + static_cast<std::ptrdiff_t>(had), 0);
    hitCount = static_cast<unsigned>(kept);
    keptCount = static_cast<int>(kept);
    return 0;
}

// Successive browse searches combine as "and". A list that became empty counts as no list, so the
// search after it takes its result whole.
int NIST_LIBRARY_DLL::takeOver() { return hitCount == 0 ? TakeHits() : IntersectHits(); }

// Changes the shared search list in place, so each caller must call restoreSearchList once its
// engine call is done, on failure too.
void NIST_LIBRARY_DLL::narrowSearchList() {
    // A browse leaves the replicate spectra out: they would list each compound again.
    std::uint8_t* list = records().searchList;
    // The kinds after the removed one move up and the freed end is zeroed: {1, 4, 2, 0} becomes
    // {1, 2, 0, 0}.
    std::uint8_t* end = std::remove(list, list + kNistSearchListBytes, kReplicateLibrary);
    std::fill(end, list + kNistSearchListBytes, std::uint8_t{0});
}

// Rebuilt from m_attached rather than from a saved copy, so it is right after any successful
// attach. The last byte is left zero to end the list.
void NIST_LIBRARY_DLL::restoreSearchList() {
    std::uint8_t* list = records().searchList;
    std::fill(list, list + kNistSearchListBytes, std::uint8_t{0});
    int kinds = 0;
    for (const auto& lib : m_attached)
        if (std::find(list, list + kinds, lib.type) == list + kinds && kinds < kNistSearchListBytes - 1) list[kinds++] = lib.type;
}

// ---- Browse searches ----

int NIST_LIBRARY_DLL::SearchMolWeight(int start, int readOne) {
    // A hit whose entry cannot be read is not read as an empty one: a listing stops before it.
    if (readOne) return fetch(start, {}) ? 0 : 1;
    NistRecords& R = records();
    R.request.hitList = &R.hitList;
    const std::string_view weight = TheBrowserQuery.Weight.view();
    const std::size_t dash = weight.find('-');
    // Every path below runs on to the restore at the end. A return added in between would leave
    // the replicates out of later searches.
    narrowSearchList();
    int result = 0;
    if (dash == std::string_view::npos) {
        setQuery(weight);
        if (run(NistOp::WeightSearch)) {
            result = takeOver();
        } else {
            emptyHits();
            result = 1;
        }
    } else {
        // Each weight of a range is its own search and the results are appended, since
        // intersecting entries of different weights would leave none. "100-103" searches 100, 101
        // and 102.
        const int lower = platform::leadingInt(weight);
        const int upper = platform::leadingInt(weight.substr(dash + 1));
        queryValues[0] = lower;
        queryValues[1] = upper;
        // One weight at a time; the upper bound itself is not searched.
        for (long long w = lower; w < upper; ++w) {
            setQuery(w);
            if (!run(NistOp::WeightSearch)) {
                // One failed weight discards those already found, so a partial range is not shown
                // as a complete one.
                emptyHits();
                result = 1;
                break;
            }
            const unsigned n = static_cast<unsigned>(R.hitList.count);
            keptCount = static_cast<int>(hitCount);
            if (!holdHits(hitCount + n)) continue;  // that weight's entries are dropped
            std::copy_n(R.entryIds, n, hits.begin() + hitCount);
            hitCount += n;
            keptCount = static_cast<int>(hitCount);
        }
    }
    restoreSearchList();
    return result;
}

// Reads up to four peak conditions, masses into queryValues and bounds into the two arrays, and
// returns their number. "73>50<90" means mass 73 with abundance 50 to 90; a missing bound becomes
// 1 or 100. A base peak query is a single mass at 99 to 100.
int NIST_LIBRARY_DLL::ParsePeakQuery(int upper[4], int lower[4], int basePeak) {
    if (basePeak) {
        queryValues[0] = platform::leadingInt(TheBrowserQuery.BPeak.view());
        lower[0] = 99;
        upper[0] = 100;
        return 1;
    }
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string_view text = TheBrowserQuery.qdata(k).view();
        const int mass = platform::leadingInt(text);
        // Empty fields are skipped and the rest close up, so with only fields 1 and 3 filled the
        // conditions land at indexes 0 and 1.
        if (mass == 0) continue;
        const std::size_t gt = text.find('>');
        const std::size_t lt = text.find('<');
        queryValues[n] = mass;
        lower[n] = gt == std::string_view::npos ? 1 : platform::leadingInt(text.substr(gt + 1));
        upper[n] = lt == std::string_view::npos ? 100 : platform::leadingInt(text.substr(lt + 1));
        ++n;
    }
    return n;
}

// The engine takes a peak search in steps: begin, one add for each condition, then run. The
// conditions pass one at a time through the shared peakQuery record.
int NIST_LIBRARY_DLL::SearchPeaks(int basePeak, int queryCount) {
    NistRecords& R = records();
    narrowSearchList();
    run(NistOp::PeakBegin);
    int upper[4] = {}, lower[4] = {};
    int n = ParsePeakQuery(upper, lower, basePeak);
    // A count given by the caller overrides the parsed one and is held to the four slots of the
    // arrays.
    if (queryCount != 0) n = std::clamp(queryCount, 0, 4);
    for (int i = 0; i < n; ++i) {
        R.peakQuery.word3 = 0;
        R.peakQuery.mass = queryValues[i];
        R.peakQuery.lowerAbundance = lower[i];
        R.peakQuery.upperAbundance = upper[i];
        R.request.peakQuery = &R.peakQuery;
        if (!run(NistOp::PeakAdd)) {
            platform::ui().messageBox("Peak search returned error code ", "KestrumVS2020", platform::MsgIcon::Warning);
            break;
        }
    }
    R.request.hitList = &R.hitList;
    R.request.peakQuery = &R.peakQuery;
    R.peakQuery.peakCount = n;
    const bool ok = run(NistOp::PeakRun);
    // Restored before the result is looked at, so the failure branch needs no restore of its own.
    restoreSearchList();
    if (!ok) {
        platform::ui().messageBox("Peak search returned error code ", "KestrumVS2020", platform::MsgIcon::Warning);
        emptyHits();
        return 1;
    }
    if (R.hitList.count != 0) R.hitList.countLimit = std::min(R.hitList.count, kNistEntryIds);
    return takeOver();
}

// Type 0 searches by formula, type 2 does nothing and leaves the list alone, and other types
// search by name. A name search first yields positions in batches, and each position is then
// turned into an entry id by a further engine call.
int NIST_LIBRARY_DLL::SearchNameFormula(int type, int start) {
    NistRecords& R = records();
    if (type == 2) return 0;
    if (type == 0) {
        setQuery(TheBrowserQuery.Formula.view());
        R.request.hitList = &R.hitList;
        narrowSearchList();
        const bool ok = run(NistOp::FormulaSearch);
        restoreSearchList();
        if (!ok) {
            emptyHits();
            return 1;
        }
        return takeOver();
    }
    // Starts the name query afresh with its batch size and the buffers for names and positions.
    // NameNext later continues from this same record.
    R.nameQuery = NistNameQuery{1, kNistNameBatch, kNistNameWidth, &R.names[0][0], 0, R.positions, R.nameExtra, {0, 0}};
    R.request.nameQuery = &R.nameQuery;
    setQuery(TheBrowserQuery.Name.view());
    if (!run(NistOp::NameFirst)) return 1;
    int total = 0;
    while (true) {
        const int batch = std::clamp(R.nameQuery.count, 0, kNistNameBatch);
        for (int i = 0; i < batch; ++i) {
            setQuery(R.positions[i]);
            if (!run(NistOp::EntryAt)) {
                emptyHits();
                return 1;
            }
            R.entryIds[total++] = R.request.foundEntryId;
        }
        // A batch that is not full is the last one. The limit is tested after a batch is stored,
        // so up to 500 plus one batch of ids can be written, and entryIds must have room for them.
        if (batch != kNistNameBatch || total > 500) break;
        if (!run(NistOp::NameNext)) return 1;
    }
    // The ids were gathered here one by one, so the count is set by hand for takeOver to read.
    R.hitList.count = total;
    return takeOver();
}

// A CAS number is looked up on its own: the result replaces the current list instead of narrowing
// it, and a failure empties it.
void NIST_LIBRARY_DLL::SearchCasNo(std::uint32_t cas) {
    NistRecords& R = records();
    setQuery(static_cast<long long>(cas));
    R.request.hitList = &R.hitList;
    narrowSearchList();
    const bool ok = run(NistOp::CasSearch);
    restoreSearchList();
    if (ok) TakeHits();
    else emptyHits();
}

// The entry numbered entryPlusOne - 1 as its fetch numbers it, the number the hit window and the hit
// list show (as in the other kinds, where that number is the entry's place).
int NIST_LIBRARY_DLL::SelectEntry(int entryPlusOne) {
    // The number arrives one too high, so entry 0 can be asked for with 1. The answer is the
    // engine's entry id, or -1 on failure.
    setQuery(static_cast<long long>(entryPlusOne) - 1);
    if (!run(NistOp::EntryNumbered)) {
        emptyHits();
        return -1;
    }
    // An entry can be selected before any search has made a list, and slot 0 must exist before it
    // is written.
    if (!hasHitList() && GrowHits() != 0) return -1;
    hits[0] = records().request.foundEntryId;
    hitCount = 1;
    keptCount = 1;
    return hits[0];
}

// ---- Spectrum search ----

void NIST_LIBRARY_DLL::PreSearch() {
    NistRecords& R = records();
    // Clears the six search settings and leaves messageFlag, which NistLibraryMessage reads, as it
    // was.
    std::memset(&R.options, 0, 6 * sizeof(std::int32_t));
    // This also drops the score pointers, so fetch gives no scores for the candidates until
    // SearchSpectrum sets them again.
    R.hitList = NistHitList{};
    int n = 0;
    // A mass of 0 ends the search spectrum, which is why BuildSearchSpectrum keeps its last slot
    // empty.
    for (; n < kNistSpectrumPeaks && TheSearchSpectrum[static_cast<std::size_t>(n)].mass != 0; ++n) {
        R.spectrum.masses[n] = TheSearchSpectrum[static_cast<std::size_t>(n)].mass;
        R.spectrum.abundances[n] = TheSearchSpectrum[static_cast<std::size_t>(n)].abundance;
    }
    // Peaks of a longer spectrum searched before would otherwise remain behind the new ones.
    std::fill(R.spectrum.masses + n, R.spectrum.masses + kNistSpectrumPeaks, 0);
    std::fill(R.spectrum.abundances + n, R.spectrum.abundances + kNistSpectrumPeaks, 0);
    R.spectrum.peakCount = n;
    R.request.spectrum = &R.spectrum;
    R.request.options = &R.options;
    R.request.hitList = &R.hitList;
    R.hitList.capacity = kNistEntryIds;
    R.hitList.entryIds = R.entryIds;

    auto& p = platform::profile();
    // SearchSpectrum reads the same setting to choose its engine operation, so the two calls must
    // see the same value.
    if (p.getInt("SearchDlg", "DisablePreSearch", 0)) {
        R.options = {73, 1, 0, 1, 2000, 1, R.options.messageFlag};
        // The spectrum search runs without candidates; the count only keeps the library live, so
        // the list is made to hold it.
        if (!holdHits(kDisabledPreSearchHits)) {
            emptyHits();
            return;
        }
        // These zeros are placeholders, not entries. SearchSpectrum replaces them with its hits or
        // empties the list.
        std::fill_n(hits.begin(), kDisabledPreSearchHits, 0);
        hitCount = kDisabledPreSearchHits;
        keptCount = static_cast<int>(hitCount);
        return;
    }
    const NistSearchOptions& d = kNistDefaultOptions;
    R.options.searchMode = p.getInt("SearchDlg", "search_mode", d.searchMode);
    R.options.userMolWeight = p.getInt("SearchDlg", "NIST_user_mw", d.userMolWeight);
    R.options.reverse = p.getInt("SearchDlg", "reverse", d.reverse);
    R.options.minMass = p.getInt("SearchDlg", "NIST_min_mass", d.minMass);
    R.options.maxMass = p.getInt("SearchDlg", "NIST_max_mass", d.maxMass);
    R.options.minAbundance = p.getInt("SearchDlg", "NIST_min_abund", d.minAbundance);
    // Candidates are screened without the replicates. The list is whole again before
    // SearchSpectrum runs.
    narrowSearchList();
    run(NistOp::PreSearch);
    restoreSearchList();
    const int code = R.request.resultCode;
    if (code == kNistTooManyHits || code == kNistTooManyHitsAlso)
        platform::ui().messageBox("Warning: Too many hits after pre-search.", "KestrumVS2020", platform::MsgIcon::Warning);
    else if (code != 0)
        platform::ui().messageBox("Screen search returned error code ", "KestrumVS2020", platform::MsgIcon::Warning);
    // The candidates are taken whatever the code: too many still leaves a usable list.
    TakeHits();
}

void NIST_LIBRARY_DLL::SearchSpectrum() {
    NistRecords& R = records();
    R.request.hitList = &R.hitList;
    // The score tables hold kNistScores values, so the engine is asked for no more hits than that.
    R.hitList.countLimit = kNistScores;
    // Setting these pointers is also what tells fetch that scores are available.
    R.hitList.forwardScores = R.forwardScores;
    R.hitList.reverseScores = R.reverseScores;
    R.hitList.thirdScores = R.thirdScores;
    R.hitList.reserved[4] = 0;
    R.hitList.reserved[5] = 0;
    auto& p = platform::profile();
    if (p.getInt("SearchDlg", "Constraints", 0)) {
        NistConstraints& c = R.constraints;
        c = NistConstraints{};
        const std::string_view weight = TheBrowserQuery.Weight.view();
        const std::size_t dash = weight.find('-');
        // A single weight serves as both bounds: "150" gives 150 to 150, "100-200" gives 100 to
        // 200. Unlike the browse search, the range goes to the engine as a pair.
        c.lowestWeight = platform::leadingInt(weight);
        c.highestWeight = dash == std::string_view::npos ? c.lowestWeight : platform::leadingInt(weight.substr(dash + 1));
        platform::copyCut(c.nameFragment, sizeof c.nameFragment, TheBrowserQuery.Name.view());
        c.useFlag = 1;
        int upper[4] = {}, lower[4] = {};
        // The constraints reuse the browser's peak fields, so their masses arrive in queryValues
        // and overwrite what was there.
        const int n = ParsePeakQuery(upper, lower, 0);
        c.peakCount = n;
        for (int i = 0; i < n; ++i) {
            c.peakKinds[i] = 'N';
            c.masses[i] = queryValues[i];
            c.lowerAbundance[i] = lower[i];
            c.upperAbundance[i] = upper[i];
        }
        R.request.constraints = &c;
    } else {
        // Constraints of an earlier search would otherwise still be attached to the shared
        // request.
        R.request.constraints = nullptr;
    }
    const bool ok = run(p.getInt("SearchDlg", "DisablePreSearch", 0) ? NistOp::SpectrumSearchAlone : NistOp::SpectrumSearch);
    if (ok) {
        TakeHits();
    } else {
        emptyHits();  // a failed search found nothing; the candidates are not hits
    }
}

void NIST_LIBRARY_DLL::SearchSpectrumByPercentPeaks() { SearchSpectrum(); }

void NIST_LIBRARY_DLL::searchCurrentSpectrum() {
    PreSearch();
    SearchSpectrum();
}

// ---- Fetch ----

std::string NIST_LIBRARY_DLL::CasText(std::uint32_t cas) {
    // Hyphens go before the last digit and then two digits further left: 58082 becomes "5808-2"
    // and then "58-08-2". Numbers of fewer than five digits give an empty text.
    if (cas < 10000) return {};
    std::string s = std::to_string(cas);
    s.insert(s.size() - 1, 1, '-');
    s.insert(s.size() - 4, 1, '-');
    return s;
}

void NIST_LIBRARY_DLL::FetchHit(int hitIndex, std::span<MS_PEAK> peaks) { fetch(hitIndex, peaks); }

// Builds the entry in a local header and publishes it only at the end, so TheEntryHeader holds
// either the whole entry or an empty one. An empty span asks for the header without peaks. False
// means a bad index or a failed engine read.
bool NIST_LIBRARY_DLL::fetch(int hitIndex, std::span<MS_PEAK> peaks) {
    NistRecords& R = records();
    LibEntryHeader h;
    if (hitIndex < 0 || static_cast<unsigned>(hitIndex) >= std::min<std::size_t>(hitCount, hits.size())) {
        TheEntryHeader = h;
        return false;
    }
    R.request.entryId = hits[static_cast<std::size_t>(hitIndex)];
    if (!run(NistOp::Fetch)) {
        TheEntryHeader = h;  // the empty entry, never the previous one
        return false;
    }
    // The engine answers the library's texts in UTF-8.
    const NistHitInfo& info = R.hitInfo;
    spectra::SetUtf8Text(h.formula, fieldText(info.formula, sizeof info.formula));
    h.casNumber = info.casNumber;
    h.casText = CasText(info.casNumber);
    spectra::SetUtf8Text(h.name, fieldText(info.name, sizeof info.name));
    h.entryNumber = info.entryNumber;
    h.molWeight = info.molWeight;
    spectra::SetUtf8Text(h.companyId, fieldText(R.sourceText, sizeof R.sourceText));
    if (info.synonymCount > 0) {
        // Zero bytes between the synonyms become '#', no further than the buffer reaches.
        std::string joined(R.synonyms, sizeof R.synonyms);
        // Only as many zero bytes as there are synonyms are replaced, so the zero after them still
        // ends the text. Two synonyms stored as "A", zero, "B", zero, zero read as "A#B#".
        int left = info.synonymCount;
        for (char& c : joined) {
            if (left == 0) break;
            if (c == '\0') {
                c = '#';
                --left;
            }
        }
        const std::string_view text = fieldText(joined.data(), joined.size());
        // The cut at 500 bytes respects UTF-8, so it does not split a character.
        h.info = "Synonyms :" + std::string(platform::cutUtf8(text, 500));
    }
    const int available = std::clamp(R.hitSpectrum.peakCount, 0, kNistSpectrumPeaks);
    h.peakCount = available;
    if (!peaks.empty()) {
        // A buffer smaller than the spectrum takes the first peaks only, and peakCount then gives
        // the number copied.
        const int n = std::min(available, static_cast<int>(peaks.size()));
        for (int i = 0; i < n; ++i)
            peaks[static_cast<std::size_t>(i)] = {static_cast<float>(static_cast<std::uint32_t>(R.hitSpectrum.masses[i])),
                                                  static_cast<double>(static_cast<std::uint32_t>(R.hitSpectrum.abundances[i])), 17};
        h.peakCount = n;
        // The header points into the caller's buffer and does not own it. Whoever frees the buffer
        // must clear this pointer, as both batch routines do.
        h.peaks = peaks.data();
    }

    // The drawing, held to its tables: a count beyond them is the engine's, not the entry's.
    const NistStructure& s = R.structure;
    LibStructure& d = h.structure;
    const int points = std::clamp(s.pointCount, 0, kNistStructureTable);
    std::copy_n(s.pointX, points, d.pointX);
    std::copy_n(s.pointY, points, d.pointY);
    d.structureReserved = s.structureReserved;
    d.pointCount = points;
    // Points come in pairs, one pair for each bond, so 8 points carry 4 bond types.
    std::copy_n(s.bondTypes, points / 2, d.bondTypes);
    const int circles = std::clamp(s.circleCount, 0, kNistStructureTable);
    std::copy_n(s.circleX, circles, d.circleX);
    std::copy_n(s.circleY, circles, d.circleY);
    d.circleCount = circles;
    // A label table the engine overfilled shows no labels rather than a cut-off set.
    const int labels = s.labelCount >= 0 && s.labelCount <= kNistStructureTable ? s.labelCount : 0;
    d.labelCount = labels;
    std::copy_n(s.labelX, labels, d.labelX);
    std::copy_n(s.labelY, labels, d.labelY);
    d.circleRadius = s.circleRadius;
    std::copy_n(s.structureText, sizeof d.structureText - 1, d.structureText);
    for (int i = 0; i < labels; ++i) {
        char* out = d.labelTexts[i];
        std::copy_n(s.labelTexts[i], 6, out);
        // The first caret is taken out of the six-byte label by moving the rest left: "CH^3"
        // becomes "CH3". The last byte is then set to zero to end the text.
        if (char* caret = static_cast<char*>(std::memchr(out, '^', 6))) {
            std::memmove(caret, caret + 1, static_cast<std::size_t>(out + 5 - caret));
            out[5] = '\0';
        }
    }

    // The same full scale to which BuildSearchSpectrum brings the searched spectrum.
    h.maxAbundance = 999;
    // After a browse or a pre-search there may be no scores, and the tables end at kNistScores; in
    // those cases the header keeps its initial score.
    if (R.hitList.forwardScores && hitIndex < kNistScores) {
        const std::int32_t* list = R.options.reverse ? R.reverseScores : R.forwardScores;
        h.score = list[hitIndex];
        // Kept by hit index as well, because BatchSearch prints the score from here after its
        // fetch.
        scores[hitIndex] = h.score;
    }
    h.libraryName = versionTag.view();
    TheEntryHeader = h;
    return true;
}

// Calls the engine directly, because here a nonzero result code is the positive answer and run
// would report it as a failure.
bool NIST_LIBRARY_DLL::FilesChanged() {
    NistRecords& R = records();
    NistRun(NistOp::FilesChanged, R.request);
    return R.request.resultCode == kNistFilesChanged;
}

// ---- Operations this kind has no use for ----

void NIST_LIBRARY_DLL::Close() {}
// There is nothing left to open: the constructor has already attached the libraries.
void NIST_LIBRARY_DLL::Open() {}
void NIST_LIBRARY_DLL::IgnoreText(std::string) {}
int NIST_LIBRARY_DLL::ClassifyQuery() { return 0; }
int NIST_LIBRARY_DLL::MatchEntry(int) { return 0; }
int NIST_LIBRARY_DLL::ReadEntrySpectrum(int, std::span<MS_PEAK>) { return 0; }

// ---- Batch report and autosearch ----

bool NIST_LIBRARY_DLL::BuildSearchSpectrum(std::span<const MS_PEAK> peaks) {
    // A value beyond an int is the file's nonsense; it is held to the range, never undefined.
    const auto toInt = [](double v) {
        // std::clamp lets NaN through, and converting NaN to an integer is undefined.
        if (std::isnan(v)) return std::int32_t{0};
        return static_cast<std::int32_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                                     double(std::numeric_limits<std::int32_t>::max())));
    };
    // One slot is always left over, so the zeroed tail ends the spectrum for PreSearch.
    const std::size_t c = std::min<std::size_t>(peaks.size(), kSearchSpectrumSize - 1);
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < c; ++i) {
        // Fractions from about .65 go up to the next whole mass: 73.7 becomes 74 while 73.6 stays
        // 73.
        TheSearchSpectrum[i] = {toInt(peaks[i].Mass + 0.35f), toInt(peaks[i].Abundance)};
        largest = std::max(largest, TheSearchSpectrum[i].abundance);
    }
    for (std::size_t i = c; i < TheSearchSpectrum.size(); ++i) TheSearchSpectrum[i] = {};
    if (largest < 1) return false;  // no scale: nothing to search
    // Scales the largest peak to 999. With a largest abundance of 20000, a peak of 5000 becomes
    // 249, the fraction being dropped. The product is taken in 64 bits because it can exceed 32.
    for (std::size_t i = 0; i < c; ++i)
        TheSearchSpectrum[i].abundance = static_cast<std::int32_t>(static_cast<std::int64_t>(TheSearchSpectrum[i].abundance) * 999 / largest);
    return true;
}

void NIST_LIBRARY_DLL::BatchSearch(std::string spectraFile, int count, MS_RUNHEADER header) {
    std::vector<MS_PEAK> buffer(kBatchPeaks);
    hitCount = 0;
    // The function passed in runs for each spectrum and adds its lines to the report. A spectrum
    // without a usable scale is not searched and adds no hit lines.
    RunBatchSearch(spectraFile, count, header, kBatchPeaks, [&](std::vector<MS_PEAK>& peaks, std::ostream& out) {
        if (BuildSearchSpectrum(peaks)) {
            searchCurrentSpectrum();
            // At most the first three hits are reported, and fewer when the search found fewer.
            const unsigned shown = std::min(hitCount, 3u);
            for (unsigned k = 0; k < shown; ++k) {
                FetchHit(static_cast<int>(k), buffer);
                const LibEntryHeader& h = TheEntryHeader;
                out << versionTag.view() << "\t#" << h.entryNumber << "\t  ";
                if (h.casNumber > 1000) out << h.casText.view() << "\t";
                else out << "0-00-0 \t";
                if (h.casNumber > 1000000000u) out << "\t";
                out << scores[k] << "\t" << h.name.view() << kReportEol;
            }
        }
        // Hits of this spectrum must not carry over to the next.
        hitCount = 0;
    });
    TheEntryHeader.peaks = nullptr;  // the peak buffer goes with this run
}

void NIST_LIBRARY_DLL::AutoSearchPeakList(AutoSearchPeaks& list) {
    auto progress = platform::ui().beginProgress("Autosearch");
    const int n = list.peakCount();
    // The bar moves by whole steps: 30 peaks give steps of 3 and end at 90. The test for n > 0
    // avoids a division by zero.
    const int step = n >= 100 ? 1 : n > 0 ? 100 / n : 0;
    progress->setRange(0, 100);
    std::vector<MS_PEAK> buffer(kBatchPeaks);
    hitCount = 0;
    int position = 0;
    for (int i = 0; i < n; ++i) {
        // A peak whose apex scan is 0 had no spectrum read for it: nothing to search, nothing to keep.
        if (list.apexScan(i) != 0) {
            const auto spectrum = list.spectrum(i);
            LibEntryHeader best;  // the empty entry when the search finds nothing
            // Only the first kAutoSearchPeaks peaks are used. When the spectrum has no usable
            // scale, the search is skipped and the empty entry is stored.
            if (BuildSearchSpectrum(spectrum.first(std::min<std::size_t>(spectrum.size(), kAutoSearchPeaks)))) {
                searchCurrentSpectrum();
                if (hitCount > 0) {
                    FetchHit(0, buffer);
                    // Copied at once, because the next fetch overwrites TheEntryHeader.
                    best = TheEntryHeader;
                }
            }
            best.peaks = nullptr;  // the peak buffer goes with this run
            // Stored even when nothing was found, so a hit from an earlier autosearch does not
            // remain on the peak.
            list.hit(i) = best;
            hitCount = 0;
        }
        progress->checkCancel();
        position += step;
        progress->setPos(position);
    }
    TheEntryHeader.peaks = nullptr;
    platform::ui().messageBox("Autosearch done", "Done", platform::MsgIcon::Error);
}
