#include "app/specview/SpectrumPlot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "app/viewparts/AxisSteps.h"
#include "app/viewparts/TextFit.h"
#include "platform/Text.h"

namespace specview {

using platform::BackgroundMode;
using platform::HAlign;
using platform::Point;
using platform::VAlign;

namespace {
constexpr std::int32_t kMassPeak = 16;  // flag bit of a peak whose position is an m/z
constexpr int kTitleGap = 3;            // pixels between an axis title and the labels beside it

// More points than whole masses between the first and the last: a sampled profile, not a list of
// centroided peaks (the rule the averaging uses to tell them apart).
bool isSampledProfile(std::span<const MS_PEAK> peaks) {
    if (peaks.size() < 2) return false;
    float lo = peaks.front().Mass, hi = lo;
    for (const MS_PEAK& p : peaks) {
        lo = std::min(lo, p.Mass);
        hi = std::max(hi, p.Mass);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    return static_cast<double>(peaks.size()) > std::floor(hi) - std::floor(lo) + 1;
}

bool overlaps(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

int truncPixel(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 1.0e9;
    if (v > kLimit) return static_cast<int>(kLimit);
    if (v < -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(v);
}

double majorMassStep(double W) {
    static constexpr struct {
        double below, step;
    } kSteps[] = {{2, 0.1},   {11, 1},     {21, 2},      {51, 5},       {110, 10},    {210, 20},
                  {510, 50},  {1010, 100}, {4010, 500},  {10010, 1000}, {50010, 5000}};
    for (const auto& s : kSteps)
        if (W < s.below) return s.step;
    return 10000;
}

int relativeAxisStep(int H, int hi) {
    if (H >= 10 * hi) return 1;
    if (H >= 5 * hi) return 2;
    return 5;
}

double absoluteLabelStep(double M, double n) {
    double s = 0.000001;
    if (M > 0.000001) {
        do {
            if (s * n > M) break;
            s *= 10;
        } while (M > s);
        // A pane too short for its decade would get no label at all: the next lower one has one.
        if (s >= M) s /= 10;
    }
    return viewparts::finerStepForALoneLabel(s, n, M);
}

std::vector<bool> axisLabelsToWrite(const std::vector<int>& centres, int height) {
    std::vector<bool> keep(centres.size(), false);
    if (centres.empty()) return keep;
    const std::size_t last = centres.size() - 1;
    auto apart = [height](int a, int b) { return std::abs(static_cast<long long>(a) - b) > height; };
    keep[last] = true;
    // Two ends that would meet leave the far one, the top of the scale, alone.
    if (last == 0 || !apart(centres[0], centres[last])) return keep;
    keep[0] = true;
    std::size_t previous = 0;
    for (std::size_t i = 1; i < last; ++i)
        if (apart(centres[i], centres[previous]) && apart(centres[i], centres[last])) {
            keep[i] = true;
            previous = i;
        }
    return keep;
}

std::string abbreviateLabel(std::string_view label) {
    // Only whole numbers shorten: the zeros of "0.0001" are no thousands.
    std::string text(label);
    const std::size_t digits = text.find_first_not_of(' ');
    if (digits == std::string::npos || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return text;
    std::size_t zeros = 0;
    while (zeros + 1 < text.size() - digits && text[text.size() - 1 - zeros] == '0') ++zeros;
    static constexpr char kUnits[] = {'K', 'M', 'G'};
    const std::size_t groups = std::min<std::size_t>(zeros / 3, 3);
    if (groups == 0) return text;
    text.resize(text.size() - groups * 3);
    text += kUnits[groups - 1];
    return text;
}

namespace {

// Breaks `text` at its blanks into rows of `room`; a lone ":" or "=" stays with the word before it,
// and a range ("509 to 560") stays whole.
std::vector<std::string> wrapAtBlanks(const std::string& text, int room,
                                      const std::function<int(const std::string&)>& width) {
    if (width(text) <= room) return {text};
    std::vector<std::string> words;
    bool joinNext = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!words.empty() && (joinNext || word == ":" || word == "=" || word == "to")) {
            joinNext = word == "to";
            words.back() += " " + word;
        } else {
            words.push_back(std::move(word));
        }
    }
    std::vector<std::string> rows;
    for (std::string& word : words) {
        if (!rows.empty() && width(rows.back() + " " + word) <= room)
            rows.back() += " " + word;
        else
            rows.push_back(std::move(word));
    }
    return rows;
}

}  // namespace

std::vector<std::string> fitHeaderLine(const HeaderLine& line, int room,
                                       const std::function<int(const std::string&)>& width) {
    const std::string whole = line.note.empty() ? line.text : line.text + "    " + line.note;
    if (width(whole) <= room) return {whole};
    std::vector<std::string> rows;
    std::string text = line.text;
    if (!line.fields) {
        viewparts::cutToWidth(text, room, width);
        rows.push_back(std::move(text));
    } else {
        // Fields ("TIC : 29609844.00") are parted by runs of three or more blanks.
        for (std::size_t gap; width(text) > room && (gap = text.rfind("   ")) != std::string::npos;) {
            while (gap > 0 && text[gap - 1] == ' ') --gap;
            text.resize(gap);
        }
        for (std::string& row : wrapAtBlanks(text, room, width)) rows.push_back(std::move(row));
    }
    if (!line.note.empty())
        for (std::string& row : wrapAtBlanks(line.note, room, width)) rows.push_back(std::move(row));
    if (rows.empty()) rows.emplace_back();  // a line of blanks
    return rows;
}

std::string massAxisLabel(double mass, double step) {
    // The first tick of a range reaching below zero is trunc(-0.06) x step: a negative zero, which
    // printf writes "-0".
    if (mass == 0) mass = 0;
    return platform::cformat(step < 1 ? "%.1f" : "%.0f", mass);
}

std::string massLabelText(float mass, int decimalPlaces) {
    if (decimalPlaces < 0 || decimalPlaces > 6) return {};
    return platform::floatFixed(mass, decimalPlaces);
}

void SpectrumPlot::bind(platform::Canvas& dc, const SpectrumScene& scene, const SpectrumPropertiesData& props,
                        const SpecGlobalStructure& settings) {
    m_dc = &dc;
    m_scene = &scene;
    m_props = &props;
    m_settings = &settings;
    m_lower = scene.lowerMass;
    m_upper = scene.upperMass;
}

void SpectrumPlot::Draw(platform::Canvas& dc, const SpectrumScene& scene, const SpectrumPropertiesData& props,
                        const SpecGlobalStructure& settings) {
    bind(dc, scene, props, settings);
    labels.clear();
    dc.setBrush(platform::Brush{});
    ComputeLayout();
    DrawHeaderLines();
    DrawSpectrum();
}

void SpectrumPlot::ComputeLayout() {
    auto& dc = *m_dc;
    if (!printing) {
        const platform::Rect client = dc.pageRect();
        plotRight = client.right - 10;
        // A note wrapped to a row of its own needs that row: the rows depend on the room left of
        // the frame, which depends on the frame's height, so the layout is made again until the
        // rows it leaves room for are enough (they only grow, so this ends).
        int rows = static_cast<int>(headerLineTexts().size());
        layOutFrameEdges(client, rows);
        for (int pass = 0; pass < 4; ++pass) {
            const int wanted = static_cast<int>(headerLineTexts().size()) + extraHeaderRows(plotRight - plotLeft);
            if (wanted <= rows) break;
            rows = wanted;
            layOutFrameEdges(client, rows);
        }
    }
    DrawFrame();
}

void SpectrumPlot::layOutFrameEdges(const platform::Rect& client, int rows) {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    // The header rows stand above the frame inside the window, and the top label of the intensity
    // axis, centred on the frame's top edge, is not cut either.
    dc.setFont(SpecGlobalStructure::canvasFont(g.labelFont));
    const int lineHeight = dc.textExtent("NAME : ").cy;
    const int n = rows + (g.showFormula ? 1 : 0);
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    const int axisLabelHalf = (dc.textExtent("100").cy + 1) / 2;
    plotTop = client.top + std::max(lineHeight * n, axisLabelHalf);
    dc.setFont(SpecGlobalStructure::canvasFont(g.peakFont));
    plotBottom = client.bottom - dc.textExtent("10").cy - 5;
    // Left of the frame: the ticks, the widest intensity label, and beyond it a column for the
    // turned intensity title with the mass title below the frame, so no title covers a label.
    int tick = 0;
    const int widest = widestLabel(intensityAxisLabels(absoluteIntensities, tick));
    const int massTitle = dc.textExtent(m_scene->massLabel).cx;
    dc.setFont(SpecGlobalStructure::canvasFont(g.labelFontVertical));
    const int intensityTitle = dc.textExtent(m_scene->intensityLabel).cy;
    plotLeft = client.left + kTitleGap + std::max(massTitle, intensityTitle) + kTitleGap + widest + tick;
}

void SpectrumPlot::setAxisPen() {
    const int width = platform::leadingInt(m_settings->axisLineThickness) * (printing ? 4 : 1);
    m_dc->setPen({platform::PenStyle::Solid, width, m_settings->axisLineColor});
}

void SpectrumPlot::setPeakPen() {
    const int width = platform::leadingInt(m_settings->lineThickness) * (printing ? 4 : 1);
    m_dc->setPen({platform::PenStyle::Solid, width, m_settings->peakColor});
}

void SpectrumPlot::DrawFrame() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    dc.setBackgroundMode(BackgroundMode::Transparent);
    setAxisPen();
    dc.setTextColor(g.axisFontColor);
    dc.rectangle({plotLeft, plotTop, plotRight + 1, plotBottom + 1});
    if (absoluteIntensities)
        DrawAbsoluteIntensityAxis();
    else
        DrawRelativeIntensityAxis();
    // The mass title stands below the intensity title's column, clear of the first mass label.
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    dc.setTextColor(g.labelColor);
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    dc.textOut({m_labelsLeft - kTitleGap, plotBottom + 2}, m_scene->massLabel);
}

std::vector<SpectrumPlot::AxisLabel> SpectrumPlot::intensityAxisLabels(bool absolute, int& tick) {
    auto& dc = *m_dc;
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings->axisFont));
    const int H = plotBottom - plotTop;
    std::vector<AxisLabel> all;
    int height = 0;
    if (!absolute) {
        const platform::Size ei = dc.textExtent("i");
        tick = ei.cx;
        height = ei.cy;
        const float f = static_cast<float>(H) / 10.0f;
        const int k = relativeAxisStep(H, ei.cy);
        for (int e = 0; e <= 10; e += k) all.push_back({plotBottom - truncPixel(e * f), std::to_string(e * 10)});
    } else {
        const platform::Size eK = dc.textExtent("100K");
        tick = eK.cy / 3;
        height = eK.cy;
        const double M = m_scene->basePeakAbundance;
        if (M > 0 && std::isfinite(M) && eK.cy > 0) {
            const double scale = H / M;
            const double s = absoluteLabelStep(M, static_cast<double>(H) / (2.0 * eK.cy));
            for (double v = s; v < M; v += s) {
                const int y = truncPixel(plotBottom - (v + 0.0000001) * scale);
                if (y >= plotTop && y <= plotBottom)
                    all.push_back({y, abbreviateLabel(platform::cformat("%4.12g", v))});
            }
        }
    }
    std::vector<int> centres;
    for (const AxisLabel& l : all) centres.push_back(l.y);
    const std::vector<bool> keep = axisLabelsToWrite(centres, height);
    std::vector<AxisLabel> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i]) out.push_back(std::move(all[i]));
    return out;
}

