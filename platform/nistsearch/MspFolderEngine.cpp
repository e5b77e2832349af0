#include "platform/nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Texts the request points at have no size word; none of ours is longer than this.
constexpr std::size_t kLongestRequestText = 4096;

std::string_view requestText(const char* text) {
    return text ? std::string_view(text, ::strnlen(text, kLongestRequestText)) : std::string_view{};
}

const char* fileOfType(std::uint8_t type) {
    switch (type) {
    case 1: return kNistMainFile;
    case 4: return kNistReplicateFile;
    case 2: return kNistUserFile;
    default: return nullptr;
    }
}

// A folder as the file system has it, whatever the letter case and separators it was named with.
std::optional<std::string> resolveFolder(std::string_view folder) {
    std::string native = platform::toNativePath(folder);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty()) return std::nullopt;
    auto found = platform::findCaseInsensitive(native);
    if (!found || !platform::isDirectory(*found)) return std::nullopt;
    return found;
}

bool fileHasHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[kNistLibraryHeader.size()] = {};
    in.read(head, sizeof head);
    return in.gcount() == static_cast<std::streamsize>(sizeof head) && hasNistLibraryHeader({head, sizeof head});
}

// The first library file of a folder, in the order main, replicate, user.
std::optional<std::string> libraryFileIn(const std::string& dir) {
    for (const char* name : {kNistMainFile, kNistReplicateFile, kNistUserFile})
        if (auto f = platform::findInFolder(dir, name); f && platform::isRegularFile(*f)) return f;
    return std::nullopt;
}

// Element counts of a formula ("C2H5OH", "C7 H5 N3 O6", "(CH3)2CO"), in a form that compares equal
// for equal counts ("C2H6O1"); nullopt when the text is not a formula.
std::optional<std::string> formulaKey(std::string_view text) {
    std::vector<std::map<std::string, long long>> stack(1);
    std::size_t i = 0;
    const auto number = [&](long long fallback) {
        long long n = 0;
        bool any = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000000) {
            n = n * 10 + (text[i++] - '0');
            any = true;
        }
        return any ? n : fallback;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            std::string symbol(1, c);
            ++i;
            while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') symbol += text[i++];
            stack.back()[symbol] += number(1);
        } else if (c == '(') {
            if (stack.size() > 8) return std::nullopt;
            stack.emplace_back();
            ++i;
        } else if (c == ')') {
            if (stack.size() < 2) return std::nullopt;
            ++i;
            const long long times = number(1);
            auto inner = std::move(stack.back());
            stack.pop_back();
            for (const auto& [symbol, n] : inner) stack.back()[symbol] += n * times;
        } else {
            return std::nullopt;
        }
    }
    if (stack.size() != 1 || stack[0].empty()) return std::nullopt;
    std::string key;
    for (const auto& [symbol, n] : stack[0])
        if (n != 0) key += symbol + std::to_string(n);
    return key;
}

// A spectrum on one scale: nominal masses ascending, each once with its largest abundance, scaled to
// 999 of the base peak; peaks that scale to 0 are left out.
struct ScaledPeak {
    std::int32_t mass;
    std::int32_t abundance;
};
using RawPeaks = std::vector<std::pair<std::int32_t, double>>;

// Nominal masses ascending, each once with its largest abundance; masses outside 1-65535 and
// abundances that are not above 0 are left out.
void mergeInPlace(RawPeaks& peaks) {
    if (!std::is_sorted(peaks.begin(), peaks.end())) std::sort(peaks.begin(), peaks.end());
    std::size_t n = 0;
    for (const auto& p : peaks) {
        if (p.first <= 0 || p.first > 0xFFFF || !(p.second > 0)) continue;
        if (n > 0 && peaks[n - 1].first == p.first) peaks[n - 1].second = std::max(peaks[n - 1].second, p.second);
        else peaks[n++] = p;
    }
    peaks.resize(n);
}
RawPeaks merged(RawPeaks peaks) {
    mergeInPlace(peaks);
    return peaks;
}

