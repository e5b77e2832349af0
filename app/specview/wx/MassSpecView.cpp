/*
 * Puts a window around SpectrumViewCore for one spectrum document and turns wxWidgets events into
 * calls on the core. The core's picture is kept in a bitmap, and each paint copies it and draws
 * the mouse overlay on top, so following the mouse does not redraw the spectrum. Repaint sets
 * m_dirty or m_overlayOnly to say which kind of paint is needed; onPaint and renderCache use the
 * flags up. The free functions in the middle open the listing, common-ions and properties dialogs
 * for a document without needing a view.
 */
#include "app/specview/wx/MassSpecView.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "app/ChildFrames.h"
#include "app/ChromViewDocument.h"
#include "app/Clipboard.h"
#include "app/CommandIds.h"
#include "app/Cursors.h"
#include "app/WxCanvas.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/core/CKestrum32Doc.h"
#include "app/lists/wx/PageService.h"
#include "app/specview/wx/GlobalSpectrumProp.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/specview/wx/SpectrumProperties.h"
#include "app/specview/wx/WindowPrinting.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "calculators/CommonIons.h"

namespace kestrum {

namespace {

using specview::SpectrumKey;
using specview::SpectrumViewCore;
using specview::WheelKeys;

}  // namespace

MassSpecView::MassSpecView(wxWindow* parent, CKestrum32Doc& doc, bool followsDocument, SpecGlobalStructure& settings)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_doc(doc),
      m_core(doc, *this, followsDocument, settings),
      m_printing(*this, [this](platform::Canvas& dc, const platform::Rect& page,
                               int dpi) { m_core.PrintPage(dc, page, dpi); },
                 [this] { return title(); }) {
    // onPaint covers the client area from the cached bitmap, so erasing the background first would
    // only add flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MassSpecView::onPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // The cached bitmap still has the old size and must be drawn again.
        m_dirty = true;
        Refresh(false);
        e.Skip();
    });
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                      wxEVT_RIGHT_DCLICK, wxEVT_MOTION})
        Bind(type, &MassSpecView::onMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &MassSpecView::onWheel, this);
    Bind(wxEVT_KEY_DOWN, &MassSpecView::onKey, this);
    Bind(wxEVT_SET_CURSOR, &MassSpecView::onSetCursor, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &MassSpecView::onCaptureLost, this);
    // Skip lets wxWidgets do its own focus handling after the core has been told.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        m_core.OnSetFocus();
        e.Skip();
    });
    noteEditor = [this](TextObject& note) { return editNoteText(this, note); };
    listCommands();
}

