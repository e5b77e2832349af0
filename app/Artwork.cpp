/*
 * Draws the program's pictures in code: the splash screen, the program icon in several sizes, the
 * toolbar glyphs and glyphs made of a text label. Each of these opens a Canvas, draws through its
 * graphics context and takes the bitmap from finish(), which ends the drawing. Both commandGlyph
 * overloads lead to drawGlyph and differ only in the palette: one takes the colours for a light
 * ground, the other has paletteOn fit them to the toolbar's face. drawGlyph tries the desktop
 * theme's icon first and draws a picture of its own where the theme has none. disabledGlyph works
 * on a finished bitmap instead.
 */
#include "app/Artwork.h"

#include "app/CommandIds.h"
#include "app/WxCanvas.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrum {

namespace {

const wxColour kTeal(0, 128, 140);
const wxColour kNavy(16, 40, 72);
const wxColour kAmber(236, 160, 40);

// The colours a glyph is drawn in: the ones above on a light ground.
struct Palette {
    wxColour navy = kNavy, teal = kTeal, amber = kAmber;
};

// The glyphs' colours on a toolbar face of `ground` with texts in `text`. A light face keeps them;
// on a dark one each moves as little as it must to read at 4.5:1, and the one-colour navy gives
// way to the theme's text colour.
Palette paletteOn(const wxColour& ground, const wxColour& text) {
    Palette p;
    if (!isDarkGround(ground)) return p;
    // An invalid theme colour falls back to white. Either one still goes through readableOn, since
    // a theme's text colour need not suit this particular ground.
    p.navy = readableOn(text.IsOk() ? text : *wxWHITE, ground);
    p.teal = readableOn(kTeal, ground);
    p.amber = readableOn(kAmber, ground);
    return p;
}

// The side a picture of ours keeps within: the sizes come from text extents, which the toolkit
// reports as it likes where no font is installed (heights of a million pixels).
constexpr int kLargestSide = 1024;

// The lower bound matters as much as the upper: 0 or a negative side becomes 1, so an image always
// has a pixel to draw on, and 5000 becomes 1024.
int sideWithin(int side) { return std::clamp(side, 1, kLargestSide); }

// A bitmap with an alpha channel, cleared to transparent, and a graphics context over it.
struct Canvas {
    // The image may come out smaller or larger than asked, so the buffer sizes below are read back
    // from it and not taken from the arguments.
    explicit Canvas(int width, int height) : image(sideWithin(width), sideWithin(height)) {
        const int w = image.GetWidth(), h = image.GetHeight();
        image.InitAlpha();
        // InitAlpha makes the image opaque. Without this fill the glyph would stand on a solid
        // rectangle.
        std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, 0);
        std::fill_n(image.GetData(), static_cast<std::size_t>(w) * h * 3, 255);
        gc.reset(wxGraphicsContext::Create(image));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }
    // Ends the drawing and may be called once: gc is null afterwards, and a reference a caller
    // took from *c.gc no longer refers to a live context.
    wxBitmap finish() {
        gc.reset();  // flushes into the image
        return wxBitmap(image);
    }
    wxImage image;
    // Declared after the image so that it is destroyed before it: the context writes into the
    // image when it goes.
    std::unique_ptr<wxGraphicsContext> gc;
};

