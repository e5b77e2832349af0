/*
 * Joins a chromatogram window to its ChromViewCore: wx events and menu commands go to the core,
 * which draws through canvases made here for the screen, the printer or the clipboard. The screen
 * goes through a cached bitmap, with the overlay drawn on top at each paint, so moving an outline
 * need not redraw the chromatogram. The core must get its initial update with a real client size
 * first, so painting, sizing, mouse input and the picture routines call ensureInitialised. The
 * document is shared with other views, and the view registers with it on construction and leaves
 * it on destruction.
 */
#include "app/chromview/wx/CKestrum32View.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/app.h>
#include <wx/textdlg.h>
#include <wx/weakref.h>

#include "app/AppRules.h"
#include "app/ChildFrames.h"
#include "app/Clipboard.h"
#include "app/CommandIds.h"
#include "app/Cursors.h"
#include "app/WxCanvas.h"
#include "app/chromview/ChromPrint.h"
#include "app/chromview/ChromSearch.h"
#include "app/chromview/wx/ChromDialogCommands.h"
#include "app/chromview/wx/IntegrationCommands.h"
#include "app/chromview/wx/IonPlotCommands.h"
#include "app/lists/wx/PageService.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "app/viewparts/wx/StructureSett.h"
#include "platform/Profile.h"

namespace kestrum {

namespace {

using chromview::ViewKey;
using chromview::ViewCursor;

// The resolution the page copy's picture is drawn at: enough to read, small enough to hold.
constexpr int kPageBitmapDpi = 150;

}  // namespace

// The printed page of one chromatogram window. The preview keeps it, so it must survive its window.
class ChromatogramPage : public PagedDrawing {
public:
    // The page holds only a weak reference to the view, which turns null when the window is
    // destroyed. A preview that outlives the window then has nothing to draw instead of a dangling
    // pointer.
    explicit ChromatogramPage(CKestrum32View& view) : m_view(&view) {}
    // Must run before drawPage, which takes the page size and resolution from the geometry stored
    // here. A living view always makes one page, and a destroyed one makes none.
    int paginate(platform::Canvas&, const PageGeometry& page) override {
        m_page = page;
        return m_view ? 1 : 0;
    }
    void drawPage(platform::Canvas& canvas, int) override {
        // The window may have closed since paginate counted its page, so the reference is tested
        // again.
        if (!m_view) return;
        CKestrum32View& v = *m_view;
        const auto fields = chromview::pageHeaderFieldsOf(v.document().core.Reader(), v.document().core.Title());
        // The page service's page is the printable area already.
        chromview::PrintWholePage(v.core(), canvas, {0, 0, m_page.size.cx, m_page.size.cy}, fields, m_page.dpiY);
    }

private:
    wxWeakRef<CKestrum32View> m_view;
    PageGeometry m_page;
};

CKestrum32View::CKestrum32View(wxWindow* parent, std::shared_ptr<ChromViewDocument> doc, Workspace* workspace)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_doc(std::move(doc)), m_workspace(workspace),
      m_core(std::make_unique<chromview::ChromViewCore>(m_doc->core, *this)),
      // The gestures of the plot, averaging above all, which nothing on the screen shows.
      m_hint(*this, "Click: the scan's spectrum. Left drag: zoom. Right drag: the average of the scans it spans "
                    "(the background while picking one). Right double click: the whole run.") {
    // wxAutoBufferedPaintDC in onPaint requires this style. It also stops the background being
    // erased before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_doc->addView(this);
    Bind(wxEVT_PAINT, &CKestrum32View::onPaint, this);
    Bind(wxEVT_SIZE, &CKestrum32View::onSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK,
                      wxEVT_MOTION, wxEVT_MIDDLE_DOWN, wxEVT_LEAVE_WINDOW})
        Bind(type, &CKestrum32View::onMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CKestrum32View::onWheel, this);
    Bind(wxEVT_KEY_DOWN, &CKestrum32View::onKey, this);
    Bind(wxEVT_SET_CURSOR, &CKestrum32View::onSetCursor, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CKestrum32View::onCaptureLost, this);
    // The two dialogs are reached through replaceable function members. EditNote and addText both
    // accept an empty one and treat it as a cancelled dialog.
    noteEditor = [this](TextObject& note) { return editNoteText(this, note); };
    askNoteText = [this]() { return askNewNoteText(this, m_doc->core.Reader()); };
    listCommands();
}

