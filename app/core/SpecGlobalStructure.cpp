/*
 * Loads spectrum display settings from the profile and keeps one set of fonts current for drawing.
 * ensureLoaded fills a record once, and Reload repeats both loading steps on demand. The record
 * owns separate screen and printer fonts, while the plain pointers used for drawing refer to one
 * set or the other. MakePrinterFonts switches them to the printer set, and they stay there until
 * UseScreenFonts or CreateFonts switches them back.
 */
#include "app/core/SpecGlobalStructure.h"

#include <climits>

#include "platform/Profile.h"
#include "platform/Text.h"

// Both records read the same two profile sections, so they differ only when loaded or reloaded at
// different times.
SpecGlobalStructure SpecGlobals;
SpecGlobalStructure LibSpecGlobals;

namespace {
constexpr const char* kSection = "Spectrum Globals";
constexpr const char* kStructureSection = "Spectrum Globals Structure";

platform::ColorRef colorKey(const char* section, const char* key, int def) {
    return static_cast<platform::ColorRef>(platform::profile().getInt(section, key, def));
}

// The caller's working font is changed in place and a copy is returned, so height, width and
// weight carry over to the next call. Face and italic have fixed defaults and do not carry over.
std::unique_ptr<LogFont> fontFromProfile(LogFont& working, const char* section, const std::string& prefix) {
    auto& p = platform::profile();
    working.FaceName = p.getString(section, prefix + "Font Face", "Times New Roman");  // cut to 31
    working.Height = p.getInt(section, prefix + "Font height", working.Height);
    working.Width = p.getInt(section, prefix + "Font width", working.Width);
    working.Weight = p.getInt(section, prefix + "Font weight", working.Weight);
    working.Italic = static_cast<std::uint8_t>(p.getInt(section, prefix + "Font Italic", 0) & 0xFF);
    return std::make_unique<LogFont>(working);
}

std::unique_ptr<LogFont> printerForm(const LogFont* current, const char* section, const char* key,
                                     int logPixelsY, SpecGlobalStructure::PointUnit unit) {
    // Before the screen fonts exist there is nothing to copy, and the system font serves as the
    // base.
    LogFont f = current ? *current : systemLogFont();
    const int points = platform::profile().getInt(section, key, 12);
    // The sign of the stored size is dropped. INT_MIN has no positive counterpart in an int, so it
    // is replaced by INT_MAX instead of being negated.
    const int p = points == INT_MIN ? INT_MAX : (points < 0 ? -points : points);
    // The width keeps its share of the height (a 250th of an inch a point beside a 99th).
    const bool own = unit == SpecGlobalStructure::PointUnit::OwnPrint;
    // At 600 pixels an inch, 12 points give a height of -100 with the Typographic unit (600 x 12 /
    // 72).
    f.Height = -mulDiv(logPixelsY, p, static_cast<int>(unit));
    // 250 / 99 and 182 / 72 are both about 2.53, so either unit gives letters of the same
    // proportions.
    f.Width = -mulDiv(logPixelsY, p, own ? 250 : 182);
    return std::make_unique<LogFont>(f);
}
}  // namespace

SpecGlobalStructure::SpecGlobalStructure() = default;
SpecGlobalStructure::~SpecGlobalStructure() = default;

void SpecGlobalStructure::LoadSettings() {
    auto& p = platform::profile();
    showName = p.getInt(kSection, "CheckName", 1) != 0;
    showFormula = p.getInt(kSection, "CheckFormula", 0) != 0;
    showMiscInfo = p.getInt(kSection, "CheckMiscInfo", 0) != 0;
    showFile = p.getInt(kSection, "CheckFile", 0) != 0;
    absoluteIntensities = p.getInt(kSection, "CheckYAbsolute", 0) != 0;
    labelColor = colorKey(kSection, "Font color", 255);
    labelPeaks = p.getInt(kSection, "Label Peaks", 0) != 0;
    lineThickness = p.getString(kSection, "Line Thickness", "1");
    massDefect = p.getString(kSection, "Mass Defect", "0.35");
    peakFontColor = colorKey(kSection, "Peak Font color", 0);
    peakColor = colorKey(kSection, "Peak color", 0);
    axisFontColor = colorKey(kSection, "Axis Font color", 0);
    axisLineColor = colorKey(kSection, "Axis Line color", 0);
    axisLineThickness = p.getString(kSection, "Axis Line Thickness", "1");
    decimalPlacesText = p.getString(kSection, "Decimal Places", "0");
    decimalPlaces = platform::leadingInt(decimalPlacesText);
    structureFontColor = colorKey(kStructureSection, "Font color", 255);
    structureLineColor = colorKey(kStructureSection, "Line color", 255);
}

void SpecGlobalStructure::CreateFonts() {
    LogFont working = systemLogFont();
    screenAxisFont = fontFromProfile(working, kSection, "Axis ");
    screenStructureFont = fontFromProfile(working, kStructureSection, "");
    screenPeakFont = fontFromProfile(working, kSection, "Peak ");
    // The label font has to be built last: the vertical one below is made from the working font
    // just as this call leaves it, turned by 900 tenths of a degree.
    screenLabelFont = fontFromProfile(working, kSection, "");
    working.Escapement = 900;
    working.Orientation = 900;
    screenLabelFontVertical = std::make_unique<LogFont>(working);
    // The assignments above freed the earlier screen fonts, so the current pointers must be set
    // again before anything draws with them.
    UseScreenFonts();
}

void SpecGlobalStructure::Reload() {
    LoadSettings();
    CreateFonts();  // replaces (and frees) the screen fonts
    // Counted only once settings and fonts are both in place. The first load through ensureLoaded
    // does not count.
    ++reloads;
}

void SpecGlobalStructure::MakePrinterFonts(int logPixelsY, PointUnit unit) {
    // Made for every output from the screen fonts: the preview, the printer and a page copy each
    // have their own resolution, and the point sizes may have changed since the last print.
    printLabelFont = printerForm(screenLabelFont.get(), kSection, "Font pointsize", logPixelsY, unit);
    printPeakFont = printerForm(screenPeakFont.get(), kSection, "Peak Font pointsize", logPixelsY, unit);
    printAxisFont = printerForm(screenAxisFont.get(), kSection, "Axis Font pointsize", logPixelsY, unit);
    printStructureFont = printerForm(screenStructureFont.get(), kStructureSection, "Font pointsize", logPixelsY, unit);
    // Shares the point-size key of the horizontal label font, so both print at one size; the
    // rotation comes along with the copied screen font.
    printLabelFontVertical = printerForm(screenLabelFontVertical.get(), kSection, "Font pointsize", logPixelsY, unit);
    labelFont = printLabelFont.get();
    labelFontVertical = printLabelFontVertical.get();
    peakFont = printPeakFont.get();
    axisFont = printAxisFont.get();
    structureFont = printStructureFont.get();
}

void SpecGlobalStructure::UseScreenFonts() {
    labelFont = screenLabelFont.get();
    labelFontVertical = screenLabelFontVertical.get();
    peakFont = screenPeakFont.get();
    axisFont = screenAxisFont.get();
    structureFont = screenStructureFont.get();
}

platform::Font SpecGlobalStructure::canvasFont(const LogFont* font) {
    return font ? font->canvasFont() : systemLogFont().canvasFont();
}

void ensureLoaded(SpecGlobalStructure& settings) {
    if (settings.loaded) return;
    settings.loaded = 1;
    settings.LoadSettings();
    settings.CreateFonts();
}

