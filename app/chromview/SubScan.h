#pragma once
// The background-scan marker: a small label under the time axis at the background scan (or the
// averaged range) with a triangle pointing up at the axis. The view draws it, drags it sideways and
// asks it where it stands; it is no window.
#include <string>

#include "platform/Canvas.h"
#include "platform/Text.h"

class SubScan {
public:
    SubScan(int left, int bottom) : X(left), Top(bottom + 1) {}

    /// Sets the label and moves the marker: `x` is the marker's centre for a single scan and the right
    /// end of a range. Returns the scan the marker stands for (a range's middle scan).
    int PlaceOn(int scan, int x, int y);
    /// Makes the marker a range marker over first..last, `width` pixels wide (never negative).
    void MakeRange(int first, int last, int width);
    /// Draws the label in red with the triangle at its top centre, in the canvas's font; `scale`
    /// device units to a window's pixel (a page's), for the frame's room round the label and the
    /// triangle. The box grows to hold its label.
    void Paint(platform::Canvas& dc, double scale = 1.0) const;

    platform::Rect Bounds() const { return {X, Top, X + Width, Top + Height}; }
    bool HitTest(platform::Point p) const { return Shown && Bounds().contains(p); }
    int CentreX() const { return X + Width / 2; }
    /// Moves the marker so its centre is at `x` (zooms and resizes).
    void MoveCentreTo(int x, int top) {
        X = x - Width / 2;
        Top = top;
    }

    // Dragging: horizontal only, from the press to the release.
    void OnLButtonDown(int x) {
        Dragging = 1;
        PressX = x;
        DragTop = Top;
        m_startX = X;
    }
    void OnMouseMove(int x) {
        if (!Dragging) return;
        X += x - PressX;
        PressX = x;
        Top = DragTop;
    }
    /// Ends a drag; true when the marker really moved.
    bool OnLButtonUp() {
        const bool moved = Dragging && X != m_startX;
        Dragging = 0;
        return moved;
    }

    int Dragging = 0;
    int PressX = 0;
    int DragTop = 0;
    platform::FixedText<28> Label;
    int X = 0;
    int Top = 0;
    int Width = 40;
    int Height = 18;
    int IsRange = 0;
    int RangeFirst = 0;
    int RangeLast = 0;
    bool Shown = false;

private:
    int m_startX = 0;
};
