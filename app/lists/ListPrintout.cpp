/*
 * Lays out a list as printed pages and draws them through a Canvas, and moves the print choices
 * between the profile, the setup dialog and the printer. A ListPrintout needs paginate first: it
 * sets the page size, fonts, column widths and page breaks that drawPage and its helpers then
 * read. Heights are worked out twice, once by pageHeaderHeight, firstRowY and bottomLimit for the
 * page breaks and once by the draw methods as they advance y, so both must change together.
 * m_rowClip is state shared by drawPage, drawRow and cellText while a row too tall for its page is
 * drawn.
 */
#include "app/lists/ListPrintout.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>

namespace kestrum {

namespace {

constexpr const char* kSection = "Spectrum Globals";
constexpr const char* kDefaultFace = "Times New Roman";
constexpr platform::ColorRef kBlack = platform::rgb(0, 0, 0);
constexpr platform::ColorRef kRed = platform::rgb(255, 0, 0);

// Characters of a UTF-8 text (continuation bytes do not count).
std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char ch) {
        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    }));
}

// The height is raised to at least 1, so the -1 that printerFontHeight gives without a resolution
// still makes a usable font.
platform::Font fontOf(const std::string& face, int height) {
    platform::Font f;
    f.face = face;
    f.height = std::max(1, height);
    f.weight = 400;
    return f;
}

// A printed font: its height is the em, as a point size is.
platform::Font printedFontOf(const std::string& face, int height) {
    platform::Font f = fontOf(face, height);
    f.emHeight = true;
    return f;
}

