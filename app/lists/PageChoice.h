#pragma once
// The pages of a job a print dialog chose, and how often: the ranges typed there ("2-3", "1,3"),
// the copies and their order. The page service prints them alike on a printer and into a file, and
// says which of them the job does not have.
#include "app/lists/PagedDrawing.h"

#include <limits>
#include <string>
#include <vector>

namespace kestrum {

/// Pages `first` to `last`, numbered from 1.
struct PageRange {
    int first = 1;
    int last = 1;
    bool operator==(const PageRange&) const = default;
};

/// A range's last page when it runs to the job's last ("3-").
inline constexpr int kLastPage = std::numeric_limits<int>::max();

struct PageChoice {
    /// Every other sheet of those chosen, the first (Odd) or the second (Even) on.
    enum class Sheets { All, Odd, Even };

    bool everyPage = true;          ///< else the pages of `ranges` alone (none: no page)
    std::vector<PageRange> ranges;  ///< in the order chosen
    Sheets sheets = Sheets::All;
    int copies = 1;
    bool collate = false;           ///< each copy whole before the next; else each page's copies together
    bool reverse = false;           ///< the last page first
};

/// The pages of `ranges` alone, once each.
inline PageChoice pagesOnly(std::vector<PageRange> ranges) {
    PageChoice choice;
    choice.everyPage = false;
    choice.ranges = std::move(ranges);
    return choice;
}

/// The chosen ranges as far as a job of `pages` pages holds them, in the order chosen (every page
/// when the choice is every page); none when it holds no page of them.
std::vector<PageRange> rangesHeld(const PageChoice& choice, int pages);
/// The chosen pages past the last of a job of `pages` pages, in the order chosen.
std::vector<PageRange> rangesBeyond(const PageChoice& choice, int pages);
/// The pages printed of a job of `pages` pages, in the order they print, copies included.
std::vector<int> pagesPrinted(const PageChoice& choice, int pages);
/// Ranges as a message says them: "page 3", "pages 2-3", "pages 1, 3", "pages 3 and on" (to the last).
std::string pagesText(const std::vector<PageRange>& ranges);
/// The pages a job of `pages` pages prints of `choice`, each once, as a message says them: the
/// ranges held ("pages 2-3"), or with every other sheet the pages that sheet choice leaves ("page 2",
/// "pages 1, 3, 5", a long stride cut short as "pages 1, 3, 5, …, 39"); empty when it prints none.
std::string printedPagesText(const PageChoice& choice, int pages);

/// The pages of `drawing` that `choice` prints, in their order, as a job of their own: its page k is
/// the drawing's k-th page printed. Lent the drawing, which must outlive it.
class ChosenPages : public PagedDrawing {
public:
    ChosenPages(PagedDrawing& drawing, PageChoice choice) : m_drawing(drawing), m_choice(std::move(choice)) {}
    int paginate(platform::Canvas& measure, const PageGeometry& page) override;
    void drawPage(platform::Canvas& canvas, int page) override;
    /// The drawing's own pages at the last layout; -1 before the first.
    int pagesOfDrawing() const { return m_pagesOfDrawing; }

private:
    PagedDrawing& m_drawing;
    PageChoice m_choice;
    std::vector<int> m_printed;
    int m_pagesOfDrawing = -1;
};

}  // namespace kestrum
