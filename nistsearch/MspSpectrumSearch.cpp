// The spectrum search: each candidate (or every entry) scored against the searched spectrum.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/Text.h"

using msp::peakWeight;
using msp::Unknown;

namespace {
// Rounds to the nearest whole score, so 0.5 gives 499.5 and then 500. The clamp keeps a composite
// that rounding has pushed just past 1 at 999.
std::int32_t toScore(double composite) { return static_cast<std::int32_t>(std::clamp(std::lround(999.0 * composite), 0L, 999L)); }
}  // namespace

// An entry goes through allowed, then score, and joins hits only if it passes the constraints and
// shares a peak with the unknown; the best of them are then copied out. A bad request returns
// before the hit list is touched, so its count is then not an answer.
void MspFolderEngine::spectrumSearch(NistSearchRequest& q, bool alone) {
    NistHitList* h = q.hitList;
    // A null entryIds is accepted when capacity is 0 or less, because n then comes out as 0 and
    // nothing is written through it.
    if (!q.spectrum || !h || (h->capacity > 0 && !h->entryIds)) {
        q.resultCode = kBadRequest;
        return;
    }
    const Unknown u = msp::unknownOf(*q.spectrum);
    const NistConstraints* c = q.constraints;
    // The fragment may fill its array without a closing zero, so the length is bounded by the
    // array.
    const std::string_view fragment = c ? std::string_view(c->nameFragment, ::strnlen(c->nameFragment, sizeof c->nameFragment)) : std::string_view{};
    const std::string lowerFragment = platform::toLower(fragment);
    const auto allowed = [&](const Entry& e) {
        if (!c) return true;
        if (c->lowestWeight > 0 || c->highestWeight > 0) {
            // A highest weight left at 0 falls back to the lowest: 100 and 0 accept weight 100
            // alone.
            const std::int32_t high = std::max(c->lowestWeight, c->highestWeight);
            if (e.molWeight < c->lowestWeight || e.molWeight > high) return false;
        }
        if (!lowerFragment.empty() && platform::toLower(nameOf(e)).find(lowerFragment) == std::string::npos) return false;
        const Peak* first = peaksOf(e);
        const Peak* last = first + e.peakCount;
        for (int i = 0; i < std::clamp(c->peakCount, 0, 4); ++i) {
            // The binary search relies on the entry's peaks being in ascending mass order. A mass
            // the entry lacks is tested as abundance 0 instead of failing outright.
            const Peak* p = std::lower_bound(first, last, c->masses[i], [](const Peak& x, std::int32_t m) { return x.mass < m; });
            const std::int32_t a = p != last && p->mass == c->masses[i] ? p->abundance : 0;
            if (!msp::insideBounds(a, c->lowerAbundance[i], c->upperAbundance[i])) return false;
        }
        return true;
    };

    std::vector<std::pair<double, double>> pairs;  // shared peaks' weights, unknown and entry, by mass
    const auto score = [&](std::size_t index, const Entry& e) -> std::optional<Scored> {
        double dot = 0, libAll = 0, libInRange = 0, unkShared = 0;
        int inRange = 0;
        pairs.clear();
        const Peak* peaks = peaksOf(e);
        for (std::uint32_t k = 0; k < e.peakCount; ++k) {
            const Peak& p = peaks[k];
            const double l = peakWeight(p.mass, p.abundance);
            libAll += l * l;
            // Entry peaks outside the unknown's mass range have already counted in libAll, so they
            // lower the forward score but not the reverse one. The test also keeps the index into
            // u.weight between lowest and highest.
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
        // Without a shared peak unkShared is 0 and the reverse quotient would be 0 / 0.
        if (pairs.empty()) return std::nullopt;
        double ratio = 0;
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            // Compares how the weight changes from one shared peak to the next in both spectra.
            // Unknown weights 2, 4 against entry weights 3, 3 give r = 1 / 2 = 0.5; taking the
            // smaller of r and 1 / r keeps each term at 1 or less, whichever spectrum rises
            // faster.
            const double r = (pairs[i].second / pairs[i - 1].second) / (pairs[i].first / pairs[i - 1].first);
            ratio += std::min(r, 1.0 / r);
        }
        // ratio is the sum over the n - 1 consecutive pairs: their mean weighs n - 1.
        const double pairsCounted = static_cast<double>(pairs.size() - 1);
        // One shared peak has no neighbour to compare with, so the dot term stands alone.
        // Otherwise, with count 10, d 0.8, five shared peaks and a ratio sum of 3, it is (8 + 3) /
        // (10 + 4) = 0.786, a score of 785.
        const auto composite = [&](double d, double count) {
            return pairs.size() < 2 ? d : (count * d + ratio) / (count + pairsCounted);
        };
        const double forwardDot = dot * dot / (u.sumSquares * libAll);
        // Only the unknown's shared peaks enter here, so extra peaks in the unknown, as from a
        // mixture, do not lower this score.
        const double reverseDot = dot * dot / (unkShared * libInRange);
        return Scored{static_cast<std::int32_t>(index + 1), toScore(composite(forwardDot, static_cast<double>(u.peaks.size()))),
                      toScore(composite(reverseDot, inRange)), toScore(forwardDot)};
    };

    std::vector<Scored> hits;
    const auto consider = [&](std::size_t index, const Entry& e) {
        if (!allowed(e)) return;
        if (auto s = score(index, e)) hits.push_back(*s);
    };
    // A spectrum without usable peaks is no error: hits stays empty and the count becomes 0.
    if (!u.peaks.empty()) {
        if (alone) {
            walkEntries(0, [&](std::size_t i, const Entry& e) {
                if (searched(e, q)) consider(i, e);
                return true;
            });
        } else {
            // Candidates lie all over a large index: each entry is fetched into the cache some
            // candidates ahead, its peaks a few later.
            constexpr std::size_t kEntriesAhead = 32, kPeaksAhead = 12;
            std::vector<std::pair<std::size_t, const Entry*>> found;  // each candidate's position and entry
            found.reserve(m_candidates.size());
            // Candidate ids are 1-based; one outside the entries is dropped before it can index
            // them.
            for (const std::int32_t id : m_candidates)
                if (id >= 1 && static_cast<std::size_t>(id) <= m_entryCount) found.emplace_back(id - 1, &entryAt(static_cast<std::size_t>(id - 1)));
            const std::size_t n = found.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kEntriesAhead < n) __builtin_prefetch(found[i + kEntriesAhead].second);
                if (i + kPeaksAhead < n) {
                    // Finding the peaks reads the entry itself, which was prefetched 20 candidates
                    // earlier (32 - 12).
                    const Entry& entry = *found[i + kPeaksAhead].second;
                    const Peak* peaks = peaksOf(entry);
                    for (std::size_t k = 0; k < entry.peakCount; k += 16) __builtin_prefetch(peaks + k);
                }
                consider(found[i].first, *found[i].second);
            }
        }
    }
    const bool byReverse = q.options && q.options->reverse != 0;
    const int limit = h->countLimit > 0 ? h->countLimit : kNistScores;
    // The score arrays hold kNistScores values, so n stays within that even when capacity or
    // countLimit is larger. It must not exceed hits.size() either, or the partial sort would run
    // past the end.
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
