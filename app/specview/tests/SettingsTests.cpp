/*
 * Follows the spectrum settings from an in-memory profile into fields and fonts. Loading fills the
 * fields and builds the screen fonts; MakePrinterFonts builds a second set for one resolution and
 * points labelFont, axisFont and the others at it, until UseScreenFonts points them back. The
 * profile must be in place before loading, and a later write shows in the fields only after
 * Reload, while point sizes are read again for each set of printer fonts. The last tests cover the
 * defaults of the properties record and the match with the chromatogram's font heights.
 */
#include <gtest/gtest.h>

#include "app/core/ChromGlobalStructure.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "platform/Profile.h"


namespace {
// Reads the settings first and then builds the fonts, on every call, where ensureLoaded does its
// work once per object.
SpecGlobalStructure& loaded(SpecGlobalStructure& g) {
    g.LoadSettings();
    g.CreateFonts();
    return g;
}
}  // namespace

// A new object differs from one loaded from an empty profile: the name is off, the mass defect is
// 0.3 and not 0.35, and the axis thickness has a trailing blank. These values show that nothing
// has been read yet.
TEST(SpecGlobalStructure, StartsWithoutFontsAndWithItsOwnTexts) {
    const SpecGlobalStructure g;
    EXPECT_FALSE(g.showName);
    EXPECT_EQ(g.loaded, 0);
    // The font pointers are null until CreateFonts has run, so nothing may draw with them before
    // that.
    EXPECT_EQ(g.labelFont, nullptr);
    EXPECT_EQ(g.axisFont, nullptr);
    EXPECT_EQ(g.lineThickness, "1");
    EXPECT_EQ(g.massDefect, "0.3");
    EXPECT_EQ(g.axisLineThickness, "1 ");
    EXPECT_EQ(g.decimalPlacesText, "0");
}

TEST(SpecGlobalStructure, EmptyProfileGivesTheDefaults) {
    platform::ScopedMemoryProfile profile;
    SpecGlobalStructure g;
    loaded(g);
    EXPECT_TRUE(g.showName);
    EXPECT_FALSE(g.showFormula);
    EXPECT_FALSE(g.showMiscInfo);
    EXPECT_FALSE(g.showFile);
    EXPECT_EQ(g.labelColor, platform::rgb(255, 0, 0));
    EXPECT_EQ(g.peakFontColor, 0u);
    EXPECT_EQ(g.peakColor, 0u);
    EXPECT_EQ(g.axisFontColor, 0u);
    EXPECT_EQ(g.axisLineColor, 0u);
    // Red is the low byte of a colour, so 255 is the same pure red as the label colour above.
    EXPECT_EQ(g.structureFontColor, 255u);
    EXPECT_EQ(g.structureLineColor, 255u);
    EXPECT_EQ(g.lineThickness, "1");
    EXPECT_EQ(g.axisLineThickness, "1");
    EXPECT_EQ(g.massDefect, "0.35");
    EXPECT_FALSE(g.labelPeaks);
    EXPECT_EQ(g.decimalPlaces, 0);
    // With no size or weight in the profile a font takes both from the system font. Only the face
    // name has a default of its own.
    const LogFont system = systemLogFont();
    for (const LogFont* f : {g.axisFont, g.structureFont, g.peakFont, g.labelFont}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FaceName.view(), "Times New Roman");
        EXPECT_EQ(f->Height, system.Height);
        EXPECT_EQ(f->Width, system.Width);
        EXPECT_EQ(f->Weight, system.Weight);
        EXPECT_EQ(f->Italic, 0);
    }
    // Tenths of a degree: the vertical label font is turned by 90 degrees to read upwards.
    EXPECT_EQ(g.labelFontVertical->Escapement, 900);
    EXPECT_EQ(g.labelFontVertical->Orientation, 900);
    // Compares addresses: labelFont owns nothing and points to the font that is in use at the
    // moment, here the screen one.
    EXPECT_EQ(g.labelFont, g.screenLabelFont.get());
    EXPECT_EQ(g.structureFont, g.screenStructureFont.get());
}