// Scaled to 999 of the base peak; peaks that scale to 0 are left out.
void scaleTo999(const RawPeaks& peaks, std::vector<ScaledPeak>& out) {
    double largest = 0;
    for (const auto& p : peaks) largest = std::max(largest, p.second);
    out.clear();
    for (const auto& p : peaks) {
        const auto a = static_cast<std::int32_t>(std::lround(p.second * 999.0 / largest));
        if (a > 0) out.push_back({p.first, std::min(a, 999)});
    }
}
std::vector<ScaledPeak> scaledTo999(const RawPeaks& peaks) {
    std::vector<ScaledPeak> out;
    scaleTo999(peaks, out);
    return out;
}

std::vector<ScaledPeak> scaled(RawPeaks peaks) { return scaledTo999(merged(std::move(peaks))); }

// The browse peak test: an abundance of 0-999 strictly inside percent bounds (the base peak, 999,
// reads as 99.9 percent, so the base-peak query 99-100 finds it).
bool insideBounds(std::int32_t abundance, std::int32_t lower, std::int32_t upper) {
    return static_cast<long long>(lower) * 10 < abundance && abundance < static_cast<long long>(upper) * 10;
}

}  // namespace

// ---- The entry points ----

void MspFolderEngine::run(NistOp op, NistSearchRequest& q) {
    q.resultCode = 0;
    if (op != NistOp::Attach && op != NistOp::Detach && !m_attached) {
        q.resultCode = kNotAttached;
        return;
    }
    switch (op) {
    case NistOp::Attach: attach(q); break;
    case NistOp::Detach: detach(); break;
    case NistOp::Fetch: fetch(q); break;
    case NistOp::CasSearch: {
        const std::uint32_t cas = nistCasNumber(requestText(q.queryText));
        searchEntries(q, [cas](const Entry& e) { return cas != 0 && e.cas == cas; });
        break;
    }
    case NistOp::EntryAt: {
        const long long pos = platform::leadingInt64(requestText(q.queryText));
        if (pos < 0 || pos >= static_cast<long long>(m_entries.size())) {
            q.foundEntryId = 0;
            q.resultCode = kNoSuchEntry;
        } else {
            q.foundEntryId = static_cast<std::int32_t>(pos + 1);
        }
        break;
    }
    case NistOp::PeakBegin: m_peakQuery.clear(); break;
    case NistOp::PeakAdd:
        if (!q.peakQuery || m_peakQuery.size() >= 10) q.resultCode = kBadRequest;
        else m_peakQuery.push_back({q.peakQuery->mass, q.peakQuery->lowerAbundance, q.peakQuery->upperAbundance});
        break;
    case NistOp::PeakRun: peakSearch(q); break;
    case NistOp::NameFirst: nameBatch(q, true); break;
    case NistOp::NameNext: nameBatch(q, false); break;
    case NistOp::WeightSearch: {
        const int weight = platform::leadingInt(requestText(q.queryText));
        searchEntries(q, [weight](const Entry& e) { return weight > 0 && e.molWeight == weight; });
        break;
    }
    case NistOp::FormulaSearch: {
        const auto key = formulaKey(requestText(q.queryText));
        if (!key) {
            q.resultCode = kBadRequest;
            break;
        }
        searchEntries(q, [&key](const Entry& e) {
            const auto k = formulaKey({e.formula, ::strnlen(e.formula, sizeof e.formula)});
            return k && *k == *key;
        });
        break;
    }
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
    if (auto dir = resolveFolder(given)) file = libraryFileIn(*dir);
    else if (auto f = platform::findCaseInsensitive(given); f && platform::isRegularFile(*f)) file = f;
    if (!file || !fileHasHeader(*file)) return 0;
    if (platform::hasExtension(*file, "DBR")) return 4;
    if (platform::hasExtension(*file, "DBU")) return 2;
    return 1;
}

int MspFolderEngine::entryCount(const char* folder) {
    const auto dir = resolveFolder(requestText(folder));
    if (!dir) return 0;
    const auto file = libraryFileIn(*dir);
    if (!file) return 0;
    if (m_attached)
        for (const Library& lib : m_libraries)
            if (lib.file == *file) return lib.count;
    const auto mapped = platform::MappedFile::open(*file);
    if (!mapped) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->size());
    if (!hasNistLibraryHeader(bytes)) return 0;
    const NistTextStats stats = parseNistText(bytes.substr(kNistLibraryHeader.size()), [](const NistTextRecordView&) {});
    return static_cast<int>(std::min<long long>(stats.records, 0x7FFFFFFF));
}

