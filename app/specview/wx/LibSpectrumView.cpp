#include "app/specview/wx/LibSpectrumView.h"

#include <wx/dcbuffer.h>

#include "app/AppRules.h"
#include "app/ChildFrames.h"
#include "app/CommandIds.h"
#include "app/WxCanvas.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/lists/wx/HEADER.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/specview/wx/SpectrumProperties.h"

namespace kestrum {

LibSpectrumView::LibSpectrumView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      m_doc(std::make_unique<specview::LibSpectrumDoc>()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &LibSpectrumView::onPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(false);
        e.Skip();
    });
    runProperties = [this](SpectrumPropertiesData& data) {
        SpectrumProperties dialog(&data, this);
        dialog.ShowModal();
    };
}

LibSpectrumView::~LibSpectrumView() {
    // The other windows forget this one first; then the cursor starts again and the document goes.
    if (onClosed) onClosed();
    m_doc->OnCloseDocument();
    m_notes.clear();
    m_doc.reset();
}

std::string_view LibSpectrumView::templateName() const { return kLibrarySpectrumTemplate; }

void LibSpectrumView::OnDraw(platform::Canvas& canvas) {
    m_plot.OnDraw(canvas, *m_doc, LibSpecGlobals, m_notes);
    showTitle();
}

void LibSpectrumView::showTitle() {
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<DocumentWindow*>(w)) {
            if (frame->title() != m_doc->title) frame->setTitle(m_doc->title);
            return;
        }
}

void LibSpectrumView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize s = GetClientSize();
    WxCanvas canvas(dc, {0, 0, s.x, s.y});
    OnDraw(canvas);
}

wxBitmap LibSpectrumView::renderBitmap() {
    return drawnBitmap(GetClientSize(), [this](platform::Canvas& canvas) { OnDraw(canvas); });
}

void LibSpectrumView::OnUpdate() { Refresh(false); }

void LibSpectrumView::step(void (specview::LibSpectrumDoc::*command)()) {
    ((*m_doc).*command)();
    OnUpdate();
}

void LibSpectrumView::OnSpectrumOptions() {
    if (runProperties) runProperties(m_doc->properties);
    m_doc->OnPropertiesClosed();
    OnUpdate();
}

void LibSpectrumView::OnMassListing() {
    // No data file: the listing describes the entry from the header of the last fetch.
    Mass_Time listing(nullptr, m_doc->shownPeaks(), static_cast<double>(m_doc->maxAbundance), "", nullptr);
    if (runListing)
        runListing(listing);
    else
        listing.ShowModal();
}

bool LibSpectrumView::handlesCommand(int id) const {
    switch (id) {
    case cmd::ID_FIRST_SPECTRUM:
    case cmd::ID_NEXT_SPECTRUM:
    case cmd::ID_PREVIOUS_SPECTRUM:
    case cmd::ID_LAST_SPECTRUM:
    case cmd::ID_SPECTRUM_OPTIONS:
    case cmd::ID_MASS_INTENSITY_LISTING:
    case cmd::ID_LIBRARY_HEADER:
        return true;
    default:
        return false;
    }
}

void LibSpectrumView::doCommand(int id) {
    switch (id) {
    case cmd::ID_FIRST_SPECTRUM: step(&specview::LibSpectrumDoc::OnFirstHit); break;
    case cmd::ID_NEXT_SPECTRUM: step(&specview::LibSpectrumDoc::OnNextHit); break;
    case cmd::ID_PREVIOUS_SPECTRUM: step(&specview::LibSpectrumDoc::OnPreviousHit); break;
    case cmd::ID_LAST_SPECTRUM: step(&specview::LibSpectrumDoc::OnLastHit); break;
    case cmd::ID_SPECTRUM_OPTIONS: OnSpectrumOptions(); break;
    case cmd::ID_MASS_INTENSITY_LISTING: OnMassListing(); break;
    case cmd::ID_LIBRARY_HEADER: showLibraryEntryHeader(this); break;
    default: break;
    }
}

DocumentWindow* newLibrarySpectrumWindow(Workspace& workspace) {
    auto* frame = new CChildFrame(workspace, std::string(kLibrarySpectrumTemplate));
    auto* view = new LibSpectrumView(frame->viewParent());
    // The window's closing reaches every other window, as the main frame forwards it.
    view->onClosed = [&workspace, frame] {
        for (DocumentWindow* w : workspace.windows())
            if (w != frame && w->view() && w->view()->handlesCommand(cmd::ID_LIBRARY_WINDOW_CLOSED))
                w->view()->doCommand(cmd::ID_LIBRARY_WINDOW_CLOSED);
    };
    frame->setView(view);
    workspace.addWindow(frame);
    return frame;
}

}  // namespace kestrum
