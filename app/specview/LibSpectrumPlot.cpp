/*
 * Draws one library hit's spectrum onto a canvas in a single pass. OnDraw stores the canvas,
 * document and settings in members that the later steps read, so those steps depend on it having
 * run. LayoutPlot fixes the frame edges first; DrawPeaks then derives the scales from them, fills
 * peakX and peakY, and hands over to the expansions, the labels and the mass axis. The structure
 * and the notes come last because they are placed with the finished scales.
 */
#include "app/specview/LibSpectrumPlot.h"

#include <algorithm>
#include <cmath>

#include "app/specview/SpectrumPlot.h"
#include "app/viewparts/TextFit.h"
#include "platform/Text.h"
#include "spectra/All_Libraries.h"

namespace specview {

using platform::BackgroundMode;
using platform::HAlign;
using platform::VAlign;

namespace {
constexpr std::int32_t kMassPeak = 16;  // flag bit of a peak whose position is an m/z
constexpr int kTitleGap = 3;            // pixels between an axis title and the labels beside it
constexpr const char* kWidestAbundance = "100";

platform::Font fontOf(const LogFont* f) { return SpecGlobalStructure::canvasFont(f); }

// Left of the frame, from the frame outwards: the ticks ("i" wide), the abundance labels, and a
// column holding the turned abundance title with the mass title under it, below the frame's
// corner, where no mass label reaches.
struct AbundanceAxisColumns {
    int tick = 0, labels = 0, titles = 0;
    int inset() const { return kTitleGap + titles + kTitleGap + labels + tick; }
};

// Measures the columns in the fonts they are drawn with. The canvas is left with the vertical
// label font selected, so a caller sets its own font before writing again.
AbundanceAxisColumns abundanceAxisColumns(platform::Canvas& dc, const SpecGlobalStructure& g) {
    AbundanceAxisColumns c;
    dc.setFont(fontOf(g.axisFont));
    c.tick = dc.textExtent("i").cx;
    c.labels = dc.textExtent(kWidestAbundance).cx;
    const int massTitle = dc.textExtent("m/z").cx;
    dc.setFont(fontOf(g.labelFontVertical));
    // The turned title takes up its text height sideways, so its cy is compared with the upright
    // mass title's cx.
    c.titles = std::max(massTitle, dc.textExtent("ABUNDANCE").cy);
    return c;
}
}  // namespace

int abundanceAxisInset(platform::Canvas& dc, const SpecGlobalStructure& settings) {
    return abundanceAxisColumns(dc, settings).inset();
}

double libraryMassStep(double span) {
    if (span >= 1010 && span < 4010) return 200;
    return majorMassStep(span);
}

int LibSpectrumPlot::originMass() const { return m_doc ? truncPixel(m_doc->LowerMass()) : 0; }

// A printed line is four times as wide: a thickness of "2" gives 2 on screen and 8 on paper.
void LibSpectrumPlot::setPen(const std::string& thickness, platform::ColorRef color) {
    const int width = platform::leadingInt(thickness) * (printing ? 4 : 1);
    m_dc->setPen({platform::PenStyle::Solid, width, color});
}

bool LibSpectrumPlot::inRange(float m) const { return m >= m_doc->LowerMass() && m <= m_doc->UpperMass(); }

void LibSpectrumPlot::OnDraw(platform::Canvas& dc, LibSpectrumDoc& doc, const SpecGlobalStructure& settings,
                             const std::vector<std::unique_ptr<TextObject>>& notes) {
    m_dc = &dc;
    m_doc = &doc;
    m_settings = &settings;
    // A drawn hit is named with the current count of hits.
    doc.RetitleForDrawing();
    dc.setBrush(platform::Brush{});
    LayoutPlot();
    DrawHeaderLines();
    DrawPeaks();
    ShowStructure();
    for (const auto& note : notes)
        note->DrawOnPlot(dc, plotLeft, plotTop, plotBottom, xScale, yScale, 0, originMass(), printing, logPixelsY);
}

void LibSpectrumPlot::ShowStructure() {
    const LibEntryHeader& e = m_doc->Entry();
    // Made once and kept for later drawings, so a place it was dragged to survives a repaint. Code
    // that changes the entry has to reset the pointer to get a new frame.
    if (!structure) {
        const viewparts::StructureBounds b = viewparts::structureBounds(e.structure);
        const int w = b.width(), h = b.height();
        // The frame ends 10 pixels inside the plot: with plotRight at 450 and w of 100 it starts
        // at 320 and is 120 wide, ending at 440.
        structure = std::make_unique<viewparts::StructureObject>(e.name.str(), plotRight - w - 30, plotTop + 10, w + 20,
                                                                 h + 20, e);
        // The entry's name is wider than a small structure ("4-Amino-4H-1,2,4-triazole"): it runs on
        // over the plot rather than being cut at the frame.
        structure->captionOverPlot = true;
    }
    structure->DrawStructure(*m_dc, plotLeft, plotRight, plotTop, plotBottom, xScale, yScale, 0, originMass(),
                             printing, e);
}

void LibSpectrumPlot::LayoutPlot() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    if (!printing) {
        const platform::Rect client = dc.pageRect();
        plotRight = client.right - 10;
        dc.setFont(fontOf(g.labelFont));
        const int h = dc.textExtent("10").cy;
        // Counts the lines DrawHeaderLines will write, under the same conditions; the two must
        // change together or the text no longer fits the space above the frame. With h of 16 and
        // four lines the frame starts 64 pixels down.
        const int lines = (g.showFile ? 1 : 0) + (g.showName ? 1 : 0) + (g.showFormula ? 1 : 0) +
                          (g.showMiscInfo && !m_doc->Entry().info.empty() ? 1 : 0);
        plotTop = client.top + h * lines;
        dc.setFont(fontOf(g.peakFont));
        plotBottom = client.bottom - dc.textExtent("10").cy - 5;
        plotLeft = client.left + abundanceAxisInset(dc, g);
    }
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    dc.setBackgroundMode(BackgroundMode::Transparent);
    setPen(g.axisLineThickness, g.axisLineColor);
    dc.rectangle({plotLeft, plotTop, plotRight + 1, plotBottom + 1});
    DrawAbundanceAxis();
    // Under the frame's corner a mass label centred on the left edge ("100" of a range from 95)
    // would meet a title centred there: the title stands in the column left of the abundance labels.
    const AbundanceAxisColumns c = abundanceAxisColumns(dc, g);
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    dc.setTextColor(g.labelColor);
    dc.setFont(fontOf(g.axisFont));
    dc.textOut({plotLeft - c.tick - c.labels - kTitleGap, plotBottom + 2}, "m/z");
}