std::size_t MspFolderEngine::indexBytes() const {
    return m_entries.capacity() * sizeof(Entry) + m_names.capacity() + m_peaks.capacity() * sizeof(Peak) +
           (m_massStart.capacity() + m_massEntries.capacity()) * sizeof(std::uint32_t);
}

void MspFolderEngine::message(const NistSearchRequest& q, std::int32_t kind, const std::string& text) const {
    if (!q.messageCallback) return;
    std::vector<std::int32_t> words(2 + text.size() / sizeof(std::int32_t), 0);
    words[0] = kind;
    std::memcpy(words.data() + 1, text.data(), text.size());
    q.messageCallback(words.data());
}

// ---- Attach ----

void MspFolderEngine::detach() {
    m_libraries.clear();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_names.clear();
    m_names.shrink_to_fit();
    m_peaks.clear();
    m_peaks.shrink_to_fit();
    m_massStart.clear();
    m_massEntries.clear();
    m_massEntries.shrink_to_fit();
    m_peakQuery.clear();
    m_candidates.clear();
    m_nameQuery.clear();
    m_nameCursor = 0;
    m_attached = false;
}

void MspFolderEngine::attach(NistSearchRequest& q) {
    detach();
    const std::string_view folders = requestText(q.libraryFolders);
    const int count = std::clamp(q.libraryCount, 0, 8);
    if (count == 0 || !q.libraryTypes || folders.empty()) {
        q.resultCode = kBadRequest;
        return;
    }
    std::size_t from = 0;
    for (int i = 0; i < count; ++i) {
        if (from > folders.size()) {
            q.resultCode = kBadRequest;
            detach();
            return;
        }
        const std::size_t cut = folders.find('\r', from);
        Library lib;
        lib.folder = std::string(folders.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
        from = cut == std::string_view::npos ? folders.size() + 1 : cut + 1;
        lib.type = q.libraryTypes[i];
        const char* name = fileOfType(lib.type);
        if (!name) {
            q.resultCode = kBadRequest;
            detach();
            return;
        }
        // The first library must be there; a replicate or user library may be absent and is then empty.
        const auto dir = resolveFolder(lib.folder);
        const auto file = dir ? platform::findInFolder(*dir, name) : std::nullopt;
        if (!file || !platform::isRegularFile(*file)) {
            if (i == 0) {
                message(q, 1, "no library \"" + std::string(name) + "\" in " + lib.folder);
                q.resultCode = kNoLibrary;
                detach();
                return;
            }
            lib.first = static_cast<int>(m_entries.size());
            m_libraries.push_back(std::move(lib));
            continue;
        }
        lib.file = *file;
        lib.first = static_cast<int>(m_entries.size());
        m_libraries.push_back(std::move(lib));
        std::string problem;
        if (!indexFile(m_libraries.back(), problem)) {
            message(q, 1, m_libraries.back().file + ": " + problem);
            q.resultCode = kBadLibrary;
            detach();
            return;
        }
        message(q, 0, std::to_string(m_libraries.back().count) + " entries in " + m_libraries.back().file);
    }
    buildMassIndex();
    m_attached = true;
}

namespace {
// Where the text may be cut into parts that are read at once: just after a blank line, which
// always ends a record. `from` is a guess; the cut is the first such place at or after it.
std::size_t cutAfterBlankLine(std::string_view text, std::size_t from) {
    std::size_t eol = text.find('\n', from);
    while (eol != std::string_view::npos) {
        const std::size_t next = text.find('\n', eol + 1);
        const std::string_view line = text.substr(eol + 1, next == std::string_view::npos ? std::string_view::npos : next - eol - 1);
        if (line.find_first_not_of(" \t\r\f\v") == std::string_view::npos)
            return next == std::string_view::npos ? text.size() : next + 1;
        eol = next;
    }
    return text.size();
}
}  // namespace

void MspFolderEngine::indexPart(std::string_view text, std::uint8_t library, Part& part) {
    RawPeaks nominal;
    std::vector<ScaledPeak> peaks;
    part.stats = parseNistText(text.substr(part.start, part.end - part.start), [&](const NistTextRecordView& r) {
        Entry e{};
        e.offset = part.start + r.offset + kNistLibraryHeader.size();
        e.length = static_cast<std::uint32_t>(std::min<std::size_t>(r.length, 0xFFFFFFFFu));
        e.nameOffset = static_cast<std::uint32_t>(std::min<std::size_t>(part.names.size(), 0xFFFFFFFFu));
        e.nameLength = static_cast<std::uint16_t>(r.name.size());
        part.names.append(r.name);
        e.cas = r.cas;
        e.molWeight = r.molWeight;
        e.dbNumber = r.dbNumber;
        e.library = library;
        platform::copyCut(e.formula, sizeof e.formula, r.formula);
        nominal.clear();
        for (const auto& p : r.peaks) nominal.emplace_back(nistNominalMass(p.first), p.second);
        mergeInPlace(nominal);
        scaleTo999(nominal, peaks);
        e.peakBegin = static_cast<std::uint32_t>(std::min<std::size_t>(part.peaks.size(), 0xFFFFFFFFu));
        e.peakCount = static_cast<std::uint16_t>(std::min<std::size_t>(peaks.size(), 0xFFFF));
        for (std::size_t k = 0; k < e.peakCount; ++k)
            part.peaks.push_back({static_cast<std::uint16_t>(peaks[k].mass), static_cast<std::uint16_t>(peaks[k].abundance)});
        part.entries.push_back(e);
    });
}

bool MspFolderEngine::indexFile(Library& lib, std::string& problem) {
    const auto mapped = platform::MappedFile::open(lib.file);
    if (!mapped) {
        problem = "cannot be read";
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->size());
    if (!hasNistLibraryHeader(bytes)) {
        problem = "not a library file (its header is wrong)";
        return false;
    }
    const std::string_view text = bytes.substr(kNistLibraryHeader.size());
    const auto libraryIndex = static_cast<std::uint8_t>(m_libraries.size() - 1);

    // A large file is read in parts at once, one a processor; small ones are not worth a thread.
    constexpr std::size_t kBytesPerPart = 1u << 20;
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t partCount = std::clamp<std::size_t>(text.size() / kBytesPerPart, 1, cores);
    std::vector<Part> parts(partCount);
    for (std::size_t i = 0; i < partCount; ++i) {
        parts[i].start = i == 0 ? 0 : parts[i - 1].end;
        parts[i].end = i + 1 == partCount ? text.size() : std::max(parts[i].start, cutAfterBlankLine(text, text.size() / partCount * (i + 1)));
    }
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < partCount; ++i) workers.emplace_back([&, i] { indexPart(text, libraryIndex, parts[i]); });
        indexPart(text, libraryIndex, parts[0]);
    }

    for (const Part& part : parts) {
        if (part.stats.skipped > 0) {
            // Told again with the part's place in the whole file.
            const long long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(part.start), '\n');
            const NistTextStats told = parseNistText(text.substr(part.start, part.end - part.start), [](const NistTextRecordView&) {}, line);
            problem = told.firstProblem + " (" + std::to_string(told.skipped) + " broken records at least)";
            return false;
        }
        if (m_entries.size() + part.entries.size() >= 0x7FFFFFFE || m_names.size() + part.names.size() > 0xFFFFFFFFu ||
            m_peaks.size() + part.peaks.size() > 0xFFFFFFFFu) {
            problem = "more entries than a library holds";
            return false;
        }
    }
    for (Part& part : parts) {
        const auto names = static_cast<std::uint32_t>(m_names.size());
        const auto peaks = static_cast<std::uint32_t>(m_peaks.size());
        for (Entry& e : part.entries) {
            e.nameOffset += names;
            e.peakBegin += peaks;
        }
        m_entries.insert(m_entries.end(), part.entries.begin(), part.entries.end());
        m_names += part.names;
        m_peaks.insert(m_peaks.end(), part.peaks.begin(), part.peaks.end());
        part = Part{};
    }
    lib.count = static_cast<int>(m_entries.size()) - lib.first;
    return true;
}

