#include <bit>
#include <cstddef>

#include "nistsearch/MspPeaks.h"
#include "platform/Simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace msp {

namespace {
#if defined(__x86_64__)
// For V vectors of eight peaks (the last ending at peak `last` + 7, over some of the one before), a
// bit for each peak of `abundance` or more.
template <std::size_t V>
__attribute__((target("avx2"))) inline std::uint64_t bitsAtLeast(const __m256i* words, unsigned last, std::int32_t abundance) {
    const __m256i below = _mm256_set1_epi32(abundance * 65536 - 1);
    std::uint64_t all = 0;
    for (std::size_t g = 0; g < V; ++g) {
        const auto lanes = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(words[g], below)))));
        all |= lanes << (g + 1 < V ? 8 * g : last);
    }
    return all;
}

// The sixteen (kFiledMasses) masses fileUnderTopMasses files an entry of 17-64 peaks under, in mass
// order: the sixteenth largest abundance A found two bits at a time from masks of all the peaks at
// once (three independent counts a step), then the peaks above A and the lowest masses at A.
// V: vectors of eight peaks, the last ending at the last peak, over some of the one before.
template <std::size_t V>
__attribute__((target("avx2,popcnt"))) void topSixteenAvx2(const IndexedPeak* peaks, std::size_t count, std::uint16_t* chosen) {
    static_assert(sizeof(IndexedPeak) == 4 && offsetof(IndexedPeak, mass) == 0 && offsetof(IndexedPeak, abundance) == 2);
    constexpr int kChosen = 16;
    __m256i words[V];  // a peak a 32-bit lane, its abundance in the high half
    for (std::size_t g = 0; g + 1 < V; ++g) words[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(peaks + 8 * g));
    const auto last = static_cast<unsigned>(count - 8);
    words[V - 1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(peaks + last));
    std::int32_t a = 0;  // peaks of a or more: 16 at least; of a + 4 * step: fewer
    for (std::int32_t step = 256; step > 0; step /= 4) {
        const int k1 = std::popcount(bitsAtLeast<V>(words, last, a + step));
        const int k2 = std::popcount(bitsAtLeast<V>(words, last, a + 2 * step));
        const int k3 = std::popcount(bitsAtLeast<V>(words, last, a + 3 * step));
        a += step * ((k1 >= kChosen) + (k2 >= kChosen) + (k3 >= kChosen));
    }
    std::uint64_t take = bitsAtLeast<V>(words, last, a + 1);
    std::uint64_t ties = bitsAtLeast<V>(words, last, a) & ~take;
    for (int left = kChosen - std::popcount(take); left > 0; --left) {
        take |= ties & (~ties + 1);
        ties &= ties - 1;
    }
    for (int j = 0; j < kChosen; ++j) {
        chosen[j] = peaks[std::countr_zero(take)].mass;
        take &= take - 1;
    }
}

void topSixteenAvx2(const IndexedPeak* peaks, std::size_t count, std::uint16_t* chosen) {
    switch ((count + 7) / 8) {
    case 3: return topSixteenAvx2<3>(peaks, count, chosen);
    case 4: return topSixteenAvx2<4>(peaks, count, chosen);
    case 5: return topSixteenAvx2<5>(peaks, count, chosen);
    case 6: return topSixteenAvx2<6>(peaks, count, chosen);
    case 7: return topSixteenAvx2<7>(peaks, count, chosen);
    default: return topSixteenAvx2<8>(peaks, count, chosen);
    }
}
#endif
}  // namespace

// An entry is filed under its kFiledMasses most abundant masses (ties: the lower mass): those
// above the abundance A that kFiledMasses or more reach but fewer pass, then the lowest masses at A.
// Abundances run 1-999 here.
void fileUnderTopMasses(const IndexedPeak* peaks, std::size_t count, std::vector<std::uint16_t>& keys) {
    static_assert(kFiledMasses == 16);  // topSixteenAvx2
#if defined(__x86_64__)
    static const bool avx2 = platform::avx2Wanted();
#else
    constexpr bool avx2 = false;
#endif
    std::uint16_t chosen[kFiledMasses + 1] = {};  // one spare for the write past the last taken
    std::size_t n = 0;
    if (count <= static_cast<std::size_t>(kFiledMasses)) {
        for (std::size_t k = 0; k < count; ++k) chosen[n++] = peaks[k].mass;
    } else if (avx2 && count <= 64) {
#if defined(__x86_64__)
        topSixteenAvx2(peaks, count, chosen);
#endif
    } else {
        // A from counts of the abundances, first by 32s, then one by one within its 32.
        std::uint32_t coarse[32] = {}, fine[32] = {};
        for (std::size_t k = 0; k < count; ++k) ++coarse[peaks[k].abundance >> 5];
        std::size_t above = 0;  // peaks above the 32 that holds A
        std::uint32_t bin = 32;
        while (above + coarse[--bin] < static_cast<std::size_t>(kFiledMasses)) above += coarse[bin];
        for (std::size_t k = 0; k < count; ++k) fine[peaks[k].abundance & 31] += peaks[k].abundance >> 5 == bin;
        std::uint32_t low = 32;
        while (above + fine[--low] < static_cast<std::size_t>(kFiledMasses)) above += fine[low];
        const std::uint16_t threshold = static_cast<std::uint16_t>(bin * 32 + low);
        // `above` peaks lie above A; the rest are the lowest masses at A.
        std::size_t atLow = kFiledMasses - above;
        if (atLow == fine[low]) {
            for (std::size_t k = 0; k < count; ++k) {
                chosen[n] = peaks[k].mass;
                n += peaks[k].abundance >= threshold;
            }
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                const bool tie = peaks[k].abundance == threshold && atLow > 0;
                atLow -= tie;
                chosen[n] = peaks[k].mass;
                n += peaks[k].abundance > threshold || tie;
            }
        }
    }
    keys.insert(keys.end(), chosen, chosen + kFiledMasses);
}

}  // namespace msp
