#include "app/chromview/SubScan.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Text.h"

int SubScan::PlaceOn(int scan, int x, int y) {
    int number = scan;
    if (RangeFirst != 0) {
        Label = platform::cformat("%d-%d", RangeFirst, RangeLast);
        X = x - Width;
        number = RangeFirst + (RangeLast - RangeFirst) / 2;
    } else {
        Label = platform::cformat("%d", scan);
        Width = 50;
        X = x - 25;
    }
    Top = y;
    return number;
}

void SubScan::MakeRange(int first, int last, int width) {
    IsRange = 1;
    RangeFirst = first;
    RangeLast = last;
    Width = std::abs(width);  // a leftward drag has a negative width
    if (Width < 1) Width = 1;
}

void SubScan::Paint(platform::Canvas& dc, double scale) const {
    // A small grey box with a border, like a window of its own: it covers the time-axis numbers
    // beneath instead of printing its number over them. It is at least as wide as its label, so a
    // narrow range's "120-135" is covered whole too.
    const auto px = [scale](int pixels) { return std::max(1, static_cast<int>(pixels * scale + 0.5)); };
    const int centre = X + Width / 2;
    const platform::Size label = dc.textExtent(Label.view());
    const int boxWidth = std::max(Width, label.cx + px(6));
    const int boxHeight = std::max(Height, label.cy + px(3));
    const platform::Rect box{centre - boxWidth / 2, Top, centre - boxWidth / 2 + boxWidth, Top + boxHeight};
    dc.fillRect(box, platform::rgb(192, 192, 192));
    dc.setPen({platform::PenStyle::Solid, px(1), platform::rgb(128, 128, 128)});
    const platform::Point edge[] = {{box.left, box.top},
                                    {box.right - 1, box.top},
                                    {box.right - 1, box.bottom - 1},
                                    {box.left, box.bottom - 1},
                                    {box.left, box.top}};
    dc.polyline(edge);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    dc.setTextColor(platform::rgb(255, 0, 0));
    dc.textOut({centre, box.bottom}, Label.view());
    const int w = centre;
    dc.setPen({platform::PenStyle::Solid, px(1), 0});
    const platform::Point tri[] = {
        {w - px(6), Top + px(3)}, {w - px(3), Top}, {w, Top + px(3)}, {w - px(6), Top + px(3)}};
    dc.polyline(tri);
}