CKestrum32View::~CKestrum32View() {
    // wx does not allow a window to be destroyed while it still holds the mouse capture, as it can
    // when it closes in the middle of a drag.
    if (HasCapture()) ReleaseMouse();
    // The view leaves the document's list before closeDocumentWindows looks through it. Otherwise
    // it would find itself there, take the document for still having a chromatogram, and leave the
    // spectrum windows open.
    m_doc->removeView(this);
    closeDocumentWindows();
    // The core works on the document's core, so it goes while m_doc still holds the document.
    m_core.reset();
}

void CKestrum32View::closeDocumentWindows() {
    // The document's spectrum windows close with its last chromatogram: they would otherwise show
    // a document whose window is gone. They close once the current event is over, if the
    // workspace and they are still there.
    if (!m_workspace || !wxTheApp) return;
    // Another chromatogram of the same document is still open, so the other windows stay.
    if (std::any_of(m_doc->views().begin(), m_doc->views().end(),
                    [](ChromDocumentView* v) { return dynamic_cast<CKestrum32View*>(v) != nullptr; }))
        return;
    // Weak references, because a window in the list may be closed by other means before the
    // deferred call runs.
    std::vector<wxWeakRef<DocumentWindow>> others;
    for (ChromDocumentView* v : m_doc->views())
        if (DocumentWindow* w = windowOf(v->window())) others.emplace_back(w);
    if (others.empty()) return;
    // The list is captured by value, as this view is gone by the time the call runs. The workspace
    // and the window are tested anew for each entry, since closing one window may take others with
    // it.
    wxTheApp->CallAfter([workspace = wxWeakRef<Workspace>(m_workspace), others] {
        for (const auto& w : others)
            if (workspace && w) workspace->closeWindow(w.get());
    });
}

std::string_view CKestrum32View::templateName() const { return kChromatogramTemplate; }

// Gives the core its initial update once, at the first call that finds a client area. With a zero
// width or height it leaves the flag unset, so a later paint or size event tries again. The flag
// is set before the core is called, so a nested call returns at once.
void CKestrum32View::ensureInitialised() {
    const wxSize s = GetClientSize();
    if (m_initialised || s.x <= 0 || s.y <= 0) return;
    m_initialised = true;
    wxClientDC dc(this);
    WxCanvas canvas(dc, {0, 0, s.x, s.y});
    m_core->OnInitialUpdate(canvas, s.x, s.y);
}

void CKestrum32View::renderCache() {
    const wxSize s = GetClientSize();
    if (s.x <= 0 || s.y <= 0) return;
    // The bitmap is kept between redraws and made anew only when the client size has changed.
    if (!m_cache.IsOk() || m_cache.GetWidth() != s.x || m_cache.GetHeight() != s.y) m_cache.Create(s.x, s.y, 24);
    wxMemoryDC mem(m_cache);
    mem.SetBackground(*wxWHITE_BRUSH);
    mem.Clear();
    WxCanvas canvas(mem, {0, 0, s.x, s.y});
    m_core->OnDraw(canvas);
    // The bitmap must be out of the memory DC before onPaint draws it, as wx does not allow a
    // bitmap selected into one DC to be used in another.
    mem.SelectObject(wxNullBitmap);
    m_dirty = false;
    // Remembers which scan the picture shows, so onPaint can notice a change that never set
    // m_dirty.
    m_cacheScan = m_core->ActiveScan();
}

