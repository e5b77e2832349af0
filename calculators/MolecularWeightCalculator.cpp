/*
 * Turns a typed chemical formula into an isotope pattern and into monoisotopic and average
 * weights. Expansion comes first: brackets, dotted parts and abbreviations are reduced to one
 * merged token list, and the formula text is rebuilt from it. The pattern step parses that text
 * strictly into element and count pairs and convolves them atom by atom. The weights are read from
 * the tokens themselves, and only after the parse has accepted the formula. Counts stop one above
 * the atom limit throughout, so an oversized number survives expansion as a value the parser
 * refuses.
 */
#include "calculators/MolecularWeightCalculator.h"

#include "calculators/ElementTables.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace calculators {
namespace {

// A count above the limit is held at this value, so it is refused once, when the formula is parsed.
constexpr std::int64_t kCountOverflow = std::int64_t{kMaxAtomCount} + 1;
// ParseElementCounts checks this before it writes to m_pairs, so it must not exceed that array's
// size.
constexpr std::size_t kPairCapacity = 50;

// Plain ASCII ranges do not depend on the locale and accept a negative char, which the <cctype>
// functions do not.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::int64_t saturate(std::int64_t v) { return v > kCountOverflow ? kCountOverflow : v; }
// For counts of zero or more. The division tests the product before it is formed, so the
// multiplication cannot overflow, and the zero test keeps b from being a zero divisor.
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    if (a > kCountOverflow / b) return kCountOverflow;
    return saturate(a * b);
}

/// The leading decimal digits of `text` (atoi's rule for digit texts), held at kCountOverflow.
std::int64_t digitValue(std::string_view text) {
    std::int64_t v = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        // Capping at every digit, not once at the end, keeps v bounded however long the digit text
        // is. "12a" gives 12 and an empty text gives 0.
        v = saturate(v * 10 + (c - '0'));
    }
    return v;
}

void showFormulaError(const char* text) {
    platform::ui().messageBox(text, "Formula Error", platform::MsgIcon::None, platform::MsgButtons::Ok);
}

// Peaks are merged with the most recent destination peak less than 0.4 u away. The index finds
// it without walking the destination: buckets of 0.8 u chain the indices of the peaks inside them,
// so the peaks that can lie within 0.4 u of a mass are in its own bucket or the two beside it.
class MergeIndex {
public:
    // Must run before each convolution step, with bounds that enclose every mass to be filed. The
    // buckets start 1 u below low and reach past high by at least 1 u, so a neighbour lookup at
    // either end still has a bucket.
    void reset(double low, double high) {
        m_base = low - 1.0;
        // For masses 12 to 13.003 the base is 11 and 3.003 / 0.8 is cut to 3, which gives 5
        // buckets.
        m_count = static_cast<std::size_t>(((high + 1.0) - m_base) / kWidth) + 2;
        m_head.assign(m_count, -1);
        m_next.clear();
        m_bucketOf.clear();
    }

    /// Highest index of a peak P with P.Mass - 0.4 < mass < P.Mass + 0.4, or -1.
    std::ptrdiff_t find(const std::vector<IsotopePeak>& peaks, double mass) const {
        // Looks through three buckets at most. The masses come from `peaks`, not from the index,
        // so the two must be kept in step through add() and moved().
        const std::size_t k = key(mass);
        const std::size_t from = k >= 1 ? k - 1 : 0;
        const std::size_t to = std::min(k + 1, m_count - 1);
        std::int32_t best = -1;
        for (std::size_t b = from; b <= to; ++b)
            for (std::int32_t i = m_head[b]; i >= 0; i = m_next[static_cast<std::size_t>(i)]) {
                const double m = peaks[static_cast<std::size_t>(i)].Mass;
                // A chain is not sorted once moved() has relinked a peak at its head, so the whole
                // chain is walked and the highest index kept. Both bounds are strict.
                if (i > best && m - 0.4 < mass && mass < m + 0.4) best = i;
            }
        return best;
    }

