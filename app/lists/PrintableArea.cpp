#include "app/lists/PrintableArea.h"

#include <algorithm>

namespace kestrum {

namespace {

// Draws onto `canvas` shifted by the area's corner: the drawing's (0, 0) is the area's top left,
// and its page is the area.
class OnArea final : public platform::Canvas {
public:
    OnArea(platform::Canvas& canvas, const platform::Rect& area) : m_canvas(canvas), m_area(area) {}
    void setPen(const platform::Pen& pen) override { m_canvas.setPen(pen); }
    void setBrush(const platform::Brush& brush) override { m_canvas.setBrush(brush); }
    void setFont(const platform::Font& font) override { m_canvas.setFont(font); }
    void setTextColor(platform::ColorRef color) override { m_canvas.setTextColor(color); }
    void setBackgroundColor(platform::ColorRef color) override { m_canvas.setBackgroundColor(color); }
    void setBackgroundMode(platform::BackgroundMode mode) override { m_canvas.setBackgroundMode(mode); }
    void setTextAlign(platform::HAlign h, platform::VAlign v) override { m_canvas.setTextAlign(h, v); }
    void line(platform::Point from, platform::Point to) override { m_canvas.line(on(from), on(to)); }
    void polyline(std::span<const platform::Point> points) override { m_canvas.polyline(on(points)); }
    void polygon(std::span<const platform::Point> points) override { m_canvas.polygon(on(points)); }
    void rectangle(const platform::Rect& r) override { m_canvas.rectangle(on(r)); }
    void fillRect(const platform::Rect& r, platform::ColorRef color) override { m_canvas.fillRect(on(r), color); }
    void ellipse(const platform::Rect& r) override { m_canvas.ellipse(on(r)); }
    void textOut(platform::Point at, std::string_view utf8) override { m_canvas.textOut(on(at), utf8); }
    platform::Size textExtent(std::string_view utf8) override { return m_canvas.textExtent(utf8); }
    void setClip(const std::optional<platform::Rect>& clip) override {
        m_canvas.setClip(clip ? std::optional<platform::Rect>(on(*clip)) : std::nullopt);
    }
    platform::Rect pageRect() const override { return {0, 0, m_area.width(), m_area.height()}; }
    bool isPrinting() const override { return m_canvas.isPrinting(); }

private:
    platform::Point on(platform::Point p) const { return {p.x + m_area.left, p.y + m_area.top}; }
    platform::Rect on(const platform::Rect& r) const {
        return {r.left + m_area.left, r.top + m_area.top, r.right + m_area.left, r.bottom + m_area.top};
    }
    std::vector<platform::Point> on(std::span<const platform::Point> points) const {
        std::vector<platform::Point> out;
        out.reserve(points.size());
        for (const platform::Point& p : points) out.push_back(on(p));
        return out;
    }
    platform::Canvas& m_canvas;
    platform::Rect m_area;
};

}  // namespace

platform::Rect printableArea(const platform::Rect& paper, int dpiX, int dpiY) {
    const int mx = std::max(1, dpiX) / 4, my = std::max(1, dpiY) / 4;
    if (paper.width() <= 2 * mx || paper.height() <= 2 * my) return paper;
    return {paper.left + mx, paper.top + my, paper.right - mx, paper.bottom - my};
}

int OnPrintableArea::paginate(platform::Canvas& measure, const PageGeometry& paper) {
    m_area = printableArea({0, 0, paper.size.cx, paper.size.cy}, paper.dpiX, paper.dpiY);
    PageGeometry page = paper;
    page.size = {m_area.width(), m_area.height()};
    OnArea onArea(measure, m_area);
    return m_drawing.paginate(onArea, page);
}

void OnPrintableArea::drawPage(platform::Canvas& canvas, int page) {
    OnArea onArea(canvas, m_area);
    m_drawing.drawPage(onArea, page);
}

}  // namespace kestrum
