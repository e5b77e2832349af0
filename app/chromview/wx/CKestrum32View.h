#pragma once
// The chromatogram window's view on wxWidgets: a thin window over ChromViewCore. It paints the
// core's drawing into a cached bitmap and the moving outlines (rubber band, note being placed) over
// that picture, forwards mouse, key and wheel events, and opens the spectrum window of its document.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app/ChromViewDocument.h"
#include "app/Workspace.h"
#include "app/chromview/ChromViewCore.h"
#include "app/chromview/wx/PlotHint.h"

namespace kestrum {

class CKestrum32View : public wxWindow, public ChromDocumentView, public chromview::ChromViewHost {
public:
    CKestrum32View(wxWindow* parent, std::shared_ptr<ChromViewDocument> doc, Workspace* workspace);
    ~CKestrum32View() override;

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override;
    std::string title() const override { return m_doc->core.Title(); }
    const void* documentId() const override { return &m_doc->core; }
    std::string documentPath() const override { return m_doc->core.Reader() ? m_doc->core.Reader()->Path() : std::string(); }
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    /// The chromatogram's own commands; the document's follow them.
    const CommandTable& commands() const override { return m_commands; }
    CommandTarget* nextCommandTarget() const override;

    // ChromDocumentView
    void OnDocumentChanged(DocumentChange what) override { m_core->OnDocumentChanged(what); }

    // ChromViewHost
    void Repaint(std::optional<platform::Rect> area, bool erase) override;
    NoteEdit EditNote(TextObject& note) override;
    bool RunStructureSettings(viewparts::StructureObject& structure, float& expansion) override;
    void ShowIntegrationList(ION_PLOT& trace) override;
    void ShowTicOptions() override;
    std::optional<chromview::TraceOptionsChoice> EditTraceOptions(ION_PLOT& trace, bool selected) override;

    /// Print (asking for the printer) or Quick Print (the last settings); false when nothing printed.
    bool OnFilePrint(bool ask);
    /// Opens the print preview, or closes the one open.
    void OnFilePrintPreview();
    /// Copy: the window as it shows, a rubber band in progress included, as a picture.
    void OnEditCopy();
    /// Meta file: the window's drawing as SVG (with a picture of it).
    void OnCopyMetafile();
    /// Copy as Page: the page drawing on the page service's paper as SVG (with a picture); no
    /// printer is needed.
    void OnEditCopyAsPage();
    /// What Copy puts on the clipboard: the view drawn off the screen, with its overlay or without.
    wxBitmap renderBitmap(bool withOverlay);
    /// The window's drawing as SVG.
    std::string windowSvg();
    /// The page drawing on the page service's paper: SVG at the page's size and a picture of it.
    std::pair<std::string, wxBitmap> pagePicture();
    /// The printed page (header and drawing), as the printer, the preview and PDF files get it.
    std::shared_ptr<class PagedDrawing> pageDrawing();

    chromview::ChromViewCore& core() { return *m_core; }
    ChromViewDocument& document() { return *m_doc; }
    /// The picture the window last painted (the plot without what follows the mouse).
    const wxBitmap& paintedPicture() const { return m_cache; }
    /// Asks for the text of a new note (the add-text command; the note dialog offering the run's
    /// lines); empty: nothing is added.
    std::function<std::string()> askNoteText;
    /// Edits a note (its right click); the default is the note dialog on the note's own values.
    std::function<NoteEdit(TextObject&)> noteEditor;

private:
    void listCommands();
    /// Add Text: the note dialog, then the note follows the mouse until a click places it.
    void addText();
    void activateOwnWindow();
    void closeDocumentWindows();
    void ensureInitialised();
    void renderCache();
    void onPaint(wxPaintEvent&);
    void onSize(wxSizeEvent&);
    void onMouse(wxMouseEvent&);
    void onKey(wxKeyEvent&);
    void onWheel(wxMouseEvent&);
    void onSetCursor(wxSetCursorEvent&);
    void onCaptureLost(wxMouseCaptureLostEvent&);

    std::shared_ptr<ChromViewDocument> m_doc;
    Workspace* m_workspace;
    std::unique_ptr<chromview::ChromViewCore> m_core;
    PlotHint m_hint;  // the plot's gestures, while the pointer rests on the plot
    CommandTable m_commands;
    wxBitmap m_cache;
    bool m_dirty = true;
    int m_cacheScan = -1;  // the active scan the cached picture marks
    bool m_initialised = false;
    std::shared_ptr<PagedDrawing> m_previewDrawing;  // what the open preview shows
    wxWeakRef<wxWindow> m_preview;
};

/// The chromatogram window for an opened document, added to `workspace`.
DocumentWindow* showChromatogramWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);

}  // namespace kestrum
