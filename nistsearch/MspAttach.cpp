// The attach: a library file's text cut into parts, each read and indexed by one thread, then
// joined into one index of entries.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <atomic>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nistsearch/MspLibraryFiles.h"
#include "nistsearch/MspWorkers.h"
#include "platform/DisplayText.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

using msp::fileOfType;
using msp::RawPeaks;
using msp::requestText;
using msp::resolveFolder;
using msp::ScaledPeak;

void MspFolderEngine::detach() {
    m_libraries.clear();
    m_entryCount = 0;
    m_segments.clear();
    m_segments.shrink_to_fit();
    m_segmentStarts.clear();
    m_segmentStarts.shrink_to_fit();
    m_peakQuery.clear();
    m_candidates.clear();
    m_shared = {};
    m_nameQuery.clear();
    m_nameCursor = 0;
    m_attached = false;
}

namespace {
// Where the text may be cut into parts that are read at once: just after a blank line, which
// always ends a record. `from` is a guess; the cut is the first such place at or after it. `view`
// is the text up to some place, all of it when `whole`; nullopt when the cut lies beyond the view.
// A line end at the view's last byte may be a CR whose LF is not read yet: the cut waits for more.
std::optional<std::size_t> cutAfterBlankLine(std::string_view view, std::size_t from, bool whole) {
    const auto unsure = [&](std::size_t eol) { return !whole && eol + 1 == view.size() && view[eol] == '\r'; };
    std::size_t eol = platform::findLineEnd(view, from);
    while (eol < view.size()) {
        if (unsure(eol)) return std::nullopt;
        const std::size_t start = eol + platform::lineEndLength(view, eol);
        const std::size_t next = platform::findLineEnd(view, start);
        if (next == view.size() && !whole) return std::nullopt;
        const std::string_view line = view.substr(start, next - start);
        if (line.find_first_not_of(" \t\f\v") == std::string_view::npos) {
            if (next == view.size()) return view.size();
            if (unsure(next)) return std::nullopt;
            return next + platform::lineEndLength(view, next);
        }
        eol = next;
    }
    if (!whole) return std::nullopt;
    return view.size();
}

// `n` bytes of the file from `offset`; false when it ends before them.
bool readAt(int fd, char* to, std::size_t n, std::size_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Bytes read past a part's end at once: the record it cuts is mostly whole in them.
constexpr std::size_t kReadAhead = 4096;

// A large library's first attach fills hundreds of megabytes of fresh memory, which the system
// hands out a page at a time as each is first written, at a cost that outweighs the indexing
// itself. The pages a growing array is about to fill are asked for a run at a time instead (where
// the system cannot, they come a page at a time as before).
class FillAhead {
public:
    template <typename Vector>
    void operator()(const Vector& v) {
        using T = typename Vector::value_type;
        const auto* base = reinterpret_cast<const char*>(v.data());
        const std::size_t used = v.size() * sizeof(T), capacity = v.capacity() * sizeof(T);
        if (base != m_base) {  // grown elsewhere: what it holds is written
            m_base = base;
            m_asked = used;
        }
        static const std::uintptr_t page = static_cast<std::uintptr_t>(std::max(::sysconf(_SC_PAGESIZE), 1L));
        if (used + page <= m_asked || m_asked >= capacity) return;
        const std::size_t to = std::min(capacity, used + kRun);
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(base) + m_asked + page - 1) / page * page;
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(base) + to) / page * page;
#ifdef MADV_POPULATE_WRITE
        if (end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
#endif
        m_asked = to;
    }

private:
    static constexpr std::size_t kRun = 256 * 1024;
    const char* m_base = nullptr;
    std::size_t m_asked = 0;  // bytes from m_base asked for
};
}  // namespace

char* MspFolderEngine::ReadBuffer::holding(std::size_t n, std::size_t kept) {
    if (n > capacity) {
        const std::size_t grown = std::max(n, capacity + capacity / 2);
        std::unique_ptr<char[]> more(new char[grown]);
        std::copy_n(bytes.get(), kept, more.get());
        bytes = std::move(more);
        capacity = grown;
    }
    return bytes.get();
}

