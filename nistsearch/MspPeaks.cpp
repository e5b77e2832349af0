#include "nistsearch/MspPeaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "nistsearch/NistText.h"
#include "platform/Simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace msp {

namespace {
// std::lround of a value from 0 to a little over 999, without a call into the maths library.
std::int32_t roundHalfAway(double x) {
    const auto whole = static_cast<std::int32_t>(x);
    return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// An abundance on the 0-999 scale of the base peak `largest`; 0: left out.
std::int32_t scaledAbundance(double abundance, double largest) { return std::min(roundHalfAway(abundance * 999.0 / largest), 999); }

// A record's peaks as read, for the usual record: whether each nominal mass comes once,
// ascending, all within 1-65535, every abundance above 0 ("plain"); then `largest` holds the
// largest abundance. The AVX2 form below gives the same answers.
// From peak k on, after the mass `last` and the largest abundance `most` of those before.
bool plainPeaksFrom(const ReadPeak* p, std::size_t k, std::size_t n, std::int32_t last, double most, double& largest) {
    for (; k < n; ++k) {
        const std::int32_t m = nistNominalMass(p[k].first);
        if (!(m > last && m <= 0xFFFF && p[k].second > 0)) return false;
        last = m;
        most = std::max(most, p[k].second);
    }
    largest = most;
    return true;
}
bool plainPeaks(const ReadPeak* p, std::size_t n, double& largest) { return plainPeaksFrom(p, 0, n, 0, 0, largest); }

// A peak's abundance in the spectrum window's search form: x 999 of the largest, truncated toward
// zero, raised to 1 (the same operations in the same order, so the same whole numbers).
std::int32_t formAbundance(double abundance, double largest) {
    const double x = abundance * 999 / largest;
    return x >= 1 ? static_cast<std::int32_t>(std::min(x, 999.0)) : 1;
}

// Plain peaks in the search form, written as {mass, abundance} pairs of 16 bits.
void formPlainFrom(const ReadPeak* p, std::size_t k, std::size_t n, double largest, IndexedPeak* out) {
    for (; k < n; ++k)
        out[k] = {static_cast<std::uint16_t>(nistNominalMass(p[k].first)), static_cast<std::uint16_t>(formAbundance(p[k].second, largest))};
}

// The form's largest abundance is its base peak's: 999 but where x 999 / itself rounds below 999.
// Then, as a searched spectrum's, every abundance is scaled to 999 of it.
void rescaleToTheBase(double largest, IndexedPeak* out, std::size_t n) {
    const std::int32_t base = formAbundance(largest, largest);
    if (base == 999) return;
    for (std::size_t k = 0; k < n; ++k) out[k].abundance = static_cast<std::uint16_t>(scaledAbundance(out[k].abundance, base));
}

std::size_t scalePlain(const ReadPeak* p, std::size_t n, double largest, IndexedPeak* out) {
    formPlainFrom(p, 0, n, largest, out);
    rescaleToTheBase(largest, out, n);
    return n;
}

#if defined(__x86_64__)
// nistNominalMass of four masses: each as a float plus 0.25f, truncated; a mass beyond an int (or
// a float) truncates to the lowest int, below every mass before it.
__attribute__((target("avx2"))) inline __m128i nominalMasses(__m256d masses) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm256_cvtpd_ps(masses), _mm_set1_ps(0.25f)));
}

// Four peaks at a time: the masses and the abundances of p[k..k+3], each in order.
__attribute__((target("avx2"))) inline void fourPeaks(const ReadPeak* p, std::size_t k, __m256d& masses, __m256d& abundances) {
    static_assert(sizeof(ReadPeak) == 2 * sizeof(double));
    const double* d = reinterpret_cast<const double*>(p + k);
    const __m256d a = _mm256_loadu_pd(d), b = _mm256_loadu_pd(d + 4);  // m0 a0 m1 a1, m2 a2 m3 a3
    masses = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    abundances = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}

