/*
 * Puts a window around LibSpectrumViewCore. Mouse, wheel, paint and command events go to the core,
 * which draws and edits the hit held by the LibraryHitDocument. Changes come back through Repaint,
 * OnUpdate or onDataSpectrumShown, which invalidate the window; the next paint draws the picture
 * afresh, since none is kept between paints. Copies and printing use the same core, so the window
 * is repainted after a page has been drawn. The view registers with its document when built and
 * must leave it in the destructor, because the document keeps bare pointers.
 */
#include "app/specview/wx/LibSpectrumView.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "app/AppRules.h"
#include "app/ChildFrames.h"
#include "app/Clipboard.h"
#include "app/CommandIds.h"
#include "app/WxCanvas.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/specview/wx/GlobalSpectrumProp.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "app/viewparts/wx/StructureSett.h"
#include "platform/Profile.h"

namespace kestrum {

// `doc` must not be null, and it is empty once moved into m_doc. The core is therefore built from
// m_doc->core, which works because m_doc is declared before m_core in the class.
LibSpectrumView::LibSpectrumView(wxWindow* parent, std::shared_ptr<LibraryHitDocument> doc)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_doc(std::move(doc)),
      m_core(*this, m_doc->core),
      m_printing(*this, [this](platform::Canvas& dc, const platform::Rect& page,
                               int dpi) { m_core.PrintPage(dc, page, dpi); },
                 [this] { return title(); }) {
    // wxAutoBufferedPaintDC in onPaint requires this style; it also stops the system from erasing
    // the background before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &LibSpectrumView::onPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(false);
        e.Skip();
    });
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                      wxEVT_RIGHT_DCLICK, wxEVT_MOTION})
        Bind(type, &LibSpectrumView::onMouse, this);
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { m_core.OnMouseWheel(e.GetWheelRotation(), e.GetX(), e.GetY()); });
    // A window that captures the mouse must handle this event, or wxWidgets asserts when the
    // capture is taken away. No button-up follows, so the core is told here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_core.OnCaptureLost(); });
    m_doc->addView(this);
    // Held in a member so that it can be replaced. RunStructureSettings calls it without testing
    // for an empty function, so it must stay set.
    runStructureSettings = [](StructureSett& dialog) { return runDialog(dialog); };
    listCommands();
}

LibSpectrumView::~LibSpectrumView() {
    // wxWidgets does not allow a window to be destroyed while it still holds the mouse.
    if (HasCapture()) ReleaseMouse();
    // The other windows forget this one first; then the cursor starts again and the document goes.
    if (onClosed) onClosed();
    // The view leaves the list before the document closes, so no update can reach a half-destroyed
    // window. m_doc itself is still valid here: members are destroyed after this body.
    m_doc->removeView(this);
    m_doc->OnCloseDocument();
}

std::string_view LibSpectrumView::templateName() const { return kLibrarySpectrumTemplate; }

void LibSpectrumView::OnDraw(platform::Canvas& canvas) {
    m_core.OnDraw(canvas);
    showTitle();
}

// Looks up the parent chain for the nearest DocumentWindow, as the view need not be its direct
// child. Without one, nothing happens.
void LibSpectrumView::showTitle() {
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<DocumentWindow*>(w)) {
            // This runs on every paint, so an unchanged title must end here; otherwise each paint
            // would set the title and call onActiveChanged again.
            if (frame->title() == title()) return;
            frame->setTitle(title());
            // The main window's caption names the active window: it follows too.
            Workspace& ws = frame->workspace();
            if (ws.active() == frame && ws.onActiveChanged) ws.onActiveChanged();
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
    m_core.DrawOverlay(canvas);
}

// Draws anew off screen instead of copying the window, so it does not depend on what is visible.
// The overlay goes on last, as in onPaint.
wxBitmap LibSpectrumView::renderBitmap() {
    return drawnBitmap(GetClientSize(), [this](platform::Canvas& canvas) {
        OnDraw(canvas);
        m_core.DrawOverlay(canvas);
    });
}

// The frame's title follows the hit at once: a window behind a tab is not painted until shown.
void LibSpectrumView::OnUpdate() {
    showTitle();
    Refresh(false);
}

// The flag is ignored: with no stored picture there is no cheaper repaint for a change in the
// overlay alone.
void LibSpectrumView::Repaint(bool) {
    showTitle();
    Refresh(false);
}

void LibSpectrumView::onDataSpectrumShown() {
    m_doc->core.TakeShownRange();
    Refresh();
}

void LibSpectrumView::onMouse(wxMouseEvent& e) {
    const int x = e.GetX(), y = e.GetY();
    const auto type = e.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
        SetFocus();
        // The comma expression makes a left press count as followed whatever the core does with
        // it; a right press captures the mouse only when OnRButtonDown returns true.
        const bool follows = type == wxEVT_LEFT_DOWN ? (m_core.OnLButtonDown(x, y), true) : m_core.OnRButtonDown(x, y);
        // The test keeps a second button, pressed while the first is held, from capturing the
        // mouse twice.
        if (follows && !HasCapture()) CaptureMouse();
    } else if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
        // Released before the core acts, so nothing the core starts on button-up runs with the
        // mouse captured. The first button let go ends the capture even if the other is still
        // down.
        if (HasCapture()) ReleaseMouse();
        if (type == wxEVT_LEFT_UP) m_core.OnLButtonUp(x, y);
        else m_core.OnRButtonUp(x, y);
    } else if (type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK) {
        m_core.OnDoubleClick(x, y);
    } else if (type == wxEVT_MOTION) {
        m_core.OnMouseMove(x, y);
    }
    e.Skip();
}

