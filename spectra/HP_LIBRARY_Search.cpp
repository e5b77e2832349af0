/*
 * Finds library entries by weight, name, formula, CAS number or peaks, and identifies an unknown
 * spectrum by similarity. The browser searches share one convention: with hitCount at 0 they scan
 * the whole library and append matches, otherwise they narrow the present hits in place, and
 * finishSearch() then publishes keptCount as the new hitCount. A search that finds nothing
 * therefore makes the next one a full scan. For an unknown spectrum, PreSearch() ranks its peaks
 * and screens the condensed file for candidates; SearchSpectrum() or
 * SearchSpectrumByPercentPeaks() then scores those candidates and sorts them.
 */
#include "spectra/HP_LIBRARY.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/LibraryText.h"
#include "spectra/SearchProgress.h"

namespace {

// Abundance-class corrections for masses 33..121 (classes -2..5); masses not listed have none.
struct Correction {
    int mass;
    // Indexed by class + 2, so class -2 uses element 0 and class 5 uses element 7.
    int byClass[8];
};
constexpr Correction kCorrections[] = {
    {35, {0, 0, 0, 0, 0, -2, -2, -2}}, {36, {0, 2, 2, 2, 2, 2, 2, 2}},    {37, {0, 0, 0, 0, -2, -2, -2, -2}},
    {38, {0, 0, 0, 0, 0, -2, -2, -2}}, {39, {0, -1, 0, 0, 2, 2, 0, -2}},  {40, {0, 0, 1, 2, 2, 0, 0, 0}},
    {41, {0, -1, 0, 0, 2, 2, 2, 2}},   {43, {0, -1, 0, 0, 2, 2, 2, 2}},   {49, {0, 0, 0, 0, 0, -2, -2, -2}},
    {50, {0, 0, 0, 0, 0, 0, -2, -2}},  {51, {0, 0, 0, 0, 0, 0, 0, -2}},   {52, {0, 0, 0, 0, 0, -2, -2, -2}},
    {53, {0, 0, 0, 0, 0, 0, -2, -2}},  {54, {0, 0, 0, 0, 0, 0, 0, -2}},   {55, {0, 0, 0, 0, 2, 2, 2, 2}},
    {57, {0, 0, 0, 0, 0, 2, 2, 2}},    {62, {0, 0, 0, 0, -2, -2, -2, -2}}, {63, {0, 0, 0, 0, 0, 0, -2, -2}},
    {64, {0, 0, 0, 0, 0, 0, -2, -2}},  {65, {0, 0, 0, 0, 0, 0, -2, -2}},  {66, {0, 0, 0, 0, 0, -2, -2, -2}},
    {69, {0, 0, 0, 0, 0, 2, 2, 0}},    {73, {0, 0, 0, 0, 0, 0, 2, 2}},    {76, {0, 0, 0, 0, 0, 0, 0, -2}},
    {78, {0, 0, 0, 0, 0, 0, 0, -2}},   {80, {0, 0, 0, 0, 0, 0, 0, -2}},   {81, {0, 0, 0, 0, 0, 2, 2, 0}},
    {89, {0, 0, 0, 0, 0, 0, 0, -2}},   {90, {0, 0, 0, 0, 0, 0, 0, -2}},   {91, {0, 0, 0, 0, 0, 2, 2, 2}},
    {105, {0, 0, 0, 0, 0, 0, 2, 2}},   {121, {0, 0, 0, 0, 0, 2, 2, 0}},
};

// Mass weights as (first, last, weight) runs; masses 1020 and above weigh 9.
struct WeightRun {
    int first, last, weight;
};
// Bounds are inclusive and must stay within 0..1019, because the table is filled from them without
// a range check. Where runs overlap, the later one in this list would win.
constexpr WeightRun kWeightRuns[] = {
    {0, 0, 0}, {29, 29, 0}, {39, 39, 0}, {41, 41, 0}, {43, 43, 0},
    {1, 28, 1}, {31, 31, 1}, {38, 38, 1}, {40, 40, 1}, {42, 42, 1}, {44, 45, 1}, {50, 58, 1}, {63, 63, 1}, {65, 65, 1},
    {67, 71, 1}, {74, 75, 1}, {77, 79, 1}, {81, 83, 1}, {91, 91, 1}, {93, 93, 1}, {105, 105, 1}, {115, 115, 1},
    {30, 30, 2}, {32, 32, 2}, {37, 37, 2}, {59, 62, 2}, {64, 64, 2}, {66, 66, 2}, {72, 73, 2}, {76, 76, 2}, {80, 80, 2},
    {84, 90, 2}, {92, 92, 2}, {94, 104, 2}, {106, 113, 2}, {116, 155, 2}, {157, 169, 2}, {171, 171, 2}, {173, 183, 2},
    {185, 185, 2}, {187, 187, 2}, {189, 191, 2}, {193, 193, 2}, {195, 195, 2}, {197, 197, 2}, {199, 205, 2},
    {207, 207, 2}, {209, 209, 2}, {211, 211, 2}, {213, 213, 2}, {215, 215, 2}, {217, 219, 2}, {221, 221, 2},
    {223, 223, 2}, {225, 229, 2}, {231, 231, 2}, {239, 239, 2}, {241, 243, 2}, {253, 253, 2}, {255, 257, 2},
    {259, 259, 2}, {267, 267, 2}, {269, 271, 2}, {283, 283, 2}, {285, 285, 2}, {299, 299, 2}, {313, 313, 2},
    {36, 36, 3}, {46, 47, 3}, {49, 49, 3}, {114, 114, 3}, {156, 156, 3}, {170, 170, 3}, {172, 172, 3}, {184, 184, 3},
    {186, 186, 3}, {188, 188, 3}, {192, 192, 3}, {194, 194, 3}, {196, 196, 3}, {198, 198, 3}, {206, 206, 3},
    {208, 208, 3}, {210, 210, 3}, {212, 212, 3}, {214, 214, 3}, {216, 216, 3}, {220, 220, 3}, {222, 222, 3},
    {224, 224, 3}, {230, 230, 3}, {232, 238, 3}, {240, 240, 3}, {244, 252, 3}, {254, 254, 3}, {258, 258, 3},
    {260, 266, 3}, {268, 268, 3}, {272, 282, 3}, {284, 284, 3}, {286, 298, 3}, {300, 312, 3}, {314, 348, 3},
    {350, 361, 3}, {363, 375, 3}, {381, 390, 3}, {393, 400, 3},
    {33, 33, 4}, {35, 35, 4}, {48, 48, 4}, {349, 349, 4}, {362, 362, 4}, {376, 380, 4}, {391, 392, 4}, {401, 500, 4},
    {34, 34, 5}, {501, 629, 5}, {630, 759, 6}, {760, 889, 7}, {890, 1019, 8},
};

// The runs are expanded once, on the first call, so that scoring a peak costs a single array read.
// A mass that no run covers keeps weight 0 from the zero-initialised array.
const std::array<std::int8_t, 1020>& massWeights() {
    static const std::array<std::int8_t, 1020> table = [] {
        std::array<std::int8_t, 1020> t{};
        for (const auto& r : kWeightRuns)
            for (int m = r.first; m <= r.last; ++m) t[static_cast<std::size_t>(m)] = static_cast<std::int8_t>(r.weight);
        return t;
    }();
    return table;
}

// The limits are exclusive upper bounds: abundance 100 is class -1 and 101 is class 0. The results
// must stay within -2..5, since Significance() uses them to index the eight corrections.
int abundanceClass(int a) {
    if (a < 26) return -2;
    if (a < 101) return -1;
    if (a < 341) return 0;
    if (a < 901) return 1;
    if (a < 1901) return 2;
    if (a < 3802) return 3;
    if (a < 7300) return 4;
    return 5;
}

}  // namespace

