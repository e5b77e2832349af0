#pragma once
// The view of the "Spectrum" template: a window over a chromatogram document that shows its
// working spectrum. The document's own spectrum window follows the document; any further window
// on the same document is frozen on the scan that was current when it opened.
#include <functional>

#include <wx/window.h>

#include "app/Workspace.h"
#include "app/specview/SpectrumWindowModel.h"

class CKestrum32Doc;

namespace kestrum {

class Mass_Time;
struct IonPlotRequests;

class MassSpecView : public wxWindow, public DocumentView {
public:
    /// `doc` is lent for the view's life. `followsDocument`: this is the document's own spectrum
    /// window; otherwise the view is frozen on the document's current scan.
    MassSpecView(wxWindow* parent, CKestrum32Doc& doc, bool followsDocument,
                 SpecGlobalStructure& settings = SpecGlobals);

    /// The document changed: a following window repaints, a frozen one stays as it is.
    void OnUpdate();
    /// One drawing pass onto `canvas` (screen, page or copy).
    void OnDraw(platform::Canvas& canvas);
    /// Runs the "Spectrum Properties" dialog; after it (whatever closed it) the document takes
    /// the display range and the window redraws. True when the user confirmed.
    bool EditProperties();
    /// Listing (32788): the "Mass Intensity Listing" of the working spectrum, titled by the
    /// document; with a chromatogram view its "Gen Ions" fills the view's request slots, whose
    /// traces are added once the listing has closed, however it closed.
    void ShowMassListing();
    /// Runs the listing (modal unless a test shows it its own way).
    std::function<void(Mass_Time&)> runListing;

    specview::SpectrumWindowModel& model() { return m_model; }
    const specview::SpectrumPlot& plot() const { return m_model.plot; }
    CKestrum32Doc& document() const { return m_doc; }

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override { return "Spectrum"; }
    std::string title() const override;
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    bool handlesCommand(int id) const override;
    void doCommand(int id) override;

protected:
    /// The ion-plot request slots of the document's chromatogram view; null when there is none.
    virtual IonPlotRequests* ionPlotRequests() { return nullptr; }

private:
    CKestrum32Doc& m_doc;
    specview::SpectrumWindowModel m_model;
};

}  // namespace kestrum
