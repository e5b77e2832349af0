/*
 * Keeps the chromatogram display options in memory and draws a small sample chart from them. The
 * constructor fills the model from one profile section. Flags and texts go back together through
 * SaveSettings, while the colour setters and FontChosen write to the profile at once, so those
 * choices stay even if SaveSettings is not called. drawTicOptionsSample reads the model alone, so
 * a change shows in the sample before it is saved.
 */
#include "app/chromview/TicOptions.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace chromview {

namespace {

constexpr const char* kGlobals = "Chromat Globals";

// The start of the role's profile keys, which must match the prefixes the constructor passes to
// readProfileFont. The last return covers a value outside the enum, which counts as Header, as in
// FontOf.
const char* prefixOf(TicOptionsModel::FontRole role) {
    switch (role) {
    case TicOptionsModel::FontRole::Header: return "Header";
    case TicOptionsModel::FontRole::Axis: return "Axis";
    case TicOptionsModel::FontRole::Peak: return "Peak";
    case TicOptionsModel::FontRole::ActiveScan: return "Active Scan";
    }
    return "Header";
}

void writeColor(const char* key, platform::ColorRef c) {
    platform::profile().writeInt(kGlobals, key, static_cast<int>(c));
}

// A pen width from a settings text: its leading number; none (or 0) draws one pixel.
int penWidth(const std::string& text) { return std::max(1, platform::leadingInt(text)); }

}  // namespace

TicOptionsModel::TicOptionsModel() {
    const auto& p = platform::profile();
    // Absent keys: the defaults of the display settings' own load and of the view's "Auto Integrate".
    IncludeFile = p.getInt(kGlobals, "IncludeFile", 1);
    IncludeTitle = p.getInt(kGlobals, "IncludeTitle", 0);
    IncludeDate = p.getInt(kGlobals, "IncludeDate", 0);
    IncludeMethod = p.getInt(kGlobals, "IncludeMethod", 0);
    Warnings = p.getInt(kGlobals, "Warnings", 0);
    // Thickness and decimals stay as the text that was stored; they become a pen width or a list
    // index only when the sample is drawn.
    LineThicknessText = p.getString(kGlobals, "Line Thickness", "1");
    AbsoluteIntensities = p.getInt(kGlobals, "Absolute Intensities", 1);
    NoSecondsRT = p.getInt(kGlobals, "No Seconds RT", 0);
    AutoIntegrate = p.getInt(kGlobals, "Auto Integrate", 0);
    UseScanNumbers = p.getInt(kGlobals, "Use Scan Numbers", 0);
    DecimalPlacesText = p.getString(kGlobals, "Decimal Places", "2");
    HeaderLogFont = readProfileFont(kGlobals, "Header");
    AxisLogFont = readProfileFont(kGlobals, "Axis");
    PeakLogFont = readProfileFont(kGlobals, "Peak");
    ActiveScanLogFont = readProfileFont(kGlobals, "Active Scan");
    HeaderFontColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Header Font color", 0));
    AxisFontColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Axis Font color", 0));
    PeakFontColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Peak Font color", 0));
    ActiveScanColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Active Scan color", 0));
    PeakColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Peak color", 0));
    // The keys ending in 0 belong to the first trace. They are read for the sample's curve, and
    // SaveSettings does not write them back.
    TraceThicknessText = p.getString(kGlobals, "Line Thickness 0", "1");
    TraceColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Peak color 0", 0));
}

// Leaves out fonts and colours, which their own setters write.
void TicOptionsModel::SaveSettings() const {
    auto& p = platform::profile();
    p.writeString(kGlobals, "Line Thickness", LineThicknessText);
    p.writeInt(kGlobals, "IncludeFile", IncludeFile);
    p.writeInt(kGlobals, "IncludeTitle", IncludeTitle);
    p.writeInt(kGlobals, "IncludeDate", IncludeDate);
    p.writeInt(kGlobals, "IncludeMethod", IncludeMethod);
    p.writeInt(kGlobals, "Warnings", Warnings);
    p.writeInt(kGlobals, "Absolute Intensities", AbsoluteIntensities);
    p.writeInt(kGlobals, "Auto Integrate", AutoIntegrate);
    p.writeInt(kGlobals, "No Seconds RT", NoSecondsRT);
    p.writeInt(kGlobals, "Use Scan Numbers", UseScanNumbers);
    p.writeString(kGlobals, "Decimal Places", DecimalPlacesText);
}

void TicOptionsModel::SetActiveScanColor(platform::ColorRef c) {
    ActiveScanColor = c;
    writeColor("Active Scan color", c);
}

