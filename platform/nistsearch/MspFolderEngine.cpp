#include "platform/nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Simd.h"
#include "platform/Text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
using ReadPeak = std::pair<double, double>;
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

// Plain peaks scaled to 999 of `largest` as scaleTo999 does, written as {mass, abundance} pairs of
// 16 bits; those that scale to 0 are left out. Returns the number written.
template <typename Out>
std::size_t scalePlainFrom(const ReadPeak* p, std::size_t k, std::size_t n, double largest, Out* out) {
    Out* o = out;
    for (; k < n; ++k)
        if (const std::int32_t a = scaledAbundance(p[k].second, largest); a > 0)
            *o++ = {static_cast<std::uint16_t>(nistNominalMass(p[k].first)), static_cast<std::uint16_t>(a)};
    return static_cast<std::size_t>(o - out);
}
template <typename Out>
std::size_t scalePlain(const ReadPeak* p, std::size_t n, double largest, Out* out) { return scalePlainFrom(p, 0, n, largest, out); }

#if defined(__x86_64__)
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
        // nistNominalMass: masses are above 0 here; one beyond 32 bits turns negative and fails the order.
        const __m128i m = _mm256_cvttpd_epi32(_mm256_add_pd(masses, _mm256_set1_pd(0.35)));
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

template <typename Out>
__attribute__((target("avx2"))) std::size_t scalePlainAvx2(const ReadPeak* p, std::size_t n, double largest, Out* out) {
    static_assert(sizeof(Out) == 4 && offsetof(Out, mass) == 0 && offsetof(Out, abundance) == 2);
    Out* o = out;
    const __m256d l = _mm256_set1_pd(largest);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d masses, abundances;
        fourPeaks(p, k, masses, abundances);
        // roundHalfAway(abundance * 999.0 / largest), the same operations in the same order.
        const __m256d x = _mm256_div_pd(_mm256_mul_pd(abundances, _mm256_set1_pd(999.0)), l);
        const __m128i whole = _mm256_cvttpd_epi32(x);
        const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(x, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
        const __m128i up32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(up), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
        const __m128i a = _mm_sub_epi32(whole, up32);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(a, _mm_setzero_si128())) != 0xFFFF) {
            o += scalePlainFrom(p, k, k + 4, largest, o);  // one scales to 0: left out one by one
            continue;
        }
        const __m128i m = _mm256_cvttpd_epi32(_mm256_add_pd(masses, _mm256_set1_pd(0.35)));
        const __m128i packed = _mm_or_si128(m, _mm_slli_epi32(_mm_min_epi32(a, _mm_set1_epi32(999)), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packed);
        o += 4;
    }
    o += scalePlainFrom(p, k, n, largest, o);
    return static_cast<std::size_t>(o - out);
}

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