MassSpecView::~MassSpecView() {
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

void MassSpecView::OnUpdate() {
    // A frozen view keeps its present picture when the document changes.
    if (!m_core.model.frozen()) Repaint(true);
}

void MassSpecView::OnDraw(platform::Canvas& canvas) { m_core.OnDraw(canvas); }

bool MassSpecView::EditProperties() {
    auto& model = m_core.model;
    // The document's values must be loaded first, because the dialog works directly on
    // model.properties through a pointer.
    model.takeDocumentProperties(m_doc);
    SpectrumProperties dialog(&model.properties, this);
    const bool confirmed = runDialog(dialog) == wxID_OK;
    // Applied after Cancel as well as OK; only the return value tells the caller which it was.
    model.applyProperties(m_doc);
    Repaint(true);
    return confirmed;
}

void MassSpecView::ShowMassListing() {
    showMassListing(wxGetTopLevelParent(this), m_doc, TakesIonPlots(), runListing);
}

// `doc` must have a spectrum when this is called, as it is dereferenced at once. The listing gets
// a pointer to the document only with `genIons`, otherwise null. An empty `runner` means the
// normal modal dialog.
void showMassListing(wxWindow* parent, CKestrum32Doc& doc, bool genIons, const std::function<void(Mass_Time&)>& runner) {
    const MassSpectrum& spectrum = *doc.Spectrum();
    Mass_Time listing(parent, spectrum.peaks(), spectrum.MaxAbundance, doc.MassListingTitle(), doc.Reader(),
                      genIons ? &doc : nullptr, doc.SubtractedScanText(), doc.ScanTotalIntensity());
    if (runner)
        runner(listing);
    else
        runDialog(listing);
}

void showCommonIons(wxWindow* parent, const CKestrum32Doc& doc) {
    // Without a spectrum there are no peaks to look up, so no dialog opens.
    if (!doc.Spectrum()) return;
    const MassSpectrum& spectrum = *doc.Spectrum();
    CommonIons dialog(parent, CommonIonSpectrum{spectrum.peaks(), spectrum.MaxAbundance,
                                                calculators::commonIonMassDefect(doc.SpectrumProperties().massDefect)});
    CommonIons::run(dialog);
}

void editDocumentProperties(wxWindow* parent, CKestrum32Doc& doc) {
    SpectrumPropertiesData properties = doc.SpectrumProperties();
    {
        // The inner block destroys the dialog, which holds a pointer to the local `properties`,
        // before the document takes the values and reacts to them. This happens whichever way the
        // dialog was closed.
        SpectrumProperties dialog(&properties, parent);
        runDialog(dialog);
    }
    doc.OnSpectrumOptions(properties);
}

std::string MassSpecView::title() const { return m_doc.Title(); }

// --- painting --------------------------------------------------------------------------------

void MassSpecView::renderCache() {
    const wxSize s = GetClientSize();
    // A window not yet laid out can have no area, and a bitmap of that size cannot be made.
    // m_dirty stays as it was, so a pending redraw is not lost.
    if (s.x <= 0 || s.y <= 0) return;
    // The bitmap is reused while the size is unchanged, so repeated redraws do not allocate.
    if (!m_cache.IsOk() || m_cache.GetSize() != s) m_cache.Create(s.x, s.y, 24);
    wxMemoryDC mem(m_cache);
    mem.SetBackground(*wxWHITE_BRUSH);
    mem.Clear();
    WxCanvas canvas(mem, {0, 0, s.x, s.y});
    m_core.OnDraw(canvas);
    // The bitmap has to be taken out of the memory DC before onPaint draws it through another DC.
    mem.SelectObject(wxNullBitmap);
    m_dirty = false;
}

void MassSpecView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Any paint the view did not ask for itself (a resize, another window's change) redraws.
    if (m_dirty || !m_overlayOnly || !m_cache.IsOk() || m_cache.GetSize() != GetClientSize()) renderCache();
    // The flag is good for one paint. If it stayed set, a later paint that the view did not ask
    // for would show the old picture.
    m_overlayOnly = false;
    if (m_cache.IsOk()) dc.DrawBitmap(m_cache, 0, 0);
    const wxSize s = GetClientSize();
    WxCanvas canvas(dc, {0, 0, s.x, s.y});
    m_core.DrawOverlay(canvas);
}

// Example: a mouse move calls Repaint(false) with m_dirty false, so m_overlayOnly is set and the
// next paint copies the cached bitmap and adds the overlay. If Repaint(true) also arrives before
// that paint, m_dirty wins and the picture is redrawn.
void MassSpecView::Repaint(bool pictureChanged) {
    if (pictureChanged) m_dirty = true;
    else if (!m_dirty) m_overlayOnly = true;
    Refresh(false);
}

// Draws from the core and not from the cached bitmap, so it is right even while a redraw is
// pending, and it leaves the paint flags alone.
wxBitmap MassSpecView::renderBitmap(bool withOverlay) {
    return drawnBitmap(GetClientSize(), [&](platform::Canvas& canvas) {
        m_core.OnDraw(canvas);
        if (withOverlay) m_core.DrawOverlay(canvas);
    });
}

// --- mouse and keys --------------------------------------------------------------------------

void MassSpecView::onMouse(wxMouseEvent& e) {
    const int x = e.GetX(), y = e.GetY();
    const auto type = e.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        // A left press captures the mouse before the core sees it, so a drag that leaves the
        // window still delivers its moves and its button-up.
        if (!HasCapture()) CaptureMouse();
        m_core.OnLButtonDown(x, y);
    } else if (type == wxEVT_LEFT_UP) {
        if (HasCapture()) ReleaseMouse();
        m_core.OnLButtonUp(x, y);
    } else if (type == wxEVT_LEFT_DCLICK) {
        m_core.OnLButtonDblClk(x, y);
    } else if (type == wxEVT_RIGHT_DOWN) {
        SetFocus();
        // The core decides first: the mouse is captured only if OnRButtonDown returns true.
        if (m_core.OnRButtonDown(x, y) && !HasCapture()) CaptureMouse();
    } else if (type == wxEVT_RIGHT_UP) {
        if (HasCapture()) ReleaseMouse();
        m_core.OnRButtonUp(x, y);
    } else if (type == wxEVT_RIGHT_DCLICK) {
        m_core.OnRButtonDblClk(x, y);
    } else if (type == wxEVT_MOTION) {
        m_core.OnMouseMove(x, y);
    }
    e.Skip();
}