// The fonts are built in the order axis, structure, peak, label, each starting from the one
// before. A height of -21 given to the axis font therefore reaches all of them, while a weight of
// 400 given to the structure font reaches the peak font but not the axis font.
TEST(SpecGlobalStructure, FontsWithoutTheirOwnSizeInheritFromTheFontBuiltBefore) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"Axis Font height", "-21"}}},
                                           {"Spectrum Globals Structure", {{"Font weight", "400"}}}});
    SpecGlobalStructure g;
    loaded(g);
    EXPECT_EQ(g.axisFont->Height, -21);
    EXPECT_EQ(g.structureFont->Height, -21);
    EXPECT_EQ(g.peakFont->Height, -21);
    EXPECT_EQ(g.labelFont->Height, -21);
    EXPECT_EQ(g.axisFont->Weight, systemLogFont().Weight);
    EXPECT_EQ(g.peakFont->Weight, 400);  // after the structure font
    EXPECT_EQ(g.labelFontVertical->Height, -21);
}

TEST(SpecGlobalStructure, TextThatIsNoNumberGivesNoDecimals) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"Decimal Places", "abc"}}}});
    SpecGlobalStructure g;
    loaded(g);
    // The text is kept as it was typed; only the number made from it falls back to 0.
    EXPECT_EQ(g.decimalPlacesText, "abc");
    EXPECT_EQ(g.decimalPlaces, 0);
}

TEST(SpecGlobalStructure, OverlongFaceNameIsCutToItsField) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"Peak Font Face", std::string(80, 'x')}}}});
    SpecGlobalStructure g;
    loaded(g);
    // Of the 80 characters 31 remain, as in a Windows font record, whose face name has 32 places
    // including the closing zero.
    EXPECT_EQ(g.peakFont->FaceName.view(), std::string(31, 'x'));
}

// Fonts made once at the first print's resolution would print a 300 dpi page with 600 dpi letters
// (and a page copy with the preview's): each output makes its own.
TEST(SpecGlobalStructure, PrinterFontsAreMadeForEachOutputsResolution) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"Axis Font pointsize", "12"}}}});
    SpecGlobalStructure g;
    loaded(g);
    g.MakePrinterFonts(600);
    ASSERT_NE(g.printAxisFont, nullptr);
    EXPECT_EQ(g.axisFont, g.printAxisFont.get());
    // 7200 / 99 is 72.7 and rounds to 73; the width below is 7200 / 250 = 28.8, rounded to 29. The
    // minus sign on the height asks for the height of the characters and not of the whole line.
    EXPECT_EQ(g.printAxisFont->Height, -73);  // MulDiv(600, 12, 99)
    EXPECT_EQ(g.printAxisFont->Width, -29);   // MulDiv(600, 12, 250)
    EXPECT_EQ(g.printLabelFontVertical->Escapement, 900);
    g.UseScreenFonts();
    EXPECT_EQ(g.axisFont, g.screenAxisFont.get());

    // Written without a reload: MakePrinterFonts reads the point sizes from the profile itself, so
    // the next call already uses 33.
    profile.get().write("Spectrum Globals", "Axis Font pointsize", "33");
    profile.get().write("Spectrum Globals", "Font pointsize", "33");
    g.MakePrinterFonts(300);
    const int at300 = g.axisFont->Height;
    EXPECT_EQ(at300, -100);  // MulDiv(300, 33, 99)
    g.UseScreenFonts();
    g.MakePrinterFonts(600);
    EXPECT_EQ(g.axisFont->Height, 2 * at300);
    EXPECT_EQ(g.labelFont->Height, -200);
    EXPECT_EQ(g.labelFontVertical->Escapement, 900);
    g.UseScreenFonts();

    // A reload replaces the screen fonts; the printer fonts stay until the next print.
    profile.get().write("Spectrum Globals", "Axis Font height", "-40");
    g.Reload();
    EXPECT_EQ(g.axisFont->Height, -40);
    EXPECT_EQ(g.printAxisFont->Height, -200);
    // After the reload the pointer must lead to the new screen font, not to the one that was
    // replaced.
    EXPECT_EQ(g.axisFont, g.screenAxisFont.get());
}

