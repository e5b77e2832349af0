// Times isotope patterns of large formulas and the composition search around mass 500, and weighs the
// memory a search too wide to list holds at its limit of hits and after it gives it back. When IsoSpec
// is built in, it computes the same formulas from the same isotope table: its fine structure is
// gathered by nominal mass and compared with this program's peaks (mass and relative intensity).
#include "bench/support/MedianTime.h"
#include "calculators/CompositionSearch.h"
#include "calculators/ElementTables.h"
#include "calculators/MolecularWeightCalculator.h"
#include "calculators/testing/ExactIsotopePattern.h"

#include "platform/Ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef CHEMISTRY_BENCH_WITH_ISOSPEC
#include <IsoSpec++/fixedEnvelopes.h>
#include <IsoSpec++/isoSpec++.h>
#endif

using namespace calculators;

namespace {


using bench_support::timeMs;

std::vector<ElementCount> pairsOf(const std::string& formula) {
    MolecularWeightCalculator calc;
    calc.m_formula = formula;
    calc.ExpandFormula();
    calc.m_pairCount = 0;
    if (!calc.ParseElementCounts(calc.m_formula)) return {};
    return {calc.m_pairs.begin(), calc.m_pairs.begin() + calc.m_pairCount};
}

using calculators_testing::exactPattern;
using Peak = calculators_testing::ReferencePeak;

void agreement(const char* against, const std::vector<Peak>& reference, const std::vector<IsotopePeak>& ours) {
    // Truncated fine structure leaves out most of a small peak's many configurations, which moves its
    // mean mass: the agreement is shown over the peaks above 0.01 % and above 1 %.
    for (const double floor : {1e-4, 1e-2}) {
        double worstMass = 0, worstIntensity = 0;
        int compared = 0, missing = 0;
        for (const Peak& ref : reference) {
            if (ref.fraction <= floor) continue;
            const auto near = std::find_if(ours.begin(), ours.end(),
                                           [&](const IsotopePeak& p) { return std::fabs(p.Mass - ref.mass) < 0.5; });
            if (near == ours.end()) {
                ++missing;
                continue;
            }
            worstMass = std::max(worstMass, std::fabs(near->Mass - ref.mass));
            worstIntensity = std::max(worstIntensity, std::fabs(near->Intensity / 100.0 - ref.fraction));
            ++compared;
        }
        std::printf("%-28s against %s: %3d peaks above %5.2f %%, mass within %.2e u, relative intensity within "
                    "%.2e%s\n", "", against, compared, floor * 100, worstMass, worstIntensity,
                    missing ? " (peaks missing here!)" : "");
    }
}

#ifdef CHEMISTRY_BENCH_WITH_ISOSPEC
// IsoSpec's fine structure above the same absolute probability, gathered by nominal mass into
// probability-weighted mean masses, as this program's 0.4 u merging gathers them.
struct IsoSpecRun {
    std::vector<Peak> peaks;
    std::size_t configurations = 0;
    double captured = 0;  // probability the configurations hold together
};

// threshold > 0: every configuration of at least that probability; otherwise configurations up to
// a total probability of -threshold.
IsoSpecRun isoSpecPattern(const std::vector<ElementCount>& pairs, double threshold) {
    std::vector<int> isotopeNumbers, atomCounts;
    std::vector<std::vector<double>> masses, probabilities;
    for (const ElementCount& p : pairs) {
        if (p.Count <= 0) continue;
        isotopeNumbers.push_back(static_cast<int>(isotopesOf(p.Element).size()));
        atomCounts.push_back(p.Count);
        masses.emplace_back();
        probabilities.emplace_back();
        for (const IsotopeRecord& r : isotopesOf(p.Element)) {
            masses.back().push_back(r.ExactMass);
            probabilities.back().push_back(r.Abundance);
        }
    }
    std::vector<const double*> massRows, probabilityRows;
    for (std::size_t i = 0; i < masses.size(); ++i) {
        massRows.push_back(masses[i].data());
        probabilityRows.push_back(probabilities[i].data());
    }
    IsoSpec::Iso iso(static_cast<int>(atomCounts.size()), isotopeNumbers.data(), atomCounts.data(), massRows.data(),
                     probabilityRows.data());
    const double lightest = iso.getLightestPeakMass();
    IsoSpec::FixedEnvelope envelope = threshold > 0
                                          ? IsoSpec::FixedEnvelope::FromThreshold(std::move(iso), threshold, true)
                                          : IsoSpec::FixedEnvelope::FromTotalProb(std::move(iso), -threshold, true);
    IsoSpecRun run;
    run.configurations = envelope.confs_no();
    std::map<long, std::pair<double, double>> groups;  // nominal shift -> (probability, probability x mass)
    for (std::size_t i = 0; i < envelope.confs_no(); ++i) {
        auto& g = groups[std::lround(envelope.mass(i) - lightest)];
        g.first += envelope.prob(i);
        run.captured += envelope.prob(i);
        g.second += envelope.prob(i) * envelope.mass(i);
    }
    double largest = 0;
    for (const auto& [shift, g] : groups) largest = std::max(largest, g.first);
    for (const auto& [shift, g] : groups) run.peaks.push_back({g.second / g.first, g.first / largest});
    return run;
}
#endif

void patternRow(const char* name, const std::string& formula) {
    const auto pairs = pairsOf(formula);
    const double limit = intensityLimitFromText("0.000001");
    std::vector<IsotopePeak> ours;
    const int runs = 7;
    const double ms = timeMs(runs, [&] { ours = computeIsotopePattern(pairs, limit); });
    std::printf("%-28s this program  %9.3f ms  %5zu peaks\n", name, ms, ours.size());
    agreement("the exact convolution", exactPattern(pairs), ours);
#ifdef CHEMISTRY_BENCH_WITH_ISOSPEC
    // IsoSpec at the same absolute limit, then, where that holds nearly all the probability, with a
    // total-probability target for a like-for-like comparison of the peaks.
    IsoSpecRun same;
    const double isoMs = timeMs(3, [&] { same = isoSpecPattern(pairs, limit); });
    std::printf("%-28s IsoSpec       %9.3f ms  %5zu nominal peaks from %zu configurations holding %.6f of the "
                "probability\n", "", isoMs, same.peaks.size(), same.configurations, same.captured);
    IsoSpecRun reference = same;
    const char* basis = "the same limit";
    if (same.captured > 0.99) {
        reference = isoSpecPattern(pairs, -0.999999);
        basis = "total probability 0.999999";
    }
    agreement((std::string("IsoSpec at ") + basis).c_str(), reference.peaks, ours);
#endif
}

void compositionRow() {
    // Around mass 500 (+-5 mmu): C 0-50, H 0-100, N 0-10, O 0-20, S 0-4, Cl 0-4, Br 0-2.
    auto ranges = [](CompositionElements& t) {
        for (auto& e : t) e.Min = e.Max = 0;
        t[0].Max = 50;
        t[2].Max = 100;
        t[4].Max = 10;
        t[6].Max = 20;
        t[11].Max = 4;
        t[12].Max = 4;
        t[13].Max = 2;
    };
    CompositionElements fastTable = initialCompositionElements(), plainTable = initialCompositionElements();
    CompositionSearch fast(fastTable), plain(plainTable);
    fast.m_minRdb = plain.m_minRdb = -0.5;
    const double fastMs = timeMs(5, [&] {
        ranges(fastTable);
        fast.SearchCompositions(500.0, 5.0);
    });
    const double plainMs = timeMs(3, [&] {
        ranges(plainTable);
        plain.SearchCompositionsPlain(500.0, 5.0);
    });
    // The same search with its progress shown, looking at the clock and at Cancel as in the program
    // (it stays under the size that shows progress on its own).
    CompositionElements watchedTable = initialCompositionElements();
    CompositionSearch watched(watchedTable);
    watched.m_minRdb = -0.5;
    watched.m_progressAbove = 0;
    const double watchedMs = timeMs(5, [&] {
        ranges(watchedTable);
        watched.SearchCompositions(500.0, 5.0);
    });
    const bool same = fast.m_list == plain.m_list && fast.m_combinations == plain.m_combinations &&
                      fast.m_searchedText == plain.m_searchedText && watched.m_list == plain.m_list &&
                      watched.m_combinations == plain.m_combinations;
    std::printf("composition search 500 +-5 mmu: skipping subtrees %9.3f ms, with progress and Cancel %9.3f ms, "
                "every combination %9.3f ms\n", fastMs, watchedMs, plainMs);
    std::printf("  %d hits, %lld combinations, Searched %s; the searches %s\n", fast.m_hits,
                static_cast<long long>(fast.m_combinations), fast.m_searchedText.c_str(),
                same ? "agree" : "DIFFER");
}

// The resident size of this process in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void compositionMemoryRow() {
    // The widest search a user has tried: C 0-40, H 0-80, N 0-10, O 0-15, F to Br 0-8 at mass 500,
    // 50,000 mmu. It finds far more formulas than memory holds; the search keeps its limit's worth.
    CompositionInputs in;
    in.mass = "500";
    in.tolerance = "50000";
    in.minTexts.fill("0");
    in.maxTexts = {"40", "0", "80", "0", "10", "0", "15", "8", "8", "8", "8", "8", "8", "8"};
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    const double before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    search.Calculate(in);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double full = residentBytes();
    std::size_t formulaBytes = 0;
    for (const CompositionHit& h : search.m_list) formulaBytes += h.formula.size();
    std::printf("composition search 500 +-50,000 mmu, 11 elements: %d hits kept (%s) in %.2f s, %.1f MB held, "
                "%.0f bytes a hit (%zu in the row, formulas of %.1f characters)\n",
                search.m_hits, search.m_hitsText.c_str(), seconds, (full - before) / 1e6,
                (full - before) / std::max(search.m_hits, 1), sizeof(CompositionHit),
                static_cast<double>(formulaBytes) / static_cast<double>(std::max<std::size_t>(search.m_list.size(), 1)));
    // The list freed as the allocator frees (its blocks kept for this process), then the same
    // search again and its list given back to the system as the dialog does when it closes.
    std::deque<CompositionHit>().swap(search.m_list);
    const double freed = residentBytes();
    search.Calculate(in);
    const double again = residentBytes();
    search.releaseHits();
    std::printf("  list freed: %.1f MB held; the search again: %.1f MB; its list given back: %.1f MB held\n",
                (freed - before) / 1e6, (again - before) / 1e6, (residentBytes() - before) / 1e6);
}

}  // namespace

int main() {
    platform::setUi(std::make_unique<platform::StderrUi>());
#ifndef CHEMISTRY_BENCH_WITH_ISOSPEC
    std::printf("IsoSpec not built in (install libisospec++-dev and configure again to compare)\n");
#endif
    patternRow("insulin C257H383N65O77S6", "C257H383N65O77S6");
    patternRow("C1000H1600N270O300S10", "C1000H1600N270O300S10");
    patternRow("Sn300", "Sn300");
    compositionRow();
    compositionMemoryRow();
    return 0;
}
