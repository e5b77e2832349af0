/*
 * Plays the part of a search engine by giving answers set beforehand and recording what it was
 * asked. run copies the request into a NistCall, takes an answer from next and writes it into the
 * buffers the request points to; libraryType and entryCount record their call and look the folder
 * up in a table. The recorded calls pile up in order in calls, and summaries turns them into text.
 * The scoped classes at the end install an engine for their lifetime and then put the previous one
 * back.
 */
#include "nistsearch/ScriptedNistEngine.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace {

std::string boundedText(const char* text, std::size_t capacity) {
    return text ? std::string(text, ::strnlen(text, capacity)) : std::string();
}

// The list is ended by a zero byte: 3, 1, 0, 7 gives 3 and 1, and null gives an empty list.
std::vector<int> bytesBeforeZero(const std::uint8_t* bytes, int size) {
    std::vector<int> out;
    // Never past the list the kind keeps, whatever its bytes hold.
    for (int i = 0; bytes && i < size && bytes[i] != 0; ++i) out.push_back(bytes[i]);
    return out;
}

std::string joined(const std::vector<int>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

bool fillsHitList(NistOp op) {
    switch (op) {
        case NistOp::CasSearch:
        case NistOp::PeakRun:
        case NistOp::WeightSearch:
        case NistOp::FormulaSearch:
        case NistOp::PreSearch:
        case NistOp::SpectrumSearch:
        case NistOp::SpectrumSearchAlone: return true;
        default: return false;
    }
}

bool readsQuery(NistOp op) {
    switch (op) {
        case NistOp::CasSearch:
        case NistOp::EntryAt:
        case NistOp::EntryNumbered:
        case NistOp::NameFirst:
        case NistOp::WeightSearch:
        case NistOp::FormulaSearch: return true;
        default: return false;
    }
}

void copyText(char* dest, std::size_t capacity, const std::string& text) {
    if (dest && capacity > 0) platform::copyCut(dest, capacity, text);
}

// Fills only the targets the request points to; text and arrays are cut to the room there is.
void writeEntry(const NistScriptedEntry& e, NistSearchRequest& r) {
    if (NistHitInfo* info = r.hitInfo) {
        info->entryNumber = e.entryNumber;
        info->casNumber = e.casNumber;
        info->molWeight = e.molWeight;
        copyText(info->name, sizeof info->name, e.name);
        copyText(info->formula, sizeof info->formula, e.formula);
        if (info->sourceText && info->sourceBytes > 0) {
            std::memset(info->sourceText, 0, static_cast<std::size_t>(info->sourceBytes));
            copyText(info->sourceText, static_cast<std::size_t>(info->sourceBytes), e.source);
        }
        if (info->synonyms && info->synonymBytes > 0) {
            const std::size_t room = static_cast<std::size_t>(info->synonymBytes);
            std::memset(info->synonyms, 0, room);
            std::size_t at = 0;
            for (const auto& s : e.synonyms) {
                // Synonyms lie one after another, each closed by a zero that the memset above has
                // already put there. With room 8, "abc" takes 4 bytes and "defg" would need 5
                // more, so copying stops there, and later shorter ones are not tried.
                if (at + s.size() + 1 > room) break;
                std::memcpy(info->synonyms + at, s.data(), s.size());
                at += s.size() + 1;
            }
        }
        // Without a scripted count this is the number of synonyms in the script, including those
        // that did not fit.
        info->synonymCount = e.synonymCount.value_or(static_cast<std::int32_t>(e.synonyms.size()));
    }
    if (NistSpectrum* s = r.hitSpectrum) {
        std::memset(s, 0, sizeof *s);
        const std::size_t n = std::min<std::size_t>(e.peaks.size(), kNistSpectrumPeaks);
        for (std::size_t i = 0; i < n; ++i) {
            s->masses[i] = e.peaks[i].first;
            s->abundances[i] = e.peaks[i].second;
        }
        // May exceed kNistSpectrumPeaks: the copied peaks are cut to that number but the count is
        // not.
        s->peakCount = e.peakCount.value_or(static_cast<std::int32_t>(e.peaks.size()));
    }
    if (NistStructure* s = r.structure) {
        if (e.structure) *s = *e.structure;
        else std::memset(s, 0, sizeof *s);
    }
}

}  // namespace

