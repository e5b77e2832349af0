#pragma once
// Our own small search engine over library files of NIST text records (see NistText.h). It claims
// to be nothing more: its scores are ours.
//
// Attach reads the files of the listed folders once into an in-memory index (per entry its file
// place, name, formula, weight, CAS number, peaks on a 0-999 scale and the masses of its largest
// peaks); a search holds no file open, a fetch reads its one record again. Entry ids are global
// positions + 1, in the order of the folders. It answers every text of a library in UTF-8.
// FilesChanged tells whether the files are still those the attach read (holding what they held:
// the same size and last write, in the same file or in one its file system numbered anew), so that
// a library rebuilt or removed since is attached again rather than searched in an index of what is
// gone.
//
// Scores, 0-999 (999 x a composite of a dot product and a ratio term, after Stein and Scott):
// every peak of mass m and abundance a (0-999) weighs w = m x sqrt(a).
//   dot  = (sum of u.l over shared masses)^2 / (sum of u^2 x sum of l^2)
//   ratio = mean over the n - 1 pairs of consecutive shared masses of min(q, 1/q),
//           q = (l_i/l_{i-1}) / (u_i/u_{i-1}), n the shared masses
//   composite = (N x dot + (n - 1) x ratio) / (N + n - 1), N the peaks counted (the dot alone when
//               fewer than two masses are shared); a spectrum against itself scores 999
// Forward: u over all the unknown's peaks, l over all the entry's, N the unknown's peaks. Reverse:
// l over the entry's peaks inside the unknown's mass range (N their number), u over the unknown's
// peaks the entry also has. The third score list gets the forward dot product alone. Only entries
// sharing a mass with the unknown are hits.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nistsearch/MspPeaks.h"
#include "platform/FileStamp.h"
#include "nistsearch/NistSearch.h"
#include "nistsearch/NistText.h"

class MspWorkers;

class MspFolderEngine : public NistEngine {
public:
    /// Result codes besides 0 and kNistTooManyHits.
    static constexpr std::int32_t kNoLibrary = -1;     // a listed main folder or its file is missing
    static constexpr std::int32_t kBadLibrary = -2;    // a file with a wrong header or a broken record
    static constexpr std::int32_t kBadRequest = -3;    // a record the operation needs is missing or a query unreadable
    static constexpr std::int32_t kNoSuchEntry = -4;   // an id or position beyond the libraries
    static constexpr std::int32_t kNotAttached = -5;
    static constexpr std::int32_t kUnknownOperation = -6;
    static constexpr std::int32_t kOutOfMemory = -7;    // the operation ran out of memory (an attach is undone)
    /// Each entry is filed under this many of its most abundant masses for the pre-search.
    static constexpr int kIndexedPeaks = msp::kFiledMasses;
    /// The unknown's largest masses a pre-search looks up ('I'; 'Q' looks up half as many).
    static constexpr int kQueryPeaks = 8;

    /// Bytes of library text a part holds at least: a smaller file is read at once, a larger one in
    /// parts (at most kMostParts a file) shared out among as many threads as there are processors,
    /// up to 8, started by the first such attach and kept for the next.
    static constexpr std::size_t kBytesPerPart = 256 * 1024;
    static constexpr std::size_t kMostParts = 1024;

    /// A smaller `bytesPerPart` reads even a small library in parts, a larger `mostParts` cuts a
    /// file into more of them (tests).
    explicit MspFolderEngine(std::size_t bytesPerPart = kBytesPerPart, std::size_t mostParts = kMostParts);
    ~MspFolderEngine() override;

    void run(NistOp op, NistSearchRequest& request) override;
    char libraryType(char* path, int size) override;
    int entryCount(const char* folder) override;