int SpectrumPlot::widestLabel(const std::vector<AxisLabel>& labels) {
    m_dc->setFont(SpecGlobalStructure::canvasFont(m_settings->axisFont));
    int widest = 0;
    for (const AxisLabel& l : labels) widest = std::max(widest, m_dc->textExtent(l.text).cx);
    return widest;
}

void SpectrumPlot::drawAxisTitles(const std::vector<AxisLabel>& written, int tick) {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const int H = plotBottom - plotTop;
    m_labelsLeft = plotLeft - tick - widestLabel(written);
    // The turned title reads upwards; its top faces left, so it stands left of the labels.
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    dc.setTextColor(g.labelColor);
    dc.setFont(SpecGlobalStructure::canvasFont(g.labelFontVertical));
    const std::string& title = dc.textExtent(m_scene->intensityLabel).cx > H ? m_scene->intensityLabelShort
                                                                             : m_scene->intensityLabel;
    dc.textOut({m_labelsLeft - kTitleGap - dc.textExtent(m_scene->intensityLabel).cy, plotBottom - H / 2}, title);
}

void SpectrumPlot::DrawRelativeIntensityAxis() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const int H = plotBottom - plotTop;
    const float f = static_cast<float>(H) / 10.0f;
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    const platform::Size ei = dc.textExtent("i");
    dc.setTextColor(g.axisFontColor);
    const int k = relativeAxisStep(H, ei.cy);
    for (int e = 0; e <= 10; e += k) {
        const int y = plotBottom - truncPixel(e * f);
        dc.line({plotLeft, y}, {plotLeft - ei.cx, y});
        if (e < 10) {
            const int ym = truncPixel(y - f / 2);
            dc.line({plotLeft, ym}, {plotLeft - ei.cx + 1, ym});
        }
    }
    int tick = 0;
    const std::vector<AxisLabel> written = intensityAxisLabels(false, tick);
    for (const AxisLabel& l : written) dc.textOut({plotLeft - tick, l.y - ei.cy / 2}, l.text);
    drawAxisTitles(written, tick);
}

