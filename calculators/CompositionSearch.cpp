#include "calculators/CompositionSearch.h"

#include "platform/Text.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace calculators {

CompositionElements initialCompositionElements() {
    return {{
        {"C", 12.0, 2.0f, 'C', 0, 30, 0},
        {"[13]C", 13.0033548378, 2.0f, '1', 0, 0, 0},
        {"H", 1.0078250321, -1.0f, 'H', 0, 50, 0},
        {"D", 2.014101778, -1.0f, 'D', 0, 0, 0},
        {"N", 14.0030740052, 1.0f, 'N', 0, 5, 0},
        {"[15]N", 15.000108898, 1.0f, 'M', 0, 0, 0},
        {"O", 15.9949146221, 0.0f, 'O', 0, 10, 0},
        {"F", 18.9984032, -1.0f, 'F', 0, 0, 0},
        {"Na", 22.98976967, -1.0f, 'A', 0, 0, 0},
        {"Si", 27.9769265327, 2.0f, 'I', 0, 0, 0},
        {"P", 30.97376151, 1.0f, 'P', 0, 0, 0},
        {"S", 31.97207069, 0.0f, 'S', 0, 0, 0},
        {"Cl", 34.96885271, -1.0f, 'L', 0, 0, 0},
        {"Br", 78.9183376, -1.0f, 'B', 0, 0, 0},
    }};
}

CompositionElements& CompositionElementTable() {
    static CompositionElements table = initialCompositionElements();
    return table;
}

std::string compositionFormula(const CompositionElements& table, int rows) {
    std::string formula;
    for (int i = 0; i < rows; ++i) {
        const CompositionElement& e = table[static_cast<std::size_t>(i)];
        if (e.Count <= 0) continue;
        formula += e.Count == 1 ? e.Symbol : platform::cformat("%s%d", e.Symbol.c_str(), e.Count);
    }
    return formula;
}

namespace {

std::int64_t rangeSize(const CompositionElement& e) {
    return std::max<std::int64_t>(0, std::int64_t{e.Max} - e.Min + 1);
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    if (a > std::numeric_limits<std::int64_t>::max() / b) return std::numeric_limits<std::int64_t>::max();
    return a * b;
}

// Hits whose list is worth giving back to the system when it goes (a few megabytes).
constexpr std::size_t kLargeHitList = 10'000;

// "1,000,000": a count the user reads in a sentence.
std::string groupedThousands(int n) {
    std::string digits = std::to_string(n);
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    for (std::size_t k = digits.size(); k > first + 3; k -= 3) digits.insert(k - 3, 1, ',');
    return digits;
}

// The bins of mass the work of a search is weighed in, and the most steps the weighing may take.
constexpr std::size_t kWorkBins = 1024;
constexpr double kMostWorkSteps = 3e7;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// The partial sum continued over rows [row, end) at their Min or Max, added in row order exactly
// as CalcMass adds, so it equals CalcMass of that corner combination bit for bit.
double cornerMass(const CompositionElements& table, int row, int end, double partial, bool atMax) {
    for (int i = row; i < end; ++i) {
        const CompositionElement& e = table[static_cast<std::size_t>(i)];
        const std::int32_t c = atMax ? e.Max : e.Min;
        if (c != 0) partial += c * e.ExactMass;
    }
    return partial;
}

}  // namespace

struct CompositionSearch::Window {
    double measured = 0;
    double lower = 0;
    double upper = 0;
    double chargeMass = 0;  // electrons' mass taken off at the end, as CalcMass does
    bool prune = true;
    bool literal = false;   // every mass by CalcMass, the reference the faster search is checked against
    std::int64_t total = 0;  // combinations of all the ranges
    std::int64_t nextPoll = std::numeric_limits<std::int64_t>::max();  // the count of the next look at the clock
    Clock::time_point started;
    Clock::time_point lastPoll;  // when the Cancel button was last asked about
    std::unique_ptr<platform::Progress> progress;
    int shownPos = 0;        // the bar never goes back
    // work[i][k]: the combinations the loops of rows i.. visit with k bins of mass left to the
    // window's top (empty: not weighed, the bar follows the loops' positions alone).
    std::vector<std::vector<double>> work;
    double bin = 0;          // u a bin
    double budget = 0;       // the mass the counts may add up to: the window's top with the electrons
    bool cancelled = false;
};

// Thrown by poll() when the user cancels, and by hit() at a hit past the limit; caught in search()
// and nowhere else.
struct CompositionSearch::Cancelled {};
struct CompositionSearch::Full {};