// The sixteen (kIndexedPeaks) masses fileUnderTopMasses files an entry of 17-64 peaks under, in mass
// order: the sixteenth largest abundance A found two bits at a time from masks of all the peaks at
// once (three independent counts a step), then the peaks above A and the lowest masses at A.
// V: vectors of eight peaks, the last ending at the last peak, over some of the one before.
template <std::size_t V, typename P>
__attribute__((target("avx2,popcnt"))) void topSixteenAvx2(const P* peaks, std::size_t count, std::uint16_t* chosen) {
    static_assert(sizeof(P) == 4 && offsetof(P, mass) == 0 && offsetof(P, abundance) == 2);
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

template <typename P>
void topSixteenAvx2(const P* peaks, std::size_t count, std::uint16_t* chosen) {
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

// Scaled to 999 of the base peak; peaks that scale to 0 are left out.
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

// The browse peak test: an abundance of 0-999 strictly inside percent bounds (the base peak, 999,
// reads as 99.9 percent, so the base-peak query 99-100 finds it).
bool insideBounds(std::int32_t abundance, std::int32_t lower, std::int32_t upper) {
    return static_cast<long long>(lower) * 10 < abundance && abundance < static_cast<long long>(upper) * 10;
}

}  // namespace

// Threads kept from one attach to the next: starting them costs more than reading a small library.
// A round's jobs are taken by whichever threads are awake; the caller takes them too and never
// waits for a thread that has not joined the round (on a busy machine one may wake late).
// Waking a sleeping thread costs both sides dearly under a hypervisor, so a thread that knows
// another round follows at once, and the caller waiting for the last jobs of a round, watch for a
// little while before they sleep.
class MspFolderEngine::Workers {
public:
    using Job = std::function<void(std::size_t, std::size_t)>;
    explicit Workers(std::size_t threads) {
        for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this, i] { serve(i + 1); });
    }
    /// The calling thread's slot is 0; the kept threads' follow.
    std::size_t slots() const { return m_threads.size() + 1; }
    ~Workers() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
    }

    /// job(i, slot) for every i below n, on these threads and the calling one, `slot` the thread's;
    /// back when all are done. `another`: the caller runs another round right after this one.
    void run(std::size_t n, const Job& job, bool another = false) {
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = n;
            m_next = 0;
            m_failure = nullptr;
            m_open = true;
            m_another = another;
            m_posted = ++m_round;
        }
        m_wake.notify_all();
        take(0);
        // Every job is taken: those taken by threads still inside the round are awaited.
        watch([this] { return m_inside.load() == 0; });
        std::unique_lock lock(m_mutex);
        m_open = false;
        m_left.wait(lock, [this] { return m_inside == 0; });
        m_job = nullptr;
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    void serve(std::size_t slot) {
        std::uint64_t seen = 0;
        while (true) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || (m_open && m_round != seen); });
                if (m_stopping) return;
                seen = m_round;
                ++m_inside;
            }
            take(slot);
            bool another = false;
            {
                std::lock_guard lock(m_mutex);
                another = m_another;
                if (--m_inside == 0) m_left.notify_one();
            }
            if (another) watch([&] { return m_posted.load() != seen; });
        }
    }
    // Until `done` or for at most kWatch.
    template <typename Done>
    static void watch(Done&& done) {
        constexpr auto kWatch = std::chrono::microseconds(500);
        const auto until = std::chrono::steady_clock::now() + kWatch;
        while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    void take(std::size_t slot) {
        try {
            for (std::size_t i; (i = m_next.fetch_add(1)) < m_count;) (*m_job)(i, slot);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failure) m_failure = std::current_exception();
            m_next = m_count;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_left;
    const Job* m_job = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_inside{0};  // threads in the open round; changed under the lock
    std::uint64_t m_round = 0;
    std::atomic<std::uint64_t> m_posted{0};  // m_round, to watch without the lock
    bool m_open = false;
    bool m_another = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::jthread> m_threads;  // last: joined before the rest goes
};

MspFolderEngine::MspFolderEngine(std::size_t bytesPerPart) : m_bytesPerPart(std::max<std::size_t>(bytesPerPart, 1)) {}
MspFolderEngine::~MspFolderEngine() = default;

std::size_t MspFolderEngine::workerThreads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8) - 1; }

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
    const NistTextStats stats = scanNistText(bytes.substr(kNistLibraryHeader.size()), [](const NistIndexedRecord&) {});
    return static_cast<int>(std::min<long long>(stats.records, 0x7FFFFFFF));
}

std::size_t MspFolderEngine::indexBytes() const {
    std::size_t bytes = m_entries.capacity() * sizeof(Entry) + m_segments.capacity() * sizeof(Segment);
    for (const Segment& s : m_segments) bytes += s.names.capacity() + s.peaks.capacity() * sizeof(Peak) + s.keys.capacity() * sizeof(std::uint16_t);
    return bytes;
}

std::vector<int> MspFolderEngine::filedMasses(std::int32_t id) const {
    std::vector<int> out;
    if (id < 1 || id > static_cast<std::int64_t>(m_entries.size())) return out;
    for (std::size_t j = 0; j < kIndexedPeaks; ++j)
        if (const std::uint16_t m = keysOf(static_cast<std::size_t>(id - 1))[j]) out.push_back(m);
    return out;
}