void SpectrumPlot::DrawAbsoluteIntensityAxis() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const int H = plotBottom - plotTop;
    const double M = m_scene->basePeakAbundance;
    dc.setTextColor(g.axisFontColor);
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    const platform::Size eK = dc.textExtent("100K");
    // Without a positive, finite largest value there is no scale to label.
    if (M > 0 && std::isfinite(M) && eK.cy > 0) {
        yScale = static_cast<float>(H / M);
        const double n = static_cast<double>(H) / (2.0 * eK.cy);
        const double s = absoluteLabelStep(M, n);
        int t = truncPixel((s + 0.0000001) * yScale / 5);
        int minorCount = 5;
        if (t > eK.cy) {
            t /= 2;
            minorCount = 10;
        }
        int y = plotBottom;
        for (double v = s; v < M; v += s) {
            y = truncPixel(plotBottom - (v + 0.0000001) * yScale);
            if (y >= plotTop && y <= plotBottom) {
                dc.line({plotLeft, y}, {plotLeft - eK.cy / 3, y});
                for (int m = 0, a = y; m < minorCount && a <= plotBottom; ++m, a += t)
                    dc.line({plotLeft, a}, {plotLeft - eK.cy / 4, a});
            }
        }
        for (int m = 0, a = y; m < minorCount && a >= plotTop; ++m, a -= t)
            dc.line({plotLeft, a}, {plotLeft - eK.cy / 4, a});
    } else {
        yScale = 0;
    }
    int tick = 0;
    const std::vector<AxisLabel> written = intensityAxisLabels(true, tick);
    dc.setTextColor(g.axisFontColor);
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    for (const AxisLabel& l : written) dc.textOut({plotLeft - tick, l.y - eK.cy / 2}, l.text);
    drawAxisTitles(written, tick);
}

