#pragma once
// The "TIC Options" dialog without the window: the chromatogram display settings it edits, what
// each control writes, and the sample chromatogram drawn from its values through the Canvas. Fonts
// and colours reach the settings as they are picked (Cancel keeps them); the check boxes, the line
// thickness and the decimal places on OK. The window only paints what drawTicOptionsSample draws.
#include <string>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"

namespace chromview {

class TicOptionsModel {
public:
    enum class FontRole { Header, Axis, Peak, ActiveScan };
    static constexpr const char* kDecimalItems[5] = {"0", "1", "2", "3", "4"};

    /// Reads "Chromat Globals". A key that is absent shows what the chromatogram itself reads for
    /// it, so OK without a change changes nothing in the next chromatogram.
    TicOptionsModel();

    /// OK: "Line Thickness", the four include flags, "Warnings", "Absolute Intensities",
    /// "Auto Integrate", "No Seconds RT", "Use Scan Numbers" and "Decimal Places".
    void SaveSettings() const;

    // The colour pickers, each written at once.
    void SetActiveScanColor(platform::ColorRef c);
    /// The axis colour; the line thickness as it stands is written with it.
    void SetPeakColor(platform::ColorRef c);
    void SetHeaderFontColor(platform::ColorRef c);
    void SetPeakFontColor(platform::ColorRef c);
    void SetAxisFontColor(platform::ColorRef c);
    /// A font chosen for `role` (whole points): written at once with the role's colour.
    void FontChosen(FontRole role, const LogFont& font, int pointSize);
    LogFont& FontOf(FontRole role);

    /// The decimal-places item shown: the first whose text begins the setting; -1 for none.
    int DecimalSelection() const;
    void SelectDecimals(int item);

    LogFont HeaderLogFont, AxisLogFont, PeakLogFont, ActiveScanLogFont;  // the header font upright
    platform::ColorRef HeaderFontColor = 0, AxisFontColor = 0, PeakFontColor = 0, PeakColor = 0,
                       ActiveScanColor = 0;
    int UseScanNumbers = 0;
    std::string LineThicknessText = "1";
    int IncludeFile = 1, IncludeTitle = 0, IncludeDate = 0, IncludeMethod = 0;
    int Warnings = 0;
    int AbsoluteIntensities = 1;
    int AutoIntegrate = 0;
    int NoSecondsRT = 0;
    std::string DecimalPlacesText = "2";
    /// The first trace's pen as the sample trace uses it ("Line Thickness 0", "Peak color 0").
    std::string TraceThicknessText = "1";
    platform::ColorRef TraceColor = 0;
};

/// The sample chromatogram inside `sample`: axes with eleven labels (0 to 1000 absolute, 0 to 100
/// relative), the time-axis title, a two-peak trace, the retention time in the chosen decimals, the
/// active-scan label and the header texts the include flags choose.
void drawTicOptionsSample(platform::Canvas& dc, const platform::Rect& sample, const TicOptionsModel& v);

}  // namespace chromview
