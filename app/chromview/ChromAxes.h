#pragma once
// The chromatogram plot's arithmetic: where the plot sits in the window, its three scales, and the
// tick and label rules of the intensity, time and scan axes. Pure functions: the view draws with them
// and the tests check them without a window.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/viewparts/DrawingUnits.h"
#include "platform/Canvas.h"

class ChromGlobalStructure;
class MS_FILE;
struct LogFont;

namespace chromview {

/// The plot rectangle in device units: the intensity axis runs up x = left, the time axis along y = bottom.
struct PlotEdges {
    int left = 50;
    int right = 450;
    int top = 1;
    int bottom = 220;
    bool operator==(const PlotEdges&) const = default;
};

using viewparts::truncToInt;
/// Entry i of the reader's retention times (ms); 0 outside them or without a reader.
std::uint32_t timeAt(const MS_FILE* reader, int i);

/// The canvas font of a settings font; a font not yet made counts as the system font.
platform::Font fontOf(const LogFont* font);

/// The intensities the plot shows, which decide the intensity axis' labels.
struct IntensitySpan {
    double bottom = 0;
    double top = 0;
    double fullTop = 0;  // the relative axis' 100 %
    bool operator==(const IntensitySpan&) const = default;
};

/// How far right of the left edge of the area drawn into the intensity axis stands: room for the
/// upright title, a blank, the widest label the axis writes for `span` on a plot `plotHeight` high
/// (never less than "22221" or "110" wide, so a zoom seldom moves the axis) and the label's tick.
int intensityAxisInset(platform::Canvas& dc, const ChromGlobalStructure& settings, const IntensitySpan& span,
                       int plotHeight);

/// Lays the plot out in a client area of `width` x `height`, measuring with the settings' fonts; the
/// intensity axis leaves room for its title and the labels of `span`.
PlotEdges layoutPlot(platform::Canvas& dc, int width, int height, const ChromGlobalStructure& settings,
                     const IntensitySpan& span = {});

struct Scales {
    float scan = 0;       // pixels per scan
    double time = 0;      // pixels per millisecond
    float intensity = 0;  // pixels per intensity unit
};

/// The scales for scans firstScan..lastScan and intensities bottom..top; `times` is the reader's
/// retention-time array (entry s-1 for scan s). `offsetPercent` is the stacking offset when traces
/// are stacked (0 otherwise) and `stackedTraces` how many are (2 back to back): the intensity scale
/// leaves room for the whole stack. Nothing (keep the old scales) when either range is empty; a run
/// whose shown scans share one retention time keeps the time scale at 0.
std::optional<Scales> computeScales(const PlotEdges& plot, int firstScan, int lastScan, double topIntensity,
                                    double bottomIntensity, std::span<const std::uint32_t> times,
                                    int offsetPercent, int stackedTraces = 2);

/// The stacking fraction of an offset given in percent, kept below 1 so the divisor 1 - fraction
/// stays positive (an offset of 100 % or more would make it 0 or negative).
double stackFraction(int percent);
/// How far the top trace of a stack stands above the bottom of the plot, in shown ranges.
double stackLift(int offsetPercent, int stackedTraces, bool backToBack);
/// The share of the plot height one shown range takes when `stackedTraces` traces are stacked.
double stackScale(int offsetPercent, int stackedTraces);

// --- time axis ------------------------------------------------------------------------------------
/// Minutes between major ticks for a label height `h` and `ppm` pixels per minute.
double timeAxisInterval(int h, double ppm);
/// The label of the tick at `minutes`: decimal minutes by `decimalPlaces` with `noSeconds`, else
/// minutes and seconds ("0:30", "1: 0", with hundredths of a second when the interval is under
/// 0.05 minutes, whose ticks fall between whole seconds).
std::string timeAxisLabel(double minutes, double interval, bool noSeconds, int decimalPlaces);
/// `interval`, or the next of 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20 ... minutes above it,
/// at which the labels of the ticks between tStart and tEnd (minutes) stand `gap` pixels apart at
/// `ppm` pixels a minute, each as wide as `width` measures it, and each reads its own time (decimal
/// minutes never step by less than their last decimal).
double readableTimeInterval(double interval, double tStart, double tEnd, double ppm, bool noSeconds,
                            int decimalPlaces, const std::function<int(const std::string&)>& width, int gap);
/// The retention-time text beside the active scan ("12:05", or decimal minutes).
std::string scanTimeLabel(std::uint32_t ms, bool noSeconds, int decimalPlaces);

// --- scan axis ------------------------------------------------------------------------------------
/// Scans between labels for `n` scans shown.
int scanAxisStep(int n);
/// `step`, or the next of 10, 20, 50, 100, 200, 500 ... scans above it, at which the labels of the
/// scans firstScan..lastScan stand `gap` pixels apart at `scanScale` pixels a scan.
int readableScanStep(int step, int firstScan, int lastScan, double scanScale,
                     const std::function<int(const std::string&)>& width, int gap);

// --- intensity axes -------------------------------------------------------------------------------
/// The absolute axis' major step: `fit` labels fit the plot height, `range` is top - bottom intensity.
double absoluteAxisStep(double fit, double range);
/// "%4.12g" of `v` with trailing zeros folded into K, M and G (2000 -> 2K, 1500000 -> 1500K).
std::string intensityLabel(double v);

struct RelativeAxisRule {
    double intervals = 0;  // intervals from the baseline to the top
    int labelStep = 0;     // percent per interval; 0: no labels
};
/// The relative axis for `r` = top intensity x 10 / full top intensity.
RelativeAxisRule relativeAxisRule(double r);

/// Every label the intensity axis may write for `span` (absolute: the multiples of the step a plot
/// of `fit` label heights takes; relative: the percents), a few more than a drawing shows at most.
std::vector<std::string> intensityAxisLabels(bool absolute, const IntensitySpan& span, double fit);

// --- drawing the axes -----------------------------------------------------------------------------
/// What the axes are drawn over: the plot's place, the shown range with its scales, and the run.
struct AxisFrame {
    PlotEdges plot;
    int originX = 0;  // left edge of the area drawn into (a report page places the plot anywhere)
    int firstScan = 0;
    int lastScan = 0;
    double topIntensity = 0;
    double bottomIntensity = 0;
    double fullTopIntensity = 0;
    float scanScale = 0;
    float intensityScale = 0;
    double stackFactor = 0;  // stacked traces: the share of the range they are lifted by ...
    int stackOffset = 0;     // ... and that lift in pixels
    const MS_FILE* reader = nullptr;
    std::string title;  // the document's title
};

/// The pen of the axes and ticks; a printed page scales its width to the page.
platform::Pen axisPen(platform::Canvas& dc, bool printing, const ChromGlobalStructure& settings);
/// The intensity axis, absolute or relative as the settings say, with its upright title.
void drawIntensityAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings);
/// The time or the scan axis as the settings say (the scan axis for a run without times), with the
/// run's title block above the plot.
void drawRunAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings);

}  // namespace chromview
