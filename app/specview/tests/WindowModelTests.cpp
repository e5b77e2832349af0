/*
 * Checks plot geometry and the spectrum window model against a document fed by a fake reader.
 * DocFixture opens a run and reads scan 1; its freeze() pins a window to scan 2, while a window
 * that was not frozen paints the scan the document stands on. The property tests edit text fields
 * and their enable flags, hand them over with applyProperties, then look for the effect in the
 * document, the scene or the recorded drawing.
 */
#include <gtest/gtest.h>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/SpectrumWindowModel.h"
#include "app/specview/tests/PlotFixture.h"
#include "platform/Ui.h"

using namespace specview_test;

TEST(SpectrumPlot, WindowsOfDifferentSizesKeepTheirOwnFrames) {
    PlotFixture big({}, {0, 0, 1000, 800});
    PlotFixture small({}, {0, 0, 400, 300});
    const SpectrumScene s = sceneOf({{50, 100}, {100, 1000}}, 40, 160);
    big.draw(s);
    // Taken before the small plot is drawn, so the later comparison would show any geometry shared
    // between the two plots.
    const int x100 = big.plot.xOf(100);
    small.draw(s);
    // Both frames end ten pixels inside their own right edge: 1000 gives 990 and 400 gives 390.
    EXPECT_EQ(big.plot.plotRight, 990);
    EXPECT_EQ(small.plot.plotRight, 390);
    EXPECT_EQ(big.plot.xOf(100), x100);
    EXPECT_NEAR(big.plot.massAt(x100), 100, 0.2);
}

namespace {
struct DocFixture {
    // The checks here are EXPECTs because a fatal gtest assertion returns from its function, which
    // a constructor does not allow.
    DocFixture() {
        doc.SetHost(&host);
        EXPECT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(simpleRun(5))));
        EXPECT_EQ(doc.ReadScan(1), 0);
    }
    /// A window frozen on scan 2 (a second window on the document, or one on a file of one scan).
    void freeze(specview::SpectrumWindowModel& window) {
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(doc.ReadScan(2), 0);
        window.Freeze(doc);
    }
    // Members are destroyed in reverse order, so the profile, the recording UI and the host
    // outlive the document that holds the host's address.
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost host;
    CKestrum32Doc doc;
};
}  // namespace

TEST(SpectrumWindowModel, FrozenWindowPaintsItsScanWithoutTouchingTheDocument) {
    DocFixture d;
    SpecGlobalStructure settings;
    specview::SpectrumWindowModel frozen(settings);
    ASSERT_NO_FATAL_FAILURE(d.freeze(frozen));
    EXPECT_EQ(frozen.frozenScan, 2);

    d.doc.StepSpectrum(1);  // the document moves on to scan 3
    ASSERT_EQ(d.doc.CurrentScan(), 3);
    auto* reader = static_cast<FakeReader*>(d.doc.Reader());
    // Counted after the step, so that reading scan 3 is not mistaken for a read made by Paint.
    const int reads = reader->spectrumReads;
    const double top = d.doc.Spectrum()->MaxAbundance;

    platform::RecordingCanvas dc;
    frozen.Paint(dc, d.doc);
    EXPECT_EQ(reader->spectrumReads, reads);
    EXPECT_EQ(d.doc.CurrentScan(), 3);
    EXPECT_EQ(d.doc.Spectrum()->MaxAbundance, top);
    ASSERT_FALSE(frozen.plot.headerLines.empty());
    // The space after the number keeps a scan such as 20 from matching.
    EXPECT_NE(frozen.plot.headerLines[0].find("Scan No : 2 "), std::string::npos);
    EXPECT_NE(frozen.plot.headerLines[0].find("BP = 60.00"), std::string::npos);

    specview::SpectrumWindowModel following(settings);
    following.Paint(dc, d.doc);
    EXPECT_NE(following.plot.headerLines[0].find("Scan No : 3 "), std::string::npos);
}

TEST(SpectrumWindowModel, AbsoluteScaleComesFromTheProfile) {
    platform::ScopedMemoryProfile profile({{"Spectrum Globals", {{"CheckYAbsolute", "1"}}}});
    SpecGlobalStructure settings;
    const specview::SpectrumWindowModel m(settings);
    EXPECT_TRUE(m.plot.absoluteIntensities);
    EXPECT_EQ(settings.loaded, 1);
}

TEST(SpectrumWindowModel, PropertiesGiveTheDocumentItsDisplayRange) {
    DocFixture d;
    SpecGlobalStructure settings;
    specview::SpectrumWindowModel m(settings);
    m.properties.highMass = "51.5";
    m.properties.highMassEnabled = 1;
    m.properties.expansion1Enabled = 1;
    m.properties.expansion1Mass = "51";
    m.properties.expansion1Factor = "3";
    m.applyProperties(d.doc);
    d.doc.OnSpectrumOptions();
    EXPECT_FLOAT_EQ(d.doc.Spectrum()->UpperMass, 51.5f);
    platform::RecordingCanvas dc;
    m.Paint(dc, d.doc);
    EXPECT_NE(dc.findText("  <"), nullptr);
    EXPECT_NE(dc.findText(">X 3"), nullptr);

    specview::SpectrumWindowModel other(settings);
    other.takeDocumentProperties(d.doc);
    EXPECT_EQ(other.properties.highMass, "51.5");
    EXPECT_EQ(other.properties.highMassEnabled, 1);
}

// A window on a file of one scan (an mzXML spectrum) is frozen on its scan: the Spectrum
// Properties' range was handed to the document and the window kept showing the whole scan.
TEST(SpectrumWindowModel, AFrozenWindowTakesTheRangeItsPropertiesFix) {
    DocFixture d;
    SpecGlobalStructure settings;
    specview::SpectrumWindowModel frozen(settings);
    ASSERT_NO_FATAL_FAILURE(d.freeze(frozen));
    const SPECTRUM_MASS_RANGE own = d.doc.ReadMassRange();
    frozen.properties.lowMass = "50.5";
    frozen.properties.highMass = "51.5";
    frozen.properties.lowMassEnabled = frozen.properties.highMassEnabled = 1;
    frozen.applyProperties(d.doc);
    EXPECT_FLOAT_EQ(frozen.scene(d.doc).lowerMass, 50.5f);
    EXPECT_FLOAT_EQ(frozen.scene(d.doc).upperMass, 51.5f);
    platform::RecordingCanvas dc;
    frozen.Paint(dc, d.doc);
    EXPECT_NEAR(frozen.plot.massAt(frozen.plot.plotRight), 51.5, 0.01);  // the frame ends there
    // Off again: the scan's own range.
    frozen.properties.lowMassEnabled = frozen.properties.highMassEnabled = 0;
    // The mass texts still hold 50.5 and 51.5; clearing the flags alone has to bring the scan's
    // range back.
    frozen.applyProperties(d.doc);
    EXPECT_FLOAT_EQ(frozen.scene(d.doc).lowerMass, own.Lower);
    EXPECT_FLOAT_EQ(frozen.scene(d.doc).upperMass, own.Upper);
}
