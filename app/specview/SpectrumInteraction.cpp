#include "app/specview/SpectrumInteraction.h"

#include <algorithm>
#include <cmath>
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

std::optional<DisplayRange> dragRange(const SpectrumPlot& plot, int startX, int endX) {
    if (startX == endX || plot.xScale == 0 || !std::isfinite(plot.xScale)) return std::nullopt;
    // The pixels from the one end to the other, both whole: the mass at the left side of the first
    // and at the right side of the last, so a peak drawn on an end pixel is inside.
    const double a = plot.massAt(std::min(startX, endX));
    const double b = plot.massAt(std::max(startX, endX) + 1);
    double lower = std::min(a, b), upper = std::max(a, b);
    // Rounded outwards to the decimal one pixel spans, so the limits read as the masses they are.
    const double step = std::pow(10.0, std::floor(std::log10(1.0 / std::abs(static_cast<double>(plot.xScale)))));
    if (std::isfinite(step) && step > 0) {
        // (A hair's allowance, so an end already on the step is not pushed to the next.)
        lower = std::floor(lower / step + 1e-6) * step;
        upper = std::ceil(upper / step - 1e-6) * step;
    }
    return DisplayRange{static_cast<float>(lower), static_cast<float>(upper)};
}

void fixZoom(SpectrumPropertiesData& props, const DisplayRange& range) {
    props.highMassEnabled = 1;
    props.lowMassEnabled = 1;
    props.highMass = platform::floatShortest(range.upper);
    props.lowMass = platform::floatShortest(range.lower);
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
