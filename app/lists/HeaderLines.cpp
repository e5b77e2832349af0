/*
 * Turns a library entry or an opened run into header lines, then gauges their width for a list or
 * prints them as pages. Both builders return plain strings, which the width functions and
 * HeaderPrintout take as they are. paginate and drawPage share headerPageCount, so the pages
 * announced and the pages accepted agree. paginate must run before drawPage, because it fills in
 * m_font.
 */
#include "app/lists/HeaderLines.h"

#include "platform/DisplayText.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrum {

namespace {

// The text from `from` up to the next `stop` (or the end).
std::string_view upTo(std::string_view text, std::size_t from, char stop) {
    // A separator at the very end puts `from` past the text, where substr would throw: "A$" is
    // asked for from 3 with size 2.
    if (from >= text.size()) return {};
    const std::string_view rest = text.substr(from);
    return rest.substr(0, rest.find(stop));
}

// The abundance truncated to an integer, saturating instead of overflowing.
long long wholeIntensity(double v) {
    if (std::isnan(v)) return 0;
    // Casting a double outside the range of long long is undefined, so the limits sit just inside
    // 2^63, about 9.223e18.
    if (v >= 9.2e18) return std::numeric_limits<long long>::max();
    if (v <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

}  // namespace

std::vector<std::string> libraryHeaderLines(const LibEntryHeader& entry, std::span<const MS_PEAK> peaks) {
    std::vector<std::string> out;
    out.push_back("**************Library Header Information*********************");
    // The entry's texts are UTF-8: the library converted them as it read them.
    out.push_back("Library Name : " + entry.libraryName.str() +
                  "  Entry No : " + std::to_string(entry.entryNumber));

    // The primary name, then each synonym introduced by "$$".
    const std::string_view name = entry.name.view();
    out.push_back("Name : " + std::string(upTo(name, 0, '$')));
    out.push_back("Synonyms :");
    // In "A$$B$$C" the first '$' is at 1, so "B" is read from 3; the search resumes there, finds 4
    // and reads "C" from 6.
    for (std::size_t at = name.find('$'); at != std::string_view::npos; at = name.find('$', at + 2))
        out.push_back("      " + std::string(upTo(name, at + 2, '$')));

    out.push_back("Formula : " + entry.formula.str());
    out.push_back("Mwt : " + entry.weightText());
    out.push_back("CompanyID : " + entry.companyId.str());
    out.push_back("CAS number : " + entry.casText.str());

    const std::string_view info = entry.info.view();
    out.push_back("Info : " + std::string(upTo(info, 0, '#')));
    for (std::size_t at = info.find('#'); at != std::string_view::npos; at = info.find('#', at + 1))
        out.push_back("        " + std::string(upTo(info, at + 1, '#')));

    out.push_back("No of Peaks : " + std::to_string(entry.peakCount));
    out.push_back("Mass       Intensity ");
    // A negative count must become 0 before the cast, or it would wrap to a huge size and let all
    // of `peaks` through.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(entry.peakCount, 0)), peaks.size());
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(platform::cformat("%.5f    %lld", static_cast<double>(peaks[k].Mass),
                                        wholeIntensity(peaks[k].Abundance)));
    return out;
}

std::vector<std::string> readerHeaderLines(MS_FILE& reader) {
    // The reader converted the file's bytes as it read them: its lines are UTF-8 already.
    std::vector<std::string> lines;
    // A file changed since it was opened may hold another run: its header is not listed as this one's.
    if (reader.ReadsAsOpened()) reader.ListHeader(lines);
    // Asked after the listing, so a change reported by then replaces any lines already gathered
    // instead of following them.
    if (const std::string changed = reader.ChangedFile(); !changed.empty())
        lines = {"Not read: " + platform::displayName(changed) + " changed since it was opened"};
    return lines;
}

std::size_t headerLineCells(std::string_view utf8) {
    std::size_t cells = 0;
    for (const char ch : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below.
        const auto c = static_cast<unsigned char>(ch);
        // From cell 3 a tab goes to 8, and from 8 to 16: it always advances.
        if (c == '\t') cells = (cells / 8 + 1) * 8;
        else if (c < 0x80) ++cells;
        else if ((c & 0xC0) != 0x80) cells += 2;   // the first byte of a character past ASCII
    }
    return cells;
}

std::vector<std::size_t> widestHeaderLines(const std::vector<std::string>& lines, std::size_t count) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;   // (cells, index)
    cells.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) cells.emplace_back(headerLineCells(lines[i]), i);
    // partial_sort needs its middle iterator within the vector, so the count is cut to the lines
    // there are.
    count = std::min(count, cells.size());
    // Equal widths fall back to the lower index, which makes the result the same on every run.
    const auto wider = [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    std::partial_sort(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count), cells.end(), wider);
    std::vector<std::size_t> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) out.push_back(cells[k].second);
    return out;
}

int headerPageCount(std::size_t lines) {
    // Rounds up: 50 lines give 99 / 50 = 1 page, 51 give 100 / 50 = 2, and none give 0, raised to
    // 1.
    return std::max<int>(1, static_cast<int>((lines + kHeaderLinesPerPage - 1) / kHeaderLinesPerPage));
}

HeaderPrintout::HeaderPrintout(std::vector<std::string> lines, int pointSize)
    : m_lines(std::move(lines)), m_pointSize(pointSize) {}

int HeaderPrintout::paginate(platform::Canvas&, const PageGeometry& page) {
    m_font.face = "Courier New";
    // There are 72 points to the inch: 10 points at 600 dpi give 6000 / 72 = 83 pixels.
    m_font.height = std::max(1, page.dpiY * m_pointSize / 72);
    m_font.emHeight = true;  // a point size sets the em, not the character cell
    m_font.weight = 400;
    return headerPageCount(m_lines.size());
}

void HeaderPrintout::drawPage(platform::Canvas& dc, int page) {
    if (page < 1 || page > headerPageCount(m_lines.size())) return;
    dc.setFont(m_font);
    dc.setTextColor(platform::rgb(0, 0, 0));
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    // `w` is the width of five characters, so the lines start five cells in and the page number
    // 35.
    const platform::Size unit = dc.textExtent("12345");
    const int w = unit.cx, h = unit.cy;
    dc.textOut({5 * w, 1}, "Page No");
    dc.textOut({7 * w, 1}, std::to_string(page));
    // Pages count from 1: with 120 lines, page 3 starts at index 100 and stops at 120, not 150.
    const std::size_t first = static_cast<std::size_t>(page - 1) * kHeaderLinesPerPage;
    const std::size_t end = std::min(m_lines.size(), first + kHeaderLinesPerPage);
    for (std::size_t k = first; k < end; ++k)
        dc.textOut({w, 2 * h + static_cast<int>(k - first) * h}, m_lines[k]);
}

}  // namespace kestrum