// The result is abundance class plus mass correction plus mass weight. Mass 39 at abundance 1000
// is class 2, corrected by 2 and weighted 0, which makes 4. Mass 200 at 5000 is class 4 with no
// correction and weight 2, which makes 6. Masses below 33 lose 2 instead of using the table, so
// mass 18 at 5000 gets 4 - 2 + 1 = 3.
int HP_LIBRARY::Significance(int m, int a) {
    const int c = abundanceClass(a);
    int s = c;
    if (m < 33) {
        s = c - 2;
    } else if (m < 122) {
        for (const auto& corr : kCorrections)
            if (corr.mass == m) s = c + corr.byClass[c + 2];
    }
    const int w = m < 0 ? 0 : m >= 1020 ? 9 : massWeights()[static_cast<std::size_t>(m)];
    return s + w;
}

int HP_LIBRARY::PercentToWord(int percent, bool upper) {
    // The stored word is 1000·ln(abundance) with the base peak at 10000; a typed bound is a percentage of it.
    if (percent <= 0) return upper ? 0 : -1;
    // 1000 * ln(10000) is about 9210.3, so 9211 lies just above the word of a base peak and the
    // strict comparison in qualifies() still admits it. PreSearch() relies on this when it writes
    // 101 as an upper bound.
    if (upper && percent >= 100) return 9211;
    // Bounds are rounded outward: 50 percent is ln(5000) * 1000, about 8517.2, which gives 8518 as
    // an upper bound and 8517 as a lower one.
    const double word = 1000.0 * std::log(percent * 100.0);
    return upper ? static_cast<int>(std::ceil(word)) : static_cast<int>(std::floor(word));
}

