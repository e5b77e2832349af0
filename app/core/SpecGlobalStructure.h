#pragma once
// The spectrum display settings: header switches, colours, pen widths, peak labels and the fonts
// the spectrum windows draw with. Filled from the profile and never written back; the preferences
// dialog writes the profile and the records are reloaded.
#include <memory>
#include <string>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"

class SpecGlobalStructure {
public:
    SpecGlobalStructure();
    virtual ~SpecGlobalStructure();
    SpecGlobalStructure(const SpecGlobalStructure&) = delete;
    SpecGlobalStructure& operator=(const SpecGlobalStructure&) = delete;

    /// Reads the switches, colours and texts; touches no font.
    void LoadSettings();
    /// Builds the five screen fonts from the profile and makes them current. A missing height,
    /// width or weight key takes the value of the font built before it (axis, structure, peak, label).
    void CreateFonts();
    /// LoadSettings, fresh screen fonts; the printer fonts stay as they are.
    void Reload();
    /// The part of an output's inch a point of the point-size keys takes. The spectrum's own prints
    /// and page copies take a 99th (their texts print smaller than their point size); a spectrum
    /// drawn beside other windows (the report, Copy All) takes a 72nd, as the chromatogram's texts
    /// do, so that one picture holds one size of text.
    enum class PointUnit { OwnPrint = 99, Typographic = 72 };
    /// Makes printer fonts for an output of `logPixelsY` pixels per inch from the screen fonts and
    /// the point-size keys, and makes them current. Each print, preview or page copy makes its own.
    void MakePrinterFonts(int logPixelsY, PointUnit unit = PointUnit::OwnPrint);
    void UseScreenFonts();

    /// The current font as a Canvas font (the system font before the record was loaded).
    static platform::Font canvasFont(const LogFont* font);

    bool showName = false;
    bool showFormula = false;
    bool showMiscInfo = false;
    bool showFile = false;
    const LogFont* labelFont = nullptr;          // current fonts: screen or printer, never owned
    const LogFont* labelFontVertical = nullptr;
    const LogFont* structureFont = nullptr;
    platform::ColorRef labelColor = 0;
    std::string lineThickness = "1";             // decimal integer as typed
    std::string massDefect = "0.3";
    bool labelPeaks = false;
    const LogFont* peakFont = nullptr;
    platform::ColorRef peakFontColor = 0;
    platform::ColorRef peakColor = 0;
    const LogFont* axisFont = nullptr;
    platform::ColorRef axisFontColor = 0;
    platform::ColorRef axisLineColor = 0;
    platform::ColorRef structureFontColor = 0;
    platform::ColorRef structureLineColor = 0;
    int loaded = 0;                              // 1 after the first load by a document
    std::string axisLineThickness = "1 ";
    std::unique_ptr<LogFont> printLabelFont;
    std::unique_ptr<LogFont> printLabelFontVertical;
    std::unique_ptr<LogFont> printPeakFont;
    std::unique_ptr<LogFont> printAxisFont;      // null until the first print
    std::unique_ptr<LogFont> printStructureFont;
    std::unique_ptr<LogFont> screenLabelFont;
    std::unique_ptr<LogFont> screenLabelFontVertical;
    std::unique_ptr<LogFont> screenPeakFont;
    std::unique_ptr<LogFont> screenAxisFont;
    std::unique_ptr<LogFont> screenStructureFont;
    std::string decimalPlacesText = "0";
    int decimalPlaces = 0;
    /// "CheckYAbsolute": the intensity scale the open data windows take when the preferences are
    /// confirmed (a new window reads it too).
    bool absoluteIntensities = false;
    /// How many times Reload ran: a window that saw fewer has not yet taken the confirmed settings.
    unsigned reloads = 0;
};

/// Settings of the data-spectrum window.
extern SpecGlobalStructure SpecGlobals;
/// Settings of the library-hit and structure windows.
extern SpecGlobalStructure LibSpecGlobals;

/// The first use by a document: loads `settings` once per run.
void ensureLoaded(SpecGlobalStructure& settings);

