/*
 * Adjusts colours for legibility, searches the text items of a recorded drawing, and writes
 * drawing calls as SVG. Each SvgCanvas drawing call appends finished markup to m_body, with the
 * pen, brush, font and clip of that moment written into the element, so state has to be set before
 * the call it should affect. Clip rectangles collect in m_defs and are referred to by number.
 * svg() joins the page header, the definitions and the body without changing them, so it can be
 * called at any stage of the drawing.
 */
#include "platform/Canvas.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// A colour's relative luminance: its sRGB channels made linear, weighted as the eye weighs them.
double luminance(ColorRef c) {
    const auto linear = [](unsigned v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(redOf(c)) + 0.7152 * linear(greenOf(c)) + 0.0722 * linear(blueOf(c));
}

// `from` moved the share `t` (0 to 1) of the way to `to`, channel by channel.
ColorRef mix(ColorRef from, ColorRef to, double t) {
    const auto channel = [t](unsigned a, unsigned b) {
        // `b` becomes a double before the subtraction, since an unsigned difference would wrap
        // when the channel falls: 200 to 100 at t = 0.5 gives 150.
        return static_cast<unsigned>(std::lround(a + (static_cast<double>(b) - a) * t));
    };
    return rgb(channel(redOf(from), redOf(to)), channel(greenOf(from), greenOf(to)), channel(blueOf(from), blueOf(to)));
}

}  // namespace