void CKestrum32View::onPaint(wxPaintEvent&) {
    ensureInitialised();
    wxAutoBufferedPaintDC dc(this);
    // The active scan may have been changed by another window or the document: its marker follows.
    if (m_dirty || !m_cache.IsOk() || m_cache.GetSize() != GetClientSize() || m_cacheScan != m_core->ActiveScan())
        renderCache();
    // With an empty client area renderCache returns without making a bitmap, so there may be none
    // to draw.
    if (m_cache.IsOk()) dc.DrawBitmap(m_cache, 0, 0);
    // Outlines that follow the mouse go over the cached picture: no XOR drawing is needed.
    const wxSize s = GetClientSize();
    WxCanvas canvas(dc, {0, 0, s.x, s.y});
    m_core->DrawOverlay(canvas);
}

void CKestrum32View::onSize(wxSizeEvent& e) {
    const wxSize s = GetClientSize();
    if (s.x > 0 && s.y > 0) {
        // The first usable size goes to the core through its initial update, and only later ones
        // through OnSize, so the core never gets OnSize before it is set up.
        if (!m_initialised) {
            ensureInitialised();
        } else {
            wxClientDC dc(this);
            WxCanvas canvas(dc, {0, 0, s.x, s.y});
            m_core->OnSize(canvas, s.x, s.y);
        }
    }
    m_dirty = true;
    Refresh(false);
    e.Skip();
}

// Schedules a paint and decides whether the cached picture must be redrawn. m_dirty is only ever
// set here, never cleared, so a redraw already asked for survives an overlay-only request that
// follows it.
void CKestrum32View::Repaint(std::optional<platform::Rect> area, bool erase) {
    (void)erase;
    // A rubber band, a baseline or a note being placed only move over the cached picture.
    if (!m_core->Gestures().overlayOnly()) m_dirty = true;
    // The extra pixel each way takes in the right and bottom edges: an area with a width of 10
    // refreshes 11 columns.
    if (area)
        RefreshRect(wxRect(area->left, area->top, area->width() + 1, area->height() + 1), false);
    else
        Refresh(false);
}

void CKestrum32View::activateOwnWindow() {
    if (!m_workspace) return;
    DocumentWindow* own = windowOf(this);
    if (own && m_workspace->active() != own) m_workspace->activate(own);
}

NoteEdit CKestrum32View::EditNote(TextObject& note) {
    return noteEditor ? noteEditor(note) : NoteEdit::Cancelled;
}

// expansion is both input and output: it fills the dialog and is changed only on OK, so a
// cancelled dialog leaves the caller's value as it was.
bool CKestrum32View::RunStructureSettings(viewparts::StructureObject& structure, float& expansion) {
    // The peak's own entry, not whichever entry was fetched last.
    StructureSett dialog(this, expansion, structure.entry);
    if (runDialog(dialog) != wxID_OK) return false;
    expansion = dialog.values().expansion;
    return true;
}

void CKestrum32View::printInto(platform::Canvas& canvas, const platform::Rect& area) {
    // The report and Copy All draw the print drawing into the window's place on their page.
    ensureInitialised();
    // The clip keeps the drawing inside its place on a page shared with other content. It is
    // cleared afterwards, not restored, so a caller with a clip of its own has to set it again.
    canvas.setClip(area);
    // The resolution is worked out from the whole page, not from the area, which may be just part
    // of it.
    chromview::PrintPage(*m_core, canvas, area, chromview::pageResolution(canvas.pageRect()));
    canvas.setClip(std::nullopt);
}

// --- printing and copies -----------------------------------------------------------------------

std::shared_ptr<PagedDrawing> CKestrum32View::pageDrawing() { return std::make_shared<ChromatogramPage>(*this); }