std::vector<std::pair<int, int>> MspFolderEngine::indexedPeaks(std::int32_t id) const {
    std::vector<std::pair<int, int>> out;
    if (id < 1 || id > static_cast<std::int64_t>(m_entries.size())) return out;
    const Entry& e = m_entries[static_cast<std::size_t>(id - 1)];
    for (std::size_t k = 0; k < e.peakCount; ++k) out.emplace_back(peaksOf(e)[k].mass, peaksOf(e)[k].abundance);
    return out;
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
    m_segments.clear();
    m_segments.shrink_to_fit();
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
std::optional<std::size_t> cutAfterBlankLine(std::string_view view, std::size_t from, bool whole) {
    std::size_t eol = view.find('\n', from);
    while (eol != std::string_view::npos) {
        const std::size_t next = view.find('\n', eol + 1);
        if (next == std::string_view::npos && !whole) return std::nullopt;
        const std::string_view line = view.substr(eol + 1, next == std::string_view::npos ? std::string_view::npos : next - eol - 1);
        if (line.find_first_not_of(" \t\r\f\v") == std::string_view::npos)
            return next == std::string_view::npos ? view.size() : next + 1;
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
    const std::string_view folders = requestText(q.libraryFolders);
    const int count = std::clamp(q.libraryCount, 0, 8);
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
        if (!file || !platform::isRegularFile(*file)) {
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
        Text& t = texts.back();
        t.fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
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
        }
    }

    // Each file's text cut into parts where a blank line ends a record; each part read and indexed
    // at once by one thread, into that thread's kept buffer (the text is read once, in pieces that
    // stay in the thread's cache, and never held whole); their sizes known, each part's entries are
    // copied into their places and the rest kept as its segment. Parts are taken in turn, and shrink
    // toward the end, down to a sixteenth, so that the threads finish together.
    std::size_t bytes = 0;
    for (const Text& t : texts) bytes += t.sound ? t.size : 0;
    if (bytes >= 2 * m_bytesPerPart && !m_workers) m_workers = std::make_unique<Workers>(workerThreads());
    const std::size_t slots = m_workers ? m_workers->slots() : 1;
    std::vector<Part> parts;
    std::size_t left = bytes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].sound) continue;
        const std::size_t size = texts[i].size;
        const std::size_t most = std::max(m_bytesPerPart, (size + kMostParts / 2 - 1) / (kMostParts / 2));
        const std::size_t least = std::max<std::size_t>(most / 16, 1);
        std::size_t from = 0;
        do {
            const std::size_t want = std::clamp(left / slots, least, most);
            const std::size_t to = size - from <= want + want / 4 ? size : from + want;  // no sliver after the last
            Part part;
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
    if (!parts.empty()) {
        m_readBuffers.resize(slots);
        const auto run = [&](std::size_t n, const Workers::Job& job, bool another = false) {
            if (m_workers) m_workers->run(n, job, another);
            else
                for (std::size_t i = 0; i < n; ++i) job(i, 0);
        };
        bool indexed = true;
        try {
            run(parts.size(), [&](std::size_t i, std::size_t slot) { readPart(parts[i], m_readBuffers[slot]); }, true);
        } catch (const std::bad_alloc&) {
            for (std::size_t i = 0; i < m_libraries.size(); ++i)
                if (!m_libraries[i].file.empty() && problems[i].empty()) problems[i] = "too large to index";
            indexed = false;
        }
        for (const Part& part : parts)
            if (part.unread && problems[part.kept.library].empty()) problems[part.kept.library] = "cannot be read";
        bool joined = indexed && checkParts(parts, problems);
        if (joined) {
            try {
                allocateIndex(parts);
            } catch (const std::bad_alloc&) {
                for (std::size_t i = 0; i < m_libraries.size(); ++i)
                    if (!m_libraries[i].file.empty()) problems[i] = "too large to index";
                joined = false;
            }
        }
        if (joined) run(parts.size(), [&](std::size_t i, std::size_t) { placePart(parts[i], i); });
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
        message(q, 0, std::to_string(lib.count) + " entries in " + lib.file);
    }
    if (failure != 0) {
        if (!failureMessage.empty()) message(q, 1, failureMessage);
        q.resultCode = failure;
        detach();
        return;
    }
    m_attached = true;
}

