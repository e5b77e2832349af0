/*
 * Opens instrument files through the document and checks what it then holds against a second
 * reader of the same file. Each test calls openBoth first, since the second reader does not exist
 * before that. The expected averages, differences and areas are worked out here from the second
 * reader's scans or from the TIC arrays, so they do not rest on the document's own arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"

namespace {

class RealRun : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the document goes before the host, the recording
    // UI and the profile declared above it.
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost host;
    CKestrum32Doc doc;
    std::unique_ptr<MS_FILE> direct;  // a second reader of the same file, read scan by scan

    void openBoth(const std::string& path) {
        doc.SetHost(&host);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        IdentifyMassSpecFile factory;
        ASSERT_EQ(factory.Identify(path), 0);
        // The reader is moved out because the factory is local and ends with this function.
        direct = std::move(factory.MassSpecFile);
        direct->ReadTic();
    }
    struct Scan {
        std::vector<MS_PEAK> peaks;
        double total = 0;
    };
    // Reads one scan in two steps: the scan's header gives the number of points and the total,
    // then the spectrum is read and the list cut to what was delivered. With n = 120 the buffer
    // has 170 entries, and a delivery of 118 leaves 118. A scan without points skips the second
    // step and returns an empty list.
    Scan readDirect(int scan) {
        int h = 0, s = 0, m = 0, n = 0, count = 0;
        Scan out;
        direct->ReadScanInfo(scan, h, s, m, n, out.total, count);
        out.peaks.resize(static_cast<std::size_t>(n) + 50);
        double maxAbundance = 0;
        int delivered = n;
        if (n > 0) direct->ReadSpectrum(out.peaks, maxAbundance, delivered);
        out.peaks.resize(static_cast<std::size_t>(n > 0 ? delivered : 0));
        return out;
    }
};

}  // namespace

TEST_F(RealRun, OpensWithItsTicRange) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    EXPECT_GT(doc.LastScan(), 1000);
    EXPECT_EQ(doc.FirstScan(), 0);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), direct->TicMax);
    EXPECT_EQ(doc.BottomIntensity(), static_cast<unsigned>(direct->TicMin));
    EXPECT_FALSE(doc.Title().empty());
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(RealRun, SteppingGivesTheScansAsReadDirectly) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    doc.ReadScan(700);
    doc.StepSpectrum(1);
    doc.StepSpectrum(1);
    // Argument 1 steps forward and 2 steps back, so the scans run 700, 701, 702, 701. Taken as a
    // distance, the three arguments would end at 704.
    doc.StepSpectrum(2);
    ASSERT_EQ(doc.CurrentScan(), 701);
    const Scan want = readDirect(701);
    ASSERT_EQ(doc.Spectrum()->NumPeaks, static_cast<int>(want.peaks.size()));
    // Without this, two empty spectra would pass the loop below without comparing anything.
    ASSERT_GT(want.peaks.size(), 0u);
    for (std::size_t i = 0; i < want.peaks.size(); ++i) {
        EXPECT_FLOAT_EQ(doc.Spectrum()->Peaks[i].Mass, want.peaks[i].Mass);
        EXPECT_DOUBLE_EQ(doc.Spectrum()->Peaks[i].Abundance, want.peaks[i].Abundance);
    }
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), want.total);
}

TEST_F(RealRun, AveragedRangeMatchesTheScansSummedByWholeMass) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    const int first = 1395, end = 1403;
    doc.ReadScan(first);
    // The whole-mass sums below are the expected result for centroid data, so the test stops here
    // on anything else.
    ASSERT_LE(doc.Spectrum()->NumPeaks, static_cast<int>(doc.Spectrum()->UpperBin)) << "centroid data";
    doc.AverageScanRange(first, end);

    std::map<int, double> sums;
    // Adding 0.35 before truncating puts masses from 49.65 up to, but not including, 50.65 into
    // bin 50.
    for (int s = first; s <= end; ++s)
        for (const auto& p : readDirect(s).peaks) sums[static_cast<int>(p.Mass + 0.35)] += p.Abundance;
    const MassSpectrum& avg = *doc.Spectrum();
    ASSERT_EQ(avg.NumPeaks, static_cast<int>(sums.size()));
    for (const auto& p : avg.peaks()) {
        const int bin = static_cast<int>(p.Mass + 0.35);
        ASSERT_TRUE(sums.count(bin)) << p.Mass;
        // The divisor is all nine scans, 1395 to 1403, so a scan without a peak in this bin counts
        // as zero.
        EXPECT_NEAR(p.Abundance, sums[bin] / (end - first + 1), 1e-9 * sums[bin]);
    }
    // The average leaves the reader at the middle of the range: 1395 + 8 / 2 = 1399.
    EXPECT_EQ(doc.Reader()->CurrentScan, first + (end - first) / 2);
}

TEST_F(RealRun, BackgroundSubtractionMatchesTheDirectDifference) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    ASSERT_EQ(doc.ReadBackgroundScan(200), 0);
    doc.ReadScan(1399);
    doc.SubtractBackground();

    Scan work = readDirect(1399);
    const Scan bg = readDirect(200);
    double total = work.total;
    // Background peaks are taken off one after another, each cut limited to what is left. A peak
    // of 100 with 30 and 90 in its window loses 30, then 70, and ends at 0 rather than below it.
    for (auto& w : work.peaks)
        for (const auto& b : bg.peaks)
            if (w.Mass >= b.Mass - 0.3f && w.Mass <= b.Mass + 0.3f) {  // the window's ends in float, as stored
                const double cut = std::min(w.Abundance, b.Abundance);
                total -= cut;
                w.Abundance -= cut;
            }
    // Peaks cut down to zero stay in the list, so the count equals that of the unsubtracted scan.
    ASSERT_EQ(doc.Spectrum()->NumPeaks, static_cast<int>(work.peaks.size()));
    for (std::size_t i = 0; i < work.peaks.size(); ++i)
        EXPECT_DOUBLE_EQ(doc.Spectrum()->Peaks[i].Abundance, work.peaks[i].Abundance) << work.peaks[i].Mass;
    EXPECT_NEAR(doc.ScanTotalIntensity(), total, 1e-6 * total);
}

TEST_F(RealRun, TicIntegratesIntoPeaksThatSumToTheTotal) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    const MS_FILE& r = *doc.Reader();
    INTEGRATION in(doc.FirstScan(), doc.LastScan(), r.TicAbundance, r.TicTime, 0, doc.BottomIntensity());
    ASSERT_GT(in.Peaks.size(), 3u);
    std::int64_t sum = 0;
    double recomputed = 0;
    const INT_PEAK* highest = nullptr;
    for (const auto& p : in.Peaks) {
        sum += p->Area;
        // The baseline's slope is a whole number per point. From 100 to 109 over four points it is
        // 9 / 4 = 2, giving 100, 102, 104 and 106. The end point itself is not summed.
        const std::int64_t slope = (static_cast<std::int64_t>(p->EndBase) - p->StartBase) / (p->End - p->Start);
        for (int k = p->Start; k < p->End; ++k) {
            const double b = static_cast<double>(p->StartBase + (k - p->Start) * slope);
            // A point under the baseline adds nothing instead of taking area away.
            if (b <= r.TicAbundance[static_cast<std::size_t>(k)]) recomputed += r.TicAbundance[static_cast<std::size_t>(k)] - b;
        }
        if (!highest || p->Height > highest->Height) highest = p.get();
    }
    EXPECT_EQ(sum, in.TotalArea);
    // Areas are truncated after each point: within one count a point of the total.
    EXPECT_NEAR(static_cast<double>(in.TotalArea), recomputed, static_cast<double>(doc.LastScan()));
    EXPECT_EQ(highest->ApexScan, 1399);
    EXPECT_GT(in.TableCount, 0);
}

TEST_F(RealRun, ReadingApexSpectraForASearchLeavesTheShownScansTotal) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    openBoth(path);
    doc.ShowScan(1399);
    const double shown = readDirect(1399).total;
    ASSERT_DOUBLE_EQ(doc.ScanTotalIntensity(), shown);
    // The search of integrated peaks reads their apex spectra (here scan 700, less scan 200) aside:
    // the spectrum window still shows scan 1399, so its header keeps scan 1399's total.
    const auto apex = doc.ReadPeakSpectrum(700, 200);
    ASSERT_GT(apex->NumPeaks, 0);
    EXPECT_EQ(doc.CurrentScan(), 1399);
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), shown);
}

TEST_F(RealRun, AJcampSpectrumWithoutItsTotalShowsTheSumOfItsPeaks) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/ethanol_ms.jdx");
    openBoth(path);
    // No "##.RIC=" in this file; its twelve peaks (##MAXY= 999, so the table's values as they stand)
    // add up to 30 + 30 + 180 + 150 + 60 + 999 + 30 + 140 + 10 + 440 + 180 + 5 = 2254.
    ASSERT_EQ(doc.Spectrum()->NumPeaks, 12);
    EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), 2254.0);
}
