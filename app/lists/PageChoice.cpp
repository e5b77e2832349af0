#include "app/lists/PageChoice.h"

#include <algorithm>

namespace kestrum {

std::vector<PageRange> rangesHeld(const PageChoice& choice, int pages) {
    if (pages <= 0) return {};
    if (choice.everyPage) return {{1, pages}};
    std::vector<PageRange> held;
    for (const PageRange& r : choice.ranges) {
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
            said += '-';
        } else if (r.last != r.first) {
            said += '-';
            said += std::to_string(r.last);
        }
    }
    return said;
}

int ChosenPages::paginate(platform::Canvas& measure, const PageGeometry& page) {
    m_pagesOfDrawing = m_drawing.paginate(measure, page);
    m_printed = pagesPrinted(m_choice, m_pagesOfDrawing);
    return static_cast<int>(m_printed.size());
}

void ChosenPages::drawPage(platform::Canvas& canvas, int page) {
    if (page < 1 || static_cast<std::size_t>(page) > m_printed.size()) return;
    m_drawing.drawPage(canvas, m_printed[static_cast<std::size_t>(page) - 1]);
}

}  // namespace kestrum
