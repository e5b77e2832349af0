/*
 * Turns mouse, wheel and key input on a chromatogram plot into zooms, averaged ranges, scan picks,
 * manual peaks and placed or moved objects. A press records what it landed on in shared members
 * (button, dragStart, draggedNote, draggingMarker, rangeSelect), moves update them, and the
 * release reads them to choose the action, so the handlers depend on arriving in the order press,
 * move, release. Objects drawn on the plot are tested before the plot itself. Results go through
 * the view core to the document or to a repaint, while drawOverlay paints the unfinished gesture
 * from the same members.
 */
#include "app/chromview/ChromGestures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/chromview/ChromViewCore.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/core/MassSpectrum.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/viewparts/StructureObject.h"
#include "readers/MS_FILE.h"

namespace chromview {

using platform::Point;
using platform::Rect;

// The scan and intensity come from mouseX and mouseY, not from the arguments, so leftUp limits
// those members to the plot before it calls this. The two scales are stored along with the
// position they belong to.
void ChromGestures::anchorPlacedNote(int x, int y) {
    ChromViewCore& v = m_view;
    TextObject& note = *v.PlacedText;
    note.X = x;
    note.Y = y;
    note.Scan = v.ScanAtX(mouseX);
    note.Intensity = intensityAtY(v.Plot, v.IntensityScale, v.m_doc.BottomIntensity(), mouseY);
    note.ScaleX = v.ScanScale;
    note.ScaleY = v.IntensityScale;
}

// A dragged note or structure doesn't count here, although drawOverlay frames it too.
bool ChromGestures::overlayOnly() const {
    return zoom == Zoom::Dragging || (button == HeldButton::Left && manualIntegration) || placingText;
}

// Without a button or an active drag, later moves no longer stretch the rectangle. The zoom state
// becomes Dragged rather than Full, which rightDoubleClick still takes as something to undo.
void ChromGestures::captureLost() {
    button = HeldButton::None;
    if (zoom == Zoom::Dragging) zoom = Zoom::Dragged;
}

// The zoom rectangle sorts its corners first, because a drag may run in any direction from
// dragStart.
void ChromGestures::drawOverlay(platform::Canvas& dc) const {
    const ChromViewCore& v = m_view;
    dc.setPen({platform::PenStyle::Dot, 1, 0});
    dc.setBrush({true, 0});
    if (zoom == Zoom::Dragging)
        dc.rectangle({std::min(dragStart.x, dragEnd.x), std::min(dragStart.y, dragEnd.y),
                      std::max(dragStart.x, dragEnd.x) + 1, std::max(dragStart.y, dragEnd.y) + 1});
    else if (button == HeldButton::Left && manualIntegration)
        dc.line(dragStart, dragEnd);
    if (placingText && v.PlacedText) {
        dc.rectangle({dragStart.x, dragStart.y, dragStart.x + v.PlacedText->Width, dragStart.y + v.PlacedText->Height});
        // During placement dragStart is the note's corner, which follows the pointer, and dragEnd
        // is the arrow's tip, fixed by the press. leftUp zeroes dragEnd after a placement, so the
        // next note shows no arrow line before its own press.
        if (dragEnd.x > 0) dc.line(dragStart, dragEnd);
        dc.setFont((v.PlacedText->Vertical ? v.PlacedText->VerticalFont : v.PlacedText->Font).canvasFont());
        dc.setTextColor(v.PlacedText->TextColor);
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut(dragStart, v.PlacedText->Text);
    }
    if (draggedNote) {
        dc.rectangle(draggedNote->Bounds());
    }
}

void ChromGestures::leftDown(int x, int y, bool modifiers) {
    ChromViewCore& v = m_view;
    const Point p{x, y};
    // While a note is being placed these hit tests are skipped, so it can be put down on top of a
    // legend, a structure or another note.
    if (!placingText) {
        // The objects drawn on the plot take their own presses.
        if (v.BackgroundMarker && v.BackgroundMarker->HitTest(p)) {
            draggingMarker = true;
            v.BackgroundMarker->OnLButtonDown(x);
            return;
        }
        for (const auto& t : v.Traces) {
            const Rect r = v.LegendRect(t->Index);
            if (v.slots().Enabled[static_cast<std::size_t>(t->Index)] && r.contains(p)) {
                // The corner selects the trace; anywhere else opens its options.
                if (x - r.left < 6 && y - r.top < 6) {
                    v.OnSelectTrace(t->Index);
                } else {
                    v.EditTraceOptions(*t);
                }
                return;
            }
        }
        if (StructureObject* s = v.structureAt(p)) {
            // A click frames it (or unframes it) and a drag moves it.
            s->ToggleSelected();
            // Structures and notes share this one pointer, so mouseMove and leftUp handle both
            // alike. It must stay valid until the release clears it.
            draggedNote = s;
            s->OnLButtonDown(p, modifiers);
            v.m_host.Repaint(std::nullopt, false);
            return;
        }
        if (TextObject* note = v.noteAt(p)) {
            draggedNote = note;
            note->OnLButtonDown(p, modifiers);
            return;
        }
    }
    // A press outside the plot leaves button at None, and leftUp relies on that to tell a click
    // beside the plot from a gesture begun inside it.
    if (x < v.Plot.left || x > v.Plot.right || y < v.Plot.top || y > v.Plot.bottom) return;
    dragStart = dragEnd = p;
    button = HeldButton::Left;
    if (placingText && v.PlacedText) {
        // The press fixes the arrow's target; the note itself follows the pointer until leftUp
        // anchors it again at the release point.
        v.PlacedText->ArrowScan = v.ScanAtX(x);
        v.PlacedText->ArrowIntensity = intensityAtY(v.Plot, v.IntensityScale, v.m_doc.BottomIntensity(), y);
        anchorPlacedNote(x, y);
        return;
    }
    if (manualIntegration && v.CurrentTrace) {
        // ValleyScanAtX gives a scan number and the peak wants a zero-based index, hence the minus
        // 1. The same index looks up the retention time.
        const int i = v.ValleyScanAtX(x) - 1;
        const double o = v.CurrentTrace->StackOffset(v.m_doc.TopIntensity());
        // Pixel height becomes intensity, less the whole part of the trace's stacking lift. With
        // the plot bottom at 220, y at 120, a scale of 0.5, a bottom intensity of 0 and a lift of
        // 50.7, the level is 200 - 50 = 150. A zero scale gives 0 instead of a division by zero,
        // and a negative level is passed on as 0, since the conversion to unsigned can't hold it.
        const double level = v.IntensityScale != 0
                                 ? (v.Plot.bottom - y) / v.IntensityScale + (v.m_doc.BottomIntensity() - (o > 0 ? std::floor(o) : 0))
                                 : 0;
        // The integration is created on the first manual peak and kept, so later peaks join the
        // same one. leftUp needs it to exist before it can finish the peak.
        if (!v.CurrentTrace->Integration)
            v.CurrentTrace->Integration = v.CurrentTrace->MakeIntegration(INTEGRATION::Form::Manual);
        v.CurrentTrace->Integration->BeginManualPeak(i, level > 0 ? static_cast<std::uint32_t>(level) : 0u,
                                                   timeAt(v.m_doc.Reader(), i));
        return;
    }
}

void ChromGestures::mouseMove(int x, int y, bool buttonHeld) {
    ChromViewCore& v = m_view;
    if (draggingMarker && v.BackgroundMarker) {
        v.BackgroundMarker->OnMouseMove(x);
        v.m_host.Repaint(std::nullopt, false);
        return;
    }
    if (draggedNote) {
        draggedNote->OnMouseMove({x, y});
        v.m_host.Repaint(std::nullopt, false);
        return;
    }
    if (placingText) {
        dragStart = {x, y};
        v.m_host.Repaint(std::nullopt, false);
        return;
    }
    // A move without a held button means the release never arrived here. Forgetting the press
    // keeps later moves from starting a zoom out of it.
    if (!buttonHeld && button != HeldButton::None) button = HeldButton::None;
    if (button == HeldButton::Left && manualIntegration) {
        dragEnd = {std::clamp(x, v.Plot.left + 1, v.Plot.right - 1), std::clamp(y, v.Plot.top + 1, v.Plot.bottom - 1)};
        v.m_host.Repaint(std::nullopt, false);
        return;
    }
    // The two-pixel threshold applies only to starting a drag; once zoom is Dragging, returning
    // close to the start doesn't cancel it.
    if (button != HeldButton::None && zoom != Zoom::Dragging) {
        // A zoom needs both a width and a height; a right drag's range of scans only its width, so
        // a level drag averages too.
        const bool wide = std::abs(x - dragStart.x) >= 2, tall = std::abs(y - dragStart.y) >= 2;
        if (wide && (tall || rangeSelect)) zoom = Zoom::Dragging;
    }
    if (zoom == Zoom::Dragging) {
        dragEnd = {std::clamp(x, v.Plot.left, v.Plot.right), std::clamp(y, v.Plot.top, v.Plot.bottom)};
        v.m_host.Repaint(std::nullopt, false);
    }
}

void ChromGestures::leftUp(int x, int y) {
    ChromViewCore& v = m_view;
    // Marker and object drags end before any button logic, because their presses returned without
    // setting button and would otherwise count as clicks beside the plot.
    if (draggingMarker) {
        draggingMarker = false;
        if (v.BackgroundMarker && v.BackgroundMarker->OnLButtonUp()) v.OnBackgroundMarkerMoved();
        v.m_host.Repaint(std::nullopt, true);
        return;
    }
    if (draggedNote) {
        draggedNote->OnLButtonUp();
        draggedNote = nullptr;
        v.m_host.Repaint(std::nullopt, true);
        return;
    }
    mouseX = x;
    // With no press recorded in the plot, a click to its right steps to the next scan and one to
    // its left steps back. mouseX is set beforehand, as SelectScan takes no position.
    if (button == HeldButton::None) {
        if (x > v.Plot.right) v.SelectScan(1);
        else if (x < v.Plot.left) v.OnChromPrev();
    }
    mouseY = y;
    if (y > v.Plot.bottom) mouseY = v.Plot.bottom - 1;
    if (y < v.Plot.top) mouseY = v.Plot.top + 1;
    if (button == HeldButton::None) return;
    button = HeldButton::None;
    if (placingText && v.PlacedText) {
        // Only mouseX is limited to the plot, which keeps the anchored scan in the shown range;
        // the note's own position is the release point as it stands.
        mouseX = std::clamp(mouseX, v.Plot.left + 1, v.Plot.right - 1);
        anchorPlacedNote(x, y);
        v.PlacedText->Shown = true;
        placingText = false;
        dragStart = dragEnd;
        dragEnd = {0, 0};
        v.m_host.Repaint(v.PlotArea, false);
        return;
    }
    // This closes the peak begun in leftDown, with the same level formula at the release point.
    // Manual mode stays on, so another baseline can be drawn straight away.
    if (manualIntegration && v.CurrentTrace && v.CurrentTrace->Integration) {
        mouseX = std::clamp(mouseX, v.Plot.left + 1, v.Plot.right - 1);
        const int i = v.ValleyScanAtX(mouseX) - 1;
        const double o = v.CurrentTrace->StackOffset(v.m_doc.TopIntensity());
        const double level = v.IntensityScale != 0
                                 ? (v.Plot.bottom - mouseY) / v.IntensityScale + (v.m_doc.BottomIntensity() - (o > 0 ? std::floor(o) : 0))
                                 : 0;
        v.CurrentTrace->Integration->AddManualPeak(i, level > 0 ? static_cast<std::uint32_t>(level) : 0u,
                                                 timeAt(v.m_doc.Reader(), i));
        v.m_host.Repaint(v.PlotArea, false);
        return;
    }
    if (zoom == Zoom::Dragging) {
        dragEnd = {std::clamp(dragEnd.x, v.Plot.left, v.Plot.right), std::clamp(dragEnd.y, v.Plot.top, v.Plot.bottom)};
        // A drag that ends in its starting column spans no scans, so it is dropped without a zoom.
        if (dragEnd.x == dragStart.x) {
            zoom = Zoom::Dragged;
            v.m_host.Repaint(std::nullopt, false);
            return;
        }
        zoom = Zoom::Dragged;
        zoomPending = true;
        int yb = v.Plot.bottom;
        // With stacked traces, yb is the plot bottom raised by the offset percentage of the plot
        // height: for a plot from 20 to 220 and an offset of 20 %, yb is 220 - 200 * 20 / 100 =
        // 180.
        if (v.slots().AnyIonSlot()) yb = v.Plot.bottom - (v.Plot.bottom - v.Plot.top) * v.slots().OffsetPercent() / 100;
        // After the swap dragStart is the right-hand corner, so the test below looks at that
        // corner's y alone. With yb at 180, a start y of 200 becomes 220 and an end y of 100
        // becomes 140. Both corners must be final before ApplyZoom runs.
        if (dragStart.x < dragEnd.x) std::swap(dragStart, dragEnd);
        if (dragStart.y > yb) {
            dragStart.y = v.Plot.bottom;
            dragEnd.y += v.Plot.bottom - yb;
        }
        v.ApplyZoom(1);
        return;
    }
    if (y > v.Plot.top && y < v.Plot.bottom && x > v.Plot.left && x < v.Plot.right) {
        v.SelectScan(0);
        mouseY = 0;
    }
}

void ChromGestures::rightDoubleClick() {
    ChromViewCore& v = m_view;
    // The release that follows the double click would otherwise pick a scan and undo the restoring
    // below; rightUp sees this flag and returns early.
    swallowRightUp = true;
    if (zoom != Zoom::Full) v.ApplyZoom(0);
    // Unzoom only: the scan being read before the double click's first click comes back.
    if (beforeRightPick) {
        v.showAgain(*beforeRightPick);
        beforeRightPick.reset();
    }
}

void ChromGestures::rightDown(int x, int y) {
    ChromViewCore& v = m_view;
    const Point p{x, y};
    // A new press clears a flag left over from a double click whose release never came, so its own
    // release isn't lost.
    swallowRightUp = false;
    if (v.BackgroundMarker && v.BackgroundMarker->HitTest(p)) {
        v.OnSubtractionOff();
        return;
    }
    for (const auto& t : v.Traces) {
        const std::size_t slot = static_cast<std::size_t>(t->Index);
        // Return at once after the removal: the loop must not go on over a trace list that the
        // call may have changed.
        if (v.slots().Enabled[slot] && v.LegendRect(t->Index).contains(p)) {
            // Slot 0 is only hidden; any other trace goes and the later ones move up.
            if (slot != 0)
                v.OnRemoveIonPlot(t->Index);
            else
                v.m_doc.HideIonSlot(0);
            return;
        }
    }
    if (StructureObject* s = v.structureAt(p)) {
        // The dialog works on a copy of the zoom, which reaches the structure only when the dialog
        // is accepted.
        float expansion = s->zoom;
        if (v.m_host.RunStructureSettings(*s, expansion)) {
            LibSpecGlobals.Reload();
            s->SetZoom(expansion);
            v.m_host.Repaint(std::nullopt, false);
        }
        return;
    }
    if (TextObject* note = v.noteAt(p)) {
        switch (v.m_host.EditNote(*note)) {
        case ChromViewHost::NoteEdit::Delete:
            v.OnRemoveText(note->Number);
            break;
        case ChromViewHost::NoteEdit::Changed:
            v.m_host.Repaint(std::nullopt, true);
            break;
        case ChromViewHost::NoteEdit::Cancelled:
            break;
        }
        return;
    }
    if (x < v.Plot.left) {
        ChromGlobals.AbsoluteIntensities = !ChromGlobals.AbsoluteIntensities;
        v.m_host.Repaint(std::nullopt, true);
        return;
    }
    if (y < v.Plot.top) {
        v.m_host.ShowTicOptions();
        v.m_host.Repaint(std::nullopt, true);
        return;
    }
    // Presses left of the plot have been handled above, so only the right side needs limiting; a
    // press beyond it counts as one on the edge.
    const int xc = std::min(x, v.Plot.right);
    if (y > v.Plot.bottom) {
        v.OnChromSub();
        mouseX = xc;
        v.SelectScan(0);
        return;
    }
    dragStart = dragEnd = {xc, y};
    button = HeldButton::Right;
    if (!manualIntegration) {
        if (y >= v.Plot.top - 20 && y <= v.Plot.bottom + 20) {
            // The range's first scan is fixed at the press and its last at the release, so both
            // are read from positions limited to the plot.
            dragStart = {std::clamp(dragStart.x, v.Plot.left, v.Plot.right), std::clamp(dragStart.y, v.Plot.top, v.Plot.bottom)};
            rangeSelect = true;
            rangeFirstScan = v.ScanAtX(dragStart.x);
        }
        return;
    }
    // In manual mode a right press deletes a peak instead of starting a drag, so the button is
    // dropped before the question is asked.
    button = HeldButton::None;
    if (!v.ask("Delete Peak", "Info")) return;
    if (!v.CurrentTrace || !v.CurrentTrace->Integration) return;
    const int s = v.ScanAtX(xc);
    INTEGRATION& in = *v.CurrentTrace->Integration;
    // Peak limits are zero-based and exclusive here: for a peak from 10 to 20, scan 15 (index 14)
    // hits it and scan 11 (index 10) doesn't. The loop stops at the first hit, since RemovePeak
    // may alter the list being walked.
    for (const auto& peak : in.Peaks)
        if (peak->Start < s - 1 && s - 1 < peak->End) {
            in.RemovePeak(peak.get());
            break;
        }
    v.m_host.Repaint(v.PlotArea, false);
}

void ChromGestures::rightUp(int x, int y) {
    ChromViewCore& v = m_view;
    dragEnd = {std::clamp(x, v.Plot.left, v.Plot.right), y};
    button = HeldButton::None;
    if (swallowRightUp) {
        swallowRightUp = false;
        rangeSelect = false;
        if (zoom == Zoom::Dragging) zoom = Zoom::Dragged;
        return;
    }
    beforeRightPick.reset();
    if (manualIntegration) return;
    if (zoom == Zoom::Dragging && rangeSelect) {
        dragEnd = {std::clamp(dragEnd.x, v.Plot.left, v.Plot.right), std::clamp(dragEnd.y, v.Plot.top, v.Plot.bottom)};
        rangeLastScan = v.ScanAtX(dragEnd.x);
        int a = rangeFirstScan, b = rangeLastScan;
        // A leftward drag gives the same range as a rightward one.
        if (b < a) std::swap(a, b);
        // A range drag has two uses: while a background is being picked it sets the background
        // range and its marker, otherwise it shows the average spectrum of the range.
        if (background != BackgroundPick::Off) {
            if (!v.m_doc.ChooseBackgroundRange(a, b)) {
                v.noBackground();
                zoom = Zoom::Dragged;
                rangeSelect = false;
                return;
            }
            // An existing marker is reused; it is placed by the lower scan and the right-hand end
            // of the drag, whichever way the drag ran.
            if (!v.BackgroundMarker) v.BackgroundMarker = std::make_unique<SubScan>(v.Plot.left, v.Plot.bottom);
            v.BackgroundMarker->MakeRange(a, b, dragEnd.x - dragStart.x);
            v.BackgroundScanNumber =
                v.BackgroundMarker->PlaceOn(a, std::max(dragEnd.x, dragStart.x), v.Plot.bottom + 1);
            v.BackgroundMarker->Shown = true;
            background = BackgroundPick::Off;
            zoom = Zoom::Dragged;
            rangeSelect = false;
            v.m_host.Repaint(std::nullopt, true);
            return;
        }
        zoom = Zoom::Dragged;
        rangeSelect = false;
        v.m_doc.ShowAverage(a, b);
        return;
    }
    if (zoom == Zoom::Dragging) zoom = Zoom::Dragged;
    if (y > v.Plot.top + 1 && y < v.Plot.bottom) {
        mouseX = x;
        if (x > v.Plot.left && x < v.Plot.right) {
            // The state must be saved before SelectScan changes it, so that a double click can
            // bring it back.
            if (v.m_doc.SpectrumWindowOpen()) beforeRightPick = v.shown();
            v.SelectScan(0);
            mouseY = 0;
        }
    }
    rangeSelect = false;
}

// Right and Left step through scans while a spectrum window is open, and otherwise narrow or widen
// the scan range. Up and Down change the top intensity either way. Without a reader the range is
// stepped with a first scan and a count of 0.
void ChromGestures::keyDown(ViewKey key) {
    ChromViewCore& v = m_view;
    MS_FILE* r = v.m_doc.Reader();
    const int fileFirst = r ? r->FirstScan : 0;
    const int count = r ? r->ScanCount() : 0;
    ShownRange now = v.m_doc.Shown();
    switch (key) {
    case ViewKey::Right:
        if (v.m_doc.SpectrumWindowOpen()) {
            v.SelectScan(1);
            return;
        }
        now = stepRange(now, RangeStep::ShrinkEnd, fileFirst, count);
        break;
    case ViewKey::Left:
        if (v.m_doc.SpectrumWindowOpen()) {
            v.OnChromPrev();
            return;
        }
        v.ExtendScanRange();
        return;
    case ViewKey::Up:
        now = stepRange(now, RangeStep::LowerTop, fileFirst, count);
        break;
    case ViewKey::Down:
        now = stepRange(now, RangeStep::RaiseTop, fileFirst, count);
        break;
    case ViewKey::Other:
        return;
    }
    v.m_doc.Show(now);
}

// An object under the pointer takes the wheel first; negative coordinates skip that test. Ctrl
// alone changes the range's width, Shift alone moves its first scan, and neither or both change
// the top intensity. A delta of 0 counts as towards the user.
void ChromGestures::wheel(int delta, bool ctrl, bool shift, int x, int y) {
    ChromViewCore& v = m_view;
    if (x >= 0 && y >= 0) {
        if (StructureObject* s = v.structureAt({x, y})) {
            s->OnMouseWheel(delta);
            v.m_host.Repaint(std::nullopt, false);
            return;
        }
        if (TextObject* note = v.noteAt({x, y})) {
            note->OnMouseWheel();
            v.m_host.Repaint(std::nullopt, false);
            return;
        }
    }
    MS_FILE* r = v.m_doc.Reader();
    const int fileFirst = r ? r->FirstScan : 0;
    const int count = r ? r->ScanCount() : 0;
    const bool towards = delta <= 0;
    ShownRange now = v.m_doc.Shown();
    if (ctrl && !shift) {
        if (towards) {
            v.ExtendScanRange();
            return;
        }
        now = stepRange(now, RangeStep::ShrinkEnd, fileFirst, count);
    } else if (shift && !ctrl) {
        now = stepRange(now, towards ? RangeStep::MoveFirstBack : RangeStep::MoveFirstOn, fileFirst, count);
    } else {
        now = stepRange(now, towards ? RangeStep::RaiseTop : RangeStep::LowerTop, fileFirst, count);
    }
    v.m_doc.Show(now);
}

// The order sets the priority: a marker drag keeps its cursor even when the pointer has left the
// marker, and objects under the pointer win over the current mode.
ViewCursor ChromGestures::cursorAt(int x, int y) const {
    const ChromViewCore& v = m_view;
    if (draggingMarker) return ViewCursor::DraggingMarker;
    if (v.BackgroundMarker && v.BackgroundMarker->HitTest({x, y})) return ViewCursor::OverMarker;
    for (const auto& note : v.TextObjects)
        if (note->HitTest({x, y})) return ViewCursor::OverNote;
    if (background == BackgroundPick::Picking) return ViewCursor::PickingBackground;
    if (rangeSelect && button == HeldButton::Right) return ViewCursor::RangeDrag;
    if (manualIntegration) return ViewCursor::Cross;
    return ViewCursor::Arrow;
}

}  // namespace chromview
