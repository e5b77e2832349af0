#include "app/specview/wx/WindowPrinting.h"

#include <wx/frame.h>

#include "app/ChildFrames.h"
#include "app/Clipboard.h"
#include "app/WxCanvas.h"
#include "app/lists/PrintableArea.h"
#include "app/lists/wx/PageService.h"

namespace kestrum {

namespace {

// The resolution the page copy's bitmap is drawn at: enough to read, small enough to hold.
constexpr int kPageBitmapDpi = 150;

// The printed page of one window. The preview keeps it, so it must survive its window.
class WindowPage : public PagedDrawing {
public:
    WindowPage(wxWindow& window, WindowPrinting::Draw draw) : m_window(&window), m_draw(std::move(draw)) {}
    int paginate(platform::Canvas&, const PageGeometry& page) override {
        m_page = page;
        return m_window ? 1 : 0;
    }
    void drawPage(platform::Canvas& canvas, int) override {
        if (!m_window) return;
        m_draw(canvas, {0, 0, m_page.size.cx, m_page.size.cy}, m_page.dpiY);
    }

private:
    wxWeakRef<wxWindow> m_window;
    WindowPrinting::Draw m_draw;
    PageGeometry m_page;
};

CChildFrame* childFrameOf(wxWindow* w) {
    for (; w; w = w->GetParent())
        if (auto* f = dynamic_cast<CChildFrame*>(w)) return f;
    return nullptr;
}

}  // namespace

WindowPrinting::WindowPrinting(wxWindow& window, Draw printPage, std::function<std::string()> title)
    : m_window(window), m_printPage(std::move(printPage)), m_title(std::move(title)) {}

WindowPrinting::~WindowPrinting() {
    if (wxWindow* p = m_preview.get()) p->Close(true);
}

std::shared_ptr<PagedDrawing> WindowPrinting::pageDrawing() {
    return std::make_shared<WindowPage>(m_window, m_printPage);
}

wxWindow* WindowPrinting::preview() const {
    if (CChildFrame* f = childFrameOf(m_window.GetParent())) return f->preview();
    return m_preview.get();
}

bool WindowPrinting::print(bool ask) {
    // While the preview is shown, its page is the one printed.
    std::shared_ptr<PagedDrawing> drawing = preview() && m_previewDrawing ? m_previewDrawing : pageDrawing();
    wxPrintData settings = programPrintSettings();
    const PrintOutcome outcome = printJob(*drawing, m_title(), settings, ask, &m_window);
    return outcome == PrintOutcome::Printed || outcome == PrintOutcome::Sent;
}

void WindowPrinting::togglePreview() {
    CChildFrame* frame = childFrameOf(m_window.GetParent());
    if (preview()) {
        // The button toggles: a second press closes the preview.
        if (frame) frame->closePreview();
        else if (wxWindow* p = m_preview.get()) p->Close(true);
        m_preview = nullptr;
        m_previewDrawing.reset();
        return;
    }
    m_previewDrawing = pageDrawing();
    wxFrame* shown = showPrintPreview(wxGetTopLevelParent(&m_window), m_previewDrawing, m_title(),
                                      programPrintSettings());
    if (frame) frame->setPreview(shown);
    else m_preview = shown;
}

std::pair<std::string, wxBitmap> WindowPrinting::pagePicture(const Draw& draw) {
    // The page service's paper, not a default printer: there may be none.
    const PageGeometry page = pageGeometryOf(programPrintSettings());
    // Where Print puts it: on the page's printable area.
    platform::SvgCanvas svg({0, 0, page.size.cx, page.size.cy});
    draw(svg, printableArea({0, 0, page.size.cx, page.size.cy}, page.dpiX, page.dpiY), page.dpiY);
    const int w = std::max(1, page.size.cx * kPageBitmapDpi / std::max(1, page.dpiX));
    const int h = std::max(1, page.size.cy * kPageBitmapDpi / std::max(1, page.dpiY));
    const wxBitmap bmp = renderPicture(
        w, h, [&](platform::Canvas& canvas) { draw(canvas, printableArea({0, 0, w, h}, kPageBitmapDpi), kPageBitmapDpi); },
        true);
    return {svg.svg(), bmp};
}

std::string WindowPrinting::windowSvg(const wxWindow& window, const std::function<void(platform::Canvas&)>& draw) {
    const wxSize s = window.GetClientSize();
    platform::SvgCanvas svg({0, 0, std::max(1, s.x), std::max(1, s.y)}, screenTextMeasure());
    draw(svg);
    return svg.svg();
}

}  // namespace kestrum