// The part's bytes, and on until the cut after them is known; then the records from the cut before.
void MspFolderEngine::readPart(Part& part, ReadBuffer& buffer) {
    const std::size_t header = kNistLibraryHeader.size();
    std::size_t have = std::min(part.to + kReadAhead, part.size) - part.from;
    char* bytes = buffer.holding(have, 0);
    if (!readAt(part.fd, bytes, have, header + part.from)) {
        part.unread = true;
        return;
    }
    std::size_t end = have;
    if (part.to < part.size) {
        while (true) {
            const bool whole = part.from + have == part.size;
            if (const auto cut = cutAfterBlankLine({bytes, have}, part.to - part.from, whole)) {
                end = *cut;
                break;
            }
            const std::size_t more = std::min(std::max(have / 4, kReadAhead), part.size - part.from - have);
            bytes = buffer.holding(have + more, have);
            if (!readAt(part.fd, bytes + have, more, header + part.from + have)) {
                part.unread = true;
                return;
            }
            have += more;
        }
    }
    // The cut after `from` comes no later than the one after `to`, so lies in what was read.
    std::size_t start = 0;
    if (part.from > 0) start = std::min(end, cutAfterBlankLine({bytes, have}, 0, part.from + have == part.size).value_or(end));
    part.start = part.from + start;
    part.end = part.from + end;
    indexPart(part, {bytes + start, end - start});
}