CompositionSearch::CompositionSearch(CompositionElements& table) : m_table(table) {}

int CompositionSearch::rows() const { return std::clamp(m_elementCount, 0, kCompositionRows); }

bool CompositionSearch::hasAtoms() const {
    for (int i = 0; i < rows(); ++i)
        if (m_table[static_cast<std::size_t>(i)].Count > 0) return true;
    return false;
}

int CompositionSearch::Calculate(const CompositionInputs& inputs) {
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        m_table[i].Max = platform::leadingInt(inputs.maxTexts[i]);
        m_table[i].Min = std::max(0, platform::leadingInt(inputs.minTexts[i]));
    }
    m_measuredMass = platform::typedDouble(inputs.mass);
    m_toleranceMmu = platform::typedDouble(inputs.tolerance);
    m_charge = platform::typedDouble(inputs.charge);
    m_minRdb = platform::typedDouble(inputs.minRdb);
    return SearchCompositions(m_measuredMass, m_toleranceMmu);
}

double CompositionSearch::CalcMass() const {
    double m = 0.0;
    for (int i = 0; i < rows(); ++i) {
        const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        if (e.Count != 0) m += e.Count * e.ExactMass;
    }
    return m - m_electronMass * m_charge;
}

float CompositionSearch::CalcRDB() const {
    float sum = 2.0f;
    for (int i = 0; i < rows(); ++i) {
        const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        sum += static_cast<float>(e.Count) * e.ValenceMinus2;
    }
    return sum * 0.5f;
}

int CompositionSearch::SearchCompositions(double measuredMass, double toleranceMmu) {
    return search(measuredMass, toleranceMmu, true);
}

int CompositionSearch::SearchCompositionsPlain(double measuredMass, double toleranceMmu) {
    return search(measuredMass, toleranceMmu, false);
}

int CompositionSearch::search(double measuredMass, double toleranceMmu, bool prune) {
    releaseHits();
    m_hitsText.assign(1, '0');  // assign: GCC 12 warns falsely (-Wrestrict) on = "0" here
    m_searchedText.assign(1, '0');
    m_hits = 0;
    m_combinations = 0;
    m_cancelled = false;
    m_stoppedAtLimit = false;

    Window w;
    w.measured = measuredMass;
    w.lower = measuredMass - toleranceMmu / 1000;
    w.upper = toleranceMmu / 1000 + measuredMass;
    w.chargeMass = m_electronMass * m_charge;
    w.prune = prune;
    w.literal = !prune;

    // Cap each range at what the upper limit allows. A row without a positive finite mass has no
    // such bound (its quotient would not be a number); a quotient past the int range caps nothing.
    for (int i = 0; i < rows(); ++i) {
        CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        if (e.Max == 0 || !(e.ExactMass > 0) || !std::isfinite(e.ExactMass)) continue;
        const double q = std::trunc(w.upper / e.ExactMass);
        if (q < e.Max) e.Max = static_cast<std::int32_t>(std::max(q, double{std::numeric_limits<std::int32_t>::min()}));
    }

    // Skipping subtrees relies on the mass growing with every count: all masses must be >= 0.
    for (int i = 0; i < rows() && w.prune; ++i) {
        const double m = m_table[static_cast<std::size_t>(i)].ExactMass;
        if (!(m >= 0) || !std::isfinite(m)) w.prune = false;
    }

    // An empty range leaves nothing to enumerate below it; the loops above it would only turn.
    bool nothing = rows() == 0;
    for (int i = 0; i < rows() && prune; ++i) nothing = nothing || rangeSize(m_table[static_cast<std::size_t>(i)]) == 0;

    if (prune && !nothing) {
        w.total = 1;
        for (int i = 0; i < rows(); ++i) w.total = saturatingMultiply(w.total, rangeSize(m_table[static_cast<std::size_t>(i)]));
        w.started = w.lastPoll = m_clock();
        w.nextPoll = std::max<std::int64_t>(m_pollInterval, 1);
        if (w.total > m_progressAbove) showProgress(w);
    }

    try {
        if (!nothing) visit(w, 0, 0.0);
    } catch (const Cancelled&) {
        w.cancelled = true;  // the rows found so far stay
    } catch (const Full&) {
        m_stoppedAtLimit = true;
    }

    m_cancelled = w.cancelled;
    if (m_hits == 0 && !m_cancelled) m_list.push_back({"No matches", "", "", ""});
    // A search cut short still counts the rows it kept.
    m_hitsText = std::to_string(m_hits);
    if (m_cancelled) m_hitsText += " (Cancelled)";
    if (m_stoppedAtLimit) m_hitsText += " (Stopped)";
    return m_hits;
}