// Returns true only for Printed or Sent. A cancelled job returns before the repaint, while any
// other outcome repaints the window and then reports whether it printed.
bool CKestrum32View::OnFilePrint(bool ask) {
    // While the preview is shown, its page is the one printed.
    std::shared_ptr<PagedDrawing> drawing = m_preview && m_previewDrawing ? m_previewDrawing : pageDrawing();
    wxPrintData settings = programPrintSettings();
    const PrintOutcome outcome = printJob(*drawing, title(), settings, ask, this);
    if (outcome == PrintOutcome::Cancelled) return false;
    const bool printed = outcome == PrintOutcome::Printed || outcome == PrintOutcome::Sent;
    Repaint(std::nullopt, true);
    return printed;
}

void CKestrum32View::OnFilePrintPreview() {
    // The command is a toggle: with a preview open it closes that one and shows no new one. wx
    // destroys top level windows with a delay, so the reference is cleared by hand rather than
    // left to follow the window.
    if (wxWindow* open = m_preview.get()) {
        open->Close(true);
        m_preview = nullptr;
        m_previewDrawing.reset();
        return;
    }
    // Kept in a member so that OnFilePrint can print the very drawing the preview shows.
    m_previewDrawing = pageDrawing();
    m_preview = showPrintPreview(wxGetTopLevelParent(this), m_previewDrawing, title(), programPrintSettings());
}

// Draws a new picture instead of copying m_cache, which may be out of date and never contains the
// overlay. OnEditCopy asks for the overlay, while OnCopyMetafile leaves it out to match windowSvg.
wxBitmap CKestrum32View::renderBitmap(bool withOverlay) {
    ensureInitialised();
    const wxSize s = GetClientSize();
    return renderPicture(s.x, s.y, [&](platform::Canvas& canvas) {
        m_core->OnDraw(canvas);
        if (withOverlay) m_core->DrawOverlay(canvas);
    });
}

std::string CKestrum32View::windowSvg() {
    ensureInitialised();
    const wxSize s = GetClientSize();
    platform::SvgCanvas svg({0, 0, std::max(1, s.x), std::max(1, s.y)}, screenTextMeasure());
    m_core->OnDraw(svg);
    return svg.svg();
}

// Draws the page twice, as SVG in the page's own units and as a bitmap at kPageBitmapDpi, so the
// clipboard can offer both forms of the same page.
std::pair<std::string, wxBitmap> CKestrum32View::pagePicture() {
    ensureInitialised();
    // The page service's paper, not a default printer: there may be none.
    const PageGeometry page = pageGeometryOf(programPrintSettings());
    platform::SvgCanvas svg({0, 0, page.size.cx, page.size.cy});
    chromview::PrintPageCopy(*m_core, svg, {0, 0, page.size.cx, page.size.cy}, page.dpiY);
    // Scales page units to bitmap pixels: 5100 units at 600 per inch become 5100 * 150 / 600 =
    // 1275. The inner max prevents a division by zero, and the outer one keeps the bitmap at least
    // one pixel wide.
    const int w = std::max(1, page.size.cx * kPageBitmapDpi / std::max(1, page.dpiX));
    const int h = std::max(1, page.size.cy * kPageBitmapDpi / std::max(1, page.dpiY));
    const wxBitmap bmp = renderPicture(
        w, h, [&](platform::Canvas& canvas) { chromview::PrintPageCopy(*m_core, canvas, {0, 0, w, h}, kPageBitmapDpi); },
        true);
    Repaint(std::nullopt, true);
    return {svg.svg(), bmp};
}

void CKestrum32View::OnEditCopy() { putBitmapOnClipboard(renderBitmap(true)); }

void CKestrum32View::OnCopyMetafile() { putPictureOnClipboard(windowSvg(), renderBitmap(false)); }

void CKestrum32View::OnEditCopyAsPage() {
    auto [svg, bmp] = pagePicture();
    putPictureOnClipboard(svg, bmp);
}

