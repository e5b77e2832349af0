#pragma once
// A library entry's chemical structure in a small frame over a plot: a note whose text is the
// entry's name. The library-hit window shows one beside the hit, the chromatogram one at each
// identified peak. Like every note it is drawn and hit-tested by its view and dragged with the left
// button; a click frames it, the wheel zooms it and its settings restyle it. Printing draws the
// structure straight onto the printed plot.
#include <memory>

#include "app/viewparts/StructureGeometry.h"
#include "app/viewparts/TextObject.h"
#include "spectra/LIBRARY.h"

class SpecGlobalStructure;

namespace viewparts {

class StructureObject : public TextObject {
public:
    /// Its own identity: no note carries it, so deleting a note never deletes the structure.
    static constexpr int kIdentity = -1;

    StructureObject(std::string text, int x, int y, int width, int height, const LibEntryHeader& entry);

    /// Called at every drawing of the owner's plot with the plot's edges and mapping and the entry
    /// to show; (xDataOrigin, yDataOrigin) are the data values at (plotLeft, plotBottom). On screen
    /// the frame takes its anchor from its place, is kept inside the plot on the right and at the
    /// bottom, and is painted. Printing draws the structure at ten times its zoom (five when that is
    /// wider than half the plot) where the anchor falls on the printed plot.
    void DrawStructure(platform::Canvas& dc, int plotLeft, int plotRight, int plotTop, int plotBottom, float xScale,
                       float yScale, int yDataOrigin, int xDataOrigin, bool printing, const LibEntryHeader& shown);
    /// The frame as the screen shows it: white, the structure's box 10 pixels inside its lower-right
    /// corner, the entry's name at the top left, framed while selected. Nothing without a structure.
    /// A name wider than the frame, when `captionOverPlot` lets it, stands on white on the row under
    /// the frame (over it when the plot has no room below), clear of the structure, and runs on over
    /// the plot, moved left to end at the plot's right edge; only a name wider than all that room is
    /// cut, "…" saying so.
    void Paint(platform::Canvas& dc) const;

    /// The wheel (`delta` > 0 away from the user): zoom × 1.2, else × 0.75; the frame follows.
    void OnMouseWheel(int delta);
    /// A new zoom (the settings' expansion); the frame follows, keeping its place.
    void SetZoom(float z);
    /// A left click: framed and focused, or neither. Returns the new state.
    bool ToggleSelected();
    /// The frame's top-left corner goes to data position (scan, intensity) at its next drawing on
    /// the screen (a peak's structure made before the plot's scales are known).
    void PlaceAtAnchor(int scan, std::uint32_t intensity);

    /// Label font and colours from `settings` (current fonts: screen or printer).
    static StructureStyle styleOf(const SpecGlobalStructure& settings, int penWidth);

    LibEntryHeader entry;
    int printing = 0;
    float zoom = 1.0f;
    int maxX = 0, minX = 0, maxY = 0, minY = 0;
    int selected = 0;
    /// The frame stands alone over its plot (the library-hit window's): its caption may use the
    /// plot's width. A peak's frame in the chromatogram keeps its caption to itself.
    bool captionOverPlot = false;

private:
    void fitFrame();
    /// Where the caption stands: the frame's top row, or with `captionOverPlot` for a name wider
    /// than the frame, a row under or over the frame as wide as the plot.
    platform::Rect captionRoom(int textWidth, int textHeight) const;
    platform::Rect m_plot;  // the plot at the last drawing on the screen
    bool m_anchored = false;  // the anchor was taken on the screen
    bool m_placeAtAnchor = false;
    bool m_followsAnchor = false;  // placed at a data point (a peak): a new plot mapping moves it there
    int m_shownX = 0, m_shownY = 0;  // where the last drawing left it: moved from there, its anchor follows
};

/// The structure of an identified chromatogram peak: 50 x 50 at (x, y), zoomed down so the
/// structure fits its frame.
std::unique_ptr<StructureObject> peakStructure(const LibEntryHeader& hit, int x, int y);
/// The same, its corner put at the peak's apex (scan, intensity) by its first drawing.
std::unique_ptr<StructureObject> peakStructureAt(const LibEntryHeader& hit, int apexScan, std::uint32_t apexIntensity);

}  // namespace viewparts