const char* NistOpName(NistOp op) {
    switch (op) {
        case NistOp::Attach: return "Attach";
        case NistOp::Detach: return "Detach";
        case NistOp::Fetch: return "Fetch";
        case NistOp::CasSearch: return "CasSearch";
        case NistOp::EntryAt: return "EntryAt";
        case NistOp::EntryNumbered: return "EntryNumbered";
        case NistOp::PeakBegin: return "PeakBegin";
        case NistOp::PeakAdd: return "PeakAdd";
        case NistOp::PeakRun: return "PeakRun";
        case NistOp::NameFirst: return "NameFirst";
        case NistOp::NameNext: return "NameNext";
        case NistOp::WeightSearch: return "WeightSearch";
        case NistOp::FormulaSearch: return "FormulaSearch";
        case NistOp::PreSearch: return "PreSearch";
        case NistOp::SpectrumSearch: return "SpectrumSearch";
        case NistOp::SpectrumSearchAlone: return "SpectrumSearchAlone";
        case NistOp::FilesChanged: return "FilesChanged";
    }
    return "Unknown";
}

// A Fetch of entry 5 with search list 1, 2 reads "Fetch id=5 list=1,2". The list part is there
// even when empty, except for the two kinds that return early.
std::string NistCall::summary() const {
    switch (kind) {
        case Kind::LibraryType: return "LibraryType " + folder;
        case Kind::EntryCount: return "EntryCount " + folder;
        case Kind::Run: break;
    }
    std::string s = NistOpName(op);
    switch (op) {
        case NistOp::Attach:
            s += " libs=" + std::to_string(libraryCount) + " folders=" + libraryFolders + " types=" + joined(libraryTypes) +
                 " work=" + workFolder;
            break;
        case NistOp::Fetch: s += " id=" + std::to_string(entryId); break;
        case NistOp::PeakAdd:
            if (peakQuery)
                s += ' ' + std::to_string(peakQuery->mass) + " " + std::to_string(peakQuery->lowerAbundance) + "-" +
                     std::to_string(peakQuery->upperAbundance);
            break;
        case NistOp::PeakRun:
            if (peakQuery) s += " n=" + std::to_string(peakQuery->peakCount);
            break;
        default:
            if (readsQuery(op) && queryText) s += " q=" + *queryText;
            break;
    }
    return s + " list=" + joined(searchList);
}

// Queued answers for the operation are used up first, in order; after that its standing answer is
// returned as often as asked. With neither, a default answer comes back.
NistScriptedAnswer ScriptedNistEngine::next(NistOp op) {
    auto q = m_queued.find(op);
    if (q != m_queued.end() && !q->second.empty()) {
        NistScriptedAnswer a = std::move(q->second.front());
        q->second.pop_front();
        return a;
    }
    auto s = m_standing.find(op);
    return s != m_standing.end() ? s->second : NistScriptedAnswer{};
}