    /// Entries attached; 0 before an attach.
    int attachedEntries() const { return static_cast<int>(m_entryCount); }
    /// Parts of library text the last attach read and indexed (see kBytesPerPart); none when it
    /// refused the libraries before reading them.
    std::size_t partsRead() const { return m_partsRead; }
    /// Bytes the index holds (entries, names, peaks and the masses each entry is filed under).
    std::size_t indexBytes() const;
    /// The peaks the index holds for entry `id` (mass, abundance 0-999 of the base peak); none for
    /// an id beyond the entries.
    std::vector<std::pair<int, int>> indexedPeaks(std::int32_t id) const;
    /// The masses entry `id` is filed under for the pre-search, ascending.
    std::vector<int> filedMasses(std::int32_t id) const;

private:
    using Peak = msp::IndexedPeak;
    /// The parts an attach may cut its libraries into: an entry names its segment in 16 bits. Eight
    /// libraries of at most about kMostParts / 2 parts each stay far below.
    static constexpr std::size_t kMostSegments = 0xFFFF;
    struct Entry {
        std::uint64_t offset;      // of the record in its file
        std::uint32_t length;
        std::uint32_t nameOffset;  // into its segment's names
        std::uint32_t peakBegin;   // into its segment's peaks
        std::uint32_t cas;
        std::int32_t molWeight;
        std::int32_t dbNumber;
        std::uint16_t nameLength;
        std::uint16_t peakCount;
        std::uint8_t library;      // into m_libraries
        std::uint16_t segment;     // into m_segments
        char formula[kNistFormulaChars + 1];
    };
    struct Library {
        std::string folder;        // as the request named it
        std::string file;          // empty: an absent replicate or user library, with no entries
        platform::FileStamp stamp; // of the file as the attach opened it
        std::uint8_t type = 0;
        int first = 0;             // position of its first entry
        int count = 0;
    };
    struct Scored {
        std::int32_t id;
        std::int32_t forward, reverse, dot;
    };

