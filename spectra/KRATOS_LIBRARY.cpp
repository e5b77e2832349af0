#include "spectra/KRATOS_LIBRARY.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Paths.h"
#include "platform/Ui.h"
#include "spectra/LibraryText.h"
#include "spectra/SearchProgress.h"

namespace {

void readError(std::string_view where) {
    platform::ui().messageBox("Unable to open file\n" + std::string(where), "Read Error", platform::MsgIcon::Warning);
}

/// Runs one operation's reads: a read past a file's bytes shows the read error, which says which file
/// and where, and gives -1.
template <typename Reads>
int readGuarded(Reads&& reads) {
    try {
        return reads();
    } catch (const platform::ShortRead& e) {
        readError(e.what());
        return -1;
    }
}

constexpr std::size_t kRecordSize[] = {8, 32, 8, 4};  // .l1 .. .l4, one record an entry
constexpr int kTextBytes = 2 * KRATOS_LIBRARY::kTextWords;
constexpr int kEndCode = 0;
constexpr int kSeparator = 38;
constexpr int kShift = 39;
// The scans step their progress once per 128 KB of the file they walk, as a block read would.
constexpr std::int64_t kBlock = static_cast<std::int64_t>(LIBRARY::kBufferSize);

/// Puts into `found` the entries first..last whose weight (the big-endian word opening their 8-byte record)
/// lies within low..high, in order; returns how many. `found` has room for every entry of the stretch.
std::size_t weightsWithin(const std::uint8_t* weights, std::int32_t first, std::int32_t last, int low, int high,
                          std::int32_t* found) {
    if (high < 0 || low > 0xFFFF) return 0;
    const unsigned from = static_cast<unsigned>(std::max(low, 0));
    const unsigned span = static_cast<unsigned>(std::min(high, 0xFFFF)) - from;
    std::size_t count = 0;
    std::int32_t e = first;
#if defined(__SSE2__)
    // Eight records at a time: their weights gathered into one register, byte-swapped and compared at once.
    const __m128i base = _mm_set1_epi16(static_cast<short>(from));
    const __m128i width = _mm_set1_epi16(static_cast<short>(span));
    for (; e + 7 <= last; e += 8) {
        const std::uint8_t* r = weights + 8 * static_cast<std::size_t>(e);
        auto load = [r](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16 * k)); };
        const __m128i x0 = load(0), x1 = load(1), x2 = load(2), x3 = load(3);
        const __m128i a = _mm_unpacklo_epi16(x0, x1), b = _mm_unpackhi_epi16(x0, x1);  // records 0 2 .., 1 3 ..
        const __m128i c = _mm_unpacklo_epi16(x2, x3), d = _mm_unpackhi_epi16(x2, x3);  // records 4 6 .., 5 7 ..
        __m128i w = _mm_unpacklo_epi64(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(c, d));
        w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        // w - from <= span, unsigned: the saturated difference from span is 0.
        const __m128i within = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(w, base), width), _mm_setzero_si128());
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(within)) & 0x5555u;  // bit 2k: record k
        if (bits == 0x5555u) {
            for (int k = 0; k < 8; ++k) found[count++] = e + k;
            continue;
        }
        for (; bits != 0; bits &= bits - 1) found[count++] = e + std::countr_zero(bits) / 2;
    }
#endif
    for (; e <= last; ++e) {
        const std::uint8_t* r = weights + 8 * static_cast<std::size_t>(e);
        found[count] = e;
        count += static_cast<unsigned>((r[0] << 8) | r[1]) - from <= span;
    }
    return count;
}

// A name holds the query only if its record holds, as whole packed words, three codes of each of the
// query's runs of five or more letters and digits: such characters come only from their own unshifted
// codes, one right after the other, so a run's codes stand together in the record at one of three
// alignments, and one word of the run lies wholly inside it at each alignment.
class PackedRuns {
public:
    explicit PackedRuns(std::string_view query) {
        for (std::size_t i = 0; i < query.size();) {
            std::size_t j = i;
            while (j < query.size() && ((query[j] >= 'A' && query[j] <= 'Z') || (query[j] >= '0' && query[j] <= '9'))) ++j;
            if (j - i >= 5 && m_runs.size() < kRuns) m_runs.push_back(wordsOf(query.substr(i, 5)));
            i = j + 1;
        }
    }
    bool active() const { return !m_runs.empty(); }
    /// False when the record's 32 words certainly do not hold every run.
    bool mayBeIn(const std::uint8_t* record) const {
        // Eight words at a time: the test runs for every entry of a scan.
        Lanes chunks[4];
        static_assert(sizeof(chunks) == 2 * KRATOS_LIBRARY::kTextWords);
        std::memcpy(chunks, record, sizeof(chunks));
        for (const auto& run : m_runs)
            if (!holds(chunks, run)) return false;
        return true;
    }