// ---- browser searches ----

template <typename Fn>
bool HP_LIBRARY::walkHeaderFile(Fn&& onRecord) {
    // Records lie end to end from byte 4, each starting with its own length in two bytes. During a
    // callback entryCounter is the zero-based entry of the record passed in, which is why it
    // advances only after the callback returns true. An empty view tells the callback that a block
    // has ended. False comes back only when the header file cannot be opened; a stop asked for by
    // the callback still returns true.
    const auto* header = file(kHeader);
    if (!header) return false;
    const auto b = view(kHeader, *header);
    std::uint64_t pos = 4;
    entryCounter = 0;
    // Every entry is visited, including the last one of the file.
    while (entryCounter < entryCount && pos + 2 <= b.size()) {
        const auto block = b.upTo(pos, kBufferSize);
        bytesRead = static_cast<int>(block.size());
        std::size_t p = 0;
        bool stop = false;
        while (p + 2 <= block.size() && entryCounter < entryCount) {
            const std::size_t len = block.u16be(p);
            // A record cut by the end of the block is left alone, and the next block starts at it.
            // If records of 100, 120 and 200 bytes fit and a fourth does not, p is 420 and the
            // next block begins 420 bytes further on.
            if (len == 0 || p + len > block.size()) break;
            if (!onRecord(block.sub(p, len))) {
                stop = true;
                break;
            }
            ++entryCounter;
            p += len;
        }
        if (stop) return true;
        if (p == 0) break;  // a zero-length or oversized record: nothing more can be walked
        pos += p;
        if (!onRecord(platform::ByteView{})) return true;  // end of a block: progress and cancel
    }
    return true;
}

void HP_LIBRARY::ParseWeightQuery() {
    const std::string_view q = TheBrowserQuery.Weight.view();
    const int a = platform::leadingInt(q);
    // Negative values become 0 first, because converting a negative double to unsigned is
    // undefined in C++.
    auto thousandths = [](double v) -> unsigned { return v <= 0 ? 0u : static_cast<unsigned>(v); };
    const std::size_t dash = q.find('-');
    if (dash != std::string_view::npos) {
        const int b = platform::leadingInt(q.substr(dash + 1));
        weightLow = thousandths((a - 0.3) * 1000);
        weightHigh = thousandths((b + 0.7) * 1000);
        // A range typed backwards is accepted: 120-100 gives about 119700 and 100700, which are
        // exchanged here.
        if (weightHigh < weightLow) std::swap(weightLow, weightHigh);
    } else {
        // A single weight covers a window one unit wide in the file's thousandths: 78 accepts
        // about 77700 to 78700.
        weightLow = thousandths((a - 0.3) * 1000);
        weightHigh = thousandths((a + 0.7) * 1000);
    }
}

namespace {
using spectra::SearchProgress;

// A scan reports progress once per block, so the range is the number of buffer-sized blocks in the
// file. Files no larger than one buffer use 100, which also keeps the range from being 0.
int blockRange(int headerFileSize) {
    return headerFileSize > static_cast<int>(LIBRARY::kBufferSize) ? headerFileSize / static_cast<int>(LIBRARY::kBufferSize) : 100;
}
}  // namespace

