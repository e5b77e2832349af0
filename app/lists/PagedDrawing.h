#pragma once
// Something printed as pages: the page service (app/lists/wx/PageService.h) asks it to lay itself
// out for the chosen paper and then to draw each page through a Canvas, for the printer, the
// preview, a PostScript file or an SVG picture alike.
#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace kestrum {

/// The paper as the device sees it.
struct PageGeometry {
    platform::Size size;  ///< printable page in device units (pixels of the printer)
    int dpiX = 600;       ///< device units per inch
    int dpiY = 600;
    int screenDpiY = 96;  ///< the screen's, for sizes the program scales from the screen
};

/// A4 portrait at 600 dpi: the paper when no printer is configured.
PageGeometry defaultPageGeometry(bool landscape = false);

class PagedDrawing {
public:
    virtual ~PagedDrawing() = default;
    /// Lays the pages out on `page`, measuring text through `measure` (a canvas of the device,
    /// nothing is drawn); returns the number of pages (0: nothing to print).
    virtual int paginate(platform::Canvas& measure, const PageGeometry& page) = 0;
    /// Draws page `page` (1-based) of the last layout.
    virtual void drawPage(platform::Canvas& canvas, int page) = 0;
};

/// Every page as an SVG document, laid out and drawn through SvgCanvas (copies, tests).
std::vector<std::string> pagesAsSvg(PagedDrawing& drawing, const PageGeometry& page);

}  // namespace kestrum