    /// Files the peak just appended at `index` (indices are added in order 0, 1, 2 ...).
    void add(std::size_t index, double mass) {
        // Links the peak at the head of its chain. m_next and m_bucketOf gain one entry a call,
        // which is why `index` must equal the number of peaks filed so far.
        const std::size_t b = key(mass);
        m_next.push_back(m_head[b]);
        m_bucketOf.push_back(static_cast<std::uint32_t>(b));
        m_head[b] = static_cast<std::int32_t>(index);
    }

    // Must follow a change of a filed peak's mass, which can carry it over a bucket boundary. The
    // unlinking walk has no end test: it relies on m_bucketOf naming the chain that really holds
    // the peak.
    void moved(std::size_t index, double to) {
        const std::size_t b = key(to);
        const std::size_t old = m_bucketOf[index];
        if (b == old) return;
        // Unlink from the old chain (chains hold a peak or two), then link at the new head.
        std::int32_t* link = &m_head[old];
        while (*link != static_cast<std::int32_t>(index)) link = &m_next[static_cast<std::size_t>(*link)];
        *link = m_next[index];
        m_next[index] = m_head[b];
        m_head[b] = static_cast<std::int32_t>(index);
        m_bucketOf[index] = static_cast<std::uint32_t>(b);
    }

private:
    // Must not be less than the 0.4 u merge distance, or a match could lie two buckets away, where
    // find() does not look.
    static constexpr double kWidth = 0.8;
    std::size_t key(double mass) const {
        const double k = std::floor((mass - m_base) * (1.0 / kWidth));
        // Written as a negated test so that NaN also lands in bucket 0. Masses past the top share
        // the last bucket, so the result is a valid index into m_head.
        if (!(k > 0)) return 0;
        return std::min(static_cast<std::size_t>(k), m_count - 1);
    }
    // First peak index of each bucket, -1 when the bucket is empty.
    std::vector<std::int32_t> m_head;
    // For each peak, the next peak index in the same bucket, -1 at the end of the chain.
    std::vector<std::int32_t> m_next;
    // The bucket each peak is filed in now. It has to be stored, because the old mass is already
    // overwritten when moved() is called.
    std::vector<std::uint32_t> m_bucketOf;
    std::size_t m_count = 1;
    double m_base = 0;
};

}  // namespace

// The result is compared with the running intensities of the convolution, not with the final
// percentages: "5" becomes 0.005. Zero and negative values pass unchanged and exclude no peak,
// since peaks with zero intensity are never stored.
double intensityLimitFromText(std::string_view text) {
    double limit = platform::typedDouble(text);
    if (limit > 0) limit /= 1000;
    return limit;
}