void CompositionSearch::releaseHits() {
    const bool large = m_list.size() > kLargeHitList;
    std::deque<CompositionHit>().swap(m_list);
#ifdef __GLIBC__
    if (large) ::malloc_trim(0);
#endif
}

std::string CompositionSearch::limitNotice() const {
    return "Stopped at " + groupedThousands(m_hitLimit) +
           " formulas: narrow the element ranges or the tolerance";
}

void CompositionSearch::showProgress(Window& w) {
    weighWork(w);
    w.progress = platform::ui().beginProgress("Elemental Composition");
    w.progress->setRange(0, 100);
    w.progress->setStatus("Searching compositions");
}

// Called when the count of combinations reaches the next look at the clock. A Cancel leaves the
// whole nest of loops at once by throwing, so the loops carry no test of their own.
void CompositionSearch::poll(Window& w, int fixed) {
    const std::int64_t every = std::max<std::int64_t>(m_pollInterval, 1);
    w.nextPoll = saturatingAdd(m_combinations - m_combinations % every, every);
    const Clock::time_point now = m_clock();
    if (!w.progress) {
        if (now - w.started < m_progressAfter) return;
        showProgress(w);
    } else if (now - w.lastPoll < m_pollPeriod) {
        return;
    }
    w.lastPoll = now;
    w.shownPos = std::max(w.shownPos, static_cast<int>(std::clamp(searchedShare(w, fixed), 0.0, 1.0) * 100));
    w.progress->setPos(w.shownPos);
    if (m_showHitsSoFar) m_showHitsSoFar();
    if (w.progress->checkCancel()) throw Cancelled{};
}

// The work of the search weighed before it goes on, so that its bar follows it: the loops visit
// the combinations no heavier than the window's top (a heavier one ends its loop at once), and a
// light subtree holds far more of them than a heavy one, so the loops' positions alone kept a bar
// near 0 % for most of a search. Counted over bins of mass; not weighed (the positions then stand
// for the work) where a count may be negative, a mass is not above 0 or the table would be large.
void CompositionSearch::weighWork(Window& w) const {
    const int n = rows();
    w.budget = w.upper + w.chargeMass;
    if (!w.prune || !(w.budget > 0) || !std::isfinite(w.budget)) return;
    double steps = 0;
    for (int i = 0; i < n; ++i) {
        const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        if (e.Min < 0 || !(e.ExactMass > 0)) return;
        steps += static_cast<double>(rangeSize(e)) * kWorkBins;
    }
    if (steps > kMostWorkSteps) return;
    w.bin = w.budget / kWorkBins;
    w.work.assign(static_cast<std::size_t>(n) + 1, std::vector<double>(kWorkBins + 1, 0.0));
    std::fill(w.work.back().begin(), w.work.back().end(), 1.0);
    for (int i = n - 1; i >= 0; --i) {
        const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        std::vector<double>& here = w.work[static_cast<std::size_t>(i)];
        const std::vector<double>& below = w.work[static_cast<std::size_t>(i) + 1];
        for (std::int64_t c = e.Min; c <= e.Max; ++c) {
            const double shift = static_cast<double>(c) * e.ExactMass / w.bin;
            if (shift > kWorkBins) break;
            const auto s = static_cast<std::size_t>(std::llround(shift));
            for (std::size_t k = s; k <= kWorkBins; ++k) here[k] += below[k - s];
        }
    }
}

// The share of the search done, 0 to 1, with the rows before `fixed` at their counts now and
// everything below them done: the work of the subtrees before them, weighed, or else where the
// loops stand in the whole enumeration.
double CompositionSearch::searchedShare(const Window& w, int fixed) const {
    if (w.work.empty()) {
        double share = 0, part = 1;
        for (int i = 0; i < fixed; ++i) {
            const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
            part /= static_cast<double>(std::max<std::int64_t>(rangeSize(e), 1));
            share += static_cast<double>(std::clamp<std::int64_t>(std::int64_t{e.Count} - e.Min, 0, rangeSize(e))) * part;
        }
        return share + part;
    }
    const auto workBelow = [&w](int row, double left) {
        if (left < 0) return 0.0;
        const auto k = static_cast<std::size_t>(std::min<double>(std::llround(left / w.bin), kWorkBins));
        return w.work[static_cast<std::size_t>(row)][k];
    };
    double done = 0, left = w.budget;
    for (int i = 0; i < fixed; ++i) {
        const CompositionElement& e = m_table[static_cast<std::size_t>(i)];
        for (std::int64_t c = e.Min; c < e.Count; ++c) done += workBelow(i + 1, left - static_cast<double>(c) * e.ExactMass);
        left -= e.Count * e.ExactMass;
    }
    done += workBelow(fixed, left);
    const double total = w.work.front()[kWorkBins];
    return total > 0 ? done / total : 1.0;
}


