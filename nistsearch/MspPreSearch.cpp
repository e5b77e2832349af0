// The pre-search: the candidates of a spectrum, from the masses each entry is filed under.
//
// An entry is a candidate when it is filed under two or more of the query's kQueryPeaks most
// abundant masses. Candidates are ranked by the weight of the query's masses they are filed under
// (each mass weighing what it weighs in the scores, its mass x the square root of its abundance),
// and the best that fit the hit list are kept, equals by id. When even the candidates filed under
// the heaviest masses do not all fit, they are ranked again by the query's next masses, and so on;
// only when the query has no masses left to tell them apart is the overflow reported.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/Simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using msp::ScaledPeak;
using msp::Unknown;

namespace {

constexpr std::size_t kMaskMasses = 8;  // the query's masses one mask byte tells
static_assert(MspFolderEngine::kQueryPeaks == static_cast<int>(kMaskMasses) && MspFolderEngine::kIndexedPeaks == 16);

// Bit j set when an entry's sixteen filed masses (0 after the last) hold masses[j]; `k` (at most 8)
// masses, all different and 1-65535.
std::uint8_t maskOf(const std::uint16_t* keys, const std::uint16_t* masses, std::size_t k) {
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 8));
    unsigned bits = 0;
    for (std::size_t j = 0; j < k; ++j) {
        const __m128i m = _mm_set1_epi16(static_cast<short>(masses[j]));
        bits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(low, m), _mm_cmpeq_epi16(high, m))) != 0) << j;
    }
    return static_cast<std::uint8_t>(bits);
#else
    unsigned bits = 0;
    for (std::size_t j = 0; j < k; ++j)
        for (int t = 0; t < 16; ++t) bits |= static_cast<unsigned>(keys[t] == masses[j]) << j;
    return static_cast<std::uint8_t>(bits);
#endif
}

// maskOf for each of `n` entries in a row, into `out`; a mask of fewer than `need` masses is 0,
// the others are counted in `found`. Most entries share none of the masses: one comparison with all
// of them at once settles those.
void sharedMasks(const std::uint16_t* keys, std::size_t n, const std::uint16_t* masses, std::size_t k, unsigned need, std::uint8_t* out,
                 std::size_t* found) {
#if defined(__SSE2__)
    __m128i m[kMaskMasses];
    for (std::size_t j = 0; j < k; ++j) m[j] = _mm_set1_epi16(static_cast<short>(masses[j]));
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 8));
        __m128i any = _mm_setzero_si128();
        for (std::size_t j = 0; j < k; ++j) any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi16(low, m[j]), _mm_cmpeq_epi16(high, m[j])));
        out[i] = 0;
        if (_mm_movemask_epi8(any) == 0) continue;
        const std::uint8_t bits = maskOf(keys, masses, k);
        if (static_cast<unsigned>(std::popcount(static_cast<unsigned>(bits))) < need) continue;
        out[i] = bits;
        ++found[bits];
    }
#else
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        const std::uint8_t bits = maskOf(keys, masses, k);
        out[i] = static_cast<unsigned>(std::popcount(static_cast<unsigned>(bits))) < need ? 0 : bits;
        if (out[i]) ++found[bits];
    }
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) void sharedMasksAvx2(const std::uint16_t* keys, std::size_t n, const std::uint16_t* masses, std::size_t k,
                                                            unsigned need, std::uint8_t* out, std::size_t* found) {
    __m256i m[kMaskMasses];
    for (std::size_t j = 0; j < k; ++j) m[j] = _mm256_set1_epi16(static_cast<short>(masses[j]));
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
        __m256i any = _mm256_setzero_si256();
        for (std::size_t j = 0; j < k; ++j) any = _mm256_or_si256(any, _mm256_cmpeq_epi16(v, m[j]));
        out[i] = 0;
        if (_mm256_testz_si256(any, any)) continue;
        unsigned bits = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const __m256i c = _mm256_cmpeq_epi16(v, m[j]);
            bits |= static_cast<unsigned>(!_mm256_testz_si256(c, c)) << j;
        }
        if (static_cast<unsigned>(std::popcount(bits)) < need) continue;
        out[i] = static_cast<std::uint8_t>(bits);
        ++found[bits];
    }
}
#endif

// fn(i) for each i below `n` where bytes[i] is not 0, in order; runs of 0 passed sixteen at a time.
template <typename Fn>
void forEachNonZero(const std::uint8_t* bytes, std::size_t n, Fn&& fn) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        for (unsigned set = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & 0xFFFFu; set; set &= set - 1)
            fn(i + static_cast<std::size_t>(std::countr_zero(set)));
    }
