/*
 * Holds the query, spectrum and entry records that all libraries share as globals, and the search
 * steps that do not depend on a file format. Hits reach the list in two ways. Unscored entries go
 * through appendHit, which grows the list as needed and counts them in keptCount. Scored
 * candidates gather in pairs through keepPair, and SortHits then ranks the first hitCount of them
 * into hits and scores, so hitCount has to be set before it runs. parsePeakQueries and
 * matchFormula turn the user's query into bounds and match results.
 */
#include "spectra/LIBRARY.h"

#include <algorithm>
#include <new>

#include "platform/Text.h"
#include "platform/Ui.h"

// Filled from the front; topPeaksSpectrum takes the first zero abundance as the end of the list.
std::array<SearchPeak, kSearchSpectrumSize> TheSearchSpectrum{};
LibEntryHeader TheEntryHeader;
BrowserQuery TheBrowserQuery;
SearchSettings TheSearchSettings;

void LibEntryHeader::clearForNoHits() {
    casNumber = 0;
    molWeight = 0;
    maxAbundance = 0;
    auxValue1 = auxValue2 = 0;
    auxValue3 = 0;
    peakCount = 0;
    std::fill(std::begin(reserved), std::end(reserved), 0);
    entryNumber = 0;
    score = 0;
    casText.clear();
    companyId.clear();
    formula.clear();
    name.clear();
    info.clear();
    libraryName.clear();
}

// Returns a reference into the query, so a caller can write through it; every k other than 0, 1
// and 2 gives Qdata3.
platform::FixedText<128>& BrowserQuery::qdata(int k) {
    switch (k) {
        case 0: return Qdata0;
        case 1: return Qdata1;
        case 2: return Qdata2;
        default: return Qdata3;
    }
}

void ResetSearchRecords() {
    TheSearchSpectrum.fill({});
    TheEntryHeader = LibEntryHeader{};
    TheBrowserQuery = BrowserQuery{};
    TheSearchSettings = SearchSettings{};
}

// An allocation failure is caught here so that construction still completes; errorFlag must be
// checked before the buffers are used, as either may be null.
LIBRARY::LIBRARY() {
    try {
        bufferA = std::make_unique<std::uint8_t[]>(kBufferSize);
        bufferB = std::make_unique<std::uint8_t[]>(kBufferSize);
    } catch (const std::bad_alloc&) {
        errorFlag = 1;  // the set discards a library that could not get its buffers
    }
}

LIBRARY::~LIBRARY() = default;

// Zeroes just the used front of the list. A list of up to 1024 slots is kept for reuse, while a
// larger one is freed and its capacity set to 0, which makes the next append allocate again.
void LIBRARY::ResetHitList() {
    if (hits.empty()) return;
    std::fill(hits.begin(), hits.begin() + std::min<std::size_t>(hitCount, hits.size()), 0);
    hitCount = 0;
    if (hitCapacity > 1024) {
        hits.clear();
        hits.shrink_to_fit();
        hitCapacity = 0;
    }
}

// Returns 0, or -1 when memory runs out, with the old list and hitCapacity unchanged. An empty
// list grows to 1024 slots; one of 1024 with hitCount 1024 grows to 3072.
int LIBRARY::GrowHitList() {
    const std::size_t newCapacity = static_cast<std::size_t>(hitCapacity) + hitCount + 1024;
    try {
        hits.resize(newCapacity, 0);
    } catch (const std::bad_alloc&) {
        platform::ui().messageBox("Mem Allocation Error ", "MEM Error", platform::MsgIcon::Warning);
        return -1;
    }
    // resize zeroes only the slots it adds, so old slots beyond keptCount are cleared here too.
    std::fill(hits.begin() + std::min<std::size_t>(static_cast<std::size_t>(std::max(keptCount, 0)), newCapacity),
              hits.end(), 0);
    hitCapacity = static_cast<unsigned>(newCapacity);
    return 0;
}

// A selection sort that uses up its input: the pairs keep their entry numbers but lose their
// scores, so the ranking cannot be repeated from them.
void LIBRARY::SortHits() {
    const unsigned n = std::min<unsigned>(hitCount, kPairCount);
    if (hits.size() < n) {
        hits.resize(std::max<std::size_t>(n, 1024), 0);
        hitCapacity = static_cast<unsigned>(hits.size());
    }
    // Needed besides the zeroed score, because a used pair would otherwise tie with candidates
    // that really scored 0 and be picked again.
    bool taken[kPairCount] = {};
    for (unsigned i = 0; i < n; ++i) {
        int best = -1;
        for (unsigned j = 0; j < n; ++j) {
            if (taken[j]) continue;
            // Among equal scores the later pair wins.
            if (best < 0 || static_cast<unsigned>(pairs[j].score) >= static_cast<unsigned>(pairs[best].score)) best = static_cast<int>(j);
        }
        hits[i] = pairs[best].entryNumber;
        scores[i] = pairs[best].score;
        taken[best] = true;
        pairs[best].score = 0;
    }
}

// False means the list could not grow and the entry was not added. Only keptCount advances;
// hitCount is left to the caller.
bool LIBRARY::appendHit(std::int32_t entry) {
    if (static_cast<unsigned>(keptCount) >= hitCapacity && GrowHitList() != 0) return false;
    hits[static_cast<std::size_t>(keptCount++)] = entry;
    return true;
}

// A linear scan of the kept entries only, so the zeroed spare slots behind them never count as a
// match.
bool LIBRARY::hitListContains(std::int32_t entry) const {
    const auto end = hits.begin() + std::min<std::size_t>(static_cast<std::size_t>(std::max(keptCount, 0)), hits.size());
    return std::find(hits.begin(), end, entry) != end;
}