// The colour and thickness make up one pen, so the current thickness text is saved along with the
// colour, without waiting for SaveSettings.
void TicOptionsModel::SetPeakColor(platform::ColorRef c) {
    PeakColor = c;
    writeColor("Peak color", c);
    platform::profile().writeString(kGlobals, "Line Thickness", LineThicknessText);
}

void TicOptionsModel::SetHeaderFontColor(platform::ColorRef c) {
    HeaderFontColor = c;
    writeColor("Header Font color", c);
}

void TicOptionsModel::SetPeakFontColor(platform::ColorRef c) {
    PeakFontColor = c;
    writeColor("Peak Font color", c);
}

void TicOptionsModel::SetAxisFontColor(platform::ColorRef c) {
    AxisFontColor = c;
    writeColor("Axis Font color", c);
}

// Returns the member itself, not a copy: FontChosen changes the model through this reference.
LogFont& TicOptionsModel::FontOf(FontRole role) {
    switch (role) {
    case FontRole::Header: return HeaderLogFont;
    case FontRole::Axis: return AxisLogFont;
    case FontRole::Peak: return PeakLogFont;
    case FontRole::ActiveScan: return ActiveScanLogFont;
    }
    return HeaderLogFont;
}

void TicOptionsModel::FontChosen(FontRole role, const LogFont& font, int pointSize) {
    LogFont& f = FontOf(role);
    f = font;
    // The font is held and stored upright; the sample turns its own copy for the vertical title.
    f.Escapement = f.Orientation = 0;
    const std::string prefix = prefixOf(role);
    // The model has no field for the point size, so it goes straight to the profile beside the
    // font.
    platform::profile().writeInt(kGlobals, prefix + " Font pointsize", pointSize);
    writeProfileFont(kGlobals, prefix, f);
    // The colour the role's picker shows goes with the font (the font dialog offers none).
    switch (role) {
    case FontRole::Header: writeColor("Header Font color", HeaderFontColor); break;
    case FontRole::Axis: writeColor("Axis Font color", AxisFontColor); break;
    case FontRole::Peak: writeColor("Peak Font color", PeakFontColor); break;
    case FontRole::ActiveScan: writeColor("Active Scan Font color", ActiveScanColor); break;
    }
}

// The first list item that begins with the stored text, so a bare number is enough to find its
// item. An empty text would match the first item and is therefore refused; -1 means no match, and
// the sample then shows no retention time.
int TicOptionsModel::DecimalSelection() const {
    for (int i = 0; i < 5; ++i)
        if (!DecimalPlacesText.empty() && std::string_view(kDecimalItems[i]).starts_with(DecimalPlacesText)) return i;
    return -1;
}

// An index outside the list, such as the -1 of no selection, leaves the text as it was.
void TicOptionsModel::SelectDecimals(int item) {
    if (item >= 0 && item < 5) DecimalPlacesText = kDecimalItems[item];
}