// The order of the colours does not matter, as the lighter one is put on top. Equal colours give
// 1, and black with white gives 1.05 / 0.05 = 21, the largest ratio.
double contrastRatio(ColorRef a, ColorRef b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ColorRef readableOn(ColorRef wanted, ColorRef background, double least) {
    if (contrastRatio(wanted, background) >= least) return wanted;
    const ColorRef white = rgb(255, 255, 255), black = rgb(0, 0, 0);
    // The ratios of white and of black to one background multiply to 21, so the better of them is
    // at least about 4.58. A `least` up to that can be met on any background.
    const ColorRef toward = contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
    // Once past the background's lightness the contrast only grows on the way: the least way
    // that reaches `least` there. (Short of it, a navy on a dark grey, the contrast first falls.)
    const bool lighter = toward == white;
    // The binary search needs an answer that turns from false to true once along the way. Contrast
    // alone could be enough at the start of a stretch, fall and rise again, so shares short of the
    // background's lightness count as failing.
    const auto enough = [&](int share) {
        const ColorRef c = mix(wanted, toward, share / 256.0);
        const bool past = lighter ? luminance(c) >= luminance(background) : luminance(c) <= luminance(background);
        return past && contrastRatio(c, background) >= least;
    };
    // Finds the smallest share that is enough in at most nine steps. 256 itself is never tested:
    // if no smaller share will do, the result is plain white or black, even when that misses
    // `least`.
    int low = 0, high = 256;  // in 256ths of the way
    while (low < high) {
        const int middle = (low + high) / 2;
        if (enough(middle)) high = middle;
        else low = middle + 1;
    }
    return mix(wanted, toward, low / 256.0);
}

// The pointers lead into m_items, so they are good only while those items stay in place.
std::vector<const RecordingCanvas::Item*> RecordingCanvas::texts() const {
    std::vector<const Item*> out;
    for (const auto& i : m_items)
        if (i.op == Op::Text) out.push_back(&i);
    return out;
}

// Gives the first match in drawing order, or nullptr. An empty `part` matches the first text item.
const RecordingCanvas::Item* RecordingCanvas::findText(std::string_view part) const {
    for (const auto& i : m_items)
        if (i.op == Op::Text && i.text.find(part) != std::string::npos) return &i;
    return nullptr;
}

namespace {
std::string color(ColorRef c) { return cformat("#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c)); }

// Works byte by byte and passes bytes from 0x80 up unchanged, so UTF-8 sequences stay whole. The
// cast to unsigned char matters there: as a negative char such a byte would fail the comparison
// and be dropped. Carriage returns are dropped too.
std::string xmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
        }
    }
    return out;
}

// A length to a hundredth, without the zeros a whole number does not need ("13.33", "14").
std::string length(double v) {
    // The two decimals guarantee a point, which stops the loop from eating zeros of the whole
    // part: "10.00" becomes "10." and then "10".
    std::string s = cformat("%.2f", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string points(std::span<const Point> pts) {
    std::string s;
    for (const auto& p : pts) s += cformat("%d,%d ", p.x, p.y);
    if (!s.empty()) s.pop_back();
    return s;
}
}  // namespace

// `measure` may be empty; metrics() then estimates sizes from the font height.
SvgCanvas::SvgCanvas(Rect page, TextMeasure measure) : m_page(page), m_measure(std::move(measure)) {}

std::string SvgCanvas::stroke() const {
    if (m_pen.style == PenStyle::Null) return " stroke=\"none\"";
    // A width below 1 is drawn as 1, because SVG paints no stroke at width 0.
    std::string s = cformat(" stroke=\"%s\" stroke-width=\"%d\"", color(m_pen.color).c_str(), m_pen.width < 1 ? 1 : m_pen.width);
    switch (m_pen.style) {
        case PenStyle::Dash: s += " stroke-dasharray=\"6,3\""; break;
        case PenStyle::Dot: s += " stroke-dasharray=\"1,2\""; break;
        case PenStyle::DashDot: s += " stroke-dasharray=\"6,2,1,2\""; break;
        case PenStyle::DashDotDot: s += " stroke-dasharray=\"6,2,1,2,1,2\""; break;
        default: break;
    }
    return s;
}

std::string SvgCanvas::fill() const {
    return m_brush.null ? " fill=\"none\"" : " fill=\"" + color(m_brush.color) + "\"";
}

std::string SvgCanvas::clipAttr() const {
    // Id 0 stands for no clip.
    return m_clipId ? cformat(" clip-path=\"url(#c%d)\"", m_clipId) : std::string();
}

void SvgCanvas::line(Point a, Point b) {
    m_body += cformat("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"", a.x, a.y, b.x, b.y) + stroke() + clipAttr() + "/>\n";
}

void SvgCanvas::polyline(std::span<const Point> pts) {
    m_body += "<polyline points=\"" + points(pts) + "\" fill=\"none\"" + stroke() + clipAttr() + "/>\n";
}

void SvgCanvas::polygon(std::span<const Point> pts) {
    m_body += "<polygon points=\"" + points(pts) + "\"" + fill() + stroke() + clipAttr() + "/>\n";
}

void SvgCanvas::rectangle(const Rect& r) {
    m_body += cformat("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"", r.left, r.top, r.width(), r.height()) +
              fill() + stroke() + clipAttr() + "/>\n";
}

// Takes its colour from the argument and has no outline, so the current pen and brush have no
// effect; the clip still applies.
void SvgCanvas::fillRect(const Rect& r, ColorRef c) {
    m_body += cformat("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"none\"", r.left, r.top,
                      r.width(), r.height(), color(c).c_str()) +
              clipAttr() + "/>\n";
}

void SvgCanvas::ellipse(const Rect& r) {
    // Halved as doubles, so odd sizes keep their half: edges at 0 and 5 give a centre of 2.5.
    m_body += cformat("<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\"", (r.left + r.right) / 2.0,
                      (r.top + r.bottom) / 2.0, r.width() / 2.0, r.height() / 2.0) +
              fill() + stroke() + clipAttr() + "/>\n";
}

TextMetrics SvgCanvas::metrics(std::string_view text) const {
    if (m_measure) return m_measure(m_font, text);
    // The estimate takes six tenths of the height for each byte, not each character, and puts the
    // baseline eight tenths down. Five bytes at height 10 give an extent of 30 by 10 and a descent
    // of 2.
    const int h = m_font.height;
    return {{static_cast<int>(text.size() * static_cast<std::size_t>(h) * 6 / 10), h}, h - h * 8 / 10, static_cast<double>(h)};
}

Size SvgCanvas::textExtent(std::string_view text) { return metrics(text).extent; }

void SvgCanvas::textOut(Point at, std::string_view text) {
    const TextMetrics m = metrics(text);
    const char* anchor = m_h == HAlign::Left ? "start" : m_h == HAlign::Center ? "middle" : "end";
    // The baseline's y, down from the top of the line or up from its bottom; on a turned text the
    // turn about `at` carries it across the text, as the window draws it.
    const int ascent = m.extent.cy - m.descent;
    const int baseline = at.y + (m_v == VAlign::Top ? ascent : m_v == VAlign::Bottom ? -m.descent : 0);
    std::string attrs = cformat(" x=\"%d\" y=\"%d\" font-family=\"%s\" font-size=\"%s\" font-weight=\"%d\"", at.x,
                                baseline, xmlEscape(m_font.face).c_str(), length(m.em).c_str(), m_font.weight);
    if (m_font.italic) attrs += " font-style=\"italic\"";
    if (m_font.underline) attrs += " text-decoration=\"underline\"";
    // The escapement counts tenths of a degree anticlockwise, while SVG turns clockwise for
    // positive angles, hence the sign: 900 becomes rotate(-90).
    if (m_font.escapement != 0)
        attrs += cformat(" transform=\"rotate(%g %d %d)\"", -m_font.escapement / 10.0, at.x, at.y);
    // Written before the text so that it lies beneath it. SVG applies the anchor to the text
    // alone, so the rectangle's left edge is shifted here by half or all of the width.
    if (m_mode == BackgroundMode::Opaque && m_font.escapement == 0) {
        const int x = at.x - (m_h == HAlign::Center ? m.extent.cx / 2 : m_h == HAlign::Right ? m.extent.cx : 0);
        m_body += cformat("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"none\"/>\n", x,
                          baseline - ascent, m.extent.cx, m.extent.cy, color(m_background).c_str());
    }
    // Blanks count, as on the window: "Scan No : 1      Ret Time" keeps its gap.
    m_body += "<text" + attrs + " text-anchor=\"" + anchor + "\" xml:space=\"preserve\" fill=\"" + color(m_textColor) + "\"" +
              clipAttr() + ">" + xmlEscape(text) + "</text>\n";
}

void SvgCanvas::setClip(const std::optional<Rect>& clip) {
    if (!clip) {
        m_clipId = 0;
        return;
    }
    // A fresh number for each clip lets elements already written keep the rectangle they refer to.
    m_clipId = ++m_clips;
    m_defs += cformat("<clipPath id=\"c%d\"><rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/></clipPath>\n", m_clipId,
                      clip->left, clip->top, clip->width(), clip->height());
}

std::string SvgCanvas::svg() const {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox starts at the page's own left and top, so drawing coordinates go into the
    // elements without being shifted.
    s += cformat("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" viewBox=\"%d %d %d %d\">\n",
                 m_page.width(), m_page.height(), m_page.left, m_page.top, m_page.width(), m_page.height());
    if (!m_defs.empty()) s += "<defs>\n" + m_defs + "</defs>\n";
    s += m_body;
    s += "</svg>\n";
    return s;
}

}  // namespace platform
