/*
 * Turns a structure's tables into device-pixel lines, labels and circles, then paints them in a
 * separate step. structureGeometry computes the positions without a canvas, and
 * drawStructureGeometry adds pens, fonts and colours, so one result can be drawn in different
 * styles. Each count read from the structure goes through structureCount before it bounds a loop,
 * which keeps the loops within the fixed table size.
 */
#include "app/viewparts/StructureGeometry.h"

#include <algorithm>
#include <cstring>

#include "app/viewparts/DrawingUnits.h"

namespace viewparts {

using platform::Point;

int structureCount(int count) { return std::clamp(count, 0, kStructureTable); }

StructureBounds structureBounds(const LibStructure& s) {
    StructureBounds b;
    const int n = structureCount(s.pointCount);
    for (int i = 0; i < n; ++i) {
        b.minX = std::min(b.minX, s.pointX[i]);
        b.maxX = std::max(b.maxX, s.pointX[i]);
        b.minY = std::min(b.minY, s.pointY[i]);
        b.maxY = std::max(b.maxY, s.pointY[i]);
    }
    return b;
}

namespace {

// -1, 0 or 1.
int signOf(long long v) { return (v > 0) - (v < 0); }

}  // namespace

StructureDrawing structureGeometry(const LibStructure& s, double z, int u, Point origin) {
    StructureDrawing d;
    auto at = [&](double x, double y, double dx, double dy) {
        return Point{truncToInt(x * z + dx + origin.x), truncToInt(y * z + dy + origin.y)};
    };
    auto add = [&](int x1, int y1, int x2, int y2, double dx, double dy) {
        d.lines.emplace_back(at(x1, y1, dx, dy), at(x2, y2, dx, dy));
    };
    // Points come in pairs, one bond each; an odd last point has no partner.
    const int bonds = structureCount(s.pointCount) / 2;
    for (int k = 0; k < bonds; ++k) {
        const int x1 = s.pointX[2 * k], y1 = s.pointY[2 * k];
        const int x2 = s.pointX[2 * k + 1], y2 = s.pointY[2 * k + 1];
        // Both coordinates rise (or both fall) from the first end to the second: +1; otherwise -1.
        const int sx = signOf(static_cast<long long>(x2) - x1), sy = signOf(static_cast<long long>(y2) - y1);
        // Makes the offsets of a slanted bond point across it: for a bond from (0, 0) to (10, 10)
        // slope is 1, and with u = 1 a triple bond's side lines shift by (-3, 3) and (3, -3).
        const double slope = sx == sy ? 1 : -1;
        switch (s.bondTypes[k]) {
        case 0:
        case 3: add(x1, y1, x2, y2, 0, 0); break;
        case 1: {
            const double o = u + 1;
            if (y1 == y2) {
                add(x1, y1, x2, y2, 0, -o);
                add(x1, y1, x2, y2, 0, o);
            } else if (x1 == x2) {
                add(x1, y1, x2, y2, -o, 0);
                add(x1, y1, x2, y2, o, 0);
            } else {
                // The vertical shift here is one pixel whatever u is, unlike the triple bond's;
                // with u = 1 and slope 1 the lines move by (-2, 1) and (2, -1).
                add(x1, y1, x2, y2, -o, slope);
                add(x1, y1, x2, y2, o, -slope);
            }
            break;
        }
        case 2: {
            const double o = u + 2;
            add(x1, y1, x2, y2, 0, 0);
            if (y1 == y2) {
                add(x1, y1, x2, y2, 0, -o);
                add(x1, y1, x2, y2, 0, o);
            } else if (x1 == x2) {
                add(x1, y1, x2, y2, o, 0);
                add(x1, y1, x2, y2, -o, 0);
            } else {
                add(x1, y1, x2, y2, -o, slope * o);
                add(x1, y1, x2, y2, o, -slope * o);
            }
            break;
        }
        default: break;  // not a bond kind: nothing
        }
    }
    const int labels = structureCount(s.labelCount);
    for (int j = 0; j < labels; ++j) {
        const char* slot = s.labelTexts[j];
        // strnlen stops at the slot's end, so a label that fills its slot without a terminating
        // zero is still read within bounds.
        const std::string text(slot, strnlen(slot, sizeof s.labelTexts[j]));
        if (text.empty()) continue;
        d.labels.push_back({at(s.labelX[j], s.labelY[j], 0, 4), text});
    }
    const int circles = structureCount(s.circleCount);
    const double r = s.circleRadius * z;
    for (int c = 0; c < circles; ++c) {
        // With z = 10, a centre at x = 10 and a radius of 2 give left and right edges 80 and 120
        // from the origin.
        const Point lt = at(s.circleX[c], s.circleY[c], -r, -r);
        const Point rb = at(s.circleX[c], s.circleY[c], r, r);
        d.circles.push_back({lt.x, lt.y, rb.x, rb.y});
    }
    return d;
}

void drawStructureGeometry(platform::Canvas& dc, const StructureDrawing& d, const StructureStyle& style) {
    dc.setPen({platform::PenStyle::Solid, style.penWidth, style.lineColor});
    for (const auto& [from, to] : d.lines) dc.line(from, to);
    dc.setFont(style.font);
    dc.setTextColor(style.fontColor);
    dc.setBackgroundColor(platform::rgb(255, 255, 255));
    dc.setBackgroundMode(platform::BackgroundMode::Opaque);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Baseline);
    for (const StructureLabel& l : d.labels) dc.textOut(l.at, l.text);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    // The circles are left unfilled, so the bonds and labels already drawn stay visible inside
    // them.
    dc.setBrush(platform::Brush{true});
    for (const platform::Rect& c : d.circles) dc.ellipse(c);
}

}  // namespace viewparts