// A chromatogram-like trace of Gaussian peaks through the box (x, y, w, h).
wxGraphicsPath peakTrace(wxGraphicsContext& gc, double x, double y, double w, double h) {
    // Centres and widths are fractions of the box's width, the widths being standard deviations;
    // heights are fractions of the box's height. The three arrays run in step, five entries each,
    // as the loop over k expects.
    static const double centres[] = {0.18, 0.34, 0.47, 0.66, 0.82};
    static const double heights[] = {0.45, 0.95, 0.35, 0.7, 0.25};
    static const double widths[] = {0.025, 0.03, 0.02, 0.035, 0.02};
    wxGraphicsPath path = gc.CreatePath();
    // 160 steps are 0.00625 of the width apart, about three to the narrowest peak's deviation of
    // 0.02, so the peaks stay smooth.
    const int steps = 160;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // The baseline ripples between 0.02 and 0.06, so the trace does not lie flat between
        // peaks.
        double v = 0.04 + 0.02 * std::sin(t * 47.0);
        for (int k = 0; k < 5; ++k) v += heights[k] * std::exp(-std::pow((t - centres[k]) / widths[k], 2) / 2);
        const double px = x + t * w;
        // Screen y grows downwards, so the value is taken off the box's bottom edge. The cap at 1
        // keeps the trace inside the box; the tallest peak reaches about 0.98 and just fits.
        const double py = y + h - std::min(v, 1.0) * h;
        if (i == 0) path.MoveToPoint(px, py);
        else path.AddLineToPoint(px, py);
    }
    return path;
}

}  // namespace

wxBitmap splashBitmap() {
    Canvas c(640, 400);
    auto& gc = *c.gc;
    gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 640, 400, kNavy, kTeal));
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawRectangle(0, 0, 640, 400);
    // a faint grid like the plot's
    gc.SetPen(wxPen(wxColour(255, 255, 255, 40), 1));
    // The grid covers x 40 to 600 and y 150 to 360, the same box the trace gets below (40 + 560,
    // 150 + 210). Move one and the other must follow.
    for (int x = 40; x < 640; x += 40) gc.StrokeLine(x, 150, x, 360);
    for (int y = 150; y <= 360; y += 30) gc.StrokeLine(40, y, 600, y);
    gc.SetPen(wxPen(kAmber, 3));
    gc.StrokePath(peakTrace(gc, 40, 150, 560, 210));
    // Font heights are given in pixels, with the width left to the font, so the texts keep their
    // proportion to the fixed 640 x 400 picture whatever the screen's resolution.
    gc.SetFont(wxFontInfo(wxSize(0, 56)).FaceName("DejaVu Sans").Bold(), *wxWHITE);
    gc.DrawText("Kestrum", 40, 36);
    gc.SetFont(wxFontInfo(wxSize(0, 20)).FaceName("DejaVu Sans"), wxColour(220, 235, 240));
    gc.DrawText("Mass spectrometry workbench", 44, 104);
    gc.SetFont(wxFontInfo(wxSize(0, 14)).FaceName("DejaVu Sans"), wxColour(200, 220, 225));
    gc.DrawText("KestrumVS2020", 40, 372);
    return c.finish();
}

wxIconBundle programIcons() {
    wxIconBundle bundle;
    // Each size is drawn afresh, not scaled from one picture, so the line keeps a whole pixel
    // width: 1, 2, 3 and 4 pixels for these four.
    for (const int size : {16, 32, 48, 64}) {
        Canvas c(size, size);
        auto& gc = *c.gc;
        const double r = size / 6.0;
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, size, size, kNavy, kTeal));
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRoundedRectangle(0, 0, size, size, r);
        gc.SetPen(wxPen(kAmber, std::max(1, size / 16)));
        gc.StrokePath(peakTrace(gc, size * 0.1, size * 0.15, size * 0.8, size * 0.7));
        wxIcon icon;
        icon.CopyFromBitmap(c.finish());
        bundle.AddIcon(icon);
    }
    return bundle;
}