void LibSpectrumPlot::DrawAbundanceAxis() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const int H = plotBottom - plotTop;
    const float step = static_cast<float>(H) / 10.0f;
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    dc.setFont(fontOf(g.axisFont));
    const platform::Size ei = dc.textExtent("i");
    dc.setTextColor(g.axisFontColor);
    // The number of tenths from one label to the next, chosen from the frame and text heights. The
    // loop needs it to be at least 1; with 2 the labels read 0, 20, 40 up to 100.
    const int k = relativeAxisStep(H, ei.cy);
    for (int i = 0; i < 11; i += k) {
        const int y = plotBottom - truncPixel(i * step);
        dc.line({plotLeft, y}, {plotLeft - ei.cx, y});
        // The half tick stands 5 percent above its main tick, whatever k is. The tick at 100 gets
        // none, since it would lie above the frame.
        if (i < 10) {
            const int ym = truncPixel(y - step / 2);
            dc.line({plotLeft, ym}, {plotLeft - ei.cx + 1, ym});
        }
        dc.textOut({plotLeft - ei.cx, plotBottom - ei.cy / 2 - truncPixel(i * step)}, std::to_string(i * 10));
    }
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    dc.setTextColor(g.labelColor);
    // The turned title reads upwards with its top facing left: it stands left of the labels.
    const int labelsLeft = plotLeft - ei.cx - dc.textExtent(kWidestAbundance).cx;
    dc.setFont(fontOf(g.labelFontVertical));
    // Measured along the text, so cx is the height the turned title needs. A title of 90 does not
    // fit a frame 80 high and is shortened.
    const platform::Size full = dc.textExtent("ABUNDANCE");
    const char* title = full.cx > H ? "ABUN" : "ABUNDANCE";
    dc.textOut({labelsLeft - kTitleGap - full.cy, plotBottom - H / 2}, title);
}

