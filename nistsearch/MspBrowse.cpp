// The browse searches (CAS number, weight, formula, peaks, names) and the hit lists they answer.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "nistsearch/MspLibraryFiles.h"
#include "platform/DisplayText.h"
#include "platform/Text.h"

using msp::requestText;

namespace {
// Element counts of a formula ("C2H5OH", "C7 H5 N3 O6", "(CH3)2CO"), in a form that compares equal
// for equal counts ("C2H6O1"); nullopt when the text is not a formula.
std::optional<std::string> formulaKey(std::string_view text) {
    // One table of counts for each parenthesis still open, above the table of the whole formula.
    // The tables are sorted by symbol and add up repeats, so the order of writing does not matter:
    // C2H5OH gives C 2, H 5 + 1 = 6 and O 1.
    std::vector<std::map<std::string, long long>> stack(1);
    std::size_t i = 0;
    // Reads the digits at i and moves past them; without digits the count is the fallback. It
    // stops once n reaches 1000000, and a digit left over then makes the text no formula.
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
            // At most eight parentheses may be open at once; a ninth is refused.
            if (stack.size() > 8) return std::nullopt;
            stack.emplace_back();
            ++i;
        } else if (c == ')') {
            if (stack.size() < 2) return std::nullopt;
            ++i;
            // The group's counts are multiplied into the table around it: in (CH3)2CO, C 1 and H 3
            // become C 2 and H 6, and the rest makes it C3H6O1.
            const long long times = number(1);
            auto inner = std::move(stack.back());
            stack.pop_back();
            for (const auto& [symbol, n] : inner) stack.back()[symbol] += n * times;
        } else {
            return std::nullopt;
        }
    }
    // A parenthesis left open or a blank text is no formula.
    if (stack.size() != 1 || stack[0].empty()) return std::nullopt;
    std::string key;
    for (const auto& [symbol, n] : stack[0])
        if (n != 0) key += symbol + std::to_string(n);
    return key;
}
}  // namespace

bool MspFolderEngine::searchedType(std::uint8_t type, const NistSearchRequest& q) {
    if (!q.searchList) return true;
    for (int i = 0; i < kNistSearchListBytes && q.searchList[i] != 0; ++i)
        if (q.searchList[i] == type) return true;
    return false;
}

bool MspFolderEngine::searched(const Entry& e, const NistSearchRequest& q) const { return searchedType(m_libraries[e.library].type, q); }

// Too many ids still fill the list: with room for 2 and 5 found, the first 2 are answered with
// kNistTooManyHits. A capacity of 0 needs no id buffer.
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

// Walks every entry even when the hit list is already full, since answerIds tells an overflow from
// the whole number found. Ids come out ascending.
template <typename Pred>
void MspFolderEngine::searchEntries(NistSearchRequest& q, Pred&& pred) {
    std::vector<std::int32_t> ids;
    walkEntries(0, [&](std::size_t i, const Entry& e) {
        if (searched(e, q) && pred(e)) ids.push_back(static_cast<std::int32_t>(i + 1));
        return true;
    });
    answerIds(q, ids);
}

void MspFolderEngine::casSearch(NistSearchRequest& q) {
    const std::uint32_t cas = nistCasNumber(requestText(q.queryText));
    // A number of 0 finds nothing, or it would match every entry whose own is 0.
    searchEntries(q, [cas](const Entry& e) { return cas != 0 && e.cas == cas; });
}

void MspFolderEngine::weightSearch(NistSearchRequest& q) {
    const int weight = platform::leadingInt(requestText(q.queryText));
    searchEntries(q, [weight](const Entry& e) { return weight > 0 && e.molWeight == weight; });
}

void MspFolderEngine::formulaSearch(NistSearchRequest& q) {
    const auto key = formulaKey(requestText(q.queryText));
    if (!key) {
        q.resultCode = kBadRequest;
        return;
    }
    searchEntries(q, [&key](const Entry& e) {
        const auto k = formulaKey({e.formula, ::strnlen(e.formula, sizeof e.formula)});
        return k && *k == *key;
    });
}

void MspFolderEngine::peakSearch(NistSearchRequest& q) {
    // Without bounds the loop below would accept every entry, so an empty query is answered with
    // no hits.
    if (m_peakQuery.empty()) {
        answerIds(q, {});
        return;
    }
    searchEntries(q, [this](const Entry& e) {
        const Peak* first = peaksOf(e);
        const Peak* last = first + e.peakCount;
        for (const PeakBound& b : m_peakQuery) {
            // The binary search relies on an entry's peaks being in ascending mass order.
            const Peak* p = std::lower_bound(first, last, b.mass, [](const Peak& x, std::int32_t m) { return x.mass < m; });
            // A mass the entry lacks is tested as abundance 0.
            const std::int32_t a = p != last && p->mass == b.mass ? p->abundance : 0;
            if (!msp::insideBounds(a, b.lower, b.upper)) return false;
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
    // Later batches go on with the kept name and cursor and do not read the query text again.
    if (first) {
        m_nameQuery = std::string(requestText(q.queryText));
        m_nameCursor = 0;
    }
    const int batch = std::min(n->batchSize, 1000);
    const int width = n->names ? std::max(0, n->nameWidth) : 0;
    int found = 0;
    // A batch of 0 must not walk: the size is tested only after a match has been written.
    if (batch > 0)
        walkEntries(m_nameCursor, [&](std::size_t i, const Entry& e) {
            // Moved before the test, so the next batch starts just after the last entry looked at.
            m_nameCursor = i + 1;
            if (searched(e, q) && platform::istartsWith(nameOf(e), m_nameQuery)) {
                // Positions count from 0 here, unlike the ids of the hit lists.
                n->positions[found] = static_cast<std::int32_t>(i);
                if (width > 0) platform::copyCutUtf8(n->names + static_cast<std::ptrdiff_t>(found) * width, static_cast<std::size_t>(width), nameOf(e));
                ++found;
            }
            return found < batch;
        });
    n->count = found;
}