// No first rectangle means no limit, so b comes back whole. Rectangles that do not meet give an
// empty one, not an inverted one: sides 0..100 and 120..150 give left 120 and right 100, and right
// is then raised to 120.
std::optional<platform::Rect> intersect(const std::optional<platform::Rect>& a, const platform::Rect& b) {
    if (!a) return b;
    platform::Rect r{std::max(a->left, b.left), std::max(a->top, b.top), std::min(a->right, b.right),
                     std::min(a->bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace

PageGeometry defaultPageGeometry(bool landscape) {
    // A4 (210 × 297 mm) at 600 dpi.
    PageGeometry g;
    // 210 / 25.4 × 600 is 4960.6 and 297 / 25.4 × 600 is 7015.7, both rounded up. Landscape swaps
    // the two sides.
    g.size = landscape ? platform::Size{7016, 4961} : platform::Size{4961, 7016};
    return g;
}

// One canvas serves for measuring and each page gets a fresh one of the same size, so no drawing
// or state carries over. Pages are numbered from 1; a list without rows paginates to 0 pages and
// gives an empty vector.
std::vector<std::string> pagesAsSvg(PagedDrawing& drawing, const PageGeometry& page) {
    const platform::Rect r{0, 0, page.size.cx, page.size.cy};
    platform::SvgCanvas measure(r);
    const int n = drawing.paginate(measure, page);
    std::vector<std::string> out;
    for (int p = 1; p <= n; ++p) {
        platform::SvgCanvas svg(r);
        drawing.drawPage(svg, p);
        out.push_back(svg.svg());
    }
    return out;
}

// CheckPF is not read here, so printFooter keeps its construction default until applyTo brings the
// dialog's choice. The keys must stay spelled as in PrintSetupChoices::load, storeFlags and
// storeFont.
ListPrintOptions loadListPrintOptions(const platform::Profile& profile) {
    ListPrintOptions o;
    // Any stored number other than 0 counts as on; an absent key takes def.
    auto flag = [&](const char* key, int def) { return profile.getInt(kSection, key, def) != 0; };
    o.resizeColumns = flag("CheckRC", 0);
    o.truncateColumns = flag("CheckTC", 1);
    o.columnSeparators = flag("CheckCS", 1);
    o.lineSeparators = flag("CheckLS", 0);
    o.printHeader = flag("CheckPH", 1);
    o.headerFace = profile.getString(kSection, "MIHeader Font Face", kDefaultFace);
    o.headerPointSize = profile.getInt(kSection, "MIHeader Font pointsize", 12);
    o.footerFace = profile.getString(kSection, "MIFooter Font Face", kDefaultFace);
    o.footerPointSize = profile.getInt(kSection, "MIFooter Font pointsize", 10);
    o.listFace = profile.getString(kSection, "MIList Font Face", kDefaultFace);
    o.listPointSize = profile.getInt(kSection, "MIList Font pointsize", 10);
    o.landscape = flag("CheckPL", 0);
    o.headerBackground = flag("CheckPHR", 0);
    o.footerBackground = flag("CheckPFR", 0);
    o.headerColor = o.footerColor = kRed;
    return o;
}

PrintSetupChoices PrintSetupChoices::load(const platform::Profile& profile) {
    PrintSetupChoices c;
    auto flag = [&](const char* key, int def) { return profile.getInt(kSection, key, def) != 0; };
    // The same defaults as the list dialogs, so that a dialog closed unchanged stores what the
    // next list dialog would have read anyway.
    c.columnSeparators = flag("CheckCS", 1);
    c.lineSeparators = flag("CheckLS", 0);
    c.printHeader = flag("CheckPH", 1);
    c.landscape = flag("CheckPL", 0);
    c.resizeColumns = flag("CheckRC", 0);
    c.truncateColumns = flag("CheckTC", 1);
    c.printFooter = flag("CheckPF", 1);
    c.footerBackground = flag("CheckPFR", 0);
    c.headerBackground = flag("CheckPHR", 0);
    // Only the face and the height are read back. The point size restarts at 12, so storing a font
    // the user did not change writes 12 over the stored point size.
    auto font = [&](const std::string& prefix, FontChoice& f) {
        f.face = profile.getString(kSection, prefix + " Font Face", kDefaultFace);
        f.height = profile.getInt(kSection, prefix + " Font height", 12);
        f.pointSize = 12;
    };
    font("MIHeader", c.header);
    font("MIFooter", c.footer);
    font("MIList", c.list);
    return c;
}

// The flags are written as 0 or 1, which the flag readers above turn back with their test against
// 0.
void PrintSetupChoices::storeFlags(platform::Profile& profile) const {
    profile.writeInt(kSection, "CheckCS", columnSeparators);
    profile.writeInt(kSection, "CheckLS", lineSeparators);
    profile.writeInt(kSection, "CheckPH", printHeader);
    profile.writeInt(kSection, "CheckPL", landscape);
    profile.writeInt(kSection, "CheckRC", resizeColumns);
    profile.writeInt(kSection, "CheckTC", truncateColumns);
    profile.writeInt(kSection, "CheckPF", printFooter);
    profile.writeInt(kSection, "CheckPFR", footerBackground);
    profile.writeInt(kSection, "CheckPHR", headerBackground);
}

void PrintSetupChoices::storeFont(platform::Profile& profile, std::string_view prefix, const FontChoice& font) {
    // The prefix is copied into a string so that + can build the key: "MIList" gives "MIList Font
    // Face".
    const std::string p(prefix);
    profile.writeString(kSection, p + " Font Face", font.face);
    profile.writeInt(kSection, p + " Font height", font.height);
    profile.writeInt(kSection, p + " Font pointsize", font.pointSize);
}

// The font heights stay behind: printing works from point sizes, and heights serve the dialog's
// sample. Colours are set even when the backgrounds are off, as the background flags alone decide
// whether they are used.
void PrintSetupChoices::applyTo(ListPrintOptions& o) const {
    o.resizeColumns = resizeColumns;
    o.truncateColumns = truncateColumns;
    o.columnSeparators = columnSeparators;
    o.lineSeparators = lineSeparators;
    o.printHeader = printHeader;
    o.printFooter = printFooter;
    o.headerBackground = headerBackground;
    o.footerBackground = footerBackground;
    o.headerFace = header.face;
    o.footerFace = footer.face;
    o.listFace = list.face;
    o.headerPointSize = header.pointSize;
    o.footerPointSize = footer.pointSize;
    o.listPointSize = list.pointSize;
    o.landscape = landscape;
    o.headerColor = o.footerColor = kRed;
}

void drawPrintSetupSample(platform::Canvas& dc, const platform::Rect& frame, const PrintSetupChoices& choices) {
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(kBlack);
    // With fromBottom, top is the line the text must end on, so its height is taken off. In a
    // frame 200 wide, a text 80 wide starts 60 from the left; one wider than the frame starts left
    // of it.
    auto centred = [&](const PrintSetupChoices::FontChoice& f, const std::string& text, int top, bool fromBottom) {
        // The font is set before the text is measured, since the extent depends on it. abs keeps
        // the size of a negative height, which fontOf would otherwise raise to 1.
        dc.setFont(fontOf(f.face, std::abs(f.height)));
        const platform::Size ext = dc.textExtent(text);
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut({frame.left + (frame.width() - ext.cx) / 2, fromBottom ? top - ext.cy : top}, text);
    };
    if (choices.printHeader) centred(choices.header, "Integration Results", frame.top + 10, false);
    if (choices.printFooter) centred(choices.footer, "Date :", frame.bottom - 10, true);
    const int middle = frame.top + frame.height() / 2;
    dc.setPen({platform::PenStyle::Solid, 2, kBlack});
    dc.line({frame.left + 5, middle}, {frame.right - 5, middle});
    centred(choices.list, "| 1 | 200 | 2345 |", middle + 1, false);
}

int printerFontHeight(int pointSize, int printerDpiY, int screenDpiY) {
    // The screen resolution takes part in this check only, not in the result.
    if (printerDpiY <= 0 || screenDpiY <= 0) return -1;
    // A point is 1/72 inch on paper whatever the screen: scaling the size as if it were screen
    // pixels printed a 10-point list at about 7 points.
    return static_cast<int>(static_cast<long long>(printerDpiY) * pointSize / 72);
}

std::string printTimeStamp(std::time_t when) {
    // localtime_r fills the caller's own tm and not a shared static one. Months count from 0 and
    // years from 1900, so tm_mon 0 prints as 01 and tm_year 100 as 2000.
    std::tm t{};
    localtime_r(&when, &t);
    return platform::cformat("%02d/%02d/%04d  %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                             t.tm_min, t.tm_sec);
}

// A list passed as an lvalue is copied and so holds its cells itself. One that is moved in keeps
// its cell source, which must then outlive this printout.
ListPrintout::ListPrintout(ListModel list, std::string title, ListPrintOptions options,
                           std::optional<std::vector<std::string>> headerLines, std::string printTime)
    : m_list(std::move(list)),
      m_title(std::move(title)),
      m_options(std::move(options)),
      m_headerLines(std::move(headerLines)),
      m_printTime(std::move(printTime)) {}

// May be called again for another page: fonts, columns and page breaks are all rebuilt from the
// list and the options.
int ListPrintout::paginate(platform::Canvas& measure, const PageGeometry& page) {
    m_page = page.size;
    auto height = [&](int points) { return printerFontHeight(points, page.dpiY, page.screenDpiY); };
    m_headerFont = printedFontOf(m_options.headerFace, height(m_options.headerPointSize));
    // Taken from the header font's height after its clamp, so it must follow that line. A 12-point
    // header at 600 dpi is 100 high and the title 200.
    m_titleFont = printedFontOf(m_options.headerFace, 2 * m_headerFont.height);
    m_footerFont = printedFontOf(m_options.footerFace, height(m_options.footerPointSize));
    m_listFont = printedFontOf(m_options.listFace, height(m_options.listPointSize));

    // Column widths once a job: one "X" more than the longest text, the header's included.
    measure.setFont(m_listFont);
    const int x = measure.textExtent("X").cx;
    m_columns.clear();
    for (int c = 0; c < m_list.columnCount(); ++c) {
        const ListColumn& col = m_list.column(c);
        Column out;
        out.align = col.align;
        if (col.width != 0) {
            std::size_t n = characters(col.text);
            // The character count covers every row, not just those of one page, so columns line up
            // across pages.
            for (int r = 0; r < m_list.rowCount(); ++r) n = std::max(n, characters(m_list.cell(r, c)));
            // The cap of 1048576 characters keeps the product within int as long as an X is
            // narrower than 2048 units. Hidden columns skip this and keep width 0.
            out.width = static_cast<int>(std::min<std::size_t>(n + 1, 1u << 20)) * x;
        }
        m_columns.push_back(out);
    }
    // A column's room holds one "X" a character and one more, wider than most texts need: the
    // column that would cross the page's edge still prints, in the room left, when its texts fit
    // there. Only a column whose texts themselves cross the edge is left out.
    if (m_options.truncateColumns) {
        int left = 0;
        for (int c = 0; c < m_list.columnCount(); ++c) {
            Column& col = m_columns[static_cast<std::size_t>(c)];
            // Hidden columns pass here too, adding nothing to left.
            if (left + col.width <= m_page.cx) {
                left += col.width;
                continue;
            }
            // Still measured in the list font set above. The row loop stops as soon as a text
            // reaches the edge, since the answer is then known.
            int widest = measure.textExtent(m_list.column(c).text).cx;
            for (int r = 0; r < m_list.rowCount() && left + widest < m_page.cx; ++r)
                widest = std::max(widest, measure.textExtent(m_list.cell(r, c)).cx);
            // Example: the page is 4961 wide, left is 4800 and the column wants 300. With a widest
            // text of 120 it gets 161 and ends exactly at 4961, which the draw loops accept.
            // Otherwise it keeps 300, and they stop there. Either way no later visible column
            // fits, hence the break.
            if (left + widest < m_page.cx) col.width = m_page.cx - left;
            break;
        }
    }

    // Page breaks: rows go on while they fit above the bottom limit; a row that does not fit on an
    // empty page gets a page of its own and is printed clipped, so the job always ends.
    m_pages.clear();
    const int top = firstRowY(), bottom = bottomLimit(), l = m_listFont.height;
    int y = top;
    Page current;
    for (int r = 0; r < m_list.rowCount(); ++r) {
        // Closes the page but does not use up row r: the row goes on to the checks below with y
        // back at the top. Only the row's height l counts for the fit, not the gap of 6 under it.
        if (y + l > bottom && current.endRow > current.firstRow) {
            m_pages.push_back(current);
            current = {r, r, false};
            y = top;
        }
        // Reached with y at the top and no rows on the current page, so the row cannot fit
        // anywhere. As rows share one height, each row then gets its own page: three rows make
        // three pages.
        if (y + l > bottom) {
            m_pages.push_back({r, r + 1, true});
            current = {r + 1, r + 1, false};
            y = top;
            continue;
        }
        current.endRow = r + 1;
        // Must equal the step drawRow returns, or rows drift away from the breaks found here.
        y += l + 6;
    }
    // Keeps the last, partly filled page. The test drops an empty one, as after an oversize last
    // row or for a list without rows.
    if (current.endRow > current.firstRow) m_pages.push_back(current);
    return static_cast<int>(m_pages.size());
}

void ListPrintout::drawPage(platform::Canvas& dc, int page) {
    // Also covers a call before paginate, when there are no pages yet.
    if (page < 1 || page > static_cast<int>(m_pages.size())) return;
    const Page& p = m_pages[static_cast<std::size_t>(page - 1)];
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(kBlack);
    // With the header and column titles drawn, y must equal firstRowY, from which paginate counted
    // the rows.
    int y = m_options.printHeader ? drawPageHeader(dc, page) : 0;
    y = drawColumnHeaders(dc, y);
    // Drawn before m_rowClip is set, since cellText would otherwise cut the footer's texts to the
    // row area.
    if (m_options.printFooter) drawFooter(dc, m_page.cy - m_footerFont.height - 4, page);
    if (p.oversize) m_rowClip = platform::Rect{0, y, m_page.cx, bottomLimit()};
    for (int r = p.firstRow; r < p.endRow; ++r) y = drawRow(dc, y, r);
    m_rowClip.reset();
}

int ListPrintout::pageHeaderHeight() const {
    const int h = m_headerFont.height;
    const int next = m_headerLines ? 5 * h + 2 * h * static_cast<int>(m_headerLines->size()) : 3 * h;
    return next + h + 20;
}

int ListPrintout::firstRowY() const { return (m_options.printHeader ? pageHeaderHeight() : 0) + m_listFont.height + 10; }

int ListPrintout::bottomLimit() const {
    // The footer box starts at page height - f - 4, so the limit leaves 10 units above it. For a
    // page 7016 high and a footer font of 83 the limit is 6919.
    return m_options.printFooter ? m_page.cy - m_footerFont.height - 14 : m_page.cy;
}

void ListPrintout::cellText(platform::Canvas& dc, const platform::Rect& cell, platform::HAlign align,
                            const std::string& text) {
    // One line, vertically centred, cut at the cell's sides. A device whose line is taller than the
    // font's height keeps its ascenders and descenders.
    const platform::Size ext = dc.textExtent(text);
    int x = cell.left;
    // A text wider than its cell gets a start left of it, so centring cuts both ends and right
    // alignment cuts the beginning.
    if (align == platform::HAlign::Center) x = cell.left + (cell.width() - ext.cx) / 2;
    if (align == platform::HAlign::Right) x = cell.right - ext.cx;
    const int y = cell.top + (cell.height() - ext.cy) / 2;
    dc.setClip(intersect(m_rowClip, {cell.left, std::min(cell.top, y), cell.right, std::max(cell.bottom, y + ext.cy)}));
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.textOut({x, y}, text);
    // Puts back the row's clip, or none outside an oversize row, so that separators drawn next are
    // not cut to this cell.
    dc.setClip(m_rowClip);
}

int ListPrintout::drawPageHeader(platform::Canvas& dc, int pageNumber) {
    const int h = m_headerFont.height, w = m_page.cx;
    const platform::Rect box{0, 0, w - 1, 4 * h};
    if (m_options.headerBackground) dc.fillRect(box, m_options.headerColor);
    dc.setFont(m_headerFont);
    // Page number and date go into the header only when there is no footer to carry them.
    if (!m_options.printFooter)
        cellText(dc, {0, 0, w - 1, h}, platform::HAlign::Right, platform::cformat("Page : %d", pageNumber));
    dc.setFont(m_titleFont);
    cellText(dc, {0, h, w - 1, 3 * h}, platform::HAlign::Center, m_title);
    int next = 3 * h;
    if (m_headerLines) {
        // The box ends at 4h, so the information lines start one h below it. They are still in the
        // title font, hence 2h for each.
        next = 5 * h;
        for (const auto& line : *m_headerLines) {
            cellText(dc, {0, next, w - 1, next + 2 * h}, platform::HAlign::Left, line);
            next += 2 * h;
        }
    }
    dc.setFont(m_headerFont);
    if (!m_options.printFooter) cellText(dc, {0, next, w - 1, next + h}, platform::HAlign::Right, m_printTime);
    dc.setPen({platform::PenStyle::Solid, 1, kBlack});
    dc.setBrush({true, kBlack});
    dc.rectangle(box);
    return next + h + 20;
}

int ListPrintout::drawColumnHeaders(platform::Canvas& dc, int y) {
    const int l = m_listFont.height, w = m_page.cx;
    dc.setFont(m_listFont);
    dc.setPen({platform::PenStyle::Solid, 1, kBlack});
    int x = 0;
    bool first = true;
    for (int c = 0; c < m_list.columnCount(); ++c) {
        const Column& col = m_columns[static_cast<std::size_t>(c)];
        // With truncation, a column that would cross the edge ends the row. Without it, such a
        // column is still drawn, and only one starting past the edge ends the loop. drawRow must
        // use the same test to keep cells under their titles.
        if ((m_options.truncateColumns && x + col.width > w) || x > w) break;
        if (col.width == 0) continue;
        cellText(dc, {x, y, x + col.width - 1, y + l}, col.align, m_list.column(c).text);
        // The separator stands 2 units inside the previous column and runs down to the y returned
        // below, so it meets the first row's separator.
        if (m_options.columnSeparators && !first) dc.line({x - 2, y}, {x - 2, y + l + 10});
        first = false;
        x += col.width;
    }
    dc.setPen({platform::PenStyle::Solid, 3, kBlack});
    dc.line({0, y + l}, {w, y + l});
    return y + l + 10;
}

int ListPrintout::drawRow(platform::Canvas& dc, int y, int row) {
    const int l = m_listFont.height, w = m_page.cx;
    dc.setFont(m_listFont);
    dc.setPen({platform::PenStyle::Solid, 1, kBlack});
    // Covers the separators as well as the texts; with m_rowClip empty it lifts any clip.
    dc.setClip(m_rowClip);
    int x = 0;
    bool first = true;
    for (int c = 0; c < m_list.columnCount(); ++c) {
        const Column& col = m_columns[static_cast<std::size_t>(c)];
        if ((m_options.truncateColumns && x + col.width > w) || x > w) break;
        if (col.width == 0) continue;
        cellText(dc, {x, y, x + col.width, y + l}, col.align, m_list.cell(row, c));
        if (m_options.columnSeparators && !first) dc.line({x - 2, y}, {x - 2, y + l + 6});
        first = false;
        x += col.width;
    }
    // The middle of the 6-unit gap between this row and the next.
    if (m_options.lineSeparators) dc.line({0, y + l + 3}, {w, y + l + 3});
    dc.setClip(std::nullopt);
    return y + l + 6;
}

void ListPrintout::drawFooter(platform::Canvas& dc, int y, int pageNumber) {
    const int f = m_footerFont.height, w = m_page.cx;
    // drawPage passes y = page height - f - 4, so the box ends exactly at the page's bottom.
    const platform::Rect box{0, y, w - 1, y + f + 4};
    if (m_options.footerBackground) dc.fillRect(box, m_options.footerColor);
    dc.setFont(m_footerFont);
    cellText(dc, {2, y, w / 2, y + f + 4}, platform::HAlign::Left, platform::cformat("Page : %d", pageNumber));
    cellText(dc, {w / 2, y, w - 3, y + f + 4}, platform::HAlign::Right, m_printTime);
    dc.setPen({platform::PenStyle::Solid, 1, kBlack});
    dc.setBrush({true, kBlack});
    dc.rectangle(box);
}

}  // namespace kestrum
