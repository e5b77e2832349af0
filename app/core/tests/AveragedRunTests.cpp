// Averages and range backgrounds on a run written like a ChemStation file: the range named is the
// range averaged, every mass of its scans counts whatever the spectrum window shows, and the
// header's total is the average's.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/ChemStationFixture.h"

namespace {

// 40 scans half a second apart from 5:00. Every scan holds six masses, each growing by a fixed
// step a scan, so the mean of scans a..b is the value at their middle scan (a + b) / 2; m/z 126 is
// the base peak throughout. A scan's total is the sum of its six: 40000 + 264 s.
struct Ion {
    int mz, base, step;
};
constexpr Ion kIons[] = {{126, 12000, 80}, {117, 6000, 40}, {101, 2000, 16}, {91, 4000, 24}, {57, 9000, 56}, {43, 7000, 48}};
constexpr double kTotalBase = 40000, kTotalStep = 264;

kestrum_test::ChemStationRun averagingRun() {
    kestrum_test::ChemStationRun r;
    r.sampleName = "Averaging run";
    r.startMs = 300000;
    for (int s = 1; s <= 40; ++s) {
        kestrum_test::ChemStationScan scan;
        scan.retentionMs = 300000 + static_cast<std::uint32_t>(s - 1) * 500;
        for (const Ion& ion : kIons)  // descending mass, as the instrument stores them
            scan.peaks.push_back({static_cast<std::uint16_t>(ion.mz * 20),
                                  kestrum_test::packAbundance(static_cast<std::uint32_t>(ion.base + ion.step * s))});
        r.scans.push_back(scan);
    }
    return r;
}

double at(const Ion& ion, double scan) { return ion.base + ion.step * scan; }

class AveragedRun : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    FakeHost host;
    CKestrum32Doc doc;

    void SetUp() override {
        doc.SetHost(&host);
        ASSERT_TRUE(doc.OnOpenDocument(dir.write("RUN.D/DATA.MS", averagingRun().bytes())));
    }
    static double abundanceOf(const MassSpectrum& s, int mz) {
        for (const auto& p : s.peaks())
            if (std::fabs(p.Mass - static_cast<float>(mz)) < 0.01f) return p.Abundance;
        return -1;
    }
};

}  // namespace

TEST_F(AveragedRun, TheRangeNamedIsTheRangeAveragedEndScanIncluded) {
    ASSERT_TRUE(doc.ShowAverage(10, 14));
    const MassSpectrum& s = *doc.Spectrum();
    EXPECT_EQ(s.FirstScan, 10u);
    EXPECT_EQ(s.LastScan, 14u);
    ASSERT_EQ(s.NumPeaks, 6);
    // Scans 10 to 14: each mass at its value for scan 12 (126: 12000 + 80 x 12 = 12960).
    for (const Ion& ion : kIons) EXPECT_DOUBLE_EQ(abundanceOf(s, ion.mz), at(ion, 12)) << ion.mz;
    EXPECT_DOUBLE_EQ(s.MaxAbundance, 12960);
    EXPECT_FLOAT_EQ(s.BasePeakMass, 126.0f);
}

TEST_F(AveragedRun, TheAveragesTotalIsTheMeanOfItsScansTotals) {
    ASSERT_TRUE(doc.ShowAverage(10, 14));
    // 40000 + 264 x 12, not the last scan's 40000 + 264 x 14.
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), kTotalBase + kTotalStep * 12);
}

TEST_F(AveragedRun, AnAverageHoldsEveryMassWhateverTheSpectrumWindowShows) {
    // The spectrum window zoomed to m/z 114-122, as a drag in it leaves the properties.
    SpectrumPropertiesData zoom = doc.SpectrumProperties();
    zoom.highMassEnabled = 1;
    zoom.highMass = "122";
    zoom.lowMassEnabled = 1;
    zoom.lowMass = "114";
    doc.ShowMassRange(zoom, 114, 122);
    ASSERT_TRUE(doc.ShowAverage(20, 24));
    const MassSpectrum& s = *doc.Spectrum();
    ASSERT_EQ(s.NumPeaks, 6);
    for (const Ion& ion : kIons) EXPECT_DOUBLE_EQ(abundanceOf(s, ion.mz), at(ion, 22)) << ion.mz;
    EXPECT_FLOAT_EQ(s.BasePeakMass, 126.0f);
    EXPECT_DOUBLE_EQ(s.MaxAbundance, at(kIons[0], 22));
    // The window keeps showing what the user zoomed to.
    EXPECT_FLOAT_EQ(s.LowerMass, 114.0f);
    EXPECT_FLOAT_EQ(s.UpperMass, 122.0f);
}

