#pragma once
// A text note on a plot, anchored to a (scan, intensity) position, with an optional arrow to a
// second position. The owning view draws it at every repaint and hit-tests it for dragging; the
// note itself is no window.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"

/// The arrow head: width in pixels, half-angle in radians, filled or outlined.
struct ArrowStyle {
    int Width = 8;
    float Angle = 0.4f;
    std::uint8_t Fill = 1;
};

/// The three points of an arrow head with tip T drawn from S: base B on the shaft and the two wings.
/// Nothing when S and T coincide or the angle gives no finite head (the shaft has no direction).
struct ArrowHead {
    platform::Point base, wing1, wing2;
};
std::optional<ArrowHead> arrowHead(platform::Point from, platform::Point tip, const ArrowStyle& style);

/// Draws from the canvas' current position to `tip` with `style`'s head; the position ends at the tip.
void DrawArrow(platform::Canvas& dc, platform::Point tip, const ArrowStyle& style);

/// What a note's own dialog (its right click) ended with: nothing, a change, or its deletion.
enum class NoteEdit { Cancelled, Changed, Delete };

class TextObject {
public:
    /// `number` names the note in its view (unique there, never reused).
    TextObject(std::string text, int x, int y, int width, int height, int number);
    virtual ~TextObject() = default;

    /// Fonts, colour, orientation and the size of the text from the settings, measured on `dc`.
    void ApplyFontSettings(platform::Canvas& dc);
    /// Places the note at its data position and draws it with its arrow. Nothing (and the note
    /// keeps its last place) when the anchor lies outside the plot's rows. Printed, the text is
    /// set in "Text Obj pointsize" points at `logPixelsY`, centred on the anchor with its foot
    /// there (an upright one reads up from it), and the window's place and mapping stay.
    void DrawOnPlot(platform::Canvas& dc, int plotLeft, int plotTop, int plotBottom, float xScale, float yScale,
                    std::uint32_t baseIntensity, int firstScan, bool printing, int logPixelsY = 96);
    /// Where the arrow to `tip` leaves the text standing in `text`: the top or bottom centre, or the
    /// middle of the side facing a tip that lies beside the text.
    static platform::Point arrowStart(const platform::Rect& text, platform::Point tip);
    platform::Point arrowStart(platform::Point tip) const { return arrowStart(Bounds(), tip); }

    /// The note's rectangle in the view.
    platform::Rect Bounds() const { return {X, Y, X + Width, Y + Height}; }
    bool HitTest(platform::Point p) const { return Shown && Bounds().contains(p); }

    // Dragging: a press without modifiers moves the note; the release recomputes the data position.
    void OnLButtonDown(platform::Point p, bool modifiers);
    void OnMouseMove(platform::Point p);
    void OnLButtonUp();
    bool Dragging() const { return m_dragging; }
    /// The wheel and the middle button widen the arrow line (the middle button with a modifier narrows it).
    void OnMouseWheel() { ++ArrowLineSize; }
    void OnMButtonDown(bool modifiers) { ArrowLineSize += modifiers ? -1 : 1; }

    int Scan = 0;
    int PlotLeft = 0;
    int PlotBottom = 0;
    int FirstScan = 0;
    int ArrowScan = 0;
    std::uint32_t Intensity = 0;
    std::uint32_t BaseIntensity = 0;
    std::uint32_t ArrowIntensity = 0;
    int Number = 0;
    float ScaleX = 0;
    float ScaleY = 0;
    int X = 0, Y = 0;
    int Width = 0, Height = 0;
    std::string Text;
    LogFont Font;
    LogFont VerticalFont;
    platform::ColorRef TextColor = 0;
    int Vertical = 0;
    int UseArrow = 0;
    ArrowStyle Arrow;
    platform::ColorRef ArrowColor = 0;
    int ArrowLineSize = 1;
    bool Shown = false;  // placed by the user (until then it follows the mouse)

private:
    bool m_dragging = false;
    platform::Point m_press;
    platform::Point m_pressOrigin;
};
