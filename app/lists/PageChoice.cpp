/*
 * Works out which pages of a job of known length get printed, in which order, and how a message
 * names them. Ranges are first clipped to the job, then expanded to single pages, thinned to every
 * other sheet, reversed and multiplied by the copies, in that order. The message for a sheet
 * choice runs the same expansion with one copy and no reversal, so it cannot disagree with the
 * printing. ChosenPages keeps the expanded list from its last paginate, and drawPage looks pages
 * up in it.
 */
#include "app/lists/PageChoice.h"

#include <algorithm>

namespace kestrum {

std::vector<PageRange> rangesHeld(const PageChoice& choice, int pages) {
    if (pages <= 0) return {};
    if (choice.everyPage) return {{1, pages}};
    std::vector<PageRange> held;
    for (const PageRange& r : choice.ranges) {
        // In a job of 5 pages "3-" becomes 3-5, while 7-9 becomes 7-5 and is dropped as empty.
        const int first = std::max(r.first, 1), last = std::min(r.last, pages);
        if (first <= last) held.push_back({first, last});
    }
    return held;
}

std::vector<PageRange> rangesBeyond(const PageChoice& choice, int pages) {
    std::vector<PageRange> beyond;
    if (choice.everyPage) return beyond;
    for (const PageRange& r : choice.ranges)
        if (r.last > pages && (r.last != kLastPage || r.first > pages)) beyond.push_back({std::max(r.first, pages + 1), r.last});
    return beyond;
}

std::vector<int> pagesPrinted(const PageChoice& choice, int pages) {
    std::vector<int> once;
    // Counts the chosen pages across all ranges, so Odd and Even go by position and not by page
    // number: Odd sheets of 2-3 and 6 are pages 2 and 6.
    std::size_t sheet = 0;
    const bool everySheet = choice.sheets == PageChoice::Sheets::All;
    const std::size_t parity = choice.sheets == PageChoice::Sheets::Even ? 1 : 0;
    for (const PageRange& r : rangesHeld(choice, pages))
        for (int p = r.first; p <= r.last; ++p, ++sheet)
            if (everySheet || sheet % 2 == parity) once.push_back(p);
    if (choice.reverse) std::reverse(once.begin(), once.end());
    const int copies = std::max(choice.copies, 1);
    std::vector<int> printed;
    printed.reserve(once.size() * static_cast<std::size_t>(copies));
    // Pages 1 and 2 in two copies print as 1, 2, 1, 2 when collated, else as 1, 1, 2, 2.
    if (choice.collate) {
        for (int c = 0; c < copies; ++c) printed.insert(printed.end(), once.begin(), once.end());
    } else {
        for (const int p : once) printed.insert(printed.end(), static_cast<std::size_t>(copies), p);
    }
    return printed;
}

std::string pagesText(const std::vector<PageRange>& ranges) {
    const bool one = ranges.size() == 1 && ranges[0].first == ranges[0].last && ranges[0].last != kLastPage;
    std::string said = one ? "page " : "pages ";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const PageRange& r = ranges[i];
        if (i > 0) said += ", ";
        said += std::to_string(r.first);
        if (r.last == kLastPage) {
            said += " and on";
        } else if (r.last != r.first) {
            said += '-';
            said += std::to_string(r.last);
        }
    }
    return said;
}

std::string printedPagesText(const PageChoice& choice, int pages) {
    if (choice.sheets == PageChoice::Sheets::All) {
        const std::vector<PageRange> held = rangesHeld(choice, pages);
        return held.empty() ? std::string() : pagesText(held);
    }
    PageChoice once = choice;
    once.copies = 1;
    once.reverse = false;
    const std::vector<int> printed = pagesPrinted(once, pages);
    if (printed.empty()) return {};
    std::string said = printed.size() == 1 ? "page " : "pages ";
    // Runs of pages one after the other are said as ranges, every other page over five or more
    // as their first three, an ellipsis and their last: odd sheets of 1-4402 are no 2201 numbers.
    for (std::size_t i = 0; i < printed.size();) {
        if (i > 0) said += ", ";
        std::size_t end = i + 1;
        const int step = end < printed.size() ? printed[end] - printed[i] : 0;
        if (step == 1 || step == 2)
            while (end < printed.size() && printed[end] - printed[end - 1] == step) ++end;
        const std::size_t run = end - i;
        if (step == 1 && run >= 2) {
            said += std::to_string(printed[i]) + '-' + std::to_string(printed[end - 1]);
        } else if (step == 2 && run >= 5) {
            said += std::to_string(printed[i]) + ", " + std::to_string(printed[i + 1]) + ", " +
                    std::to_string(printed[i + 2]) + ", \u2026, " + std::to_string(printed[end - 1]);
        } else {
            said += std::to_string(printed[i]);
            // A run too short to abbreviate gives up only its first page, so the next one can
            // start a better run: 1, 3, 5, 6, 7 is said as "1, 3, 5-7".
            end = i + 1;
        }
        i = end;
    }
    return said;
}

int ChosenPages::paginate(platform::Canvas& measure, const PageGeometry& page) {
    m_pagesOfDrawing = m_drawing.paginate(measure, page);
    m_printed = pagesPrinted(m_choice, m_pagesOfDrawing);
    return static_cast<int>(m_printed.size());
}

void ChosenPages::drawPage(platform::Canvas& canvas, int page) {
    // Before the first paginate the list is empty, so nothing is drawn.
    if (page < 1 || static_cast<std::size_t>(page) > m_printed.size()) return;
    m_drawing.drawPage(canvas, m_printed[static_cast<std::size_t>(page) - 1]);
}

}  // namespace kestrum