// Adds one atom a step: each peak kept so far is combined with each isotope of the element,
// summing masses and multiplying intensities, and products that lie close together are merged. The
// result is scaled to a largest peak of 100. It is empty when there are no atoms or when every
// product underflowed.
std::vector<IsotopePeak> computeIsotopePattern(std::span<const ElementCount> pairs, double limit) {
    // The neutral start: combined with a peak of mass 0 and intensity 1, the first atom yields
    // just its own isotopes.
    std::vector<IsotopePeak> source{{0.0, 1.0f}};
    std::vector<IsotopePeak> destination;
    // The half-open range of source peaks that the next step convolves. Trimming moves these
    // bounds and erases nothing.
    std::size_t first = 0, end = 1;
    bool stepped = false;
    MergeIndex index;

    for (const ElementCount& pair : pairs) {
        if (pair.Count <= 0) continue;
        const std::span<const IsotopeRecord> isotopes = isotopesOf(pair.Element);
        double lightest = isotopes.front().ExactMass, heaviest = lightest;
        for (const IsotopeRecord& iso : isotopes) {
            lightest = std::min(lightest, iso.ExactMass);
            heaviest = std::max(heaviest, iso.ExactMass);
        }
        for (std::int32_t step = 0; step < pair.Count; ++step) {
            stepped = true;
            destination.clear();
            if (first >= end) break;  // nothing left to convolve
            // Merging can leave peaks out of mass order, so the range is searched for and not read
            // off the ends. A merged mass lies between the two it came from, so these bounds hold
            // for the whole step.
            double low = source[first].Mass, high = low;
            for (std::size_t s = first; s < end; ++s) {
                low = std::min(low, source[s].Mass);
                high = std::max(high, source[s].Mass);
            }
            index.reset(low + lightest, high + heaviest);

            for (const IsotopeRecord& iso : isotopes) {
                for (std::size_t s = first; s < end; ++s) {
                    const float w = source[s].Intensity * iso.Abundance;
                    // A product that underflowed adds nothing; merging it would divide 0 by 0.
                    if (!(w > 0.0f)) continue;
                    const double n = source[s].Mass + iso.ExactMass;
                    const std::ptrdiff_t found = index.find(destination, n);
                    if (found >= 0) {
                        IsotopePeak& p = destination[static_cast<std::size_t>(found)];
                        if (n != p.Mass) {
                            const bool higher = n > p.Mass;
                            const double lower = higher ? p.Mass : n;
                            const float d = static_cast<float>(higher ? n - p.Mass : p.Mass - n);
                            const float weightOfHigher = higher ? w : p.Intensity;
                            // The intensity-weighted mean, taken as the lower mass plus a share of
                            // the gap, so only the small gap is narrowed to float. A peak at 13.0
                            // of intensity 0.75 that meets 13.2 of intensity 0.25 moves to 13.0 +
                            // 0.2 * 0.25 / 1.0 = 13.05.
                            p.Mass = lower + static_cast<double>(d) * weightOfHigher /
                                                 (static_cast<double>(p.Intensity) + w);
                            index.moved(static_cast<std::size_t>(found), p.Mass);
                        }
                        // Added only after the mean is taken, which needs the intensity from
                        // before the merge.
                        p.Intensity += w;
                    } else {
                        destination.push_back({n, w});
                        index.add(destination.size() - 1, n);
                    }
                }
            }

            first = 0;
            end = destination.size();
            // Lists of ten peaks or fewer are never trimmed, whatever the limit.
            if (destination.size() > 10) {
                // Keep the span from the first to the last peak above the limit; a step with no
                // peak above it keeps everything rather than an empty or reversed span.
                std::size_t lo = destination.size(), hi = 0;
                // With peaks 3 and 8 the outermost above the limit, first is 3 and end is 9.
                // Weaker peaks between them stay.
                for (std::size_t i = 0; i < destination.size(); ++i)
                    if (destination[i].Intensity > limit) {
                        if (lo == destination.size()) lo = i;
                        hi = i;
                    }
                if (lo < destination.size()) {
                    first = lo;
                    end = hi + 1;
                }
            }
            std::swap(source, destination);
        }
    }
    // end is 0 when a step produced no peak at all, every product having underflowed.
    if (!stepped || end == 0) return {};

    std::vector<IsotopePeak> out(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(end));
    float largest = 0;
    for (const IsotopePeak& p : out) largest = std::max(largest, p.Intensity);
    if (!(largest > 0)) return {};
    // Dividing first makes the largest peak exactly 1 and then exactly 100. The plots label a
    // stick only when its intensity reads as exactly 100.
    for (IsotopePeak& p : out) p.Intensity = p.Intensity / largest * 100.0f;
    return out;
}

// 100 % is 60 stars, rounded to the nearest star: 50 % gives 30.5, cut to 30, and 1 % gives 1.1,
// cut to 1.
std::string patternBar(float intensityPercent) {
    // Scaled in single precision, as the intensity is; 70 bounds a bar whatever the intensity.
    const double length = static_cast<double>(intensityPercent * 60.0f / 100.0f) + 0.5;
    const int n = length > 0 ? std::min(70, static_cast<int>(length)) : 0;
    return std::string(static_cast<std::size_t>(n), '*');
}

// The plots read mass and intensity back out of these texts, so six decimals is also the precision
// they draw with.
PatternRow patternRow(const IsotopePeak& peak) {
    return {platform::cformat("%1.6f", peak.Mass), platform::cformat("%1.6f", static_cast<double>(peak.Intensity)),
            patternBar(peak.Intensity)};
}

std::string patternReportLine(const IsotopePeak& peak) {
    return platform::cformat(" %12.6f %15.6f   |%s", peak.Mass, static_cast<double>(peak.Intensity),
                             patternBar(peak.Intensity).c_str());
}

std::string monoisotopicLine(double weight) {
    return "Monoisotopic Mwt : " + platform::cformat(" %9.8f", weight);
}

