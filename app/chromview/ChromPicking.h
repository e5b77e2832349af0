#pragma once
// Turning pixels into scans and back, and the range arithmetic of zoom, keys and the wheel.
// Pure functions over the view's plot, scales and the document's range.
#include <cstdint>
#include <span>

#include "app/chromview/ChromAxes.h"
#include "app/core/ShownRange.h"

namespace chromview {

/// What picking needs to know: the plot, the shown range and the current trace's series.
struct PickContext {
    PlotEdges plot;
    int firstScan = 0;
    int lastScan = 0;
    float scanScale = 0;
    double timeScale = 0;
    bool useScanNumbers = true;
    std::span<const std::uint32_t> times;  // entry s-1 for scan s
    std::span<const double> data;          // the current trace's values, same indexing
    int fileScanCount = 0;
};

/// The scan shown at x: the nearest scan, or on dense plots (under 1.5 pixels a scan) the highest of
/// six neighbours.
int scanAtX(const PickContext& c, int x);
/// The same for manual integration: the lowest of the neighbours.
int valleyScanAtX(const PickContext& c, int x);

/// Intensity at pixel row y: (bottom - y) / scale + bottom intensity, truncated to unsigned.
std::uint32_t intensityAtY(const PlotEdges& plot, float intensityScale, std::uint32_t bottomIntensity, int y);

/// The range a view shows; lives in the document.
using ::ShownRange;

/// The rubber band from `right` (the point with the larger x) to `left` becomes the range:
/// scans picked at both x, intensities at both y. The range keeps at least one scan and top > bottom.
ShownRange zoomTo(const PickContext& c, float intensityScale, const ShownRange& now, platform::Point right,
                  platform::Point left);

/// The key and wheel steps; every result keeps first < last, first >= the file's first scan and
/// top above bottom.
enum class RangeStep {
    ShrinkEnd,      // right arrow, Ctrl + wheel away: last -= last / 20
    ExtendEnd,      // Ctrl + wheel towards, left arrow: last += last / 20 up to the scan count
    RaiseTop,       // down arrow, wheel towards: top += top / 10
    LowerTop,       // up arrow, wheel away: top -= top / 10
    MoveFirstBack,  // Shift + wheel towards: first -= last / 40
    MoveFirstOn,    // Shift + wheel away: first += last / 40
};
ShownRange stepRange(const ShownRange& now, RangeStep step, int fileFirstScan, int fileScanCount);

/// The background marker's position and the scan it stands for: one mapping, used for placing,
/// redrawing, resizing and dragging, so a drag of zero pixels keeps the scan.
struct MarkerMapping {
    PickContext pick;
    /// The x (marker centre) of `scan`: where the trace draws it, at the plot's edge when outside.
    int xOfScan(int scan) const;
    /// The scan whose x is nearest to `x`, within the shown range.
    int scanAtX(int x) const;
};

}  // namespace chromview
