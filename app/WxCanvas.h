#pragma once
// The platform Canvas drawn onto a wx device context: windows, bitmaps and printer pages.
#include "platform/Canvas.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>

#include <functional>

namespace kestrum {

class WxCanvas : public platform::Canvas {
public:
    /// Draws on `dc` (lent for the canvas's lifetime); `page` is what the drawing should fill.
    /// `fontDpi`: logical units an inch in which the device sizes a font's points, for the fonts set
    /// by their em (0: the device's own resolution).
    WxCanvas(wxDC& dc, platform::Rect page, bool printing = false, int fontDpi = 0);

    void setPen(const platform::Pen& pen) override;
    void setBrush(const platform::Brush& brush) override;
    void setFont(const platform::Font& font) override;
    void setTextColor(platform::ColorRef color) override;
    void setBackgroundColor(platform::ColorRef color) override;
    void setBackgroundMode(platform::BackgroundMode mode) override;
    void setTextAlign(platform::HAlign h, platform::VAlign v) override;
    void line(platform::Point from, platform::Point to) override;
    void polyline(std::span<const platform::Point> points) override;
    void polygon(std::span<const platform::Point> points) override;
    void rectangle(const platform::Rect& r) override;
    void fillRect(const platform::Rect& r, platform::ColorRef color) override;
    void ellipse(const platform::Rect& r) override;
    void textOut(platform::Point at, std::string_view utf8) override;
    platform::Size textExtent(std::string_view utf8) override;
    void setClip(const std::optional<platform::Rect>& clip) override;
    platform::Rect pageRect() const override { return m_page; }
    bool isPrinting() const override { return m_printing; }

    /// The wx font for a canvas font (face, height in pixels, weight, slant, underline). The toolkit
    /// takes a pixel size as the character cell's height; an em height becomes the point size it is
    /// on a device that sizes points at `fontDpi` logical units an inch.
    static wxFont toWxFont(const platform::Font& font, int fontDpi);
    static wxColour toWxColour(platform::ColorRef c);

private:
    wxDC& m_dc;
    platform::Rect m_page;
    bool m_printing;
    int m_fontDpi;
    int m_escapement = 0;
    platform::HAlign m_h = platform::HAlign::Left;
    platform::VAlign m_v = platform::VAlign::Top;
};

/// The contrast the program's colours keep on a theme's ground: 4.5:1, the least a text reads at,
/// and a margin for anti-aliased edges and a face the theme shades a little lighter.
inline constexpr double kReadableContrast = 5.0;

/// `wanted` where it reads on `ground` at `least` contrast; else the nearest colour that does
/// (platform::readableOn).
wxColour readableOn(const wxColour& wanted, const wxColour& ground, double least = kReadableContrast);

/// Whether `ground` is dark: light colours read better on it than dark ones (a dark theme's face).
bool isDarkGround(const wxColour& ground);

/// A white picture of `size` (at least 1 × 1) with what `draw` draws on it: a window as shown.
wxBitmap drawnBitmap(wxSize size, const std::function<void(platform::Canvas&)>& draw);

/// Measures texts as a WxCanvas on a bitmap of the screen measures them (a window's bitmap copy):
/// an SVG copy of the window laid out with it holds what the window shows, where it shows it.
platform::TextMeasure screenTextMeasure();

}  // namespace kestrum
