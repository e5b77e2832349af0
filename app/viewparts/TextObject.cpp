#include "app/viewparts/TextObject.h"

#include <cmath>
#include <cstdlib>

#include "app/viewparts/DrawingUnits.h"
#include "platform/Profile.h"

namespace {
constexpr const char* kSection = "Chromat Globals";
using viewparts::truncToInt;
}  // namespace

std::optional<ArrowHead> arrowHead(platform::Point from, platform::Point tip, const ArrowStyle& style) {
    const double dx = static_cast<double>(tip.x) - from.x;
    const double dy = static_cast<double>(tip.y) - from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double tangent = std::tan(static_cast<double>(style.Angle));
    // A zero-length shaft has no direction and a zero angle no head: the shaft alone is drawn.
    if (len == 0 || !std::isfinite(tangent) || tangent == 0) return std::nullopt;
    const double k1 = style.Width / (2 * len);
    const double head = style.Width / tangent;
    if (!std::isfinite(head)) return std::nullopt;
    const double k2 = head / len;
    ArrowHead h;
    h.base = {truncToInt(tip.x - k2 * dx), truncToInt(tip.y - k2 * dy)};
    h.wing1 = {truncToInt(h.base.x - k1 * dy), truncToInt(h.base.y + k1 * dx)};
    h.wing2 = {truncToInt(h.base.x + k1 * dy), truncToInt(h.base.y - k1 * dx)};
    return h;
}

void DrawArrow(platform::Canvas& dc, platform::Point tip, const ArrowStyle& style) {
    const platform::Point from = dc.currentPosition();
    const auto h = arrowHead(from, tip, style);
    if (!h) {
        dc.lineTo(tip);
        return;
    }
    if (style.Fill) {
        dc.line(from, tip);
        const platform::Point head[] = {tip, h->wing1, h->wing2};
        dc.polygon(head);
        dc.moveTo(tip);
    } else {
        dc.moveTo(from);
        dc.lineTo(h->base);
        dc.lineTo(h->wing1);
        dc.lineTo(tip);
        dc.lineTo(h->wing2);
        dc.lineTo(h->base);
        dc.moveTo(tip);
    }
}

TextObject::TextObject(std::string text, int x, int y, int width, int height, int number)
    : Number(number), X(x), Y(y), Width(width), Height(height), Text(std::move(text)) {
    const platform::Profile& p = platform::profile();
    Arrow.Fill = p.getInt(kSection, "Fill Arrow", 1) != 0 ? 1 : 0;
    ArrowColor = static_cast<platform::ColorRef>(p.getInt(kSection, "ArrowColor", 0));
    ArrowLineSize = p.getInt(kSection, "Arrow Line Size", 1);
    Arrow.Angle = static_cast<float>(platform::typedDouble(p.getString(kSection, "Arrow Angle", "0.4")));
    Arrow.Width = platform::leadingInt(p.getString(kSection, "Arrow Width", "8"));
}

void TextObject::ApplyFontSettings(platform::Canvas& dc) {
    const platform::Profile& p = platform::profile();
    Vertical = p.getInt(kSection, "Text Obj verticle", 0);
    TextColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Text Obj color", 0));
    LogFont f = systemLogFont();
    f.FaceName = p.getString(kSection, "Text Obj Face", "Times New Roman");
    f.Height = p.getInt(kSection, "Text Obj height", -13);
    f.Width = p.getInt(kSection, "Text Obj width", 0);
    f.Weight = p.getInt(kSection, "Text Obj weight", 700);
    f.Italic = static_cast<std::uint8_t>(p.getInt(kSection, "Text Obj Italic", 0));
    Font = f;
    f.Escapement = f.Orientation = 900;
    VerticalFont = f;
    dc.setFont((Vertical ? VerticalFont : Font).canvasFont());
    const platform::Size e = dc.textExtent(Text);
    Width = Vertical ? e.cy : e.cx;
    Height = Vertical ? e.cx : e.cy;
}