namespace {

// Picks a picture in three stages: the theme's icon, then a drawing made for this id, then a
// general one by range of ids. A later stage is reached only when the earlier ones have returned
// nothing.
wxBitmap drawGlyph(int id, int wanted, const Palette& colours) {
    // Clamped here just as Canvas does it, so that the coordinates computed from size match the
    // image really made.
    const int size = sideWithin(wanted);
    const wxColour &navy = colours.navy, &teal = colours.teal, &amber = colours.amber;
    // Standard actions take the desktop theme's own icons.
    wxArtID art;
    switch (id) {
        case cmd::ID_FILE_OPEN_CHROMAT: case cmd::ID_FILE_OPEN: art = wxART_FILE_OPEN; break;
        case cmd::ID_FILE_PRINT: case cmd::ID_FILE_PRINT_DIRECT: case cmd::ID_FILE_PRINTREPORT: art = wxART_PRINT; break;
        case cmd::ID_EDIT_COPY: case cmd::ID_EDIT_COPYALLWINDOWS: art = wxART_COPY; break;
        case cmd::ID_FILE_CLOSE: case cmd::ID_FILE_CLOSEALL: art = wxART_CLOSE; break;
        case cmd::ID_APP_EXIT: art = wxART_QUIT; break;
        case cmd::ID_HELP_FINDER: art = wxART_HELP_BOOK; break;
        case cmd::ID_APP_ABOUT: art = wxART_INFORMATION; break;
        case cmd::ID_UNZOOM: art = wxART_UNDO; break;
        case cmd::ID_SAVE_IMAGE: art = wxART_FILE_SAVE_AS; break;
        case cmd::ID_HEADER_INFO: case cmd::ID_LIBRARY_HEADER: art = wxART_REPORT_VIEW; break;
        case cmd::ID_WEB_BUTTON: art = wxART_GO_HOME; break;
        default: break;
    }
    if (!art.empty()) {
        // A theme icon is returned as it comes, without the palette. Where the theme has none, the
        // id goes on to the drawings below.
        wxBitmap b = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(size, size));
        if (b.IsOk()) return b;
    }
    Canvas c(size, size);
    auto& gc = *c.gc;
    const double s = size;
    // Integer division gives 0 for sizes under 12, hence the floor of 1. This navy pen stays in
    // force for the cases that set none themselves.
    gc.SetPen(wxPen(navy, std::max(1, size / 12)));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Window commands: small window frames in the arrangement they make.
    auto frame = [&](double x, double y, double w, double h) {
        // Positions and sizes are fractions of the glyph's side. The pen and brush set here remain
        // after the call, and the status bar case draws its strip with this pen.
        gc.SetPen(wxPen(navy, std::max(1, size / 16)));
        gc.SetBrush(wxBrush(wxColour(240, 246, 250)));
        gc.DrawRectangle(s * x, s * y, s * w, s * h);
        gc.SetBrush(wxBrush(teal));
        gc.DrawRectangle(s * x, s * y, s * w, s * std::min(0.12, h / 3));
    };
    // Stepping arrows of our own: the theme's outline arrows are pale enough to look disabled.
    auto arrow = [&](bool forward) {
        // Both directions share the neck at the middle; only tip and tail change sides, so one
        // arrow mirrors the other.
        const double m = s / 2, shaft = s * 0.14, neck = s * 0.5;
        const double tip = forward ? s * 0.9 : s * 0.1, tail = forward ? s * 0.1 : s * 0.9;
        wxPoint2DDouble points[] = {{tail, m - shaft}, {neck, m - shaft}, {neck, s * 0.16}, {tip, m},
                                    {neck, s * 0.84}, {neck, m + shaft}, {tail, m + shaft}};
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(navy));
        gc.DrawLines(7, points);
    };
    switch (id) {
        case cmd::ID_NEXT_SCAN: case cmd::ID_NEXT_SPECTRUM: arrow(true); return c.finish();
        case cmd::ID_PREVIOUS_SCAN: case cmd::ID_PREVIOUS_SPECTRUM: arrow(false); return c.finish();
        case cmd::ID_WINDOW_TILE_HORZ: frame(0.1, 0.1, 0.8, 0.36); frame(0.1, 0.54, 0.8, 0.36); return c.finish();
        case cmd::ID_WINDOW_TILE_VERT: frame(0.08, 0.12, 0.4, 0.76); frame(0.52, 0.12, 0.4, 0.76); return c.finish();
        // Drawn from back to front: each frame covers part of the one before, so the order of the
        // calls makes the stack.
        case cmd::ID_WINDOW_CASCADE: frame(0.08, 0.08, 0.6, 0.5); frame(0.2, 0.22, 0.6, 0.5); frame(0.32, 0.36, 0.6, 0.5); return c.finish();
        case cmd::ID_WINDOW_TABS: {
            gc.SetPen(wxPen(navy, std::max(1, size / 16)));
            gc.SetBrush(wxBrush(teal));
            gc.DrawRectangle(s * 0.08, s * 0.12, s * 0.3, s * 0.16);
            gc.SetBrush(wxBrush(wxColour(200, 210, 220)));
            gc.DrawRectangle(s * 0.4, s * 0.12, s * 0.3, s * 0.16);
            frame(0.08, 0.28, 0.84, 0.6);
            return c.finish();
        }
        case cmd::ID_WINDOW_MANAGER: case cmd::ID_WINDOW_NEW: frame(0.08, 0.1, 0.55, 0.55); frame(0.37, 0.35, 0.55, 0.55); return c.finish();
        case cmd::ID_NEXT_PANE: {
            frame(0.08, 0.12, 0.6, 0.6);
            gc.SetPen(wxPen(amber, std::max(2, size / 10)));
            gc.StrokeLine(s * 0.45, s * 0.75, s * 0.9, s * 0.75);
            gc.StrokeLine(s * 0.75, s * 0.62, s * 0.9, s * 0.75);
            gc.StrokeLine(s * 0.75, s * 0.88, s * 0.9, s * 0.75);
            return c.finish();
        }
        case cmd::ID_VIEW_STATUS_BAR: {
            frame(0.08, 0.12, 0.84, 0.76);
            // The strip runs from 0.76 to 0.88, where the frame ends (0.12 + 0.76), so it lies
            // along the bottom inside the frame.
            gc.SetBrush(wxBrush(amber));
            gc.DrawRectangle(s * 0.08, s * 0.76, s * 0.84, s * 0.12);
            return c.finish();
        }
        case cmd::ID_EDIT_METAFILE: case cmd::ID_EDIT_COPY_AS_PAGE: {
            gc.SetBrush(wxBrush(*wxWHITE));
            gc.DrawRectangle(s * 0.18, s * 0.08, s * 0.64, s * 0.84);
            gc.SetPen(wxPen(teal, std::max(1, size / 12)));
            gc.StrokePath(peakTrace(gc, s * 0.24, s * 0.3, s * 0.52, s * 0.45));
            return c.finish();
        }
        case cmd::ID_BROWSER_BROWSELIBRARY: {
            // A magnifier of our own: the theme's has a mid-blue ring that a dark toolbar swallows.
            gc.SetPen(wxPen(navy, std::max(2, size / 8)));
            gc.SetBrush(wxBrush(wxColour(120, 180, 220, 80)));  // a tint of glass, light or dark ground
            gc.DrawEllipse(s * 0.1, s * 0.08, s * 0.58, s * 0.58);
            gc.SetPen(wxPen(navy, std::max(3, size / 6)));
            gc.StrokeLine(s * 0.62, s * 0.62, s * 0.9, s * 0.9);
            return c.finish();
        }
        case cmd::ID_ADD_TEXT: {
            gc.SetFont(wxFontInfo(wxSize(0, static_cast<int>(s * 0.8))).FaceName("DejaVu Serif").Bold(), navy);
            // The letter is centred by its measured extent, as its width depends on the font
            // found.
            double tw = 0, th = 0;
            gc.GetTextExtent("A", &tw, &th);
            gc.DrawText("A", (s - tw) / 2, (s - th) / 2);
            return c.finish();
        }
        default: break;
    }
    // These tests rely on the numeric order of the command ids: an id added or moved within a
    // range changes its picture. In this range, ids from ID_AUTO_INTEGRATE on are amber and the
    // earlier ones teal.
    if ((id >= cmd::ID_UNZOOM && id <= cmd::ID_CHROMATOGRAM_PREFS) || id == cmd::ID_DELETE_INTEGRATION ||
        id == cmd::ID_AUTO_SEARCH_INTEGRATION) {
        // chromatogram commands: a trace, tinted by kind
        gc.SetPen(wxPen(id >= cmd::ID_AUTO_INTEGRATE ? amber : teal, std::max(1, size / 10)));
        gc.StrokePath(peakTrace(gc, s * 0.08, s * 0.15, s * 0.84, s * 0.7));
        if (id == cmd::ID_AUTO_INTEGRATE || id == cmd::ID_MANUAL_INTEGRATE || id == cmd::ID_DELETE_INTEGRATION) {
            gc.SetPen(wxPen(navy, 1));
            gc.StrokeLine(s * 0.08, s * 0.86, s * 0.92, s * 0.86);
        }
    } else if (id >= cmd::ID_BROWSER_PLOT && id <= cmd::ID_LAST_MATCH) {
        // spectra and library commands: a bar spectrum
        gc.SetPen(wxPen(teal, std::max(1, size / 10)));
        const double bars[] = {0.3, 0.8, 0.45, 0.2, 0.6, 0.35};
        for (int i = 0; i < 6; ++i) {
            const double x = s * (0.15 + i * 0.14);
            // Bars rise from a common base at 0.88. The tallest, 0.8, ends at 0.88 - 0.8 * 0.75 =
            // 0.28 of the side.
            gc.StrokeLine(x, s * 0.88, x, s * (0.88 - bars[i] * 0.75));
        }
    } else {
        // tools and the rest: a calculator-like grid
        gc.SetBrush(wxBrush(wxColour(230, 240, 242)));
        gc.DrawRoundedRectangle(s * 0.15, s * 0.1, s * 0.7, s * 0.8, s * 0.08);
        gc.SetBrush(wxBrush(teal));
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) gc.DrawRectangle(s * (0.25 + k * 0.18), s * (0.4 + r * 0.15), s * 0.1, s * 0.08);
        gc.SetBrush(wxBrush(amber));
        gc.DrawRectangle(s * 0.25, s * 0.18, s * 0.5, s * 0.14);
    }
    return c.finish();
}

}  // namespace

