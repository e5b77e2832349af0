// The preferences dialog's values from the profile, what its font buttons and OK write, and its
// preview drawn through the recording canvas.
#include <gtest/gtest.h>

#include "app/specview/PreferencesPreview.h"
#include "platform/Profile.h"

using namespace specview;
using platform::RecordingCanvas;

namespace {
// The scale's labels are told apart by alignment alone, right and top. The "m/z" title can share
// that alignment and is skipped. The texts come back in drawing order, which the comparisons below
// rely on.
std::vector<std::string> yLabels(const RecordingCanvas& dc) {
    std::vector<std::string> out;
    for (const auto* t : dc.texts())
        if (t->hAlign == platform::HAlign::Right && t->vAlign == platform::VAlign::Top && t->text != "m/z")
            out.push_back(t->text);
    return out;
}
const platform::Rect kSample{10, 80, 650, 350};
}  // namespace

// The dialog's own default for "CheckName" was 0 while the windows draw the name line by default,
// so OK on a fresh profile removed it from every spectrum.
TEST(SpectrumPreferences, AFreshProfileShowsTheNameLineOn) {
    platform::ScopedMemoryProfile profile;
    const SpectrumPreferences p = loadSpectrumPreferences();
    EXPECT_EQ(p.showName, 1);
    EXPECT_EQ(p.showFile + p.showFormula + p.showMiscInfo + p.absoluteIntensities, 0);
    EXPECT_EQ(p.headerColor, 255u);
    EXPECT_EQ(p.structureLineColor, 255u);
    EXPECT_EQ(p.massDefectText, "0.35");
    EXPECT_EQ(p.peakLogFont.FaceName.view(), "Times New Roman");
    EXPECT_EQ(p.peakLogFont.Height, systemLogFont().Height);  // no inheritance from the font before
    writePreferences(p);
    // The default of -1 tells a stored value from a missing key, so this proves that OK wrote the
    // 1.
    EXPECT_EQ(platform::profile().getInt("Spectrum Globals", "CheckName", -1), 1);
}

TEST(SpectrumPreferences, HeaderLinesMoveThePlotTopByALineEach) {
    platform::ScopedMemoryProfile profile;
    SpectrumPreferences p = loadSpectrumPreferences();
    p.showName = 0;
    RecordingCanvas none;
    const PreviewLayout l0 = drawPreferencesPreview(none, p, kSample);
    p.showName = p.showFile = p.showFormula = p.showMiscInfo = 1;
    RecordingCanvas four;
    const PreviewLayout l4 = drawPreferencesPreview(four, p, kSample);
    // The plot moves by the canvas height of the header font, not by a fixed step. With no lines
    // its top is 80 + 12 = 92; with all four it is 92 + 4 * th, so a changed font size moves it
    // too.
    const int th = p.headerLogFont.canvasFont().height;
    EXPECT_EQ(l0.top, kSample.top + 12);
    EXPECT_EQ(l4.top, l0.top + 4 * th);
    for (const char* line : {"FILE: ", "NAME: ", "FORMULA: ", "MISC INFO: "}) {
        EXPECT_EQ(none.findText(line), nullptr) << line;
        EXPECT_NE(four.findText(line), nullptr) << line;
    }
    EXPECT_EQ(four.findText("NAME: ")->points[0].y, kSample.top + 12 + 2 * th);
}

TEST(SpectrumPreferences, PreviewScaleIsAbsoluteOrRelative) {
    platform::ScopedMemoryProfile profile;
    SpectrumPreferences p = loadSpectrumPreferences();
    RecordingCanvas relative;
    drawPreferencesPreview(relative, p, kSample);
    p.absoluteIntensities = 1;
    RecordingCanvas absolute;
    drawPreferencesPreview(absolute, p, kSample);
    std::vector<std::string> tens, thousands;
    // Both scales have eleven labels, drawn from 0 upwards: 0 to 100 in tens when relative, 0 to
    // 10000 in thousands when absolute.
    for (int k = 0; k <= 10; ++k) {
        tens.push_back(std::to_string(k * 10));
        thousands.push_back(std::to_string(k * 1000));
    }
    EXPECT_EQ(yLabels(relative), tens);
    EXPECT_EQ(yLabels(absolute), thousands);
}

