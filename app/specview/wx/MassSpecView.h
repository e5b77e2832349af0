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
#include "app/core/LibSpectrumDoc.h"
#include "app/specview/SpectrumViewCore.h"
#include "app/specview/wx/WindowPrinting.h"

class CKestrum32Doc;
class wxPrintData;

namespace kestrum {

class Mass_Time;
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
    /// Spectrum Options (32884) from this window: the "Spectrum Properties" dialog on this window's
    /// properties; after it (whatever closed it) the document takes the display range and labelling
    /// and every view redraws. True when the user confirmed.
    bool EditProperties();
    /// Listing (32788) from this window: the "Mass Intensity Listing" of the working spectrum (see
    /// showMassListing), run by runListing when a test set it.
    void ShowMassListing();
    /// Runs the listing (modal unless a test shows it its own way).
    std::function<void(Mass_Time&)> runListing;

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

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override { return "Spectrum"; }
    std::string title() const override;
    const void* documentId() const override { return &m_doc; }
    std::string documentPath() const override { return m_doc.Reader() ? m_doc.Reader()->Path() : std::string(); }
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    /// The spectrum window's own commands; the document's follow them.
    const CommandTable& commands() const override { return m_commands; }

    // SpectrumViewHost
    void Repaint(bool pictureChanged) override;
    bool RunPreferences(bool& absolute) override;
    NoteEdit EditNote(TextObject& note) override;
    /// A double click in the plot searches the working spectrum in the open libraries.
    void SearchLibraries() override;


private:
    void listCommands();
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
    CommandTable m_commands;
    wxBitmap m_cache;
    bool m_dirty = true;
    bool m_overlayOnly = false;    // the next paint only moves what follows the mouse
    WindowPrinting m_printing;
    DataSpectrumShown m_dataSpectrum;  // library-hit windows draw their hits on its range while it is open
};

/// The "Mass Intensity Listing" of `doc`'s working spectrum over `parent`, titled by the document;
/// while a chromatogram window shows the document (`genIons`) its "Gen Ions" fills the document's
/// ion-plot slots, and the chromatogram draws their traces. `runner` shows it (tests); empty: modal.
void showMassListing(wxWindow* parent, CKestrum32Doc& doc, bool genIons, const std::function<void(Mass_Time&)>& runner);
/// Common ions (32905): the table rows matching the working spectrum's prominent peaks, at the
/// nominal masses the peak labels show (the document's mass defect).
void showCommonIons(wxWindow* parent, const CKestrum32Doc& doc);
/// Spectrum Options without a spectrum window: the dialog on the document's own properties, which
/// the document then takes (whatever closed the dialog).
void editDocumentProperties(wxWindow* parent, CKestrum32Doc& doc);

}  // namespace kestrum