wxBitmap commandGlyph(int id, int size) { return drawGlyph(id, size, Palette{}); }

wxBitmap commandGlyph(int id, int size, const wxColour& ground, const wxColour& text) {
    return drawGlyph(id, size, paletteOn(ground, text));
}

wxBitmap labelGlyph(const wxString& label, const wxFont& font, const wxColour& text, const wxSize& least) {
    const wxFont bold = font.Bold();
    wxSize ext;
    {
        // The text must be measured before the Canvas exists, since it decides the Canvas's size.
        // A memory DC needs a bitmap selected to work, so a single pixel serves.
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        dc.SetFont(bold);
        ext = dc.GetTextExtent(label);
    }
    // The glyph grows with its text but never asks for less than `least`; the 4 extra pixels leave
    // about 2 on either side.
    const int w = std::max(least.x, ext.x + 4), h = std::max(least.y, ext.y);
    Canvas c(w, h);
    c.gc->SetFont(bold, text);
    double tw = 0, th = 0;
    // Measured again, because the graphics context may lay out text a little differently from the
    // DC, and the centring has to follow the one that draws.
    c.gc->GetTextExtent(label, &tw, &th);
    c.gc->DrawText(label, (w - tw) / 2, (h - th) / 2);
    return c.finish();
}

wxColour buttonTextColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT); }

// Leaves the glyph passed in unchanged and returns a new bitmap; an invalid glyph comes back as it
// is, there being no image to convert.
wxBitmap disabledGlyph(const wxBitmap& glyph) {
    // Grey and light: the toolkit's own greyscale keeps a black glyph black.
    if (!glyph.IsOk()) return glyph;
    // 255 is the brightness the colours are blended towards, so black turns lighter while white
    // stays white.
    return wxBitmap(glyph.ConvertToImage().ConvertToDisabled(255));
}

}  // namespace kestrum
