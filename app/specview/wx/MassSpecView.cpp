#include "app/specview/wx/MassSpecView.h"

#include <wx/dcbuffer.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/WxCanvas.h"
#include "app/core/CKestrum32Doc.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/specview/wx/SpectrumProperties.h"

namespace kestrum {

MassSpecView::MassSpecView(wxWindow* parent, CKestrum32Doc& doc, bool followsDocument,
                           SpecGlobalStructure& settings)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      m_doc(doc),
      m_model(settings) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_model.takeDocumentProperties(doc);
    if (!followsDocument) m_model.Freeze(doc);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxSize s = GetClientSize();
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        OnDraw(canvas);
    });
}

void MassSpecView::OnUpdate() {
    if (!m_model.frozen()) Refresh();
}

void MassSpecView::OnDraw(platform::Canvas& canvas) { m_model.Paint(canvas, m_doc); }

bool MassSpecView::EditProperties() {
    SpectrumProperties dialog(&m_model.properties, this);
    const bool confirmed = dialog.ShowModal() == wxID_OK;
    m_model.applyProperties(m_doc);
    m_doc.OnSpectrumOptions();
    Refresh();
    return confirmed;
}

void MassSpecView::ShowMassListing() {
    const MassSpectrum& spectrum = *m_doc.Spectrum;
    IonPlotRequests* requests = ionPlotRequests();
    std::optional<specview::IonRequestSlots> slots;
    if (requests && requests->inUse && requests->massText) slots.emplace(*requests->inUse, *requests->massText);
    {
        Mass_Time listing(wxGetTopLevelParent(this), spectrum.peaks(), spectrum.MaxAbundance,
                          m_doc.MassListingTitle(), m_doc.Reader, slots);
        if (runListing)
            runListing(listing);
        else
            listing.ShowModal();
    }
    if (slots && requests->addIonPlots) requests->addIonPlots();
}

std::string MassSpecView::title() const { return m_doc.Title(); }

void MassSpecView::printInto(platform::Canvas& canvas, const platform::Rect& area) {
    // The frame edges come from the area given, not from this window's size.
    auto& plot = m_model.plot;
    const bool wasPrinting = plot.printing;
    plot.printing = true;
    plot.plotLeft = area.left + area.width() / 12;
    plot.plotRight = area.right - 10;
    plot.plotTop = area.top + area.height() / 8;
    plot.plotBottom = area.bottom - area.height() / 10;
    OnDraw(canvas);
    plot.printing = wasPrinting;
}

bool MassSpecView::handlesCommand(int id) const {
    return id == cmd::ID_SPECTRUM_OPTIONS || id == cmd::ID_NEXT_SPECTRUM || id == cmd::ID_PREVIOUS_SPECTRUM ||
           id == cmd::ID_MASS_INTENSITY_LISTING;
}

void MassSpecView::doCommand(int id) {
    if (id == cmd::ID_SPECTRUM_OPTIONS) {
        EditProperties();
    } else if (id == cmd::ID_NEXT_SPECTRUM || id == cmd::ID_PREVIOUS_SPECTRUM) {
        m_doc.StepSpectrum(id == cmd::ID_NEXT_SPECTRUM ? 1 : 2);
        Refresh();
    } else if (id == cmd::ID_MASS_INTENSITY_LISTING) {
        ShowMassListing();
    }
}

}  // namespace kestrum