    using Words = std::array<std::uint16_t, 3>;  // one for each alignment, as the two bytes lie in the file
    /// The run whose words the given whole records hold least often: the one that passes over most texts;
    /// none when a fair sample holds every run everywhere, so the test would pass over nothing.
    const Words* rarest(std::span<const std::uint8_t* const> records) const {
        std::size_t best = 0, fewest = SIZE_MAX;
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            std::size_t count = 0;
            for (const std::uint8_t* record : records) {
                Lanes chunks[4];
                std::memcpy(chunks, record, sizeof(chunks));
                count += holds(chunks, m_runs[r]);
            }
            if (count < fewest) {
                fewest = count;
                best = r;
            }
        }
        if (records.size() >= 16 && fewest == records.size()) return nullptr;
        return &m_runs[best];
    }

private:
    static constexpr std::size_t kRuns = 4;
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    using Masks = std::int16_t __attribute__((vector_size(16)));

    static bool holds(const Lanes (&chunks)[4], const Words& run) {
        Masks hit = {};
        for (const Lanes& c : chunks) hit |= (c == run[0]) | (c == run[1]) | (c == run[2]);
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof(halves));
        return (halves[0] | halves[1]) != 0;
    }

    static Words wordsOf(std::string_view five) {
        int codes[5];
        for (int k = 0; k < 5; ++k) {
            const char c = five[static_cast<std::size_t>(k)];
            codes[k] = c >= 'A' ? c - 'A' + 1 : c - '0' + 27;
        }
        Words words{};
        for (int a = 0; a < 3; ++a) {
            const int j = (3 - a) % 3;  // the first code of the run that starts a word
            const unsigned w = 1600u * static_cast<unsigned>(codes[j]) + 40u * static_cast<unsigned>(codes[j + 1]) +
                               static_cast<unsigned>(codes[j + 2]);
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
            std::memcpy(&words[static_cast<std::size_t>(a)], bytes, 2);
        }
        return words;
    }
    std::vector<Words> m_runs;
};

// Marks every word of .l5 that is one of a run's three packed forms, one bit a word at an even byte
// position, so a scan tests a record's 32 words with one look instead of comparing them: the file is
// marked once, in whole 64-byte units as the walk reaches them, however its records are ordered.
class RunMarks {
public:
    RunMarks(std::span<const std::uint8_t> texts, const PackedRuns::Words& run)
        : m_texts(texts.data()), m_units(std::min(texts.size() / kUnit, kMostUnits)), m_bits(4 * (m_units + 2), 0),
          m_any(m_units + 2, 0), m_run(run) {}

    /// Whether the record at even position p lies within the marked stretch.
    bool covers(std::uint32_t p) const { return p >= m_from && p + kUnit <= m_to; }
    /// Marks up to the record at even position p; false when it reaches past the file's whole units.
    bool cover(std::uint32_t p) {
        const std::size_t first = p / kUnit, last = (p + kUnit - 1) / kUnit;  // units the record touches
        if (last >= m_units) return false;
        // A stretch grows by at least 4 KB, so a walk in order marks in long strides.
        constexpr std::size_t kStride = 4096 / kUnit;
        if (m_from == m_to) m_from = m_to = first * kUnit;
        if (p < m_from) {
            const std::size_t to = m_from / kUnit, from = std::min(first, to > kStride ? to - kStride : 0);
            mark(from, to);
            m_from = from * kUnit;
        }
        if (p + kUnit > m_to) {
            const std::size_t from = m_to / kUnit, to = std::min(m_units, std::max(last + 1, from + kStride));
            mark(from, to);
            m_to = to * kUnit;
        }
        return covers(p);
    }
    /// Whether one of the 32 words at even position p is marked (p covered).
    bool marked(std::uint32_t p) const { return marked(m_bits.data(), p); }
    /// The first entry from `e` to `last` that the walk must look at: its record is not covered, lies at an
    /// odd position, may hold the run, or leaves the window of `windowSpan` bytes from `windowStart`. The
    /// entries before it are passed over, all of them whole records. `positionOf` gives an entry's position.
    template <typename Position>
    std::int32_t firstToLookAt(std::int32_t e, std::int32_t last, Position&& positionOf, std::int64_t windowStart,
                               std::int64_t windowSpan) const {
        // One range holds the positions passed over: inside the window and the marked stretch, even. The
        // loop runs for nearly every entry of a scan, so it keeps to locals and one test a position.
        std::int64_t low = std::max<std::int64_t>(windowStart, static_cast<std::int64_t>(m_from));
        const std::int64_t high = std::min<std::int64_t>(windowStart + windowSpan, static_cast<std::int64_t>(m_to) - kUnit);
        low += low % 2;
        if (high < low) return e;
        // An odd position, or one below `low`, turns into a large value when its difference is rotated.
        const std::uint64_t limit = static_cast<std::uint64_t>(high - low) / 2;
        const std::uint8_t* bits = m_bits.data();
        const std::uint8_t* any = m_any.data();
        for (; e <= last; ++e) {
            const std::uint32_t p = positionOf(e);
            if (std::rotr(static_cast<std::uint64_t>(p - low), 1) > limit) break;
            // The two units the record touches first: most hold no mark at all.
            std::uint16_t units;
            std::memcpy(&units, any + p / kUnit, sizeof(units));
            if (units != 0 && marked(bits, p)) break;
        }
        return e;
    }

private:
    static constexpr std::size_t kUnit = 2 * KRATOS_LIBRARY::kTextWords;  // one record's bytes, 32 words
    // Text positions hold 24 bits: the units a record can reach, whatever the size of the file.
    static constexpr std::size_t kMostUnits = (std::size_t{1} << 24) / kUnit + 1;

