#pragma once
// An engine for tests: it records every call with the request fields it saw and answers from a
// script. Answers may be hostile (counts beyond the buffers, oversized structures); the engine
// itself writes only inside the buffers the request announces, so whatever overruns is the caller's.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nistsearch/NistSearch.h"

/// The entry a Fetch answers with.
struct NistScriptedEntry {
    std::int32_t entryNumber = 0;
    std::uint32_t casNumber = 0;
    std::int32_t molWeight = 0;
    std::string name;
    std::string formula;
    std::string source;
    std::vector<std::string> synonyms;
    std::optional<std::int32_t> synonymCount;   // reported; the number of synonyms when absent
    std::vector<std::pair<std::int32_t, std::int32_t>> peaks;  // mass, abundance; 800 are written at most
    std::optional<std::int32_t> peakCount;      // reported; the number of peaks when absent
    std::optional<NistStructure> structure;     // copied whole; none: an entry without a drawing
};

/// One answer to one operation. An answer with a failure code writes only the parts it holds.
struct NistScriptedAnswer {
    std::int32_t resultCode = 0;
    std::vector<std::int32_t> ids;              // hit-list entries, written up to the capacity word
    std::optional<std::int32_t> count;          // reported; the number of ids when absent
    std::vector<std::int32_t> forwardScores;    // written up to 100 each
    std::vector<std::int32_t> reverseScores;
    std::optional<std::int32_t> foundEntryId;   // EntryAt: 1 + the position asked when absent;
                                                // EntryNumbered: the number asked when absent
    std::vector<std::int32_t> positions;        // name searches: the positions of the names returned
    std::optional<std::int32_t> nameCount;      // reported; the number of positions when absent
    std::optional<NistScriptedEntry> entry;     // Fetch
    std::optional<std::pair<std::int32_t, std::string>> message;  // sent through the callback: kind, text
};

/// A call as the engine saw it.
struct NistCall {
    enum class Kind { Run, LibraryType, EntryCount };
    Kind kind = Kind::Run;
    NistOp op = NistOp::Attach;
    std::string folder;                         // LibraryType's path, EntryCount's folder
    std::optional<std::string> queryText;
    std::int32_t libraryCount = 0;
    std::string libraryFolders;
    std::string workFolder;
    std::vector<int> libraryTypes;              // the bytes before the first 0
    std::vector<int> searchList;
    std::int32_t entryId = 0;
    std::optional<NistSpectrum> spectrum;
    std::optional<NistSearchOptions> options;
    std::optional<NistConstraints> constraints;
    std::optional<NistHitList> hitList;         // the words as they were before the answer
    std::optional<NistPeakQuery> peakQuery;
    std::optional<NistNameQuery> nameQuery;
    bool callbackSet = false;

    /// One line naming the call and what matters for it ("WeightSearch q=101 list=1").
    std::string summary() const;
};

class ScriptedNistEngine : public NistEngine {
public:
    void run(NistOp op, NistSearchRequest& request) override;
    char libraryType(char* path, int size) override;
    int entryCount(const char* folder) override;

    /// Answers the next call of `op` (queued answers go first, in order).
    void queue(NistOp op, NistScriptedAnswer answer) { m_queued[op].push_back(std::move(answer)); }
    /// Answers every call of `op` that finds no queued answer.
    void always(NistOp op, NistScriptedAnswer answer) { m_standing[op] = std::move(answer); }

    std::map<std::string, int> entryCounts;     // by folder; 0 for others
    std::map<std::string, char> libraryTypes;   // by path; 0 for others
    std::vector<NistCall> calls;

    /// summary() of every call, in order.
    std::vector<std::string> summaries() const;
    /// summary() of the calls of one operation.
    std::vector<std::string> summaries(NistOp op) const;
    void clearCalls() { calls.clear(); }

private:
    NistScriptedAnswer next(NistOp op);
    std::map<NistOp, std::deque<NistScriptedAnswer>> m_queued;
    std::map<NistOp, NistScriptedAnswer> m_standing;
};

/// The name of an operation ("WeightSearch").
const char* NistOpName(NistOp op);

/// Installs an engine for a test's lifetime and puts the previous one back after.
class ScopedNistEngine {
public:
    explicit ScopedNistEngine(std::unique_ptr<NistEngine> engine);
    ~ScopedNistEngine();
    ScopedNistEngine(const ScopedNistEngine&) = delete;
    ScopedNistEngine& operator=(const ScopedNistEngine&) = delete;
private:
    std::unique_ptr<NistEngine> m_previous;
};

/// A ScriptedNistEngine installed for a test's lifetime.
class ScopedScriptedNistEngine {
public:
    ScopedScriptedNistEngine();
    ScriptedNistEngine& get() { return *m_engine; }
    ScriptedNistEngine* operator->() { return m_engine; }
private:
    ScriptedNistEngine* m_engine;
    ScopedNistEngine m_scope;
};
