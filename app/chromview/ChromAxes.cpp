#include "app/chromview/ChromAxes.h"

#include <cmath>
#include <cstdio>

#include "app/core/ChromGlobalStructure.h"
#include "app/core/LogFont.h"
#include "platform/Text.h"

namespace chromview {

platform::Font fontOf(const LogFont* font) { return font ? font->canvasFont() : systemLogFont().canvasFont(); }

PlotEdges layoutPlot(platform::Canvas& dc, int width, int height, const ChromGlobalStructure& settings) {
    PlotEdges p;
    p.top = 1;
    p.left = 1;
    dc.setFont(fontOf(settings.HeaderFont));
    p.left += dc.textExtent("TIC").cy;  // room for the upright axis title
    p.right = width - 40;
    dc.setFont(fontOf(settings.AxisFont));
    const platform::Size label = dc.textExtent(settings.AbsoluteIntensities ? "22221" : "110");
    p.left += label.cx;
    p.bottom = height - label.cy - 5;
    dc.setFont(fontOf(settings.HeaderFont));
    const int h = dc.textExtent("10").cy;
    const int leftLines = int(settings.IncludeFile) + int(settings.IncludeTitle);
    const int rightLines = int(settings.IncludeDate) + int(settings.IncludeMethod);
    p.top += (h - 2) * std::max(leftLines, rightLines);
    return p;
}

double stackFraction(int percent) {
    const double f = percent * 0.01;
    if (f < 0) return 0;
    return f > 0.99 ? 0.99 : f;
}

std::optional<Scales> computeScales(const PlotEdges& plot, int firstScan, int lastScan, double topIntensity,
                                    double bottomIntensity, std::span<const std::uint32_t> times,
                                    int offsetPercent) {
    const int n = lastScan - firstScan;
    const double range = topIntensity - bottomIntensity;
    if (n == 0 || range == 0.0 || !std::isfinite(range)) return std::nullopt;
    Scales s;
    s.scan = static_cast<float>(plot.right - plot.left) / static_cast<float>(n);
    // The origin is the first shown scan's entry; a first scan of 0 means entry 0 as well.
    const std::size_t last = lastScan >= 1 ? static_cast<std::size_t>(lastScan - 1) : 0;
    const std::size_t first = static_cast<std::size_t>(std::max(firstScan, 0));
    if (last < times.size() && first < times.size()) {
        const double span = static_cast<double>(times[last]) - static_cast<double>(times[first]);
        s.time = span != 0 ? (plot.right - plot.left) / span : 0.0;
    }
    const double f = 1.0 - stackFraction(offsetPercent);
    s.intensity = static_cast<float>((plot.bottom - plot.top) * f / range);
    return s;
}

double timeAxisInterval(int h, double ppm) {
    if (h > ppm) return 10;
    if (2 * h > ppm) return 5;
    if (4 * h > ppm) return 2;
    if (8 * h > ppm) return 1;
    if (20 * h > ppm) return 0.5;
    if (50 * h > ppm) return 0.2;
    if (190 * h > ppm) return 0.1;
    return 0.01;
}

std::string timeAxisLabel(double minutes, double interval, bool noSeconds, int decimalPlaces) {
    if (noSeconds) {
        static const char* const kForms[] = {"%4.0f", "%4.1f", "%4.2f", "%4.3f", "%4.4f"};
        if (decimalPlaces < 0 || decimalPlaces > 4) return {};
        return platform::cformat(kForms[decimalPlaces], minutes);
    }
    // A tick a hair below a whole minute still belongs to that minute.
    const int whole = static_cast<int>(std::floor(minutes + 1e-9));
    double seconds = (minutes - whole) * 60;
    if (seconds < 0) seconds = 0;
    return platform::cformat("%i", whole) + platform::cformat(interval == 0.01 ? ":%2.2f" : ":%2.0f", seconds);
}

std::string scanTimeLabel(std::uint32_t ms, bool noSeconds, int decimalPlaces) {
    if (noSeconds) {
        static const char* const kForms[] = {"%3.0f", "%3.1f", "%3.2f", "%3.3f", "%3.4f"};
        if (decimalPlaces < 0 || decimalPlaces > 4) return {};
        return platform::cformat(kForms[decimalPlaces], ms / 60000.0);
    }
    const unsigned seconds = (ms % 60000u) / 1000u;
    return platform::cformat("%u:%s%u", ms / 60000u, seconds < 10 ? "0" : "", seconds);
}

int scanAxisStep(int n) {
    if (n < 100) return 10;
    if (n < 500) return 50;
    if (n < 1000) return 100;
    if (n < 4000) return 500;
    return 2000;
}

double absoluteAxisStep(double fit, double range) {
    double step = 0.1;
    if (!(range > 0.1) || !std::isfinite(range)) return step;
    do {
        if (step * fit > range) break;
        step *= 10;
    } while (range > step);
    return step;
}

std::string intensityLabel(double v) {
    std::string s = platform::cformat("%4.12g", v);
    static const char* const kFolds[][2] = {{"00000000000", "00G"}, {"0000000000", "0G"}, {"000000000", "G"},
                                            {"00000000", "00M"},    {"0000000", "0M"},    {"000000", "M"},
                                            {"00000", "00K"},       {"0000", "0K"},       {"000", "K"}};
    for (const auto& fold : kFolds) {
        const std::string from = fold[0];
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, from.size(), fold[1]);
    }
    return s;
}

RelativeAxisRule relativeAxisRule(double r) {
    if (r < 0.11) return {r * 100, 0};
    if (r < 1.1) return {r * 10, 1};
    if (r < 2.1) return {r * 5, 2};
    return {r, 10};
}

}  // namespace chromview
