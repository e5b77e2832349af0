#pragma once
// The drawing of a library entry's chemical structure as one pure function: bond lines, atom labels
// and ring circles for a scale, an offset unit and an origin. The structure window on the screen and
// on paper, the settings dialog's preview and its copy all draw what it gives through the Canvas.
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "spectra/LIBRARY.h"

namespace viewparts {

/// The room of every table of a structure block.
inline constexpr int kStructureTable = 254;

/// A count of a structure block as the drawers use it: never below 0 nor beyond the tables.
int structureCount(int count);

/// The box of a structure's bond points, each bound starting from 0 (so it holds the origin).
struct StructureBounds {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int width() const { return maxX - minX; }
    int height() const { return maxY - minY; }
};
StructureBounds structureBounds(const LibStructure& s);

struct StructureLabel {
    platform::Point at;
    std::string text;
};

/// What a structure draws: lines in bond order, then labels, then circles (bounding squares).
struct StructureDrawing {
    std::vector<std::pair<platform::Point, platform::Point>> lines;
    std::vector<StructureLabel> labels;
    std::vector<platform::Rect> circles;
};

/// The structure at scale `z` (pixels per drawing unit) with offset unit `u`: point (x, y) lies at
/// origin + (x z, y z), truncated once the offsets are added. Single bonds (types 0 and 3) draw one
/// line, double bonds two parallel lines u + 1 to either side, triple bonds the bond and two lines
/// u + 2 to either side; other types draw nothing. A label stands 4 unscaled units below its
/// anchor; a label without text is left out.
StructureDrawing structureGeometry(const LibStructure& s, double z, int u, platform::Point origin);

/// How the drawing looks: the label font and colour, the bond colour and pen width.
struct StructureStyle {
    platform::Font font;
    platform::ColorRef fontColor = platform::rgb(255, 0, 0);
    platform::ColorRef lineColor = platform::rgb(255, 0, 0);
    int penWidth = 1;
};

/// Draws `d`: labels centred on their baseline over an opaque background, so they cover the bond
/// ends beneath them; circles outlined.
void drawStructureGeometry(platform::Canvas& dc, const StructureDrawing& d, const StructureStyle& style);

}  // namespace viewparts