void SpectrumPlot::DrawMassAxis(int o, float xs, double W) {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const double lo = std::trunc(static_cast<double>(m_lower));
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    setAxisPen();
    dc.setFont(SpecGlobalStructure::canvasFont(g.axisFont));
    dc.setTextColor(g.axisFontColor);
    const platform::Size e10 = dc.textExtent("10");
    if (m_props->highMassEnabled) dc.textOut({plotRight, plotTop - e10.cy}, "  <");
    if (m_props->lowMassEnabled) dc.textOut({plotLeft, plotBottom}, ">");
    if (!std::isfinite(W) || !std::isfinite(lo) || !std::isfinite(m_upper)) return;

    const double S = majorMassStep(W);
    const double s = S / 10;
    // x of a mass; the absorbance axis runs from high to low like its trace.
    auto xAt = [&](double m) {
        const int x = truncPixel(m * xs + o);
        return reversed ? plotLeft + plotRight - x : x;
    };
    const double end = static_cast<double>(m_upper) + 10;
    // A sensible range has a few dozen steps; a range read from a broken file is cut short.
    constexpr int kMaxSteps = 1000;
    int steps = 0;
    for (double v = std::trunc(std::trunc(lo / S) * S); v < end && steps < kMaxSteps; v += S, ++steps) {
        double offset = 0;
        for (int j = 0; (j + 1) * s < S * (1 - 1e-9); ++j, offset += s) {
            const int x = xAt(v + offset);
            if (x < plotLeft || x > plotRight) {
                if (!reversed && x > plotRight) break;
                continue;
            }
            dc.line({x, plotBottom}, {x, plotBottom + e10.cy / 3});
        }
        // Right of the frame a window still has room for a step's label; a page ends there.
        const int x = xAt(v);
        if (x >= plotLeft && ((!reversed && !printing) || x <= plotRight)) {
            dc.line({x, plotBottom}, {x, plotBottom + e10.cy / 2});
            dc.textOut({x, plotBottom + e10.cy / 3}, massAxisLabel(v, S));
        }
        if (v + S == v) break;  // a step lost in the size of the masses would never end
    }
}

std::vector<HeaderLine> SpectrumPlot::headerLineTexts() const {
    const auto& g = *m_settings;
    const auto& sc = *m_scene;
    std::vector<HeaderLine> lines;
    if (!g.showName && !g.showFile) return lines;
    if (g.showMiscInfo && !sc.miscInfo.empty()) lines.push_back({"Misc Info: " + sc.miscInfo, false, ""});
    if (g.showName) {
        HeaderLine scan{"", true, ""};
        // A scan without its peaks, or an average of none, has no total and no base peak to show:
        // the line says why instead. A scan whose run states no time for it shows none.
        const std::string values = platform::cformat("   TIC : %.2f   BP = %.2f", sc.scanTotalIntensity,
                                                     sc.basePeakAbundance);
        if (sc.averaged) {
            scan.text = platform::cformat("Averaged Scan : %u to %u", sc.averageFirstScan, sc.averageLastScan);
            if (!sc.averagedNone) scan.text += values;
        } else {
            scan.text = platform::cformat("Scan No : %d", sc.currentScan);
            // hundredths of a second: 59.07 s is "59.07", not "59.7"
            if (!sc.timeMissing)
                scan.text += platform::cformat("      Ret Time : %d:%d.%02d", sc.retentionMinutes, sc.retentionSeconds,
                                               sc.retentionHundredths);
            if (sc.peaksNote.empty()) scan.text += values;
        }
        // What the scans lack is never left out for want of room, nor what is subtracted.
        scan.note = sc.peaksNote;
        const auto addNote = [&](const std::string& note) { scan.note += (scan.note.empty() ? "" : "    ") + note; };
        // A range background is named by its range, as an average is.
        if (sc.hasBackground && sc.subtractedAverage)
            addNote(platform::cformat("Subtracted Scan : %u to %u", sc.subtractedFirstScan, sc.subtractedLastScan) +
                    (sc.subtractedLeftOut.empty() ? "" : ", " + sc.subtractedLeftOut));
        else if (sc.hasBackground)
            addNote(platform::cformat("Subtracted Scan : %d", sc.subtractedScan));
        lines.push_back(std::move(scan));
        lines.push_back({"Run Title: " + sc.runTitle, false, ""});
    }
    if (g.showFile) lines.push_back({"Run Name: " + sc.fullPath, false, ""});
    return lines;
}

std::vector<std::vector<std::string>> SpectrumPlot::headerRows(int room) {
    auto& dc = *m_dc;
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings->labelFont));
    std::vector<std::vector<std::string>> rows;
    for (const HeaderLine& line : headerLineTexts())
        rows.push_back(fitHeaderLine(line, room, [&dc](const std::string& t) { return dc.textExtent(t).cx; }));
    return rows;
}

int SpectrumPlot::extraHeaderRows(int room) {
    int extra = 0;
    for (const auto& line : headerRows(room)) extra += static_cast<int>(line.size()) - 1;
    return extra;
}