std::string averageLine(double weight) {
    return "Average Mwt        : " + platform::cformat(" %5.4f", weight);
}

// Borrows a calculator for its expansion step alone, so no pattern is computed and none of the
// formula messages appear. Each atom counts with the rounded mass of its element's most abundant
// isotope: CH4 is 12 + 4 * 1 = 16.
std::optional<std::int32_t> nominalWeightOf(std::string_view formula) {
    // Digits after a bracket would multiply what follows it ("[13C]H4"); other signs mean nothing here.
    for (char c : formula)
        if (!isUpper(c) && !isLower(c) && !isDigit(c) && c != '(' && c != ')' && c != '.' && c != ' ' && c != '\t' && c != '+' &&
            c != '-')
            return std::nullopt;
    MolecularWeightCalculator calculator;
    calculator.m_formula = std::string(formula);
    calculator.ExpandFormula();
    // Expansion drops symbols it does not know; without this test the rest would pass as the whole
    // weight.
    if (calculator.m_unknownSymbols != 0) return std::nullopt;
    std::int64_t atoms = 0, weight = 0;
    for (const auto& t : calculator.m_tokens) {
        const int element = LookupElement(t->Symbol);
        if (element == 0 || t->Count < 0 || t->Count > kMaxAtomCount) return std::nullopt;
        const std::span<const IsotopeRecord> isotopes = isotopesOf(element);
        double mass = elementAt(element).MonoisotopicMass;
        if (!isotopes.empty())
            mass = std::max_element(isotopes.begin(), isotopes.end(), [](const IsotopeRecord& a, const IsotopeRecord& b) {
                       return a.Abundance < b.Abundance;
                   })->ExactMass;
        atoms += t->Count;
        // Rounding is done per atom, before multiplying. Rounding the total instead would let the
        // mass defects of many atoms add up to whole units.
        weight += std::int64_t{t->Count} * std::llround(mass);
    }
    // The sum is kept in 64 bits and checked before it is narrowed. A formula whose counts are all
    // 0 has no weight.
    if (atoms == 0 || atoms > kMaxAtomCount || weight > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(weight);
}

MolecularWeightCalculator::MolecularWeightCalculator() = default;
MolecularWeightCalculator::~MolecularWeightCalculator() = default;

// The pattern step must precede the weights: it validates the formula and empties m_infoList, to
// which CalcMolecularWeight then appends. Returns false for a refused formula, with m_formula
// emptied.
bool MolecularWeightCalculator::Calculate(std::string_view formula, std::string_view intenLimit) {
    m_formula = std::string(formula);
    m_intenLimit = std::string(intenLimit);
    // Taken before ExpandFormula, which overwrites m_formula with the expanded text.
    m_originalFormula = m_formula;
    m_reportLines.clear();
    ExpandFormula();
    // The pattern reads the whole expanded formula, as the weights do.
    m_formulaBuffer = m_formula;
    CalcIsotopePattern();
    if (m_formulaError) {
        // ParseElementCounts only ever sets this flag, so it is lowered here for the next call.
        m_formulaError = 0;
        m_formula.clear();
        // No weights beside a bad formula: the last good formula's would read as its own.
        m_monoisotopicWeight = m_averageWeight = 0;
        m_monoisotopicText.clear();
        m_averageText.clear();
        m_massPercentText.clear();
        return false;
    }
    CalcMolecularWeight();
    return true;
}

// Groups go straight into m_tokens as they are removed from the text, and the remainder is
// tokenized into the same list. "(CH3)2CO" first gives C2 and H6, then "CO" is added, and the
// rebuilt formula is C3H6O.
void MolecularWeightCalculator::ExpandFormula() {
    m_workFormula = m_formula;
    m_unknownSymbols = 0;
    ClearTokens();
    while (!m_workFormula.empty() && m_workFormula.find('(') != std::string::npos) ExpandParentheses();
    while (!m_workFormula.empty() && m_workFormula.find('.') != std::string::npos) ExpandDotGroups();
    TokenizeFormula(m_workFormula);
    RebuildFormula();
}

// Handles one group a call, the one closed by the first ')', which is therefore an innermost one.
// An unmatched bracket is simply dropped.
void MolecularWeightCalculator::ExpandParentheses() {
    std::string& w = m_workFormula;
    const std::size_t first = w.find('(');
    if (first == std::string::npos) return;
    const std::size_t close = w.find(')');
    if (close == std::string::npos) {
        w.erase(first, 1);
        return;
    }
    if (close < first) {
        // A ')' before any '(' closes nothing: drop it, so every call shortens the text.
        w.erase(close, 1);
        return;
    }
    const std::size_t open = w.rfind('(', close);
    // A nested group must go back into the text, so that the outer multiplier still reaches it:
    // "(C(CH3)3)2" becomes "(CC3H9)2" and then C8H18.
    const bool nested = std::count(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(close), '(') >= 2;
    std::size_t after = close + 1;
    while (after < w.size() && isDigit(w[after])) ++after;
    const std::string inner = w.substr(open + 1, close - open - 1);
    const std::string digits = w.substr(close + 1, after - close - 1);
    const std::int64_t multiplier = digits.empty() ? 1 : digitValue(digits);

    std::vector<std::unique_ptr<FormulaToken>> setAside;
    // Tokens gathered earlier are put aside, so that m_tokens holds this group alone when its text
    // is written back.
    if (nested) setAside.swap(m_tokens);
    ExpandAbbreviation(inner, multiplier);
    w.erase(open, after - open);
    if (nested) {
        std::string text;
        for (const auto& t : m_tokens) text += t->Text;
        w.insert(open, text);
        m_tokens.swap(setAside);
    }
}

// In "CuSO4.5H2O" the part "H2O" is added five times as H10 and O5, and "CuSO4" is left for the
// main pass. The O4 then merges to O9.
void MolecularWeightCalculator::ExpandDotGroups() {
    // Parts are taken from the last '.', so each dotted part keeps its own multiplier.
    std::string& w = m_workFormula;
    const std::size_t dot = w.rfind('.');
    if (dot == std::string::npos) return;
    std::size_t after = dot + 1;
    while (after < w.size() && isDigit(w[after])) ++after;
    const std::string digits = w.substr(dot + 1, after - dot - 1);
    const std::string part = w.substr(after);
    ExpandAbbreviation(part, digits.empty() ? 1 : digitValue(digits));
    w.erase(dot);
}

void MolecularWeightCalculator::TokenizeFormula(std::string_view text) {
    collectTokens(text, Finish::AsTyped, 1);
}

void MolecularWeightCalculator::ExpandAbbreviation(std::string_view text, std::int64_t multiplier) {
    // AddToken passes 0 for an abbreviation typed without digits, which must mean one copy.
    collectTokens(text, Finish::Multiplied, multiplier <= 0 ? 1 : multiplier);
}

void MolecularWeightCalculator::collectTokens(std::string_view text, Finish mode, std::int64_t multiplier) {
    // Digits before the first letter multiply what follows ("2H2O" is H4O2), as after a '.'.
    std::size_t start = 0;
    std::string lead;
    while (start < text.size() && !isUpper(text[start]) && !isLower(text[start])) {
        if (isDigit(text[start])) lead += text[start];
        ++start;
    }
    if (!lead.empty()) {
        const std::int64_t factor = digitValue(lead);
        mode = Finish::Multiplied;
        // Leading digits combine with the multiplier from outside: "(2H2O)3" uses 3 * 2 = 6 and
        // gives H12O6. The mode changes too, because AsTyped ignores the multiplier.
        multiplier = saturatingProduct(multiplier, factor <= 0 ? 1 : factor);
    }

    auto current = std::make_unique<FormulaToken>();
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (isUpper(c)) {
            // Until finishToken sets the real count, a nonzero Count only marks that the token
            // already has its capital, so the next capital starts a new token.
            if (current->Count != 0) {
                finishToken(std::move(current), mode, multiplier);
                current = std::make_unique<FormulaToken>();
            }
            current->Symbol += c;
            current->Count = 1;
        } else if (isLower(c)) {
            current->Symbol += c;
        } else if (isDigit(c)) {
            current->CountText += c;
        }
        // Anything else ('(', ')', '.', '[', ']', blanks, signs) is punctuation.
    }
    // No capital follows the last symbol to close it, so it is finished here.
    finishToken(std::move(current), mode, multiplier);
}