void MspFolderEngine::buildMassIndex() {
    // Each entry under its kIndexedPeaks most abundant masses (ties: the lower mass).
    const std::size_t n = m_entries.size();
    std::vector<std::uint16_t> keys(n * kIndexedPeaks);
    std::vector<std::uint8_t> keyCount(n);
    std::uint32_t highest = 0;
    std::vector<Peak> top;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = m_entries[i];
        top.assign(m_peaks.begin() + e.peakBegin, m_peaks.begin() + e.peakBegin + e.peakCount);
        const std::size_t k = std::min<std::size_t>(top.size(), kIndexedPeaks);
        std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(k), top.end(), [](const Peak& a, const Peak& b) {
            return a.abundance != b.abundance ? a.abundance > b.abundance : a.mass < b.mass;
        });
        keyCount[i] = static_cast<std::uint8_t>(k);
        for (std::size_t j = 0; j < k; ++j) {
            keys[i * kIndexedPeaks + j] = top[j].mass;
            highest = std::max<std::uint32_t>(highest, top[j].mass);
        }
    }
    m_massStart.assign(highest + 2, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < keyCount[i]; ++j) ++m_massStart[keys[i * kIndexedPeaks + j] + 1u];
    for (std::size_t m = 1; m < m_massStart.size(); ++m) m_massStart[m] += m_massStart[m - 1];
    m_massEntries.assign(m_massStart.back(), 0);
    std::vector<std::uint32_t> fill(m_massStart.begin(), m_massStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < keyCount[i]; ++j) m_massEntries[fill[keys[i * kIndexedPeaks + j]]++] = static_cast<std::uint32_t>(i);
}