void TextObject::DrawOnPlot(platform::Canvas& dc, int plotLeft, int plotTop, int plotBottom, float xScale,
                            float yScale, std::uint32_t baseIntensity, int firstScan, bool printing,
                            int logPixelsY) {
    // A page's mapping is the page's own: the window's place and mapping, which the mouse works
    // on, stay as the window's last drawing left them.
    if (!printing) {
        PlotLeft = plotLeft;
        PlotBottom = plotBottom;
        FirstScan = firstScan;
        BaseIntensity = baseIntensity;
        ScaleX = xScale;
        ScaleY = yScale;
    }
    const int x = truncToInt(static_cast<float>(Scan - firstScan) * xScale + plotLeft);
    const int y = truncToInt(plotBottom - (static_cast<float>(Intensity) - static_cast<float>(baseIntensity)) * yScale);
    if (y < plotTop || y > plotBottom - 1) return;
    if (!printing && !m_dragging) {
        X = x;
        Y = y;
    }
    if (!Shown) return;
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(TextColor);
    LogFont f = Vertical ? VerticalFont : Font;
    platform::Rect box = Bounds();
    if (printing) {
        // In points on the page; the text stands centred on its place with its foot there (upright:
        // reading up from it), measured in the font it is printed in, so that the arrow leaves its
        // edge as on the screen.
        const platform::Profile& p = platform::profile();
        f.Height = -mulDiv(logPixelsY, std::abs(p.getInt(kSection, "Text Obj pointsize", 12)), 72);
        dc.setFont(f.canvasFont());
        const platform::Size e = dc.textExtent(Text);
        if (Vertical) {
            box = {x, y, x + e.cy, y + e.cx};
            dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
            dc.textOut({x, y + e.cx}, Text);
        } else {
            box = {x - e.cx / 2, y - e.cy, x - e.cx / 2 + e.cx, y};
            dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
            dc.textOut({x, y}, Text);
        }
    } else {
        dc.setFont(f.canvasFont());
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut(Vertical ? platform::Point{X, Y + Height} : platform::Point{X, Y}, Text);
    }
    if (UseArrow) {
        dc.setPen({platform::PenStyle::Solid, ArrowLineSize, ArrowColor});
        dc.setBrush({false, ArrowColor});
        const platform::Point tip{
            truncToInt(static_cast<float>(ArrowScan - firstScan) * xScale + plotLeft),
            truncToInt(plotBottom - (static_cast<float>(ArrowIntensity) - static_cast<float>(baseIntensity)) * yScale)};
        dc.moveTo(arrowStart(box, tip));
        DrawArrow(dc, tip, Arrow);
    }
}

platform::Point TextObject::arrowStart(const platform::Rect& text, platform::Point tip) {
    // From the edge of the text that faces the tip: the top or bottom centre for a tip above or
    // below the text, the middle of the near side for a tip beside it, so the line never runs
    // across the text's first (or last) letters.
    const int middle = text.left + text.width() / 2;
    if (tip.y < text.top) return {middle, text.top};
    if (tip.y > text.bottom) return {middle, text.bottom};
    return {tip.x < middle ? text.left : text.right, text.top + text.height() / 2};
}

void TextObject::OnLButtonDown(platform::Point p, bool modifiers) {
    // Only a plain press drags; with Shift or Ctrl the release still re-anchors the note where it is.
    m_dragging = true;
    m_press = p;
    m_pressOrigin = {modifiers ? -1 : 0, 0};
}

void TextObject::OnMouseMove(platform::Point p) {
    if (!m_dragging || m_pressOrigin.x != 0 || p == m_press) return;
    X += p.x - m_press.x;
    Y += p.y - m_press.y;
    m_press = p;  // view coordinates: the note follows the mouse
}

void TextObject::OnLButtonUp() {
    if (!m_dragging) return;
    m_dragging = false;
    if (ScaleX != 0) Scan = truncToInt((X - PlotLeft) / ScaleX + FirstScan);
    if (ScaleY != 0) {
        const float v = static_cast<float>(BaseIntensity) - (Y - PlotBottom) / ScaleY;
        Intensity = v <= 0 ? 0u : v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    }
}
