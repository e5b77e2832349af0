#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/DocumentFixture.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

class AveragingTest : public DocumentFixture {
protected:
    // What the view does for a right-drag over scans a..b: read the first, then average.
    static void averageRange(CKestrum32Doc& doc, int a, int b) {
        doc.AverageScanRange(a, b);
    }
    static double abundanceAt(const MassSpectrum& s, float mass) {
        for (const auto& p : s.peaks())
            if (std::fabs(p.Mass - mass) < 1e-3f) return p.Abundance;
        return -1;
    }
};

// Profile data: 100 points 0.1 apart from m/z 50 (more peaks than whole masses in range); every
// point of scan s has abundance s x 100, and the base peak sits at m/z 55.
std::vector<FakeScan> profileRun(int n) {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= n; ++s) {
        FakeScan scan;
        scan.ms = static_cast<std::uint32_t>(s) * 1000;
        for (int i = 0; i < 100; ++i)
            scan.peaks.push_back(MS_PEAK{50.0f + 0.1f * static_cast<float>(i), s * 100.0 + (i == 50 ? 1 : 0), 16});
        scans.push_back(scan);
    }
    return scans;
}

}  // namespace

// ---- unit-mass averaging ----

TEST_F(AveragingTest, UnitMassAverageTakesBothEndScans) {
    auto doc = open(simpleRun(6));
    averageRange(*doc, 1, 4);
    const MassSpectrum& s = *doc->Spectrum();
    ASSERT_EQ(s.NumPeaks, 3);
    EXPECT_DOUBLE_EQ(abundanceAt(s, 50.0f), 25.0);  // scans 1, 2, 3 and 4
    EXPECT_DOUBLE_EQ(abundanceAt(s, 52.0f), 75.0);
    EXPECT_DOUBLE_EQ(s.MaxAbundance, 75.0);
    EXPECT_EQ(doc->Reader()->CurrentScan, 2);  // the middle scan
    EXPECT_EQ(doc->Reader()->LastScan, 4);
    EXPECT_EQ(s.FirstSeconds, 1);
    EXPECT_FLOAT_EQ(s.UpperMass, static_cast<float>(s.UpperBin));
}

TEST_F(AveragingTest, MassDefectDecidesTheBins) {
    auto doc = open({scanOf(0, {{43.6f, 1.0}, {43.7f, 2.0}, {44.3f, 4.0}}), scanOf(1, {}), scanOf(2, {}),
                     scanOf(3, {})});
    averageRange(*doc, 1, 2);
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_DOUBLE_EQ(s.BinSum[43], 0.5);  // over scans 1 and 2, the second empty
    EXPECT_DOUBLE_EQ(s.BinSum[44], 3.0);
    EXPECT_FLOAT_EQ(s.BinMass[44], 44.3f);  // the last peak added to the bin
}

// Peaks just below 5000 (bin 5000 with the defect) and below 0 used to be written beyond the bins.
TEST_F(AveragingTest, PeaksOutsideTheBinsAreLeftOut) {
    auto doc = open({scanOf(0, {{-3.0f, 7.0}, {100.0f, 2.0}, {4999.8f, 9.0}}), scanOf(1, {}), scanOf(2, {}),
                     scanOf(3, {})});
    averageRange(*doc, 1, 2);
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_EQ(s.BinSum.size(), 5000u);
    EXPECT_DOUBLE_EQ(abundanceAt(s, 100.0f), 1.0);  // 2 over scans 1 and 2
    EXPECT_EQ(abundanceAt(s, 4999.8f), -1);
}

// The average used to be thrown away when the last scan read had no peaks.
TEST_F(AveragingTest, EmptyLastScanKeepsTheAverage) {
    auto scans = simpleRun(5);
    scans[2].peaks.clear();
    auto doc = open(scans);
    averageRange(*doc, 1, 4);
    const MassSpectrum& s = *doc->Spectrum();
    ASSERT_EQ(s.NumPeaks, 3);
    EXPECT_DOUBLE_EQ(abundanceAt(s, 50.0f), 17.5);  // (10 + 20 + 0 + 40) / 4
}

