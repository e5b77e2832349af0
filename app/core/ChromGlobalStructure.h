#pragma once
// The program-wide look of every chromatogram window: header lines, intensity and time labelling,
// axis colour and width, text colours and the four text fonts (plus the header font turned upright)
// in a screen set and a printer set. One object, ChromGlobals, lives for the whole run.
#include <memory>
#include <string>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"

class ChromGlobalStructure {
public:
    ChromGlobalStructure() = default;
    virtual ~ChromGlobalStructure() = default;
    ChromGlobalStructure(const ChromGlobalStructure&) = delete;
    ChromGlobalStructure& operator=(const ChromGlobalStructure&) = delete;

    /// Reads "Chromat Globals" with the defaults of a settings load; creates and frees no font.
    void LoadSettings();
    /// Makes the five screen fonts from the settings (replacing the screen set).
    void LoadFonts();
    /// Makes the printer set for `logPixelsY` dots per inch from the screen fonts and points the
    /// fonts in use at it (each output makes its own: preview, printer and copy differ).
    void MakePrinterFonts(int logPixelsY);
    void UseScreenFonts();
    /// After the TIC options were accepted: settings, new screen fonts, screen fonts in use.
    void Reload();
    /// The first chromatogram document of a run: loads settings and screen fonts once. True when it loaded.
    bool LoadOnce();

    bool IncludeFile = false;
    bool IncludeTitle = false;
    bool AbsoluteIntensities = true;
    bool NoSecondsRT = false;
    bool IncludeDate = false;
    bool IncludeMethod = false;
    const LogFont* HeaderFont = nullptr;          // in use: screen or printer set, not owned
    const LogFont* HeaderFontVertical = nullptr;
    platform::ColorRef HeaderFontColor = 0;
    std::string LineThickness = "1";
    const LogFont* PeakFont = nullptr;
    platform::ColorRef PeakFontColor = 0;
    platform::ColorRef PeakColor = 0;             // the axis lines
    const LogFont* AxisFont = nullptr;
    platform::ColorRef AxisFontColor = 0;
    int SettingsLoaded = 0;
    const LogFont* ActiveScanFont = nullptr;
    platform::ColorRef ActiveScanColor = 0;
    std::unique_ptr<LogFont> PrinterHeaderFont, PrinterHeaderFontVertical, PrinterPeakFont, PrinterAxisFont,
        PrinterActiveScanFont;
    std::unique_ptr<LogFont> ScreenHeaderFont, ScreenHeaderFontVertical, ScreenPeakFont, ScreenAxisFont,
        ScreenActiveScanFont;
    int UseScanNumbers = 1;
    std::string DecimalPlacesText = "2";
    int DecimalPlaces = 2;

    /// The width of the axis lines: LineThickness read as a leading decimal number.
    int LineWidth() const;
};

/// The one display-settings object of the run.
extern ChromGlobalStructure ChromGlobals;
