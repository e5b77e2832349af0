/*
 * Reads the chromatogram's display settings and fonts from one profile section and keeps two sets
 * of five fonts, one for the screen and one for printing. Drawing code goes through plain pointers
 * such as HeaderFont, which own nothing and point into one of the sets. UseScreenFonts and
 * MakePrinterFonts move all five together, so after printing UseScreenFonts has to run to bring
 * the screen set back. LoadOnce does the first load, Reload repeats it on demand.
 */
#include "app/core/ChromGlobalStructure.h"

#include "platform/Profile.h"
#include "platform/Text.h"

ChromGlobalStructure ChromGlobals;

namespace {
constexpr const char* kSection = "Chromat Globals";
}

void ChromGlobalStructure::LoadSettings() {
    auto& p = platform::profile();
    // A flag is stored as a number, and anything but 0 counts as on.
    const auto flag = [&](const char* key, int def) { return p.getInt(kSection, key, def) != 0; };
    const auto color = [&](const char* key, int def) {
        return static_cast<platform::ColorRef>(p.getInt(kSection, key, def));
    };
    HeaderFontColor = color("Header Font color", 255);
    ActiveScanColor = color("Active Scan color", 200);
    LineThickness = p.getString(kSection, "Line Thickness", "1");
    IncludeFile = flag("IncludeFile", 1);
    IncludeTitle = flag("IncludeTitle", 0);
    IncludeDate = flag("IncludeDate", 0);
    IncludeMethod = flag("IncludeMethod", 0);
    AbsoluteIntensities = flag("Absolute Intensities", 1);
    NoSecondsRT = flag("No Seconds RT", 0);
    PeakFontColor = color("Peak Font color", 0);
    PeakColor = color("Peak color", 0);
    AxisFontColor = color("Axis Font color", 0);
    UseScanNumbers = p.getInt(kSection, "Use Scan Numbers", 0);
    DecimalPlacesText = p.getString(kSection, "Decimal Places", "2");
    // Parsed once here, so a later change to the text alone leaves the number behind; LineWidth
    // parses its text on each call instead.
    DecimalPlaces = platform::leadingInt(DecimalPlacesText);
}

void ChromGlobalStructure::LoadFonts() {
    // Fonts in use that are the old screen set follow the new one (nothing may point at a freed font).
    const bool screenInUse = HeaderFont != nullptr && HeaderFont == ScreenHeaderFont.get();
    // Each assignment frees the font it replaces, so whether the screen set is in use has to be
    // found out before this point.
    ScreenAxisFont = std::make_unique<LogFont>(readProfileFont(kSection, "Axis"));
    ScreenActiveScanFont = std::make_unique<LogFont>(readProfileFont(kSection, "Active Scan"));
    ScreenPeakFont = std::make_unique<LogFont>(readProfileFont(kSection, "Peak"));
    ScreenHeaderFont = std::make_unique<LogFont>(readProfileFont(kSection, "Header"));
    auto vertical = *ScreenHeaderFont;
    // Both angles are in tenths of a degree: 900 turns the header text by 90 degrees.
    vertical.Escapement = vertical.Orientation = 900;
    ScreenHeaderFontVertical = std::make_unique<LogFont>(vertical);
    if (screenInUse) UseScreenFonts();
}

void ChromGlobalStructure::Reload() {
    LoadSettings();
    LoadFonts();
    UseScreenFonts();
}

void ChromGlobalStructure::UseScreenFonts() {
    HeaderFont = ScreenHeaderFont.get();
    HeaderFontVertical = ScreenHeaderFontVertical.get();
    PeakFont = ScreenPeakFont.get();
    AxisFont = ScreenAxisFont.get();
    ActiveScanFont = ScreenActiveScanFont.get();
}

void ChromGlobalStructure::MakePrinterFonts(int logPixelsY) {
    // Preview, printer and page copy draw at different resolutions: the set is made afresh for
    // each, from the screen fonts (the fonts in use outside printing).
    auto& p = platform::profile();
    // The base is the screen font, else the font in use, else the system font, so this works
    // before LoadFonts has run.
    const auto make = [&](const std::unique_ptr<LogFont>& screen, const LogFont* inUse, const char* key) {
        const LogFont base = screen ? *screen : inUse ? *inUse : systemLogFont();
        return std::make_unique<LogFont>(printerFont(base, p.getInt(kSection, key, 12), logPixelsY));
    };
    // All five are built before any is stored: a font in use may belong to the old printer set,
    // which the moves below free.
    auto header = make(ScreenHeaderFont, HeaderFont, "Header Font pointsize");
    auto headerVertical = make(ScreenHeaderFontVertical, HeaderFontVertical, "Header Font pointsize");
    auto activeScan = make(ScreenActiveScanFont, ActiveScanFont, "Active Scan Font pointsize");
    auto peak = make(ScreenPeakFont, PeakFont, "Peak Font pointsize");
    auto axis = make(ScreenAxisFont, AxisFont, "Axis Font pointsize");
    PrinterHeaderFont = std::move(header);
    PrinterHeaderFontVertical = std::move(headerVertical);
    PrinterActiveScanFont = std::move(activeScan);
    PrinterPeakFont = std::move(peak);
    PrinterAxisFont = std::move(axis);
    HeaderFont = PrinterHeaderFont.get();
    HeaderFontVertical = PrinterHeaderFontVertical.get();
    PeakFont = PrinterPeakFont.get();
    AxisFont = PrinterAxisFont.get();
    ActiveScanFont = PrinterActiveScanFont.get();
}

// True only for the call that did the loading. Reload leaves the flag alone, so a first LoadOnce
// after it loads again.
bool ChromGlobalStructure::LoadOnce() {
    if (SettingsLoaded) return false;
    SettingsLoaded = 1;
    LoadSettings();
    LoadFonts();
    UseScreenFonts();
    return true;
}

int ChromGlobalStructure::LineWidth() const { return platform::leadingInt(LineThickness); }
