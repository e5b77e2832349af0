#include "app/chromview/SubScan.h"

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

void SubScan::Paint(platform::Canvas& dc) const {
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    dc.setTextColor(platform::rgb(255, 0, 0));
    dc.textOut({X + Width / 2, Top + Height}, Label.view());
    const int w = X + Width / 2;
    dc.setPen({platform::PenStyle::Solid, 1, 0});
    const platform::Point tri[] = {{w - 6, Top + 3}, {w - 3, Top}, {w, Top + 3}, {w - 6, Top + 3}};
    dc.polyline(tri);
}
