#pragma once
// Toolkit-neutral drawing in logical units, in place of the device context. Views, headers
// and printouts draw through it; the window code adapts it to wxDC, copies go to SVG, and
// tests record what was drawn.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// 0x00BBGGRR, as colours are stored in the settings.
using ColorRef = std::uint32_t;
constexpr ColorRef rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr unsigned redOf(ColorRef c) { return c & 0xFF; }
constexpr unsigned greenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(ColorRef c) { return (c >> 16) & 0xFF; }

/// How far apart two colours read, from 1 (the same lightness) to 21 (black on white): the ratio of
/// their relative luminances, each plus 0.05, the larger over the smaller.
double contrastRatio(ColorRef a, ColorRef b);

/// `wanted` where it reads on `background` at `least` contrast; else the colour nearest it on the
/// way to black or to white (whichever the background stands further from) that does.
ColorRef readableOn(ColorRef wanted, ColorRef background, double least = 4.5);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Null };
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef color = 0;
    bool operator==(const Pen&) const = default;
};

struct Brush {
    bool null = false;  // hollow: shapes are outlined only
    ColorRef color = rgb(255, 255, 255);
    bool operator==(const Brush&) const = default;
};

struct Font {
    std::string face = "Arial";
    int height = 12;         // character height in logical units (the em with emHeight)
    int weight = 400;        // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    int escapement = 0;      // text angle in tenths of a degree, counter-clockwise
    bool emHeight = false;   // height is the em, a point size on the device's resolution (printing), not the cell
    bool operator==(const Font&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Baseline, Bottom };
enum class BackgroundMode { Transparent, Opaque };

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void setPen(const Pen& pen) = 0;
    virtual void setBrush(const Brush& brush) = 0;
    virtual void setFont(const Font& font) = 0;
    virtual void setTextColor(ColorRef color) = 0;
    virtual void setBackgroundColor(ColorRef color) = 0;
    virtual void setBackgroundMode(BackgroundMode mode) = 0;
    virtual void setTextAlign(HAlign h, VAlign v) = 0;

    virtual void line(Point from, Point to) = 0;
    virtual void polyline(std::span<const Point> points) = 0;
    virtual void polygon(std::span<const Point> points) = 0;
    virtual void rectangle(const Rect& r) = 0;            // pen outline, brush fill
    virtual void fillRect(const Rect& r, ColorRef color) = 0;
    virtual void ellipse(const Rect& r) = 0;
    virtual void textOut(Point at, std::string_view utf8) = 0;
    virtual Size textExtent(std::string_view utf8) = 0;

    /// Restricts drawing to `clip`; nullopt lifts it.
    virtual void setClip(const std::optional<Rect>& clip) = 0;
    /// The rectangle in logical units that the drawing should fill (window client area or page).
    virtual Rect pageRect() const = 0;
    virtual bool isPrinting() const { return false; }

    // The device context's current-position drawing, which the drawing code uses a lot.
    void moveTo(Point p) { m_current = p; }
    void lineTo(Point p) { line(m_current, p); m_current = p; }
    Point currentPosition() const { return m_current; }

private:
    Point m_current;
};

/// The drawing state a device context keeps between calls (pen, brush, font, text colour and
/// alignment, background), for the canvases that record or write what is drawn with it.
class StatefulCanvas : public Canvas {
public:
    void setPen(const Pen& pen) override { m_pen = pen; }
    void setBrush(const Brush& brush) override { m_brush = brush; }
    void setFont(const Font& font) override { m_font = font; }
    void setTextColor(ColorRef color) override { m_textColor = color; }
    void setBackgroundColor(ColorRef color) override { m_background = color; }
    void setBackgroundMode(BackgroundMode mode) override { m_mode = mode; }
    void setTextAlign(HAlign h, VAlign v) override { m_h = h; m_v = v; }

protected:
    Pen m_pen;
    Brush m_brush;
    Font m_font;
    ColorRef m_textColor = 0;
    ColorRef m_background = rgb(255, 255, 255);
    BackgroundMode m_mode = BackgroundMode::Opaque;
    HAlign m_h = HAlign::Left;
    VAlign m_v = VAlign::Top;
};

/// Draws onto another canvas with a page of its own: every place moved by `origin` (a page laid
/// out within a larger one), texts measured and the state kept by the canvas beneath.
class CanvasWithin final : public Canvas {
public:
    CanvasWithin(Canvas& canvas, Point origin, const Rect& page) : m_canvas(canvas), m_origin(origin), m_page(page) {}
    void setPen(const Pen& pen) override { m_canvas.setPen(pen); }
    void setBrush(const Brush& brush) override { m_canvas.setBrush(brush); }
    void setFont(const Font& font) override { m_canvas.setFont(font); }
    void setTextColor(ColorRef color) override { m_canvas.setTextColor(color); }
    void setBackgroundColor(ColorRef color) override { m_canvas.setBackgroundColor(color); }
    void setBackgroundMode(BackgroundMode mode) override { m_canvas.setBackgroundMode(mode); }
    void setTextAlign(HAlign h, VAlign v) override { m_canvas.setTextAlign(h, v); }
    void line(Point from, Point to) override { m_canvas.line(moved(from), moved(to)); }
    void polyline(std::span<const Point> points) override { m_canvas.polyline(moved(points)); }
    void polygon(std::span<const Point> points) override { m_canvas.polygon(moved(points)); }
    void rectangle(const Rect& r) override { m_canvas.rectangle(moved(r)); }
    void fillRect(const Rect& r, ColorRef color) override { m_canvas.fillRect(moved(r), color); }
    void ellipse(const Rect& r) override { m_canvas.ellipse(moved(r)); }
    void textOut(Point at, std::string_view utf8) override { m_canvas.textOut(moved(at), utf8); }
    Size textExtent(std::string_view utf8) override { return m_canvas.textExtent(utf8); }
    void setClip(const std::optional<Rect>& clip) override {
        m_canvas.setClip(clip ? std::optional<Rect>(moved(*clip)) : std::nullopt);
    }
    Rect pageRect() const override { return m_page; }
    bool isPrinting() const override { return m_canvas.isPrinting(); }

private:
    Point moved(Point p) const { return {p.x + m_origin.x, p.y + m_origin.y}; }
    Rect moved(const Rect& r) const {
        return {r.left + m_origin.x, r.top + m_origin.y, r.right + m_origin.x, r.bottom + m_origin.y};
    }
    std::vector<Point> moved(std::span<const Point> points) const {
        std::vector<Point> out;
        out.reserve(points.size());
        for (const Point& p : points) out.push_back(moved(p));
        return out;
    }
    Canvas& m_canvas;
    Point m_origin;
    Rect m_page;
};