void SpectrumPlot::DrawHeaderLines() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    headerLines.clear();  // the lines of this drawing only
    const std::vector<std::vector<std::string>> lines = headerRows(plotRight - plotLeft);
    if (lines.empty()) return;
    dc.setTextColor(g.labelColor);
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    const int h = dc.textExtent("NAME : ").cy;
    // The lines go upwards from the frame; the rows of a wrapped line read downwards. A word wider
    // than a narrow frame ends at its right edge, reaching left as far as the window's edge.
    const int room = plotRight - plotLeft;
    const int windowLeft = dc.pageRect().left;
    int d = h;
    for (const auto& rows : lines) {
        d += h * static_cast<int>(rows.size() - 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int w = dc.textExtent(rows[i]).cx;
            const int x = w > room ? std::max(windowLeft, std::min(plotLeft, plotRight - w)) : plotLeft;
            dc.textOut({x, plotTop - d + h * static_cast<int>(i)}, rows[i]);
            headerLines.push_back(rows[i]);
        }
        d += h;
    }
}

void SpectrumPlot::EnsurePointBuffers(std::size_t peakCount) {
    // The entry after the last peak is the sentinel, so the arrays hold at least one more.
    if (peakX.size() < peakCount + 1) {
        peakX.assign(peakCount + 100, 0);
        peakY.assign(peakCount + 100, 0);
    }
}

int SpectrumPlot::xOf(double m) const {
    const int x = truncPixel(m * static_cast<double>(xScale) + xOrigin);
    return reversed ? plotLeft + plotRight - x : x;
}

double SpectrumPlot::massAt(int x) const {
    if (xScale == 0) return 0;
    if (reversed) x = plotLeft + plotRight - x;
    return (x - xOrigin) / static_cast<double>(xScale);
}

void SpectrumPlot::DrawSpectrum() {
    const auto& sc = *m_scene;
    reversed = false;
    const double W = static_cast<double>(m_upper) - m_lower;
    // An empty or inverted range, or a zero base peak, has no scale: frame and axes only.
    if (sc.peaks.empty() || sc.basePeakAbundance == 0 || !std::isfinite(sc.basePeakAbundance) || !(W > 0) ||
        !std::isfinite(W))
        return;
    double A = 0.0001;
    for (const MS_PEAK& p : sc.peaks)
        if (inDisplayRange(p.Mass) && p.Abundance > A) A = p.Abundance;
    yScale = static_cast<float>((plotBottom - plotTop) / A);
    EnsurePointBuffers(sc.peaks.size());
    if (sc.spectrumKind == 2)
        DrawAbsorbanceTrace();
    else if (sc.spectrumKind != 0)
        DrawProfileTrace();
    else
        DrawCentroidPeaks();
}

void SpectrumPlot::DrawCentroidPeaks() {
    auto& dc = *m_dc;
    const auto& sc = *m_scene;
    const auto& props = *m_props;
    const std::size_t n = sc.peaks.size();
    EnsurePointBuffers(n);
    const double W = static_cast<double>(m_upper) - m_lower;
    // About a tenth of the range is left free on the right, but not beyond an upper limit the user
    // fixed: the spectrum goes on there, and the range shown is the range chosen.
    xScale = static_cast<float>((plotRight - plotLeft) / (props.highMassEnabled ? W : W + std::trunc(W / 10)));
    xOrigin = plotLeft - truncPixel(static_cast<double>(m_lower) * xScale);
    setPeakPen();
    std::size_t withoutMass = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const MS_PEAK& p = sc.peaks[i];
        if (inDisplayRange(p.Mass)) {
            peakX[i] = truncPixel(static_cast<double>(p.Mass) * xScale + xOrigin);
            peakY[i] = std::max(plotTop, truncPixel(plotBottom - yScale * p.Abundance));
            dc.line({peakX[i], plotBottom}, {peakX[i], peakY[i]});
        } else {
            peakX[i] = peakY[i] = 0;
        }
        if ((p.Flags & kMassPeak) == 0) ++withoutMass;
    }
    const float savedLower = m_lower, savedUpper = m_upper;
    if (withoutMass == n) {
        // Time data: the axis counts peaks instead of masses for the rest of this drawing.
        m_lower = 1.0f;
        m_upper = static_cast<float>(n + 10);
        dc.textOut({plotRight - 90, plotBottom - 40}, "Time Data");
        dc.textOut({plotRight - 120, plotBottom - 20}, "Peak No's not m/z");
    }
    if (props.expansion1Enabled) {
        const int start = platform::leadingInt(props.expansion1Mass);
        peakX[n] = truncPixel(start * static_cast<double>(xScale) + xOrigin);
        DrawExpansion(start, platform::leadingInt(props.expansion1Factor));
    }
    if (props.expansion2Enabled) {
        const int start = platform::leadingInt(props.expansion2Mass);
        peakX[n] = truncPixel(start * static_cast<double>(xScale) + xOrigin);
        DrawExpansion(start, platform::leadingInt(props.expansion2Factor));
    }
    peakX[n] = plotRight;
    peakY[n] = plotBottom;
    if (m_settings->labelPeaks || props.labelPeaks) {
        // A profile stored as points (an mzXML scan says nothing of its kind) is labelled as the
        // profile it is: once at each peak's apex, however far it is zoomed.
        m_sampled = withoutMass < n && isSampledProfile(sc.peaks);
        if (m_sampled)
            LabelProfilePeaks();
        else
            LabelCentroidPeaks();
        m_sampled = false;
    }
    DrawMassAxis(xOrigin, xScale, static_cast<double>(m_upper) - m_lower);
    m_lower = savedLower;
    m_upper = savedUpper;
}