// Works on a copy, so the shared spectrum keeps its form.
std::array<SearchPeak, kSearchSpectrumSize> LIBRARY::topPeaksSpectrum() {
    std::array<SearchPeak, kSearchSpectrumSize> s = TheSearchSpectrum;
    std::size_t n = 0;
    int largest = 0;
    while (n < s.size() && s[n].abundance != 0) largest = std::max(largest, s[n++].abundance);
    // The full form (built while a NIST library is open) has its largest peak at 999, the top-peaks form
    // at 10000: bring the full form into decreasing abundance scaled to 10000.
    if (n == 0 || largest > 999) return s;
    // Stable, so peaks of equal abundance stay in their original order.
    std::stable_sort(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const SearchPeak& a, const SearchPeak& b) { return a.abundance > b.abundance; });
    // With a largest peak of 999, an abundance of 500 becomes 5000000 / 999 = 5005.
    for (std::size_t i = 0; i < n; ++i)
        s[i].abundance = std::max(1, static_cast<int>(static_cast<long long>(s[i].abundance) * 10000 / largest));
    return s;
}

// Expects count below kPairCount and leaves it so: the pair that fills the array triggers a cut to
// the best half. The costly selection therefore runs only once per half array of new pairs. Among
// equal scores the earlier pair survives.
void LIBRARY::keepPair(int& count, LibraryHit pair) {
    pairs[count++] = pair;
    if (count < kPairCount) return;
    // Keep the best half: repeatedly the first pair with the highest score above 0.
    constexpr int kKept = kPairCount / 2;
    LibraryHit best[kKept];
    bool used[kPairCount] = {};
    for (int round = 0; round < kKept; ++round) {
        int pick = -1;
        for (int p = 0; p < kPairCount; ++p)
            if (!used[p] && pairs[p].score > 0 && (pick < 0 || pairs[p].score > pairs[pick].score)) pick = p;
        if (pick < 0)  // only zero scores are left (a threshold of 0): take them in order
            for (int p = 0; p < kPairCount && pick < 0; ++p)
                if (!used[p]) pick = p;
        best[round] = pairs[pick];
        used[pick] = true;
    }
    // The winners are collected in best first, since writing them straight into pairs could
    // overwrite candidates not yet chosen.
    std::copy(std::begin(best), std::end(best), pairs);
    count = kKept;
}

// Makes the list hold a single entry, numbered one below the argument, and returns that number, or
// -1 if no list could be allocated.
int LIBRARY::selectOneEntry(int entryPlusOne) {
    if (!hasHitList()) {
        keptCount = 0;
        if (GrowHitList() != 0) return -1;
    }
    hits[0] = entryPlusOne - 1;
    hitCount = 1;
    return hits[0];
}

// Kind 3 compares letters and ignores digits, kind 4 wants the exact text and kind 5 a substring;
// other kinds never match. For kind 3, letters is the number of letters to be found: with query
// "C6H6" and letters 2, "C2H4" matches, while "CH4O" fails at its third letter.
int LIBRARY::matchFormula(int kind, std::string_view formula, std::string_view query, int letters) {
    switch (kind) {
        case 3: {
            int counted = 0;
            for (char c : formula) {
                const auto u = static_cast<unsigned char>(c);
                if (u < 65 || u > 127) continue;
                if (++counted > letters) return 0;
                if (query.find(c) == std::string_view::npos) return 0;
            }
            // Reaching here means every letter of the formula occurs in the query; with fewer
            // letters than asked for, only identical text still matches.
            if (counted == letters) return 1;
            return query == formula;
        }
        case 4: return query == formula;
        case 5: return formula.find(query) != std::string_view::npos;
        default: return 0;
    }
}

// Returns how many queries were filled in. Those with a leading number of 0 are skipped and the
// rest packed to the front, so slot c may come from a later field: if only Qdata1 holds
// "91>50<80", slot 0 gets value 91, with bounds 50 and 80 before any fromPercent conversion.
int LIBRARY::parsePeakQueries(int upper[4], int lower[4], int basePeak, const PeakQueryScale& scale) {
    auto bound = [&](std::string_view text, bool isUpper) {
        const int percent = platform::leadingInt(text);
        return scale.fromPercent ? scale.fromPercent(percent, isUpper) : percent;
    };
    int c = 0;
    for (int k = 0; k < 4; ++k) {
        upper[k] = scale.top;
        if (basePeak) {
            // A base peak search uses slot 0 alone; lower[1] to lower[3] are not written, so only
            // the returned count of slots may be read.
            if (k == 0) {
                queryValues[0] = platform::leadingInt(TheBrowserQuery.BPeak.view());
                lower[0] = scale.basePeakLower;
                c = 1;
            }
            continue;
        }
        // Cannot disturb a query already stored, because c never exceeds k.
        lower[k] = scale.bottom;
        const std::string_view q = TheBrowserQuery.qdata(k).view();
        const int m = platform::leadingInt(q);
        if (m == 0) continue;
        queryValues[c] = m;
        upper[c] = scale.top;
        lower[c] = scale.bottom;
        if (const std::size_t lt = q.find('<'); lt != std::string_view::npos) upper[c] = bound(q.substr(lt + 1), true);
        if (const std::size_t gt = q.find('>'); gt != std::string_view::npos) lower[c] = bound(q.substr(gt + 1), false);
        ++c;
    }
    return c;
}