// With readOne set this is a lookup and not a search: it loads the weight of hit `start` into
// TheEntryHeader and leaves hitCount alone. Otherwise it scans or narrows by the window from
// ParseWeightQuery().
int HP_LIBRARY::SearchMolWeight(int start, int readOne) {
    entryCounter = 0;
    keptCount = 0;
    const auto* header = file(kHeader);
    if (!header) return -1;
    if (!readOne) ParseWeightQuery();
    captionText = std::string("Weight Searching  ") + folder.str();
    const bool scan = hitCount == 0;
    SearchProgress progress(!readOne, captionText.view(), scan ? blockRange(headerFileSize) : static_cast<int>(hitCount));
    if (scan && readOne) return 0;  // nothing to read one from
    bool readTheOne = false;
    const bool ok = guarded([&] {
        if (scan) {
            walkHeaderFile([&](const platform::ByteView& rec) {
                if (rec.empty()) return !progress.step(true);
                // The weight takes bytes 7 to 9. A shorter record is passed over, because reading
                // it would throw and end the whole scan.
                if (rec.size() < 10) return true;
                const std::uint32_t w = rec.u24be(7);
                if (w >= weightLow && w <= weightHigh) return appendHit(entryCounter);
                return true;
            });
            return;
        }
        const auto headers = view(kHeader, *header);
        for (unsigned i = static_cast<unsigned>(std::max(start, 0)); i < hitCount; ++i) {
            const std::uint32_t w = headerRecordOf(static_cast<int>(i), headers, 10).u24be(7);
            TheEntryHeader.molWeight = static_cast<std::int32_t>((w + 200u) / 1000u);
            if (readOne) {
                TheEntryHeader.auxValue3 = 0;
                TheEntryHeader.entryNumber = hits[i];
                readTheOne = true;
                return;
            }
            progress.step(false);
            // Kept hits move to the front of the same array. keptCount cannot pass i, so no hit is
            // overwritten before it has been read, and hitCount must keep its old value until the
            // loop is done.
            if (w >= weightLow && w <= weightHigh) hits[static_cast<std::size_t>(keptCount++)] = hits[i];
        }
    });
    if (!ok) return -1;
    if (!readTheOne) finishSearch();
    return 0;
}

// The return value is the match kind for MatchEntry(): 3 for a query with a star, 5 for one with a
// dash and 4 for the rest, the star taking precedence. letterCount covers the whole text, also
// what follows a dash, while queryCopy holds just the part before it. C6H12O6 gives kind 4 and a
// count of 3.
int HP_LIBRARY::ClassifyQuery() {
    const std::string_view f = TheBrowserQuery.Formula.view();
    letterCount = static_cast<int>(std::count_if(f.begin(), f.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 65 && u <= 127;
    }));
    queryCopy = f;
    if (f.find('*') != std::string_view::npos) return 3;
    if (const std::size_t dash = f.find('-'); dash != std::string_view::npos) {
        queryCopy = f.substr(0, dash);
        return 5;
    }
    return 4;
}

int HP_LIBRARY::MatchEntry(int kind) {
    const std::string_view name = TheEntryHeader.name.view();
    const std::string_view formula = TheEntryHeader.formula.view();
    switch (kind) {
        case 1: {
            const std::string_view typed = TheBrowserQuery.Name.view();
            // The comparison is case-sensitive, so three spellings are tried. SearchNameFormula()
            // has put the capitalised one in captionText and the lower-case one in queryCopy:
            // BENZENE also finds Benzene and benzene. An empty query matches every name, because
            // an empty string is found at position 0.
            return name.find(typed) != std::string_view::npos || name.find(captionText.view()) != std::string_view::npos ||
                   name.find(queryCopy.view()) != std::string_view::npos;
        }
        default: return matchFormula(kind, formula, queryCopy.view(), letterCount);
    }
}