// ---- Answers ----

bool MspFolderEngine::searched(const Entry& e, const NistSearchRequest& q) const {
    if (!q.searchList) return true;
    const std::uint8_t type = m_libraries[e.library].type;
    for (int i = 0; i < 8 && q.searchList[i] != 0; ++i)
        if (q.searchList[i] == type) return true;
    return false;
}

void MspFolderEngine::answerIds(NistSearchRequest& q, const std::vector<std::int32_t>& ids) {
    NistHitList* h = q.hitList;
    if (!h || (h->capacity > 0 && !h->entryIds)) {
        q.resultCode = kBadRequest;
        return;
    }
    const std::size_t capacity = static_cast<std::size_t>(std::max(0, h->capacity));
    const std::size_t n = std::min(ids.size(), capacity);
    std::copy_n(ids.begin(), n, h->entryIds);
    h->count = static_cast<std::int32_t>(n);
    q.resultCode = ids.size() > capacity ? kNistTooManyHits : 0;
}

template <typename Pred>
void MspFolderEngine::searchEntries(NistSearchRequest& q, Pred&& pred) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (searched(m_entries[i], q) && pred(m_entries[i])) ids.push_back(static_cast<std::int32_t>(i + 1));
    answerIds(q, ids);
}

void MspFolderEngine::peakSearch(NistSearchRequest& q) {
    if (m_peakQuery.empty()) {
        answerIds(q, {});
        return;
    }
    searchEntries(q, [this](const Entry& e) {
        const Peak* first = m_peaks.data() + e.peakBegin;
        const Peak* last = first + e.peakCount;
        for (const PeakBound& b : m_peakQuery) {
            const Peak* p = std::lower_bound(first, last, b.mass, [](const Peak& x, std::int32_t m) { return x.mass < m; });
            const std::int32_t a = p != last && p->mass == b.mass ? p->abundance : 0;
            if (!insideBounds(a, b.lower, b.upper)) return false;
        }
        return true;
    });
}

