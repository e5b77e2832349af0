/*
 * Checks where the chromatogram display settings come from and when they change: values fixed at
 * construction, defaults taken when the profile has no keys, and values read from keys. LoadOnce
 * works a single time per structure, while LoadSettings, LoadFonts and Reload read on demand. The
 * fonts in use are plain pointers into sets the structure owns, and MakePrinterFonts and
 * UseScreenFonts switch them between the printer and screen sets. Tests that load settings create
 * a ScopedMemoryProfile first, so their keys live in memory.
 */
#include <gtest/gtest.h>

#include "app/core/ChromGlobalStructure.h"
#include "app/core/LogFont.h"
#include "platform/Profile.h"

TEST(ChromDisplaySettings, BeforeTheFirstLoadHoldTheProgramStartValues) {
    ChromGlobalStructure g;
    EXPECT_FALSE(g.IncludeFile);
    EXPECT_TRUE(g.AbsoluteIntensities);
    // Differs from the 0 that a load from an empty profile gives, so the value also tells whether
    // a load has run.
    EXPECT_EQ(g.UseScanNumbers, 1);
    EXPECT_EQ(g.HeaderFontColor, 0u);
    EXPECT_EQ(g.HeaderFont, nullptr);
    EXPECT_EQ(g.ActiveScanFont, nullptr);
    EXPECT_EQ(g.DecimalPlaces, 2);
}

TEST(ChromDisplaySettings, AnEmptyProfileGivesTheLoadDefaults) {
    platform::ScopedMemoryProfile profile;
    ChromGlobalStructure g;
    // LoadOnce returns true only for the call that did the loading.
    ASSERT_TRUE(g.LoadOnce());
    EXPECT_TRUE(g.IncludeFile);
    EXPECT_FALSE(g.IncludeTitle);
    EXPECT_FALSE(g.IncludeDate);
    EXPECT_FALSE(g.IncludeMethod);
    EXPECT_TRUE(g.AbsoluteIntensities);
    EXPECT_FALSE(g.NoSecondsRT);
    EXPECT_EQ(g.UseScanNumbers, 0);
    EXPECT_EQ(g.DecimalPlaces, 2);
    EXPECT_EQ(g.LineWidth(), 1);
    EXPECT_EQ(g.PeakColor, 0u);
    EXPECT_EQ(g.HeaderFontColor, platform::rgb(255, 0, 0));
    EXPECT_EQ(g.ActiveScanColor, platform::rgb(200, 0, 0));
    for (const LogFont* f : {g.HeaderFont, g.PeakFont, g.AxisFont, g.ActiveScanFont}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FaceName.view(), "Times New Roman");
        EXPECT_EQ(f->Weight, 700);
        EXPECT_EQ(f->Height, -13);
        EXPECT_EQ(f->Escapement, 0);
    }
    ASSERT_NE(g.HeaderFontVertical, nullptr);
    // LOGFONT angles are in tenths of a degree, so 900 is a quarter turn.
    EXPECT_EQ(g.HeaderFontVertical->Escapement, 900);
    EXPECT_EQ(g.HeaderFontVertical->Orientation, 900);
}

TEST(ChromDisplaySettings, LoadsOnlyOncePerRun) {
    platform::ScopedMemoryProfile profile;
    ChromGlobalStructure g;
    EXPECT_TRUE(g.LoadOnce());
    g.NoSecondsRT = true;  // changed in memory
    profile.get().writeInt("Chromat Globals", "No Seconds RT", 0);
    EXPECT_FALSE(g.LoadOnce());
    EXPECT_TRUE(g.NoSecondsRT);
}

