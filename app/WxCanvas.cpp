/*
 * Carries the platform Canvas's drawing calls over to a wx device context, and uses the same
 * mapping to measure text and draw pictures off screen. Pen, brush, font and colours live in the
 * context and hold until set again, while alignment and text angle stay in the canvas, because
 * textOut works out the position itself. Font sizes depend on a resolution that screenTextMeasure
 * picks as the canvas does by default, so that both give the same sizes.
 */
#include "app/WxCanvas.h"

#include "app/WxText.h"

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kestrum {

namespace {

std::vector<wxPoint> toWx(std::span<const platform::Point> points) {
    std::vector<wxPoint> out;
    out.reserve(points.size());
    for (const auto& p : points) out.emplace_back(p.x, p.y);
    return out;
}

}  // namespace

// A fontDpi of 0 or less falls back to the device's vertical resolution, kept at 1 or more. Text
// drawn before the first setFont gets a default platform font, sized by the same rule as later
// ones.
WxCanvas::WxCanvas(wxDC& dc, platform::Rect page, bool printing, int fontDpi)
    : m_dc(dc), m_page(page), m_printing(printing), m_fontDpi(fontDpi > 0 ? fontDpi : std::max(1, dc.GetPPI().y)) {
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    m_dc.SetFont(toWxFont(platform::Font{}, m_fontDpi));
}

wxColour WxCanvas::toWxColour(platform::ColorRef c) {
    return wxColour(platform::redOf(c), platform::greenOf(c), platform::blueOf(c));
}

wxFont WxCanvas::toWxFont(const platform::Font& f, int fontDpi) {
    const int height = std::max(1, std::abs(f.height));
    // An em height turns into points: 16 at 96 units an inch is 12. Otherwise the width of 0
    // leaves the letters' width to the toolkit.
    wxFontInfo info = f.emHeight ? wxFontInfo(height * 72.0 / std::max(1, fontDpi)) : wxFontInfo(wxSize(0, height));
    info.FaceName(fromUtf8(f.face)).Italic(f.italic).Underlined(f.underline);
    wxFont font(info);
    font.SetNumericWeight(std::clamp(f.weight <= 0 ? 400 : f.weight, 100, 900));
    return font;
}

void WxCanvas::setPen(const platform::Pen& pen) {
    wxPenStyle style = wxPENSTYLE_SOLID;
    switch (pen.style) {
        case platform::PenStyle::Solid: style = wxPENSTYLE_SOLID; break;
        case platform::PenStyle::Dash: style = wxPENSTYLE_LONG_DASH; break;
        case platform::PenStyle::Dot: style = wxPENSTYLE_DOT; break;
        case platform::PenStyle::DashDot: style = wxPENSTYLE_DOT_DASH; break;
        // The predefined wx styles have a single dash-and-dot pattern, so this one looks the same
        // as DashDot.
        case platform::PenStyle::DashDotDot: style = wxPENSTYLE_DOT_DASH; break;
        case platform::PenStyle::Null: style = wxPENSTYLE_TRANSPARENT; break;
    }
    m_dc.SetPen(wxPen(toWxColour(pen.color), std::max(1, pen.width), style));
}

void WxCanvas::setBrush(const platform::Brush& brush) {
    m_dc.SetBrush(brush.null ? *wxTRANSPARENT_BRUSH : wxBrush(toWxColour(brush.color)));
}

void WxCanvas::setFont(const platform::Font& font) {
    m_dc.SetFont(toWxFont(font, m_fontDpi));
    // The wx font made above carries no angle, so textOut turns the text by this, in tenths of a
    // degree.
    m_escapement = font.escapement;
}

void WxCanvas::setTextColor(platform::ColorRef color) { m_dc.SetTextForeground(toWxColour(color)); }
void WxCanvas::setBackgroundColor(platform::ColorRef color) { m_dc.SetTextBackground(toWxColour(color)); }
void WxCanvas::setBackgroundMode(platform::BackgroundMode mode) {
    m_dc.SetBackgroundMode(mode == platform::BackgroundMode::Opaque ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
}
void WxCanvas::setTextAlign(platform::HAlign h, platform::VAlign v) { m_h = h; m_v = v; }

void WxCanvas::line(platform::Point from, platform::Point to) { m_dc.DrawLine(from.x, from.y, to.x, to.y); }

void WxCanvas::polyline(std::span<const platform::Point> points) {
    if (points.size() < 2) return;
    const auto pts = toWx(points);
    m_dc.DrawLines(static_cast<int>(pts.size()), pts.data());
}

void WxCanvas::polygon(std::span<const platform::Point> points) {
    if (points.size() < 2) return;
    const auto pts = toWx(points);
    m_dc.DrawPolygon(static_cast<int>(pts.size()), pts.data());
}

void WxCanvas::rectangle(const platform::Rect& r) { m_dc.DrawRectangle(r.left, r.top, r.width(), r.height()); }

void WxCanvas::fillRect(const platform::Rect& r, platform::ColorRef color) {
    // The current pen and brush are put back at the end, so a fill does not change how the next
    // shape is drawn.
    const wxPen oldPen = m_dc.GetPen();
    const wxBrush oldBrush = m_dc.GetBrush();
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(toWxColour(color)));
    m_dc.DrawRectangle(r.left, r.top, r.width(), r.height());
    m_dc.SetPen(oldPen);
    m_dc.SetBrush(oldBrush);
}

void WxCanvas::ellipse(const platform::Rect& r) { m_dc.DrawEllipse(r.left, r.top, r.width(), r.height()); }

void WxCanvas::textOut(platform::Point at, std::string_view utf8) {
    const wxString text = fromUtf8(utf8);
    wxCoord w = 0, h = 0, descent = 0;
    m_dc.GetTextExtent(text, &w, &h, &descent);
    // The alignment point moves along the text's own axis when the text is turned.
    double dx = 0, dy = 0;
    // wx places text by its top left corner, so dx and dy lead there from the alignment point. A
    // text 40 wide and 16 high with a descent of 4, centred on its baseline, gets -20 and -12.
    if (m_h == platform::HAlign::Center) dx = -w / 2.0;
    if (m_h == platform::HAlign::Right) dx = -w;
    if (m_v == platform::VAlign::Baseline) dy = -(h - descent);
    if (m_v == platform::VAlign::Bottom) dy = -h;
    if (m_escapement == 0) {
        m_dc.DrawText(text, at.x + static_cast<int>(dx), at.y + static_cast<int>(dy));
        return;
    }
    const double a = m_escapement / 10.0 * M_PI / 180.0;
    // The offset turns with the text, counter-clockwise while y grows downwards. At 900 (90
    // degrees), -20 and -12 put the corner 12 left of the point and 20 below it.
    const double x = at.x + dx * std::cos(a) + dy * std::sin(a);
    const double y = at.y - dx * std::sin(a) + dy * std::cos(a);
    m_dc.DrawRotatedText(text, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), m_escapement / 10.0);
}

