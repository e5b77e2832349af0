#pragma once
// Pages as a printer's device gives them: the paper less the border a printer leaves blank, with
// the area's corner at (0, 0). The page service lays every job out so, whether it goes to a
// printer, the preview or a file: no drawing writes at the paper's edge.
#include "app/lists/PagedDrawing.h"

namespace kestrum {

/// The page rectangle a printer prints on: the paper less a quarter inch on every side, the border
/// a printer leaves blank (a file of the page keeps it too, so that nothing runs to the paper's edge).
/// The paper itself when it is too small for the border.
platform::Rect printableArea(const platform::Rect& paper, int dpiX, int dpiY);
inline platform::Rect printableArea(const platform::Rect& paper, int dpi) { return printableArea(paper, dpi, dpi); }

/// `drawing` laid out and drawn on the printable area of each sheet: that area is its page, its
/// corner at (0, 0). Lent the drawing, which must outlive it.
class OnPrintableArea : public PagedDrawing {
public:
    explicit OnPrintableArea(PagedDrawing& drawing) : m_drawing(drawing) {}
    int paginate(platform::Canvas& measure, const PageGeometry& paper) override;
    void drawPage(platform::Canvas& canvas, int page) override;

private:
    PagedDrawing& m_drawing;
    platform::Rect m_area;  // on the paper, at the last layout
};

}  // namespace kestrum
