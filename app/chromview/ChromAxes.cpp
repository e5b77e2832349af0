#include "app/chromview/ChromAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/core/ChromGlobalStructure.h"
#include "app/core/LogFont.h"
#include "app/viewparts/AxisSteps.h"
#include "app/viewparts/TextFit.h"
#include "platform/Text.h"
#include "readers/MS_FILE.h"

namespace chromview {

std::uint32_t timeAt(const MS_FILE* r, int i) {
    if (!r || i < 0 || static_cast<std::size_t>(i) >= r->TicTime.size()) return 0;
    return r->TicTime[static_cast<std::size_t>(i)];
}

platform::Font fontOf(const LogFont* font) { return font ? font->canvasFont() : systemLogFont().canvasFont(); }

namespace {
// The upright intensity title stands this far right of the left edge of the area drawn into.
constexpr int kTitleX = 5;
}  // namespace

PlotEdges layoutPlot(platform::Canvas& dc, int width, int height, const ChromGlobalStructure& settings,
                     const IntensitySpan& span) {
    PlotEdges p;
    p.top = 1;
    dc.setFont(fontOf(settings.HeaderFont));
    const int titleRoom = dc.textExtent("TIC").cy;
    p.right = width - 40;
    dc.setFont(fontOf(settings.AxisFont));
    const platform::Size label = dc.textExtent(settings.AbsoluteIntensities ? "22221" : "110");
    p.bottom = height - label.cy - 5;
    dc.setFont(fontOf(settings.HeaderFont));
    const int h = dc.textExtent("10").cy;
    const int leftLines = int(settings.IncludeFile) + int(settings.IncludeTitle);
    const int rightLines = int(settings.IncludeDate) + int(settings.IncludeMethod);
    p.top += (h - 2) * std::max(leftLines, rightLines);
    // The title's height and a label's width alone let the title stand over the labels: it is
    // drawn 5 pixels in, and a label such as "1500K" is wider than "22221".
    p.left = std::max(1 + titleRoom + label.cx, intensityAxisInset(dc, settings, span, p.bottom - p.top));
    return p;
}

int intensityAxisInset(platform::Canvas& dc, const ChromGlobalStructure& settings, const IntensitySpan& span,
                       int plotHeight) {
    dc.setFont(fontOf(settings.HeaderFontVertical));
    const int title = dc.textExtent("TIC").cy;
    dc.setFont(fontOf(settings.AxisFont));
    const bool absolute = settings.AbsoluteIntensities;
    // The ticks and the plot height per label as the axes draw them.
    const platform::Size unit = dc.textExtent(absolute ? "100K" : "i");
    const int tick = absolute ? unit.cy / 3 : unit.cx;
    const double fit = plotHeight / (2.0 * std::max(unit.cy, 1));
    int widest = dc.textExtent(absolute ? "22221" : "110").cx;
    for (const std::string& label : intensityAxisLabels(absolute, span, fit))
        widest = std::max(widest, dc.textExtent(label).cx);
    return kTitleX + title + dc.textExtent(" ").cx + widest + tick;
}

double stackFraction(int percent) {
    const double f = percent * 0.01;
    if (f < 0) return 0;
    return f > 0.99 ? 0.99 : f;
}

double stackLift(int offsetPercent, int stackedTraces, bool backToBack) {
    if (stackedTraces < 2) return 0;
    const double frac = stackFraction(offsetPercent);
    // The top trace stands (traces - 1) offsets up, an offset being frac / (1 - frac) of the range;
    // back to back it stands one offset up and the others hang from there.
    return (backToBack ? 1 : stackedTraces - 1) * frac / (1.0 - frac);
}

double stackScale(int offsetPercent, int stackedTraces) {
    // Two traces: the top one is lifted frac / (1 - frac) of the range and 1 - frac of the plot holds
    // the range, which is exactly the whole plot. More traces lift the top one further, so the
    // plot must hold the whole stack or it cuts that trace's peaks off.
    if (stackedTraces > 2) return 1.0 / (1.0 + stackLift(offsetPercent, stackedTraces, false));
    return 1.0 - stackFraction(offsetPercent);
}

std::optional<Scales> computeScales(const PlotEdges& plot, int firstScan, int lastScan, double topIntensity,
                                    double bottomIntensity, std::span<const std::uint32_t> times,
                                    int offsetPercent, int stackedTraces) {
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
    s.intensity = static_cast<float>((plot.bottom - plot.top) * stackScale(offsetPercent, stackedTraces) / range);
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
    return platform::cformat("%i", whole) + platform::cformat(interval < 0.05 ? ":%2.2f" : ":%2.0f", seconds);
}

namespace {

// The step after `step` on the 1, 2, 5 ladder (0.01 -> 0.02 -> 0.05 -> 0.1 ...).
double nextOnLadder(double step) {
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / decade;
    if (mantissa < 1.5) return 2 * decade;
    if (mantissa < 3.5) return 5 * decade;
    return 10 * decade;
}

// Labels spaced `spacing` pixels apart, the widest `widest`, leave `gap` between them (the centres'
// truncation to whole pixels may take one more).
bool standApart(double spacing, int widest, int gap) { return std::floor(spacing) - 1 >= widest + gap; }

}  // namespace

double readableTimeInterval(double interval, double tStart, double tEnd, double ppm, bool noSeconds,
                            int decimalPlaces, const std::function<int(const std::string&)>& width, int gap) {
    if (!(interval > 0) || !(tEnd > tStart) || !(ppm > 0) || !std::isfinite(tEnd - tStart)) return interval;
    // Decimal minutes of d places tell apart only ticks at least 10^-d apart.
    const double finest = noSeconds && decimalPlaces >= 0 && decimalPlaces <= 4 ? std::pow(10.0, -decimalPlaces) : 0;
    // Once a single tick spans the whole range, a wider one changes nothing.
    for (int tries = 0; tries < 40 && interval <= 10 * (tEnd - tStart); ++tries, interval = nextOnLadder(interval)) {
        if (interval < finest - 1e-12) continue;
        int widest = 0;
        int measured = 0;
        for (double k = std::ceil(tStart / interval - 1e-9); k * interval <= tEnd && measured < 1000; ++k, ++measured)
            widest = std::max(widest, width(timeAxisLabel(k * interval, interval, noSeconds, decimalPlaces)));
        if (standApart(interval * ppm, widest, gap)) return interval;
    }
    return interval;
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

int readableScanStep(int step, int firstScan, int lastScan, double scanScale,
                     const std::function<int(const std::string&)>& width, int gap) {
    if (step <= 0 || !(scanScale > 0) || lastScan <= firstScan) return step;
    // The widest label is the largest scan number's (or the first's, when negative numbers are wider).
    const int widest = std::max(width(std::to_string(lastScan)), width(std::to_string(firstScan)));
    for (int tries = 0; tries < 12 && !standApart(step * scanScale, widest, gap) && step < lastScan - firstScan; ++tries)
        step = static_cast<int>(std::lround(nextOnLadder(step)));
    return step;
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
    // A window too short for the decade it reached would write no label at all (78K under a step
    // of 100K): a fifth or a half of it still stands a label's height apart.
    if (step >= range)
        for (const double part : {0.2, 0.5})
            if (step * part < range && 2 * step * part * fit > range) return step * part;
    return viewparts::finerStepForALoneLabel(step, fit, range);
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

std::vector<std::string> intensityAxisLabels(bool absolute, const IntensitySpan& span, double fit) {
    std::vector<std::string> labels;
    if (absolute) {
        const double step = absoluteAxisStep(fit, span.top - span.bottom);
        if (!(step > 0) || !std::isfinite(span.top)) return labels;
        // The multiples of the step from the bottom up, as the axis counts them (from one step, and
        // no further than its own bound).
        const double first = std::max(1.0, std::floor(std::max(span.bottom, 0.0) / step));
        for (double k = first; k < 100000 && span.top > step * k && labels.size() < 1000; ++k)
            labels.push_back(intensityLabel(step * k));
        return labels;
    }
    const double r = span.fullTop > 0 ? span.top * 10 / span.fullTop : 0;
    const RelativeAxisRule rule = relativeAxisRule(r);
    if (rule.labelStep == 0 || !std::isfinite(rule.intervals)) return labels;
    // The percent grows by a step an interval, for at most 111 intervals.
    const int intervals = static_cast<int>(std::min(std::ceil(rule.intervals), 111.0));
    for (int i = 0; i <= intervals; ++i) labels.push_back(std::to_string(i * rule.labelStep));
    return labels;
}

// --- drawing the axes ------------------------------------------------------------------------------

platform::Pen axisPen(platform::Canvas& dc, bool printing, const ChromGlobalStructure& settings) {
    int w = settings.LineWidth();
    if (printing) w = dc.pageRect().width() * w / 1000;
    return {platform::PenStyle::Solid, w, settings.PeakColor};
}

namespace {

void drawIntensityTitle(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    dc.setTextColor(settings.HeaderFontColor);
    dc.setFont(fontOf(settings.HeaderFontVertical));
    std::string title = "Total Ion Current";
    std::string shortTitle = "TIC";
    if (f.reader) {
        if (!f.reader->AxisLabels[0].empty()) title = f.reader->AxisLabels[0];
        if (!f.reader->AxisLabels[1].empty()) shortTitle = f.reader->AxisLabels[1];
    }
    if (dc.textExtent(title).cx > f.plot.bottom - f.plot.top) title = shortTitle;
    dc.textOut({f.originX + kTitleX, f.plot.bottom - (f.plot.bottom - f.plot.top) / 2}, title);
}

// `text` cut to at most `room` wide in the canvas's font.
std::string cutToWidth(platform::Canvas& dc, std::string text, int room) {
    viewparts::cutToWidth(text, room, [&dc](const std::string& t) { return dc.textExtent(t).cx; });
    return text;
}

void drawTitleBlock(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    const MS_FILE* r = f.reader;
    dc.setFont(fontOf(settings.HeaderFont));
    dc.setTextColor(settings.HeaderFontColor);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const int h = dc.textExtent("Time (min)").cy;
    // The date and method stand at the right end of the first and second rows above the plot, the
    // title and file name at their left end; a left text stops short of the right one on its row
    // and of the plot's right edge, where the traces' legends stand.
    std::vector<std::string> rightTexts;
    if (settings.IncludeDate && r && !r->DateInjected.view().empty())
        rightTexts.push_back("Date Run : " + r->DateInjected.str());
    if (settings.IncludeMethod && r && !r->MethodFile.view().empty())
        rightTexts.push_back("Method : " + r->MethodFile.str());
    std::vector<int> rightStarts;
    for (std::size_t row = 0; row < rightTexts.size(); ++row) {
        const std::string text = cutToWidth(dc, rightTexts[row], f.plot.right - f.plot.left);
        const int x = f.plot.right - dc.textExtent(text).cx;
        dc.textOut({x, f.plot.top - h * static_cast<int>(row + 1)}, text);
        rightStarts.push_back(x);
    }
    std::vector<std::string> leftTexts;
    if (settings.IncludeTitle && r && !r->RunTitle.view().empty()) leftTexts.push_back("Title : " + r->RunTitle.str());
    if (settings.IncludeFile) leftTexts.push_back(f.title);
    const int gap = dc.textExtent("  ").cx;
    for (std::size_t row = 0; row < leftTexts.size(); ++row) {
        const int end = row < rightStarts.size() ? rightStarts[row] - gap : f.plot.right;
        const std::string text = cutToWidth(dc, leftTexts[row], end - f.plot.left);
        if (!text.empty()) dc.textOut({f.plot.left, f.plot.top - h * static_cast<int>(row + 1)}, text);
    }
}

void drawAbsoluteIntensityAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    const double factor = f.stackFactor;
    const int offset = f.stackOffset;
    const int y0 = f.plot.bottom - offset;
    dc.setTextColor(settings.AxisFontColor);
    dc.setFont(fontOf(settings.AxisFont));
    dc.setTextAlign(platform::HAlign::Right, platform::VAlign::Top);
    const int h = std::max(dc.textExtent("100K").cy, 1);
    const double fit = (f.plot.bottom - f.plot.top) / (2.0 * h);
    const double range = f.topIntensity - f.bottomIntensity;
    const double step = absoluteAxisStep(fit, range);
    int m = truncToInt((factor + step) * f.intensityScale / 5);
    int minors = 5;
    if (m > h) {
        minors = 10;
        m /= 2;
    }
    int y = f.plot.bottom;
    bool labelled = false;
    // A bounded count: a huge range over a tiny step would otherwise loop for ages.
    for (int k = 1; k < 100000; ++k) {
        const double v = step * k;
        if (!(f.topIntensity > v)) break;
        if (v < f.bottomIntensity) continue;
        const int yv = truncToInt(y0 - (v - f.bottomIntensity + factor) * f.intensityScale);
        if (yv < f.plot.top || yv > f.plot.bottom) continue;
        y = yv;
        labelled = true;
        dc.line({f.plot.left, y}, {f.plot.left - h / 3, y});
        for (int j = 0, ym = y; j < minors && ym <= f.plot.bottom && m > 0; ++j, ym += m)
            dc.line({f.plot.left, ym}, {f.plot.left - h / 4, ym});
        dc.textOut({f.plot.left - h / 3, y - h / 2}, intensityLabel(v));
    }
    if (!labelled) y = f.plot.bottom;
    for (int j = 0, ym = y; j < minors && ym >= f.plot.top && m > 0; ++j, ym -= m)
        dc.line({f.plot.left, ym}, {f.plot.left - h / 4, ym});
    drawIntensityTitle(dc, f, settings);
}

void drawRelativeIntensityAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    const int offset = f.stackOffset;
    const int y0 = f.plot.bottom - offset;
    dc.setTextColor(settings.AxisFontColor);
    dc.setFont(fontOf(settings.AxisFont));
    dc.setTextAlign(platform::HAlign::Right, platform::VAlign::Top);
    const platform::Size ext = dc.textExtent("i");
    const int w = ext.cx, h = ext.cy;
    const double r = f.fullTopIntensity > 0 ? f.topIntensity * 10 / f.fullTopIntensity : 0;
    const RelativeAxisRule rule = relativeAxisRule(r);
    const int dy = rule.intervals > 0 ? truncToInt((y0 - f.plot.top) / rule.intervals) : 0;
    if (dy > 0) {
        const int half = dy / 2;
        int value = 0;
        int y = y0;
        for (int count = 0; count < 111; ++count) {
            dc.line({f.plot.left, y}, {f.plot.left - w, y});
            if (rule.labelStep) dc.textOut({f.plot.left - w, y - h / 2}, std::to_string(value));
            if (y - half < f.plot.top) break;
            dc.line({f.plot.left, y - half}, {f.plot.left - w, y - half});
            if (f.plot.bottom - f.plot.top < 10 * h) {
                y -= dy;
                value += rule.labelStep;
                dc.line({f.plot.left, y - half}, {f.plot.left - w, y - half});
            }
            if (f.plot.bottom - f.plot.top < 5 * h) {
                y -= 3 * dy;
                value += 3 * rule.labelStep;
            }
            y -= dy;
            value += rule.labelStep;
            if (y < f.plot.top) break;
            if (h > dy) {
                y -= dy;
                value += rule.labelStep;
            }
        }
    }
    drawIntensityTitle(dc, f, settings);
}

void drawTimeAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    const MS_FILE* r = f.reader;
    if (!r) return;
    dc.setPen(axisPen(dc, dc.isPrinting(), settings));
    dc.setFont(fontOf(settings.AxisFont));
    dc.setTextColor(settings.AxisFontColor);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    const int h = dc.textExtent("20.00").cy;
    const double tEnd = timeAt(r, f.lastScan - 1) / 60000.0;
    const double tStart = timeAt(r, f.firstScan) / 60000.0;
    // A run whose shown scans share one time has no time axis to mark.
    if (tEnd > tStart) {
        const double ppm = (f.plot.right - f.plot.left) / (tEnd - tStart);
        // Labels never run into one another, and each reads its own time.
        const double interval = readableTimeInterval(
            timeAxisInterval(h, ppm), tStart, tEnd, ppm, settings.NoSecondsRT, settings.DecimalPlaces,
            [&dc](const std::string& t) { return dc.textExtent(t).cx; }, dc.textExtent("0").cx);
        const double t0 = std::floor(tStart);
        const double spacing = ((t0 + 2 * interval) - (t0 + interval)) * ppm / 10;
        for (int k = 0; k < 100000; ++k) {
            const double t = k * interval;
            if (!(tEnd > t)) break;
            const int x = truncToInt((t - tStart) * ppm + f.plot.left);
            for (int j = 0; j < 10; ++j) {
                const int xm = truncToInt(x + j * spacing);
                if (xm < f.plot.left) continue;
                if (xm > f.plot.right) break;
                dc.line({xm, f.plot.bottom}, {xm, f.plot.bottom + h / 4});
            }
            if (x >= f.plot.left && x <= f.plot.right) {
                dc.line({x, f.plot.bottom}, {x, f.plot.bottom + h / 4 + 3});
                dc.textOut({x, f.plot.bottom + h / 4 + 1},
                           timeAxisLabel(t, interval, settings.NoSecondsRT, settings.DecimalPlaces));
            }
        }
    }
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.setTextColor(settings.HeaderFontColor);
    const platform::Size e = dc.textExtent("Time : ");
    const int xTitle = std::max(f.originX, f.plot.left - e.cx);
    dc.textOut({xTitle, f.plot.bottom - e.cy + 5}, "Time");
    dc.textOut({xTitle, f.plot.bottom + 5}, "(min)");
    drawTitleBlock(dc, f, settings);
}

void drawScanAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    dc.setFont(fontOf(settings.AxisFont));
    dc.setTextColor(settings.AxisFontColor);
    const int hh = dc.textExtent("1000").cy / 2;
    const int n = f.lastScan - f.firstScan;
    const int step = readableScanStep(scanAxisStep(n), f.firstScan, f.lastScan, f.scanScale,
                                      [&dc](const std::string& t) { return dc.textExtent(t).cx; },
                                      dc.textExtent("0").cx);
    const int minor = step / 10;
    const int rem = ((f.firstScan % step) + step) % step;
    const int gap = step - rem;
    if (gap > 1)
        for (int k = 1; k < gap; k += minor) {
            const int x = truncToInt(f.plot.left + k * static_cast<double>(f.scanScale));
            dc.line({x, f.plot.bottom}, {x, f.plot.bottom + hh / 2});
        }
    for (int label = f.firstScan - rem + step; label <= f.lastScan; label += step) {
        const int x = truncToInt(f.plot.left + (label - f.firstScan - 1) * static_cast<double>(f.scanScale));
        dc.line({x, f.plot.bottom}, {x, f.plot.bottom + hh});
        dc.textOut({x, f.plot.bottom + hh - 4}, std::to_string(label));
        for (int j = 1; j * minor < step; ++j) {
            const int xm = truncToInt(f.plot.left + (label + j * minor - f.firstScan - 1) * static_cast<double>(f.scanScale));
            if (xm > f.plot.right) break;
            dc.line({xm, f.plot.bottom}, {xm, f.plot.bottom + hh / 2});
        }
    }
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.setTextColor(settings.HeaderFontColor);
    dc.textOut({std::max(f.originX, f.plot.left - dc.textExtent("Scan No ").cx), f.plot.bottom}, "Scan No");
    drawTitleBlock(dc, f, settings);
}

}  // namespace

void drawIntensityAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    if (settings.AbsoluteIntensities)
        drawAbsoluteIntensityAxis(dc, f, settings);
    else
        drawRelativeIntensityAxis(dc, f, settings);
}

void drawRunAxis(platform::Canvas& dc, const AxisFrame& f, const ChromGlobalStructure& settings) {
    // A run that states no retention times is known by its scan numbers alone.
    if (settings.UseScanNumbers || (f.reader && f.reader->TimesMissing()))
        drawScanAxis(dc, f, settings);
    else
        drawTimeAxis(dc, f, settings);
}

}  // namespace chromview