void MspFolderEngine::nameBatch(NistSearchRequest& q, bool first) {
    NistNameQuery* n = q.nameQuery;
    if (!n || !n->positions || n->batchSize < 0) {
        q.resultCode = kBadRequest;
        return;
    }
    if (first) {
        m_nameQuery = std::string(requestText(q.queryText));
        m_nameCursor = 0;
    }
    const int batch = std::min(n->batchSize, 1000);
    const int width = n->names ? std::max(0, n->nameWidth) : 0;
    int found = 0;
    while (found < batch && m_nameCursor < m_entries.size()) {
        const Entry& e = m_entries[m_nameCursor];
        if (searched(e, q) && platform::istartsWith(nameOf(e), m_nameQuery)) {
            n->positions[found] = static_cast<std::int32_t>(m_nameCursor);
            if (width > 0) platform::copyCut(n->names + static_cast<std::ptrdiff_t>(found) * width, static_cast<std::size_t>(width), nameOf(e));
            ++found;
        }
        ++m_nameCursor;
    }
    n->count = found;
}

void MspFolderEngine::fetch(NistSearchRequest& q) {
    NistHitInfo* info = q.hitInfo;
    if (!info) {
        q.resultCode = kBadRequest;
        return;
    }
    if (q.entryId < 1 || q.entryId > static_cast<std::int64_t>(m_entries.size())) {
        q.resultCode = kNoSuchEntry;
        return;
    }
    const Entry& e = m_entries[static_cast<std::size_t>(q.entryId - 1)];
    // The record again, as the index found it; a file changed since the attach gives no entry.
    std::string text(e.length, '\0');
    std::ifstream in(m_libraries[e.library].file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(e.offset));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::optional<NistTextRecord> record;
    if (in.gcount() == static_cast<std::streamsize>(text.size()))
        parseNistText(text, [&](const NistTextRecordView& r) {
            if (!record) record = NistTextRecord::from(r);
        });
    if (!record || record->name != nameOf(e)) {
        q.resultCode = kBadLibrary;
        return;
    }

    std::memset(info->reserved0, 0, sizeof info->reserved0);
    info->reserved16 = 0;
    info->reserved24 = 0;
    info->entryNumber = e.dbNumber > 0 ? e.dbNumber : q.entryId;
    info->casNumber = e.cas;
    info->molWeight = e.molWeight;
    platform::copyCut(info->name, sizeof info->name, record->name);
    platform::copyCut(info->formula, sizeof info->formula, record->formula);
    if (info->sourceText && info->sourceBytes > 0)
        platform::copyCut(info->sourceText, static_cast<std::size_t>(info->sourceBytes), record->comment);
    info->synonymCount = 0;
    if (info->synonyms && info->synonymBytes > 0) {
        // Zero-ended one after another, as many whole ones as the buffer holds; the rest zero.
        const auto bytes = static_cast<std::size_t>(info->synonymBytes);
        std::memset(info->synonyms, 0, bytes);
        std::size_t used = 0;
        for (const auto& s : record->synonyms) {
            if (used + s.size() + 1 > bytes) break;
            std::memcpy(info->synonyms + used, s.data(), s.size());
            used += s.size() + 1;
            ++info->synonymCount;
        }
    }
    if (NistSpectrum* s = q.hitSpectrum) {
        RawPeaks nominal;
        for (const auto& p : record->peaks) nominal.emplace_back(nistNominalMass(p.first), p.second);
        nominal = merged(std::move(nominal));
        if (nominal.size() > static_cast<std::size_t>(kNistSpectrumPeaks)) {
            // The most abundant ones, back in mass order.
            std::stable_sort(nominal.begin(), nominal.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            nominal.resize(kNistSpectrumPeaks);
            std::sort(nominal.begin(), nominal.end());
        }
        const auto peaks = scaledTo999(nominal);
        *s = NistSpectrum{};
        s->peakCount = static_cast<std::int32_t>(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            s->masses[i] = peaks[i].mass;
            s->abundances[i] = peaks[i].abundance;
        }
    }
    // NIST text has no drawing.
    if (q.structure) *q.structure = NistStructure{};
}

// ---- Spectrum searches ----

namespace {
struct Unknown {
    std::vector<ScaledPeak> peaks;  // ascending mass
    std::vector<double> weight;     // by mass, 0 where the unknown has no peak
    double sumSquares = 0;
    std::int32_t lowest = 0, highest = 0;
};

double peakWeight(std::int32_t mass, std::int32_t abundance) { return mass * std::sqrt(static_cast<double>(abundance)); }

Unknown unknownOf(const NistSpectrum& s) {
    const int n = std::clamp(s.peakCount, 0, kNistSpectrumPeaks);
    RawPeaks raw;
    for (int i = 0; i < n; ++i) raw.emplace_back(s.masses[i], static_cast<double>(s.abundances[i]));
    Unknown u;
    u.peaks = scaled(std::move(raw));
    if (u.peaks.empty()) return u;
    u.lowest = u.peaks.front().mass;
    u.highest = u.peaks.back().mass;
    u.weight.assign(static_cast<std::size_t>(u.highest) + 1, 0.0);
    for (const auto& p : u.peaks) {
        const double w = peakWeight(p.mass, p.abundance);
        u.weight[static_cast<std::size_t>(p.mass)] = w;
        u.sumSquares += w * w;
    }
    return u;
}

std::int32_t toScore(double composite) { return static_cast<std::int32_t>(std::clamp(std::lround(999.0 * composite), 0L, 999L)); }
}  // namespace

void MspFolderEngine::preSearch(NistSearchRequest& q) {
    if (!q.spectrum || !q.hitList) {
        q.resultCode = kBadRequest;
        return;
    }
    const NistSearchOptions defaults{'I', 1, 0, 1, -1, 1, 0};
    const NistSearchOptions& o = q.options ? *q.options : defaults;
    Unknown u = unknownOf(*q.spectrum);
    std::vector<ScaledPeak> usable;
    for (const auto& p : u.peaks)
        if (p.mass >= o.minMass && (o.maxMass <= 0 || p.mass <= o.maxMass) && p.abundance >= o.minAbundance) usable.push_back(p);
    const std::size_t k = std::min<std::size_t>(usable.size(), o.searchMode == 'Q' ? kQueryPeaks / 2 : kQueryPeaks);
    std::partial_sort(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(k), usable.end(),
                      [](const ScaledPeak& a, const ScaledPeak& b) { return a.abundance != b.abundance ? a.abundance > b.abundance : a.mass < b.mass; });
    std::vector<std::uint8_t> shared(m_entries.size(), 0);
    std::vector<std::uint32_t> touched;
    for (std::size_t j = 0; j < k; ++j) {
        const auto m = static_cast<std::size_t>(usable[j].mass);
        if (m + 1 >= m_massStart.size()) continue;
        for (std::uint32_t p = m_massStart[m]; p < m_massStart[m + 1]; ++p) {
            const std::uint32_t e = m_massEntries[p];
            if (shared[e]++ == 0) touched.push_back(e);
        }
    }
    const std::uint8_t need = static_cast<std::uint8_t>(std::min<std::size_t>(k, 2));
    std::vector<std::pair<int, std::int32_t>> found;  // shared masses, id
    for (auto e : touched)
        if (need > 0 && shared[e] >= need && searched(m_entries[e], q)) found.emplace_back(shared[e], static_cast<std::int32_t>(e + 1));
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<std::int32_t> ids;
    ids.reserve(found.size());
    for (const auto& f : found) ids.push_back(f.second);
    answerIds(q, ids);
    const std::size_t kept = q.hitList && q.hitList->capacity > 0 ? std::min<std::size_t>(ids.size(), static_cast<std::size_t>(q.hitList->capacity)) : 0;
    m_candidates.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(kept));
}

