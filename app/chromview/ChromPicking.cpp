#include "app/chromview/ChromPicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chromview {

namespace {

double valueAt(std::span<const double> data, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < data.size() ? data[static_cast<std::size_t>(i)] : 0.0;
}

// Shared by both pickers: the scan position at x, or the scan returned at once by the time search.
struct Position {
    double c = 0;
    int found = 0;  // > 0: the time search found this scan
};

Position positionAtX(const PickContext& ctx, int x, bool valley) {
    Position p;
    if (!ctx.useScanNumbers && ctx.timeScale != 0) {
        const std::size_t origin = static_cast<std::size_t>(std::max(ctx.firstScan, 0));
        const double t0 = origin < ctx.times.size() ? ctx.times[origin] : 0.0;
        const double t = (x - ctx.plot.left) / ctx.timeScale + t0;
        const int first = std::max(ctx.firstScan, 0);
        for (int i = first; i < ctx.lastScan && static_cast<std::size_t>(i) < ctx.times.size(); ++i)
            if (ctx.times[static_cast<std::size_t>(i)] > t) {
                // The scan drawn nearest the pointer: the one after its time or the one at or before it.
                const bool before = i > first && t - ctx.times[static_cast<std::size_t>(i - 1)] <=
                                                     ctx.times[static_cast<std::size_t>(i)] - t;
                p.found = before ? i : i + 1;
                return p;
            }
        if (!valley) {
            p.c = t;  // past the last shown scan: the clamps below take it
            return p;
        }
    }
    p.c = ctx.scanScale != 0 ? static_cast<float>((x - ctx.plot.left) / ctx.scanScale + ctx.firstScan + 1)
                             : static_cast<float>(ctx.firstScan + 1);
    return p;
}

int nearestScan(const PickContext& ctx, int x, bool valley) {
    const Position p = positionAtX(ctx, x, valley);
    const bool dense = ctx.scanScale < 1.5f;
    // A time search on a dense plot lands among scans that share the pixel: the neighbour rule below
    // applies to it as well, so a click on a drawn peak takes that peak in both axis modes.
    if (p.found > 0 && !dense) return p.found;
    const int n = p.found > 0 ? p.found - 1 : truncToInt(p.c);
    if (n > ctx.fileScanCount) return ctx.fileScanCount;
    if (dense) {
        // Dense plots: several scans share a pixel, so the click means the peak (or valley) nearby.
        double best = valley ? 2000000000.0 : 0.0;
        int bestIndex = -1;
        for (int i = n - 3; i <= n + 2; ++i) {
            if (i < ctx.firstScan || i < 0) continue;
            if (valley ? i > ctx.lastScan : i >= ctx.lastScan) continue;
            const double v = valueAt(ctx.data, i);
            if (valley ? v < best : v > best) {
                best = v;
                bestIndex = i;
            }
        }
        return bestIndex >= 0 ? bestIndex + 1 : n + 1;
    }
    return p.c - n > n + 1 - p.c ? n + 1 : n;
}

int pick(const PickContext& ctx, int x, bool valley) {
    // Rounding up near the right edge, or a valley search reaching the spare entry, lands one past
    // the last scan: a scan the run does not have is never asked for.
    const int s = nearestScan(ctx, x, valley);
    return ctx.fileScanCount > 0 ? std::min(s, ctx.fileScanCount) : s;
}

}  // namespace

int scanAtX(const PickContext& c, int x) { return pick(c, x, false); }
int valleyScanAtX(const PickContext& c, int x) { return pick(c, x, true); }

