// An SVG copy of a window held against the window's own drawing, and against what a common
// renderer (librsvg, behind most Linux viewers and converters) draws of it.
#include "app/tests/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/WxCanvas.h"

namespace kestrum_test {

namespace {

// Whether a shell command ran and ended with 0.
bool ran(const std::string& command) { return std::system(command.c_str()) == 0; }

// A text as the window draws it, with the box WxCanvas gives it and, within it, the box of its
// letters without the blanks before and after them.
struct DrawnText {
    std::string text;
    wxRect box, letters;
    bool turned = false;
};

// Draws as the window's bitmap copy does, keeping each text and where it went.
class TextKeeping final : public kestrum::WxCanvas {
public:
    using WxCanvas::WxCanvas;
    void setFont(const platform::Font& font) override {
        m_turned = font.escapement != 0;
        WxCanvas::setFont(font);
    }
    void setTextAlign(platform::HAlign h, platform::VAlign v) override {
        m_h = h;
        m_v = v;
        WxCanvas::setTextAlign(h, v);
    }
    void textOut(platform::Point at, std::string_view text) override {
        const platform::Size e = textExtent(text);
        const int left = at.x - (m_h == platform::HAlign::Center ? e.cx / 2 : m_h == platform::HAlign::Right ? e.cx : 0);
        const int top = at.y - (m_v == platform::VAlign::Top ? 0 : m_v == platform::VAlign::Bottom ? e.cy : e.cy * 8 / 10);
        const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        const int before = first == std::string_view::npos ? 0 : textExtent(text.substr(0, first)).cx;
        const int letters = first == std::string_view::npos ? 0 : textExtent(text.substr(first, last + 1 - first)).cx;
        texts.push_back({std::string(text), wxRect(left, top, e.cx, e.cy), wxRect(left + before, top, letters, e.cy),
                         m_turned});
        WxCanvas::textOut(at, text);
    }
    std::vector<DrawnText> texts;

private:
    bool m_turned = false;
    platform::HAlign m_h = platform::HAlign::Left;
    platform::VAlign m_v = platform::VAlign::Top;
};

// A text element of the copy: its text (unescaped), its baseline's y and the element as written.
struct Element {
    std::string text;
    int y = 0;
    bool turned = false;
    std::string source;
};

std::string unescaped(std::string s) {
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::string(entity).size(), c);
    return s;
}

std::vector<Element> elementsOf(const std::string& svg) {
    std::vector<Element> out;
    for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at), close = svg.find("</text>", at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        const std::string tag = svg.substr(at, open - at);
        Element e{unescaped(svg.substr(open + 1, close - open - 1)), 0, tag.find(" transform=\"") != std::string::npos,
                  svg.substr(at, close + 7 - at)};
        const std::size_t y = tag.find(" y=\"");
        if (y != std::string::npos) e.y = std::atoi(tag.c_str() + y + 4);
        out.push_back(std::move(e));
    }
    return out;
}

// Where rsvg-convert draws `element` alone on the copy's canvas, in the canvas's pixels: the
// picture reaches `margin` beyond each edge, to see what falls off. Empty when it draws nothing.
wxRect inkOf(const std::string& svg, const std::string& element, wxSize size, const TempDir& dir) {
    constexpr int margin = 60;
    const std::size_t defsFrom = svg.find("<defs>"), defsTo = svg.find("</defs>");
    const std::string defs = defsFrom != std::string::npos && defsTo != std::string::npos
                                 ? svg.substr(defsFrom, defsTo + 7 - defsFrom)
                                 : std::string();
    const int w = size.x + 2 * margin, h = size.y + 2 * margin;
    char root[256];
    std::snprintf(root, sizeof root,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"%d %d %d %d\">\n", w, h,
                  -margin, -margin, w, h);
    const std::string in = dir.file("text.svg"), out = dir.file("text.png");
    std::ofstream(in) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << root << defs << element << "\n</svg>\n";
    std::remove(out.c_str());
    wxImage picture;
    if (!ran("rsvg-convert '" + in + "' -o '" + out + "'")) return {};
    if (!picture.LoadFile(wxString::FromUTF8(out), wxBITMAP_TYPE_PNG) || !picture.HasAlpha() ||
        picture.GetWidth() != w || picture.GetHeight() != h)
        return {};
    const unsigned char* alpha = picture.GetAlpha();
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] > 96) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return wxRect(wxPoint(left - margin, top - margin), wxPoint(right - margin, bottom - margin));
}

}  // namespace