    void mark(std::size_t from, std::size_t to) {
        for (std::size_t u = from; u < to; ++u) {
            const std::uint32_t bits = unitBits(m_texts + u * kUnit);
            for (std::size_t k = 0; k < 4; ++k) m_bits[4 * u + k] = static_cast<std::uint8_t>(bits >> 8 * k);
            m_any[u] = bits != 0;
        }
    }
    /// Bit k set when word k of the unit is one of the run's forms.
    std::uint32_t unitBits(const std::uint8_t* unit) const {
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi16(static_cast<short>(m_run[0]));
        const __m128i b = _mm_set1_epi16(static_cast<short>(m_run[1]));
        const __m128i c = _mm_set1_epi16(static_cast<short>(m_run[2]));
        auto equal = [&](int k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unit + 16 * k));
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, a), _mm_cmpeq_epi16(x, b)), _mm_cmpeq_epi16(x, c));
        };
        const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(equal(0), equal(1))));
        const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(equal(2), equal(3))));
        return low | high << 16;
#else
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < kUnit / 2; ++k) {
            std::uint16_t w;
            std::memcpy(&w, unit + 2 * k, 2);
            if (w == m_run[0] || w == m_run[1] || w == m_run[2]) bits |= 1u << k;
        }
        return bits;
#endif
    }

    /// Whether one of the 32 words from even position p on is marked.
    static bool marked(const std::uint8_t* bits, std::uint32_t p) {
        const std::size_t word = p / 2;
        std::uint64_t eight;
        std::memcpy(&eight, bits + word / 8, sizeof(eight));
        if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
        return static_cast<std::uint32_t>(eight >> (word % 8)) != 0;
    }

    const std::uint8_t* m_texts;
    std::size_t m_units;               // whole 64-byte units of the file
    std::vector<std::uint8_t> m_bits;  // bit k of byte j: word 8j + k; zeros past the last unit for 8-byte reads
    std::vector<std::uint8_t> m_any;   // 1 for a unit with a mark: small enough to stay in the nearest cache
    PackedRuns::Words m_run;
    std::size_t m_from = 0, m_to = 0;  // the marked stretch, bytes
};

}  // namespace

KRATOS_LIBRARY::PeakWord KRATOS_LIBRARY::DecodePeakWord(std::uint16_t word) {
    const int code = (word >> 10) & 0x1F;
    return {word & 0x3FF, (word & 0x8000) ? 4 * code : code};
}

KRATOS_LIBRARY::KRATOS_LIBRARY(std::string_view l1Path) {
    libPath = l1Path;
    Open();
    maxHits = 100;
}

KRATOS_LIBRARY::~KRATOS_LIBRARY() { Close(); }

void KRATOS_LIBRARY::AutoSearchPeakList(AutoSearchPeaks&) {}
void KRATOS_LIBRARY::BatchSearch(std::string, int, MS_RUNHEADER) {}
void KRATOS_LIBRARY::IgnoreText(std::string) {}

void KRATOS_LIBRARY::Close() {
    for (auto& f : m_files) f.reset();
    for (auto& w : m_watches) w = platform::FileWatch();
    for (auto& n : libFileNames) n.clear();
}

bool KRATOS_LIBRARY::FilesChanged() {
    // Its files are found by name at every opening: one whose name now names another file (a
    // folder removed and copied anew) or none is another library, or none, and opens again.
    for (std::size_t k = 0; k < m_files.size(); ++k)
        if (m_files[k] && (m_files[k]->cutUnderRead() || m_watches[k].changed() || m_watches[k].replaced())) return true;
    return false;
}

const platform::MappedFile* KRATOS_LIBRARY::file(FileId id) {
    if (!m_files[id] && !libFileNames[id].empty())
        m_files[id] = platform::MappedFile::open(libFileNames[id], nullptr, &m_watches[id]);
    if (!m_files[id]) {
        platform::ui().messageBox("Could not open library file", "File Error", platform::MsgIcon::Warning);
        return nullptr;
    }
    return m_files[id].get();
}