// Type 0 searches formulas, type 1 searches names, and type 2 just loads the name and formula of
// hit `start` without touching hitCount. The kind handed to MatchEntry() is kind + type, which
// makes 1 for names and 3 to 5 for formulas.
int HP_LIBRARY::SearchNameFormula(int type, int start) {
    letterCount = 0;
    keptCount = 0;
    entryCounter = 0;
    int kind = 0;
    std::unique_ptr<SearchProgress> progress;
    const bool scan = hitCount == 0;
    if (type == 0 || type == 1) {
        captionText = std::string(type == 0 ? "Formula Searching  " : "Name Searching  ") + folder.str();
        progress = std::make_unique<SearchProgress>(true, captionText.view(),
                                                    scan ? blockRange(headerFileSize) : static_cast<int>(hitCount));
    } else {
        progress = std::make_unique<SearchProgress>(false, "", 0);
    }
    if (type == 1) {
        std::string lower(TheBrowserQuery.Name.view());
        // Only A to Z are changed, so the bytes of multi-byte UTF-8 characters stay intact.
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        queryCopy = lower;
        if (!lower.empty() && lower[0] >= 'a' && lower[0] <= 'z') lower[0] = static_cast<char>(lower[0] - 'a' + 'A');
        // captionText changes its role here, from window caption to search text, so this has to
        // come after the progress object has been given the caption.
        captionText = lower;
    }
    if (type == 0) kind = ClassifyQuery();
    const auto* header = file(kHeader);
    if (!header) return -1;

    // As UTF-8, the form the names are shown in and the typed query is in.
    auto readNames = [&](const platform::ByteView& rec, bool withFormula) {
        spectra::SetCodePageText(TheEntryHeader.name, rec.cText(56));
        if (withFormula) {
            const std::uint64_t L = rec.size() >= 56 ? rec.u16be(54) : 0;
            spectra::SetCodePageText(TheEntryHeader.formula, rec.cText(58 + L));
        }
    };
    if (scan && type == 2) return 0;
    bool readTheOne = false;
    const bool ok = guarded([&] {
        if (scan) {
            walkHeaderFile([&](const platform::ByteView& rec) {
                // An empty view is the end-of-block call from walkHeaderFile() and holds no name
                // to read, so it has to be handled before readNames(). Stopping here ends the walk
                // but keeps the matches found so far.
                if (rec.empty()) return !progress->step(true);
                readNames(rec, type == 0);
                if (MatchEntry(kind + type)) return appendHit(entryCounter);
                return true;
            });
            return;
        }
        const auto headers = view(kHeader, *header);
        for (unsigned i = static_cast<unsigned>(std::max(start, 0)); i < hitCount; ++i) {
            readNames(headerRecordOf(static_cast<int>(i), headers, 1024), type == 0 || type == 2);
            if (type == 2) {
                readTheOne = true;
                return;
            }
            progress->step(false);
            if (MatchEntry(kind + type)) hits[static_cast<std::size_t>(keptCount++)] = hits[i];
        }
    });
    if (!ok) return -1;
    if (!readTheOne) finishSearch();
    return 0;
}

int HP_LIBRARY::ParsePeakQuery(int upper[4], int lower[4], int basePeak) {
    // Typed bounds are percentages of the base peak; the stored words are 1000·ln(abundance).
    return parsePeakQueries(upper, lower, basePeak, {9211, 1, 9169, &HP_LIBRARY::PercentToWord});
}

// Counts the record's peaks that have a queried mass and an abundance word strictly between its
// bounds. With `required` at 0 any record qualifies. Only the first `required` queries are looked
// at, so the caller must have filled at least that many bounds.
bool HP_LIBRARY::qualifies(const platform::ByteView& rec, int required, const int upper[4], const int lower[4]) const {
    int count = 0;
    for (int k = 0; k < kCondensePeaks; ++k) {
        const int mass = static_cast<int>(rec.u16be(12 + 2ULL * static_cast<unsigned>(k)) & 0x7FF);
        if (mass == 0) break;
        for (int j = 0; j < required; ++j) {
            if (queryValues[j] != mass) continue;
            const int word = static_cast<std::int16_t>(rec.u16be(64 + 2ULL * static_cast<unsigned>(k)));
            if (lower[j] < word && word < upper[j]) ++count;
            break;  // a peak is tested against the first query of its mass only
        }
    }
    return count >= required;
}

int HP_LIBRARY::SearchPeaks(int basePeak, int required) {
    entryCounter = 0;
    keptCount = 0;
    const auto* condense = file(kCondense);
    if (!condense) return 0;
    const auto* header = file(kHeader);
    if (!header) return 0;
    int upper[4], lower[4];
    const int c = ParsePeakQuery(upper, lower, basePeak);
    if (required == 0) required = c;
    // The parser has filled c bounds, so asking for more would read unset ones: 5 with three
    // queries becomes 3. A caller's 0 has already been turned into c, meaning that all the queries
    // must match.
    required = std::clamp(required, 0, c);
    const auto b = view(kCondense, *condense);
    const bool ok = guarded([&] {
        if (hitCount == 0) {
            // Every record of the file: an entry is filed under several masses, so there are more records than entries.
            std::unordered_set<std::int32_t> seen;
            const std::size_t records = b.size() / kCondenseRecord;
            for (std::size_t r = 0; r < records; ++r) {
                const auto rec = b.sub(r * kCondenseRecord, kCondenseRecord);
                if (r % 70 == 69) entryCounter += 70;
                if (!qualifies(rec, required, upper, lower)) continue;
                // The record stores its entry number counted from 1, while hits hold it from 0.
                // The range is checked before the insert, so only valid entries get into `seen`.
                const std::int32_t entry = static_cast<std::int32_t>(rec.u32be(0)) - 1;
                if (entry < 0 || entry >= entryCount || !seen.insert(entry).second) continue;
                if (!appendHit(entry)) break;
            }
            return;
        }
        const auto headers = view(kHeader, *header);
        for (unsigned i = 0; i < hitCount; ++i) {
            const auto head = headerRecordOf(static_cast<int>(i), headers, 292);
            const std::uint32_t n = head.u32be(18);
            if (n == 0) throw BrokenValue(head, 18, "a condensed record number of 0");
            // Narrowing follows the header record to one condensed record per hit, so the copies
            // filed under other masses are not read and no duplicate check is needed.
            if (qualifies(b.sub(static_cast<std::uint64_t>(kCondenseRecord) * (n - 1), kCondenseRecord), required, upper, lower))
                hits[static_cast<std::size_t>(keptCount++)] = hits[i];
        }
    });
    // After a failed read hitCount keeps its old value; the return value is 0 either way.
    if (ok) finishSearch();
    return 0;
}