// Rows are nested in table order. `partial` is CalcMass's running sum over rows before `row`;
// continuing it row by row gives CalcMass's own value, so the window tests match the plain search.
void CompositionSearch::visit(Window& w, int row, double partial) {
    const int last = rows() - 1;
    if (row == last) {
        innermost(w, partial);
        return;
    }
    if (w.prune) {
        // Mass grows with every count (floating-point sums are monotonic), so the subtree's
        // lightest and heaviest combinations bound all of it.
        const double lightest = cornerMass(m_table, row, last + 1, partial, false) - w.chargeMass;
        if (lightest > w.upper) {
            // Every combination here would stop the innermost loop at its first value.
            std::int64_t n = rangeSize(m_table[static_cast<std::size_t>(last)]) > 0 ? 1 : 0;
            for (int i = row; i < last; ++i) n = saturatingMultiply(n, rangeSize(m_table[static_cast<std::size_t>(i)]));
            m_combinations = saturatingAdd(m_combinations, n);
            if (m_combinations >= w.nextPoll) poll(w, row);
            return;
        }
        const double heaviest = cornerMass(m_table, row, last + 1, partial, true) - w.chargeMass;
        if (heaviest < w.lower && heaviest <= w.upper) {
            // Every innermost value would be examined and found too light.
            std::int64_t n = 1;
            for (int i = row; i <= last; ++i) n = saturatingMultiply(n, rangeSize(m_table[static_cast<std::size_t>(i)]));
            m_combinations = saturatingAdd(m_combinations, n);
            if (m_combinations >= w.nextPoll) poll(w, row);
            return;
        }
    }
    CompositionElement& e = m_table[static_cast<std::size_t>(row)];
    for (std::int64_t c = e.Min; c <= e.Max; ++c) {
        e.Count = static_cast<std::int32_t>(c);
        visit(w, row + 1, e.Count != 0 ? partial + e.Count * e.ExactMass : partial);
    }
}

void CompositionSearch::innermost(Window& w, double partial) {
    CompositionElement& e = m_table[static_cast<std::size_t>(rows() - 1)];
    for (std::int64_t c = e.Min; c <= e.Max; ++c) {
        e.Count = static_cast<std::int32_t>(c);
        // One test on the common path: below the next look at Cancel the count cannot saturate.
        if (m_combinations < w.nextPoll - 1) [[likely]] {
            ++m_combinations;
        } else {
            m_combinations = saturatingAdd(m_combinations, 1);
            if (m_combinations >= w.nextPoll) poll(w, rows());
        }
        const double m = w.literal ? CalcMass()
                                   : (e.Count != 0 ? partial + e.Count * e.ExactMass : partial) - w.chargeMass;
        if (m > w.upper) break;
        if (m < w.lower) continue;
        // A window that reaches 0 (a mass that is no number reads as 0) holds the combination of
        // no atoms: no formula, so no hit.
        if (!hasAtoms()) continue;
        m_searchedText = std::to_string(m_combinations);
        const float r = CalcRDB();
        if (static_cast<double>(r) < m_minRdb) continue;
        hit(w, m, r);
    }
}

void CompositionSearch::hit(const Window& w, double mass, float rdb) {
    // Stopped at a hit that would pass the limit, so that a list of exactly m_hitLimit rows that
    // is whole is never said to be cut.
    if (m_hits >= std::max(m_hitLimit, 1)) throw Full{};
    ++m_hits;
    m_hitsText = std::to_string(m_hits);
    m_list.push_back(compositionHit(compositionFormula(m_table, rows()), rdb, mass, w.measured));
}

CompositionHit compositionHit(std::string formula, float rdb, double mass, double measuredMass) {
    return {std::move(formula), platform::cformat("%.1f", static_cast<double>(rdb)), platform::cformat("%.6f", mass),
            platform::cformat("%.3f", (measuredMass - mass) * 1000)};
}

}  // namespace calculators