void expectSvgCopyDrawsTheWindowsTexts(const std::string& svg, wxSize size,
                                       const std::function<void(platform::Canvas&)>& draw) {
    wxBitmap bitmap(std::max(1, size.x), std::max(1, size.y), 24);
    std::vector<DrawnText> drawn;
    {
        wxMemoryDC dc(bitmap);
        TextKeeping canvas(dc, {0, 0, size.x, size.y});
        draw(canvas);
        drawn = std::move(canvas.texts);
    }
    const std::vector<Element> elements = elementsOf(svg);

    std::vector<std::string> shown, copied;
    for (const DrawnText& t : drawn) shown.push_back(t.text);
    for (const Element& e : elements) copied.push_back(e.text);
    std::sort(shown.begin(), shown.end());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, shown) << "the copy's texts are not the window's";

    const wxRect canvas(0, 0, size.x, size.y);
    const bool renderer = ran("command -v rsvg-convert >/dev/null 2>&1");
    const TempDir dir;
    std::vector<bool> used(elements.size(), false);
    for (const DrawnText& t : drawn) {
        if (!canvas.Contains(t.box) || t.text.find_first_not_of(' ') == std::string::npos) continue;
        // The copy's element of this text: the first not yet matched.
        std::size_t i = 0;
        while (i < elements.size() && (used[i] || elements[i].text != t.text)) ++i;
        if (i == elements.size()) continue;   // said above
        used[i] = true;
        const Element& e = elements[i];
        if (!t.turned) {
            EXPECT_GT(e.y, t.box.GetTop()) << "\"" << t.text << "\": its baseline above its top";
            EXPECT_LE(e.y, t.box.GetBottom()) << "\"" << t.text << "\": its baseline below its bottom";
        }
        EXPECT_TRUE(e.y >= 0 && e.y <= size.y) << "\"" << t.text << "\": its baseline off the canvas";
        if (!renderer || t.turned) continue;
        const wxRect ink = inkOf(svg, e.source, size, dir);
        if (ink.IsEmpty()) {
            ADD_FAILURE() << "rsvg-convert draws nothing of \"" << t.text << "\"";
            continue;
        }
        EXPECT_TRUE(canvas.Contains(ink)) << "\"" << t.text << "\": rsvg-convert draws it off the canvas, at y "
                                          << ink.GetTop() << " to " << ink.GetBottom();
        // Where the window puts the letters, give or take their side bearings and the renderer's
        // own spacing of them; above and below, inside the line.
        const int slack = 3 + t.letters.width / 20;
        const bool across = std::abs(ink.GetLeft() - t.letters.GetLeft()) <= slack &&
                            std::abs(ink.GetRight() - t.letters.GetRight()) <= slack;
        const bool down = ink.GetTop() >= t.box.GetTop() - 2 && ink.GetBottom() <= t.box.GetBottom() + 2;
        EXPECT_TRUE(across && down) << "\"" << t.text << "\": rsvg-convert draws it at x " << ink.GetLeft() << " to "
                                    << ink.GetRight() << ", y " << ink.GetTop() << " to " << ink.GetBottom()
                                    << "; the window its letters at x " << t.letters.GetLeft() << " to "
                                    << t.letters.GetRight() << ", its line at y " << t.box.GetTop() << " to "
                                    << t.box.GetBottom();
    }
}

}  // namespace kestrum_test
