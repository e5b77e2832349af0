#include "app/chromview/TraceOptions.h"

#include <algorithm>

#include "app/chromview/ION_PLOT.h"
#include "app/core/INTEGRATION.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace chromview {

namespace {

constexpr const char* kSection = "Chromat Globals";
using platform::Point;

std::string slotKey(const char* key, int index) { return key + std::to_string(index); }

void writeStyle(int index, platform::ColorRef color, const std::string& thickness) {
    platform::Profile& p = platform::profile();
    p.writeInt(kSection, slotKey("Peak color ", index), static_cast<int>(color));
    p.writeString(kSection, slotKey("Line Thickness ", index), thickness);
}

bool endsWithCsv(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return platform::iequals(std::string_view(path).substr(dot + 1), "csv");
}

// The name a listing is first offered under: the trace's title as a text file. A run's total is
// titled with the run's own file name ("HP_MS.CDF") and the dialog opens in the run's folder, so
// the title as it stands would offer to write the listing over the run itself.
std::string offeredName(const std::string& title) {
    if (platform::iendsWith(title, ".txt") || platform::iendsWith(title, ".csv")) return title;
    return title + ".txt";
}

}  // namespace

std::string runFolderOf(std::string_view dataPath) {
    if (dataPath.empty()) return {};
    std::string folder = platform::parentPath(dataPath);
    if (platform::hasExtension(folder, "d") || platform::hasExtension(folder, "raw")) folder = platform::parentPath(folder);
    return folder;
}

TraceOptionsBase::TraceOptionsBase(const ION_PLOT& trace, bool selected)
    : Index(trace.Index), RunFolder(trace.Reader ? runFolderOf(trace.Reader->Path()) : std::string()),
      // The trace's own colour: its profile key is written only when a trace goes, so a new trace
      // would otherwise open black and turn black on OK.
      Color(trace.Color),
      ThicknessText(platform::profile().getString(kSection, slotKey("Line Thickness ", trace.Index), "1")),
      ExpansionText(platform::cformat("%.2f", trace.Expansion)), PathText(trace.Title), MakeActive(selected ? 1 : 0) {}

void TraceOptionsBase::SaveAs(const std::optional<std::string>& chosen) {
    // Only a chosen file is a save: a cancelled choice must not leave a listing to be written
    // into the working folder under the trace's title.
    if (!chosen || chosen->empty()) return;
    PathText = *chosen;
    SaveMode = endsWithCsv(PathText) ? 2 : 1;
}

void TraceOptionsBase::SaveAs() {
    platform::FileChoice choice;
    choice.save = true;
    choice.title = "Save As";
    choice.filter = kSaveFilter;
    choice.initialName = offeredName(platform::lastComponent(PathText));
    // Beside the run, not wherever the program was started; asked again, where the file just chosen
    // lies, so that its name proposed again names that file and not one beside the run.
    const std::string chosenFolder = SaveMode != 0 ? platform::parentPath(PathText) : std::string();
    choice.initialDir = chosenFolder.empty() ? RunFolder : chosenFolder;
    choice.defaultExt = "txt";
    SaveAs(platform::ui().chooseFile(choice));
}

int TraceOptionsBase::SampleWidth() const { return platform::leadingInt(ThicknessText) + (MakeActive != 0 ? 1 : 0); }

TraceOptionsChoice TraceOptionsBase::baseChoice() const {
    TraceOptionsChoice c;
    c.Color = Color;
    c.ThicknessText = ThicknessText;
    c.ExpansionText = ExpansionText;
    c.RemoveTrace = RemoveTrace;
    c.SaveMode = SaveMode;
    c.PathText = PathText;
    c.MakeActive = MakeActive;
    return c;
}

// --- "Ion options" -----------------------------------------------------------------------------

TraceOptionsChoice IonOptionsModel::Ok() const {
    writeStyle(Index, Color, ThicknessText);
    return baseChoice();
}

