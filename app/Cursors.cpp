#include "app/Cursors.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <map>
#include <vector>

namespace kestrum {

namespace {

constexpr int kSize = 32;

struct Stroke {
    wxPoint from, to;
};

// Black strokes on a white halo, so the cursor shows on light and dark plots alike; everything
// else is transparent. The hot spot is where the cursor points.
wxCursor drawnCursor(const std::vector<Stroke>& strokes, wxPoint hotSpot, const wxString& letter = {}) {
    wxBitmap bmp(kSize, kSize, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        for (const auto& [width, colour] : {std::pair{4, *wxWHITE}, std::pair{2, *wxBLACK}}) {
            dc.SetPen(wxPen(colour, width));
            for (const Stroke& s : strokes) dc.DrawLine(s.from, s.to);
            if (!letter.empty()) {
                dc.SetFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Bold());
                dc.SetTextForeground(colour);
                const int off = width == 4 ? 1 : 0;
                for (int dx = -off; dx <= off; ++dx)
                    for (int dy = -off; dy <= off; ++dy) dc.DrawText(letter, 19 + dx, 18 + dy);
            }
        }
    }
    wxImage image = bmp.ConvertToImage();
    image.SetMaskColour(255, 0, 255);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotSpot.x);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotSpot.y);
    return wxCursor(image);
}

// A two-headed horizontal arrow through (x0..x1, y).
std::vector<Stroke> doubleArrow(int x0, int x1, int y) {
    return {{{x0, y}, {x1, y}},         {{x0, y}, {x0 + 5, y - 5}}, {{x0, y}, {x0 + 5, y + 5}},
            {{x1, y}, {x1 - 5, y - 5}}, {{x1, y}, {x1 - 5, y + 5}}};
}

wxCursor makeCursor(int id) {
    switch (id) {
    case 166: {  // over the background marker: the marker with arrows to move it
        auto s = doubleArrow(2, 29, 16);
        s.push_back({{16, 6}, {16, 26}});
        return drawnCursor(s, {16, 16});
    }
    case 167: {  // dragging the marker
        auto s = doubleArrow(2, 29, 12);
        s.push_back({{16, 4}, {16, 20}});
        return drawnCursor(s, {16, 12}, "B");
    }
    case 168:  // picking the background scan
        return drawnCursor({{{16, 2}, {16, 30}}, {{2, 16}, {30, 16}}}, {16, 16}, "B");
    case 225: {  // a scan range being dragged
        auto s = doubleArrow(4, 27, 16);
        s.push_back({{2, 8}, {2, 24}});
        s.push_back({{29, 8}, {29, 24}});
        return drawnCursor(s, {16, 16});
    }
    case 227:  // a note or a legend button: a text cursor
        return drawnCursor({{{10, 4}, {22, 4}}, {{16, 4}, {16, 28}}, {{10, 28}, {22, 28}}}, {16, 16});
    case 189:  // the legend's selection corner
        return drawnCursor({{{2, 2}, {14, 2}}, {{2, 2}, {2, 14}}, {{2, 2}, {20, 20}}}, {2, 2});
    case 195:  // a mass dragged over for an ion chromatogram
        return drawnCursor({{{12, 2}, {12, 22}}, {{2, 12}, {22, 12}}, {{4, 28}, {8, 20}}, {{8, 20}, {12, 28}}}, {12, 12},
                           "I");
    default: break;
    }
    return wxCursor(wxCURSOR_ARROW);
}

}  // namespace

const wxCursor& programCursor(int id) {
    // Kept for the whole run and never destroyed: the toolkit is gone when statics are torn down.
    static auto* made = new std::map<int, wxCursor>;
    auto it = made->find(id);
    if (it == made->end()) it = made->emplace(id, makeCursor(id)).first;
    return it->second;
}

}  // namespace kestrum
