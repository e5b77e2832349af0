/*
 * Turns the events of a spectrum window into changes of its display range, its notes and the
 * document, and draws the picture on screen and on paper. Pixels are translated to masses and
 * intensities through model.plot, while printing works on a copy of that plot. A left or right
 * drag runs from press through move to release, with mouseMode, the drag coordinates, placingText
 * and m_draggedNote carrying the state between the calls. Zooming edits a copy of the document's
 * spectrum properties and hands it to the model together with the new range. Printing switches the
 * shared settings to printer fonts and must switch them back afterwards.
 */
#include "app/specview/SpectrumViewCore.h"

#include "app/viewparts/DrawingUnits.h"

#include <algorithm>

#include "app/core/CKestrum32Doc.h"
#include "platform/Ui.h"

namespace specview {

using platform::HAlign;
using platform::Point;
using platform::Rect;
using platform::VAlign;

// The document, the host and the settings are held by reference, so they must outlive this object.
SpectrumViewCore::SpectrumViewCore(CKestrum32Doc& doc, SpectrumViewHost& host, bool followsDocument,
                                   SpecGlobalStructure& settings)
    : model(settings), m_doc(doc), m_host(host), m_settings(settings) {
    model.takeDocumentProperties(doc);
    if (!followsDocument) model.Freeze(doc);
}

SpectrumViewCore::~SpectrumViewCore() = default;

// A frozen window answers from its own scene, since the document's working spectrum may have moved
// on to another scan. A following window reads the document directly and gives a default range
// when there is no spectrum.
DisplayRange SpectrumViewCore::displayRange() const {
    if (model.frozen()) {
        const SpectrumScene s = model.scene(m_doc);
        return {s.lowerMass, s.upperMass};
    }
    if (!m_doc.Spectrum()) return {};
    return {m_doc.Spectrum()->LowerMass, m_doc.Spectrum()->UpperMass};
}

void SpectrumViewCore::setDisplayRange(const SpectrumPropertiesData& fixed, const DisplayRange& r) {
    model.setDisplayRange(m_doc, fixed, r.lower, r.upper);
}

// --- drawing -------------------------------------------------------------------------------------

void SpectrumViewCore::drawNotes(platform::Canvas& dc, const SpectrumPlot& plot, bool printing, int logPixelsY) {
    // A note keeps the mapping it was placed with: mass 0 at the plot's x origin. Drawn from the
    // program-wide lower mass instead, notes would leave their masses after every zoom.
    for (const auto& note : textObjects)
        note->DrawOnPlot(dc, plot.xOrigin, plot.plotTop, plot.plotBottom, plot.xScale, plot.yScale, 0, 0, printing,
                         logPixelsY);
}

void SpectrumViewCore::OnDraw(platform::Canvas& dc) {
    model.takeDocumentProperties(m_doc);
    model.Paint(dc, m_doc);
    // A frozen window shows its scan only; its notes belong to the following window.
    if (!model.frozen()) drawNotes(dc, model.plot, false, 96);
}

void drawMouseOutlines(platform::Canvas& dc, const TextObject* placing, int mouseMode, int startX, int startY,
                       int endX, int endY) {
    // One pair of start coordinates serves both outlines: the top left corner of a note being
    // placed, or the corner where a band began. The note wins when both could apply.
    dc.setBrush(platform::Brush{true});
    dc.setPen({platform::PenStyle::Dot, 1, platform::rgb(0, 0, 0)});
    if (placing) {
        dc.rectangle({startX, startY, startX + placing->Width, startY + placing->Height});
    } else if (mouseMode == 10) {
        // A band may be dragged in any direction, so its corners are sorted: a drag from x 300
        // back to 120 gives left 120 and right 300.
        dc.rectangle({std::min(startX, endX), std::min(startY, endY), std::max(startX, endX), std::max(startY, endY)});
    }
}

void SpectrumViewCore::DrawOverlay(platform::Canvas& dc) const {
    // currentTextObject still points at the last note after it has been placed, so placingText
    // decides whether an outline is due.
    drawMouseOutlines(dc, placingText ? currentTextObject : nullptr, mouseMode, dragStartX, dragStartY, dragEndX,
                      dragEndY);
}

// --- mouse ---------------------------------------------------------------------------------------

namespace {
bool strictlyInside(const SpectrumPlot& p, int x, int y) {
    return x > p.plotLeft && x < p.plotRight && y > p.plotTop && y < p.plotBottom;
}
}  // namespace

// Inverts the vertical scale: with plotBottom 400 and yScale 2, y 300 gives (400 - 300) / 2 = 50.
// A zero scale gives 0 instead of a division by zero. Points below the frame give 0 and huge
// values stop at the largest 32-bit number, because converting an out-of-range double to unsigned
// is undefined.
unsigned SpectrumViewCore::intensityAt(int y) const {
    const SpectrumPlot& p = model.plot;
    if (p.yScale == 0) return 0;
    const double v = (p.plotBottom - y) / static_cast<double>(p.yScale);
    return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(v);
}

// Searched from the back because notes are drawn in list order, so the last one lies on top where
// two overlap.
TextObject* noteAt(const std::vector<std::unique_ptr<TextObject>>& notes, int x, int y) {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if ((*it)->HitTest({x, y})) return it->get();
    return nullptr;
}

TextObject* SpectrumViewCore::noteAt(int x, int y) const {
    // A frozen window draws no notes, so none may be hit there either.
    if (model.frozen()) return nullptr;
    return specview::noteAt(textObjects, x, y);
}

// A press is offered first to a note being placed, then to a note under the mouse, and only then
// starts a rubber band. Placing comes first so that a new note can be set down over an existing
// one without dragging that one away.
void SpectrumViewCore::OnLButtonDown(int x, int y) {
    const SpectrumPlot& p = model.plot;
    // The upper bound is raised to at least the lower one, since std::clamp is undefined for
    // reversed bounds, which a very small window could produce.
    const int cx = std::clamp(x, p.plotLeft, std::max(p.plotLeft, p.plotRight));
    const int cy = std::clamp(y, p.plotTop, std::max(p.plotTop, p.plotBottom));
    rightDrag = false;
    if (placingText && currentTextObject) {
        dragStartX = dragEndX = cx;
        dragStartY = dragEndY = cy;
        // The press fixes where the arrow points; the note itself lands where the button is
        // released.
        currentTextObject->ArrowScan = plainMassAt(p, cx);
        currentTextObject->ArrowIntensity = intensityAt(y);
        return;
    }
    if (TextObject* note = noteAt(x, y)) {
        m_draggedNote = note;
        note->OnLButtonDown({x, y}, false);
        return;
    }
    dragStartX = dragEndX = cx;
    dragStartY = dragEndY = cy;
    cursor = kSizeCursor;
    // Tested on the clamped point, so a press outside the frame starts no band: with plotLeft 50,
    // a press at x 20 becomes 50, and 50 > 50 fails.
    if (strictlyInside(p, cx, cy)) mouseMode = 10;
}

void SpectrumViewCore::OnMouseMove(int x, int y) {
    if (placingText) {
        // While a note is placed, the start coordinates follow the mouse, because the outline is
        // drawn from them.
        dragStartX = x;
        dragStartY = y;
        m_host.Repaint(false);
        return;
    }
    if (m_draggedNote) {
        m_draggedNote->OnMouseMove({x, y});
        // A dragged note is part of the picture and not of the overlay, so the whole picture is
        // asked for.
        m_host.Repaint(true);
        return;
    }
    if (mouseMode != 10) return;
    const SpectrumPlot& p = model.plot;
    dragEndX = std::clamp(x, p.plotLeft, std::max(p.plotLeft, p.plotRight));
    dragEndY = std::clamp(y, p.plotTop, std::max(p.plotTop, p.plotBottom));
    m_host.Repaint(false);
}

// Ends whichever action the press began, tested in the same order as there: placing a note,
// dragging a note, then the rubber band. Without a band in progress only the cursor and the end
// coordinates change.
void SpectrumViewCore::OnLButtonUp(int x, int y) {
    dragEndX = x;
    dragEndY = y;
    cursor = kArrowCursor;
    const SpectrumPlot& p = model.plot;
    if (placingText && currentTextObject) {
        TextObject& n = *currentTextObject;
        n.X = x;
        n.Y = y;
        n.Scan = plainMassAt(p, dragStartX);
        n.Intensity = intensityAt(y);
        // The scales in force at placement are stored beside the pixel position, the mass and the
        // intensity.
        n.ScaleX = p.xScale;
        n.ScaleY = p.yScale;
        n.Shown = true;
        // Ends placing, but currentTextObject keeps pointing at the note.
        placingText = 0;
        mouseMode = 2;
        m_host.Repaint(true);
        return;
    }
    if (m_draggedNote) {
        m_draggedNote->OnLButtonUp();
        m_draggedNote = nullptr;
        m_host.Repaint(true);
        return;
    }
    if (mouseMode != 10) return;
    dragEndX = std::clamp(x, p.plotLeft, std::max(p.plotLeft, p.plotRight));
    dragEndY = std::clamp(y, p.plotTop, std::max(p.plotTop, p.plotBottom));
    mouseMode = 2;
    // No range comes back when the drag gives nothing to zoom to; the display range then stays as
    // it is.
    const auto range = dragRange(p, dragStartX, dragEndX);
    if (!range) {
        m_host.Repaint(false);  // only the band goes
        return;
    }
    // A copy is edited, so the document's own properties are not touched here; the model receives
    // the copy and the range together.
    SpectrumPropertiesData fixed = m_doc.SpectrumProperties();
    fixZoom(fixed, *range);
    setDisplayRange(fixed, *range);
    m_host.Repaint(true);
}

// Above the frame a double click unzooms; at any other height it starts the library search,
// whatever its x.
void SpectrumViewCore::OnLButtonDblClk(int x, int y) {
    (void)x;
    if (y < model.plot.plotTop) {
        OnUnzoom();
        return;
    }
    m_host.SearchLibraries();
}

bool SpectrumViewCore::OnRButtonDown(int x, int y) {
    const SpectrumPlot& p = model.plot;
    if (x < p.plotLeft || x > p.plotRight) return false;
    if (y < p.plotTop) {
        // The dialog works on a local copy, so a cancelled dialog leaves the plot's setting alone.
        bool absolute = model.plot.absoluteIntensities;
        if (m_host.RunPreferences(absolute)) {
            LibSpecGlobals.Reload();
            // The view may have been built on LibSpecGlobals itself, which must not be loaded
            // twice.
            if (&m_settings != &LibSpecGlobals) m_settings.Reload();
            model.plot.absoluteIntensities = absolute;
            m_host.Repaint(true);
        }
    }
    if (TextObject* note = noteAt(x, y)) {
        // The note's own dialog: change its text or delete it.
        const auto answer = m_host.EditNote(*note);
        // Deleting destroys the note, so the reference to it must not be used after this call.
        if (answer == SpectrumViewHost::NoteEdit::Delete) OnDeleteText(note->Number);
        else if (answer == SpectrumViewHost::NoteEdit::Changed) m_host.Repaint(true);
        return false;
    }
    dragStartX = dragEndX = x;
    dragStartY = dragEndY = y;
    // Left and right drags share mouseMode 10; this flag tells the right button's release that the
    // drag is its own.
    rightDrag = true;
    if (y > p.plotTop) cursor = kIonDragCursor;
    if (strictlyInside(p, x, y)) mouseMode = 10;
    return true;
}

// Turns the dragged stretch into an ion plot request. A release left of, right of or above the
// frame makes no request, while one below the frame still does.
void SpectrumViewCore::OnRButtonUp(int x, int y) {
    const SpectrumPlot& p = model.plot;
    if (!rightDrag) return;
    rightDrag = false;
    if (x < p.plotLeft || x > p.plotRight || y < p.plotTop) return;
    cursor = kArrowCursor;
    const IonRequest request = ionRequestOf(p, dragStartX, x);
    // From here the start and end hold masses and no longer pixels. Leaving mode 10 before the
    // repaint keeps the overlay from drawing them as a band.
    dragStartX = request.mass;
    dragEndX = request.mass + request.width;
    mouseMode = 2;
    m_host.Repaint(false);
    if (!m_host.TakesIonPlots()) return;
    // The document's slot takes it; the chromatogram hears the change and draws the trace.
    if (m_doc.RequestIonPlot(request.mass, request.width) == 0)
        platform::ui().messageBox("Cannot do more ion plots", "ion plot limit", platform::MsgIcon::Warning,
                                  platform::MsgButtons::Ok);
}

void SpectrumViewCore::OnRButtonDblClk(int x, int y) {
    (void)x;
    if (y < model.plot.plotTop) OnUnzoom();
}

void SpectrumViewCore::OnKeyDown(SpectrumKey key) {
    switch (keyAction(key, m_host.DocumentHasSpectrumWindow())) {
    // The step argument is a code and not a distance: 1 goes to the next scan, 2 to the previous
    // one.
    case KeyAction::NextScan: m_doc.StepSpectrum(1); break;
    case KeyAction::PreviousScan: m_doc.StepSpectrum(2); break;
    case KeyAction::RaiseTrace:
        model.plot.traceOffset += kTraceStep;
        m_host.Repaint(true);
        break;
    case KeyAction::LowerTrace:
        model.plot.traceOffset -= kTraceStep;
        m_host.Repaint(true);
        break;
    case KeyAction::None: break;
    }
}

void SpectrumViewCore::OnMouseWheel(int delta, WheelKeys keys, int x) {
    DisplayRange r = displayRange();
    SpectrumPropertiesData fixed = m_doc.SpectrumProperties();
    // turnWheel changes the properties and the range in place, and both are stored only when it
    // reports a change.
    if (!turnWheel(fixed, r, keys, delta, model.plot, x)) return;
    setDisplayRange(fixed, r);
    m_host.Repaint(true);
}

void SpectrumViewCore::OnSetFocus() {
    if (!model.frozen()) return;
    m_doc.ShowScan(model.frozenScan);
}

int SpectrumViewCore::CursorAt(int x, int y) const {
    // The cursor of a running drag takes precedence over the note cursor, so it does not flicker
    // as the drag crosses a note.
    if (cursor != kArrowCursor) return cursor;
    if (noteAt(x, y)) return kNoteCursor;
    return kArrowCursor;
}

// --- commands ------------------------------------------------------------------------------------

void SpectrumViewCore::OnUnzoom() {
    // Clears the zoom in a copy of the properties and shows the full range again; the trace offset
    // set with the keys is reset as well.
    SpectrumPropertiesData cleared = m_doc.SpectrumProperties();
    clearZoom(cleared);
    const SpectrumScene s = model.scene(m_doc);
    // The scan's own range as read; the program-wide range already holds the limits of this read.
    const SPECTRUM_MASS_RANGE full = s.readRange.Upper > s.readRange.Lower ? s.readRange : s.massRange;
    setDisplayRange(cleared, {full.Lower, full.Upper});
    model.plot.traceOffset = 0;
    m_host.Repaint(true);
}

// The list owns the note through a unique_ptr, so the returned reference stays valid when the
// vector grows and ends only when the note is removed.
TextObject& addNote(std::vector<std::unique_ptr<TextObject>>& notes, int& nextNumber, platform::Canvas& measure,
                    std::string text, bool useArrow) {
    auto note = std::make_unique<TextObject>(std::move(text), 100, 100, 10, 10, nextNumber++);
    note->ApplyFontSettings(measure);
    note->UseArrow = useArrow ? 1 : 0;
    notes.push_back(std::move(note));
    return *notes.back();
}

std::unique_ptr<TextObject> takeNote(std::vector<std::unique_ptr<TextObject>>& notes, int number) {
    const auto it = std::find_if(notes.begin(), notes.end(), [number](const auto& n) { return n->Number == number; });
    if (it == notes.end()) return nullptr;
    // Ownership is moved out before the erase, which would otherwise destroy the note along with
    // its slot.
    std::unique_ptr<TextObject> taken = std::move(*it);
    notes.erase(it);
    return taken;
}

TextObject& SpectrumViewCore::AddText(platform::Canvas& measure, std::string text, bool useArrow) {
    currentTextObject = &addNote(textObjects, m_nextNoteNumber, measure, std::move(text), useArrow);
    // Puts the outline outside the window until the first mouse move gives it a real position.
    dragStartX = dragStartY = -100;
    // Serves as a flag: the list has just grown, so its size is at least 1 and placingText is
    // nonzero.
    placingText = static_cast<int>(textObjects.size());
    return *currentTextObject;
}

void SpectrumViewCore::OnDeleteText(int number) {
    // Holds the note until the function returns, so the pointers below are compared with an object
    // that still exists.
    const std::unique_ptr<TextObject> gone = takeNote(textObjects, number);
    if (!gone) return;
    // Without this the next mouse move would reach a destroyed note.
    if (m_draggedNote == gone.get()) m_draggedNote = nullptr;
    if (placingText && currentTextObject == gone.get()) placingText = 0;
    currentTextObject = nullptr;
    m_host.Repaint(true);
}

// --- printing ------------------------------------------------------------------------------------

void SpectrumViewCore::PrintPageHeader(platform::Canvas& dc, Rect& draw) {
    const SpectrumScene s = model.scene(m_doc);
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings.labelFont));
    dc.setTextColor(0);
    const int t = dc.textExtent("A").cy;
    const int L = draw.left, R = draw.right;
    // Text is aligned left on this canvas, so a right-hand entry starts at the right edge less its
    // own width.
    auto right = [&](int y, const std::string& text) { dc.textOut({R - dc.textExtent(text).cx, y}, text); };
    int y = t;
    dc.textOut({L, y}, "Run Name: " + s.documentTitle);
    if (!s.runDate.empty()) right(y, "Date Run : " + s.runDate);
    y = 2 * t;
    if (!s.runTitle.empty()) dc.textOut({L, y}, "Run Title: " + s.runTitle);
    if (!s.methodFile.empty()) right(y, "Method : " + s.methodFile);
    // The spectrum's top follows the rows used. With a line height of 20 it starts at 60; an
    // operator at 60 moves it to 80, and an instrument then printed at 80 moves it to 100. Without
    // an operator the instrument takes the row at 60 and the top ends at 80.
    draw.top = 3 * t;
    y = 3 * t;
    if (!s.runTime.empty()) dc.textOut({L, y}, "Run Time: " + s.runTime + "  minutes");
    if (!s.operatorName.empty()) {
        right(y, "Operator: " + s.operatorName);
        y += t;
        draw.top += t;
    }
    if (!s.instrument.empty()) {
        right(y, "Instrument: " + s.instrument);
        draw.top += t;
    }
}

