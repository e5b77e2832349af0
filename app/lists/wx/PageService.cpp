#include "app/lists/wx/PageService.h"

#include "app/WxCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <wx/dcgraph.h>
#include <wx/dcps.h>
#include <wx/generic/printps.h>
#include <wx/graphics.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <memory>

namespace kestrum {

namespace {

wxPrintData* g_programSettings = nullptr;
constexpr int kMaxPages = 1 << 20;
PrinterChooser g_chooser;

wxString fromUtf8(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

// WxCanvas on the toolkit's PostScript device. That device wraps each clip in gsave/grestore but
// writes a font only when it differs from the last one written, so a font first used inside a clip
// would be lost when the clip ends: after each clip change the font is written afresh.
class PostScriptCanvas : public WxCanvas {
public:
    PostScriptCanvas(wxDC& dc, platform::Rect page) : WxCanvas(dc, page, true), m_dc(dc) {}
    void setClip(const std::optional<platform::Rect>& clip) override {
        WxCanvas::setClip(clip);
        const wxFont font = m_dc.GetFont();
        if (!font.IsOk()) return;
        wxFont other(font);
        other.SetFractionalPointSize(font.GetFractionalPointSize() + 1);
        m_dc.SetFont(other);
        m_dc.SetFont(font);
    }

private:
    wxDC& m_dc;
};

// One job's pages as the toolkit's printout, for the printer and the preview alike. Coordinates
// are printer pixels; on the preview's smaller page the toolkit scales them.
class PagedPrintout : public wxPrintout {
public:
    PagedPrintout(std::shared_ptr<PagedDrawing> drawing, const wxString& title)
        : wxPrintout(title), m_drawing(std::move(drawing)) {}

    void OnPreparePrinting() override {
        int w = 0, h = 0, px = 0, py = 0, sx = 0, sy = 0;
        GetPageSizePixels(&w, &h);
        GetPPIPrinter(&px, &py);
        GetPPIScreen(&sx, &sy);
        m_geometry.size = {w, h};
        m_geometry.dpiX = px > 0 ? px : 600;
        m_geometry.dpiY = py > 0 ? py : 600;
        m_geometry.screenDpiY = sy > 0 ? sy : 96;
        m_pages = 0;
        if (wxDC* dc = GetDC()) {
            FitThisSizeToPage(wxSize(w, h));
            WxCanvas measure(*dc, {0, 0, w, h}, true);
            m_pages = m_drawing->paginate(measure, m_geometry);
        }
    }
    bool HasPage(int page) override { return page >= 1 && page <= m_pages; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = m_pages > 0 ? 1 : 0;
        *maxPage = *to = m_pages;
    }
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        FitThisSizeToPage(wxSize(m_geometry.size.cx, m_geometry.size.cy));
        const platform::Rect area{0, 0, m_geometry.size.cx, m_geometry.size.cy};
        if (dynamic_cast<wxPostScriptDC*>(dc)) {
            PostScriptCanvas canvas(*dc, area);
            m_drawing->drawPage(canvas, page);
        } else {
            WxCanvas canvas(*dc, area, true);
            m_drawing->drawPage(canvas, page);
        }
        ++m_printed;
        return true;
    }
    int printed() const { return m_printed; }

private:
    std::shared_ptr<PagedDrawing> m_drawing;
    PageGeometry m_geometry;
    int m_pages = 0;
    int m_printed = 0;
};

// WxCanvas on a graphics context drawn into a PDF page. Such a context has no size of its own, so
// the device context's way of lifting a clip (back to its size) would hide everything: clips go to
// the graphics context directly.
class PdfCanvas : public WxCanvas {
public:
    PdfCanvas(wxGCDC& dc, platform::Rect page) : WxCanvas(dc, page, true), m_gc(*dc.GetGraphicsContext()) {}
    void setClip(const std::optional<platform::Rect>& clip) override {
        m_gc.ResetClip();
        if (clip) m_gc.Clip(clip->left, clip->top, clip->width(), clip->height());
    }

private:
    wxGraphicsContext& m_gc;
};

// A borrowed drawing in the shared form the printout keeps.
std::shared_ptr<PagedDrawing> borrowed(PagedDrawing& d) { return {std::shared_ptr<PagedDrawing>{}, &d}; }

bool endsWith(const wxString& name, const char* ext) { return name.Lower().EndsWith(ext); }

}  // namespace

void setProgramPrintSettings(wxPrintData* settings) { g_programSettings = settings; }

wxPrintData programPrintSettings() {
    if (g_programSettings) return *g_programSettings;
    wxPrintData a4;
    a4.SetPaperId(wxPAPER_A4);
    a4.SetOrientation(wxPORTRAIT);
    return a4;
}

void rememberProgramPrintSettings(const wxPrintData& chosen) {
    if (g_programSettings) *g_programSettings = chosen;
}

PageGeometry pageGeometryOf(const wxPrintData& settings) {
    const bool landscape = settings.GetOrientation() == wxLANDSCAPE;
    PageGeometry g = defaultPageGeometry(landscape);
    wxSize mm = settings.GetPaperSize();
    if ((mm.x <= 0 || mm.y <= 0) && settings.GetPaperId() != wxPAPER_NONE && wxThePrintPaperDatabase) {
        if (const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(settings.GetPaperId()))
            mm = paper->GetSize() / 10;  // tenths of a millimetre
    }
    const int quality = settings.GetQuality();  // positive: dots per inch
    const int dpi = quality > 0 ? quality : 600;
    g.dpiX = g.dpiY = dpi;
    if (mm.x > 0 && mm.y > 0) {
        int w = static_cast<int>(mm.x * dpi / 25.4 + 0.5), h = static_cast<int>(mm.y * dpi / 25.4 + 0.5);
        if (landscape != (w > h)) std::swap(w, h);
        g.size = {w, h};
    }
    return g;
}

PrinterChooser setPrinterChooser(PrinterChooser chooser) {
    std::swap(chooser, g_chooser);
    return chooser;
}

std::optional<wxPrintData> choosePrinter(wxWindow* parent, const wxPrintData& seed, int pages) {
    if (g_chooser) return g_chooser(parent, seed, pages);
    wxPrintDialogData data(seed);
    data.SetMinPage(1);
    data.SetMaxPage(std::max(1, pages));
    data.SetFromPage(1);
    data.SetToPage(std::max(1, pages));
    data.EnableSelection(false);
    data.EnablePrintToFile(false);
    wxPrintDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPrintDialogData().GetPrintData();
}

bool printPages(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer, wxWindow* parent) {
    const bool toFile = printer.GetPrintMode() == wxPRINT_MODE_FILE;
    if (toFile && endsWith(printer.GetFilename(), ".pdf"))
        return writePdf(drawing, pageGeometryOf(printer), printer.GetFilename().utf8_string());
    wxPrintDialogData data(printer);
    data.SetAllPages(true);
    PagedPrintout printout(borrowed(drawing), fromUtf8(jobName));
    if (toFile && endsWith(printer.GetFilename(), ".ps")) {
        // The toolkit's PostScript printer prints the range asked for; the pages end where the
        // printout has none, so the range is open-ended.
        data.SetMinPage(1);
        data.SetMaxPage(kMaxPages);
        data.SetFromPage(1);
        data.SetToPage(kMaxPages);
        wxPostScriptPrinter device(&data);
        return device.Print(parent, &printout, false) && printout.printed() > 0;
    }
    wxPrinter device(&data);
    return device.Print(parent, &printout, false);
}

bool writePdf(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path) {
    const double sx = 72.0 / std::max(1, geometry.dpiX), sy = 72.0 / std::max(1, geometry.dpiY);
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), geometry.size.cx * sx, geometry.size.cy * sy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, sx, sy);  // the drawing's units are the printer's pixels
    wxGraphicsRenderer* cairoRenderer = wxGraphicsRenderer::GetCairoRenderer();
    const platform::Rect page{0, 0, geometry.size.cx, geometry.size.cy};
    int pages = 0;
    if (cairoRenderer) {
        {
            wxGCDC dc(cairoRenderer->CreateContextFromNativeContext(cr));
            PdfCanvas measure(dc, page);
            pages = drawing.paginate(measure, geometry);
        }
        for (int p = 1; p <= pages; ++p) {
            cairo_save(cr);
            {
                wxGCDC dc(cairoRenderer->CreateContextFromNativeContext(cr));
                PdfCanvas canvas(dc, page);
                drawing.drawPage(canvas, p);
            }
            cairo_restore(cr);
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairoRenderer && pages > 0 && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

wxFrame* showPrintPreview(wxWindow* parent, std::shared_ptr<PagedDrawing> drawing, const std::string& title,
                          const wxPrintData& settings) {
    wxPrintDialogData data(settings);
    auto* preview = new wxPrintPreview(new PagedPrintout(drawing, fromUtf8(title)),
                                       new PagedPrintout(drawing, fromUtf8(title)), &data);
    if (!preview->IsOk()) {
        delete preview;
        return nullptr;
    }
    auto* frame = new wxPreviewFrame(preview, parent, fromUtf8(title), wxDefaultPosition, wxSize(800, 900));
    frame->Initialize();
    frame->Show();
    return frame;
}

}  // namespace kestrum