void MassSpecView::onWheel(wxMouseEvent& e) {
    // A modifier counts only when held alone: Control gives Control and Shift gives Shift, while
    // both together, like neither, give Plain.
    const WheelKeys keys = e.ControlDown() && !e.ShiftDown()   ? WheelKeys::Control
                           : e.ShiftDown() && !e.ControlDown() ? WheelKeys::Shift
                                                               : WheelKeys::Plain;
    m_core.OnMouseWheel(e.GetWheelRotation(), keys, e.GetX());
}

void MassSpecView::onKey(wxKeyEvent& e) {
    SpectrumKey key = SpectrumKey::Other;
    switch (e.GetKeyCode()) {
    case WXK_LEFT: key = SpectrumKey::Left; break;
    case WXK_RIGHT: key = SpectrumKey::Right; break;
    case WXK_UP: key = SpectrumKey::Up; break;
    case WXK_DOWN: key = SpectrumKey::Down; break;
    // Other keys are passed on for normal handling, so only the four arrows reach the core and
    // SpectrumKey::Other is never sent from here.
    default: e.Skip(); return;
    }
    m_core.OnKeyDown(key);
}

// The core answers with a cursor number. The size cursor is a stock wxWidgets one, other numbers
// are looked up among the program's cursors, and for the arrow the event is skipped so that the
// window's default applies.
void MassSpecView::onSetCursor(wxSetCursorEvent& e) {
    const int id = m_core.CursorAt(e.GetX(), e.GetY());
    if (id == SpectrumViewCore::kSizeCursor) e.SetCursor(wxCursor(wxCURSOR_SIZENWSE));
    else if (id != SpectrumViewCore::kArrowCursor) e.SetCursor(programCursor(id));
    else e.Skip();
}

// No button-up will follow, so the state of the gesture is cleared by hand: mode 10 goes back to
// 2, any other mode is kept, and the right drag and its cursor are dropped.
void MassSpecView::onCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the gesture ends where it is.
    if (m_core.mouseMode == 10) m_core.mouseMode = 2;
    m_core.rightDrag = false;
    m_core.cursor = SpectrumViewCore::kArrowCursor;
    Repaint(true);
}

bool MassSpecView::RunPreferences(bool& absolute) { return runSpectrumPreferences(this, &absolute); }

specview::SpectrumViewHost::NoteEdit MassSpecView::EditNote(TextObject& note) {
    // With no editor set, the note counts as cancelled.
    return noteEditor ? noteEditor(note) : NoteEdit::Cancelled;
}

void MassSpecView::SearchLibraries() { m_doc.SearchLibrariesAsked(); }