// An entry is filed under its kIndexedPeaks most abundant masses (ties: the lower mass): those
// above the abundance A that kIndexedPeaks or more reach but fewer pass, then the lowest masses at A.
// Abundances run 1-999 here.
void MspFolderEngine::fileUnderTopMasses(const Peak* peaks, std::size_t count, std::vector<std::uint16_t>& keys) {
    static_assert(kIndexedPeaks == 16);
#if defined(__x86_64__)
    static const bool avx2 = platform::avx2Wanted();
#else
    constexpr bool avx2 = false;
#endif
    std::uint16_t chosen[kIndexedPeaks + 1] = {};  // one spare for the write past the last taken
    std::size_t n = 0;
    if (count <= static_cast<std::size_t>(kIndexedPeaks)) {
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
        while (above + coarse[--bin] < static_cast<std::size_t>(kIndexedPeaks)) above += coarse[bin];
        for (std::size_t k = 0; k < count; ++k) fine[peaks[k].abundance & 31] += peaks[k].abundance >> 5 == bin;
        std::uint32_t low = 32;
        while (above + fine[--low] < static_cast<std::size_t>(kIndexedPeaks)) above += fine[low];
        const std::uint16_t threshold = static_cast<std::uint16_t>(bin * 32 + low);
        // `above` peaks lie above A; the rest are the lowest masses at A.
        std::size_t atLow = kIndexedPeaks - above;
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
    keys.insert(keys.end(), chosen, chosen + kIndexedPeaks);
}

void MspFolderEngine::indexPart(Part& part, std::string_view records) {
    // The usual record's loops, in AVX2 where the processor has it.
    struct Loops {
        bool (*plain)(const ReadPeak*, std::size_t, double&);
        std::size_t (*scale)(const ReadPeak*, std::size_t, double, Peak*);
    };
    static const Loops loops = [] {
#if defined(__x86_64__)
        if (platform::avx2Wanted()) return Loops{plainPeaksAvx2, scalePlainAvx2<Peak>};
#endif
        return Loops{plainPeaks, scalePlain<Peak>};
    }();
    RawPeaks nominal;
    std::vector<ScaledPeak> scaledPeaks;
    Segment& kept = part.kept;
    const std::size_t bytes = records.size();
    part.entries.reserve(bytes / 256);
    kept.names.reserve(bytes / 16);
    kept.peaks.reserve(bytes / 8);
    kept.keys.reserve(bytes / 256 * kIndexedPeaks);
    part.stats = scanNistText(records, [&](const NistIndexedRecord& r) {
        Entry e{};
        e.offset = part.start + r.offset + kNistLibraryHeader.size();
        e.length = static_cast<std::uint32_t>(std::min<std::size_t>(r.length, 0xFFFFFFFFu));
        e.nameOffset = static_cast<std::uint32_t>(std::min<std::size_t>(kept.names.size(), 0xFFFFFFFFu));
        e.nameLength = static_cast<std::uint16_t>(r.name.size());
        kept.names.insert(kept.names.end(), r.name.begin(), r.name.end());
        e.cas = r.cas;
        e.molWeight = r.molWeight;
        e.dbNumber = r.dbNumber;
        e.library = kept.library;
        platform::copyCut(e.formula, sizeof e.formula, r.formula);
        // Most records list each nominal mass once, ascending, every abundance above 0: scaled
        // straight from the record. Any other goes the general way.
        const std::size_t first = kept.peaks.size();
        std::size_t count = 0;
        double largest = 0;
        if (loops.plain(r.peaks, r.peakCount, largest)) {
            kept.peaks.resize(first + r.peakCount);
            count = loops.scale(r.peaks, r.peakCount, largest, kept.peaks.data() + first);
        } else {
            nominal.clear();
            for (std::size_t k = 0; k < r.peakCount; ++k) nominal.emplace_back(nistNominalMass(r.peaks[k].first), r.peaks[k].second);
            mergeInPlace(nominal);
            scaleTo999(nominal, scaledPeaks);
            kept.peaks.resize(first + scaledPeaks.size());
            Peak* out = kept.peaks.data() + first;
            for (const ScaledPeak& p : scaledPeaks) *out++ = {static_cast<std::uint16_t>(p.mass), static_cast<std::uint16_t>(p.abundance)};
            count = scaledPeaks.size();
        }
        e.peakBegin = static_cast<std::uint32_t>(std::min<std::size_t>(first, 0xFFFFFFFFu));
        e.peakCount = static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF));
        kept.peaks.resize(first + e.peakCount);
        fileUnderTopMasses(kept.peaks.data() + first, e.peakCount, kept.keys);
        part.entries.push_back(e);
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
                const long long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(part.start), '\n');
                const NistTextStats told = parseNistText(std::string_view(text).substr(part.start), [](const NistTextRecordView&) {}, line);
                problems[li] = told.firstProblem + " (" + std::to_string(told.skipped) + " broken records at least)";
                continue;
            }
            if (entries + part.entries.size() >= 0x7FFFFFFE || part.kept.names.size() > 0xFFFFFFFFu || part.kept.peaks.size() > 0xFFFFFFFFu) {
                problems[li] = "more entries than a library holds";
                continue;
            }
            part.kept.firstEntry = entries;
            entries += part.entries.size();
        }
        lib.count = static_cast<int>(entries) - lib.first;
        if (!problems[li].empty()) sound = false;
    }
    return sound;
}