#endif
    for (; i < n; ++i)
        if (bytes[i] != 0) fn(i);
}

// The masks that occur (count above 0) in ranks of equal weight, heaviest first: rank[mask] is the
// place of the mask's group; the groups' counts in `counts`.
struct Ranking {
    std::array<int, 256> rank;
    std::vector<std::size_t> counts;
};
Ranking rankMasks(const std::array<std::size_t, 256>& found, const double* weights, std::size_t k) {
    std::array<double, 256> weightOf{};
    std::vector<int> masks;
    for (unsigned m = 0; m < 256; ++m) {
        for (std::size_t j = 0; j < k; ++j)
            if (m >> j & 1) weightOf[m] += weights[j];
        if (found[m] > 0) masks.push_back(static_cast<int>(m));
    }
    std::stable_sort(masks.begin(), masks.end(), [&](int a, int b) { return weightOf[static_cast<std::size_t>(a)] > weightOf[static_cast<std::size_t>(b)]; });
    Ranking r;
    r.rank.fill(-1);
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const auto m = static_cast<std::size_t>(masks[i]);
        if (i == 0 || weightOf[m] != weightOf[static_cast<std::size_t>(masks[i - 1])]) r.counts.push_back(0);
        r.rank[m] = static_cast<int>(r.counts.size() - 1);
        r.counts.back() += found[m];
    }
    return r;
}

// How many of the groups fit in `room`, whole, from the first.
std::size_t groupsThatFit(const std::vector<std::size_t>& counts, std::size_t room, std::size_t& taken) {
    std::size_t g = 0;
    taken = 0;
    while (g < counts.size() && taken + counts[g] <= room) taken += counts[g++];
    return g;
}

}  // namespace