// cas.ind holds one 4-byte CAS number per entry, in entry order. Matches from it are then checked
// against the number in the header records, and those that disagree are dropped.
void HP_LIBRARY::SearchCasNo(std::uint32_t cas) {
    entryCounter = 0;
    keptCount = 0;
    const auto* casIndex = file(kCasIndex, true);
    if (!casIndex) {
        ResetHitList();
        platform::ui().messageBox("Couldn't open CAS.IND It may not be present in this library", "Library error",
                                  platform::MsgIcon::Warning);
        return;
    }
    const auto b = view(kCasIndex, *casIndex);
    guarded([&] {
        if (hitCount == 0) {
            const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(entryCount, 0)), b.size() / 4));
            for (std::int32_t e = 0; e < n; ++e) {
                entryCounter = e;
                if (b.u32be(4ULL * static_cast<unsigned>(e)) == cas && !appendHit(e)) break;
            }
        } else {
            for (unsigned i = 0; i < hitCount; ++i) {
                const std::int32_t e = hits[i];
                // An entry past the end of the index is dropped quietly; without the has() test
                // the read would throw and end the search.
                if (e >= 0 && b.has(4ULL * static_cast<unsigned>(e), 4) && b.u32be(4ULL * static_cast<unsigned>(e)) == cas)
                    hits[static_cast<std::size_t>(keptCount++)] = e;
            }
        }
        // The index matches have to be published first, since the check below runs over hitCount.
        // If the header file cannot be opened, they stand unchecked.
        finishSearch();
        const auto* header = file(kHeader);
        if (!header) return;
        const auto headers = view(kHeader, *header);
        int kept = 0;
        for (unsigned i = 0; i < hitCount; ++i) {
            TheEntryHeader.casNumber = headerRecordOf(static_cast<int>(i), headers, 1024).u32be(2);
            if (TheEntryHeader.casNumber == cas) hits[static_cast<std::size_t>(kept++)] = hits[i];
        }
        hitCount = static_cast<unsigned>(kept);
    });
}

// ---- spectrum search ----

void HP_LIBRARY::RankSignificantPeaks() {
    const auto s = topPeaksSpectrum();
    bool ended = false;
    for (int i = 0; i < 40; ++i) {
        if (s[static_cast<std::size_t>(i)].abundance == 0) ended = true;
        // Everything from the first zero abundance on is scored as mass 0 and abundance 0, which
        // gives -2 - 2 + 0 = -4.
        const int m = ended ? 0 : s[static_cast<std::size_t>(i)].mass;
        const int a = ended ? 0 : s[static_cast<std::size_t>(i)].abundance;
        significance[i] = Significance(m, a);
    }
    for (int r = 0; r < 10; ++r) {
        int best = 0;
        for (int u = 0; u < 40; ++u)
            if (significance[u] > significance[best]) best = u;
        selectedPeaks[r] = best;
        // A chosen peak falls to 0, which takes it out of the running against positive scores but
        // still beats the -4 of empty places. With few peaks an index can therefore repeat, where
        // otherwise an empty place would be chosen. On a tie the lower index wins.
        significance[best] = 0;
    }
}

// Discards the present hits and builds a new candidate list. The four query texts written on the
// way replace what was typed in the browser query; the screening does not read them and takes its
// masses from selectedPeaks.
void HP_LIBRARY::PreSearch() {
    const int v = platform::leadingInt(TheSearchSettings.minVariation.view());
    keptCount = 0;
    hitCount = 0;
    const auto s = topPeaksSpectrum();
    if (s[0].abundance == 0) return;  // nothing to identify: no candidates
    RankSignificantPeaks();
    for (int q = 0; q < 4; ++q) {
        const SearchPeak& p = s[static_cast<std::size_t>(selectedPeaks[q])];
        const int percent = p.abundance / 100;
        const int lo = std::max(percent - v, 0);
        // Abundances are in hundredths of a percent of the base peak. With v = 10, a peak of mass
        // 43 at 9500 is 95 percent and becomes 43>85<101.
        const int hi = percent + v > 100 ? 101 : percent + v;
        TheBrowserQuery.qdata(q) = platform::cformat("%d>%d<%d", p.mass, lo, hi);
    }
    ScreenCondensedSpectra(6);
}