// Fills the table that maps command ids to actions. The lambdas capture this, so the table must
// not be used after the view is gone; it is the view's own member. The three list functions at the
// end add their commands to the same table.
void CKestrum32View::listCommands() {
    CommandTable& t = m_commands;
    t.add(cmd::ID_FILE_PRINT, {[this] { OnFilePrint(true); }});
    t.add(cmd::ID_FILE_PRINT_DIRECT, {[this] { OnFilePrint(false); }});
    t.add(cmd::ID_FILE_PRINT_PREVIEW, {[this] { OnFilePrintPreview(); }});
    t.add(cmd::ID_EDIT_COPY, {[this] { OnEditCopy(); }});
    t.add(cmd::ID_EDIT_METAFILE, {[this] { OnCopyMetafile(); }});
    t.add(cmd::ID_EDIT_COPY_AS_PAGE, {[this] { OnEditCopyAsPage(); }});
    // Un Zoom, also reached through the undo command.
    t.add(cmd::ID_UNZOOM, {[this] { m_core->OnChromOriginal(); }});
    t.add(cmd::ID_EDIT_UNDO, {[this] { m_core->OnChromOriginal(); }});
    t.add(cmd::ID_NEXT_SCAN, {[this] { m_core->OnChromNext(); }});
    t.add(cmd::ID_PREVIOUS_SCAN, {[this] { m_core->OnChromPrev(); }});
    t.add(cmd::ID_SUBTRACTION, {[this] { m_core->OnChromSub(); }});
    t.add(cmd::ID_SEARCH_PEAK_LIST, {[this] { chromview::SearchPeakList(*m_core); }});
    t.add(cmd::ID_AUTO_SEARCH_INTEGRATION, {[this] { chromview::SearchIntegrationList(*m_core); }});
    t.add(cmd::ID_ADD_TEXT, {[this] { addText(); }});
    listIntegrationCommands(*this, t);
    listChromDialogCommands(*this, t);
    listIonPlotCommands(*this, t);
}

// Names the document as the next target after this view in the chain of command targets.
CommandTarget* CKestrum32View::nextCommandTarget() const { return m_doc.get(); }

void CKestrum32View::addText() {
    const std::string text = askNoteText ? askNoteText() : std::string();
    // An empty text covers a missing askNoteText as well as a dialog that returned nothing, and no
    // note is added.
    if (text.empty()) return;
    wxClientDC dc(this);
    WxCanvas canvas(dc, {0, 0, 1, 1});
    // The dialog wrote the note's settings; the arrow is its "Use Arrow".
    m_core->AddText(canvas, text, platform::profile().getInt("Chromat Globals", "Text Obj Use Arrow", 1) != 0);
}

void CKestrum32View::ShowIntegrationList(ION_PLOT& trace) { showIntegrationList(*this, trace); }

void CKestrum32View::ShowTicOptions() { showTicOptions(*this); }

std::optional<chromview::TraceOptionsChoice> CKestrum32View::EditTraceOptions(ION_PLOT& trace, bool selected) {
    return editTraceOptions(this, trace, selected);
}

