#pragma once
// The chromatogram window's view on wxWidgets: a thin window over ChromViewCore. It paints the
// core's drawing into a cached bitmap and the moving outlines (rubber band, note being placed) over
// that picture, forwards mouse, key and wheel events, and opens the spectrum window of its document.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "app/Workspace.h"
#include "app/chromview/ChromViewCore.h"
#include "app/core/CKestrum32Doc.h"

namespace kestrum {

/// One opened data file and the windows that show it (the chromatogram and its spectrum window).
class ChromViewDocument : public DocumentHost {
public:
    ChromViewDocument() { core.SetHost(this); }
    ~ChromViewDocument() override { core.SetHost(nullptr); }
    ChromViewDocument(const ChromViewDocument&) = delete;
    ChromViewDocument& operator=(const ChromViewDocument&) = delete;

    bool SpectrumWindowOpen() const override { return spectrumWindow != nullptr; }
    void UpdateAllViews() override;

    CKestrum32Doc core;
    std::vector<wxWindow*> views;              // not owned: each removes itself when it goes
    DocumentWindow* spectrumWindow = nullptr;  // not owned: the workspace holds it
};

class CKestrum32View : public wxWindow, public DocumentView, public chromview::ChromViewHost {
public:
    CKestrum32View(wxWindow* parent, std::shared_ptr<ChromViewDocument> doc, Workspace* workspace);
    ~CKestrum32View() override;

    // DocumentView
    wxWindow* window() override { return this; }
    std::string_view templateName() const override;
    std::string title() const override { return m_doc->core.Title(); }
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override;
    bool handlesCommand(int id) const override;
    void doCommand(int id) override;

    // ChromViewHost
    void Repaint(std::optional<platform::Rect> area, bool erase) override;
    bool SpectrumWindowOpen() const override { return m_doc->SpectrumWindowOpen(); }
    void UpdateAllViews() override { m_doc->UpdateAllViews(); }
    void OpenSpectrumWindow() override;
    NoteEdit EditNote(TextObject& note) override;

    chromview::ChromViewCore& core() { return *m_core; }
    ChromViewDocument& document() { return *m_doc; }
    /// Asks for the text of a new note (the add-text command); empty: nothing is added.
    std::function<std::string()> askNoteText;
    /// Edits a note (its right click); the default asks for a new text, an empty one deletes it.
    std::function<NoteEdit(TextObject&)> noteEditor;

private:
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
    wxBitmap m_cache;
    bool m_dirty = true;
    bool m_initialised = false;
};

/// Makes the spectrum window of a document; the default shows the working spectrum as sticks.
using SpectrumWindowFactory = std::function<DocumentWindow*(Workspace&, std::shared_ptr<ChromViewDocument>)>;
void setSpectrumWindowFactory(SpectrumWindowFactory factory);

/// The chromatogram window for an opened document, added to `workspace`.
DocumentWindow* showChromatogramWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);
/// Opens `path` (resolving data-set folders) into a chromatogram window; null when it cannot be opened.
DocumentWindow* openChromViewWindow(Workspace& workspace, const std::string& path);

}  // namespace kestrum