TEST(SpectrumPreferences, DecimalPlacesChooseTheSampleLabel) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"Decimal Places", "3"}}}});
    SpectrumPreferences p = loadSpectrumPreferences();
    EXPECT_EQ(decimalSelection(p.decimalPlacesText), 3);
    RecordingCanvas dc;
    drawPreferencesPreview(dc, p, kSample);
    EXPECT_NE(dc.findText("85.111"), nullptr);
    EXPECT_EQ(dc.findText("85.1111"), nullptr);
    struct Case { const char* text; const char* label; int selection; };
    // The setting is kept as text and must match a choice. "0" and "6" give their own number as
    // the selection and that many decimals in the label; "7" and "abc" match nothing and give an
    // empty label and -1, so callers must expect no selection.
    for (const Case c : {Case{"0", "85", 0}, Case{"6", "85.111111", 6}, Case{"7", "", -1}, Case{"abc", "", -1}}) {
        EXPECT_EQ(sampleLabel(c.text), c.label) << c.text;
        EXPECT_EQ(decimalSelection(c.text), c.selection) << c.text;
    }
}

TEST(SpectrumPreferences, FontButtonsWriteTheirKeysAndOkTheRest) {
    platform::ScopedMemoryProfile profile;
    // This refers to the live profile, so each check below sees what has been written up to that
    // point.
    auto& stored = profile.get();
    SpectrumPreferences p = loadSpectrumPreferences();
    p.peakLogFont.FaceName = "DejaVu Sans";
    p.peakLogFont.Height = -21;
    p.peakPoints = 16;
    p.peakFontColor = 0x00FF00;
    p.axisFontColor = 0x0000FF;
    // Each call writes the keys of one font only. For the peak font these are face, height and
    // point size, while its new colour stays in p until writePreferences stores it.
    writeFontKeys(p, PreferenceFont::Peak);
    EXPECT_EQ(stored.getString("Spectrum Globals", "Peak Font Face", ""), "DejaVu Sans");
    EXPECT_EQ(stored.getInt("Spectrum Globals", "Peak Font height", 0), -21);
    EXPECT_EQ(stored.getInt("Spectrum Globals", "Peak Font pointsize", 0), 16);
    EXPECT_FALSE(stored.read("Spectrum Globals", "Peak Font color"));  // colours wait for OK
    writeFontKeys(p, PreferenceFont::Axis);
    EXPECT_EQ(stored.getInt("Spectrum Globals", "Axis Font color", 0), 0x0000FF);  // shown at that moment
    // The structure font has a section of its own, with keys that lack the font's name. It was not
    // changed above, so the defaults are what gets stored.
    writeFontKeys(p, PreferenceFont::Structure);
    EXPECT_EQ(stored.getString("Spectrum Globals Structure", "Font Face", ""), "Times New Roman");
    EXPECT_EQ(stored.getInt("Spectrum Globals Structure", "Font color", 0), 255);

    p.decimalPlacesText = "";  // an unmatched text stores empty
    p.absoluteIntensities = 1;
    writePreferences(p);
    EXPECT_EQ(stored.getInt("Spectrum Globals", "Peak Font color", 0), 0x00FF00);
    // The default "x" tells an empty text that was stored from a key that was never written.
    EXPECT_EQ(stored.getString("Spectrum Globals", "Decimal Places", "x"), "");
    EXPECT_EQ(stored.getInt("Spectrum Globals", "CheckYAbsolute", 0), 1);
    // Neither the font buttons nor OK may create this key; it has to be still absent after all the
    // writes above.
    EXPECT_FALSE(stored.read("Spectrum Globals", "Label Peaks"));
}