    /// Leaves new elements unwritten: the attach fills every one.
    template <typename T>
    struct Unwritten : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = Unwritten<U>;
        };
        Unwritten() = default;
        template <typename U>
        Unwritten(const Unwritten<U>&) noexcept {}
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
            else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    /// What one part of a library file indexed, kept as its thread wrote it: nothing of it is
    /// copied again (a large library's first attach would pay for fresh memory twice, and for
    /// giving back the first).
    struct Segment {
        std::vector<Entry> entries;       // its records', in the order of the file
        std::vector<char> names;
        std::vector<Peak, Unwritten<Peak>> peaks;
        std::vector<std::uint16_t> keys;  // kIndexedPeaks an entry, 0 after the last
        std::size_t firstEntry = 0;       // the position of its first entry
        std::uint8_t library = 0;
    };
    /// One part of a library file's text, read and indexed by one thread into what becomes its
    /// segment (names and peaks counted from the part's own start).
    struct Part {
        int fd = -1;                    // of the library file, open during the attach
        std::size_t size = 0;           // of the library's records, after its header
        std::size_t from = 0, to = 0;   // the bytes of them the part is read from: it begins at the
                                        // first record after a blank line at or after each
        std::size_t start = 0, end = 0; // the part's records, once read
        bool unread = false;            // the file ended short of `size`
        std::uint16_t segment = 0;      // its place among the parts, which its segment keeps
        Segment kept;                   // its library and first position, entries, names, peaks and filed masses
        NistTextStats stats;
    };
    /// A thread's buffer for the parts it reads, kept from one attach to the next.
    struct ReadBuffer {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        char* holding(std::size_t n, std::size_t kept);
    };
    static std::size_t workerThreads();
    static void readPart(Part& part, ReadBuffer& buffer);
    static void indexPart(Part& part, std::string_view records);
    bool checkParts(std::vector<Part>& parts, std::vector<std::string>& problems);
    void keepSegments(std::vector<Part>& parts);

    /// job(i, slot) for every i below n, on the kept threads when there are any (an attach that read
    /// in parts started them), else one after another; `slot` (below jobSlots()) names the thread.
    void forEachJob(std::size_t n, const std::function<void(std::size_t, std::size_t)>& job, bool another = false);
    std::size_t jobSlots() const;
    void dispatch(NistOp op, NistSearchRequest& q);
    void attach(NistSearchRequest& q);
    void detach();
    void fetch(NistSearchRequest& q);
    void filesChanged(NistSearchRequest& q) const;
    void answerIds(NistSearchRequest& q, const std::vector<std::int32_t>& ids);
    template <typename Pred>
    void searchEntries(NistSearchRequest& q, Pred&& pred);
    void casSearch(NistSearchRequest& q);
    void entryNumbered(NistSearchRequest& q);
    void weightSearch(NistSearchRequest& q);
    void formulaSearch(NistSearchRequest& q);
    void peakSearch(NistSearchRequest& q);
    void nameBatch(NistSearchRequest& q, bool first);
    void preSearch(NistSearchRequest& q);
    void spectrumSearch(NistSearchRequest& q, bool alone);
    void message(const NistSearchRequest& q, std::int32_t kind, const std::string& text) const;

    bool searched(const Entry& e, const NistSearchRequest& q) const;
    static bool searchedType(std::uint8_t type, const NistSearchRequest& q);
    /// A text of a library record as the engine keeps and answers it: UTF-8. NIST text is written
    /// in UTF-8 or, by Windows programs, in the Windows code page; a text that is not UTF-8 is read
    /// that way. At most `most` bytes, never part of a character; `room` holds a converted text.
    static std::string_view answeredText(std::string_view bytes, std::size_t most, std::string& room);
    std::string_view nameOf(const Entry& e) const { return {m_segments[e.segment].names.data() + e.nameOffset, e.nameLength}; }
    const Peak* peaksOf(const Entry& e) const { return m_segments[e.segment].peaks.data() + e.peakBegin; }
    /// The segment holding the entry at `position` (below m_entryCount).
    const Segment& segmentAt(std::size_t position) const;
    const Entry& entryAt(std::size_t position) const {
        const Segment& s = segmentAt(position);
        return s.entries[position - s.firstEntry];
    }
    const std::uint16_t* keysOf(std::size_t position) const {
        const Segment& s = segmentAt(position);
        return s.keys.data() + (position - s.firstEntry) * kIndexedPeaks;
    }
    /// f(position, entry) for the entries from `position` on, in order, while f answers true.
    template <typename F>
    void walkEntries(std::size_t position, F&& f) const {
        if (position >= m_entryCount) return;
        for (auto s = m_segments.begin() + static_cast<std::ptrdiff_t>(&segmentAt(position) - m_segments.data()); s != m_segments.end(); ++s)
            for (std::size_t i = position - s->firstEntry; i < s->entries.size(); ++i, ++position)
                if (!f(position, s->entries[i])) return;
    }

    std::size_t m_bytesPerPart;
    std::size_t m_mostParts;
    std::unique_ptr<MspWorkers> m_workers;  // from the first attach that reads in parts
    std::vector<ReadBuffer> m_readBuffers;  // one a thread slot
    std::size_t m_partsRead = 0;
    std::vector<Library> m_libraries;
    std::size_t m_entryCount = 0;
    std::vector<Segment> m_segments;          // one a part, in the order of the entries
    std::vector<std::size_t> m_segmentStarts; // each segment's firstEntry, for finding an entry's
    bool m_attached = false;

    struct PeakBound {
        std::int32_t mass, lower, upper;
    };
    std::vector<PeakBound> m_peakQuery;       // ops 8-10
    std::vector<std::int32_t> m_candidates;   // the last pre-search's ids
    std::vector<std::uint8_t> m_shared;       // pre-search: per entry the query's masses it is filed under
    std::string m_nameQuery;                  // ops 11-12
    std::size_t m_nameCursor = 0;
};