void SpectrumViewCore::PrintSpectrum(platform::Canvas& dc, const Rect& draw, int logPixelsY) {
    // A copy of the window's plot draws the page, so the scales the mouse works on stay the screen's.
    SpectrumPlot page = model.plot;
    page.printing = true;
    const SpecGlobalStructure& g = m_settings;
    dc.setFont(SpecGlobalStructure::canvasFont(g.labelFont));
    const platform::Size aa = dc.textExtent("AA");
    page.plotLeft = draw.left;
    page.plotRight = draw.right;
    // One row is kept in any case and one more for each header line switched on: name and file
    // shown with a row height of 30 put the frame 90 below the top of the drawing area.
    page.plotTop = draw.top + aa.cy * (1 + (g.showName ? 1 : 0) + (g.showFile ? 1 : 0) + (g.showMiscInfo ? 1 : 0) +
                                       (g.showFormula ? 1 : 0));
    page.plotBottom = draw.bottom;
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    // Measured after the change to the axis font, so the left margin grows with that font and not
    // with the label font.
    page.plotLeft += 4 * dc.textExtent("AA").cx;
    model.takeDocumentProperties(m_doc);
    const SpectrumScene s = model.scene(m_doc);
    // A line the page is too narrow for wraps its note onto a row of its own, which needs its room.
    page.bind(dc, s, model.properties, m_settings);
    // Needs the final frame width, so it comes after both side edges are set.
    page.plotTop += aa.cy * page.extraHeaderRows(page.plotRight - page.plotLeft);
    page.Draw(dc, s, model.properties, m_settings);
    if (!model.frozen()) drawNotes(dc, page, true, logPixelsY);
    lastPrint = std::move(page);
}