std::uint32_t intensityAtY(const PlotEdges& plot, float intensityScale, std::uint32_t bottomIntensity, int y) {
    if (intensityScale == 0) return bottomIntensity;
    const float v = static_cast<float>(plot.bottom - y) / intensityScale + static_cast<float>(bottomIntensity);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

ShownRange zoomTo(const PickContext& c, float intensityScale, const ShownRange& now, platform::Point right,
                  platform::Point left) {
    ShownRange r = now;
    r.lastScan = scanAtX(c, right.x);
    r.firstScan = scanAtX(c, left.x);
    if (r.lastScan < r.firstScan) std::swap(r.lastScan, r.firstScan);
    if (r.lastScan == r.firstScan) r.lastScan = r.firstScan + 1;
    const int y1 = std::min(right.y, left.y);
    const int y2 = std::max(right.y, left.y);
    if (intensityScale != 0) {
        const double b = now.bottomIntensity;
        r.topIntensity = (c.plot.bottom - y1) / static_cast<double>(intensityScale) + b;
        const double bottom = b + (c.plot.bottom - y2) / static_cast<double>(intensityScale);
        r.bottomIntensity = bottom <= 0 ? 0u : bottom >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bottom);
        if (!(r.topIntensity > r.bottomIntensity)) r.topIntensity = r.bottomIntensity + 1.0;
    }
    return r;
}

ShownRange stepRange(const ShownRange& now, RangeStep step, int fileFirstScan, int fileScanCount) {
    ShownRange r = now;
    switch (step) {
    case RangeStep::ShrinkEnd:
        r.lastScan -= r.lastScan / 20;
        r.lastScan = std::max(r.lastScan, r.firstScan + 1);
        break;
    case RangeStep::ExtendEnd:
        if (r.lastScan < fileScanCount) r.lastScan = std::min(fileScanCount, r.lastScan + r.lastScan / 20);
        break;
    case RangeStep::RaiseTop:
        r.topIntensity += r.topIntensity / 10;
        break;
    case RangeStep::LowerTop:
        r.topIntensity -= r.topIntensity / 10;
        break;
    case RangeStep::MoveFirstBack:
        r.firstScan -= r.lastScan / 40;
        break;
    case RangeStep::MoveFirstOn:
        r.firstScan += r.lastScan / 40;
        if (r.firstScan > r.lastScan) r.firstScan = r.lastScan - 2;
        break;
    }
    // The range never leaves the file nor turns over, whatever the step did.
    r.firstScan = std::max(r.firstScan, fileFirstScan);
    if (r.firstScan >= r.lastScan) r.firstScan = std::max(fileFirstScan, r.lastScan - 1);
    if (r.lastScan <= r.firstScan) r.lastScan = r.firstScan + 1;
    if (!(r.topIntensity > r.bottomIntensity)) r.topIntensity = now.topIntensity > r.bottomIntensity ? now.topIntensity : r.bottomIntensity + 1.0;
    return r;
}

int MarkerMapping::xOfScan(int scan) const {
    const PickContext& c = pick;
    if (scan <= c.firstScan) return c.plot.left;
    if (scan > c.lastScan) return c.plot.right;
    if (!c.useScanNumbers && c.timeScale != 0) {
        const std::size_t i = static_cast<std::size_t>(scan - 1);
        const std::size_t o = static_cast<std::size_t>(std::max(c.firstScan, 0));
        if (i < c.times.size() && o < c.times.size())
            return c.plot.left + truncToInt((static_cast<double>(c.times[i]) - c.times[o]) * c.timeScale);
    }
    return c.plot.left + truncToInt((scan - c.firstScan - 1) * static_cast<double>(c.scanScale));
}

int MarkerMapping::scanAtX(int x) const {
    const PickContext& c = pick;
    const int lowest = c.firstScan + 1;
    const int highest = std::max(lowest, c.lastScan);
    int best = lowest;
    if (!c.useScanNumbers && c.timeScale != 0) {
        // The scan drawn nearest to x.
        int bestDistance = std::numeric_limits<int>::max();
        for (int s = lowest; s <= highest; ++s) {
            const int d = std::abs(xOfScan(s) - x);
            if (d < bestDistance) {
                bestDistance = d;
                best = s;
            }
        }
        return best;
    }
    if (c.scanScale == 0) return lowest;
    best = c.firstScan + 1 + static_cast<int>(std::lround((x - c.plot.left) / static_cast<double>(c.scanScale)));
    return std::clamp(best, lowest, highest);
}

}  // namespace chromview