void SpectrumPlot::DrawProfileTrace() {
    const double W = static_cast<double>(m_upper) - m_lower;
    reversed = false;
    // An upper limit the user fixed stands at the frame's right edge.
    xScale = static_cast<float>((plotRight - plotLeft) / (m_props->highMassEnabled ? W : W + 1));
    xOrigin = plotLeft - truncPixel(static_cast<double>(m_lower) * xScale);
    drawTrace();
}

void SpectrumPlot::DrawAbsorbanceTrace() {
    const double W = static_cast<double>(m_upper) - m_lower;
    reversed = true;
    // The document widened the range by 5 on each side; a range no wider than that has no margin.
    if (W > 10) {
        xScale = static_cast<float>((plotRight - plotLeft) / (W - 10));
        xOrigin = plotLeft - truncPixel((m_lower + 5.0) * static_cast<double>(xScale));
    } else {
        xScale = static_cast<float>((plotRight - plotLeft) / W);
        xOrigin = plotLeft - truncPixel(static_cast<double>(m_lower) * xScale);
    }
    drawTrace();
}

void SpectrumPlot::drawTrace() {
    auto& dc = *m_dc;
    const auto& sc = *m_scene;
    const auto& props = *m_props;
    const std::size_t n = sc.peaks.size();
    EnsurePointBuffers(n);
    const double W = static_cast<double>(m_upper) - m_lower;
    const int b = plotBottom - truncPixel(traceOffset * static_cast<double>(yScale));
    const bool expand = props.expansion1Enabled != 0;
    const int E = platform::leadingInt(props.expansion1Mass);
    const double g = platform::leadingInt(props.expansion1Factor) * static_cast<double>(yScale);

    setPeakPen();
    std::vector<Point> trace;
    for (std::size_t i = 0; i < n; ++i) {
        const MS_PEAK& p = sc.peaks[i];
        if (!inDisplayRange(p.Mass)) {
            peakX[i] = peakY[i] = 0;
            continue;
        }
        const int x = xOf(p.Mass);
        const double f = expand && p.Mass >= static_cast<float>(E) ? g : yScale;
        const double v = b - f * p.Abundance;
        int y;
        if (v < plotTop - 1) {
            y = plotTop;
            dc.textOut({x, plotTop - 3}, "^");
        } else if (v >= plotBottom) {
            y = plotBottom;
        } else {
            y = std::max(plotTop, truncPixel(v));  // rounding never lifts the tallest point over the frame
        }
        peakX[i] = x;
        peakY[i] = y;
        trace.push_back({x, y});
    }
    if (!trace.empty()) dc.polyline(trace);
    if (expand) {
        peakX[n] = xOf(E);
        DrawExpansion(E, platform::leadingInt(props.expansion1Factor));
    }
    peakX[n] = plotRight;
    peakY[n] = plotBottom;
    DrawMassAxis(xOrigin, xScale, W);
    if (m_settings->labelPeaks || props.labelPeaks) LabelProfilePeaks();
}

void SpectrumPlot::DrawExpansion(int startMass, int factor) {
    auto& dc = *m_dc;
    const auto& sc = *m_scene;
    const std::size_t n = sc.peaks.size();
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings->labelFont));
    if (factor < 2) return;
    const int x = peakX[n];
    dc.setTextColor(platform::rgb(255, 0, 0));
    dc.textOut({x, plotTop}, ">X " + std::to_string(factor));
    dc.textOut({x - 2, plotTop - 2}, "-");
    dc.setTextColor(m_settings->peakColor);
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    if (sc.spectrumKind == 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const MS_PEAK& p = sc.peaks[i];
            if (!inDisplayRange(p.Mass) || !(p.Mass > static_cast<float>(startMass))) continue;
            const int h = truncPixel(factor * p.Abundance * yScale);
            peakY[i] = plotBottom - h;
            if (h > plotBottom - plotTop) {
                peakY[i] = plotTop;
                dc.textOut({peakX[i] + 1, plotTop - 3}, "^");
            }
            dc.line({peakX[i], plotBottom}, {peakX[i], peakY[i]});
        }
    }
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    dc.setTextColor(m_settings->labelColor);
}

void SpectrumPlot::beginLabels(int& w, int& h) {
    auto& dc = *m_dc;
    dc.setTextAlign(HAlign::Center, VAlign::Bottom);
    dc.setFont(SpecGlobalStructure::canvasFont(m_settings->peakFont));
    dc.setBackgroundMode(BackgroundMode::Transparent);
    dc.setTextColor(m_settings->peakFontColor);
    const platform::Size e = dc.textExtent(massLabelText(m_scene->peaks[0].Mass, m_settings->decimalPlaces));
    w = e.cx;
    h = e.cy;
    collectLineTops();
}

