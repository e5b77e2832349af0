#pragma once
// The view of the "Library Spectrum" template: a window showing one hit of the library set's
// answer, drawn by LibSpectrumPlot over its own LibSpectrumDoc. It steps through the hits (First,
// Next, Previous, Last), opens the properties dialog, the mass listing and the header of its entry,
// and when it closes tells the other windows that the library window is gone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "app/Workspace.h"
#include "app/specview/LibSpectrumDoc.h"
#include "app/specview/LibSpectrumPlot.h"

namespace kestrum {

class Mass_Time;

class LibSpectrumView : public wxWindow, public DocumentView {
public:
    /// A new document on the next hit of the cursor, shown in `parent`.
    explicit LibSpectrumView(wxWindow* parent);
    /// Closes the document: `onClosed` runs, the cursor starts again at the first hit.
    ~LibSpectrumView() override;

    /// One drawing pass onto `canvas`; the window's title follows the hit drawn.
    void OnDraw(platform::Canvas& canvas);
    /// The window as shown.
    wxBitmap renderBitmap();
    /// The document changed: draw again.
    void OnUpdate();

    // Commands.
    /// First, Next, Previous or Last of the document, then the window draws the hit.
    void step(void (specview::LibSpectrumDoc::*command)());
    /// "Spectrum Properties" on the document's options; afterwards, however it closed, the enabled
    /// mass limits are read and the window redraws.
    void OnSpectrumOptions();
    /// "Mass Intensity Listing" of the hit's peaks, described by the entry header.
    void OnMassListing();

    /// Edits the properties (the dialog, modal); tests answer their own way.
    std::function<void(SpectrumPropertiesData&)> runProperties;
    /// Runs the listing (modal unless a test shows it its own way).
    std::function<void(Mass_Time&)> runListing;
    /// Tells the program's other windows that this library window closed.
    std::function<void()> onClosed;

    specview::LibSpectrumDoc& document() { return *m_doc; }
    specview::LibSpectrumPlot& plot() { return m_plot; }

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override;
    std::string title() const override { return m_doc->title; }
    bool handlesCommand(int id) const override;
    void doCommand(int id) override;

private:
    void onPaint(wxPaintEvent&);
    void showTitle();

    std::unique_ptr<specview::LibSpectrumDoc> m_doc;
    specview::LibSpectrumPlot m_plot;
    std::vector<std::unique_ptr<TextObject>> m_notes;
};

/// A new library-hit window on the next hit, added to `workspace` (the template's new document).
DocumentWindow* newLibrarySpectrumWindow(Workspace& workspace);

}  // namespace kestrum
