/*
 * Shrinks a drawing's page to the area inside the border by wrapping the canvas, so the drawing
 * itself needs no margins. The area found by paginate is reused by drawPage, which therefore needs
 * a layout first.
 */
#include "app/lists/PrintableArea.h"

#include <algorithm>

namespace kestrum {

namespace {

// The page's drawing on the printable area: its (0, 0) the area's top left, its page the area.
platform::CanvasWithin onArea(platform::Canvas& canvas, const platform::Rect& area) {
    return {canvas, {area.left, area.top}, {0, 0, area.width(), area.height()}};
}

}  // namespace

platform::Rect printableArea(const platform::Rect& paper, int dpiX, int dpiY) {
    // A quarter inch is 150 units at 600 dpi. A dpi of zero or less counts as 1, which the integer
    // division turns into no border.
    const int mx = std::max(1, dpiX) / 4, my = std::max(1, dpiY) / 4;
    if (paper.width() <= 2 * mx || paper.height() <= 2 * my) return paper;
    return {paper.left + mx, paper.top + my, paper.right - mx, paper.bottom - my};
}

int OnPrintableArea::paginate(platform::Canvas& measure, const PageGeometry& paper) {
    m_area = printableArea({0, 0, paper.size.cx, paper.size.cy}, paper.dpiX, paper.dpiY);
    PageGeometry page = paper;
    page.size = {m_area.width(), m_area.height()};
    platform::CanvasWithin within = onArea(measure, m_area);
    return m_drawing.paginate(within, page);
}

void OnPrintableArea::drawPage(platform::Canvas& canvas, int page) {
    platform::CanvasWithin within = onArea(canvas, m_area);
    m_drawing.drawPage(within, page);
}

}  // namespace kestrum