TEST_F(AveragingTest, DescendingScansGiveADescendingAverage) {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 4; ++s) scans.push_back(scanOf(0, {{52.0f, 3.0}, {51.0f, 2.0}, {50.0f, 1.0}}));
    auto doc = open(scans);
    averageRange(*doc, 1, 3);
    const MassSpectrum& s = *doc->Spectrum();
    ASSERT_EQ(s.NumPeaks, 3);
    EXPECT_FLOAT_EQ(s.Peaks[0].Mass, 52.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 50.0f);
}

TEST_F(AveragingTest, EqualEndsLeaveTheSpectrumAsRead) {
    auto doc = open(simpleRun(5));
    averageRange(*doc, 3, 3);
    EXPECT_DOUBLE_EQ(doc->Spectrum()->MaxAbundance, 90.0);
    EXPECT_EQ(doc->Reader()->CurrentScan, 3);
    EXPECT_EQ(doc->Reader()->LastScan, 3);
}

// ---- background ----

TEST_F(AveragingTest, BackgroundOverReversedEndsAveragesTheScansBetween) {
    auto doc = open(simpleRun(14));
    doc->AverageBackground(12, 10);
    ASSERT_NE(doc->Background(), nullptr);
    EXPECT_DOUBLE_EQ(abundanceAt(*doc->Background(), 50.0f), 110.0);  // scans 10, 11 and 12
    EXPECT_EQ(doc->Background()->FirstScan, 10u);
    EXPECT_EQ(doc->Background()->LastScan, 12u);
    EXPECT_EQ(BackgroundIsAverage, 1);
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 0);
}

// A fresh working spectrum used to be averaged over whatever its range held.
TEST_F(AveragingTest, BackgroundWithEqualEndsOnAFreshDocumentIsThatScan) {
    auto doc = open(simpleRun(6));
    doc->AverageBackground(5, 5);
    ASSERT_NE(doc->Background(), nullptr);
    EXPECT_EQ(doc->Background()->FirstScan, 0u);
    EXPECT_EQ(doc->Background()->LastScan, 0u);
    EXPECT_DOUBLE_EQ(abundanceAt(*doc->Background(), 50.0f), 50.0);
}

// A new average replaces the background; the document frees the old one (the leak checker watches).
TEST_F(AveragingTest, NewBackgroundReplacesTheOld) {
    auto doc = open(simpleRun(8));
    doc->ReadBackgroundScan(2);
    doc->AverageBackground(1, 3);
    doc->AverageBackground(5, 7);
    EXPECT_DOUBLE_EQ(abundanceAt(*doc->Background(), 50.0f), 60.0);
    MassSpectrum& fresh = doc->NewBackground();
    EXPECT_EQ(&fresh, doc->Background());
    EXPECT_EQ(fresh.NumPeaks, 0);
}