void drawTicOptionsSample(platform::Canvas& dc, const platform::Rect& s, const TicOptionsModel& v) {
    using platform::HAlign;
    using platform::Point;
    using platform::VAlign;
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    // 1. The right margin is measured in the canvas' own font.
    const std::string t = v.AbsoluteIntensities ? "2000 " : "100  ";
    dc.setFont(platform::Font{});
    const platform::Size e0 = dc.textExtent(t);
    const int x1 = s.right - (e0.cx + 2);
    const int step = v.AbsoluteIntensities ? 100 : 10;
    // The axis stands right of the upright title and of the widest label in the chosen fonts, as
    // the chromatogram's does, and above a row as high as the labels: measured in the initial font
    // alone, "1000" in a larger axis font ran past the sample's left edge, "TIC" stood over "500"
    // and the row under the axis was cut at the sample's foot.
    LogFont vertical = v.HeaderLogFont;
    vertical.Escapement = vertical.Orientation = 900;
    dc.setFont(vertical.canvasFont());
    // Turned upright, the title takes up its line height across the sample, hence cy and not cx.
    const int title = dc.textExtent("TIC").cy;
    dc.setFont(v.AxisLogFont.canvasFont());
    const platform::Size widest = dc.textExtent(std::to_string(10 * step));
    // The larger of two margins. With s.left 0, e0.cx 30, title 16, a space of 4 and a widest
    // label of 28, they are 32 and 16 + 4 + 28 + 5 = 53, so the axis stands at 53. The 5 is the
    // gap between the labels and the axis, which the long ticks fill.
    const int x0 = std::max(s.left + e0.cx + 2, s.left + title + dc.textExtent(" ").cx + widest.cx + 5);
    const int yTop = s.top + 12 + e0.cy, yBottom = s.bottom - std::max(e0.cy, widest.cy);
    const int yMid = (yTop + yBottom) / 2;
    // 2. "TIC" written upwards.
    dc.setFont(vertical.canvasFont());
    dc.setTextColor(v.HeaderFontColor);
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    dc.textOut({s.left, yMid}, "TIC");
    // 3. The axes.
    dc.setPen({platform::PenStyle::Solid, penWidth(v.LineThicknessText), v.PeakColor});
    dc.moveTo({x0, yTop});
    dc.lineTo({x0, yBottom});
    dc.lineTo({x1 - 1, yBottom});
    // 4. Labels and ticks.
    dc.setFont(v.AxisLogFont.canvasFont());
    dc.setTextColor(v.AxisFontColor);
    const platform::Size e = dc.textExtent(t);
    const int w = e.cx, h = e.cy;
    // Rounded down, so the top tick never passes yTop: a height of 157 gives 15, and the tenth
    // tick stands 150 above the axis.
    const int d = (yBottom - yTop) / 10;
    dc.setTextAlign(HAlign::Right, VAlign::Top);
    for (int k = 0; k <= 10; ++k) {
        const int y = yBottom - k * d;
        // Top-aligned, each label hangs below its tick; the 0 therefore reaches into the row kept
        // free under yBottom.
        dc.textOut({x0 - 5, y}, std::to_string(k * step));
        dc.line({x0, y}, {x0 - 5, y});
    }
    // Multiplying before halving keeps every second short tick on a long one: with d = 15 the
    // offsets are 7, 15, 22, 30. Halving first would give 7, 14, 21, 28 and drift away.
    for (int k = 1; k <= 20; ++k) dc.line({x0, yBottom - k * d / 2}, {x0 - 2, yBottom - k * d / 2});
    const int dx = (x1 - x0) / 20;
    for (int k = 1; k <= 20; ++k) dc.line({x0 + k * dx, yBottom}, {x0 + k * dx, yBottom + 4});
    dc.setTextAlign(HAlign::Left, VAlign::Top);
    // Inside the sample, however wide the axis font writes it.
    const char* axisTitle = v.UseScanNumbers ? "Scan No" : "(min)";
    dc.textOut({std::min(x1 - w, s.right - 1 - dc.textExtent(axisTitle).cx), yBottom}, axisTitle);
    // 5. The sample trace in the first trace's pen.
    const int xm = x0 + (x1 - x0) / 2, yb = yBottom - 2;
    dc.setPen({platform::PenStyle::Solid, penWidth(v.TraceThicknessText), v.TraceColor});
    // A baseline two pixels above the axis with two peaks, the first up to yMid, the second with
    // its apex at xm + 23.
    const Point trace[] = {{x0, yb},      {xm, yb},           {xm + 3, yMid},  {xm + 6, yb},
                           {xm + 20, yb}, {xm + 23, yTop + 3 * h}, {xm + 26, yb}, {x1, yb}};
    dc.polyline(trace);
    // 6. A retention time in the chosen decimals.
    dc.setFont(v.PeakLogFont.canvasFont());
    dc.setTextColor(v.PeakFontColor);
    dc.setTextAlign(HAlign::Center, VAlign::Bottom);
    static constexpr const char* kTimes[5] = {"20", "20.0", "20.00", "20.000", "20.0000"};
    if (const int sel = v.DecimalSelection(); sel >= 0) dc.textOut({(s.left + s.right) / 2, (s.top + s.bottom) / 2}, kTimes[sel]);
    // 7. The active scan.
    dc.setFont(v.ActiveScanLogFont.canvasFont());
    dc.setTextColor(v.ActiveScanColor);
    // Still centred and bottom-aligned from step 6, so the mark stands on the second peak's apex
    // and the scan or time text two axis-label heights above it.
    dc.textOut({xm + 23, yTop + 3 * h}, "!");
    dc.textOut({xm + 23, yTop + h}, v.UseScanNumbers ? "2200" : "22 min");
    // 8. The header lines the include flags choose.
    LogFont upright = v.HeaderLogFont;
    upright.Escapement = upright.Orientation = 0;
    dc.setFont(upright.canvasFont());
    dc.setTextColor(v.HeaderFontColor);
    dc.setTextAlign(HAlign::Left, VAlign::Bottom);
    // Each header line has a fixed row, measured in the axis font's w and h, so switching one off
    // does not move the others.
    if (v.IncludeFile) dc.textOut({s.left + 2 * w, s.top + 2 * h}, "File.D");
    if (v.IncludeTitle) dc.textOut({s.left + 2 * w, s.top + 3 * h}, "Title: Here");
    dc.setTextAlign(HAlign::Right, VAlign::Bottom);
    if (v.IncludeDate) dc.textOut({s.right - 2, s.top + 2 * h}, "Date: 1/1/2005");
    if (v.IncludeMethod) dc.textOut({s.right - 2, s.top + 3 * h}, "Method: test");
}

}  // namespace chromview
