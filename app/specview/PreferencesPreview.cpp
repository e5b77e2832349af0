/*
 * Moves the spectrum display settings between the profile and a SpectrumPreferences value, and
 * draws a sample plot from such a value. Writing is split: writeFontKeys stores one font,
 * writePreferences the check boxes, texts and colours. Loading and writing both take the font key
 * names from keysOf, which keeps a stored font readable at the next load. The drawing reads
 * nothing from the profile, so it can show edits that are not yet saved. It begins with the header
 * lines, because their number sets the top of the plot.
 */
#include "app/specview/PreferencesPreview.h"

#include "platform/Profile.h"
#include "platform/Text.h"

namespace specview {

using platform::HAlign;
using platform::Point;
using platform::VAlign;

namespace {
constexpr const char* kSection = "Spectrum Globals";
constexpr const char* kStructureSection = "Spectrum Globals Structure";

// The prefix goes before each of a font's keys, so the axis font's height is found under "Axis
// Font height".
struct FontKeys {
    const char* section;
    const char* prefix;        // "" or "Peak " or "Axis "
    const char* colourKey;     // written with the font, or nullptr
};

// Header and structure use the same key names and are told apart by their section. The peak font
// has no colour key, so writeFontKeys leaves its colour to writePreferences.
FontKeys keysOf(PreferenceFont which) {
    switch (which) {
    case PreferenceFont::Header: return {kSection, "", "Font color"};
    case PreferenceFont::Peak: return {kSection, "Peak ", nullptr};
    case PreferenceFont::Axis: return {kSection, "Axis ", "Axis Font color"};
    case PreferenceFont::Structure: return {kStructureSection, "", "Font color"};
    }
    return {kSection, "", nullptr};
}

platform::ColorRef fontColour(const SpectrumPreferences& p, PreferenceFont which) {
    switch (which) {
    case PreferenceFont::Header: return p.headerColor;
    case PreferenceFont::Axis: return p.axisFontColor;
    case PreferenceFont::Structure: return p.structureFontColor;
    case PreferenceFont::Peak: break;
    }
    return 0;
}

// Every font starts from the system font: a missing height, width or weight is the system font's.
LogFont readFont(const FontKeys& k) {
    const auto& p = platform::profile();
    const std::string pre = k.prefix;
    LogFont f = systemLogFont();
    f.FaceName = p.getString(k.section, pre + "Font Face", "Times New Roman");
    f.Height = p.getInt(k.section, pre + "Font height", f.Height);
    f.Width = p.getInt(k.section, pre + "Font width", f.Width);
    f.Weight = p.getInt(k.section, pre + "Font weight", f.Weight);
    // The profile gives a full int but the flag is one byte, so the low eight bits are kept: 256
    // reads as 0.
    f.Italic = static_cast<std::uint8_t>(p.getInt(k.section, pre + "Font Italic", 0) & 0xFF);
    return f;
}

platform::ColorRef colour(const char* section, const char* key, int def) {
    return static_cast<platform::ColorRef>(platform::profile().getInt(section, key, def));
}

void textAt(platform::Canvas& dc, Point at, const std::string& text) { dc.textOut(at, text); }
}  // namespace

// Hands out the member itself so that callers can assign through it. The const overload casts
// const away to call this, so nothing here may modify the object.
LogFont& SpectrumPreferences::font(PreferenceFont which) {
    switch (which) {
    case PreferenceFont::Peak: return peakLogFont;
    case PreferenceFont::Axis: return axisLogFont;
    case PreferenceFont::Structure: return structureLogFont;
    case PreferenceFont::Header: break;
    }
    return headerLogFont;
}

int& SpectrumPreferences::points(PreferenceFont which) {
    switch (which) {
    case PreferenceFont::Peak: return peakPoints;
    case PreferenceFont::Axis: return axisPoints;
    case PreferenceFont::Structure: return structurePoints;
    case PreferenceFont::Header: break;
    }
    return headerPoints;
}

// Sections and keys must match those of writeFontKeys and writePreferences, or a saved setting
// comes back as its default. Thicknesses and decimals stay text here and are interpreted when the
// preview is drawn.
SpectrumPreferences loadSpectrumPreferences() {
    const auto& p = platform::profile();
    SpectrumPreferences s;
    s.absoluteIntensities = p.getInt(kSection, "CheckYAbsolute", 0);
    s.showName = p.getInt(kSection, "CheckName", 1);
    s.showFormula = p.getInt(kSection, "CheckFormula", 0);
    s.showMiscInfo = p.getInt(kSection, "CheckMiscInfo", 0);
    s.showFile = p.getInt(kSection, "CheckFile", 0);
    s.headerColor = colour(kSection, "Font color", 255);
    s.headerLogFont = readFont(keysOf(PreferenceFont::Header));
    s.decimalPlacesText = p.getString(kSection, "Decimal Places", "0");
    s.lineThicknessText = p.getString(kSection, "Line Thickness", "1");
    s.massDefectText = p.getString(kSection, "Mass Defect", "0.35");
    s.peakFontColor = colour(kSection, "Peak Font color", 0);
    s.peakColor = colour(kSection, "Peak color", 0);
    s.peakLogFont = readFont(keysOf(PreferenceFont::Peak));
    s.axisFontColor = colour(kSection, "Axis Font color", 0);
    s.axisLineColor = colour(kSection, "Axis Line color", 0);
    s.axisLineThicknessText = p.getString(kSection, "Axis Line Thickness", "1");
    s.axisLogFont = readFont(keysOf(PreferenceFont::Axis));
    s.structureFontColor = colour(kStructureSection, "Font color", 255);
    s.structureLineColor = colour(kStructureSection, "Line color", 255);
    s.structureLogFont = readFont(keysOf(PreferenceFont::Structure));
    for (const auto which : {PreferenceFont::Header, PreferenceFont::Peak, PreferenceFont::Axis, PreferenceFont::Structure}) {
        // The point size is kept beside the LogFont, not in it, so readFont does not deliver it.
        const FontKeys k = keysOf(which);
        s.points(which) = p.getInt(k.section, std::string(k.prefix) + "Font pointsize", 12);
    }
    return s;
}

// Point size and height are stored separately and neither is derived from the other here, so the
// caller must have set both.
void writeFontKeys(const SpectrumPreferences& prefs, PreferenceFont which) {
    auto& p = platform::profile();
    const FontKeys k = keysOf(which);
    const std::string pre = k.prefix;
    const LogFont& f = prefs.font(which);
    p.writeInt(k.section, pre + "Font pointsize", prefs.points(which));
    p.writeString(k.section, pre + "Font Face", f.FaceName.view());
    if (k.colourKey) p.writeInt(k.section, k.colourKey, static_cast<int>(fontColour(prefs, which)));
    p.writeInt(k.section, pre + "Font height", f.Height);
    p.writeInt(k.section, pre + "Font width", f.Width);
    p.writeInt(k.section, pre + "Font weight", f.Weight);
    p.writeInt(k.section, pre + "Font Italic", f.Italic);
}

// Face, size, weight and italic are not written here: a font changed without a call to
// writeFontKeys is lost at the next load. The header, axis and structure text colours are written
// by both functions, under the same keys.
void writePreferences(const SpectrumPreferences& s) {
    auto& p = platform::profile();
    p.writeInt(kSection, "CheckName", s.showName);
    p.writeInt(kSection, "CheckFormula", s.showFormula);
    p.writeInt(kSection, "CheckMiscInfo", s.showMiscInfo);
    p.writeInt(kSection, "CheckFile", s.showFile);
    p.writeInt(kSection, "Font color", static_cast<int>(s.headerColor));
    p.writeString(kSection, "Mass Defect", s.massDefectText);
    p.writeString(kSection, "Line Thickness", s.lineThicknessText);
    p.writeInt(kSection, "Peak color", static_cast<int>(s.peakColor));
    p.writeInt(kSection, "Peak Font color", static_cast<int>(s.peakFontColor));
    p.writeString(kSection, "Decimal Places", s.decimalPlacesText);
    p.writeString(kSection, "Axis Line Thickness", s.axisLineThicknessText);
    p.writeInt(kSection, "Axis Line color", static_cast<int>(s.axisLineColor));
    p.writeInt(kSection, "Axis Font color", static_cast<int>(s.axisFontColor));
    p.writeInt(kStructureSection, "Font color", static_cast<int>(s.structureFontColor));
    p.writeInt(kStructureSection, "Line color", static_cast<int>(s.structureLineColor));
    p.writeInt(kSection, "CheckYAbsolute", s.absoluteIntensities);
}

// An item's index equals its number of decimals, and sampleLabel relies on that.
const std::vector<std::string>& decimalChoices() {
    static const std::vector<std::string> items = {"0", "1", "2", "3", "4", "5", "6"};
    return items;
}

int decimalSelection(const std::string& text) {
    const auto& items = decimalChoices();
    // This is a prefix match: "3" selects index 3, "10" selects nothing, and an empty text matches
    // the first item and gives 0.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].rfind(text, 0) == 0) return static_cast<int>(i);
    return -1;
}

std::string sampleLabel(const std::string& decimals) {
    // The length test keeps out the empty text, which decimalSelection would take for "0".
    const int i = decimals.size() == 1 ? decimalSelection(decimals) : -1;
    if (i < 0) return {};
    // No decimals also means no point: "0" gives "85", while "2" gives "85.11".
    return "85" + (i == 0 ? std::string() : '.' + std::string(static_cast<std::size_t>(i), '1'));
}

// Each stage sets the font, colour, pen or alignment it needs and otherwise inherits what the
// stage before left, so moving a stage can change its look. The canvas keeps the last settings on
// return.
PreviewLayout drawPreferencesPreview(platform::Canvas& dc, const SpectrumPreferences& s, const platform::Rect& R) {
    // With a transparent background a label does not blank out the lines beneath it.
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    PreviewLayout l;
    // Header lines.
    dc.setFont(s.headerLogFont.canvasFont());
    dc.setTextColor(s.headerColor);
    // Measured after the header font is set, so the margins grow with it. An area of 400 by 300 at
    // the origin and an extent of 30 by 16 give left 60, right 370 and bottom 284.
    const platform::Size tic = dc.textExtent("TIC");
    const int tw = tic.cx, th = tic.cy;
    l.left = R.left + 2 * tw;
    l.right = R.right - tw;
    l.bottom = R.bottom - th;
    dc.setTextAlign(HAlign::Left, VAlign::Bottom);
    int n = 0;
    const std::pair<int, const char*> lines[] = {
        {s.showFile, "FILE: "}, {s.showName, "NAME: "}, {s.showFormula, "FORMULA: "}, {s.showMiscInfo, "MISC INFO: "}};
    for (const auto& [on, text] : lines) {
        // A line that is switched off leaves no gap, since n advances for drawn lines only.
        if (!on) continue;
        textAt(dc, {l.left, R.top + 12 + th + n * th}, text);
        ++n;
    }
    l.top = R.top + 12 + n * th;
    const int MX = l.left + (l.right - l.left) / 2;
    const int MY = l.top + (l.bottom - l.top) / 2;

    // The sample peak with its label.
    dc.setFont(s.peakLogFont.canvasFont());
    dc.setTextColor(s.peakFontColor);
    dc.setPen({platform::PenStyle::Solid, platform::leadingInt(s.lineThicknessText), s.peakColor});
    const std::string label = sampleLabel(s.decimalPlacesText);
    dc.setTextAlign(HAlign::Center, VAlign::Bottom);
    // A decimals text outside the list leaves the peak without a label; the peak itself is still
    // drawn.
    if (!label.empty()) textAt(dc, {MX, MY}, label);
    dc.line({MX, MY}, {MX, l.bottom});

    // Axes.
    dc.setFont(s.axisLogFont.canvasFont());
    dc.setTextColor(s.axisFontColor);
    const platform::Pen axisPen{platform::PenStyle::Solid, platform::leadingInt(s.axisLineThicknessText),
                                s.axisLineColor};
    dc.setPen(axisPen);
    const platform::Size mz = dc.textExtent("m/z");
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    // Integer division: a height of 256 gives 25, so the tenth tick stands 250 above the base and
    // 6 pixels of the frame remain above it.
    const int u = (l.bottom - l.top) / 10;
    for (int k = 0; k <= 10; ++k) {
        const int y = l.bottom - k * u;
        dc.line({l.left, y}, {l.left - 5, y});
        // The text hangs from its top edge, so half the height of "m/z" is taken off to centre it
        // on the tick.
        textAt(dc, {l.left - 5, l.bottom - mz.cy / 2 - k * u},
               std::to_string(s.absoluteIntensities ? k * 1000 : k * 10));
    }
    for (int k = 1; k <= 20; ++k) {
        // Multiplying before halving keeps each second short tick on a long one: with u at 25 the
        // 20th stands at 250, where 20 times a halved 12 would reach only 240.
        const int y = l.bottom - (k * u) / 2;
        dc.line({l.left, y}, {l.left - 2, y});
    }
    // Truncated as well: a width of 310 gives 15, and the last tick lands 10 pixels before the
    // right edge.
    const int step = (l.right - l.left) / 20;
    for (int k = 1; k <= 20; ++k) {
        const int x = l.left + k * step;
        dc.line({x, l.bottom}, {x, l.bottom + 4});
    }
    // The right and top alignment of the scale labels still holds, so this text ends one text
    // width before the right edge, below the base line.
    textAt(dc, {l.right - mz.cx, l.bottom}, "m/z");

    // The intensity title and the frame.
    dc.setFont(s.headerLogFont.canvasFont());
    dc.setTextColor(s.headerColor);
    dc.setTextAlign(HAlign::Right, VAlign::Bottom);
    textAt(dc, {l.left - tw, MY}, "Abs");
    // The first point is repeated because polyline joins consecutive points and would otherwise
    // leave the top side open.
    const Point frame[] = {{l.left, l.top}, {l.left, l.bottom}, {l.right, l.bottom}, {l.right, l.top}, {l.left, l.top}};
    dc.setPen(axisPen);
    dc.polyline(frame);

    // The structure sample.
    dc.setFont(s.structureLogFont.canvasFont());
    dc.setTextColor(s.structureFontColor);
    dc.setPen({platform::PenStyle::Solid, 1, s.structureLineColor});
    // The offsets count from the plot's top right corner, so the ring stays there at 40 by 40
    // pixels whatever the area's size.
    const int r = l.right, t = l.top;
    const Point ring[] = {{r - 30, t + 20}, {r - 50, t + 30}, {r - 50, t + 50}, {r - 30, t + 60},
                          {r - 10, t + 50}, {r - 10, t + 30}, {r - 30, t + 20}};
    dc.polyline(ring);
    // Baseline alignment stands "NH" on the height of the ring's upper corner instead of hanging
    // it into the ring.
    dc.setTextAlign(HAlign::Center, VAlign::Baseline);
    textAt(dc, {r - 25, t + 20}, "NH");
    return l;
}

}  // namespace specview