// Looks through the groups filed under the six most significant masses for records that share
// enough of them. It begins with a strict demand and lowers it by one per pass until something is
// found or one match was enough.
void HP_LIBRARY::ScreenCondensedSpectra(int required) {
    const auto* condense = file(kCondense);
    if (!condense) {
        hitCount = 0;
        return;
    }
    const auto* index = file(kCondenseIndex);
    if (!index) {
        hitCount = 0;
        return;
    }
    const auto s = topPeaksSpectrum();
    for (int q = 0; q < 6; ++q) queryValues[q] = s[static_cast<std::size_t>(selectedPeaks[q])].mass;
    const auto b = view(kCondense, *condense);
    const auto idx = view(kCondenseIndex, *index);
    // Rounding down leaves out a partial record at the end. With r held below this count and the
    // index loop below held to indexMasses, the reads stay within the files, so no guarded() is
    // needed here.
    const std::uint32_t records = static_cast<std::uint32_t>(b.size() / kCondenseRecord);
    const int indexMasses = static_cast<int>(idx.size() / 4);
    // There are six query masses, so a higher demand could not be met by distinct ones.
    required = std::min(required, 6);
    for (;;) {
        // Each pass starts over, since an entry turned down by a stricter pass may qualify now.
        // `seen` is emptied with it and keeps an entry that is filed in several groups from being
        // listed twice.
        keptCount = 0;
        std::unordered_set<std::int32_t> seen;
        for (int q = 0; q < 6 && keptCount < maxHits; ++q) {
            const int m = queryValues[q];
            if (ReadCondenseIndex(m) != 0) continue;  // a mass outside the index has no group
            const std::uint32_t start = static_cast<std::uint32_t>(fileOffset);
            // The group ends where the next filed mass begins, or at the end of the file for the last group.
            std::uint32_t end = records;
            // Zero slots have no group and are skipped. If mass 43 starts at record 200, mass 44
            // holds 0 and mass 45 starts at 260, the group of 43 is records 200 to 259.
            for (int next = m + 1; next <= std::min(1025, indexMasses); ++next) {
                const std::uint32_t v = idx.u32be(4ULL * static_cast<unsigned>(next - 1));
                if (v != 0) {
                    end = v;
                    break;
                }
            }
            std::uint32_t r = start;
            do {
                if (r >= records) {
                    // A group whose very first record is missing gives up the whole screening with
                    // no hits. Running past the end later on merely closes the group.
                    if (r == start) {  // the index points outside the condensed file: a broken library
                        readError(platform::cformat("condensed record %u lies outside %s", start, condenseName.c_str()));
                        hitCount = 0;
                        keptCount = 0;
                        return;
                    }
                    break;
                }
                const auto rec = b.sub(static_cast<std::uint64_t>(r) * kCondenseRecord, kCondenseRecord);
                bytesExamined += kCondenseRecord;
                int count = 0;
                for (int k = 0; k < kCondensePeaks; ++k) {
                    const int mass = static_cast<int>(rec.u16be(12 + 2ULL * static_cast<unsigned>(k)) & 0x7FF);
                    if (mass == 0) break;
                    // Only the first `required` masses are compared: a pass at 4 wants four
                    // matches among the four most significant masses, not among six. A peak counts
                    // once even when a mass is repeated in the queries.
                    for (int j = 0; j < required; ++j)
                        if (queryValues[j] == mass) {
                            ++count;
                            break;
                        }
                }
                if (count >= required) {
                    const std::int32_t entry = static_cast<std::int32_t>(rec.u32be(0)) - 1;
                    if (entry >= 0 && entry < entryCount && seen.insert(entry).second) {
                        // A full list leaves the record loop here, and the keptCount test in the
                        // loop over the masses then ends the pass.
                        if (keptCount >= maxHits || !appendHit(entry)) break;
                    }
                }
                ++r;
            } while (r < end);
        }
        hitCount = static_cast<unsigned>(keptCount);
        if (hitCount > 0 || required < 2) return;
        --required;
    }
}

