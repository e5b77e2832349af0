#pragma once
// The header dialog's content without the window: the lines of a library entry, and the printed
// pages of any header lines (50 lines a page under "Page No").
#include "app/lists/PagedDrawing.h"
#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

/// The lines of a library entry's header (UTF-8): library and entry number, the name with each
/// "$$" synonym on a line of its own, formula, weight, company id, CAS number, the information
/// text with each '#' part on a line of its own, and the peaks ("%.5f" mass, whole intensity).
/// At most `entry.peakCount` peaks are read, and never more than `peaks` holds.
std::vector<std::string> libraryHeaderLines(const LibEntryHeader& entry, std::span<const MS_PEAK> peaks);

/// The reader's header lines as it gives them (UTF-8: the reader converted the file's bytes once).
std::vector<std::string> readerHeaderLines(MS_FILE& reader);

/// The character cells a header line takes in a fixed-pitch font: a tab reaches the next multiple of
/// eight, a character past ASCII counts two (no narrower than most fonts draw it).
std::size_t headerLineCells(std::string_view utf8);
/// The indices of the `count` lines (all, when there are fewer) that take the most cells, widest
/// first: among them is the line the list must be wide enough for, without measuring every line.
std::vector<std::size_t> widestHeaderLines(const std::vector<std::string>& lines, std::size_t count);

constexpr int kHeaderLinesPerPage = 50;
/// Pages that `lines` header lines print on: 50 a page, at least one.
int headerPageCount(std::size_t lines);

/// Header lines printed as pages: "Page No" and the number on top, then 50 lines a page, in a
/// monospaced font of `pointSize` points.
class HeaderPrintout : public PagedDrawing {
public:
    explicit HeaderPrintout(std::vector<std::string> lines, int pointSize = 10);
    int paginate(platform::Canvas& measure, const PageGeometry& page) override;
    void drawPage(platform::Canvas& canvas, int page) override;

private:
    std::vector<std::string> m_lines;
    int m_pointSize;
    platform::Font m_font;
};

}  // namespace kestrum
