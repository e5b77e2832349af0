/*
 * Opens a data file into a window and paints its contents through a Canvas. With the chromatogram
 * core built in, each open function loads a document, gives it to a new view inside a new frame,
 * and adds the frame to the workspace; without it, the views show header text from the identified
 * data set. The view shares ownership of its document and enters itself in the document's view
 * list, through which the core's update request reaches it as a refresh. Drawing goes through one
 * virtual function, whether for the screen or for an area the caller supplies.
 */
#include "app/DocumentWindows.h"

#include "app/AppRules.h"
#include "app/ChildFrames.h"
#include "app/CommandIds.h"
#include "app/DataSetProbe.h"
#include "app/WxCanvas.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <memory>

#ifdef KESTRUM_HAVE_CHROMCORE
#include "app/core/CKestrum32Doc.h"
#endif

namespace kestrum {

namespace {

using platform::Canvas;
using platform::rgb;

// Besides clearing and outlining the area, this leaves the canvas with transparent text background
// and left-top alignment, which the text drawn afterwards by each view relies on.
void frameArea(Canvas& c, const platform::Rect& area) {
    c.fillRect(area, rgb(255, 255, 255));
    c.setPen({platform::PenStyle::Solid, 1, rgb(0, 0, 0)});
    c.setBrush({true});
    c.rectangle(area);
    c.setBackgroundMode(platform::BackgroundMode::Transparent);
    c.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
}

// A view window that paints itself through the Canvas, so screen, report page and copies draw alike.
class CanvasView : public wxWindow, public DocumentView {
public:
    CanvasView(wxWindow* parent, std::string templateName)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
          m_template(std::move(templateName)) {
        // wxAutoBufferedPaintDC needs this style. The system then erases nothing beforehand, so
        // draw must cover the whole area itself, as frameArea does.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            const wxSize s = GetClientSize();
            WxCanvas canvas(dc, {0, 0, s.x, s.y});
            draw(canvas, canvas.pageRect());
        });
    }
    wxWindow* window() override { return this; }
    std::string_view templateName() const override { return m_template; }
    // Runs the same draw as the paint handler but with the caller's rectangle, so a draw override
    // must take its positions from `area` and not from the window's client size.
    void printInto(Canvas& canvas, const platform::Rect& area) override { draw(canvas, area); }

protected:
    virtual void draw(Canvas& c, const platform::Rect& area) = 0;

private:
    std::string m_template;
};

#ifdef KESTRUM_HAVE_CHROMCORE

// The window side of an opened data file: the core document and the windows that show it.
class ChromDocument : public DocumentHost {
public:
    CKestrum32Doc core;
    std::vector<wxWindow*> views;
    bool spectrumWindowOpen = false;

    ChromDocument() { core.SetHost(this); }
    // Members are destroyed after this body, the view list before the core, so the host is cleared
    // first to keep the core from calling back into a list that is gone.
    ~ChromDocument() override { core.SetHost(nullptr); }
    bool SpectrumWindowOpen() const override { return spectrumWindowOpen; }
    void UpdateAllViews() override {
        // Refresh only queues a repaint. The pointers are not owned: each view adds itself on
        // construction and must remove itself before it dies.
        for (auto* v : views) v->Refresh();
    }
};

