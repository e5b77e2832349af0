// The engine's entry points and what it tells of its index; the attach, the searches and the
// fetch each have their own file (MspAttach, MspBrowse, MspPreSearch, MspSpectrumSearch, MspFetch).
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "nistsearch/MspLibraryFiles.h"
#include "nistsearch/MspWorkers.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

using msp::requestText;
using msp::resolveFolder;

MspFolderEngine::MspFolderEngine(std::size_t bytesPerPart, std::size_t mostParts)
    : m_bytesPerPart(std::max<std::size_t>(bytesPerPart, 1)), m_mostParts(std::max<std::size_t>(mostParts, 2)) {}
MspFolderEngine::~MspFolderEngine() = default;

void MspFolderEngine::forEachJob(std::size_t n, const std::function<void(std::size_t, std::size_t)>& job, bool another) {
    if (m_workers) m_workers->run(n, job, another);
    else
        for (std::size_t i = 0; i < n; ++i) job(i, 0);
}

std::size_t MspFolderEngine::jobSlots() const { return m_workers ? m_workers->slots() : 1; }

std::size_t MspFolderEngine::workerThreads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8) - 1; }


void MspFolderEngine::run(NistOp op, NistSearchRequest& q) {
    // Memory running out anywhere ends the operation with its own code; an attach is undone whole.
    try {
        dispatch(op, q);
    } catch (const std::bad_alloc&) {
        if (op == NistOp::Attach) detach();
        q.resultCode = kOutOfMemory;
    }
}

// An entry is numbered as its fetch answers: by its DB# where it has one, else by its place counted
// from 1 (its id). The entry at the place the number names is looked at first; a DB# elsewhere is
// looked for among all.
void MspFolderEngine::entryNumbered(NistSearchRequest& q) {
    const long long number = platform::leadingInt64(requestText(q.queryText));
    const auto numberOf = [](std::size_t position, const Entry& e) -> long long {
        return e.dbNumber > 0 ? e.dbNumber : static_cast<long long>(position) + 1;
    };
    q.foundEntryId = 0;
    if (number < 1 || number > INT32_MAX) {
        q.resultCode = kNoSuchEntry;
        return;
    }
    if (const auto at = static_cast<std::size_t>(number - 1); at < m_entryCount && numberOf(at, entryAt(at)) == number) {
        q.foundEntryId = static_cast<std::int32_t>(number);
        return;
    }
    walkEntries(0, [&](std::size_t position, const Entry& e) {
        if (numberOf(position, e) != number) return true;
        q.foundEntryId = static_cast<std::int32_t>(position + 1);
        return false;
    });
    if (q.foundEntryId == 0) q.resultCode = kNoSuchEntry;
}

// Each library's file looked for as the attach looked for it: another file under its name, the
// same one written since (its size or last write), none where there was one, or one where there
// was none, is a change. Its change time alone is not (a chmod or a backup's hard link leaves its
// bytes), nor a new number its file system gave it (sshfs numbers a file anew once the kernel
// forgot it): what it holds decides (FileStamp::sameContent).
void MspFolderEngine::filesChanged(NistSearchRequest& q) const {
    for (const Library& lib : m_libraries) {
        const char* name = msp::fileOfType(lib.type);
        const auto dir = resolveFolder(lib.folder);
        const auto file = dir && name ? platform::findInFolder(*dir, name) : std::nullopt;
        const platform::FileStamp now = file ? platform::stampOf(*file) : platform::FileStamp{};
        const bool same = lib.stamp.present ? now.sameContent(lib.stamp) : !now.present;
        if (file.value_or(std::string()) != lib.file || !same) {
            q.resultCode = kNistFilesChanged;
            return;
        }
    }
}

