#pragma once
// The view of the "Spectrum" template: a window over a chromatogram document that shows its
// working spectrum. The document's own spectrum window follows the document; any further window
// on the same document is frozen on the scan that was current when it opened. It paints a cached
// picture with the rubber band and a note's outline over it, forwards the mouse, wheel and keys to
// SpectrumViewCore, prints through the page service and copies to the clipboard.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app/ChromViewDocument.h"
#include "app/specview/SpectrumViewCore.h"
#include "app/specview/wx/WindowPrinting.h"

class CKestrum32Doc;
class wxPrintData;

namespace kestrum {

class Mass_Time;
struct IonPlotRequests;
class PagedDrawing;

class MassSpecView : public wxWindow, public ChromDocumentView, public specview::SpectrumViewHost {
public:
    /// `doc` is lent for the view's life. `followsDocument`: this is the document's own spectrum
    /// window; otherwise the view is frozen on the document's current scan.
    MassSpecView(wxWindow* parent, CKestrum32Doc& doc, bool followsDocument,
                 SpecGlobalStructure& settings = SpecGlobals);
    ~MassSpecView() override;

    /// The document changed: a following window repaints, a frozen one stays as it is.
    void OnUpdate();
    void OnDocumentChanged(DocumentChange) override { OnUpdate(); }
    /// One drawing pass onto `canvas` (screen, page or copy), without the mouse's outlines.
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
    /// Common ions (32905): the table rows matching the working spectrum's prominent peaks, at the
    /// nominal masses the peak labels show (the document's mass defect).
    void ShowCommonIons();

    specview::SpectrumViewCore& core() { return m_core; }
    specview::SpectrumWindowModel& model() { return m_core.model; }
    const specview::SpectrumPlot& plot() const { return m_core.plot(); }
    CKestrum32Doc& document() const { return m_doc; }

    // Copies and printing.
    /// The window as shown: the picture and whatever follows the mouse.
    wxBitmap renderBitmap(bool withOverlay = true);
    /// The window's drawing as SVG.
    std::string windowSvg();
    /// The spectrum as it would be printed, on the page service's paper: SVG of the whole page and
    /// a bitmap of it at a screen-like resolution.
    std::pair<std::string, wxBitmap> pagePicture();
    void OnEditCopy();
    void OnCopyMetafile();
    void OnCopyAsPage();
    /// The printed page of this window, for the page service.
    std::shared_ptr<PagedDrawing> pageDrawing();
    /// Print (asks for the printer), Quick Print (the last settings) and the preview toggle.
    bool OnFilePrint(bool ask);
    void OnFilePrintPreview();
    /// The preview shown for this window, or null.
    wxWindow* preview() const;

    /// A scripted text for a new note in place of the annotation dialog (its arrow then on);
    /// empty: nothing is added. Unset, Add Text opens the annotation dialog.
    std::function<std::string()> askNoteText;
    /// Edits a note (its right click); the default asks for a new text, an empty one deletes it.
    std::function<NoteEdit(TextObject&)> noteEditor;
    /// Opens a further window frozen on the current scan (the document's New Window).
    std::function<void()> openNewWindow;

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override { return "Spectrum"; }
    std::string title() const override;
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    bool handlesCommand(int id) const override;
    bool commandEnabled(int id) const override;
    bool commandChecked(int id) const override;
    void doCommand(int id) override;

    // SpectrumViewHost
    void Repaint(bool pictureChanged) override;
    bool RunPreferences(bool& absolute) override;
    NoteEdit EditNote(TextObject& note) override;
    /// A double click in the plot searches the working spectrum in the open libraries.
    void SearchLibraries() override;

protected:
    /// A library window closed: the document forgets it (a document's own window does).
    virtual void OnLibraryWindowClosed() {}
    /// The ion-plot request slots of the document's chromatogram view; null when there is none.
    virtual const IonPlotRequests* ionPlotRequests() { return nullptr; }

private:
    void renderCache();
    void onPaint(wxPaintEvent&);
    void onMouse(wxMouseEvent&);
    void onWheel(wxMouseEvent&);
    void onKey(wxKeyEvent&);
    void onSetCursor(wxSetCursorEvent&);
    void onCaptureLost(wxMouseCaptureLostEvent&);
    void addText();

    CKestrum32Doc& m_doc;
    specview::SpectrumViewCore m_core;
    wxBitmap m_cache;
    bool m_dirty = true;
    bool m_overlayOnly = false;    // the next paint only moves what follows the mouse
    WindowPrinting m_printing;
};

}  // namespace kestrum