void ScriptedNistEngine::run(NistOp op, NistSearchRequest& r) {
    // The request is copied before the answer is written, because the answer goes into the same
    // hit list and name query, and the record has to show what the caller passed in.
    NistCall c;
    c.op = op;
    // Left unset for a null query, so the record tells no query from an empty one.
    if (r.queryText) c.queryText = boundedText(r.queryText, 256);
    c.libraryCount = r.libraryCount;
    c.libraryFolders = boundedText(r.libraryFolders, 1024);
    c.workFolder = boundedText(r.workFolder, 256);
    c.libraryTypes = bytesBeforeZero(r.libraryTypes, kNistMostLibraries + 1);
    c.searchList = bytesBeforeZero(r.searchList, kNistSearchListBytes);
    c.entryId = r.entryId;
    if (r.spectrum) c.spectrum = *r.spectrum;
    if (r.options) c.options = *r.options;
    if (r.constraints) c.constraints = *r.constraints;
    if (r.hitList) c.hitList = *r.hitList;
    if (r.peakQuery) c.peakQuery = *r.peakQuery;
    if (r.nameQuery) c.nameQuery = *r.nameQuery;
    c.callbackSet = r.messageCallback != nullptr;
    calls.push_back(std::move(c));

    const NistScriptedAnswer a = next(op);
    if (a.message && r.messageCallback) {
        // One word for the code, then the text with its closing zero. Five characters give 2 + 1 +
        // 1 = 4 words, which leaves 12 bytes for the 6 needed.
        std::vector<std::int32_t> words(2 + a.message->second.size() / 4 + 1, 0);
        words[0] = a.message->first;
        std::memcpy(words.data() + 1, a.message->second.c_str(), a.message->second.size() + 1);
        r.messageCallback(words.data());
    }
    // A failing answer writes only what it holds: the buffers keep what the last call left there.
    const bool ok = a.resultCode == 0;
    if (fillsHitList(op) && r.hitList && (ok || !a.ids.empty() || a.count)) {
        NistHitList& list = *r.hitList;
        // A negative capacity counts as 0, and ids beyond the room are dropped, while count still
        // reports the scripted number.
        const std::size_t room = static_cast<std::size_t>(std::clamp(list.capacity, 0, kNistEntryIds));
        const std::size_t n = list.entryIds ? std::min(a.ids.size(), room) : 0;
        std::copy_n(a.ids.begin(), n, list.entryIds);
        list.count = a.count.value_or(static_cast<std::int32_t>(a.ids.size()));
        if (list.forwardScores)
            std::copy_n(a.forwardScores.begin(), std::min<std::size_t>(a.forwardScores.size(), kNistScores), list.forwardScores);
        if (list.reverseScores)
            std::copy_n(a.reverseScores.begin(), std::min<std::size_t>(a.reverseScores.size(), kNistScores), list.reverseScores);
    }
    // Unscripted, the query is taken as a position from 0 and the entry id as position + 1: "4"
    // finds 5. EntryNumbered below returns the number itself, 4.
    if (op == NistOp::EntryAt && (a.foundEntryId || ok))
        r.foundEntryId = a.foundEntryId.value_or(1 + platform::leadingInt(r.queryText ? boundedText(r.queryText, 256) : ""));
    if (op == NistOp::EntryNumbered && (a.foundEntryId || ok))
        r.foundEntryId = a.foundEntryId.value_or(platform::leadingInt(r.queryText ? boundedText(r.queryText, 256) : ""));
    if ((op == NistOp::NameFirst || op == NistOp::NameNext) && r.nameQuery && (ok || !a.positions.empty() || a.nameCount)) {
        NistNameQuery& q = *r.nameQuery;
        const std::size_t room = static_cast<std::size_t>(std::clamp(q.batchSize, 0, kNistNameBatch));
        const std::size_t n = std::min(a.positions.size(), room);
        // Names are slots of nameWidth bytes: with width 20 the third name starts at byte 40.
        // Position 7 is written as "name 7", cut to fit.
        for (std::size_t i = 0; i < n; ++i) {
            if (q.positions) q.positions[i] = a.positions[i];
            if (q.names && q.nameWidth > 0)
                copyText(q.names + i * static_cast<std::size_t>(q.nameWidth), static_cast<std::size_t>(q.nameWidth),
                         "name " + std::to_string(a.positions[i]));
        }
        q.count = a.nameCount.value_or(static_cast<std::int32_t>(a.positions.size()));
    }
    // Not tied to the result code: a failing Fetch with an entry still writes it, and one without
    // an entry leaves the buffers untouched.
    if (op == NistOp::Fetch && a.entry) writeEntry(*a.entry, r);
    r.resultCode = a.resultCode;
}

char ScriptedNistEngine::libraryType(char* path, int size) {
    NistCall c;
    c.kind = NistCall::Kind::LibraryType;
    c.folder = boundedText(path, static_cast<std::size_t>(std::max(size, 0)));
    calls.push_back(c);
    auto it = libraryTypes.find(c.folder);
    return it == libraryTypes.end() ? 0 : it->second;
}

int ScriptedNistEngine::entryCount(const char* folder) {
    NistCall c;
    c.kind = NistCall::Kind::EntryCount;
    c.folder = boundedText(folder, 1024);
    calls.push_back(c);
    auto it = entryCounts.find(c.folder);
    return it == entryCounts.end() ? 0 : it->second;
}

std::vector<std::string> ScriptedNistEngine::summaries() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.summary());
    return out;
}

std::vector<std::string> ScriptedNistEngine::summaries(NistOp op) const {
    std::vector<std::string> out;
    // kind is tested too because only run sets op, so it says nothing about the other kinds.
    for (const auto& c : calls)
        if (c.kind == NistCall::Kind::Run && c.op == op) out.push_back(c.summary());
    return out;
}

// SetNistEngine hands back the engine it replaces; it is kept here for the destructor to
// reinstall, so nested scopes have to end in reverse order of their start.
ScopedNistEngine::ScopedNistEngine(std::unique_ptr<NistEngine> engine) : m_previous(SetNistEngine(std::move(engine))) {}
ScopedNistEngine::~ScopedNistEngine() { SetNistEngine(std::move(m_previous)); }

namespace {
// raw is taken before ownership moves on, and is valid only as long as the engine lives.
std::unique_ptr<NistEngine> scriptedInto(ScriptedNistEngine*& raw) {
    auto e = std::make_unique<ScriptedNistEngine>();
    raw = e.get();
    return e;
}
}  // namespace

// m_engine has to be declared before m_scope: members are initialised in declaration order, and a
// nullptr set later would wipe the pointer scriptedInto stored.
ScopedScriptedNistEngine::ScopedScriptedNistEngine() : m_engine(nullptr), m_scope(scriptedInto(m_engine)) {}