void MolecularWeightCalculator::finishToken(std::unique_ptr<FormulaToken> token, Finish mode,
                                            std::int64_t multiplier) {
    // No digits means one atom; an explicit 0 means none, for the weights as for the pattern.
    const std::int64_t typed = token->CountText.empty() ? 1 : digitValue(token->CountText);
    if (mode == Finish::AsTyped) {
        token->Count = static_cast<std::int32_t>(typed);
    } else {
        const std::int64_t count = saturatingProduct(typed, multiplier);
        token->Count = static_cast<std::int32_t>(count);
        // A product of 1 or 0 leaves the digits as typed: "C" gains no needless 1, and an explicit
        // 0 stays in the text for the parser.
        if (count > 1) token->CountText = std::to_string(count);
    }
    token->Text = token->Symbol + token->CountText;
    AddToken(std::move(token));
}

// Merges with a token of the same symbol, which keeps its place in the list, so each symbol occurs
// once. An element takes precedence over an abbreviation with the same symbol.
void MolecularWeightCalculator::AddToken(std::unique_ptr<FormulaToken> token) {
    for (auto& existing : m_tokens) {
        if (existing->Symbol == token->Symbol) {
            const std::int64_t sum = saturate(std::int64_t{existing->Count} + token->Count);
            token->Count = static_cast<std::int32_t>(sum);
            token->CountText = std::to_string(sum);
            token->Text = token->Symbol + token->CountText;
            existing = std::move(token);
            return;
        }
    }
    if (LookupElement(token->Symbol) != 0) {
        m_tokens.push_back(std::move(token));
        return;
    }
    if (const FormulaAbbreviation* row = LookupAbbreviation(token->Symbol)) {
        // The abbreviation's own symbols come back through AddToken, so its formula may use other
        // abbreviations. None may lead back to itself, or the recursion would not end.
        ExpandAbbreviation(row->Formula, digitValue(token->CountText));
        return;
    }
    // Unknown symbols vanish; the expanded formula shows what was used.
    ++m_unknownSymbols;
}