struct SubtractCase {
    const char* name;
    float mass;
    bool reduced;
    float background = 50.0f;
};
class SubtractionWindow : public AveragingTest, public ::testing::WithParamInterface<SubtractCase> {};
TEST_P(SubtractionWindow, ReducesPeaksWithinPointThreeOfTheBackground) {
    const float bg = GetParam().background;
    for (bool descending : {false, true}) {
        std::vector<std::pair<float, double>> work{{bg - 20.0f, 500.0}, {GetParam().mass, 1000.0}, {bg + 20.0f, 500.0}};
        if (descending) std::swap(work[0], work[2]);
        auto doc = open({scanOf(0, work), scanOf(1, {{bg, 100.0}}), scanOf(2, {}), scanOf(3, {})});
        doc->ReadBackgroundScan(2);
        doc->ReadScan(1);
        doc->SubtractBackground();
        EXPECT_DOUBLE_EQ(doc->Spectrum()->Peaks[1].Abundance, GetParam().reduced ? 900.0 : 1000.0) << descending;
        EXPECT_DOUBLE_EQ(doc->ScanTotalIntensity(), GetParam().reduced ? 1900.0 : 2000.0);
    }
}
// Masses as a ChemStation run stores them (tenths): held as floats, 338.8 and 339.1 lie 0.30002 apart.
INSTANTIATE_TEST_SUITE_P(Cases, SubtractionWindow,
                         ::testing::Values(SubtractCase{"LowEdgeIn", 49.7f, true}, SubtractCase{"HighEdgeIn", 50.3f, true},
                                           SubtractCase{"Centre", 50.0f, true},
                                           SubtractCase{"BelowTheWindow", 49.69f, false},
                                           SubtractCase{"AboveTheWindow", 50.31f, false},
                                           SubtractCase{"TenthsBelow", 338.8f, true, 339.1f},
                                           SubtractCase{"TenthsAbove", 339.1f, true, 338.8f},
                                           SubtractCase{"TenthsBelowNear265", 264.9f, true, 265.2f},
                                           SubtractCase{"TenthsAboveNear271", 271.2f, true, 270.9f},
                                           SubtractCase{"HundredthsBelowStayOut", 338.79f, false, 339.1f},
                                           SubtractCase{"HundredthsAboveStayOut", 339.41f, false, 339.1f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(AveragingTest, SmallerPeakBecomesZeroAndTotalDropsByItsOwnAbundance) {
    auto doc = open({scanOf(0, {{50.0f, 40.0}, {60.0f, 500.0}}), scanOf(1, {{50.0f, 100.0}}), scanOf(2, {}),
                     scanOf(3, {})});
    doc->ReadBackgroundScan(2);
    doc->ReadScan(1);
    doc->SubtractBackground();
    EXPECT_DOUBLE_EQ(doc->Spectrum()->Peaks[0].Abundance, 0.0);
    EXPECT_DOUBLE_EQ(doc->ScanTotalIntensity(), 500.0);
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 2);  // subtracted peaks stay in the list
    EXPECT_DOUBLE_EQ(doc->Spectrum()->MaxAbundance, 500.0);
    EXPECT_FLOAT_EQ(doc->Spectrum()->BasePeakMass, 60.0f);
}

// Re-reading the background at each integrated peak used to lose the user's background.
TEST_F(AveragingTest, PeakSpectraLeaveTheUsersBackgroundInPlace) {
    auto doc = open(simpleRun(6));
    doc->ReadBackgroundScan(2);
    const MassSpectrum* mine = doc->Background();
    auto peak = doc->ReadPeakSpectrum(5, 1);
    EXPECT_DOUBLE_EQ(abundanceAt(*peak, 50.0f), 40.0);  // scan 5 less scan 1
    EXPECT_EQ(doc->Background(), mine);
    EXPECT_DOUBLE_EQ(abundanceAt(*doc->Background(), 50.0f), 20.0);
    auto plain = doc->ReadPeakSpectrum(5, 1);
    doc->EndSubtraction();
    auto unsubtracted = doc->ReadPeakSpectrum(5, 1);
    EXPECT_DOUBLE_EQ(abundanceAt(*unsubtracted, 50.0f), 50.0);
}

// A peak list's search reads the apex scans aside: the scan shown keeps the mass range it is drawn
// on, and a library-hit window its hit on, not the last apex scan's.
TEST_F(AveragingTest, PeakSpectraLeaveTheShownScansMassRange) {
    auto doc = open({scanOf(1000, {{40.0f, 10.0}, {60.0f, 20.0}}), scanOf(2000, {{150.0f, 5.0}, {300.0f, 9.0}}),
                     scanOf(3000, {{45.0f, 1.0}}), scanOf(4000, {{45.0f, 1.0}})});
    doc->ShowScan(1);
    const SPECTRUM_MASS_RANGE shown = doc->MassRange(), read = doc->ReadMassRange(), global = TheSpectrumMassRange;
    ASSERT_EQ(shown.Upper, 65.0f);
    for (const int background : {0, 3}) {
        const auto apex = doc->ReadPeakSpectrum(2, background);
        ASSERT_EQ(apex->NumPeaks, 2) << background;
        EXPECT_EQ(doc->MassRange().Upper, shown.Upper) << background;
        EXPECT_EQ(doc->MassRange().Lower, shown.Lower) << background;
        EXPECT_EQ(doc->ReadMassRange().Upper, read.Upper) << background;
        EXPECT_EQ(doc->ReadMassRange().Lower, read.Lower) << background;
        EXPECT_EQ(TheSpectrumMassRange.Upper, global.Upper) << background;
        EXPECT_EQ(TheSpectrumMassRange.Lower, global.Lower) << background;
    }
}

// ---- profile averaging ----

TEST_F(AveragingTest, ProfileAverageSumsOnTheGrid) {
    auto doc = open(profileRun(6));
    averageRange(*doc, 1, 4);
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_NEAR(s.MassStep, 0.1f, 1e-5f);
    EXPECT_NEAR(s.BasePeakMass, 55.0f, 1e-4f);
    EXPECT_NEAR(abundanceAt(s, 51.0f), 250.0, 1e-9);  // scans 1 to 4
    EXPECT_NEAR(s.MaxAbundance, 250.0 + 1.0, 1e-9);
    ASSERT_EQ(ui->progressCaptions.size(), 1u);
    EXPECT_EQ(ui->progressCaptions[0], "Averaging");
    ASSERT_FALSE(ui->progressStatus.empty());
    EXPECT_EQ(ui->progressStatus[0], "Averaging Scans 1 to 4");
}

struct CancelCase {
    const char* name;
    int cancelAt;                      // check on which Cancel is pressed
    platform::MsgAnswer answer;
    unsigned lastScan;
    double average;                    // of the ordinary grid points
};
class ProfileCancel : public AveragingTest, public ::testing::WithParamInterface<CancelCase> {};
TEST_P(ProfileCancel, DividesByTheScansRead) {
    ui->cancelAfterChecks = GetParam().cancelAt;
    for (int i = 0; i < 20; ++i) ui->answers.push_back(GetParam().answer);  // each press is asked about
    auto doc = open(profileRun(12));
    averageRange(*doc, 1, 10);
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_EQ(s.LastScan, GetParam().lastScan);
    EXPECT_NEAR(abundanceAt(s, 51.0f), GetParam().average, 1e-9);
    EXPECT_TRUE(ui->sawMessageContaining("Are you sure you want to Cancel?"));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileCancel,
    ::testing::Values(CancelCase{"AfterTheThirdScan", 3, platform::MsgAnswer::Yes, 3, 200.0},
                      CancelCase{"AfterTheFirstScan", 1, platform::MsgAnswer::Yes, 1, 100.0},
                      CancelCase{"AnsweredNoGoesOn", 2, platform::MsgAnswer::No, 10, 550.0}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- scans without their peaks ----

// A cut run's lost scans are no empty scans: an average over a range crossing them is the average
// of the scans whose peaks were read, whole masses and profile grid alike, also when the range
// starts on a lost scan, and it says how many of its range it left out. Scan s holds s x 10 at m/z
// 50 and 60 s in all (whole masses), or s x 100 at m/z 51 and 10,000 s + 1 in all (profile).
struct LostCase {
    const char* name;
    bool profile;
    int first, last;
    double abundance, total;   // at m/z 50 (whole masses) or 51 (profile), and the scans' mean total
    const char* leftOut;
};
void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }
class AveragingLostScans : public AveragingTest, public ::testing::WithParamInterface<LostCase> {};
TEST_P(AveragingLostScans, AverageTheScansWithPeaksAndSayHowManyWereLeftOut) {
    const LostCase& c = GetParam();
    auto doc = open(c.profile ? profileRun(10) : simpleRun(10), {4, 5, 6});
    ASSERT_TRUE(doc->ShowAverage(c.first, c.last));
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_NEAR(abundanceAt(s, c.profile ? 51.0f : 50.0f), c.abundance, 1e-6);
    EXPECT_NEAR(doc->ScanTotalIntensity(), c.total, 1e-6);
    EXPECT_EQ(s.LeftOutText(), c.leftOut);
    EXPECT_EQ(doc->MassListingTitle(), platform::cformat("fake.ms    Averaged Scan : %d to %d", c.first, c.last) +
                                           (*c.leftOut ? std::string("    ") + c.leftOut : std::string()));
}
INSTANTIATE_TEST_SUITE_P(
    Ranges, AveragingLostScans,
    ::testing::Values(LostCase{"WholeMassesAcrossTheCut", false, 3, 8, (30 + 70 + 80) / 3.0, 60 * 6.0,
                               "3 of 6 scans left out (peaks lost)"},
                      LostCase{"WholeMassesFromALostScan", false, 5, 8, 75, 60 * 7.5, "2 of 4 scans left out (peaks lost)"},
                      LostCase{"ProfileAcrossTheCut", true, 3, 8, 600, 60001, "3 of 6 scans left out (peaks lost)"},
                      LostCase{"ProfileFromALostScan", true, 5, 8, 750, 75001, "2 of 4 scans left out (peaks lost)"},
                      LostCase{"NoneLost", false, 7, 9, 80, 60 * 8.0, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// A range of lost scans alone averages nothing: no peaks, and the header says why instead of a total.
TEST_F(AveragingTest, ARangeOfLostScansAloneAveragesNothing) {
    auto doc = open(simpleRun(10), {4, 5, 6});
    ASSERT_TRUE(doc->ShowAverage(4, 6));
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_EQ(s.NumPeaks, 0);
    EXPECT_EQ(doc->ScanTotalIntensity(), 0.0);
    EXPECT_EQ(s.LeftOutText(), "3 of 3 scans left out (peaks lost)");
}

// A lost scan shown alone says why it has no peaks.
TEST_F(AveragingTest, ALostScanShownAloneSaysItsPeaksAreLost) {
    auto doc = open(simpleRun(10), {5});
    doc->ShowScan(5);
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 0);
    EXPECT_EQ(doc->Spectrum()->PeaksState, ScanPeaks::Lost);
    EXPECT_EQ(doc->MassListingTitle(), "fake.ms    Scan 5 : its peaks are lost (the file ends before them)");
    doc->ShowScan(6);
    EXPECT_EQ(doc->Spectrum()->PeaksState, ScanPeaks::Held);
    EXPECT_EQ(doc->MassListingTitle(), "fake.ms");
}

// A base peak with a neighbour at the same m/z used to divide the mass range by a zero spacing.
TEST_F(AveragingTest, ZeroGridSpacingFallsBackToWholeMasses) {
    auto scans = profileRun(4);
    for (auto& s : scans) s.peaks[51].Mass = s.peaks[50].Mass;
    auto doc = open(scans);
    averageRange(*doc, 1, 3);
    const MassSpectrum& s = *doc->Spectrum();
    EXPECT_GT(s.NumPeaks, 0);
    EXPECT_LE(s.NumPeaks, 12);
    EXPECT_FALSE(s.BinSum.empty());
}

// Values no instrument writes, as a damaged file might deliver them: nothing may crash or hang.
TEST_F(AveragingTest, HostileValuesNeverCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> masses{nan, inf, -inf, 1e30f, -1e30f, 0.0f, 4999.99f, 50.0f};
    const std::vector<double> abundances{std::nan(""), 1e308, -5.0, 0.0, 1e-300, 7.0};
    std::vector<FakeScan> scans;
    for (std::size_t s = 0; s < 8; ++s) {
        FakeScan scan;
        for (std::size_t i = 0; i < masses.size(); ++i)
            scan.peaks.push_back(MS_PEAK{masses[(i + s) % masses.size()], abundances[(i * 3 + s) % abundances.size()], 16});
        scans.push_back(scan);
    }
    scans[3].announced = -4;
    auto doc = open(scans);
    for (auto [a, b] : {std::pair{1, 5}, {2, 8}, {5, 5}, {8, 1}}) {
        averageRange(*doc, a, b);
        doc->AverageBackground(a, b);
        doc->ReadScan(a);
        doc->SubtractBackground();
        MassSpectrum working = *doc->Spectrum();
        working.BuildSearchSpectrumTop40(0.25f);
        working.BuildSearchSpectrum999(0.25f);
    }
    // A grid made from such a scan is refused as too large, never allocated.
    auto grid = doc->ReadPeakSpectrum(2, 1);
    EXPECT_LE(grid->Capacity(), MassSpectrum::kMaxPeaks);
}
