#pragma once
// The drawing of a library-hit window through the Canvas: the title, the plot frame with its
// relative abundance axis, the hit's bar spectrum on the document's mass range (rescaled when the
// base peak lies outside it), the expansions, the peak labels, the mass axis and the header lines
// naming the entry. One object per window: its frame edges and scales belong to it, so two library
// windows of different sizes never disturb each other's drawing or mouse handling.
#include <memory>
#include <string>
#include <vector>

#include "app/core/SpecGlobalStructure.h"
#include "app/core/LibSpectrumDoc.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/TextObject.h"
#include "platform/Canvas.h"

namespace specview {

/// Major step of the library window's mass axis for a span (200 where the data window uses 500).
double libraryMassStep(double span);

/// The room left of the frame, in `settings`' fonts: the ticks, the abundance labels and the column
/// of the axis titles beside them.
int abundanceAxisInset(platform::Canvas& dc, const SpecGlobalStructure& settings);

class LibSpectrumPlot {
public:
    /// One drawing pass: title, layout, header lines, peaks with expansions, labels and mass axis,
    /// the structure and the notes.
    void OnDraw(platform::Canvas& dc, LibSpectrumDoc& doc, const SpecGlobalStructure& settings,
                const std::vector<std::unique_ptr<TextObject>>& notes = {});

    // Steps of a drawing, public so each can be checked on its own; OnDraw calls them in order.
    void LayoutPlot();
    void DrawAbundanceAxis();
    void DrawHeaderLines();
    void DrawPeaks();
    void DrawExpansion(int fromMass, int factor);
    void LabelPeaks();
    void DrawMassAxis(int offset, float scale, double span);
    /// The entry's structure in its frame, made at its default place when there is none.
    void ShowStructure();

    /// The frame edges, scales and print flag, which a printed page borrows and gives back.
    struct Frame {
        int plotLeft, plotRight, plotTop, plotBottom, xOrigin;
        float xScale, yScale;
        bool printing;
    };
    Frame frame() const { return {plotLeft, plotRight, plotTop, plotBottom, xOrigin, xScale, yScale, printing}; }
    void setFrame(const Frame& f) {
        plotLeft = f.plotLeft;
        plotRight = f.plotRight;
        plotTop = f.plotTop;
        plotBottom = f.plotBottom;
        xOrigin = f.xOrigin;
        xScale = f.xScale;
        yScale = f.yScale;
        printing = f.printing;
    }

    /// The mass at the plot's left edge as drawn, which notes and the structure are placed from.
    int originMass() const;

    // Frame edges of this window (set by the layout on screen, by the print routine on paper).
    int plotLeft = 50;
    int plotRight = 450;
    int plotTop = 0;
    int plotBottom = 0;
    int xOrigin = 0;
    float xScale = 0;
    float yScale = 0;
    std::vector<int> peakX, peakY;  // one slot more than the peaks; 0, 0 for a peak outside the range
    bool printing = false;
    int logPixelsY = 96;  // the output's resolution: printed notes take their point size at it
    /// The header lines of the last drawing, in drawing order ("Add Text" offers them).
    std::vector<std::string> headerLines;
    /// The structure frame of the hit shown; null until a drawing makes it.
    std::unique_ptr<viewparts::StructureObject> structure;

private:
    void setPen(const std::string& thickness, platform::ColorRef color);
    bool inRange(float m) const;

    platform::Canvas* m_dc = nullptr;
    const LibSpectrumDoc* m_doc = nullptr;
    const SpecGlobalStructure* m_settings = nullptr;
};

}  // namespace specview
