#pragma once
// The elemental-composition search: every combination of atoms from 14 bounded element rows whose
// monoisotopic mass falls in a window around a measured mass, with a floor on rings plus double bonds.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace calculators {

struct CompositionElement {
    std::string Symbol;       ///< written into formulas ("C", "[13]C")
    double ExactMass;         ///< u
    float ValenceMinus2;      ///< C 2, H -1, N 1, O 0
    std::int32_t Code;        ///< one-letter code of the row (a character)
    std::int32_t Min;
    std::int32_t Max;
    std::int32_t Count;       ///< the count being tried (loop state of the search)
};

inline constexpr int kCompositionRows = 14;
using CompositionElements = std::array<CompositionElement, kCompositionRows>;

/// The table as the program starts: C, [13]C, H, D, N, [15]N, O, F, Na, Si, P, S, Cl, Br.
CompositionElements initialCompositionElements();
/// The one process-wide table; its order is the nesting order of the search and of formulas.
CompositionElements& CompositionElementTable();

/// One row of the hit list: formula, RDB, calculated mass, deviation in mmu.
struct CompositionHit {
    std::string formula;
    std::string rdb;
    std::string mass;
    std::string deviation;
    bool operator==(const CompositionHit&) const = default;
};

/// The edit texts a Calculate reads (counts by atoi's rule, the rest as typed numbers: a decimal comma is the point).
struct CompositionInputs {
    std::string mass = "138.0552";
    std::string tolerance = "10";
    std::string charge = "0";
    std::string minRdb = "-0.5";
    std::array<std::string, kCompositionRows> minTexts;
    std::array<std::string, kCompositionRows> maxTexts;
};

class CompositionSearch {
public:
    using Clock = std::chrono::steady_clock;

    /// Works on `table` (the process-wide one unless a test passes its own); it must outlive this.
    explicit CompositionSearch(CompositionElements& table = CompositionElementTable());

    /// The Calculate button: takes the ranges and numbers from `inputs` and searches. A negative
    /// Min reads as 0: formulas never show negative counts, so the masses would not match them.
    int Calculate(const CompositionInputs& inputs);

    /// Mass of the combination held in the rows' Count fields, corrected for the charge's electrons.
    double CalcMass() const;
    /// Rings plus double bonds of that combination, in single precision.
    float CalcRDB() const;

    /// The search. Skips whole subtrees whose every mass lies outside the window, counting the
    /// combinations the full enumeration would have examined there, so its results are identical.
    /// Above m_progressAbove combinations, or once it has run for m_progressAfter, it shows
    /// progress and asks about Cancel every m_pollPeriod; a cancelled search keeps the rows found
    /// so far (no "No matches" row) and its Hits text counts them ("12 (Cancelled)"); so does one
    /// that found more than m_hitLimit ("1000000 (Stopped)"). The combination of no atoms is no
    /// formula and never a hit.
    int SearchCompositions(double measuredMass, double toleranceMmu);
    /// The full enumeration of every combination, the reference for SearchCompositions.
    int SearchCompositionsPlain(double measuredMass, double toleranceMmu);

    double m_charge = 0;
    double m_toleranceMmu = 5.0;
    double m_minRdb = 0;
    double m_measuredMass = 138.0552;
    std::int32_t m_elementCount = kCompositionRows;
    double m_electronMass = 0.000549;

    /// The hit list ("No matches" alone when nothing matched) and the two counters' texts. A deque:
    /// a list of a million hits that moved its rows to grow would hold Cancel up for a second.
    std::deque<CompositionHit> m_list;
    std::string m_hitsText = "0";
    std::string m_searchedText = "0";
    int m_hits = 0;
    /// Combinations examined; 64 bits because large searches pass 2^31.
    std::int64_t m_combinations = 0;
    /// True when the user cancelled the last search.
    bool m_cancelled = false;

    /// The most hits a search keeps. A wide search finds hundreds of millions of formulas, more
    /// than memory holds (each kept hit costs some 180 bytes with its row in the list), so the
    /// search stops when it finds one more than this, keeping the first m_hitLimit; its Hits text
    /// then reads "1000000 (Stopped)" and limitNotice() says why.
    int m_hitLimit = 1'000'000;
    /// True when the last search stopped at m_hitLimit.
    bool m_stoppedAtLimit = false;
    /// What to tell the user after a search stopped at the limit.
    std::string limitNotice() const;
    /// Empties the hit list and gives the memory it held back to the system, which the allocator
    /// would otherwise keep for this process: a list of a million hits is a million small blocks.
    void releaseHits();

    /// Searches of more combinations than this show progress and can be cancelled at once; the
    /// others once they have run for m_progressAfter (a few combinations can hold many hits).
    std::int64_t m_progressAbove = 100'000'000;
    Clock::duration m_progressAfter = std::chrono::milliseconds(500);
    /// Combinations between two looks at the clock. A look once m_pollPeriod has passed since the
    /// last poll dispatches the window's events and asks about Cancel: a combination can cost a
    /// few nanoseconds or, as a hit, a microsecond, so a count alone cannot keep Cancel prompt.
    std::int64_t m_pollInterval = 4096;
    Clock::duration m_pollPeriod = std::chrono::milliseconds(50);
    /// The clock the looks read (a test scripts it).
    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    /// Called as the search asks about Cancel, so that a window shows the hits found so far: the
    /// rows of a million hits, made at the end, would hold Cancel up for a second.
    std::function<void()> m_showHitsSoFar;

    const CompositionElements& table() const { return m_table; }

private:
    struct Window;
    struct Cancelled;
    struct Full;
    int search(double measuredMass, double toleranceMmu, bool prune);
    void visit(Window& w, int row, double partial);
    void innermost(Window& w, double partial);
    void hit(const Window& w, double mass, float rdb);
    void showProgress(Window& w);
    void poll(Window& w, int fixed);
    void weighWork(Window& w) const;
    double searchedShare(const Window& w, int fixed) const;
    int rows() const;
    bool hasAtoms() const;   // whether the counts tried now write a formula

    CompositionElements& m_table;
};

/// The formula of the table's current counts: rows with a count above 0, "%s" or "%s%d".
std::string compositionFormula(const CompositionElements& table, int rows);
/// A hit row's texts: RDB "%.1f", mass "%.6f", deviation (measured - mass) x 1000 "%.3f" in mmu.
CompositionHit compositionHit(std::string formula, float rdb, double mass, double measuredMass);

}  // namespace calculators