/// Remembers every call (tests look at what was drawn). Text extents are a fixed function
/// of the font height (0.6 × height per character), so layouts are the same on every machine.
class RecordingCanvas : public StatefulCanvas {
public:
    enum class Op { Line, Polyline, Polygon, Rectangle, FillRect, Ellipse, Text };
    struct Item {
        Op op;
        std::vector<Point> points;   // line: 2; rectangle/ellipse/fillRect: top-left and bottom-right
        std::string text;
        Pen pen;
        Brush brush;
        Font font;
        ColorRef textColor = 0;
        HAlign hAlign = HAlign::Left;
        VAlign vAlign = VAlign::Top;
        std::optional<Rect> clip;
    };

    explicit RecordingCanvas(Rect page = {0, 0, 1000, 800}, bool printing = false)
        : m_page(page), m_printing(printing) {}

    void line(Point from, Point to) override { add(Op::Line, {from, to}); }
    void polyline(std::span<const Point> pts) override { add(Op::Polyline, {pts.begin(), pts.end()}); }
    void polygon(std::span<const Point> pts) override { add(Op::Polygon, {pts.begin(), pts.end()}); }
    void rectangle(const Rect& r) override { add(Op::Rectangle, {{r.left, r.top}, {r.right, r.bottom}}); }
    void fillRect(const Rect& r, ColorRef c) override {
        add(Op::FillRect, {{r.left, r.top}, {r.right, r.bottom}});
        m_items.back().brush = Brush{false, c};
    }
    void ellipse(const Rect& r) override { add(Op::Ellipse, {{r.left, r.top}, {r.right, r.bottom}}); }
    void textOut(Point at, std::string_view text) override {
        add(Op::Text, {at});
        m_items.back().text = std::string(text);
    }
    Size textExtent(std::string_view text) override {
        return {static_cast<int>(text.size() * static_cast<std::size_t>(m_font.height) * 6 / 10), m_font.height};
    }
    void setClip(const std::optional<Rect>& clip) override { m_clip = clip; }
    Rect pageRect() const override { return m_page; }
    bool isPrinting() const override { return m_printing; }

    const std::vector<Item>& items() const { return m_items; }
    std::vector<const Item*> texts() const;
    /// The first text item whose text contains `part`, or nullptr.
    const Item* findText(std::string_view part) const;
    void clear() { m_items.clear(); }

private:
    void add(Op op, std::vector<Point> pts) {
        m_items.push_back({op, std::move(pts), {}, m_pen, m_brush, m_font, m_textColor, m_h, m_v, m_clip});
    }
    Rect m_page;
    bool m_printing;
    std::optional<Rect> m_clip;
    std::vector<Item> m_items;
};

/// What a text measures in a font: the box the drawing lays out with, and where its baseline lies.
struct TextMetrics {
    Size extent;      // width, and the line's height from its top
    int descent = 0;  // of the height, what lies below the baseline
    double em = 0;    // the font's size as SVG gives it (its em), in logical units
};
/// Measures a text as some device draws it.
using TextMeasure = std::function<TextMetrics(const Font&, std::string_view)>;

/// Draws into an SVG document (our form of the enhanced metafile: clipboard copies and files).
/// Texts stand on their baseline's y, which every renderer honours (several ignore the baseline
/// alignments SVG offers). Without a measure a text is 0.6 × the font's height a character wide,
/// its height the em, its baseline a fifth of it above the bottom; with one (a window's own, for
/// a copy of that window) the drawing lays out as on that device and names its fonts' em.
class SvgCanvas : public StatefulCanvas {
public:
    explicit SvgCanvas(Rect page, TextMeasure measure = {});
    void line(Point from, Point to) override;
    void polyline(std::span<const Point> points) override;
    void polygon(std::span<const Point> points) override;
    void rectangle(const Rect& r) override;
    void fillRect(const Rect& r, ColorRef color) override;
    void ellipse(const Rect& r) override;
    void textOut(Point at, std::string_view utf8) override;
    Size textExtent(std::string_view utf8) override;
    void setClip(const std::optional<Rect>& clip) override;
    Rect pageRect() const override { return m_page; }

    /// The complete SVG document.
    std::string svg() const;

private:
    std::string stroke() const;
    std::string fill() const;
    std::string clipAttr() const;
    TextMetrics metrics(std::string_view text) const;
    Rect m_page;
    TextMeasure m_measure;
    int m_clipId = 0;  // 0: no clip
    int m_clips = 0;
    std::string m_defs;
    std::string m_body;
};

}  // namespace platform