void IonOptionsModel::DrawSample(platform::Canvas& dc, const platform::Rect& r) const {
    dc.setPen({platform::PenStyle::Solid, std::max(1, SampleWidth()), Color});
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(0);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const platform::Size tic = dc.textExtent("TIC");
    const int h = tic.cy;
    // The axis stands right of its "TIC" label, however wide the font draws it.
    const int ax = r.left + std::max(h, tic.cx + 4);
    dc.textOut({r.left + 1, r.top + (r.bottom - r.top) / 2}, "TIC");
    const Point axis[] = {{ax, r.top + 2}, {ax, r.bottom - 10}, {r.right - 1, r.bottom - 10}};
    dc.polyline(axis);
    dc.textOut({ax + 3, r.bottom - 15 - h / 2}, "0-");
    dc.textOut({ax + 3, r.top + 15 - h / 2}, "100");
    const Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    dc.textOut(c, "200");
    const Point peak[] = {c, {c.x + 3, r.bottom - 10}, {c.x - 6, r.bottom - 10}, c};
    dc.polyline(peak);
}

// --- "ION Plot Options" ----------------------------------------------------------------------

IonPlotOptionsModel::IonPlotOptionsModel(const ION_PLOT& trace, bool selected, INTEGRATION& results)
    : TraceOptionsBase(trace, selected), Results(results) {
    const platform::Profile& p = platform::profile();
    ColorInPeaks = results.LimitsMode == 2 ? 1 : 0;
    PeakLimits = results.LimitsMode > 0 ? 1 : 0;
    PeakFontVertical = p.getInt(kSection, "Peak Font Vertical", 0);
    PeakFontUnits = p.getInt(kSection, "Peak Font Units", 0);
    AreaDisplay = results.ValueMode;
    TopDisplay = results.IdMode;
    FillColor = results.LineColor;
    AxisFontColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Axis Font color", 0));
    PeakFontColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Peak Font color", 0));
    AreaPercentFontColor = static_cast<platform::ColorRef>(p.getInt(kSection, "Area Percent Font color", 0));
    SetFontAngleText(p.getString(kSection, "FontAngle", "90"));
}

void IonPlotOptionsModel::SetValueMode(int mode) {
    AreaDisplay = std::clamp(mode, 0, 6);
    Results.ValueMode = AreaDisplay;
}

void IonPlotOptionsModel::SetIdMode(int mode) {
    TopDisplay = std::clamp(mode, 0, 2);
    Results.IdMode = TopDisplay;
}

void IonPlotOptionsModel::TogglePeakLimits() {
    Results.LimitsMode = Results.LimitsMode <= 0 ? 1 : 0;
    PeakLimits = Results.LimitsMode > 0 ? 1 : 0;
}

void IonPlotOptionsModel::ToggleColorInPeaks() {
    Results.LimitsMode = Results.LimitsMode == 2 ? 1 : 2;
    ColorInPeaks = Results.LimitsMode == 2 ? 1 : 0;
}

void IonPlotOptionsModel::SetFillColor(platform::ColorRef c) {
    FillColor = c;
    Results.LineColor = c;
}

void IonPlotOptionsModel::SetAreaPercentFontColor(platform::ColorRef c) {
    AreaPercentFontColor = c;
    platform::profile().writeInt(kSection, "Area Percent Font color", static_cast<int>(c));
}

void IonPlotOptionsModel::SetPeakFontColor(platform::ColorRef c) {
    PeakFontColor = c;
    platform::profile().writeInt(kSection, "Peak Font color", static_cast<int>(c));
}

void IonPlotOptionsModel::SetFontAngleText(std::string text) {
    FontAngleText = std::move(text);
    FontAngle = platform::leadingInt(FontAngleText) * 10;
}