int pageResolution(const Rect& page) { return viewparts::pageResolution(page); }

// The settings are shared with the screen, so the printer fonts last only for this drawing. The
// resolution is derived from the whole page and not from the area, which may be just a part of it.
void SpectrumViewCore::PrintInto(platform::Canvas& dc, const Rect& area) {
    const int dpi = pageResolution(dc.pageRect());
    // Beside the other windows, its texts as large as theirs.
    m_settings.MakePrinterFonts(dpi, SpecGlobalStructure::PointUnit::Typographic);
    PrintSpectrum(dc, area, dpi);
    m_settings.UseScreenFonts();
}

Rect SpectrumViewCore::pageDrawArea(platform::Canvas& dc, const Rect& page) const {
    // Below the frame three lines of the label font, and at least what the mass labels and title
    // take there in the axis font; right of it half the widest mass label, centred on a step at the
    // frame's edge. So a page never cuts its own axis.
    Rect draw = page;
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings.labelFont));
    const int lines = 3 * dc.textExtent("ff").cy;
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings.axisFont));
    const platform::Size label = dc.textExtent("00000");
    // The larger need wins. With both fonts 30 high the margin is max(90, 10 + 30) = 90; an axis
    // font 90 high needs 30 + 90 = 120 and gets it.
    draw.bottom -= std::max(lines, label.cy / 3 + label.cy);
    // Half the label width is rounded up: 101 gives 51.
    draw.right -= (label.cx + 1) / 2;
    return draw;
}

// The printer fonts must be set first, because the margins and the header are measured in them.
// The header then moves the top of the drawing area down before the spectrum is fitted into the
// rest.
void SpectrumViewCore::PrintPage(platform::Canvas& dc, const Rect& pageRect, int logPixelsY) {
    m_settings.MakePrinterFonts(logPixelsY);
    Rect draw = pageDrawArea(dc, pageRect);
    PrintPageHeader(dc, draw);
    PrintSpectrum(dc, draw, logPixelsY);
    m_settings.UseScreenFonts();
}

void SpectrumViewCore::PrintPageCopy(platform::Canvas& dc, const Rect& pageRect, int logPixelsY) {
    m_settings.MakePrinterFonts(logPixelsY);
    // With no header printed, the drawing area keeps the page's own top; only the bottom and right
    // margins are taken off.
    PrintSpectrum(dc, pageDrawArea(dc, pageRect), logPixelsY);
    m_settings.UseScreenFonts();
}

}  // namespace specview