void LibSpectrumPlot::DrawHeaderLines() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const LibEntryHeader& e = m_doc->Entry();
    headerLines.clear();  // the lines of this drawing only
    dc.setFont(fontOf(g.labelFont));
    dc.setTextColor(g.labelColor);
    dc.setTextAlign(HAlign::Left, VAlign::Top);

    std::vector<std::string> lines;  // from the plot upwards
    if (g.showMiscInfo && !e.info.empty()) lines.push_back(e.info.str());
    if (g.showFormula) {
        std::string line = platform::cformat("FORMULA : %s   Mwt: %s  ", e.formula.c_str(), e.weightText().c_str());
        if (e.casNumber >= 10001 && e.casNumber <= 1000000000u) line += platform::cformat(" CAS #: %s", e.casText.c_str());
        if (TheLibraries && TheLibraries->scoreValid) line += platform::cformat("  Match Score : %d", e.score);
        lines.push_back(std::move(line));
    }
    if (g.showName) lines.push_back("NAME:" + e.name.str());
    if (g.showFile) lines.push_back(m_doc->Title());

    int y = plotTop - dc.textExtent("NAME: ").cy;
    const int room = plotRight - plotLeft;
    for (std::string& line : lines) {
        // Cut by whole characters: the entry's texts are UTF-8.
        viewparts::cutToWidth(line, room, [&dc](const std::string& t) { return dc.textExtent(t).cx; });
        const int h = dc.textExtent(line.empty() ? std::string_view(" ") : std::string_view(line)).cy;
        dc.textOut({plotLeft, y}, line);
        headerLines.push_back(line);
        y -= h;
    }
}

// Draws the peaks while filling peakX and peakY, which share their index with the shown peaks.
// Slot n, one past the last peak, first carries the start of an expansion and finally a stop mark
// for LabelPeaks.
void LibSpectrumPlot::DrawPeaks() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const LibSpectrumDoc& doc = *m_doc;
    setPen(g.lineThickness, g.peakColor);
    const std::span<const MS_PEAK> peaks = doc.shownPeaks();
    const std::size_t n = peaks.size();
    const double span = static_cast<double>(doc.UpperMass()) - doc.LowerMass();
    // An empty or reversed range has no scale: the frame, the axis and the header lines only.
    if (n == 0 || doc.MaxAbundance() == 0 || !(span > 0) || !std::isfinite(span)) return;
    // n + 1 slots are needed, hence the <=. The spare ones save a new allocation for a slightly
    // larger hit: 200 peaks make 300 slots.
    if (peakX.size() <= n) {
        peakX.assign(n + 100, 0);
        peakY.assign(n + 100, 0);
    }
    const int H = plotBottom - plotTop;
    // About a tenth of the span stays free at the right: a width of 440 and a span of 200 give 440
    // / 220 = 2 pixels per mass unit. Below a span of 10 the addition is 0.
    xScale = static_cast<float>((plotRight - plotLeft) / (span + std::trunc(span / 10)));
    yScale = static_cast<float>(H) / static_cast<float>(doc.MaxAbundance());
    // The pixel of mass 0, which can lie left of the frame: with plotLeft at 50, a scale of 2 and
    // a lower mass of 100 it is -150, and mass 100 lands on 50.
    xOrigin = plotLeft - truncPixel(static_cast<double>(xScale) * doc.LowerMass());
    // Returns a y position, held at the frame's top. It reads yScale at the time of the call, so a
    // rescale inside the loop applies to the peaks that follow.
    auto heightOf = [&](double a) { return std::max(plotTop, truncPixel(plotBottom - yScale * a)); };
    for (std::size_t i = 0; i < n; ++i) {
        const MS_PEAK& p = peaks[i];
        if (inRange(p.Mass)) {
            peakX[i] = truncPixel(p.Mass * static_cast<double>(xScale) + xOrigin);
            peakY[i] = heightOf(p.Abundance);
            dc.line({peakX[i], plotBottom}, {peakX[i], peakY[i]});
            continue;
        }
        peakX[i] = peakY[i] = 0;
        // A peak within 5 of the largest abundance counts as the base peak: with a maximum of
        // 1000, 996 does and 995 does not. The first test keeps that limit from falling below 0.
        if (doc.MaxAbundance() >= 5 && p.Abundance > static_cast<double>(doc.MaxAbundance()) - 5) {
            // The base peak is outside the range: the tallest visible peak reaches the top.
            int M = 1;
            for (const MS_PEAK& q : peaks)
                if (inRange(q.Mass)) M = std::max(M, truncPixel(q.Abundance));
            yScale = static_cast<float>(H) / static_cast<float>(M);
            // Peaks before i were drawn at the old scale; the flagged ones get their new height
            // here, drawn over the earlier line.
            for (std::size_t j = 0; j < i; ++j) {
                if (!inRange(peaks[j].Mass) || (peaks[j].Flags & kMassPeak) == 0) continue;
                peakY[j] = heightOf(peaks[j].Abundance);
                dc.line({peakX[j], plotBottom}, {peakX[j], peakY[j]});
            }
        }
    }
    const SpectrumPropertiesData& props = doc.Properties();
    if (props.expansion1Enabled) {
        // The start's x goes into the spare slot n, where DrawExpansion reads it to place its
        // mark.
        const int from = platform::leadingInt(props.expansion1Mass);
        peakX[n] = truncPixel(from * static_cast<double>(xScale) + xOrigin);
        DrawExpansion(from, platform::leadingInt(props.expansion1Factor));
    }
    // Works on the heights the first expansion left in peakY, so a peak past both starts is
    // magnified by both factors: 5 and 2 give 10, as far as the frame allows.
    if (props.expansion2Enabled) {
        const int from = platform::leadingInt(props.expansion2Mass);
        peakX[n] = truncPixel(from * static_cast<double>(xScale) + xOrigin);
        DrawExpansion(from, platform::leadingInt(props.expansion2Factor));
    }
    // Set after the expansions, which used the slot for their own x. A stop at the frame's bottom
    // is never taller than a peak, so it takes no label away.
    peakX[n] = plotRight;
    peakY[n] = plotBottom;
    if (g.labelPeaks || props.labelPeaks) LabelPeaks();
    DrawMassAxis(xOrigin, xScale, span);
}