void SpectrumPlot::collectLineTops() {
    // The top of what the spectrum drew in each pixel column: a stick's top, or the profile's
    // polyline between its points (also between the sticks of a profile drawn as sticks, whose
    // tops outline it).
    const auto& sc = *m_scene;
    const std::size_t n = sc.peaks.size();
    const bool polyline = sc.spectrumKind != 0 || m_sampled;
    m_topsLeft = plotLeft - 1;
    m_tops.assign(static_cast<std::size_t>(std::max(0, plotRight - plotLeft + 3)), INT_MAX);
    auto mark = [&](int x, int y) {
        const long long c = static_cast<long long>(x) - m_topsLeft;
        if (c >= 0 && c < static_cast<long long>(m_tops.size()))
            m_tops[static_cast<std::size_t>(c)] = std::min(m_tops[static_cast<std::size_t>(c)], y);
    };
    std::optional<Point> last;
    for (std::size_t i = 0; i < n; ++i) {
        if (peakX[i] == 0 && peakY[i] == 0) continue;  // not drawn
        const Point p{peakX[i], peakY[i]};
        if (polyline && last && p.x != last->x) {
            const int step = p.x > last->x ? 1 : -1;
            const int from = std::clamp(last->x, m_topsLeft, m_topsLeft + static_cast<int>(m_tops.size()));
            const int to = std::clamp(p.x, m_topsLeft, m_topsLeft + static_cast<int>(m_tops.size()));
            for (int x = from; x != to; x += step) {
                const double t = static_cast<double>(x - last->x) / (p.x - last->x);
                mark(x, truncPixel(last->y + t * (p.y - last->y)));
            }
        }
        mark(p.x, p.y);
        last = p;
    }
}

bool SpectrumPlot::coversALine(const platform::Rect& box, int standsOn) const {
    for (int x = std::max(box.left + 1, m_topsLeft); x < box.right; ++x) {
        const long long c = static_cast<long long>(x) - m_topsLeft;
        if (c >= static_cast<long long>(m_tops.size())) break;
        if (m_tops[static_cast<std::size_t>(c)] < standsOn) return true;
    }
    return false;
}

bool SpectrumPlot::writeLabel(int x, int y, const std::string& text, int w, int h, bool leader, int px, int py) {
    // Centred on x and standing on y, but inside the frame: never over the intensity axis's numbers
    // left of it, nor across its right edge.
    x = std::max(std::min(x, plotRight - 1 - (w + 1) / 2), plotLeft + 1 + (w + 1) / 2);
    const platform::Rect box{x - (w + 1) / 2, y - h, x + (w + 1) / 2, y};
    // A label standing on its point is written only where nothing taller was drawn under it: on the
    // flank of a peak, beside a taller stick or a profile's higher points, it would cross their
    // line, and the peak's apex carries the label.
    if (!leader && coversALine(box, y)) return false;
    // Nor does it cover a label already written, or the room kept for the base peak's label.
    for (const LabelBox& l : labels)
        if (overlaps(l.box, box)) return false;
    if (m_baseLabel && !(px == m_baseLabel->peakX && py == m_baseLabel->peakY && leader == m_baseLabel->leader) &&
        overlaps(m_baseLabel->box, box))
        return false;
    if (leader) m_dc->line({px - 2, py + 1}, {x, py + h});
    m_dc->textOut({x, y}, text);
    labels.push_back({text, box});
    return true;
}

bool SpectrumPlot::labelCentroidPeak(std::size_t i, int& w, int& h) {
    const std::string text = massLabelText(m_scene->peaks[i].Mass, m_settings->decimalPlaces);
    const platform::Size e = m_dc->textExtent(text);
    w = e.cx;
    h = e.cy;
    // A peak near the top has its label down to the left, with a leader.
    if (needsLeader(peakY[i], h)) return writeLabel(peakX[i] - w, peakY[i] + 2 * h, text, w, h, true, peakX[i], peakY[i]);
    return writeLabel(peakX[i], peakY[i], text, w, h, false, peakX[i], peakY[i]);
}