void MolecularWeightCalculator::RebuildFormula() {
    std::string text;
    for (const auto& t : m_tokens) text += t->Text;
    // When no symbol was recognised the typed text stays, so the parser judges it and the
    // information line shows it.
    if (!text.empty()) m_formula = text;
}

void MolecularWeightCalculator::ClearTokens() { m_tokens.clear(); }

// A strict reader of capital, optional small letter and optional digits. It returns 1 with m_pairs
// filled, or 0 after showing a message and setting m_formulaError.
int MolecularWeightCalculator::ParseElementCounts(std::string_view text) {
    enum class State { Start, Capital, Small, Digits };
    State state = State::Start;
    std::string symbol;
    int element = 0;
    std::int64_t count = 0;

    auto bad = [&] {
        m_formulaError = 1;
        showFormulaError("Bad Formula");
        return 0;
    };
    auto lookUp = [&] {
        element = LookupElement(symbol);
        return element != 0;
    };
    // false when the formula must be refused (more atoms than the limit, or a full pair table)
    bool tooLong = false;
    std::int64_t atoms = 0;
    auto store = [&](std::int64_t n) {
        atoms += n;
        // Both one element's count and the running total are limited. A count of 0 is stored as a
        // pair, which computeIsotopePattern skips.
        if (n > kMaxAtomCount || atoms > kMaxAtomCount) return false;
        if (static_cast<std::size_t>(m_pairCount) >= kPairCapacity) {
            tooLong = true;
            return false;
        }
        m_pairs[static_cast<std::size_t>(m_pairCount++)] = {element, static_cast<std::int32_t>(n)};
        return true;
    };
    auto refuse = [&] {
        if (!tooLong) return bad();
        m_formulaError = 1;
        showFormulaError("Formula too long");
        return 0;
    };

    for (char c : text) {
        switch (state) {
        case State::Start:
            if (!isUpper(c)) return bad();
            symbol.assign(1, c);
            state = State::Capital;
            break;
        case State::Capital:
            if (isDigit(c)) {
                if (!lookUp()) return bad();
                count = c - '0';
                state = State::Digits;
            } else if (isLower(c)) {
                symbol += c;
                if (!lookUp()) return bad();
                state = State::Small;
            } else if (isUpper(c)) {
                // A lone capital is looked up only when the next character shows that the symbol
                // is complete, since "C" may turn out to be "Cl".
                if (!lookUp()) return bad();
                if (!store(1)) return refuse();
                symbol.assign(1, c);
            } else {
                return bad();
            }
            break;
        case State::Small:
            if (isDigit(c)) {
                count = c - '0';
                state = State::Digits;
            } else if (isUpper(c)) {
                if (!store(1)) return refuse();
                symbol.assign(1, c);
                state = State::Capital;
            } else {
                return bad();
            }
            break;
        case State::Digits:
            if (isDigit(c)) {
                count = saturate(count * 10 + (c - '0'));
            } else if (isUpper(c)) {
                if (!store(count)) return refuse();
                symbol.assign(1, c);
                state = State::Capital;
            } else {
                return bad();
            }
            break;
        }
    }
    if (state == State::Start) return bad();
    // Needed when the text ends on a lone capital, which has not been looked up yet. In the other
    // states it repeats an earlier lookup.
    if (!lookUp()) return bad();
    if (!store(state == State::Digits ? count : 1)) return refuse();
    return 1;
}