// ensureLoaded goes by the loaded flag and does nothing once it is 1, so a changed profile stays
// unseen. Reload reads again whatever the flag says and leaves it at 1.
TEST(SpecGlobalStructure, ReloadReadsChangedSettingsAndKeepsTheLoadedFlag) {
    platform::ScopedMemoryProfile profile;
    SpecGlobalStructure g;
    ensureLoaded(g);
    EXPECT_EQ(g.loaded, 1);
    // 65280 is 255 * 256, a full green byte with red and blue at 0.
    profile.get().write("Spectrum Globals", "Peak color", "65280");
    profile.get().write("Spectrum Globals", "Label Peaks", "1");
    ensureLoaded(g);  // loaded once per run
    EXPECT_EQ(g.peakColor, 0u);
    g.Reload();
    EXPECT_EQ(g.peakColor, platform::rgb(0, 255, 0));
    EXPECT_TRUE(g.labelPeaks);
    EXPECT_EQ(g.loaded, 1);
}

// The record has its own defaults, which need not be those of the settings: peak labels are on
// here but off in settings loaded from an empty profile.
TEST(SpectrumPropertiesData, NewRecordShowsTheDefaults) {
    const SpectrumPropertiesData p;
    EXPECT_EQ(p.lowMass, "0");
    EXPECT_EQ(p.highMass, "0");
    EXPECT_EQ(p.expansion1Mass, "");
    EXPECT_EQ(p.expansion2Factor, "");
    EXPECT_EQ(p.massDefect, "0.35");
    // The four switches are added up, so one that is on is enough to make the check fail.
    EXPECT_EQ(p.lowMassEnabled + p.highMassEnabled + p.expansion1Enabled + p.expansion2Enabled, 0);
    EXPECT_EQ(p.labelPeaks, 1);
}

// In a picture of the spectrum beside the chromatogram (the report, Copy All), the spectrum's texts
// took a 99th of an inch a point and the chromatogram's a 72nd: its "Run Title" stood 9 pixels high
// beside the chromatogram's 15. There its points are the chromatogram's, at any resolution; its
// own prints keep theirs.
TEST(SpecGlobalStructure, BesideOtherWindowsItsPointsAreTheChromatogramsPoints) {
    platform::ScopedMemoryProfile profile(
        {{"Spectrum Globals", {{"Font pointsize", "12"}, {"Axis Font pointsize", "10"}, {"Peak Font pointsize", "-14"}}},
         {"Chromat Globals", {{"Header Font pointsize", "12"}, {"Axis Font pointsize", "10"}, {"Peak Font pointsize", "14"}}}});
    SpecGlobalStructure spectrum;
    loaded(spectrum);
    ChromGlobalStructure chromatogram;
    chromatogram.LoadOnce();
    // Low, odd and high resolutions, so that a difference in rounding between the two would show.
    for (const int dpi : {45, 138, 600}) {
        SCOPED_TRACE(dpi);
        chromatogram.MakePrinterFonts(dpi);
        // Typographic points are a 72nd of an inch: 12 of them at 600 dpi make 100 pixels, where
        // the spectrum's own unit makes 73.
        spectrum.MakePrinterFonts(dpi, SpecGlobalStructure::PointUnit::Typographic);
        EXPECT_EQ(spectrum.labelFont->Height, chromatogram.HeaderFont->Height);
        EXPECT_EQ(spectrum.labelFontVertical->Height, chromatogram.HeaderFontVertical->Height);
        EXPECT_EQ(spectrum.axisFont->Height, chromatogram.AxisFont->Height);
        EXPECT_EQ(spectrum.peakFont->Height, chromatogram.PeakFont->Height);
        spectrum.UseScreenFonts();
        spectrum.MakePrinterFonts(dpi);
        // Adding 49 before dividing by 99 rounds to the nearest pixel: at 138 dpi 1705 / 99 gives
        // 17, at 45 dpi 589 / 99 gives 5. It also shows that the unit of the previous call does
        // not stick.
        EXPECT_EQ(spectrum.labelFont->Height, -((dpi * 12 + 49) / 99)) << "its own print";
        spectrum.UseScreenFonts();
        chromatogram.UseScreenFonts();
    }
}