// No pointer for the intensity scale is passed, so the caller learns only whether the dialog was
// confirmed.
bool LibSpectrumView::RunPreferences() { return runSpectrumPreferences(this); }

specview::LibSpectrumViewHost::NoteEdit LibSpectrumView::EditNote(TextObject& note) {
    // The frame's own entry, not whichever entry was fetched last.
    return editNoteText(this, note, document().Entry());
}

bool LibSpectrumView::RunStructureSettings(viewparts::StructureObject& structure, float& expansion) {
    // The frame's own entry, not whichever entry was fetched last.
    StructureSett dialog(this, expansion, structure.entry);
    const bool ok = runStructureSettings(dialog) == wxID_OK;
    // `expansion` is both input and output; after any answer other than OK the caller's value is
    // left as it was.
    if (ok) expansion = dialog.values().expansion;
    return ok;
}

void LibSpectrumView::step(void (LibSpectrumDoc::*command)()) { m_core.Step(command); }

void LibSpectrumView::OnAddText() {
    ChangeTextDlg dialog(this, m_core.NoteSuggestions(), viewparts::ChangeTextModel::FromSettings());
    // Delete and an empty text both count as cancelling here, as there is no existing note to
    // remove.
    if (runDialog(dialog) != wxID_OK || dialog.values().DeleteText || dialog.values().Text.empty()) return;
    wxClientDC dc(this);
    WxCanvas canvas(dc, {0, 0, 1, 1});
    m_core.AddText(canvas, dialog.values().Text, dialog.values().UseArrow != 0);
}

// --- copies and printing ---------------------------------------------------------------------

std::string LibSpectrumView::windowSvg() {
    // Calls the core directly, so the overlay is left out and the window's title is not touched.
    return WindowPrinting::windowSvg(*this, [this](platform::Canvas& c) { m_core.OnDraw(c); });
}

std::pair<std::string, wxBitmap> LibSpectrumView::pagePicture() {
    auto picture = WindowPrinting::pagePicture([this](platform::Canvas& dc, const platform::Rect& page, int dpi) {
        // The fonts belong to a global object, not to this view. They are made for the page's
        // resolution before drawing and the screen set is put back afterwards, or later screen
        // drawing would use printer fonts.
        LibSpecGlobals.MakePrinterFonts(dpi);
        m_core.PrintSpectrum(dc, page, dpi);
        LibSpecGlobals.UseScreenFonts();
    });
    Repaint(true);  // the notes were placed on the page
    return picture;
}

void LibSpectrumView::printInto(platform::Canvas& canvas, const platform::Rect& area) {
    m_core.PrintInto(canvas, area);
    Repaint(true);
}

void LibSpectrumView::listCommands() {
    CommandTable& t = m_commands;
    t.add(cmd::ID_FIRST_SPECTRUM, {[this] { step(&LibSpectrumDoc::OnFirstHit); }});
    t.add(cmd::ID_NEXT_SPECTRUM, {[this] { step(&LibSpectrumDoc::OnNextHit); }});
    t.add(cmd::ID_PREVIOUS_SPECTRUM, {[this] { step(&LibSpectrumDoc::OnPreviousHit); }});
    t.add(cmd::ID_LAST_SPECTRUM, {[this] { step(&LibSpectrumDoc::OnLastHit); }});
    t.add(cmd::ID_UNZOOM, {[this] { m_core.OnUnzoom(); }});
    t.add(cmd::ID_ADD_TEXT, {[this] { OnAddText(); }});
    t.add(cmd::ID_EDIT_COPY, {[this] { putBitmapOnClipboard(renderBitmap()); }});
    t.add(cmd::ID_EDIT_METAFILE, {[this] { putPictureOnClipboard(windowSvg(), renderBitmap()); }});
    t.add(cmd::ID_EDIT_COPY_AS_PAGE, {[this] {
              auto [svg, bmp] = pagePicture();
              putPictureOnClipboard(svg, bmp);
          }});
    // Both commands share one body. `id` is captured by value because the loop variable is gone
    // when the command runs: ID_FILE_PRINT gives print(true), which asks first, and the direct
    // command gives print(false).
    for (const int id : {cmd::ID_FILE_PRINT, cmd::ID_FILE_PRINT_DIRECT})
        t.add(id, {[this, id] {
                  m_printing.print(id == cmd::ID_FILE_PRINT);
                  Repaint(true);
              }});
    t.add(cmd::ID_FILE_PRINT_PREVIEW,
          {[this] { m_printing.togglePreview(); }, nullptr, [this] { return preview() != nullptr; }});
}

DocumentWindow* newLibrarySpectrumWindow(Workspace& workspace) {
    // The document first, on the next hit of the cursor; then the window that shows it.
    auto doc = std::make_shared<LibraryHitDocument>();
    auto* frame = new CChildFrame(workspace, std::string(kLibrarySpectrumTemplate));
    // The document's only owner is now the view, so it is destroyed with the view. The view is a
    // child of the frame's window, and wxWidgets deletes it with its parent.
    auto* view = new LibSpectrumView(frame->viewParent(), std::move(doc));
    // The window's closing reaches every other window, as the main frame forwards it.
    view->onClosed = [&workspace, frame] {
        // Runs from the view's destructor, so the closing frame is skipped: its view must not be
        // given a command any more. Windows without a view, or whose view does not handle the
        // command, are passed over. `workspace` is captured by reference and must outlive the
        // view.
        for (DocumentWindow* w : workspace.windows())
            if (w != frame && w->view() && w->view()->handlesCommand(cmd::ID_LIBRARY_WINDOW_CLOSED))
                w->view()->doCommand(cmd::ID_LIBRARY_WINDOW_CLOSED);
    };
    frame->setView(view);
    workspace.addWindow(frame);
    return frame;
}

}  // namespace kestrum
