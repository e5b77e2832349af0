/*
 * Turns mouse, wheel and menu input on a library-hit window into changes of its document, notes
 * and structure, and draws or prints the result through one plot object. A left press serves one
 * activity: pointing the arrow of a note being placed, dragging the structure or a note, or
 * selecting a mass range with mouseMode 10; moves and releases test for them in that order. Pixels
 * become masses and abundances through the frame and scales left in m_plot, so printing, which
 * borrows that plot, has to put them back.
 */
#include "app/specview/LibSpectrumViewCore.h"

#include <algorithm>
#include <cmath>

#include "app/core/SpecGlobalStructure.h"
#include "app/specview/SpectrumInteraction.h"
#include "spectra/All_Libraries.h"

namespace specview {

using platform::HAlign;
using platform::Point;
using platform::Rect;
using platform::VAlign;

namespace {
constexpr int kMassShift = 8;  // masses under the mouse are measured from here right of the plot's edge
}  // namespace

LibSpectrumViewCore::LibSpectrumViewCore(LibSpectrumViewHost& host, LibSpectrumDoc& doc) : m_host(host), m_doc(doc) {}

LibSpectrumViewCore::~LibSpectrumViewCore() {
    m_plot.structure.reset();
    while (!textObjects.empty()) textObjects.pop_back();
}

// --- drawing -------------------------------------------------------------------------------------

void LibSpectrumViewCore::OnDraw(platform::Canvas& dc) {
    // A spectrum window opened or closed since the hit was shown changes the range it is drawn on.
    m_doc.TakeShownRange();
    m_plot.OnDraw(dc, m_doc, LibSpecGlobals, textObjects);
}

void LibSpectrumViewCore::DrawOverlay(platform::Canvas& dc) const {
    drawMouseOutlines(dc, placingText ? currentTextObject : nullptr, mouseMode, dragStartX, dragStartY, dragEndX,
                      dragEndY);
}

// --- mouse ---------------------------------------------------------------------------------------

float LibSpectrumViewCore::MassAt(int x) const {
    // Until a drawing has set a scale, the lower mass is the answer. Otherwise, with a lower mass
    // of 100, plotLeft at 50 and a scale of 2, x at 98 gives 100 + (98 - 58) / 2 = 120. Closer
    // than 8 pixels to the edge the result falls below the lower mass.
    if (m_plot.xScale == 0) return m_doc.LowerMass();
    return m_doc.LowerMass() + static_cast<float>(x - (m_plot.plotLeft + kMassShift)) / m_plot.xScale;
}

// std::clamp needs a low bound that is not above the high one. In a very small window plotRight
// can lie left of plotLeft; the max then makes both bounds the left edge, and likewise the top.
Point LibSpectrumViewCore::clampToPlot(int x, int y) const {
    return {std::clamp(x, m_plot.plotLeft, std::max(m_plot.plotLeft, m_plot.plotRight)),
            std::clamp(y, m_plot.plotTop, std::max(m_plot.plotTop, m_plot.plotBottom))};
}

void LibSpectrumViewCore::trackDragEnd(int x, int y) {
    const Point c = clampToPlot(x, y);
    dragEndX = c.x;
    dragEndY = c.y;
}

// Reverses the peaks' height formula: with plotBottom at 400 and a scale of 0.5, y at 340 gives
// 120. Points below the baseline give 0, and the upper cap is needed because converting a double
// beyond the range of unsigned is undefined.
unsigned LibSpectrumViewCore::abundanceAt(int y) const {
    if (m_plot.yScale == 0) return 0;
    const double v = (m_plot.plotBottom - y) / static_cast<double>(m_plot.yScale);
    return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(v);
}

bool LibSpectrumViewCore::overStructure(int x, int y) const {
    const viewparts::StructureObject* s = structure();
    return s && viewparts::structureCount(s->entry.structure.pointCount) > 0 && s->HitTest({x, y});
}

void LibSpectrumViewCore::OnLButtonDown(int x, int y) {
    const Point c = clampToPlot(x, y);
    if (placingText && currentTextObject) {
        // The press marks where the note's arrow points.
        currentTextObject->ArrowScan = truncPixel((c.x - m_plot.xOrigin) / static_cast<double>(m_plot.xScale));
        currentTextObject->ArrowIntensity = abundanceAt(c.y);
        return;
    }
    // Tested with the unclamped point, so a press outside the frame is not mistaken for one on its
    // edge. The structure goes before the notes where they overlap.
    if (overStructure(x, y)) {
        viewparts::StructureObject& s = *structure();
        m_host.FocusStructure(s.ToggleSelected());
        m_dragged = &s;
        s.OnLButtonDown({x, y}, false);
        m_host.Repaint(true);
        return;
    }
    if (TextObject* note = noteAt(textObjects, x, y)) {
        m_dragged = note;
        note->OnLButtonDown({x, y}, false);
        return;
    }
    dragStartX = dragEndX = c.x;
    dragStartY = dragEndY = c.y;
    // Clamping has moved a press outside the frame onto an edge, and these strict comparisons
    // refuse the edges, so a press in the margins starts no selection.
    if (c.x > m_plot.plotLeft && c.x < m_plot.plotRight && c.y > m_plot.plotTop && c.y < m_plot.plotBottom)
        mouseMode = 10;
}

void LibSpectrumViewCore::OnMouseMove(int x, int y) {
    if (placingText) {
        dragStartX = x;
        dragStartY = y;
        m_host.Repaint(false);
        return;
    }
    if (m_dragged) {
        m_dragged->OnMouseMove({x, y});
        m_host.Repaint(true);
        return;
    }
    if (mouseMode != 10) return;
    trackDragEnd(x, y);
    m_host.Repaint(false);
}

void LibSpectrumViewCore::OnLButtonUp(int x, int y) {
    if (placingText && currentTextObject) {
        // The outline's corner follows the mouse: the release is its last place.
        dragStartX = x;
        dragStartY = y;
        TextObject& n = *currentTextObject;
        n.X = x;
        n.Y = y;
        // Keeps the place in mass units beside the pixels, with the scales it was measured at:
        // xOrigin of -150, a scale of 2 and x at 250 give 200.
        n.Scan = m_plot.xScale == 0 ? 0 : truncPixel((dragStartX - m_plot.xOrigin) / static_cast<double>(m_plot.xScale));
        n.Intensity = abundanceAt(y);
        n.ScaleX = m_plot.xScale;
        n.ScaleY = m_plot.yScale;
        n.Shown = true;
        placingText = 0;
        mouseMode = 2;
        m_host.Repaint(true);
        return;
    }
    if (m_dragged) {
        m_dragged->OnLButtonUp();
        m_dragged = nullptr;
        m_host.Repaint(true);
        return;
    }
    if (mouseMode != 10) return;
    trackDragEnd(x, y);
    if (dragEndX != dragStartX) {
        ZoomToSelection();
        return;
    }
    mouseMode = 2;
    m_host.Repaint(false);
}

void LibSpectrumViewCore::OnDoubleClick(int x, int y) {
    (void)x;
    if (y < m_plot.plotTop) OnUnzoom();
}

bool LibSpectrumViewCore::OnRButtonDown(int x, int y) {
    if (overStructure(x, y)) {
        viewparts::StructureObject& s = *structure();
        float expansion = s.zoom;
        if (m_host.RunStructureSettings(s, expansion)) {
            LibSpecGlobals.Reload();
            s.SetZoom(expansion);
            m_host.Repaint(true);
        }
        return false;
    }
    if (TextObject* note = noteAt(textObjects, x, y)) {
        const auto answer = m_host.EditNote(*note);
        // Deleting frees the note, so the pointer must not be used after this call.
        if (answer == LibSpectrumViewHost::NoteEdit::Delete) OnDeleteText(note->Number);
        else if (answer == LibSpectrumViewHost::NoteEdit::Changed) m_host.Repaint(true);
        return false;
    }
    dragStartX = dragEndX = x;
    dragStartY = dragEndY = y;
    if (y < m_plot.plotTop && m_host.RunPreferences()) {
        LibSpecGlobals.Reload();
        SpecGlobals.Reload();
        m_host.Repaint(true);
    }
    if (y > m_plot.plotTop && y < m_plot.plotBottom && x > m_plot.plotLeft && x < m_plot.plotRight) mouseMode = 10;
    return true;
}

void LibSpectrumViewCore::OnRButtonUp(int x, int y) { OnLButtonUp(x, y); }

void LibSpectrumViewCore::OnMouseWheel(int delta, int x, int y) {
    if (overStructure(x, y)) {
        structure()->OnMouseWheel(delta);
        m_host.Repaint(true);
        return;
    }
    SpectrumPlot at;  // the mass under the pointer as a limit is measured
    at.plotLeft = m_plot.plotLeft;
    at.xScale = m_plot.xScale;
    // Works on copies: if turnWheel reports no change, the document and the drawing stay as they
    // are.
    SpectrumPropertiesData wanted = m_doc.Properties();
    DisplayRange range{m_doc.LowerMass(), m_doc.UpperMass()};
    if (!turnWheel(wanted, range, WheelKeys::Plain, delta, at, x)) return;
    m_doc.ShowMassRange(wanted, range.lower, range.upper);
    m_host.Repaint(true);
}

// Drops a half-made selection without zooming, and ends an object's drag as a release of the
// button would.
void LibSpectrumViewCore::OnCaptureLost() {
    if (mouseMode == 10) mouseMode = 2;
    if (m_dragged) m_dragged->OnLButtonUp();
    m_dragged = nullptr;
    m_host.Repaint(true);
}

void LibSpectrumViewCore::ZoomToSelection() {
    float upper = MassAt(dragEndX);
    float lower = MassAt(dragStartX);
    // A drag from 180.7 leftwards to 120.3 becomes 120.3 to 180, while the same stretch drawn to
    // the right keeps 180.7 as its upper limit.
    if (lower > upper) {
        // A drag from right to left: its upper end is taken whole.
        const float from = lower;
        lower = upper;
        upper = std::trunc(from);
    }
    SpectrumPropertiesData wanted = m_doc.Properties();
    fixRange(wanted, {lower, upper});
    m_doc.ShowMassRange(wanted, lower, upper);
    mouseMode = 2;
    m_host.Repaint(true);
}

// --- commands ------------------------------------------------------------------------------------

void LibSpectrumViewCore::Step(void (LibSpectrumDoc::*command)()) {
    (m_doc.*command)();
    // The next drawing makes a frame for the new entry.
    if (m_dragged == m_plot.structure.get()) m_dragged = nullptr;
    // m_dragged has to be cleared before this, as it may point at the frame freed here.
    m_plot.structure.reset();
    m_host.Repaint(true);
}

void LibSpectrumViewCore::OnUnzoom() {
    m_doc.Unzoom();
    m_host.Repaint(true);
}

// The header lines come as last drawn, possibly cut to the frame's width; the entry's own texts
// follow uncut, so a shortened name can still be taken whole.
std::vector<std::string> LibSpectrumViewCore::NoteSuggestions() const {
    std::vector<std::string> lines = m_plot.headerLines;
    const LibEntryHeader& e = m_doc.Entry();
    lines.push_back(e.libraryName.str());
    lines.push_back(e.formula.str());
    lines.push_back(e.info.str());
    lines.push_back(e.name.str());
    lines.push_back(e.casText.str());
    return lines;
}

TextObject& LibSpectrumViewCore::AddText(platform::Canvas& measure, std::string text, bool useArrow) {
    currentTextObject = &addNote(textObjects, m_nextNoteNumber, measure, std::move(text), useArrow);
    dragStartX = dragStartY = -100;
    placingText = static_cast<int>(textObjects.size());
    return *currentTextObject;
}

void LibSpectrumViewCore::OnDeleteText(int number) {
    // The note stays alive in gone until the function returns, so pointers to it can be compared
    // and cleared before it is destroyed. An unknown number changes nothing.
    const std::unique_ptr<TextObject> gone = takeNote(textObjects, number);
    if (!gone) return;
    if (m_dragged == gone.get()) m_dragged = nullptr;
    if (currentTextObject == gone.get()) {
        placingText = 0;
        currentTextObject = nullptr;
    }
    m_host.Repaint(true);
}

// --- printing ------------------------------------------------------------------------------------

void LibSpectrumViewCore::PrintPageHeader(platform::Canvas& dc, Rect& draw) {
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(0);
    dc.setFont(SpecGlobalStructure::canvasFont(LibSpecGlobals.labelFont));
    const int h = dc.textExtent("AA").cy;
    auto write = [&](const std::string& text) {
        dc.textOut({draw.left, draw.top}, text);
        // The caller's rectangle shrinks with each line, leaving the space under the heading for
        // the spectrum: three listing lines and the title at 60 each take 240.
        draw.top += h;
    };
    if (TheLibraries)
        for (const std::string& line : TheLibraries->listingLines) write(line);
    write(m_doc.Title());
}

void LibSpectrumViewCore::PrintSpectrum(platform::Canvas& dc, const Rect& r, int logPixelsY) {
    const SpecGlobalStructure& g = LibSpecGlobals;
    LibSpectrumPlot& p = m_plot;
    // The window's frame and scales, which the mouse works on, come back after the page.
    const LibSpectrumPlot::Frame screen = p.frame();
    dc.setFont(SpecGlobalStructure::canvasFont(g.labelFont));
    const int h = dc.textExtent("AA").cy;
    const int lines = (g.showFile ? 1 : 0) + (g.showName ? 1 : 0) + (g.showFormula ? 1 : 0) +
                      (g.showMiscInfo && !m_doc.Entry().info.empty() ? 1 : 0);
    p.plotLeft = r.left;
    // Leaves one free line above the header lines, which are counted as in LayoutPlot: with h of
    // 60 and four lines the frame starts 300 below r.top.
    p.plotTop = r.top + h + h * lines;
    p.plotRight = r.right;
    p.plotBottom = r.bottom;
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    p.plotLeft = r.left + std::max(4 * dc.textExtent("AA").cx, abundanceAxisInset(dc, g));
    // Makes LayoutPlot keep the edges set here and setPen widen its lines; setFrame below puts the
    // flag back with the rest, while logPixelsY is not part of Frame and is reset separately.
    p.printing = true;
    p.logPixelsY = logPixelsY;
    OnDraw(dc);
    p.setFrame(screen);
    p.logPixelsY = 96;
}

void LibSpectrumViewCore::PrintPage(platform::Canvas& dc, const Rect& page, int logPixelsY) {
    // The printer fonts must be in place before anything is measured, and the screen fonts come
    // back at the end so the window keeps its own text sizes.
    LibSpecGlobals.MakePrinterFonts(logPixelsY);
    Rect draw = page;
    dc.setFont(SpecGlobalStructure::canvasFont(LibSpecGlobals.labelFont));
    draw.bottom -= 3 * dc.textExtent("ff").cy;
    PrintPageHeader(dc, draw);
    PrintSpectrum(dc, draw, logPixelsY);
    LibSpecGlobals.UseScreenFonts();
}

void LibSpectrumViewCore::PrintInto(platform::Canvas& dc, const Rect& area) {
    // Derived from the whole page and not from the area, so areas on one page get the same
    // resolution.
    const int dpi = pageResolution(dc.pageRect());
    // Beside the other windows, its texts as large as theirs.
    LibSpecGlobals.MakePrinterFonts(dpi, SpecGlobalStructure::PointUnit::Typographic);
    PrintSpectrum(dc, area, dpi);
    LibSpecGlobals.UseScreenFonts();
}

}  // namespace specview
