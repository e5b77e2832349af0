#pragma once
// The view of the "Library Spectrum" template: a window showing its document's hit of the library
// set's answer through LibSpectrumViewCore. It steps through the hits (First, Next, Previous,
// Last), zooms with a dragged rectangle, magnifies with the wheel, takes notes, shows the hit's
// structure (which the user drags, zooms with the wheel and restyles), prints, copies, and when it
// closes tells the other windows that the library window is gone. The document's own commands
// (properties, listing, header) go on to its document.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "app/Workspace.h"
#include "app/specview/LibSpectrumViewCore.h"
#include "app/specview/wx/LibraryHitDocument.h"
#include "app/specview/wx/WindowPrinting.h"

namespace kestrum {

class PagedDrawing;
class StructureSett;

class LibSpectrumView : public wxWindow,
                        public DocumentView,
                        public LibraryHitDocumentView,
                        public specview::LibSpectrumViewHost {
public:
    /// A view of `doc` (the template's new document) shown in `parent`.
    LibSpectrumView(wxWindow* parent, std::shared_ptr<LibraryHitDocument> doc);
    /// Closes the document: `onClosed` runs, the cursor starts again at the first hit.
    ~LibSpectrumView() override;

    /// One drawing pass onto `canvas`; the window's title follows the hit drawn.
    void OnDraw(platform::Canvas& canvas);
    /// The window as shown, with whatever follows the mouse.
    wxBitmap renderBitmap();
    /// The document changed: draw again.
    void OnUpdate();

    // Commands.
    /// First, Next, Previous or Last of the document, then the window draws the hit.
    void step(void (LibSpectrumDoc::*command)());
    /// "Add Text": the note dialog offering the drawn header lines and the entry's fields.
    void OnAddText();

    // Copies and printing.
    std::string windowSvg();
    /// The hit as printed (no page header) on the page service's paper: SVG and a bitmap.
    std::pair<std::string, wxBitmap> pagePicture();
    std::shared_ptr<PagedDrawing> pageDrawing() { return m_printing.pageDrawing(); }
    wxWindow* preview() const { return m_printing.preview(); }

    /// Runs the structure settings (modal unless a test answers); the dialog's answer.
    std::function<int(StructureSett&)> runStructureSettings;
    /// Tells the program's other windows that this library window closed.
    std::function<void()> onClosed;

    specview::LibSpectrumViewCore& core() { return m_core; }
    /// What the window shows; it changes through its operations only.
    const LibSpectrumDoc& document() const { return m_doc->core; }
    LibraryHitDocument& hitDocument() { return *m_doc; }
    specview::LibSpectrumPlot& plot() { return m_core.plot(); }

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override;
    std::string title() const override { return m_doc->core.Title(); }
    const void* documentId() const override { return m_doc.get(); }
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    /// The view's commands; the rest go on to its document.
    const CommandTable& commands() const override { return m_commands; }
    CommandTarget* nextCommandTarget() const override { return m_doc.get(); }

    // LibraryHitDocumentView
    void OnDocumentChanged() override { OnUpdate(); }
    wxWindow* dialogParent() override { return this; }

    // LibSpectrumViewHost
    void Repaint(bool pictureChanged) override;
    bool RunPreferences() override;
    NoteEdit EditNote(TextObject& note) override;
    bool RunStructureSettings(viewparts::StructureObject& structure, float& expansion) override;

private:
    void listCommands();
    void onPaint(wxPaintEvent&);
    void onMouse(wxMouseEvent&);
    void showTitle();
    /// A spectrum window opened or closed: the hit takes its new range and the window is drawn
    /// whole, not only where something else uncovered it.
    void onDataSpectrumShown();

    std::shared_ptr<LibraryHitDocument> m_doc;
    specview::LibSpectrumViewCore m_core;
    CommandTable m_commands;
    WindowPrinting m_printing;
    DataSpectrumShown::Watch m_dataSpectrumWatch{[this] { onDataSpectrumShown(); }};
};

/// A new library-hit window on the next hit, added to `workspace` (the template's new document).
DocumentWindow* newLibrarySpectrumWindow(Workspace& workspace);

}  // namespace kestrum