void MspFolderEngine::allocateIndex(std::vector<Part>& parts) {
    // An entry names its segment in 16 bits; eight libraries of at most about kMostParts / 2 parts
    // each stay far below, and more is refused as too large.
    if (parts.size() > 0xFFFF) throw std::bad_alloc();
    const Part& last = parts.back();
    m_entries.resize(last.kept.firstEntry + last.entries.size());
    m_segments.resize(parts.size());
}

// The part's entries copied into their places, the rest of it kept as its segment.
void MspFolderEngine::placePart(Part& part, std::size_t index) {
    Entry* out = m_entries.data() + part.kept.firstEntry;
    for (Entry e : part.entries) {
        e.segment = static_cast<std::uint16_t>(index);
        *out++ = e;
    }
    m_segments[index] = std::move(part.kept);
    part = Part{};
}

// ---- Answers ----

bool MspFolderEngine::searchedType(std::uint8_t type, const NistSearchRequest& q) {
    if (!q.searchList) return true;
    for (int i = 0; i < 8 && q.searchList[i] != 0; ++i)
        if (q.searchList[i] == type) return true;
    return false;
}

bool MspFolderEngine::searched(const Entry& e, const NistSearchRequest& q) const { return searchedType(m_libraries[e.library].type, q); }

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
        const Peak* first = peaksOf(e);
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

// Square roots of the abundances 0-999, worked out once: the same values std::sqrt gives.
const std::array<double, 1000>& roots() {
    static const std::array<double, 1000> table = [] {
        std::array<double, 1000> t{};
        for (std::size_t a = 0; a < t.size(); ++a) t[a] = std::sqrt(static_cast<double>(a));
        return t;
    }();
    return table;
}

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
        const Peak* first = peaksOf(e);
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
        const Peak* peaks = peaksOf(e);
        for (std::uint32_t k = 0; k < e.peakCount; ++k) {
            const Peak& p = peaks[k];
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
            // Candidates lie all over a large index: each entry is fetched into the cache some
            // candidates ahead, its peaks a few later.
            constexpr std::size_t kEntriesAhead = 32, kPeaksAhead = 12;
            const std::size_t n = m_candidates.size();
            const auto position = [&](std::size_t i) -> std::optional<std::size_t> {
                const std::int32_t id = m_candidates[i];
                if (id < 1 || id > static_cast<std::int32_t>(m_entries.size())) return std::nullopt;
                return static_cast<std::size_t>(id - 1);
            };
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kEntriesAhead < n)
                    if (const auto e = position(i + kEntriesAhead)) __builtin_prefetch(&m_entries[*e]);
                if (i + kPeaksAhead < n)
                    if (const auto e = position(i + kPeaksAhead)) {
                        const Peak* peaks = peaksOf(m_entries[*e]);
                        for (std::size_t k = 0; k < m_entries[*e].peakCount; k += 16) __builtin_prefetch(peaks + k);
                    }
                if (const auto e = position(i)) consider(*e);
            }
        }
    }
    const bool byReverse = q.options && q.options->reverse != 0;
    const int limit = h->countLimit > 0 ? h->countLimit : kNistScores;
    const std::size_t n = std::min({hits.size(), static_cast<std::size_t>(limit), static_cast<std::size_t>(std::max(0, h->capacity)),
                                    static_cast<std::size_t>(kNistScores)});
    // Only the best n are answered; ids make the order total.
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), hits.end(), [byReverse](const Scored& a, const Scored& b) {
        const std::int32_t x = byReverse ? a.reverse : a.forward, y = byReverse ? b.reverse : b.forward;
        return x != y ? x > y : a.id < b.id;
    });
    for (std::size_t i = 0; i < n; ++i) {
        h->entryIds[i] = hits[i].id;
        if (h->forwardScores) h->forwardScores[i] = hits[i].forward;
        if (h->reverseScores) h->reverseScores[i] = hits[i].reverse;
        if (h->thirdScores) h->thirdScores[i] = hits[i].dot;
    }
    h->count = static_cast<std::int32_t>(n);
}