void SpectrumPlot::LabelCentroidPeaks() {
    const auto& sc = *m_scene;
    const std::size_t n = sc.peaks.size();
    if (n == 0) return;
    int w = 0, h = 0;
    beginLabels(w, h);
    auto labelable = [&](std::size_t i) {
        const float m = sc.peaks[i].Mass;
        return !(m > sc.massRange.Upper || m < sc.massRange.Lower) && inDisplayRange(m) && peakX[i] >= plotLeft &&
               peakY[i] <= plotBottom - h / 3;
    };
    // The base peak's label has its room kept from the start: a smaller peak's label gives way.
    m_baseLabel.reset();
    std::optional<std::size_t> base;
    for (std::size_t i = 0; i < n; ++i)
        if (labelable(i) && (!base || sc.peaks[i].Abundance > sc.peaks[*base].Abundance)) base = i;
    if (base) {
        const std::size_t b = *base;
        const platform::Size e = m_dc->textExtent(massLabelText(sc.peaks[b].Mass, m_settings->decimalPlaces));
        const bool leader = needsLeader(peakY[b], e.cy);
        const int x = leader ? peakX[b] - e.cx : peakX[b];
        const int y = leader ? peakY[b] + 2 * e.cy : peakY[b];
        m_baseLabel = BaseLabel{{x - (e.cx + 1) / 2, y - e.cy, x + (e.cx + 1) / 2, y}, peakX[b], peakY[b], leader};
    }
    std::vector<bool> labelled(n, false);

    // First pass, left to right: a label only where it is clear of the previous one.
    int lastX = plotLeft;
    int c = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = sc.peaks[i].Mass;
        if (m > sc.massRange.Upper || m < sc.massRange.Lower || peakY[i] > plotBottom - h / 3) continue;
        if (peakX[i] > lastX + w || peakX[i] < lastX - w) ++c;
        if (w > 0) {
            // A taller peak within one label width wins; the first one outside is still compared.
            for (std::size_t j = i + 1, k = 0; j <= n && k < static_cast<std::size_t>(w); ++j, ++k) {
                if (peakY[j] < peakY[i]) --c;
                if (peakX[j] > peakX[i] + w || peakX[j] < peakX[i] - w) break;
            }
        }
        if (c > 0 && peakX[i] >= plotLeft && labelCentroidPeak(i, w, h)) {
            labelled[i] = true;
            lastX = peakX[i];
        }
        c = 0;
    }

    // Second pass, by falling intensity: every peak whose label fits without covering another.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
        if (!labelled[i] && labelable(i)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sc.peaks[a].Abundance > sc.peaks[b].Abundance; });
    for (std::size_t i : order) labelCentroidPeak(i, w, h);
    m_baseLabel.reset();
    m_dc->setTextAlign(HAlign::Left, VAlign::Top);
}

void SpectrumPlot::LabelProfilePeaks() {
    const auto& sc = *m_scene;
    const std::size_t n = sc.peaks.size();
    if (n == 0) return;
    int w = 0, h = 0;
    beginLabels(w, h);
    // A peak is a point that rises at least a label's height above the higher of the two valleys
    // that part it from taller points (its prominence, over the whole spectrum, so a zoom changes
    // nothing of what a peak is); a point on a flank, or a ripple of the noise or of a top, is none.
    // Below a label's height over the axis nothing is labelled. Each peak gets one label at its
    // apex, the tallest first, where its label fits.
    const std::vector<double> prominence = prominences(sc.peaks);
    const int t = plotBottom - h;
    std::vector<std::size_t> apexes;
    for (std::size_t i = 0; i < n; ++i)
        if (inDisplayRange(sc.peaks[i].Mass) && peakX[i] >= plotLeft && peakY[i] <= t &&
            prominence[i] * yScale >= h)
            apexes.push_back(i);
    std::stable_sort(apexes.begin(), apexes.end(), [&](std::size_t a, std::size_t b) { return peakY[a] < peakY[b]; });
    for (std::size_t i : apexes) {
        const std::string text = massLabelText(sc.peaks[i].Mass, m_settings->decimalPlaces);
        const platform::Size e = m_dc->textExtent(text);
        if (needsLeader(peakY[i], e.cy))
            writeLabel(peakX[i] - e.cx, peakY[i] + 2 * e.cy, text, e.cx, e.cy, true, peakX[i], peakY[i]);
        else
            writeLabel(peakX[i], peakY[i], text, e.cx, e.cy, false, 0, 0);
    }
    m_dc->setTextAlign(HAlign::Left, VAlign::Top);
}

std::vector<double> prominences(std::span<const MS_PEAK> peaks) {
    // The valley on each side of a point: the lowest point between it and the nearest taller one
    // (equal counts as taller on the left, so of a flat top the first point is the peak), or the
    // lowest to the end when none is taller. One pass each way over a stack of ever taller points,
    // each carrying the lowest value between it and the one below it on the stack.
    const std::size_t n = peaks.size();
    constexpr double kNone = std::numeric_limits<double>::infinity();
    auto valleys = [&](bool leftward) {
        std::vector<double> valley(n, kNone);
        std::vector<std::pair<std::size_t, double>> stack;  // point, lowest value since the one below
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = leftward ? k : n - 1 - k;
            const double a = peaks[i].Abundance;
            double lowest = kNone;
            while (!stack.empty()) {
                const double top = peaks[stack.back().first].Abundance;
                if (leftward ? top >= a : top > a) break;
                lowest = std::min({lowest, stack.back().second, top});
                stack.pop_back();
            }
            // A taller point next to it: no dip parts them.
            valley[i] = !stack.empty() && lowest == kNone ? a : lowest;
            stack.push_back({i, lowest});
        }
        return valley;
    };
    const std::vector<double> left = valleys(true), right = valleys(false);
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // The higher of the valleys counts; a side with no points at all does not.
        double key = std::max(left[i] == kNone ? -kNone : left[i], right[i] == kNone ? -kNone : right[i]);
        if (key == -kNone) key = 0;
        out[i] = std::max(0.0, peaks[i].Abundance - key);
    }
    return out;
}

}  // namespace specview