void MspFolderEngine::dispatch(NistOp op, NistSearchRequest& q) {
    q.resultCode = 0;
    if (op != NistOp::Attach && op != NistOp::Detach && !m_attached) {
        q.resultCode = kNotAttached;
        return;
    }
    switch (op) {
    case NistOp::Attach: attach(q); break;
    case NistOp::Detach: detach(); break;
    case NistOp::Fetch: fetch(q); break;
    case NistOp::CasSearch: casSearch(q); break;
    case NistOp::EntryAt: {
        const long long pos = platform::leadingInt64(requestText(q.queryText));
        if (pos < 0 || static_cast<unsigned long long>(pos) >= m_entryCount) {
            q.foundEntryId = 0;
            q.resultCode = kNoSuchEntry;
        } else {
            q.foundEntryId = static_cast<std::int32_t>(pos + 1);
        }
        break;
    }
    case NistOp::EntryNumbered: entryNumbered(q); break;
    case NistOp::FilesChanged: filesChanged(q); break;
    case NistOp::PeakBegin: m_peakQuery.clear(); break;
    case NistOp::PeakAdd:
        if (!q.peakQuery || m_peakQuery.size() >= 10) q.resultCode = kBadRequest;
        else m_peakQuery.push_back({q.peakQuery->mass, q.peakQuery->lowerAbundance, q.peakQuery->upperAbundance});
        break;
    case NistOp::PeakRun: peakSearch(q); break;
    case NistOp::NameFirst: nameBatch(q, true); break;
    case NistOp::NameNext: nameBatch(q, false); break;
    case NistOp::WeightSearch: weightSearch(q); break;
    case NistOp::FormulaSearch: formulaSearch(q); break;
    case NistOp::PreSearch: preSearch(q); break;
    case NistOp::SpectrumSearch: spectrumSearch(q, false); break;
    case NistOp::SpectrumSearchAlone: spectrumSearch(q, true); break;
    default: q.resultCode = kUnknownOperation; break;
    }
}

char MspFolderEngine::libraryType(char* path, int size) {
    if (!path || size <= 0) return 0;
    const std::string given = platform::toNativePath({path, ::strnlen(path, static_cast<std::size_t>(size))});
    if (given.empty()) return 0;
    std::optional<std::string> file;
    if (auto dir = resolveFolder(given)) file = msp::libraryFileIn(*dir);
    else if (auto f = platform::findCaseInsensitive(given); f && platform::isRegularFile(*f)) file = f;
    if (!file || !msp::fileHasHeader(*file)) return 0;
    if (platform::hasExtension(*file, "DBR")) return 4;
    if (platform::hasExtension(*file, "DBU")) return 2;
    return 1;
}

int MspFolderEngine::entryCount(const char* folder) {
    const auto dir = resolveFolder(requestText(folder));
    if (!dir) return 0;
    const auto file = msp::libraryFileIn(*dir);
    if (!file) return 0;
    if (m_attached)
        for (const Library& lib : m_libraries)
            if (lib.file == *file) return lib.count;
    const auto mapped = platform::MappedFile::open(*file);
    if (!mapped) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->size());
    if (!hasNistLibraryHeader(bytes)) return 0;
    const NistTextStats stats = scanNistText(bytes.substr(kNistLibraryHeader.size()), [](const NistIndexedRecord&) {});
    return static_cast<int>(std::min<long long>(stats.records, 0x7FFFFFFF));
}

std::size_t MspFolderEngine::indexBytes() const {
    std::size_t bytes = m_segments.capacity() * sizeof(Segment) + m_segmentStarts.capacity() * sizeof(std::size_t);
    for (const Segment& s : m_segments)
        bytes += s.entries.capacity() * sizeof(Entry) + s.names.capacity() + s.peaks.capacity() * sizeof(Peak) + s.keys.capacity() * sizeof(std::uint16_t);
    return bytes;
}

std::vector<int> MspFolderEngine::filedMasses(std::int32_t id) const {
    std::vector<int> out;
    if (id < 1 || id > static_cast<std::int64_t>(m_entryCount)) return out;
    for (std::size_t j = 0; j < kIndexedPeaks; ++j)
        if (const std::uint16_t m = keysOf(static_cast<std::size_t>(id - 1))[j]) out.push_back(m);
    return out;
}

std::vector<std::pair<int, int>> MspFolderEngine::indexedPeaks(std::int32_t id) const {
    std::vector<std::pair<int, int>> out;
    if (id < 1 || id > static_cast<std::int64_t>(m_entryCount)) return out;
    const Entry& e = entryAt(static_cast<std::size_t>(id - 1));
    for (std::size_t k = 0; k < e.peakCount; ++k) out.emplace_back(peaksOf(e)[k].mass, peaksOf(e)[k].abundance);
    return out;
}

const MspFolderEngine::Segment& MspFolderEngine::segmentAt(std::size_t position) const {
    // The last segment starting at or before it: those before it that hold no entries start there too.
    const auto after = std::upper_bound(m_segmentStarts.begin(), m_segmentStarts.end(), position);
    return m_segments[static_cast<std::size_t>(after - m_segmentStarts.begin()) - 1];
}

void MspFolderEngine::message(const NistSearchRequest& q, std::int32_t kind, const std::string& text) const {
    if (!q.messageCallback) return;
    std::vector<std::int32_t> words(2 + text.size() / sizeof(std::int32_t), 0);
    words[0] = kind;
    std::memcpy(words.data() + 1, text.data(), text.size());
    q.messageCallback(words.data());
}