// The chromatogram window until its full view arrives: the run's title and its total-ion trace.
class TicView : public CanvasView {
public:
    TicView(wxWindow* parent, std::shared_ptr<ChromDocument> doc)
        : CanvasView(parent, std::string(kChromatogramTemplate)), m_doc(std::move(doc)) {
        m_doc->views.push_back(this);
    }
    // The body runs before m_doc is released, so the document still exists here even when this
    // view holds the last reference.
    ~TicView() override { std::erase(m_doc->views, static_cast<wxWindow*>(this)); }
    std::string title() const override { return m_doc->core.Title(); }

protected:
    void draw(Canvas& c, const platform::Rect& area) override {
        frameArea(c, area);
        c.setFont({"Arial", 14, 700});
        c.setTextColor(rgb(0, 0, 128));
        c.textOut({area.left + 8, area.top + 4}, m_doc->core.Title());
        const MS_FILE* r = m_doc->core.Reader;
        if (!r || !r->HasTic()) return;
        // Scan s is stored at index s - 1, so the first scan is held at 1 or more and the last is
        // cut to the array. An empty array gives a last scan below 1, and the next test returns.
        // That test also stops a single scan, which would make the divisor last - first zero.
        const int first = std::max(1, m_doc->core.FirstScan), last = std::min<int>(m_doc->core.LastScan, static_cast<int>(r->TicAbundance.size()) - 1);
        if (last <= first) return;
        const platform::Rect plot{area.left + 10, area.top + 28, area.right - 10, area.bottom - 10};
        if (plot.width() < 4 || plot.height() < 4) return;
        double top = r->TicMax > 0 ? r->TicMax : 1;
        std::vector<platform::Point> pts;
        pts.reserve(static_cast<std::size_t>(std::min(last - first + 1, plot.width() * 2)));
        // Thins long runs to about two points per pixel column. With scans 1 to 5001 and a plot
        // 500 wide, 5000 / 1000 gives a step of 5 and 1001 points; a run of 301 scans divides to 0
        // and is raised to 1, without which the loop would not advance.
        const int step = std::max(1, (last - first) / std::max(1, plot.width() * 2));
        for (int s = first; s <= last; s += step) {
            const double v = r->TicAbundance[static_cast<std::size_t>(s - 1)];
            // Multiplying before dividing keeps the fraction, and long long keeps the product from
            // overflowing. In the same example scan 1001 lands at 1000 * 500 / 5000 = 100 pixels
            // from the left.
            const int x = plot.left + static_cast<int>(static_cast<long long>(s - first) * plot.width() / (last - first));
            const int y = plot.bottom - static_cast<int>(std::clamp(v / top, 0.0, 1.0) * plot.height());
            pts.push_back({x, y});
        }
        c.setPen({platform::PenStyle::Solid, 1, rgb(0, 0, 255)});
        c.polyline(pts);
    }

private:
    std::shared_ptr<ChromDocument> m_doc;
};

// The spectrum window until its full view arrives: the working spectrum as sticks.
class SpectrumSticksView : public CanvasView {
public:
    SpectrumSticksView(wxWindow* parent, std::shared_ptr<ChromDocument> doc)
        : CanvasView(parent, std::string(kSpectrumTemplate)), m_doc(std::move(doc)) {
        m_doc->views.push_back(this);
        // The core reads this flag through SpectrumWindowOpen; the destructor clears it again.
        m_doc->spectrumWindowOpen = true;
    }
    ~SpectrumSticksView() override {
        std::erase(m_doc->views, static_cast<wxWindow*>(this));
        m_doc->spectrumWindowOpen = false;
    }
    std::string title() const override { return m_doc->core.Title(); }
    bool handlesCommand(int id) const override { return id == cmd::ID_NEXT_SPECTRUM || id == cmd::ID_PREVIOUS_SPECTRUM; }
    void doCommand(int id) override {
        // Any id other than the next command takes the second branch, so callers should ask
        // handlesCommand first.
        m_doc->core.StepSpectrum(id == cmd::ID_NEXT_SPECTRUM ? 1 : 2);
        Refresh();
    }

protected:
    void draw(Canvas& c, const platform::Rect& area) override {
        frameArea(c, area);
        const MassSpectrum* s = m_doc->core.Spectrum.get();
        c.setFont({"Arial", 14, 700});
        c.setTextColor(rgb(0, 0, 128));
        c.textOut({area.left + 8, area.top + 4},
                  m_doc->core.Title() + (s ? "  scan " + std::to_string(s->ScanNumber) : std::string()));
        if (!s || s->NumPeaks <= 0 || s->MaxAbundance <= 0) return;
        const platform::Rect plot{area.left + 10, area.top + 28, area.right - 10, area.bottom - 10};
        if (plot.width() < 4 || plot.height() < 4) return;
        float lo = s->LowerMass, hi = s->UpperMass;
        // Without a usable mass range the axis runs from 0 to the heaviest peak, and to at least
        // 1, so hi - lo is never zero in the division below.
        if (hi <= lo) {
            lo = 0;
            hi = 1;
            for (const auto& p : s->peaks()) hi = std::max(hi, p.Mass);
        }
        c.setPen({platform::PenStyle::Solid, 1, rgb(0, 0, 0)});
        for (const auto& p : s->peaks()) {
            // Skipping peaks outside the range keeps sticks within the plot's width. For a range
            // of 50 to 550 on 500 pixels, mass 300 stands 250 pixels from the left.
            if (p.Mass < lo || p.Mass > hi) continue;
            const int x = plot.left + static_cast<int>((p.Mass - lo) / (hi - lo) * plot.width());
            const int y = plot.bottom - static_cast<int>(std::clamp(p.Abundance / s->MaxAbundance, 0.0, 1.0) * plot.height());
            c.line({x, plot.bottom}, {x, y});
        }
    }

private:
    std::shared_ptr<ChromDocument> m_doc;
};

