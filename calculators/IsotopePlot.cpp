#include "calculators/IsotopePlot.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"

namespace calculators {

namespace {

using platform::Point;

// Coordinates are worked out in floating point and cut toward zero when drawn.
Point at(double x, double y) { return {static_cast<int>(x), static_cast<int>(y)}; }

constexpr platform::ColorRef kBlue = platform::rgb(0, 0, 255);

// Where the plot's texts stand against its rectangle, which isotopePlotOverhang reckons with: the
// intensity labels centred this far inside its left edge, the masses hanging from this far above
// its foot, on a mass axis that ends this far inside its right edge, and "m/z" hanging from this
// far above its foot, its left edge as far inside the right edge as kMzInset is wide.
constexpr int kIntensityLabelInset = 3;
constexpr int kMassLabelRise = 17;
constexpr int kMassAxisEndInset = 10;
constexpr int kMzRise = 5;
constexpr std::string_view kMzInset = "dd";

// The 100 % stick's mass to four decimals, rounded half up from the list's six-decimal text, so
// that "78.046950" reads 78.0470 whichever side of the half its binary value falls.
std::string stickLabel(double mass) {
    std::string six = platform::cformat("%.6f", mass);
    const std::size_t point = six.find('.');
    if (point == std::string::npos || six.size() != point + 7) return platform::cformat("%4.4f", mass);
    const bool up = six[point + 5] >= '5';
    six.resize(point + 5);
    if (up) {
        std::size_t i = six.size();
        while (i-- > 0) {
            if (six[i] == '.') continue;
            if (six[i] < '0' || six[i] > '9') {  // the sign: the carry makes a new leading digit
                six.insert(i + 1, 1, '1');
                break;
            }
            if (six[i] != '9') {
                ++six[i];
                break;
            }
            six[i] = '0';
            if (i == 0) six.insert(0, 1, '1');
        }
    }
    return six;
}

}  // namespace

PlotSpan plotSpanOf(std::span<const PatternRow> rows) {
    PlotSpan s;
    if (rows.empty()) return s;
    s.first = platform::leadingInt(rows.front().mass);
    s.last = platform::leadingInt(rows.back().mass);
    s.span = s.last - s.first + 6;
    return s;
}

void drawIsotopePlot(platform::Canvas& dc, const platform::Rect& R, std::span<const PatternRow> rows) {
    if (rows.size() < 2 && !rows.empty() && rows.front().mass == "Invalid Formula") return;
    const PlotSpan s = plotSpanOf(rows);
    // A list that holds no masses at all (its texts read as 0 and 0 in any order) has no width.
    if (s.span <= 0) return;

    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    const platform::Pen axisPen{};
    const platform::Pen stickPen{platform::PenStyle::Solid, 2, kBlue};
    dc.setPen(axisPen);

    dc.line({R.left + 20, R.bottom - 20}, {R.left + 20, R.top + 20});
    dc.line({R.left + 20, R.bottom - 20}, {R.right - kMassAxisEndInset, R.bottom - 20});

    // One intensity scale for the ticks and the sticks, so that each stick meets its value on the
    // axis: a tick step in whole pixels would leave the 100 tick up to 9 pixels below 100 %.
    const double yscale = static_cast<double>(R.bottom - R.top - 40) / 100;
    const auto yOf = [&](double percent) { return R.bottom - 20 - yscale * percent; };
    for (int k = 0; k <= 10; ++k) {
        const Point tick = at(R.left + 20, yOf(k * 10));
        dc.line(tick, {R.left + 15, tick.y});
        if (k >= 1) dc.line(at(R.left + 20, yOf(k * 10 - 5)), at(R.left + 17, yOf(k * 10 - 5)));
        dc.textOut({R.left + kIntensityLabelInset, tick.y - 7}, std::to_string(k * 10));
    }
    dc.textOut({R.right - dc.textExtent(kMzInset).cx, R.bottom - kMzRise}, "m/z");

    const double xscale = static_cast<double>(R.right - R.left - 30) / s.span;

    double labelEnd = 0;
    for (int i = 0; i < s.span; ++i) {
        const int K = s.first - 1 + i;
        if (!(s.span <= 100 || (K % 10 == 0 && (s.span <= 200 || K % 20 == 0)))) continue;
        const double x = R.left + 20 + i * xscale;
        dc.line(at(x, R.bottom - 20), at(x, R.bottom - 15));
        const std::string label = std::to_string(K);
        if (x > dc.textExtent(label).cx + labelEnd) {
            dc.textOut(at(x, R.bottom - kMassLabelRise), label);
            labelEnd = x + 4;
        }
    }

    dc.setPen(stickPen);
    for (const PatternRow& row : rows) {
        const double mass = platform::leadingDouble(row.mass);
        const double intensity = platform::leadingDouble(row.intensity);
        const double x = (mass - (s.first - 1)) * xscale + R.left + 22;
        const double top = yOf(intensity);
        dc.line(at(x, R.bottom - 20), at(x, top));
        if (intensity == 100) dc.textOut(at(x, top - 14), stickLabel(mass));
    }
    dc.setPen(axisPen);
}

PlotOverhang isotopePlotOverhang(platform::Canvas& dc) {
    const platform::Size label = dc.textExtent("100"), mz = dc.textExtent("m/z"), mass = dc.textExtent("0000");
    PlotOverhang o;
    o.left = std::max(0, (label.cx + 1) / 2 - kIntensityLabelInset);
    o.right = std::max({0, mz.cx - mz.cx / 2 - dc.textExtent(kMzInset).cx, (mass.cx + 1) / 2 - kMassAxisEndInset});
    o.bottom = std::max({0, mz.cy - kMzRise, mass.cy - kMassLabelRise});
    return o;
}

void drawIsotopeModel(platform::Canvas& dc, const platform::Rect& page, std::span<const PatternRow> rows,
                      const IsotopeModelTexts& texts) {
    if (rows.empty()) return;
    const platform::Size e4 = dc.textExtent("dddd");
    const int w4 = e4.cx, h4 = e4.cy;
    // Every position is from the page's own top-left corner, the sticks included.
    const int L = page.left, T = page.top;
    const int Rp = page.right - w4;
    const int Bp = page.bottom - h4;
    const PlotSpan s = plotSpanOf(rows);

    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.textOut({L + 2 * w4, T + 1}, "Isotope Model for : " + std::string(texts.originalFormula));
    int y = T + h4 + 1;
    for (const std::string& line : texts.reportLines) {
        dc.textOut({L, y}, line);
        y += h4;
    }
    const int y0 = y;
    int textHeight = h4;
    for (std::size_t j = 0; j < texts.infoLines.size(); ++j) {
        const platform::Size e = dc.textExtent(texts.infoLines[j]);
        textHeight = e.cy;
        dc.textOut({Rp - e.cx, y0 + static_cast<int>(j) * e.cy}, texts.infoLines[j]);
    }

    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    const platform::Pen blackPen{platform::PenStyle::Solid, std::max(1, textHeight / 10), platform::rgb(0, 0, 0)};
    dc.setPen(blackPen);

    const platform::Size e2 = dc.textExtent("dd");
    const int w2 = e2.cx, h2 = e2.cy;
    const int ax = L + w4 + w2;
    dc.line({ax, Bp - h2}, {ax, y0 + h2});
    dc.line({ax, Bp - h2}, {Rp - w2, Bp - h2});

    // As on the screen, the ticks and the sticks share one exact scale and the axis's baseline.
    const int yb = Bp - h2;
    const double yscale = static_cast<double>(Bp - 2 * h2 - y0) / 100;
    const auto yOf = [&](double percent) { return yb - yscale * percent; };
    for (int k = 0; k <= 10; ++k) {
        const Point tick = at(ax, yOf(k * 10));
        dc.line(tick, {L + w4 + 5, tick.y});
        dc.textOut({L + w4 - w2, tick.y - h2 / 2}, std::to_string(k * 10));
    }
    for (int j = 1; j <= 20; ++j) dc.line(at(ax, yOf(j * 5)), at(L + w4 + w2 / 2.0, yOf(j * 5)));

    if (texts.reportLines.empty() || s.span <= 0) return;
    const double xscale = static_cast<double>(Rp - 2 * w2 - w4 - L) / s.span;
    const int start = s.first - 2;
    const double xo = L + w4;
    const std::size_t drawn = std::min(rows.size(), texts.reportLines.size());

    dc.textOut({Rp, Bp}, "m/z");
    double labelEnd = 0;
    int hl = h2;
    for (std::size_t r = 0; r < drawn; ++r) {
        const int K = platform::leadingInt(rows[r].mass);
        const bool labelled = (s.span <= 20 || K % 2 == 0) && (s.span <= 100 || K % 10 == 0) &&
                              (s.span <= 200 || K % 20 == 0);
        if (!labelled) continue;
        const double x = xo + (K - start) * xscale;
        dc.line(at(x, Bp - h2), at(x, Bp - h2 / 2.0));
        const std::string label = std::to_string(K);
        const platform::Size e = dc.textExtent(label);
        hl = e.cy;
        if (x > e.cx + labelEnd) {
            dc.textOut(at(x, Bp - e.cy / 2.0), label);
            labelEnd = x + 4;
        }
    }

    dc.setPen({platform::PenStyle::Solid, std::max(1, hl / 8), kBlue});
    for (std::size_t r = 0; r < drawn; ++r) {
        const double mass = platform::leadingDouble(rows[r].mass);
        const double intensity = platform::leadingDouble(rows[r].intensity);
        const double x = xo + (mass - start) * xscale;
        const double top = yOf(intensity);
        dc.line(at(x, yb), at(x, top));
        if (intensity == 100) dc.textOut(at(x, top - hl), stickLabel(mass));
    }
    dc.setPen(blackPen);
}

}  // namespace calculators