void LibSpectrumPlot::DrawExpansion(int fromMass, int factor) {
    if (factor < 2) return;
    auto& dc = *m_dc;
    const auto peaks = m_doc->shownPeaks();
    const std::size_t n = peaks.size();
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    dc.setFont(fontOf(m_settings->labelFont));
    dc.setTextColor(platform::rgb(255, 0, 0));
    dc.textOut({peakX[n], plotTop}, ">X " + std::to_string(factor));
    dc.textOut({peakX[n] - 2, plotTop - 2}, "-");
    dc.setTextColor(m_settings->peakColor);
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    const int H = plotBottom - plotTop;
    for (std::size_t i = 0; i < n; ++i) {
        if (!inRange(peaks[i].Mass) || !(peaks[i].Mass > static_cast<float>(fromMass))) continue;
        // Computed in long long because a height times a large typed factor can pass the range of
        // int.
        const long long d = static_cast<long long>(plotBottom - peakY[i]) * factor;
        // In a frame 300 high a peak of 40 grows to 200 with factor 5; with factor 10 it would
        // need 400, so it is cut at the top and marked.
        if (d > H) {
            peakY[i] = plotTop;
            dc.textOut({peakX[i] + 1, plotTop - 3}, "^");
        } else {
            peakY[i] = plotBottom - static_cast<int>(d);
        }
        dc.line({peakX[i], plotBottom}, {peakX[i], peakY[i]});
    }
}