void KRATOS_LIBRARY::Open() {
    Close();
    entryCount = 0;
    l3FileSize = 0;
    errorFlag = bufferA && bufferB ? 0 : 1;
    if (errorFlag) return;
    if (libPath.view() == "Nill") {
        errorFlag = 1;
        return;
    }
    auto noLibrary = [&] {
        platform::ui().messageBox("You haven't selected a Mass Spectral library\nHence you won't be able to search spectra",
                                  "No Library", platform::MsgIcon::Warning);
        Close();
        errorFlag = 1;
    };
    // The five names replace the chosen file's own extension, so a dotted folder cannot break them;
    // a name without an extension has none to replace and names no library.
    const std::string path = platform::toNativePath(libPath.view());
    if (platform::extension(path).empty()) return noLibrary();
    for (int k = 0; k < kFileCount; ++k) {
        const char extension[] = {'l', static_cast<char>('1' + k), '\0'};
        std::string name = platform::replaceExtension(path, extension);
        if (auto found = platform::findCompanion(name)) name = *found;
        libFileNames[static_cast<std::size_t>(k)] = name;
        m_files[static_cast<std::size_t>(k)] = platform::MappedFile::open(name, nullptr, &m_watches[static_cast<std::size_t>(k)]);
        if (!m_files[static_cast<std::size_t>(k)]) return noLibrary();
        if (k == kL1) {
            const platform::ByteView head = view(kL1);
            if (!head.has(0, 2) || head.u16be(0) != kFormatWord) {
                platform::ui().messageBox("Not Kratos NBS Library", "File Error", platform::MsgIcon::Warning);
                Close();
                errorFlag = 1;
                return;
            }
            const int read = readGuarded([&] {
                head.require(0, kRecordSize[kL1]);  // the header record is whole
                entryCount = std::max(0, head.u16be(2) - 1);
                return 0;
            });
            if (read != 0) {
                Close();
                errorFlag = 1;
                return;
            }
        }
    }
    l3FileSize = static_cast<int>(std::min<std::size_t>(m_files[kL3]->size(), INT_MAX));
}

platform::ByteView KRATOS_LIBRARY::view(FileId id) const {
    const auto* f = m_files[id].get();
    return platform::ByteView(f ? f->bytes() : std::span<const std::uint8_t>{}, 0, libFileNames[id]);
}

void KRATOS_LIBRARY::missingRecord(FileId id, std::int64_t entry, std::size_t size) const {
    throw platform::ShortRead(static_cast<std::uint64_t>(std::max<std::int64_t>(entry, 0)) * kRecordSize[id], size,
                              libFileNames[id]);
}

platform::ByteView KRATOS_LIBRARY::record(FileId id, std::int64_t entry, std::size_t size) {
    if (entry < 0) missingRecord(id, entry, size);
    const platform::ByteView r = view(id).sub(static_cast<std::uint64_t>(entry) * kRecordSize[id], size);
    bytesExamined += size;
    return r;
}

std::int64_t KRATOS_LIBRARY::wholeRecords(FileId id) const {
    return static_cast<std::int64_t>(m_files[id]->size() / kRecordSize[id]) - 1;
}

platform::ByteView KRATOS_LIBRARY::textRecord(std::int64_t entry) {
    const std::uint32_t position = record(kL4, entry, kRecordSize[kL4]).u24be(1);
    const platform::ByteView text = view(kL5).upTo(position, kTextBytes);
    bytesExamined += text.size();
    return text;
}

void KRATOS_LIBRARY::decodeText(const platform::ByteView& text, int type) {
    if (!DecodePackedText(text.bytes(), type))  // the file ends inside the text
        throw platform::ShortRead(text.origin() + text.size(), 2, std::string(text.name()));
}

std::int32_t KRATOS_LIBRARY::hitEntry(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= hits.size()) throw platform::ShortRead(static_cast<std::uint64_t>(std::max(i, 0)), 1, "the hit list");
    return hits[static_cast<std::size_t>(i)];
}

bool KRATOS_LIBRARY::DecodePackedText(std::span<const std::uint8_t> rec, int type) {
    // Decoded straight into the header's fields: a scan decodes every entry's text, so nothing is
    // allocated or copied per record. Both fields hold a record's 96 codes and the end.
    constexpr std::size_t kCodes = 3 * kTextWords;
    static_assert(decltype(TheEntryHeader.formula)::capacity() > kCodes && decltype(TheEntryHeader.name)::capacity() > kCodes);
    char* const text[2] = {TheEntryHeader.formula.data(), TheEntryHeader.name.data()};
    std::size_t length[2] = {0, 0};
    int part = 0;
    bool shifted = false;
    bool ended = false;
    const std::size_t words = std::min<std::size_t>(rec.size() / 2, kTextWords);
    for (std::size_t w = 0; w < words && !ended; ++w) {
        const unsigned word = (static_cast<unsigned>(rec[2 * w]) << 8) | rec[2 * w + 1];
        const unsigned codes[3] = {word / 1600, word / 40 % 40, word % 40};
        // Most words are three plain letters, digits or '-': written at once.
        if (!shifted && codes[0] - 1 < 37 && codes[1] - 1 < 37 && codes[2] - 1 < 37) {
            char* out = text[part] + length[part];
            out[0] = letterTable[codes[0]];
            out[1] = letterTable[codes[1]];
            out[2] = letterTable[codes[2]];
            length[part] += 3;
            continue;
        }
        for (unsigned c : codes) {
            if (c == kEndCode) {
                ended = true;
                break;
            }
            if (c == kSeparator) {
                if (type == 0) {  // only the formula is wanted
                    ended = true;
                    break;
                }
                if (part == 0) part = 1;
                else text[1][length[1]++] = ' ';
                continue;
            }
            if (c == kShift) {
                shifted = true;
                continue;
            }
            // A word above 63,999 gives a first code of 40, and shifted codes 33..37 have no character:
            // both read as '?' rather than past the tables.
            char ch = '?';
            if (shifted) {
                if (c >= 1 && c <= 32) ch = symbolTable[c];
            } else if (c < kSeparator) {
                ch = letterTable[c];
            }
            shifted = false;
            text[part][length[part]++] = ch;
        }
    }
    // Without an end code the text ends after the record's 96 codes (well within both fields).
    text[0][length[0]] = '\0';
    if (type != 0) text[1][length[1]] = '\0';
    return ended || words == static_cast<std::size_t>(kTextWords);
}