void MspFolderEngine::preSearch(NistSearchRequest& q) {
    NistHitList* h = q.hitList;
    if (!q.spectrum || !h || (h->capacity > 0 && !h->entryIds)) {
        q.resultCode = kBadRequest;
        return;
    }
    const NistSearchOptions defaults{'I', 1, 0, 1, -1, 1, 0};
    const NistSearchOptions& o = q.options ? *q.options : defaults;
    Unknown u = msp::unknownOf(*q.spectrum);
    // The query's masses, most abundant first (the lower mass first among equals).
    std::vector<ScaledPeak> usable;
    for (const auto& p : u.peaks)
        if (p.mass >= o.minMass && (o.maxMass <= 0 || p.mass <= o.maxMass) && p.abundance >= o.minAbundance) usable.push_back(p);
    std::sort(usable.begin(), usable.end(),
              [](const ScaledPeak& a, const ScaledPeak& b) { return a.abundance != b.abundance ? a.abundance > b.abundance : a.mass < b.mass; });
    const std::size_t k = std::min<std::size_t>(usable.size(), o.searchMode == 'Q' ? kMaskMasses / 2 : kMaskMasses);
    const auto massesFrom = [&](std::size_t first, std::size_t n, std::uint16_t* masses, double* weights) {
        for (std::size_t j = 0; j < n; ++j) {
            masses[j] = static_cast<std::uint16_t>(usable[first + j].mass);
            weights[j] = msp::peakWeight(usable[first + j].mass, usable[first + j].abundance);
        }
    };

    // Per entry of the libraries searched, which of the k masses it is filed under, a segment a job
    // on the kept threads; those filed under fewer than two (or k) of them are no candidates.
    std::vector<std::uint8_t>& shared = m_shared;
    shared.resize(m_entryCount);  // every byte is written below
    const unsigned need = static_cast<unsigned>(std::min<std::size_t>(k, 2));
    std::uint16_t masses[kMaskMasses] = {};
    double weights[kMaskMasses] = {};
    massesFrom(0, k, masses, weights);
#if defined(__x86_64__)
    static const auto maskShared = platform::avx2Wanted() ? sharedMasksAvx2 : sharedMasks;
#else
    constexpr auto maskShared = sharedMasks;
#endif
    std::vector<std::array<std::size_t, 256>> foundBy(jobSlots());  // a thread's counts of each mask
    forEachJob(m_segments.size(), [&](std::size_t si, std::size_t slot) {
        const Segment& segment = m_segments[si];
        const std::size_t n = segment.keys.size() / kIndexedPeaks;
        std::uint8_t* out = shared.data() + segment.firstEntry;
        if (need == 0 || !searchedType(m_libraries[segment.library].type, q)) std::fill_n(out, n, std::uint8_t{0});
        else maskShared(segment.keys.data(), n, masses, k, need, out, foundBy[slot].data());
    });
    std::array<std::size_t, 256> found{};
    for (const auto& f : foundBy)
        for (std::size_t m = 0; m < 256; ++m) found[m] += f[m];

    // The heaviest groups that fit whole, each in the order of the ids, then the group the list
    // ends in: a segment's candidates a job, joined in the order of the segments.
    const std::size_t room = static_cast<std::size_t>(std::max(0, h->capacity));
    const Ranking ranking = rankMasks(found, weights, k);
    std::size_t taken = 0;
    const std::size_t whole = groupsThatFit(ranking.counts, room, taken);
    const std::size_t fill = whole > 0 ? room - taken : static_cast<std::size_t>(-1);  // of the group the list ends in
    struct Found {
        std::vector<std::pair<std::uint32_t, std::int32_t>> kept;  // group, id
        std::vector<std::int32_t> boundary;
    };
    std::vector<Found> bySegment(m_segments.size());
    forEachJob(m_segments.size(), [&](std::size_t si, std::size_t) {
        const Segment& segment = m_segments[si];
        const std::size_t from = segment.firstEntry;
        Found& f = bySegment[si];
        forEachNonZero(shared.data() + from, segment.keys.size() / kIndexedPeaks, [&](std::size_t i) {
            const int g = ranking.rank[shared[from + i]];
            const auto id = static_cast<std::int32_t>(from + i + 1);
            if (g < 0) return;
            if (static_cast<std::size_t>(g) < whole) f.kept.emplace_back(static_cast<std::uint32_t>(g), id);
            else if (static_cast<std::size_t>(g) == whole && f.boundary.size() < fill) f.boundary.push_back(id);
        });
    });
    std::vector<std::size_t> place(whole);
    for (std::size_t g = 0, at = 0; g < whole; ++g) {
        place[g] = at;
        at += ranking.counts[g];
    }
    std::vector<std::int32_t> ids(taken), boundary;
    for (const Found& f : bySegment) {
        for (const auto& [g, id] : f.kept) ids[place[g]++] = id;
        boundary.insert(boundary.end(), f.boundary.begin(), f.boundary.end());
    }
    // The list ends inside a group below the best: the best are all kept, and the rest of the
    // group, all alike to the query, fills the list by id. Only when even the best group does not
    // fit are its candidates ranked again by the query's next masses, and only when those run out
    // with the list still ending among equals is the overflow reported (or when there is no room).
    bool overflow = room == 0 && !boundary.empty();
    if (whole > 0 && boundary.size() > room - ids.size()) boundary.resize(room - ids.size());
    for (std::size_t next = k;;) {
        if (ids.size() == room) boundary.clear();
        if (boundary.size() <= room - ids.size()) break;
        if (next >= usable.size()) {
            // Nothing left to rank them by: the lowest ids fill the list.
            boundary.resize(room - ids.size());
            overflow = true;
            break;
        }
        const std::size_t kk = std::min(kMaskMasses, usable.size() - next);
        massesFrom(next, kk, masses, weights);
        next += kk;
        std::vector<std::uint8_t> masks(boundary.size());
        std::array<std::size_t, 256> again{};
        for (std::size_t i = 0; i < boundary.size(); ++i) ++again[masks[i] = maskOf(keysOf(static_cast<std::size_t>(boundary[i] - 1)), masses, kk)];
        const Ranking r = rankMasks(again, weights, kk);
        std::size_t more = 0;
        const std::size_t fit = groupsThatFit(r.counts, room - ids.size(), more);
        std::vector<std::vector<std::int32_t>> groups(fit);
        std::vector<std::int32_t> still;
        for (std::size_t i = 0; i < boundary.size(); ++i) {
            const auto g = static_cast<std::size_t>(r.rank[masks[i]]);
            if (g < fit) groups[g].push_back(boundary[i]);
            else if (g == fit) still.push_back(boundary[i]);
        }
        for (const auto& g : groups) ids.insert(ids.end(), g.begin(), g.end());
        boundary = std::move(still);
    }
    ids.insert(ids.end(), boundary.begin(), boundary.end());

    std::copy(ids.begin(), ids.end(), h->entryIds);
    h->count = static_cast<std::int32_t>(ids.size());
    q.resultCode = overflow ? kNistTooManyHits : 0;
    m_candidates = std::move(ids);
}
