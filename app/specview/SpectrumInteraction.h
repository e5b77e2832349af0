#pragma once
// What the mouse, the wheel and the keys mean in a data-spectrum window, as plain functions over
// the scales of the last drawing: pixel-to-mass conversions, the range a drag selects, the wheel's
// limits and expansion, the ion-plot request of a right drag and the key decisions. The window
// classes only apply what these decide.
#include <optional>

#include "app/core/SpectrumPropertiesData.h"
#include "app/specview/MassListing.h"
#include "app/specview/SpectrumPlot.h"

namespace specview {

/// The whole mass a pixel x counts as: n for masses from n − 0.35 up to n + 0.65.
int nominalMassAt(const SpectrumPlot& plot, int x);
/// The mass at pixel x, truncated.
int plainMassAt(const SpectrumPlot& plot, int x);
/// The mass the wheel's expansion starts at for pixel x: measured from 8 pixels right of the
/// frame's left edge with `lowerMass` at that point (the display's lower mass before any change).
float limitMassAt(const SpectrumPlot& plot, int x, float lowerMass);

struct DisplayRange {
    float lower = 0;
    float upper = 0;
    bool operator==(const DisplayRange&) const = default;
};

/// The range a left drag from startX to endX selects (either direction): every mass drawn on the
/// pixels from the one to the other, both included, its ends rounded outwards to the tenth,
/// hundredth, ... that one pixel spans. Nothing when the two x are equal.
std::optional<DisplayRange> dragRange(const SpectrumPlot& plot, int startX, int endX);
/// Fixes `range` in the document's properties: both limits on, their texts the range's masses as
/// they are, so the next scan shows the same range.
void fixZoom(SpectrumPropertiesData& props, const DisplayRange& range);
/// Fixes `range` in the document's properties: both limits on, their texts the truncated masses.
void fixRange(SpectrumPropertiesData& props, const DisplayRange& range);
/// Unzoom: both limits and both expansions off.
void clearZoom(SpectrumPropertiesData& props);

enum class WheelKeys { Plain, Control, Shift };
/// Ctrl alone moves the low limit by 10, Shift alone the high limit; anything else starts or
/// magnifies expansion 1 at the pointer (`pointerX`). `delta` > 0 is a turn away from the user.
/// Writes the properties and the display range; false when a doubling to 2,000,000 or more was
/// refused and nothing changed.
bool turnWheel(SpectrumPropertiesData& props, DisplayRange& range, WheelKeys keys, int delta,
               const SpectrumPlot& plot, int pointerX);

/// An ion chromatogram asked for by a right drag: the mass and the mass window's width.
struct IonRequest {
    int mass = 0;
    int width = 0;  // stored only when above 1
    bool operator==(const IonRequest&) const = default;
};
/// The request of a right drag from startX to endX: the lower nominal mass and the distance
/// between the two, whichever way the drag went.
IonRequest ionRequestOf(const SpectrumPlot& plot, int startX, int endX);

enum class SpectrumKey { Left, Right, Up, Down, Other };
enum class KeyAction { None, NextScan, PreviousScan, RaiseTrace, LowerTrace };
/// Right and Left step the document's scans (only while it has its spectrum window); Up and Down
/// move a profile trace by 5 intensity units.
KeyAction keyAction(SpectrumKey key, bool documentHasSpectrumWindow);
inline constexpr int kTraceStep = 5;

}  // namespace specview