int KRATOS_LIBRARY::ReadEntrySpectrum(int i, std::span<MS_PEAK> peaks) {
    if (!file(kL1) || !file(kL2)) return -1;
    platform::ByteView r1, r2;
    const int read = readGuarded([&] {
        const std::int32_t e = hitEntry(i);
        r1 = record(kL1, e, kRecordSize[kL1]);
        r2 = record(kL2, e, kRecordSize[kL2]);
        return 0;
    });
    if (read != 0) return -1;
    // Every reader of a peak list walks to a mass of 0, so the list is always closed, also after 20 peaks;
    // the closing record takes one place of the caller's room.
    const std::size_t room = peaks.empty() ? 0 : peaks.size() - 1;
    std::size_t written = 0;
    for (int k = 0; k < kPeaksPerEntry && written < room; ++k) {
        const PeakWord p = DecodePeakWord(k < 4 ? r1.u16be(2 * static_cast<std::uint64_t>(k))
                                                : r2.u16be(2 * static_cast<std::uint64_t>(k - 4)));
        if (p.mass == 0) break;
        peaks[written++] = MS_PEAK{static_cast<float>(p.mass), static_cast<double>(p.abundance), 17};
    }
    if (!peaks.empty()) peaks[written] = MS_PEAK{};
    LibEntryHeader& h = TheEntryHeader;
    h.peakCount = static_cast<std::int32_t>(written);
    h.maxAbundance = 100;
    h.info.clear();
    h.score = i >= 0 && i < kPairCount ? scores[i] : 0;
    return 0;
}

void KRATOS_LIBRARY::FetchHit(int i, std::span<MS_PEAK> peaks) {
    // Nothing of the entry fetched before may stay: this kind has no CAS number, company or first two
    // auxiliary values, and a failed read leaves the header empty rather than another entry's.
    TheEntryHeader.clearForNoHits();
    SearchMolWeight(i, 1);
    ReadEntrySpectrum(i, peaks);
    SearchNameFormula(2, i);
    TheEntryHeader.entryNumber = i >= 0 && static_cast<std::size_t>(i) < hits.size() ? hits[static_cast<std::size_t>(i)] : 0;
    spectra::SetShownText(TheEntryHeader.libraryName, libPath.view());
    TheEntryHeader.peaks = peaks.data();
    TheEntryHeader.structure.pointCount = 0;
    TheEntryHeader.structure.circleCount = 0;
    TheEntryHeader.structure.labelCount = 0;
}

int KRATOS_LIBRARY::SelectEntry(int entryPlusOne) { return selectOneEntry(entryPlusOne); }

void KRATOS_LIBRARY::SearchCasNo(std::uint32_t) { ResetHitList(); }  // no CAS numbers in this kind

// ---- browser searches ----

void KRATOS_LIBRARY::weightQuery(int& low, int& high) const {
    // Weights are whole numbers: "46" finds 46 only, "50-46" finds 46 to 50.
    const std::string_view q = TheBrowserQuery.Weight.view();
    low = platform::leadingInt(q);
    high = low;
    if (const std::size_t dash = q.find('-'); dash != std::string_view::npos) {
        high = platform::leadingInt(q.substr(dash + 1));
        if (high < low) std::swap(low, high);
    }
}