TraceOptionsChoice IonPlotOptionsModel::Ok() const {
    platform::Profile& p = platform::profile();
    p.writeInt(kSection, slotKey("Peak color ", Index), static_cast<int>(Color));
    p.writeInt(kSection, "Peak Font Vertical", PeakFontVertical);
    p.writeInt(kSection, "Peak Font Units", PeakFontUnits);
    p.writeString(kSection, "FontAngle", FontAngleText);
    p.writeString(kSection, slotKey("Line Thickness ", Index), ThicknessText);
    TraceOptionsChoice c = baseChoice();
    c.Integrated = true;
    c.PeakFontColor = PeakFontColor;
    c.AreaPercentFontColor = AreaPercentFontColor;
    c.ShowResults = ShowResults;
    c.DeleteIntegration = DeleteIntegration;
    return c;
}

void IonPlotOptionsModel::DrawSample(platform::Canvas& dc, const platform::Rect& r) const {
    platform::Font font{"Times New Roman", 13, 400};
    dc.setFont(font);
    const platform::Size e = dc.textExtent("100");
    const int L = r.left + 2 * e.cx + 4, R = r.right - e.cx - 2, T = r.top + e.cy + 12, B = r.bottom - e.cy;
    if (R <= L || B <= T) return;
    const int M = L + (R - L) / 2, Y = T + (B - T) / 2;
    const int width = platform::leadingInt(ThicknessText) + 1;
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(Color);
    dc.setTextAlign(platform::HAlign::Right, platform::VAlign::Top);
    dc.textOut({L - e.cy - 5, Y}, "TIC");
    dc.setPen({platform::PenStyle::Solid, width, AxisFontColor});
    const Point axes[] = {{L, T}, {L, B}, {R - 1, B}};
    dc.polyline(axes);
    // The intensity scale: eleven labelled ticks and twenty minor ones; twenty time ticks.
    dc.setTextColor(AxisFontColor);
    const int s = (B - T) / 10;
    for (int v = 0; v <= 100; v += 10) {
        const int y = B - (v / 10) * s;
        dc.line({L, y}, {L - 5, y});
        dc.textOut({L - 5, y - e.cy / 2}, std::to_string(v));
    }
    for (int k = 1; k <= 20; ++k) dc.line({L, B - k * s / 2}, {L - 2, B - k * s / 2});
    for (int k = 1; k <= 20; ++k) {
        const int x = L + k * ((R - L) / 20);
        dc.line({x, B}, {x, B + 4});
    }
    dc.textOut({R - e.cx, B}, Results.IdMode == 1 ? "Scan No" : "(min)");
    // The mock trace: a baseline with one narrow and one broad peak, the limits as chosen.
    if (PeakFontVertical) font.escapement = FontAngle;
    dc.setFont(font);
    dc.setPen({platform::PenStyle::Solid, width, Color});
    const int y0 = B - 12;
    std::vector<Point> trace{{L, y0}, {M, y0}, {M + 3, Y}};
    if (Results.LimitsMode == 2) {
        trace.push_back({M + 4, y0});
        trace.push_back({M + 3, Y});
    }
    for (Point p : {Point{M + 6, y0}, Point{M + 20, y0}, Point{M + 23, T + 3 * e.cy}, Point{M + 26, y0}, Point{R, y0}})
        trace.push_back(p);
    if (Results.LimitsMode > 0) trace.push_back({L, y0});
    dc.polyline(trace);
    // The labels of the peak: its top label, then its value.
    const std::string time = PeakFontUnits ? "20.0min" : "20.0";
    const Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const int h = r.height();
    dc.setTextColor(PeakFontColor);
    dc.setTextAlign(platform::HAlign::Center, PeakFontVertical ? platform::VAlign::Top : platform::VAlign::Bottom);
    if (Results.IdMode == 2) dc.textOut(c, time);
    if (Results.IdMode == 1) dc.textOut(c, PeakFontVertical ? "100" : "200");
    static constexpr const char* kValues[7] = {"", "100%", "12334", "BP=91", "Methane", "CH3", "CH3-CH2-CH3"};
    const int mode = std::clamp(Results.ValueMode, 0, 6);
    if (mode == 0) return;
    dc.setTextColor(AreaPercentFontColor);
    const int rise = PeakFontVertical || mode >= 4 ? 60 : 15;
    dc.textOut({c.x, r.top - rise + h / 2}, kValues[mode]);
}

}  // namespace chromview
