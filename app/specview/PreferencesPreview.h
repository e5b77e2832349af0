#pragma once
// The spectrum preferences as the "Global Spectra Properties" dialog edits them: read from the
// profile, written back by its font buttons and its OK, and the dialog's live preview, which is
// a pure drawing of these values into the "Sample" rectangle.
#include <string>
#include <vector>

#include "app/core/LogFont.h"
#include "platform/Canvas.h"

namespace specview {

enum class PreferenceFont { Header, Peak, Axis, Structure };

struct SpectrumPreferences {
    LogFont headerLogFont, peakLogFont, axisLogFont, structureLogFont;
    // Point sizes the printer fonts are made from; the font buttons write them in whole points.
    int headerPoints = 12, peakPoints = 12, axisPoints = 12, structurePoints = 12;
    platform::ColorRef headerColor = 255;
    platform::ColorRef peakFontColor = 0;
    platform::ColorRef peakColor = 0;
    platform::ColorRef axisFontColor = 0;
    platform::ColorRef axisLineColor = 0;
    platform::ColorRef structureFontColor = 255;
    platform::ColorRef structureLineColor = 255;
    int absoluteIntensities = 0;
    int showName = 1;
    int showFormula = 0;
    int showMiscInfo = 0;
    int showFile = 0;
    std::string lineThicknessText = "1";
    std::string massDefectText = "0.35";
    std::string decimalPlacesText = "0";
    std::string axisLineThicknessText = "1";

    LogFont& font(PreferenceFont which);
    const LogFont& font(PreferenceFont which) const { return const_cast<SpectrumPreferences*>(this)->font(which); }
    int& points(PreferenceFont which);
    int points(PreferenceFont which) const { return const_cast<SpectrumPreferences*>(this)->points(which); }
};

/// What the dialog starts from: the check boxes, texts, colours and fonts in the profile. A font
/// without its own height, width or weight takes the system font's. "Name/Title Line" defaults to
/// on, as the spectrum windows draw the name line on a fresh profile.
SpectrumPreferences loadSpectrumPreferences();
/// A font button confirmed: its keys are written at once (the header and axis buttons also write
/// their text colour, the structure button its label colour).
void writeFontKeys(const SpectrumPreferences& prefs, PreferenceFont which);
/// OK: everything else the dialog edits ("Label Peaks" is not among it).
void writePreferences(const SpectrumPreferences& prefs);

/// The items of the decimals list and the one a stored text selects (-1: none).
const std::vector<std::string>& decimalChoices();
int decimalSelection(const std::string& text);
/// The sample label for a decimals text ("3" gives "85.111"); empty for any other text.
std::string sampleLabel(const std::string& decimals);

/// Where the preview put its plot.
struct PreviewLayout {
    int left = 0, right = 0, top = 0, bottom = 0;
};
/// Draws the preview of `prefs` into `area` (the mass defect plays no part).
PreviewLayout drawPreferencesPreview(platform::Canvas& dc, const SpectrumPreferences& prefs, const platform::Rect& area);

}  // namespace specview