int KRATOS_LIBRARY::SearchMolWeight(int start, int readOne) {
    entryCounter = 0;
    keptCount = 0;
    if (!file(kL3)) return -1;
    return readGuarded([&] {
        if (readOne) {
            if (start < 0 || static_cast<unsigned>(start) >= hitCount) return 0;
            const std::int32_t entry = hitEntry(start);
            const platform::ByteView r = record(kL3, entry, 4);
            TheEntryHeader.molWeight = r.u16be(0);
            TheEntryHeader.auxValue3 = r.u16be(2);
            // The hit list reads one hit's header field by field: each names the hit it read.
            TheEntryHeader.entryNumber = entry;
            return 0;
        }
        int low = 0, high = 0;
        weightQuery(low, high);
        const bool scan = hitCount == 0;
        spectra::SearchProgress progress(true, std::string("Weight Searching  ") + libPath.str(),
                                         scan ? (l3FileSize > kBlock ? static_cast<int>(l3FileSize / kBlock) : 100)
                                              : static_cast<int>(hitCount));
        if (scan) {
            // Straight from the mapping, one progress block at a time: a tight pass gathers the block's
            // matching entries and only those are appended, so the walk keeps up with reading the file.
            constexpr std::int32_t kPerBlock = static_cast<std::int32_t>(kBlock / 8);
            const std::uint8_t* weights = m_files[kL3]->bytes().data();
            const std::int32_t present = static_cast<std::int32_t>(std::clamp<std::int64_t>(wholeRecords(kL3), 0, entryCount));
            const auto found = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(std::min(kPerBlock, present)));
            bool stopped = false;
            for (std::int32_t first = 1; first <= present && !stopped; first = entryCounter + 1) {
                const std::int32_t last = std::min(present, (first / kPerBlock + 1) * kPerBlock);
                const std::size_t count = weightsWithin(weights, first, last, low, high, found.get());
                entryCounter = last;
                for (std::size_t k = 0; k < count && !stopped; ++k)
                    if (!appendHit(found[k])) {
                        entryCounter = found[k];
                        stopped = true;
                    }
                if (!stopped && last % kPerBlock == 0 && progress.step(true)) stopped = true;
            }
            if (!stopped && entryCount > present) missingRecord(kL3, present + 1, kRecordSize[kL3]);
            bytesExamined += kRecordSize[kL3] * static_cast<std::uint64_t>(entryCounter);
        } else {
            for (unsigned i = static_cast<unsigned>(std::max(start, 0)); i < hitCount; ++i) {
                progress.step(false);
                const int w = record(kL3, hits[i], 4).u16be(0);
                TheEntryHeader.molWeight = w;
                if (w >= low && w <= high) hits[static_cast<std::size_t>(keptCount++)] = hits[i];
            }
        }
        hitCount = static_cast<unsigned>(keptCount);
        return 0;
    });
}

int KRATOS_LIBRARY::ClassifyQuery() {
    // The library writes formulas in upper case with '.' before every element symbol but the first
    // ("C2H5Cl" is stored as C2.H5.CL): bring the query into that form. Characters of codes up to 41
    // and above 127 (blanks, brackets, accented letters) never occur in a stored formula and are
    // passed over. The copy grows as long as the query needs.
    queryCopy.clear();
    letterCount = 0;
    bool symbolWritten = false;
    for (char ch : TheBrowserQuery.Formula.view()) {
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 97 && u <= 127) {
            queryCopy += static_cast<char>(u - 32);
        } else if (u >= 65 && u <= 96) {
            if (symbolWritten) queryCopy += '.';
            symbolWritten = true;
            ++letterCount;
            queryCopy += ch;
        } else if (u >= 42 && u <= 64) {
            queryCopy += ch;
        }
    }
    if (queryCopy.find('*') != std::string::npos) return 3;
    if (const std::size_t dash = queryCopy.find('-'); dash != std::string::npos) {
        queryCopy.resize(dash);
        return 5;
    }
    return 4;
}

int KRATOS_LIBRARY::MatchEntry(int kind) {
    if (kind == 1) return TheEntryHeader.name.view().find(TheBrowserQuery.Name.view()) != std::string_view::npos;
    return matchFormula(kind, TheEntryHeader.formula.view(), queryCopy, letterCount);
}