void MspFolderEngine::spectrumSearch(NistSearchRequest& q, bool alone) {
    NistHitList* h = q.hitList;
    if (!q.spectrum || !h || (h->capacity > 0 && !h->entryIds)) {
        q.resultCode = kBadRequest;
        return;
    }
    const Unknown u = unknownOf(*q.spectrum);
    const NistConstraints* c = q.constraints;
    const std::string_view fragment = c ? std::string_view(c->nameFragment, ::strnlen(c->nameFragment, sizeof c->nameFragment)) : std::string_view{};
    const std::string lowerFragment = platform::toLower(fragment);
    const auto allowed = [&](const Entry& e) {
        if (!c) return true;
        if (c->lowestWeight > 0 || c->highestWeight > 0) {
            const std::int32_t high = std::max(c->lowestWeight, c->highestWeight);
            if (e.molWeight < c->lowestWeight || e.molWeight > high) return false;
        }
        if (!lowerFragment.empty() && platform::toLower(nameOf(e)).find(lowerFragment) == std::string::npos) return false;
        const Peak* first = m_peaks.data() + e.peakBegin;
        const Peak* last = first + e.peakCount;
        for (int i = 0; i < std::clamp(c->peakCount, 0, 4); ++i) {
            const Peak* p = std::lower_bound(first, last, c->masses[i], [](const Peak& x, std::int32_t m) { return x.mass < m; });
            const std::int32_t a = p != last && p->mass == c->masses[i] ? p->abundance : 0;
            if (!insideBounds(a, c->lowerAbundance[i], c->upperAbundance[i])) return false;
        }
        return true;
    };

    std::vector<std::pair<double, double>> pairs;  // shared peaks' weights, unknown and entry, by mass
    const auto score = [&](std::size_t index) -> std::optional<Scored> {
        const Entry& e = m_entries[index];
        double dot = 0, libAll = 0, libInRange = 0, unkShared = 0;
        int inRange = 0;
        pairs.clear();
        for (std::uint32_t k = e.peakBegin; k < e.peakBegin + e.peakCount; ++k) {
            const Peak& p = m_peaks[k];
            const double l = peakWeight(p.mass, p.abundance);
            libAll += l * l;
            if (p.mass < u.lowest || p.mass > u.highest) continue;
            libInRange += l * l;
            ++inRange;
            const double w = u.weight[p.mass];
            if (w > 0) {
                dot += w * l;
                unkShared += w * w;
                pairs.emplace_back(w, l);
            }
        }
        if (pairs.empty()) return std::nullopt;
        double ratio = 0;
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            const double r = (pairs[i].second / pairs[i - 1].second) / (pairs[i].first / pairs[i - 1].first);
            ratio += std::min(r, 1.0 / r);
        }
        // ratio is the sum over the n - 1 consecutive pairs: their mean weighs n - 1.
        const double pairsCounted = static_cast<double>(pairs.size() - 1);
        const auto composite = [&](double d, double count) {
            return pairs.size() < 2 ? d : (count * d + ratio) / (count + pairsCounted);
        };
        const double forwardDot = dot * dot / (u.sumSquares * libAll);
        const double reverseDot = dot * dot / (unkShared * libInRange);
        return Scored{static_cast<std::int32_t>(index + 1), toScore(composite(forwardDot, static_cast<double>(u.peaks.size()))),
                      toScore(composite(reverseDot, inRange)), toScore(forwardDot)};
    };

    std::vector<Scored> hits;
    const auto consider = [&](std::size_t index) {
        if (!allowed(m_entries[index])) return;
        if (auto s = score(index)) hits.push_back(*s);
    };
    if (!u.peaks.empty()) {
        if (alone) {
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                if (searched(m_entries[i], q)) consider(i);
        } else {
            for (std::int32_t id : m_candidates)
                if (id >= 1 && id <= static_cast<std::int32_t>(m_entries.size())) consider(static_cast<std::size_t>(id - 1));
        }
    }
    const bool byReverse = q.options && q.options->reverse != 0;
    std::sort(hits.begin(), hits.end(), [byReverse](const Scored& a, const Scored& b) {
        const std::int32_t x = byReverse ? a.reverse : a.forward, y = byReverse ? b.reverse : b.forward;
        return x != y ? x > y : a.id < b.id;
    });
    const int limit = h->countLimit > 0 ? h->countLimit : kNistScores;
    const std::size_t n = std::min({hits.size(), static_cast<std::size_t>(limit), static_cast<std::size_t>(std::max(0, h->capacity)),
                                    static_cast<std::size_t>(kNistScores)});
    for (std::size_t i = 0; i < n; ++i) {
        h->entryIds[i] = hits[i].id;
        if (h->forwardScores) h->forwardScores[i] = hits[i].forward;
        if (h->reverseScores) h->reverseScores[i] = hits[i].reverse;
        if (h->thirdScores) h->thirdScores[i] = hits[i].dot;
    }
    h->count = static_cast<std::int32_t>(n);
}
