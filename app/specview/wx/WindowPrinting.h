#pragma once
// Printing shared by the scan and library-hit windows: the window's page for the page service,
// Print and Quick Print (printing the preview's page while it is shown), the preview toggle, and
// the page copy drawn on the page service's paper (there may be no printer).
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "platform/Canvas.h"

namespace kestrum {

class PagedDrawing;

class WindowPrinting {
public:
    /// Draws what a page shows into `page` at `logPixelsY`.
    using Draw = std::function<void(platform::Canvas& dc, const platform::Rect& page, int logPixelsY)>;

    /// `window` prints `printPage` (a whole page); `title` names the job and the preview.
    WindowPrinting(wxWindow& window, Draw printPage, std::function<std::string()> title);
    ~WindowPrinting();
    WindowPrinting(const WindowPrinting&) = delete;
    WindowPrinting& operator=(const WindowPrinting&) = delete;

    /// The window's printed page, for the page service; it draws nothing once the window is gone.
    std::shared_ptr<PagedDrawing> pageDrawing();
    /// Print (`ask`: the print dialog first) or Quick Print.
    bool print(bool ask);
    /// Opens the preview, or closes the one shown.
    void togglePreview();
    /// The preview shown for this window, or null.
    wxWindow* preview() const;

    /// `draw` on the page service's paper: SVG of the whole page and a bitmap of it at a readable
    /// resolution.
    static std::pair<std::string, wxBitmap> pagePicture(const Draw& draw);
    /// `draw` as SVG the size of `window`'s client area (the Meta file copy).
    static std::string windowSvg(const wxWindow& window, const std::function<void(platform::Canvas&)>& draw);

private:
    wxWindow& m_window;
    Draw m_printPage;
    std::function<std::string()> m_title;
    wxWeakRef<wxWindow> m_preview;  // when the window has no child frame to keep it
    std::shared_ptr<PagedDrawing> m_previewDrawing;
};

}  // namespace kestrum