// Turns wx mouse events into the core's button and move calls. A left or right press takes the
// focus and the capture, so a drag goes on reporting outside the window, and the release gives the
// capture back.
void CKestrum32View::onMouse(wxMouseEvent& e) {
    ensureInitialised();
    const int x = e.GetX(), y = e.GetY();
    const auto type = e.GetEventType();
    // A press activates the window it lands in, so its commands (Un Zoom, Next, Previous) apply.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) activateOwnWindow();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        // The capture may already be held when the second button goes down during a drag, and wx
        // objects to the same window capturing twice.
        if (!HasCapture()) CaptureMouse();
        m_core->OnLButtonDown(x, y, e.ShiftDown() || e.ControlDown());
    } else if (type == wxEVT_LEFT_UP) {
        // The capture is given up before the core acts, so anything the core opens on the release
        // does not run with the mouse held. The test matters when both buttons were down: the
        // first release already dropped the capture.
        if (HasCapture()) ReleaseMouse();
        m_core->OnLButtonUp(x, y);
    } else if (type == wxEVT_RIGHT_DOWN) {
        SetFocus();
        if (!HasCapture()) CaptureMouse();
        m_core->OnRButtonDown(x, y);
    } else if (type == wxEVT_RIGHT_UP) {
        if (HasCapture()) ReleaseMouse();
        m_core->OnRButtonUp(x, y);
    } else if (type == wxEVT_RIGHT_DCLICK) {
        // wx sends this event in place of the second press, so no capture is taken, and the
        // release that follows finds none to give back.
        m_core->OnRButtonDblClk();
    } else if (type == wxEVT_MOTION) {
        const auto& plot = m_core->plot();
        // The hint is told whether the pointer is over the plot, with the plot's edges counted as
        // inside.
        m_hint.pointerMoved(plot.left <= x && x <= plot.right && plot.top <= y && y <= plot.bottom);
        m_core->OnMouseMove(x, y, e.LeftIsDown() || e.RightIsDown());
    } else if (type == wxEVT_LEAVE_WINDOW) {
        m_hint.pointerLeft();
    } else if (type == wxEVT_MIDDLE_DOWN) {
        m_core->OnMButtonDown(x, y, e.ShiftDown() || e.ControlDown());
    }
    // Lets wx's default mouse handling run as well.
    e.Skip();
}

// The two flags stand for Ctrl alone and Shift alone. With both keys held both are false, the same
// as a plain turn of the wheel.
void CKestrum32View::onWheel(wxMouseEvent& e) {
    m_core->OnMouseWheel(e.GetWheelRotation(), e.ControlDown() && !e.ShiftDown(), e.ShiftDown() && !e.ControlDown(),
                         e.GetX(), e.GetY());
}

void CKestrum32View::onKey(wxKeyEvent& e) {
    ViewKey key = ViewKey::Other;
    switch (e.GetKeyCode()) {
    case WXK_LEFT: key = ViewKey::Left; break;
    case WXK_RIGHT: key = ViewKey::Right; break;
    case WXK_UP: key = ViewKey::Up; break;
    case WXK_DOWN: key = ViewKey::Down; break;
    // Keys other than the arrows are passed on, so they can still become characters or reach other
    // handlers. The arrows stop here, and ViewKey::Other never gets to the core.
    default: e.Skip(); return;
    }
    m_core->OnKeyDown(key);
}

void CKestrum32View::onSetCursor(wxSetCursorEvent& e) {
    // The program's own cursors, by their picture numbers.
    switch (m_core->CursorAt(e.GetX(), e.GetY())) {
    case ViewCursor::OverMarker: e.SetCursor(programCursor(166)); break;
    case ViewCursor::DraggingMarker: e.SetCursor(programCursor(167)); break;
    case ViewCursor::OverNote: e.SetCursor(programCursor(227)); break;
    case ViewCursor::PickingBackground: e.SetCursor(programCursor(168)); break;
    case ViewCursor::RangeDrag: e.SetCursor(programCursor(225)); break;
    case ViewCursor::Cross: e.SetCursor(wxCursor(wxCURSOR_CROSS)); break;
    // Skipping leaves the choice to wx, which shows the window's ordinary cursor.
    case ViewCursor::Arrow: e.Skip(); break;
    }
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone,
// so it is not released here. m_dirty is set directly because Repaint would leave the cached
// picture alone if it still saw an overlay-only gesture.
void CKestrum32View::onCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: whatever gesture was on ends where it is.
    m_core->OnCaptureLost();
    m_dirty = true;
    Refresh(false);
}

// The frame comes first because the view needs its viewParent() as parent. The view registers with
// the document in its constructor, so it is already among the document's views when the workspace
// receives the window.
DocumentWindow* showChromatogramWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    auto* frame = new CChromatFrame(workspace);
    frame->setView(new CKestrum32View(frame->viewParent(), std::move(doc), &workspace));
    workspace.addWindow(frame);
    return frame;
}

}  // namespace kestrum