platform::Size WxCanvas::textExtent(std::string_view utf8) {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(fromUtf8(utf8), &w, &h);
    return {w, h};
}

void WxCanvas::setClip(const std::optional<platform::Rect>& clip) {
    // wx intersects a new clipping region with the current one, so the old one must go first or
    // the clip could only shrink.
    m_dc.DestroyClippingRegion();
    if (clip) m_dc.SetClippingRegion(clip->left, clip->top, clip->width(), clip->height());
}

namespace {
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
}  // namespace

wxColour readableOn(const wxColour& wanted, const wxColour& ground, double least) {
    return WxCanvas::toWxColour(platform::readableOn(refOf(wanted), refOf(ground), least));
}

bool isDarkGround(const wxColour& ground) {
    const platform::ColorRef g = refOf(ground);
    // The ground is dark when white contrasts with it more than black does; a tie counts as light.
    return platform::contrastRatio(platform::rgb(255, 255, 255), g) > platform::contrastRatio(platform::rgb(0, 0, 0), g);
}

platform::TextMeasure screenTextMeasure() {
    struct Screen {
        // The bitmap is declared before the context that selects it, so it is built first and
        // destroyed last. The returned function and its copies share this one pair, which lives as
        // long as the last of them.
        wxBitmap bitmap{1, 1, 24};
        wxMemoryDC dc{bitmap};
        int dpi = std::max(1, dc.GetPPI().y);   // as WxCanvas sizes the fonts set by their em
    };
    auto screen = std::make_shared<Screen>();
    return [screen](const platform::Font& font, std::string_view utf8) {
        const wxFont f = WxCanvas::toWxFont(font, screen->dpi);
        screen->dc.SetFont(f);
        wxCoord w = 0, h = 0, descent = 0;
        screen->dc.GetTextExtent(fromUtf8(utf8), &w, &h, &descent);
        // The em in pixels, from points back through the resolution: 12 points at 96 is 16.
        return platform::TextMetrics{{w, h}, descent, f.GetFractionalPointSize() * screen->dpi / 72.0};
    };
}

wxBitmap drawnBitmap(wxSize size, const std::function<void(platform::Canvas&)>& draw) {
    wxBitmap bmp(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC mem(bmp);
    // A new bitmap's pixels are not defined, so it is cleared before anything is drawn.
    mem.SetBackground(*wxWHITE_BRUSH);
    mem.Clear();
    WxCanvas canvas(mem, {0, 0, size.x, size.y});
    draw(canvas);
    // Takes the bitmap out of the context before it is handed on, as wx lets a bitmap be selected
    // into only one context at a time.
    mem.SelectObject(wxNullBitmap);
    return bmp;
}

}  // namespace kestrum