TEST_F(AveragedRun, ARangeBackgroundIsItsWholeRangeAndNamedByIt) {
    ASSERT_TRUE(doc.ChooseBackgroundRange(20, 24));
    const MassSpectrum& bg = *doc.Background();
    for (const Ion& ion : kIons) EXPECT_DOUBLE_EQ(abundanceOf(bg, ion.mz), at(ion, 22)) << ion.mz;
    EXPECT_EQ(bg.IsAverage, 1);
    EXPECT_EQ(bg.FirstScan, 20u);
    EXPECT_EQ(bg.LastScan, 24u);
    // Scan 30 less the mean of 20..24: each mass keeps 8 of its steps (126: 640), and the total
    // keeps 264 x 8 = 2112.
    doc.ShowScan(30);
    for (const Ion& ion : kIons) EXPECT_DOUBLE_EQ(abundanceOf(*doc.Spectrum(), ion.mz), ion.step * 8.0) << ion.mz;
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), kTotalStep * 8);
}

// What the spectrum window shows stays shown when a background is chosen or its marker dragged,
// less the new background; the background's own scans never take its place.
struct KeptCase {
    const char* name;
    int shownFirst, shownLast;  // equal: a single scan picked
    int background;             // 1: the range 20..24, 2: that range dragged to 25..29, 3: scan 22
    int steps;                  // each mass keeps this many of its steps, the total 264 x as many
};

class WhatIsShownStays : public AveragedRun, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(WhatIsShownStays, LessTheBackground) {
    const KeptCase& c = GetParam();
    if (c.shownFirst == c.shownLast)
        doc.ShowScan(c.shownFirst);
    else
        ASSERT_TRUE(doc.ShowAverage(c.shownFirst, c.shownLast));
    switch (c.background) {
    case 1: ASSERT_TRUE(doc.ChooseBackgroundRange(20, 24)); break;
    case 2:
        ASSERT_TRUE(doc.ChooseBackgroundRange(20, 24));
        doc.MoveBackgroundRange(25, 29, 27);
        break;
    default: ASSERT_TRUE(doc.ChooseBackgroundScan(22)); break;
    }
    const MassSpectrum& s = *doc.Spectrum();
    if (c.shownFirst == c.shownLast) {
        EXPECT_EQ(doc.CurrentScan(), c.shownFirst);
        EXPECT_EQ(doc.Reader()->CurrentScan, c.shownFirst);  // the chromatogram's marker stays on it
        EXPECT_EQ(s.IsAverage, 0);
    } else {
        EXPECT_EQ(s.IsAverage, 1);
        EXPECT_EQ(s.FirstScan, static_cast<unsigned>(c.shownFirst));
        EXPECT_EQ(s.LastScan, static_cast<unsigned>(c.shownLast));
    }
    ASSERT_EQ(s.NumPeaks, 6);
    for (const Ion& ion : kIons) EXPECT_DOUBLE_EQ(abundanceOf(s, ion.mz), ion.step * double(c.steps)) << ion.mz;
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), kTotalStep * c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Backgrounds, WhatIsShownStays,
    ::testing::Values(
        // Scan 30 less the mean of 20..24 (their middle, 22): 8 steps of each mass.
        KeptCase{"ScanLessARange", 30, 30, 1, 8},
        // The range's marker dragged to 25..29 (middle 27): scan 30 keeps 3 steps.
        KeptCase{"ScanLessADraggedRange", 30, 30, 2, 3},
        // The average of 30..34 (its middle, 32) less 20..24: 10 steps.
        KeptCase{"AverageLessARange", 30, 34, 1, 10},
        KeptCase{"AverageLessAScan", 30, 34, 3, 10}),
    [](const auto& i) { return std::string(i.param.name); });