// Scores candidates by the cosine of the two peak lists, times 100. The library sum takes in its
// unmatched peaks, but the unknown's sum takes matched ones only, so extra library peaks lower the
// score and extra unknown peaks do not. If the unknown has 43 at 10000 and the library adds 71 at
// 5000, the result is 10^10 / sqrt(10^8 * 1.25 * 10^8), about 89.
void HP_LIBRARY::SearchSpectrum() {
    const int threshold = platform::leadingInt(TheSearchSettings.minScore.view());
    const auto s = topPeaksSpectrum();
    const float lowMass = TheSpectrumMassRange.Lower;
    int count = 0;
    MS_PEAK buffer[30] = {};
    // hits must stay as they are during the loop, because ReadEntrySpectrum() looks up candidate k
    // there; results are collected as pairs.
    const unsigned candidates = hitCount;
    for (unsigned k = 0; k < candidates; ++k) {
        if (ReadEntrySpectrum(static_cast<int>(k), buffer) != 0) continue;
        double cross = 0, unknown = 0, library = 0;
        for (int t = 0; t < kCondensePeaks; ++t) {
            const float M = buffer[t].Mass;
            // A mass of 3 or less ends the list, which covers the mass-0 peak that
            // decodeCondensed() puts after the last one.
            if (!(M > 3.0f)) break;
            // Library peaks below the unknown's mass range are left out of the sums, so an entry
            // does not lose score for them.
            if (M < lowMass) continue;
            const double A = buffer[t].Abundance;
            bool found = false;
            for (int j = 0; j < kCondensePeaks && s[static_cast<std::size_t>(j)].abundance != 0; ++j) {
                if (static_cast<float>(s[static_cast<std::size_t>(j)].mass) == M) {
                    const double a = s[static_cast<std::size_t>(j)].abundance;
                    cross += a * A;
                    unknown += a * a;
                    found = true;
                    break;
                }
            }
            library += A * A;
            (void)found;
        }
        const double product = unknown * library;
        // The product is 0 when no peak matched, and the test avoids dividing by it. Such a
        // candidate scores 0 and is still kept when the threshold is 0 or less.
        const double score = product == 0 ? 0 : 100.0 * cross / std::sqrt(product);
        if (score < threshold) continue;
        keepPair(count, {hits[k], static_cast<std::int32_t>(score)});
    }
    hitCount = static_cast<unsigned>(count);
    SortHits();
}

// The same cosine with the roles exchanged: the unknown's sum takes in its unmatched peaks, and
// the library's sum takes matched ones only. An unknown with 43 at 10000 and 58 at 5000, against
// an entry holding just 43 at 10000, scores about 89 here but 100 in SearchSpectrum().
void HP_LIBRARY::SearchSpectrumByPercentPeaks() {
    const int threshold = platform::leadingInt(TheSearchSettings.PercentPeaks.view());
    const auto s = topPeaksSpectrum();
    int count = 0;
    MS_PEAK buffer[30] = {};
    const unsigned oldCount = hitCount;
    // Scoring stops once kPairCount pairs are filled, so later candidates are not looked at even
    // if they would score higher.
    for (unsigned k = 0; k < oldCount && count < kPairCount; ++k) {
        if (ReadEntrySpectrum(static_cast<int>(k), buffer) != 0) continue;
        double cross = 0, unknown = 0, library = 0;
        for (int j = 0; j < kCondensePeaks && s[static_cast<std::size_t>(j)].abundance > 3; ++j) {
            const double a = s[static_cast<std::size_t>(j)].abundance;
            unknown += a * a;
            for (int t = 0; t < kCondensePeaks && buffer[t].Mass != 0; ++t) {
                if (buffer[t].Mass == static_cast<float>(s[static_cast<std::size_t>(j)].mass)) {
                    cross += a * buffer[t].Abundance;
                    library += buffer[t].Abundance * buffer[t].Abundance;
                    break;
                }
            }
        }
        const double product = unknown * library;
        const double score = product == 0 ? 0 : 100.0 * cross / std::sqrt(product);
        // The threshold is tested before the fraction is cut off, so 59.9 fails a threshold of 60,
        // while 89.4 is stored as 89.
        if (score >= threshold) pairs[count++] = {hits[k], static_cast<std::int32_t>(score)};
    }
    for (unsigned i = static_cast<unsigned>(count); i < oldCount && i < hits.size(); ++i) hits[i] = 0;
    hitCount = static_cast<unsigned>(count);
    SortHits();
}