int KRATOS_LIBRARY::SearchNameFormula(int type, int start) {
    letterCount = 0;
    keptCount = 0;
    entryCounter = 0;
    int kind = 0;
    const bool scan = hitCount == 0;
    spectra::SearchProgress progress(type == 0 || type == 1,
                                     std::string(type == 0 ? "Formula Searching  " : "Name Searching  ") + libPath.str(), 500);
    if (type == 1 || type == 2) {
        // Names are stored in upper case; the browser's own query text is upper-cased to match (and shows so).
        std::string name(TheBrowserQuery.Name.view());
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        TheBrowserQuery.Name = name;
    }
    if (type == 0) kind = ClassifyQuery();
    if (!file(kL4) || !file(kL5)) return -1;
    return readGuarded([&] {
        if (scan) {
            if (type == 2) return 0;
            // Straight from the mappings; an index record or a text position the files do not hold takes
            // the checked reads, which give the read error.
            const std::span<const std::uint8_t> index = m_files[kL4]->bytes(), texts = m_files[kL5]->bytes();
            const std::int64_t indexed = std::clamp<std::int64_t>(wholeRecords(kL4), 0, entryCount);
            auto positionOf = [base = index.data()](std::int64_t e) {
                std::uint32_t r;
                std::memcpy(&r, base + kRecordSize[kL4] * static_cast<std::size_t>(e), sizeof(r));
                if constexpr (std::endian::native == std::endian::little) r = __builtin_bswap32(r);
                return r & 0xFFFFFFu;  // bytes 1-3
            };
            const PackedRuns nameWords(type == 1 ? TheBrowserQuery.Name.view() : std::string_view());
            std::optional<RunMarks> marks;
            if (nameWords.active()) {
                // The run the marks stand for is the one a sample of the texts holds least often; a query
                // whose every run the whole sample holds is decoded everywhere, without the tests.
                std::vector<const std::uint8_t*> sample;
                for (std::int64_t k = 0, n = std::min<std::int64_t>(indexed, 64); k < n; ++k)
                    if (const std::uint32_t p = positionOf(1 + k * indexed / n); p + kTextBytes <= texts.size())
                        sample.push_back(texts.data() + p);
                if (const auto* run = nameWords.rarest(sample)) marks.emplace(texts, *run);
            }
            struct Counted {  // the bytes looked at, also when a read error ends the walk
                std::uint64_t& total;
                std::uint64_t bytes = 0;
                ~Counted() { total += bytes; }
            } examined{bytesExamined};
            std::int64_t windowStart = 0;
            constexpr std::int64_t kWindowSpan = kBlock - 2 * kTextBytes;
            for (std::int32_t e = 1; e <= entryCount; ++e) {
                if (marks) {
                    // Whole records the marks pass over, in a tight walk.
                    const std::int32_t next = marks->firstToLookAt(e, static_cast<std::int32_t>(indexed), positionOf, windowStart, kWindowSpan);
                    examined.bytes += static_cast<std::uint64_t>(next - e) * (kRecordSize[kL4] + kTextBytes);
                    e = next;
                    if (e > entryCount) {
                        entryCounter = entryCount;
                        break;
                    }
                }
                entryCounter = e;
                std::uint32_t position;
                if (e <= indexed) {
                    position = positionOf(e);
                    examined.bytes += kRecordSize[kL4];
                } else {
                    position = record(kL4, e, kRecordSize[kL4]).u24be(1);
                }
                if (position >= texts.size()) view(kL5).upTo(position, kTextBytes);  // the read error
                const std::size_t size = std::min<std::size_t>(kTextBytes, texts.size() - position);
                examined.bytes += size;
                // Progress moves where a block reader would load the next window of texts.
                if (static_cast<std::uint64_t>(position - windowStart) > static_cast<std::uint64_t>(kWindowSpan)) {
                    windowStart = position;
                    if (progress.step(true)) break;
                }
                // A whole record that cannot hold the name asked for need not be decoded: the marks of the
                // rarest run pass over most texts at one look, the words of every run over the rest.
                const std::uint8_t* text = texts.data() + position;
                if (marks && size == kTextBytes) {
                    if (position % 2 == 0 && (marks->covers(position) || marks->cover(position)) && !marks->marked(position))
                        continue;
                    if (!nameWords.mayBeIn(text)) continue;
                }
                decodeText(platform::ByteView({text, size}, position, libFileNames[kL5]), type);
                if (MatchEntry(kind + type) && !appendHit(e)) break;
            }
        } else {
            for (unsigned i = static_cast<unsigned>(std::max(start, 0)); i < hitCount; ++i) {
                decodeText(textRecord(hits[i]), type);
                if (type == 2) {
                    TheEntryHeader.entryNumber = hits[i];
                    return 0;
                }
                progress.step(false);
                if (MatchEntry(kind + type)) hits[static_cast<std::size_t>(keptCount++)] = hits[i];
            }
        }
        hitCount = static_cast<unsigned>(keptCount);
        return 0;
    });
}

int KRATOS_LIBRARY::ParsePeakQuery(int upper[4], int lower[4], int basePeak) {
    // Abundances of this kind are percentages, and so are the bounds.
    return parsePeakQueries(upper, lower, basePeak, {101, 0, 96, nullptr});
}

bool KRATOS_LIBRARY::qualifies(const std::uint8_t* l1Record, int required, const int upper[4], const int lower[4]) const {
    // Only the four largest peaks, those of .l1, take part.
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        const PeakWord p = DecodePeakWord(static_cast<std::uint16_t>((l1Record[2 * k] << 8) | l1Record[2 * k + 1]));
        for (int j = 0; j < required; ++j) {
            if (queryValues[j] != p.mass) continue;
            if (lower[j] < p.abundance && p.abundance < upper[j]) ++count;
            break;  // a peak is tested against the first query of its mass only
        }
    }
    return count >= required;
}

