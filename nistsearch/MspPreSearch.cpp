// The pre-search: the candidates of a spectrum, from the masses each entry is filed under.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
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
// For each of `n` entries (sixteen filed masses each, 0 after the last) how many of the query's `k`
// masses (1-65535, all different) it is filed under, into `out`: its sixteen compared with each of
// them at once (an entry's masses differ too, so each match is one of the query's).
void sharedMasses(const std::uint16_t* keys, std::size_t n, const std::uint16_t* masses, std::size_t k, std::uint8_t* out) {
#if defined(__SSE2__)
    __m128i m[8];
    for (std::size_t j = 0; j < k; ++j) m[j] = _mm_set1_epi16(static_cast<short>(masses[j]));
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 8));
        __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
        for (std::size_t j = 0; j < k; ++j) {
            a = _mm_or_si128(a, _mm_cmpeq_epi16(low, m[j]));
            b = _mm_or_si128(b, _mm_cmpeq_epi16(high, m[j]));
        }
        // A byte of 1 for each match, summed.
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(1)), _mm_setzero_si128());
        out[i] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#else
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        unsigned c = 0;
        for (int t = 0; t < 16; ++t)
            for (std::size_t j = 0; j < k; ++j) c += keys[t] == masses[j];
        out[i] = static_cast<std::uint8_t>(c);
    }
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) void sharedMassesAvx2(const std::uint16_t* keys, std::size_t n, const std::uint16_t* masses, std::size_t k,
                                                              std::uint8_t* out) {
    __m256i m[8];
    for (std::size_t j = 0; j < k; ++j) m[j] = _mm256_set1_epi16(static_cast<short>(masses[j]));
    for (std::size_t i = 0; i < n; ++i, keys += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
        __m256i a = _mm256_setzero_si256();
        for (std::size_t j = 0; j < k; ++j) a = _mm256_or_si256(a, _mm256_cmpeq_epi16(v, m[j]));
        out[i] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(a))) / 2);  // two bits a match
    }
}
#endif

// Counts of `n` entries below `need` (1-8) made 0; the others counted by their value in `counted`.
void keepAtLeast(std::uint8_t* counts, std::size_t n, unsigned need, std::size_t* counted) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(static_cast<char>(need - 1));
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i));
        v = _mm_and_si128(v, _mm_cmpgt_epi8(v, below));  // counts run 0-8
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + i), v);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF) continue;
        for (unsigned c = need; c <= static_cast<unsigned>(MspFolderEngine::kQueryPeaks); ++c)
            counted[c] += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))))));
    }
#endif
    for (; i < n; ++i) {
        if (counts[i] < need) counts[i] = 0;
        else ++counted[counts[i]];
    }
}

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

}  // namespace

void MspFolderEngine::preSearch(NistSearchRequest& q) {
    if (!q.spectrum || !q.hitList) {
        q.resultCode = kBadRequest;
        return;
    }
    const NistSearchOptions defaults{'I', 1, 0, 1, -1, 1, 0};
    const NistSearchOptions& o = q.options ? *q.options : defaults;
    Unknown u = msp::unknownOf(*q.spectrum);
    std::vector<ScaledPeak> usable;
    for (const auto& p : u.peaks)
        if (p.mass >= o.minMass && (o.maxMass <= 0 || p.mass <= o.maxMass) && p.abundance >= o.minAbundance) usable.push_back(p);
    const std::size_t k = std::min<std::size_t>(usable.size(), o.searchMode == 'Q' ? kQueryPeaks / 2 : kQueryPeaks);
    std::partial_sort(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(k), usable.end(),
                      [](const ScaledPeak& a, const ScaledPeak& b) { return a.abundance != b.abundance ? a.abundance > b.abundance : a.mass < b.mass; });
    // Per entry the query's masses it is filed under, one pass over the entries of the libraries
    // searched, a segment at a time.
    std::vector<std::uint8_t>& shared = m_shared;
    shared.assign(m_entries.size(), 0);
    // The candidates by shared masses, most first, then by id: counted per number of masses, then
    // placed in the order of their positions. Those that do not count keep 0.
    const unsigned need = static_cast<unsigned>(std::min<std::size_t>(k, 2));
    std::size_t counted[kQueryPeaks + 2] = {};
    static_assert(kIndexedPeaks == 16 && kQueryPeaks <= 8);
    std::uint16_t masses[kQueryPeaks] = {};
    for (std::size_t j = 0; j < k; ++j) masses[j] = static_cast<std::uint16_t>(usable[j].mass);
#if defined(__x86_64__)
    static const auto countShared = platform::avx2Wanted() ? sharedMassesAvx2 : sharedMasses;
#else
    constexpr auto countShared = sharedMasses;
#endif
    for (const Segment& segment : m_segments) {
        if (need == 0 || !searchedType(m_libraries[segment.library].type, q)) continue;
        const std::size_t from = segment.firstEntry, n = segment.keys.size() / kIndexedPeaks;
        countShared(segment.keys.data(), n, masses, k, shared.data() + from);
        keepAtLeast(shared.data() + from, n, need, counted);
    }
    std::size_t place[kQueryPeaks + 2] = {};
    std::size_t total = 0;
    for (std::size_t c = kQueryPeaks + 1; c-- > 1;) {
        place[c] = total;
        total += counted[c];
    }
    std::vector<std::int32_t> ids(total);
    forEachNonZero(shared.data(), shared.size(), [&](std::size_t e) { ids[place[shared[e]]++] = static_cast<std::int32_t>(e + 1); });
    answerIds(q, ids);
    const std::size_t kept = q.hitList && q.hitList->capacity > 0 ? std::min<std::size_t>(ids.size(), static_cast<std::size_t>(q.hitList->capacity)) : 0;
    m_candidates.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(kept));
}
