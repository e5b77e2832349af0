#include "app/specview/SpectrumInteraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Text.h"

namespace specview {

namespace {
constexpr std::uint64_t kFactorLimit = 2000000;  // a doubling reaching this is refused
constexpr int kLimitStep = 10;                   // the wheel moves a limit by this many masses
constexpr int kLimitShift = 8;                   // limit masses are measured from here right of the frame

double exactMassAt(const SpectrumPlot& plot, int x) {
    return (static_cast<double>(x) - plot.xOrigin) / static_cast<double>(plot.xScale);
}
}  // namespace

int nominalMassAt(const SpectrumPlot& plot, int x) {
    if (plot.xScale == 0) return 0;
    return truncPixel(exactMassAt(plot, x) + 0.35);
}

int plainMassAt(const SpectrumPlot& plot, int x) {
    if (plot.xScale == 0) return 0;
    return truncPixel(exactMassAt(plot, x));
}

float limitMassAt(const SpectrumPlot& plot, int x, float lowerMass) {
    if (plot.xScale == 0) return lowerMass;
    const float shifted = static_cast<float>(x - (plot.plotLeft + kLimitShift));
    return (shifted + lowerMass * plot.xScale) / plot.xScale;
}

std::optional<DisplayRange> dragRange(const SpectrumPlot& plot, int startX, int endX, float lowerMass) {
    if (startX == endX) return std::nullopt;
    DisplayRange r{limitMassAt(plot, startX, lowerMass), limitMassAt(plot, endX, lowerMass)};
    if (r.upper < r.lower) std::swap(r.upper, r.lower);
    return r;
}

void fixRange(SpectrumPropertiesData& props, const DisplayRange& range) {
    props.highMassEnabled = 1;
    props.lowMassEnabled = 1;
    props.highMass = std::to_string(truncPixel(range.upper));
    props.lowMass = std::to_string(truncPixel(range.lower));
}

void clearZoom(SpectrumPropertiesData& props) {
    props.highMassEnabled = 0;
    props.lowMassEnabled = 0;
    props.expansion2Enabled = 0;
    props.expansion1Enabled = 0;
}

bool turnWheel(SpectrumPropertiesData& props, DisplayRange& range, WheelKeys keys, int delta,
               const SpectrumPlot& plot, int pointerX) {
    if (keys == WheelKeys::Control) {
        int base = platform::leadingInt(props.lowMass);
        if (base == 0) base = truncPixel(range.lower);
        int next = base;
        if (delta > 0) {
            if (base + kLimitStep <= range.upper) next = base + kLimitStep;
        } else if (base - kLimitStep >= 1) {
            next = base - kLimitStep;
        }
        props.lowMass = std::to_string(next);
        props.lowMassEnabled = 1;
        range.lower = static_cast<float>(next);
        return true;
    }
    if (keys == WheelKeys::Shift) {
        int base = platform::leadingInt(props.highMass);
        if (base == 0) base = truncPixel(range.upper);
        int next = base;
        if (delta > 0) {
            next = base + kLimitStep;
        } else if (base - kLimitStep >= range.lower) {
            next = base - kLimitStep;
        }
        props.highMass = std::to_string(next);
        props.highMassEnabled = 1;
        range.upper = static_cast<float>(next);
        return true;
    }
    // The factor is read as the unsigned number it is stored as, so a doubling cannot overflow.
    const std::uint64_t f = static_cast<std::uint32_t>(platform::leadingInt(props.expansion1Factor));
    std::uint64_t next = 0;
    if (delta > 0) {
        next = f == 0 ? 2 : 2 * f;
        if (next >= kFactorLimit) return false;
    } else {
        next = f == 0 ? 1 : f / 2;
    }
    if (!props.expansion1Enabled) {
        props.expansion1Mass = std::to_string(truncPixel(limitMassAt(plot, pointerX, range.lower)));
        props.expansion1Enabled = 1;
    }
    if (delta <= 0 && next < 2) props.expansion1Enabled = 0;
    props.expansion1Factor = std::to_string(next);
    return true;
}

IonRequest ionRequestOf(const SpectrumPlot& plot, int startX, int endX) {
    const int a = nominalMassAt(plot, startX);
    const int b = nominalMassAt(plot, endX);
    return {std::min(a, b), std::abs(b - a)};
}

int takeIonSlot(IonRequestSlots slots, std::string* windowWidth, const IonRequest& request) {
    for (std::size_t slot = 1; slot <= 8; ++slot) {
        if (slots.inUse[slot]) continue;
        slots.inUse[slot] = 1;
        slots.massText[slot] = std::to_string(request.mass);
        // The window reaches from the mass up by the width the drag covered.
        if (request.width > 1 && windowWidth) *windowWidth = std::to_string(request.width);
        return static_cast<int>(slot);
    }
    return 0;
}

KeyAction keyAction(SpectrumKey key, bool documentHasSpectrumWindow) {
    switch (key) {
    case SpectrumKey::Right: return documentHasSpectrumWindow ? KeyAction::NextScan : KeyAction::None;
    case SpectrumKey::Left: return documentHasSpectrumWindow ? KeyAction::PreviousScan : KeyAction::None;
    case SpectrumKey::Up: return KeyAction::RaiseTrace;
    case SpectrumKey::Down: return KeyAction::LowerTrace;
    default: return KeyAction::None;
    }
}

}  // namespace specview