struct DecimalsCase {
    const char* text;
    int decimals;
};
class DecimalPlacesText : public ::testing::TestWithParam<DecimalsCase> {};
// Parsing stops at the first character that is no digit and skips a leading blank. Text without
// digits, such as "abc", gives 0 and not the default 2 of a missing key.
TEST_P(DecimalPlacesText, ReadsItsLeadingDigits) {
    platform::ScopedMemoryProfile profile;
    profile.get().write("Chromat Globals", "Decimal Places", GetParam().text);
    ChromGlobalStructure g;
    g.LoadSettings();
    EXPECT_EQ(g.DecimalPlaces, GetParam().decimals);
}
INSTANTIATE_TEST_SUITE_P(Texts, DecimalPlacesText,
                         ::testing::Values(DecimalsCase{"3x", 3}, DecimalsCase{"abc", 0}, DecimalsCase{"", 0},
                                           DecimalsCase{" 4", 4}));

TEST(ChromDisplaySettings, FontsComeFromTheirKeysAndLongFacesAreCut) {
    platform::ScopedMemoryProfile profile;
    profile.get().write("Chromat Globals", "Axis Font Face", std::string(40, 'A'));
    profile.get().writeInt("Chromat Globals", "Axis Font height", -20);
    profile.get().writeInt("Chromat Globals", "Peak Font Italic", 0x101);
    ChromGlobalStructure g;
    g.LoadOnce();
    // 31 characters are what a 32-character LOGFONT face name holds beside its terminator.
    EXPECT_EQ(g.AxisFont->FaceName.view(), std::string(31, 'A'));
    EXPECT_EQ(g.AxisFont->Height, -20);
    EXPECT_EQ(g.PeakFont->Italic, 1);  // the low byte
}

TEST(ChromDisplaySettings, PrinterFontsAreMadeForEachOutputFromTheFontsInUse) {
    platform::ScopedMemoryProfile profile;
    profile.get().writeInt("Chromat Globals", "Peak Font pointsize", -10);
    ChromGlobalStructure g;
    g.LoadOnce();
    g.MakePrinterFonts(600);
    EXPECT_EQ(g.PeakFont, g.PrinterPeakFont.get());
    EXPECT_EQ(g.PeakFont->Height, -83);  // 10 points at 600 dpi, rounded as MulDiv does
    // The Axis Font has no key here, so its default size shows: 12 points x 600 / 72 = 100.
    EXPECT_EQ(g.AxisFont->Height, -100);
    EXPECT_EQ(g.HeaderFontVertical->Escapement, 900);
    g.UseScreenFonts();
    EXPECT_EQ(g.PeakFont, g.ScreenPeakFont.get());

    // A later output at another resolution, or after the fonts changed, gets its own set: made
    // once per run, a 300 dpi preview after a 600 dpi print drew its text twice as large.
    g.MakePrinterFonts(300);
    EXPECT_EQ(g.AxisFont->Height, -50);
    g.MakePrinterFonts(600);
    EXPECT_EQ(g.AxisFont->Height, -100);
    g.UseScreenFonts();
    profile.get().write("Chromat Globals", "Axis Font Face", "Arial");
    g.Reload();
    EXPECT_EQ(g.AxisFont->FaceName.view(), "Arial");
    g.MakePrinterFonts(600);
    EXPECT_EQ(g.AxisFont->FaceName.view(), "Arial");
}

TEST(ChromDisplaySettings, ReloadKeepsNoFontInUseThatWasFreed) {
    platform::ScopedMemoryProfile profile;
    ChromGlobalStructure g;
    g.LoadOnce();
    // A second load replaces the screen fonts, so the pointers in use must be set again or they
    // would still refer to the freed ones.
    g.LoadFonts();
    EXPECT_EQ(g.HeaderFont, g.ScreenHeaderFont.get());
    EXPECT_EQ(g.AxisFont, g.ScreenAxisFont.get());
}

// 10 x 600 / 72 is 83.33 and gives 83, while halves move outward: 0.5 to 1 and -0.5 to -1. A zero
// divisor also returns -1, which a caller cannot tell from a true -1.
TEST(LogFontRecord, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(mulDiv(10, 600, 72), 83);
    EXPECT_EQ(mulDiv(12, 96, 72), 16);
    EXPECT_EQ(mulDiv(1, 1, 2), 1);
    EXPECT_EQ(mulDiv(-1, 1, 2), -1);
    EXPECT_EQ(mulDiv(5, 5, 0), -1);
}