// On failure the half-opened document is released on return and the caller gets null.
std::shared_ptr<ChromDocument> openDocument(const std::string& path) {
    auto doc = std::make_shared<ChromDocument>();
    if (!doc->core.OnOpenDocument(path)) return nullptr;
    return doc;
}

#else

// Without the chromatogram core a window shows the run's header.
class HeaderView : public CanvasView {
public:
    HeaderView(wxWindow* parent, std::string templateName, DataSetInfo info)
        : CanvasView(parent, std::move(templateName)), m_info(std::move(info)) {}
    std::string title() const override {
        // Falls back to the last part of the path when the header names no run file.
        return m_info.runFileName.empty() ? platform::lastComponent(m_info.path) : m_info.runFileName;
    }

protected:
    void draw(Canvas& c, const platform::Rect& area) override {
        frameArea(c, area);
        c.setFont({"Arial", 14, 700});
        c.setTextColor(rgb(0, 0, 128));
        int y = area.top + 4;
        c.textOut({area.left + 8, y}, title() + "  (" + std::to_string(m_info.scans) + " scans)");
        c.setFont({"Arial", 12, 400});
        c.setTextColor(rgb(0, 0, 0));
        for (const auto& line : m_info.header) {
            y += 16;
            // Stops at the first line that would not fit. An area 100 high starting at 0 takes
            // lines at 20, 36, 52, 68 and 84, and drops the rest.
            if (y > area.bottom - 16) break;
            c.textOut({area.left + 8, y}, line);
        }
    }

private:
    DataSetInfo m_info;
};

#endif

}  // namespace

// The file is opened before the frame is created, so a failure returns null with no window left
// behind. Once this returns, the view holds the sole reference to the document, which therefore
// lives as long as the view.
DocumentWindow* openChromatogramWindow(Workspace& workspace, const std::string& path) {
#ifdef KESTRUM_HAVE_CHROMCORE
    auto doc = openDocument(path);
    if (!doc) return nullptr;
    auto* frame = new CChromatFrame(workspace);
    frame->setView(new TicView(frame->viewParent(), doc));
#else
    auto info = identifyDataSet(path);
    if (!info) return nullptr;
    auto* frame = new CChromatFrame(workspace);
    frame->setView(new HeaderView(frame->viewParent(), std::string(kChromatogramTemplate), std::move(*info)));
#endif
    workspace.addWindow(frame);
    return frame;
}

// Follows the same order as openChromatogramWindow and loads its own document, so two windows on
// one path share no state. The scan count is not checked here.
DocumentWindow* openSpectrumWindow(Workspace& workspace, const std::string& path) {
#ifdef KESTRUM_HAVE_CHROMCORE
    auto doc = openDocument(path);
    if (!doc) return nullptr;
    auto* frame = new CChildFrame(workspace, std::string(kSpectrumTemplate));
    frame->setView(new SpectrumSticksView(frame->viewParent(), doc));
#else
    auto info = identifyDataSet(path);
    if (!info) return nullptr;
    auto* frame = new CChildFrame(workspace, std::string(kSpectrumTemplate));
    frame->setView(new HeaderView(frame->viewParent(), std::string(kSpectrumTemplate), std::move(*info)));
#endif
    // The view is set before the frame joins the workspace, so the workspace receives a frame that
    // already has its contents.
    workspace.addWindow(frame);
    return frame;
}

}  // namespace kestrum
