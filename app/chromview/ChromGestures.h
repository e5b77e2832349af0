#pragma once
// The chromatogram window's gestures: a left drag zooms with a rubber band, a right drag takes a range
// of scans (averaged, or as the background), clicks pick scans or the background scan, a drag marks a
// manual peak, notes and the background marker are placed and dragged, and keys and the wheel move the
// shown range. The view owns one and forwards its mouse, key and wheel events here; the gesture asks the
// view and its document for what it does.
#include <optional>

#include "platform/Canvas.h"

class TextObject;

namespace chromview {

class ChromViewCore;

/// Key codes the view handles (the window maps its toolkit's codes onto these).
enum class ViewKey { Left, Right, Up, Down, Other };

/// The rubber-band zoom: the full range was never zoomed, a zoom is shown, a band is being dragged,
/// or a drag has just ended.
enum class Zoom { Full, Zoomed, Dragging, Dragged };
/// Background subtraction: off, waiting for the click that picks the background scan, or placed.
enum class BackgroundPick { Off, Picking, Placed };
/// The mouse button held over the plot.
enum class HeldButton { None, Left, Right };
/// The cursor the window shows.
enum class ViewCursor { Arrow, OverMarker, DraggingMarker, OverNote, PickingBackground, RangeDrag, Cross };

class ChromGestures {
public:
    explicit ChromGestures(ChromViewCore& view) : m_view(view) {}
    ChromGestures(const ChromGestures&) = delete;
    ChromGestures& operator=(const ChromGestures&) = delete;

    // Mouse and keys, in client coordinates.
    void leftDown(int x, int y, bool modifiers);
    void leftUp(int x, int y);
    void mouseMove(int x, int y, bool buttonHeld);
    void rightDown(int x, int y);
    void rightUp(int x, int y);
    void rightDoubleClick();
    void keyDown(ViewKey key);
    /// `delta` > 0 is away from the user.
    void wheel(int delta, bool ctrl, bool shift, int x, int y);
    ViewCursor cursorAt(int x, int y) const;
    /// Another window took the mouse: the gesture ends where it is.
    void captureLost();
    /// While a rubber band, a manual peak's baseline or a note being placed moves, only the overlay changes.
    bool overlayOnly() const;
    /// What follows the mouse between repaints, drawn over the cached picture of the plot.
    void drawOverlay(platform::Canvas& dc) const;

    Zoom zoom = Zoom::Full;
    BackgroundPick background = BackgroundPick::Off;
    HeldButton button = HeldButton::None;
    bool manualIntegration = false;
    bool placingText = false;
    bool rangeSelect = false;  // a right drag takes a range of scans
    bool zoomPending = false;  // a dragged band waits to be applied
    int mouseX = 0;
    int mouseY = 0;
    platform::Point dragStart, dragEnd;
    int rangeFirstScan = 0;
    int rangeLastScan = 0;
    TextObject* draggedNote = nullptr;
    bool draggingMarker = false;
    /// What the spectrum showed before the last right click picked a scan: the first click of a
    /// right double click picks, and the double click (an unzoom) puts it back.
    struct Shown {
        int scan = 0;
        bool average = false;
        int firstScan = 0, lastScan = 0;
    };
    std::optional<Shown> beforeRightPick;
    bool swallowRightUp = false;  // the release of a right double click picks nothing

private:
    /// The note being placed sits at (x, y), tied to the scan and intensity under the last mouse position.
    void anchorPlacedNote(int x, int y);

    ChromViewCore& m_view;
};

}  // namespace chromview