void MolecularWeightCalculator::CalcIsotopePattern() {
    const double limit = intensityLimitFromText(m_intenLimit);
    // When expansion kept the typed text, blanks may still be in it, and the parser would refuse
    // them.
    std::erase_if(m_formulaBuffer, [](char c) { return c == ' ' || c == '\t'; });
    m_infoList.clear();
    m_list.clear();
    m_pattern.clear();
    m_infoList.push_back("Isotope Pattern for : " + m_formulaBuffer);

    m_pairCount = 0;
    if (!ParseElementCounts(m_formulaBuffer)) {
        // drawIsotopePlot recognises a refused formula by this exact text, so the two must change
        // together.
        m_list.push_back({"Invalid Formula", "", ""});
        return;
    }
    try {
        m_pattern = computeIsotopePattern(std::span(m_pairs.data(), static_cast<std::size_t>(m_pairCount)), limit);
    } catch (const std::bad_alloc&) {
        m_pattern.clear();
        platform::ui().messageBox("Out of Memory!", "MEM Error", platform::MsgIcon::None, platform::MsgButtons::Ok);
        // m_formulaError stays 0 here, so Calculate still works out the weights and returns true,
        // with an empty pattern.
        return;
    }
    for (const IsotopePeak& p : m_pattern) {
        m_list.push_back(patternRow(p));
        // One report line for each list row: the model page draws only as many sticks as both
        // lists can supply.
        m_reportLines.push_back(patternReportLine(p));
    }
}

void MolecularWeightCalculator::CalcMolecularWeight() {
    double mono = 0, average = 0;
    std::vector<float> parts;
    for (const auto& t : m_tokens) {
        // AddToken admits only symbols that LookupElement knows, so this lookup finds its element.
        const MwElement& e = elementAt(LookupElement(t->Symbol));
        mono += t->Count * e.MonoisotopicMass;
        const float part = static_cast<float>(t->Count) * e.AverageWeight;
        // Kept in the order of m_tokens, since the percentages below pair the two by index.
        parts.push_back(part);
        average += part;
    }
    m_monoisotopicWeight = mono;
    m_averageWeight = average;
    m_monoisotopicText = monoisotopicLine(mono);
    m_infoList.push_back(m_monoisotopicText);
    m_averageText = averageLine(average);
    m_infoList.push_back(m_averageText);
    m_infoList.push_back("Mass Percent      : ");

    std::string line;
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        // Only zero-count elements give a zero total; they make up 0 % rather than 0/0.
        const double percent = average > 0 ? parts[i] / average * 100 : 0.0;
        // With weights of 12.011 and 1.008, CH4 totals 16.043 and the line reads "C 74.87%,  H
        // 25.13%" once the last separator is trimmed.
        line += m_tokens[i]->Symbol + platform::cformat(" %5.2f", percent) + "%,  ";
    }
    while (!line.empty() && (line.back() == ',' || line.back() == ' ')) line.pop_back();
    m_massPercentText = line;
    m_infoList.push_back(line);
}

}  // namespace calculators