void MassSpecView::addText() {
    std::string text;
    bool useArrow = true;
    // askNoteText stands in for the dialog and supplies only the text, so the note then keeps the
    // default arrow.
    if (askNoteText) {
        text = askNoteText();
    } else {
        // The annotation dialog, offering the window's header lines; OK stores its font, colour and
        // arrow, which the new note takes.
        ChangeTextDlg dialog(this, m_core.plot().headerLines, viewparts::ChangeTextModel::FromSettings());
        if (runDialog(dialog) != wxID_OK || dialog.values().DeleteText) return;
        text = dialog.values().Text;
        useArrow = dialog.values().UseArrow != 0;
    }
    // Covers both sources: an empty text adds no note.
    if (text.empty()) return;
    // This runs outside a paint event, where a paint DC may not be used, so the core gets a canvas
    // on a client DC.
    wxClientDC dc(this);
    WxCanvas canvas(dc, {0, 0, 1, 1});
    m_core.AddText(canvas, text, useArrow);
}

// --- copies and printing ---------------------------------------------------------------------

std::string MassSpecView::windowSvg() {
    return WindowPrinting::windowSvg(*this, [this](platform::Canvas& c) { m_core.OnDraw(c); });
}

std::pair<std::string, wxBitmap> MassSpecView::pagePicture() {
    auto picture = WindowPrinting::pagePicture(
        [&](platform::Canvas& dc, const platform::Rect& page, int dpi) { m_core.PrintPageCopy(dc, page, dpi); });
    Repaint(true);  // the notes were placed on the page
    return picture;
}

void MassSpecView::OnEditCopy() { putBitmapOnClipboard(renderBitmap(true)); }

// Both forms leave out the overlay, so the SVG and the bitmap show the same picture; OnEditCopy
// includes it.
void MassSpecView::OnCopyMetafile() { putPictureOnClipboard(windowSvg(), renderBitmap(false)); }

void MassSpecView::OnCopyAsPage() {
    auto [svg, bmp] = pagePicture();
    putPictureOnClipboard(svg, bmp);
}

std::shared_ptr<PagedDrawing> MassSpecView::pageDrawing() { return m_printing.pageDrawing(); }

wxWindow* MassSpecView::preview() const { return m_printing.preview(); }

bool MassSpecView::OnFilePrint(bool ask) {
    const bool printed = m_printing.print(ask);
    // The window is redrawn even when nothing was printed, because the core also serves the
    // printed page.
    Repaint(true);
    return printed;
}

void MassSpecView::OnFilePrintPreview() { m_printing.togglePreview(); }

void MassSpecView::printInto(platform::Canvas& canvas, const platform::Rect& area) {
    m_core.PrintInto(canvas, area);
    Repaint(true);
}

// --- commands --------------------------------------------------------------------------------

void MassSpecView::listCommands() {
    CommandTable& t = m_commands;
    t.add(cmd::ID_UNZOOM, {[this] { m_core.OnUnzoom(); }});
    t.add(cmd::ID_ADD_TEXT, {[this] { addText(); }});
    t.add(cmd::ID_EDIT_COPY, {[this] { OnEditCopy(); }});
    t.add(cmd::ID_EDIT_METAFILE, {[this] { OnCopyMetafile(); }});
    t.add(cmd::ID_EDIT_COPY_AS_PAGE, {[this] { OnCopyAsPage(); }});
    t.add(cmd::ID_FILE_PRINT, {[this] { OnFilePrint(true); }});
    t.add(cmd::ID_FILE_PRINT_DIRECT, {[this] { OnFilePrint(false); }});
    // The null entry is the enabled test, so the command has no condition; the last function tells
    // whether the preview is open.
    t.add(cmd::ID_FILE_PRINT_PREVIEW, {[this] { OnFilePrintPreview(); }, nullptr, [this] { return preview() != nullptr; }});
    // The whole common-ions table is for centroid data: over a profile or absorbance trace this
    // window has no peaks to look up and shows it disabled.
    t.add(cmd::ID_TOOLS_COMMON_IONS, {[] { showCommonIonTable(); }, [this] { return m_doc.CommonIonsEnabled(); }});
}

}  // namespace kestrum