int KRATOS_LIBRARY::SearchPeaks(int basePeak, int required) {
    entryCounter = 0;
    keptCount = 0;
    if (!file(kL1)) return -1;
    int upper[4], lower[4];
    const int c = ParsePeakQuery(upper, lower, basePeak);
    if (required == 0) required = c;
    required = std::clamp(required, 0, c);
    return readGuarded([&] {
        if (hitCount == 0) {
            const std::uint8_t* peaks = m_files[kL1]->bytes().data();
            const std::int64_t present = wholeRecords(kL1);
            for (std::int32_t e = 1; e <= entryCount; ++e) {
                if (e > present) missingRecord(kL1, e, kRecordSize[kL1]);
                entryCounter = e;
                if (qualifies(peaks + kRecordSize[kL1] * static_cast<std::size_t>(e), required, upper, lower) && !appendHit(e))
                    break;
            }
            bytesExamined += kRecordSize[kL1] * static_cast<std::uint64_t>(entryCounter);
        } else {
            for (unsigned i = 0; i < hitCount; ++i)
                if (qualifies(record(kL1, hits[i], kRecordSize[kL1]).data(), required, upper, lower))
                    hits[static_cast<std::size_t>(keptCount++)] = hits[i];
        }
        hitCount = static_cast<unsigned>(keptCount);
        return 0;
    });
}

// ---- spectrum search ----

void KRATOS_LIBRARY::PreSearch() {
    const int v = platform::leadingInt(TheSearchSettings.minVariation.view());
    keptCount = 0;
    hitCount = 0;
    const auto s = topPeaksSpectrum();
    if (s[0].abundance == 0) return;  // nothing to identify: no candidates
    // The unknown's four largest peaks become peak queries of their percentage +- the allowed variation.
    for (int q = 0; q < 4; ++q) {
        const SearchPeak& p = s[static_cast<std::size_t>(q)];
        const int percent = p.abundance / 100;
        const int lo = std::max(percent - v, 0);
        const int hi = percent + v > 100 ? 101 : percent + v;
        TheBrowserQuery.qdata(q) = platform::cformat("%d>%d<%d", p.mass, lo, hi);
    }
    SearchPeaks(0, platform::leadingInt(TheSearchSettings.nopeaksToMatch.view()));
}

template <typename Score>
void KRATOS_LIBRARY::scoreCandidates(int threshold, Score&& score) {
    int count = 0;
    MS_PEAK buffer[kPeaksPerEntry + 1] = {};
    const unsigned candidates = hitCount;
    for (unsigned k = 0; k < candidates; ++k) {
        if (ReadEntrySpectrum(static_cast<int>(k), buffer) != 0) continue;  // an unreadable candidate is dropped
        const double s = score(buffer);
        if (s >= threshold) keepPair(count, {hits[k], static_cast<std::int32_t>(s)});
    }
    for (unsigned i = static_cast<unsigned>(count); i < candidates && i < hits.size(); ++i) hits[i] = 0;
    hitCount = static_cast<unsigned>(count);
    SortHits();
}

namespace {
double cosineScore(double cross, double unknown, double library) {
    const double product = unknown * library;
    return product == 0 ? 0 : 100.0 * cross / std::sqrt(product);
}
}  // namespace

void KRATOS_LIBRARY::SearchSpectrum() {
    const auto s = topPeaksSpectrum();
    scoreCandidates(platform::leadingInt(TheSearchSettings.minScore.view()), [&](const MS_PEAK* lib) {
        // The entry's peaks above 3 percent, in their order; unknown peaks it lacks do not count.
        double cross = 0, unknown = 0, library = 0;
        for (int t = 0; t < kScoredPeaks && lib[t].Mass != 0 && lib[t].Abundance > 3; ++t) {
            const double A = lib[t].Abundance;
            for (int j = 0; j < kScoredPeaks && s[static_cast<std::size_t>(j)].abundance != 0; ++j) {
                if (static_cast<float>(s[static_cast<std::size_t>(j)].mass) != lib[t].Mass) continue;
                const double a = s[static_cast<std::size_t>(j)].abundance;
                cross += a * A;
                unknown += a * a;
                break;
            }
            library += A * A;
        }
        return cosineScore(cross, unknown, library);
    });
}

void KRATOS_LIBRARY::SearchSpectrumByPercentPeaks() {
    const auto s = topPeaksSpectrum();
    scoreCandidates(platform::leadingInt(TheSearchSettings.PercentPeaks.view()), [&](const MS_PEAK* lib) {
        // The unknown's peaks above 3 against the entry's: entry peaks the unknown lacks do not count.
        double cross = 0, unknown = 0, library = 0;
        for (int j = 0; j < kScoredPeaks && s[static_cast<std::size_t>(j)].abundance > 3; ++j) {
            const double a = s[static_cast<std::size_t>(j)].abundance;
            unknown += a * a;
            for (int t = 0; t < kPeaksPerEntry && lib[t].Mass != 0; ++t) {
                if (lib[t].Mass != static_cast<float>(s[static_cast<std::size_t>(j)].mass)) continue;
                cross += a * lib[t].Abundance;
                library += lib[t].Abundance * lib[t].Abundance;
                break;
            }
        }
        return cosineScore(cross, unknown, library);
    });
}