void LibSpectrumPlot::LabelPeaks() {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const auto peaks = m_doc->shownPeaks();
    const std::size_t n = peaks.size();
    dc.setTextAlign(HAlign::Center, VAlign::Bottom);
    dc.setFont(fontOf(g.peakFont));
    dc.setBackgroundMode(BackgroundMode::Transparent);
    dc.setTextColor(g.peakFontColor);
    const platform::Size e = dc.textExtent("00");
    const int w = e.cx, h = e.cy;
    const double defect = platform::typedDouble(m_doc->Properties().massDefect);
    // Starts as if a label stood at the left edge, so a peak within w of that edge gets none.
    int lastX = plotLeft;
    // Labels follow the data spectrum's range, not this window's; a window showing its hit on its
    // own range labels within it (a range another library window published is not this hit's).
    const bool own = m_doc->ShowsOwnRange();
    const float upper = own ? m_doc->UpperMass() : TheSpectrumMassRange.Upper;
    const float lower = own ? m_doc->LowerMass() : TheSpectrumMassRange.Lower;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = peaks[i].Mass;
        const int x = peakX[i], y = peakY[i];
        if (m > upper || m < lower || y > plotBottom - h / 3) continue;
        int d = (x > lastX + w || x < lastX - w) ? 1 : 0;
        // Looks at up to ten following slots, stopping once one is more than w away. As d starts
        // at 1 at most, one taller follower removes the label: with w of 14, a peak at x 100 and y
        // 200 gives way to one at x 108 and y 150.
        for (std::size_t j = i + 1; j <= n && j <= i + 10; ++j) {
            if (peakY[j] < y) --d;
            if (peakX[j] > x + w || peakX[j] < x - w) break;
        }
        if (d <= 0) continue;
        const std::string label = std::to_string(truncPixel(m + defect));
        const platform::Size t = dc.textExtent(label);
        // Too near the top for a label above the peak: the text goes down to the left, joined to
        // it by a short slanted line.
        if (y < plotTop + t.cy) {
            dc.line({x - 2, y + 1}, {x - t.cx, y + t.cy});
            dc.textOut({x - t.cx, y + 2 * t.cy}, label);
        } else {
            dc.textOut({x, y}, label);
        }
        lastX = x;
    }
}

void LibSpectrumPlot::DrawMassAxis(int offset, float scale, double span) {
    auto& dc = *m_dc;
    const auto& g = *m_settings;
    const LibSpectrumDoc& doc = *m_doc;
    dc.setTextAlign(HAlign::Center, VAlign::Top);
    setPen(g.axisLineThickness, g.axisLineColor);
    dc.setFont(fontOf(g.axisFont));
    dc.setTextColor(g.axisFontColor);
    const platform::Size e = dc.textExtent("10");
    if (doc.Properties().highMassEnabled) dc.textOut({plotRight, plotTop - e.cy}, "  <");
    if (doc.Properties().lowMassEnabled) dc.textOut({plotLeft, plotBottom}, ">");
    const double step = libraryMassStep(span);
    const float minor = static_cast<float>(step / 10);
    // Lets a step just past the upper limit be labelled: with an upper mass of 195 and steps of
    // 20, 200 is below 205 and gets its mark.
    const double end = static_cast<double>(doc.UpperMass()) + 10;
    auto xAt = [&](double m) { return truncPixel(m * static_cast<double>(scale) + offset); };
    // A sensible range has a few dozen steps; a range from a broken entry is cut short.
    constexpr int kMaxSteps = 1000;
    int steps = 0;
    // Starts at the multiple of the step at or below the lower mass: 95.6 with a step of 20 gives
    // 80. Marks that fall left of the frame are skipped below.
    for (double m = std::trunc(std::trunc(std::trunc(static_cast<double>(doc.LowerMass())) / step) * step);
         m < end && steps < kMaxSteps; m += step, ++steps) {
        float along = 0;
        for (int k = 0;; ++k) {
            // Worked out from k rather than added up, so the positions gather no rounding error.
            // The first tick past the right edge ends the row.
            const int x = xAt(m + k * static_cast<double>(minor));
            if (x > plotRight) break;
            if (x >= plotLeft) dc.line({x, plotBottom}, {x, plotBottom + e.cy / 3});
            along += minor;
            if (!(along < static_cast<float>(step))) break;
        }
        const int x = xAt(m);
        if (x >= plotLeft) {
            dc.line({x, plotBottom}, {x, plotBottom + e.cy / 2});
            dc.textOut({x, plotBottom + e.cy / 3}, massAxisLabel(m, step));
        }
        if (m + step == m) break;  // a step lost in the size of the masses would never end
    }
}

}  // namespace specview