void MspFolderEngine::attach(NistSearchRequest& q) {
    detach();
    m_partsRead = 0;
    const std::string_view folders = requestText(q.libraryFolders);
    const int count = std::clamp(q.libraryCount, 0, kNistMostLibraries);
    if (count == 0 || !q.libraryTypes || folders.empty()) {
        q.resultCode = kBadRequest;
        return;
    }
    // The libraries up to the first that cannot be named or found (told after those before it),
    // each file opened and its header checked.
    struct Text {
        int fd = -1;
        std::size_t size = 0;               // of the records, after the header
        bool sound = false;                 // opened, its header checked
        Text() = default;
        Text(Text&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size), sound(o.sound) {}
        ~Text() {
            if (fd >= 0) ::close(fd);
        }
    };
    std::vector<Text> texts;
    std::vector<std::string> problems;  // a library's, empty while it is sound
    texts.reserve(static_cast<std::size_t>(count));
    std::int32_t failure = 0;
    std::string failureMessage;
    std::size_t from = 0;
    for (int i = 0; i < count; ++i) {
        if (from > folders.size()) {
            failure = kBadRequest;
            break;
        }
        const std::size_t cut = folders.find('\r', from);
        Library lib;
        lib.folder = std::string(folders.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
        from = cut == std::string_view::npos ? folders.size() + 1 : cut + 1;
        lib.type = q.libraryTypes[i];
        const char* name = fileOfType(lib.type);
        if (!name) {
            failure = kBadRequest;
            break;
        }
        // The first library must be there; a replicate or user library may be absent and is then empty.
        const auto dir = resolveFolder(lib.folder);
        const auto file = dir ? platform::findInFolder(*dir, name) : std::nullopt;
        texts.emplace_back();
        problems.emplace_back();
        if (!file) {
            if (i == 0) {
                failureMessage = "no library \"" + std::string(name) + "\" in " + lib.folder;
                failure = kNoLibrary;
                break;
            }
            m_libraries.push_back(std::move(lib));
            continue;
        }
        lib.file = *file;
        m_libraries.push_back(std::move(lib));
        // A FIFO, a device or a socket of the library's name is refused by its type, never opened
        // (a FIFO would wait for a writer); O_NONBLOCK keeps one put there since from waiting.
        if (std::string why = platform::whyNotRegularFile(*file); !why.empty()) {
            problems.back() = std::move(why);
            continue;
        }
        Text& t = texts.back();
        t.fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        char head[kNistLibraryHeader.size()] = {};
        if (t.fd < 0 || ::fstat(t.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            problems.back() = "cannot be read";
        } else if (static_cast<std::size_t>(st.st_size) < sizeof head || ::pread(t.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
                   !hasNistLibraryHeader({head, sizeof head})) {
            problems.back() = "not a library file (its header is wrong)";
        } else {
            t.size = static_cast<std::size_t>(st.st_size) - sizeof head;
            t.sound = true;
            m_libraries.back().stamp = platform::stampOf(st);
        }
    }

    // Each file's text cut into parts where a blank line ends a record; each part read and indexed
    // at once by one thread, into that thread's kept buffer (the text is read once, in pieces that
    // stay in the thread's cache, and never held whole); their sizes known, each part is kept as
    // its segment, as it was written. Parts are taken in turn, and shrink toward the end, down to a
    // sixteenth, so that the threads finish together.
    std::size_t bytes = 0;
    for (const Text& t : texts) bytes += t.sound ? t.size : 0;
    if (bytes >= 2 * m_bytesPerPart && !m_workers) m_workers = std::make_unique<MspWorkers>(workerThreads());
    const std::size_t slots = jobSlots();
    std::vector<Part> parts;
    std::size_t left = bytes;
    // An entry names its part in 16 bits: a library that would take more parts than that is
    // refused as too large before any part is read, however many more it would have taken.
    bool tooManyParts = false;
    for (std::size_t i = 0; i < texts.size() && !tooManyParts; ++i) {
        if (!texts[i].sound) continue;
        const std::size_t size = texts[i].size;
        const std::size_t most = std::max(m_bytesPerPart, (size + m_mostParts / 2 - 1) / (m_mostParts / 2));
        const std::size_t least = std::max<std::size_t>(most / 16, 1);
        std::size_t from = 0;
        do {
            if (parts.size() == kMostSegments) {
                problems[i] = "too large to index";
                tooManyParts = true;
                break;
            }
            const std::size_t want = std::clamp(left / slots, least, most);
            const std::size_t to = size - from <= want + want / 4 ? size : from + want;  // no sliver after the last
            Part part;
            part.segment = static_cast<std::uint16_t>(parts.size());
            part.kept.library = static_cast<std::uint8_t>(i);
            part.fd = texts[i].fd;
            part.size = size;
            part.from = from;
            part.to = to;
            parts.push_back(std::move(part));
            left -= to - from;
            from = to;
        } while (from < size);
    }
    if (!parts.empty() && !tooManyParts) {
        m_readBuffers.resize(slots);
        bool indexed = true;
        std::atomic<std::size_t> read{0};
        try {
            forEachJob(parts.size(), [&](std::size_t i, std::size_t slot) {
                readPart(parts[i], m_readBuffers[slot]);
                read.fetch_add(1, std::memory_order_relaxed);
            }, true);
        } catch (const std::bad_alloc&) {
            for (std::size_t i = 0; i < m_libraries.size(); ++i)
                if (!m_libraries[i].file.empty() && problems[i].empty()) problems[i] = "too large to index";
            indexed = false;
        }
        m_partsRead = read;
        for (const Part& part : parts)
            if (part.unread && problems[part.kept.library].empty()) problems[part.kept.library] = "cannot be read";
        if (indexed && checkParts(parts, problems)) {
            try {
                keepSegments(parts);
            } catch (const std::bad_alloc&) {
                for (std::size_t i = 0; i < m_libraries.size(); ++i)
                    if (!m_libraries[i].file.empty()) problems[i] = "too large to index";
            }
        }
    }

    // Told in the order of the libraries, up to the first that failed.
    for (std::size_t i = 0; i < m_libraries.size(); ++i) {
        const Library& lib = m_libraries[i];
        if (lib.file.empty()) continue;
        if (!problems[i].empty()) {
            message(q, 1, lib.file + ": " + problems[i]);
            q.resultCode = kBadLibrary;
            detach();
            return;
        }
        if (!tooManyParts) message(q, 0, std::to_string(lib.count) + " entries in " + lib.file);  // else none was read
    }
    if (failure != 0) {
        if (!failureMessage.empty()) message(q, 1, failureMessage);
        q.resultCode = failure;
        detach();
        return;
    }
    m_attached = true;
}

std::string_view MspFolderEngine::answeredText(std::string_view bytes, std::size_t most, std::string& room) {
    if (platform::isUtf8(bytes)) return platform::cutUtf8(bytes, most);
    room = platform::cp1252ToUtf8(bytes);
    return platform::cutUtf8(room, most);
}

void MspFolderEngine::indexPart(Part& part, std::string_view records) {
    const msp::PlainPeakLoops& loops = msp::plainPeakLoops();
    RawPeaks work;
    std::vector<ScaledPeak> scaledPeaks;
    Segment& kept = part.kept;
    // Room for the part's index as its first records foretell it, and a little more: what is
    // reserved is kept (and filled ahead), so a guess from the bytes alone would cost memory. A
    // part that holds no record keeps no room.
    constexpr std::size_t kForetelling = 64;
    const auto reserveForFirstRecords = [&kept] {
        kept.entries.reserve(kForetelling);
        kept.names.reserve(kForetelling * 32);
        kept.peaks.reserve(kForetelling * 64);
        kept.keys.reserve(kForetelling * kIndexedPeaks);
    };
    const auto reserveAsForetold = [&](std::size_t readBytes) {
        const double scale = static_cast<double>(records.size()) / static_cast<double>(std::max<std::size_t>(readBytes, 1)) * 1.0625;
        const auto room = [scale](auto& v) { v.reserve(static_cast<std::size_t>(static_cast<double>(v.size()) * scale) + 64); };
        room(kept.entries);
        room(kept.names);
        room(kept.peaks);
        room(kept.keys);
    };
    FillAhead entriesAhead, namesAhead, peaksAhead, keysAhead;
    std::string converted;
    part.stats = scanNistText(records, [&](const NistIndexedRecord& r) {
        if (kept.entries.empty()) reserveForFirstRecords();
        Entry e{};
        e.offset = part.start + r.offset + kNistLibraryHeader.size();
        e.length = static_cast<std::uint32_t>(std::min<std::size_t>(r.length, 0xFFFFFFFFu));
        e.nameOffset = static_cast<std::uint32_t>(std::min<std::size_t>(kept.names.size(), 0xFFFFFFFFu));
        const std::string_view name = answeredText(r.name, kNistNameChars, converted);
        e.nameLength = static_cast<std::uint16_t>(name.size());
        kept.names.insert(kept.names.end(), name.begin(), name.end());
        e.cas = r.cas;
        e.molWeight = r.molWeight;
        e.dbNumber = r.dbNumber;
        e.library = kept.library;
        e.segment = part.segment;
        platform::copyCutUtf8(e.formula, sizeof e.formula, answeredText(r.formula, kNistFormulaChars, converted));
        // Most records list each nominal mass once, ascending, every abundance above 0: scaled
        // straight from the record. Any other goes the general way.
        const std::size_t first = kept.peaks.size();
        std::size_t count = 0;
        double largest = 0;
        if (loops.plain(r.peaks, r.peakCount, largest)) {
            kept.peaks.resize(first + r.peakCount);
            count = loops.scale(r.peaks, r.peakCount, largest, kept.peaks.data() + first);
        } else {
            msp::entryPeaks(r.peaks, r.peakCount, work, scaledPeaks);
            kept.peaks.resize(first + scaledPeaks.size());
            Peak* out = kept.peaks.data() + first;
            for (const ScaledPeak& p : scaledPeaks) *out++ = {static_cast<std::uint16_t>(p.mass), static_cast<std::uint16_t>(p.abundance)};
            count = scaledPeaks.size();
        }
        e.peakBegin = static_cast<std::uint32_t>(std::min<std::size_t>(first, 0xFFFFFFFFu));
        e.peakCount = static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF));
        kept.peaks.resize(first + e.peakCount);
        msp::fileUnderTopMasses(kept.peaks.data() + first, e.peakCount, kept.keys);
        kept.entries.push_back(e);
        if (kept.entries.size() == kForetelling) reserveAsForetold(r.offset + r.length);
        entriesAhead(kept.entries);
        namesAhead(kept.names);
        peaksAhead(kept.peaks);
        keysAhead(kept.keys);
    });
}

bool MspFolderEngine::checkParts(std::vector<Part>& parts, std::vector<std::string>& problems) {
    // Each library's parts in turn; a broken record fails its library, told with its line in the file.
    std::size_t entries = 0;
    bool sound = true;
    for (std::size_t li = 0, p = 0; li < m_libraries.size(); ++li) {
        Library& lib = m_libraries[li];
        lib.first = static_cast<int>(std::min<std::size_t>(entries, 0x7FFFFFFF));
        for (; p < parts.size() && parts[p].kept.library == li; ++p) {
            Part& part = parts[p];
            if (!problems[li].empty()) continue;
            if (part.stats.skipped > 0) {
                // Read again to be told why, with its line in the file.
                std::string text;
                try {
                    text.resize(part.end);
                } catch (const std::bad_alloc&) {
                    problems[li] = "too large to index";
                    continue;
                }
                if (!readAt(part.fd, text.data(), text.size(), kNistLibraryHeader.size())) {
                    problems[li] = "cannot be read";
                    continue;
                }
                const long long line = 1 + static_cast<long long>(platform::countLineEnds(std::string_view(text).substr(0, part.start)));
                NistTextReading how;
                how.firstLine = line;
                const NistTextStats told = parseNistText(std::string_view(text).substr(part.start), [](const NistTextRecordView&) {}, how);
                problems[li] = told.firstProblem + " (" + std::to_string(told.skipped) + " broken records at least)";
                continue;
            }
            if (entries + part.kept.entries.size() >= 0x7FFFFFFE || part.kept.names.size() > 0xFFFFFFFFu || part.kept.peaks.size() > 0xFFFFFFFFu) {
                problems[li] = "more entries than a library holds";
                continue;
            }
            part.kept.firstEntry = entries;
            entries += part.kept.entries.size();
        }
        lib.count = static_cast<int>(entries) - lib.first;
        if (!problems[li].empty()) sound = false;
    }
    return sound;
}

void MspFolderEngine::keepSegments(std::vector<Part>& parts) {
    // At most kMostSegments parts, checked as they were cut: an entry's segment fits its 16 bits.
    m_segments.reserve(parts.size());
    m_segmentStarts.reserve(parts.size());
    for (Part& part : parts) {
        m_segmentStarts.push_back(part.kept.firstEntry);
        m_segments.push_back(std::move(part.kept));
    }
    m_entryCount = m_segments.back().firstEntry + m_segments.back().entries.size();
}