__attribute__((target("avx2"))) bool plainPeaksAvx2(const ReadPeak* p, std::size_t n, double& largest) {
    __m256d most = _mm256_setzero_pd();
    __m128i last = _mm_setzero_si128();  // its fourth lane: the mass before
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d masses, abundances;
        fourPeaks(p, k, masses, abundances);
        const __m128i m = nominalMasses(masses);
        const __m128i before = _mm_alignr_epi8(m, last, 12);
        const __m128i ascending = _mm_andnot_si128(_mm_cmpgt_epi32(m, _mm_set1_epi32(0xFFFF)), _mm_cmpgt_epi32(m, before));
        const int above = _mm256_movemask_pd(_mm256_cmp_pd(abundances, _mm256_setzero_pd(), _CMP_GT_OQ));
        if (_mm_movemask_epi8(ascending) != 0xFFFF || above != 0xF) return false;
        most = _mm256_max_pd(abundances, most);
        last = m;
    }
    const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(most), _mm256_extractf128_pd(most, 1));
    return plainPeaksFrom(p, k, n, _mm_extract_epi32(last, 3), std::max(_mm_cvtsd_f64(pair), _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair))), largest);
}

__attribute__((target("avx2"))) std::size_t scalePlainAvx2(const ReadPeak* p, std::size_t n, double largest, IndexedPeak* out) {
    static_assert(sizeof(IndexedPeak) == 4 && offsetof(IndexedPeak, mass) == 0 && offsetof(IndexedPeak, abundance) == 2);
    const __m256d l = _mm256_set1_pd(largest);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d masses, abundances;
        fourPeaks(p, k, masses, abundances);
        // formAbundance: abundance * 999 / largest, the same operations in the same order, truncated
        // (within 0-999 here: no abundance of a plain record is above the largest) and raised to 1;
        // a NaN truncates to the lowest int, which is raised to 1 too.
        const __m256d x = _mm256_div_pd(_mm256_mul_pd(abundances, _mm256_set1_pd(999.0)), l);
        const __m128i a = _mm_max_epi32(_mm256_cvttpd_epi32(x), _mm_set1_epi32(1));
        const __m128i packed = _mm_or_si128(nominalMasses(masses), _mm_slli_epi32(_mm_min_epi32(a, _mm_set1_epi32(999)), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    }
    formPlainFrom(p, k, n, largest, out);
    rescaleToTheBase(largest, out, n);
    return n;
}
#endif
}  // namespace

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

void scaleTo999(const RawPeaks& peaks, std::vector<ScaledPeak>& out) {
    double largest = 0;
    for (const auto& p : peaks) largest = std::max(largest, p.second);
    out.clear();
    for (const auto& p : peaks)
        if (const std::int32_t a = scaledAbundance(p.second, largest); a > 0) out.push_back({p.first, a});
}
std::vector<ScaledPeak> scaledTo999(const RawPeaks& peaks) {
    std::vector<ScaledPeak> out;
    scaleTo999(peaks, out);
    return out;
}

std::vector<ScaledPeak> scaled(RawPeaks peaks) { return scaledTo999(merged(std::move(peaks))); }

void entryPeaks(const ReadPeak* p, std::size_t n, RawPeaks& work, std::vector<ScaledPeak>& out) {
    double largest = 0;
    for (std::size_t k = 0; k < n; ++k) largest = std::max(largest, p[k].second);
    work.clear();
    out.clear();
    // Without an abundance above 0 there is no base peak to scale to: such a record holds no
    // spectrum (each of its peaks once became 999, drawn and scored as a spectrum it does not hold).
    if (!(largest > 0)) return;
    for (std::size_t k = 0; k < n; ++k) work.emplace_back(nistNominalMass(p[k].first), formAbundance(p[k].second, largest));
    mergeInPlace(work);
    scaleTo999(work, out);
}

const PlainPeakLoops& plainPeakLoops() {
    static const PlainPeakLoops loops = [] {
#if defined(__x86_64__)
        if (platform::avx2Wanted()) return PlainPeakLoops{plainPeaksAvx2, scalePlainAvx2};
#endif
        return PlainPeakLoops{plainPeaks, scalePlain};
    }();
    return loops;
}

namespace {
// Square roots of the abundances 0-999, worked out once: the same values std::sqrt gives.
const std::array<double, 1000>& roots() {
    static const std::array<double, 1000> table = [] {
        std::array<double, 1000> t{};
        for (std::size_t a = 0; a < t.size(); ++a) t[a] = std::sqrt(static_cast<double>(a));
        return t;
    }();
    return table;
}
}  // namespace

double peakWeight(std::int32_t mass, std::int32_t abundance) {
    return mass * (abundance >= 0 && abundance < 1000 ? roots()[static_cast<std::size_t>(abundance)] : std::sqrt(static_cast<double>(abundance)));
}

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
}  // namespace msp
