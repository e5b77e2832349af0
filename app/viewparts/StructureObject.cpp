#include "app/viewparts/StructureObject.h"

#include <algorithm>

#include "app/core/SpecGlobalStructure.h"
#include "app/viewparts/DrawingUnits.h"
#include "app/viewparts/TextFit.h"

namespace viewparts {

namespace {
constexpr int kMargin = 10;       // the structure's box lies this far inside the frame
constexpr int kPeakFrame = 50;    // a chromatogram peak's frame

// A structure placed at a chromatogram peak may be drawn before any library-hit window has loaded
// the settings it is drawn with: load them here, or it shows in black with the system font.
StructureStyle libraryStyle(int penWidth) {
    ensureLoaded(LibSpecGlobals);
    return StructureObject::styleOf(LibSpecGlobals, penWidth);
}
}  // namespace

StructureObject::StructureObject(std::string text, int x, int y, int width, int height, const LibEntryHeader& e)
    : TextObject(std::move(text), x, y, width, height, kIdentity), entry(e) {
    const StructureBounds b = structureBounds(entry.structure);
    minX = b.minX;
    maxX = b.maxX;
    minY = b.minY;
    maxY = b.maxY;
    Shown = true;
}

StructureStyle StructureObject::styleOf(const SpecGlobalStructure& settings, int penWidth) {
    return {SpecGlobalStructure::canvasFont(settings.structureFont), settings.structureFontColor,
            settings.structureLineColor, penWidth};
}

void StructureObject::DrawStructure(platform::Canvas& dc, int plotLeft, int plotRight, int plotTop, int plotBottom,
                                    float xScale, float yScale, int yDataOrigin, int xDataOrigin, bool print,
                                    const LibEntryHeader& shown) {
    printing = print ? 1 : 0;
    entry = shown;
    // A structure placed at a peak stays there when the plot maps it elsewhere (a zoom, a window
    // made narrower): on its old pixels it would stand at another peak.
    const std::uint32_t base = static_cast<std::uint32_t>(std::max(0, yDataOrigin));
    const bool remapped = m_anchored && (PlotLeft != plotLeft || PlotBottom != plotBottom || FirstScan != xDataOrigin ||
                                         BaseIntensity != base || ScaleX != xScale || ScaleY != yScale);
    if (!print && !Dragging() && (m_placeAtAnchor || (m_followsAnchor && remapped))) {
        X = truncToInt((static_cast<double>(Scan) - xDataOrigin) * xScale + plotLeft);
        Y = truncToInt(plotBottom - (static_cast<double>(Intensity) - yDataOrigin) * yScale);
        m_placeAtAnchor = false;
        m_shownX = X;
        m_shownY = Y;
    }
    // Otherwise the anchor is taken from the place on the screen (where a drag left it); one at a
    // peak keeps its anchor whole while nothing moved it (pixels would round it). Printing keeps
    // it: the frame's place is in screen pixels, which mean nothing on paper.
    const bool movedByHand = !m_followsAnchor || X != m_shownX || Y != m_shownY;
    if ((!print || !m_anchored) && movedByHand) {
        if (xScale != 0) Scan = truncToInt((X - plotLeft) / xScale + xDataOrigin);
        if (yScale != 0) {
            const float v = static_cast<float>(yDataOrigin) - (Y - plotBottom) / yScale;
            Intensity = v <= 0 ? 0u : v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
        }
    }
    if (!print || !m_anchored) m_anchored = !print;
    PlotLeft = plotLeft;
    PlotBottom = plotBottom;
    if (!print) m_plot = {plotLeft, plotTop, plotRight, plotBottom};
    FirstScan = xDataOrigin;
    BaseIntensity = base;
    ScaleX = xScale;
    ScaleY = yScale;
    if (!print) {
        // No larger than the plot, and kept inside it on the right and at the bottom; above or left
        // of it is allowed (where a drag put it). Cut first: a frame taller than a short window's
        // plot was pushed up past the plot's top, and the window's, by its full height.
        Width = std::min(Width, plotRight - plotLeft);
        Height = std::min(Height, plotBottom - plotTop);
        if (!Dragging()) {
            X = std::min(X, plotRight - Width);
            Y = std::min(Y, plotBottom - Height);
        }
        m_shownX = X;
        m_shownY = Y;
        Paint(dc);
        return;
    }
    const int points = structureCount(entry.structure.pointCount);
    if (points == 0) return;
    double z = 10.0 * zoom;
    int u = 10;
    if ((maxX - minX) * z > (plotRight - plotLeft) / 2) {
        z /= 2;
        u = 5;
    }
    int px = truncToInt((static_cast<double>(Scan) - xDataOrigin) * xScale + plotLeft);
    int py = truncToInt(plotBottom - (static_cast<double>(Intensity) - yDataOrigin) * yScale);
    // The printed box starts at the anchor and, like the frame on the screen, stays inside the plot
    // on the right and at the bottom.
    px = std::min(px, plotRight - truncToInt((maxX - minX) * z));
    py = std::min(py, plotBottom - truncToInt((maxY - minY) * z));
    const platform::Point origin{truncToInt(px - minX * z), truncToInt(py - minY * z)};
    drawStructureGeometry(dc, structureGeometry(entry.structure, z, u, origin), libraryStyle(4));
}

platform::Rect StructureObject::captionRoom(int textWidth, int textHeight) const {
    const platform::Rect frame = Bounds();
    if (!captionOverPlot || m_plot.width() <= 0 || textWidth <= Width) return frame;
    // Under the frame, else over it, else (a frame as tall as the plot) its own top row.
    int top = Y;
    if (Y + Height + textHeight <= m_plot.bottom) top = Y + Height;
    else if (Y - textHeight >= m_plot.top) top = Y - textHeight;
    // It ends two pixels short of the plot's right edge, which is drawn as a line.
    return {std::min(X, m_plot.left), top, std::max(X + Width, m_plot.right - 2), top + textHeight};
}

void StructureObject::Paint(platform::Canvas& dc) const {
    if (structureCount(entry.structure.pointCount) == 0) return;
    const platform::Rect frame = Bounds();
    // The name, cut only where its room ends: it starts at the frame's left edge and, running past
    // the room's right edge, moves left.
    dc.setFont(Font.canvasFont());
    const auto width = [&dc](const std::string& t) { return dc.textExtent(t).cx; };
    const platform::Rect room = captionRoom(width(Text), dc.textExtent(Text).cy);
    const std::string caption = fitWithEllipsis(Text, room.width(), width);
    const platform::Size extent = dc.textExtent(caption);
    const int captionX = std::max(room.left, std::min(X, room.right - extent.cx));
    const platform::Rect cell{captionX, room.top, captionX + extent.cx, room.top + std::min(extent.cy, room.height())};
    // Outside the frame the name stands on white as well, the plot's bars kept from its letters.
    if (cell.left < frame.left || cell.right > frame.right || cell.top < frame.top || cell.bottom > frame.bottom) {
        dc.setClip(std::nullopt);
        dc.fillRect(cell, platform::rgb(255, 255, 255));
    }
    // Drawn as a window of its own would be: on white, nothing outside it.
    dc.setClip(frame);
    dc.fillRect(frame, platform::rgb(255, 255, 255));
    if (selected) {
        dc.setPen({platform::PenStyle::Solid, 1, 0});
        dc.setBrush(platform::Brush{true});
        dc.rectangle(frame);
    }
    // A frame cut to a small plot shows the structure whole, smaller.
    double z = zoom;
    const auto cut = [&](int frame, int low, int high) {
        if (high > low && frame < truncToInt((high - low) * z + 2 * kMargin))
            z = std::max(0.05, std::min(z, static_cast<double>(frame - 2 * kMargin) / (high - low)));
    };
    cut(Width, minX, maxX);
    cut(Height, minY, maxY);
    const platform::Point origin{truncToInt(X + Width - maxX * z - kMargin), truncToInt(Y + Height - maxY * z - kMargin)};
    drawStructureGeometry(dc, structureGeometry(entry.structure, z, 1, origin), libraryStyle(1));
    dc.setClip(cell);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setFont(Font.canvasFont());
    dc.setTextColor(TextColor);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.textOut({captionX, cell.top}, caption);
    dc.setClip(std::nullopt);
}

void StructureObject::fitFrame() {
    Width = truncToInt((maxX - minX) * static_cast<double>(zoom) + 20);
    Height = truncToInt((maxY - minY) * static_cast<double>(zoom) + 20);
}

void StructureObject::OnMouseWheel(int delta) {
    zoom *= delta > 0 ? 1.2f : 0.75f;
    fitFrame();
}

void StructureObject::SetZoom(float z) {
    zoom = z;
    fitFrame();
}

void StructureObject::PlaceAtAnchor(int scan, std::uint32_t intensity) {
    Scan = scan;
    Intensity = intensity;
    m_placeAtAnchor = true;
    m_followsAnchor = true;
}

bool StructureObject::ToggleSelected() {
    selected = selected ? 0 : 1;
    return selected != 0;
}

std::unique_ptr<StructureObject> peakStructure(const LibEntryHeader& hit, int x, int y) {
    auto s = std::make_unique<StructureObject>(hit.name.str(), x, y, kPeakFrame, kPeakFrame, hit);
    const int extent = std::max(s->maxX - s->minX, s->maxY - s->minY);
    // A peak's frame is small: the structure is drawn to fit it.
    if (extent > kPeakFrame - 2 * kMargin) s->zoom = static_cast<float>(kPeakFrame - 2 * kMargin) / extent;
    return s;
}

}  // namespace viewparts

namespace viewparts {

std::unique_ptr<StructureObject> peakStructureAt(const LibEntryHeader& hit, int apexScan, std::uint32_t apexIntensity) {
    auto s = peakStructure(hit, 0, 0);
    s->PlaceAtAnchor(apexScan, apexIntensity);
    return s;
}

}  // namespace viewparts
