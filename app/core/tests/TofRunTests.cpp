// The build's TOF sample opened as the program opens a file: through the document, with the TOF
// reader installed as at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/DamagedTofRun.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/testing/TestSupport.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"
#include "tofclient/ZM_TOF.h"

namespace {

std::string samplePath() {
    const char* binary = std::getenv("KESTRUM_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/sample/demo.TOFdata2";
}

TEST(TofRun, TheDocumentOpensTheSampleWithItsTicScansAndIonChromatograms) {
    const std::string path = samplePath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is written by the build (target tof_sample_data)";
    InstallTofReader();
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost host;
    {
        CKestrum32Doc doc;
        doc.SetHost(&host);
        ASSERT_TRUE(doc.OnOpenDocument(path)) << (ui->messages.empty() ? "" : ui->messages[0].text);
        EXPECT_EQ(doc.Title(), "demo.TOFdata2");
        EXPECT_EQ(doc.LastScan(), 100);
        ASSERT_TRUE(doc.Reader()->HasTic());
        EXPECT_GT(doc.TopIntensity(), 0.0);
        EXPECT_EQ(doc.TopIntensity(), doc.Reader()->TicMax);
        EXPECT_EQ(doc.Reader()->Instrument.str(), "Quorix II TOF MS");

        // Scan 37 as the document shows it: every point of the run's 20,000 bins, total from the index.
        ASSERT_EQ(doc.ShowScan(37), 0);
        ASSERT_EQ(doc.Spectrum()->NumPeaks, 20000);
        EXPECT_DOUBLE_EQ(doc.ScanTotalIntensity(), doc.Reader()->TicAbundance[36]);
        double sum = 0.0, inWindow = 0.0;
        for (int i = 0; i < doc.Spectrum()->NumPeaks; ++i) {
            const MS_PEAK& p = doc.Spectrum()->Peaks[static_cast<std::size_t>(i)];
            sum += p.Abundance;
            if (p.Mass >= 100.0f && p.Mass <= 200.0f) inWindow += p.Abundance;
        }
        EXPECT_NEAR(sum, doc.ScanTotalIntensity(), doc.ScanTotalIntensity() * 1e-6);

        // An ion chromatogram over scans 36 to 38: its scan 37 sums the same window.
        std::vector<double> ic(static_cast<std::size_t>(doc.LastScan()) + 1, 0.0);
        doc.Reader()->ReadIonChromatogram(ic, 36, 38, 200.0f, 100.0f);
        EXPECT_DOUBLE_EQ(ic[36], inWindow);
        EXPECT_GT(ic[36], 0.0);
        EXPECT_EQ(doc.Reader()->ErrorFlag, 0);
    }
    SetTofReaderCreator(nullptr);
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
}

// A scan whose record is damaged takes no part in an average and is said: the average divides by
// the scans it used and names the one it left out, whether the damaged scan lies inside the range
// or first in it (which once turned the average into whole-mass bins). Shown alone, it says so.
TEST(TofRun, AnAverageLeavesOutADamagedScanAndSaysSo) {
    kestrum_test::TempDir dir;
    kestrum_test::damagedTofRun(dir.file("sound.TOFdata2"), 50, {});
    kestrum_test::damagedTofRun(dir.file("run.TOFdata2"), 50, {1, 10});
    InstallTofReader();
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost host;
    {
        CKestrum32Doc sound, damaged;
        sound.SetHost(&host);
        damaged.SetHost(&host);
        ASSERT_TRUE(sound.OnOpenDocument(dir.file("sound.TOFdata2")));
        ASSERT_TRUE(damaged.OnOpenDocument(dir.file("run.TOFdata2")));
        ASSERT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        const std::vector<double>& totals = damaged.Reader()->TicAbundance;

        // Scans 8 to 12 about the damaged scan 10: the mean of the four sound ones.
        ASSERT_TRUE(damaged.ShowAverage(8, 12));
        EXPECT_EQ(damaged.Spectrum()->LeftOutText(), "1 of 5 scans left out (peaks damaged)");
        EXPECT_NEAR(damaged.ScanTotalIntensity(), (totals[7] + totals[8] + totals[10] + totals[11]) / 4,
                    1e-9 * totals[7]);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "Invalid data: scan 10 of run.TOFdata2 cannot be read");
        EXPECT_EQ(ui->messages[0].caption, "SpectrumBinary error");

        // Scans 1 to 5, the first damaged: on the grid of the sound scans, as the average of scans 2
        // to 5 of the sound run, not in whole-mass bins.
        ASSERT_TRUE(damaged.ShowAverage(1, 5));
        ASSERT_TRUE(sound.ShowAverage(2, 5));
        EXPECT_EQ(damaged.Spectrum()->LeftOutText(), "1 of 5 scans left out (peaks damaged)");
        EXPECT_DOUBLE_EQ(damaged.ScanTotalIntensity(), sound.ScanTotalIntensity());
        ASSERT_EQ(damaged.Spectrum()->NumPeaks, sound.Spectrum()->NumPeaks);
        EXPECT_LT(sound.Spectrum()->MassStep, 1.0f);   // a grid of the scans' own spacing
        for (int i = 0; i < damaged.Spectrum()->NumPeaks; i += 97) {
            const MS_PEAK& d = damaged.Spectrum()->Peaks[static_cast<std::size_t>(i)];
            const MS_PEAK& s = sound.Spectrum()->Peaks[static_cast<std::size_t>(i)];
            EXPECT_EQ(d.Mass, s.Mass) << i;
            EXPECT_DOUBLE_EQ(d.Abundance, s.Abundance) << i;
        }
        ASSERT_EQ(ui->messages.size(), 2u);
        EXPECT_EQ(ui->messages[1].text, "Invalid data: scan 1 of run.TOFdata2 cannot be read");

        // Alone, the damaged scan says so and is not read again; its time stands.
        ASSERT_EQ(damaged.ShowScan(10), 0);
        EXPECT_EQ(damaged.Spectrum()->NumPeaks, 0);
        EXPECT_EQ(damaged.Spectrum()->PeaksStateText(), "its peaks are damaged");
        EXPECT_EQ(damaged.Spectrum()->Seconds * 1000 + damaged.Spectrum()->Hundredths * 10,
                  static_cast<int>(damaged.Reader()->TicTime[9]));
        EXPECT_EQ(ui->messages.size(), 2u);
    }
    SetTofReaderCreator(nullptr);
}

// The tofgen run of 40 spectra of 2,000 bins whose scan 10's record is damaged: every average over
// it leaves it out and says so, the one that starts at it too, whether it is the document's first
// read of the scan or the damage is known already; the total is the mean of the sound scans'.
TEST(TofRun, AnAverageStartingAtADamagedScanSaysItLeftItOut) {
    kestrum_test::TempDir dir;
    const tofgen::Options o = kestrum_test::damagedTofRun(dir.file("run.TOFdata2"), 40, {10});
    InstallTofReader();
    platform::ScopedMemoryProfile profile;
    const std::vector<std::pair<int, int>> ranges = {{10, 12}, {8, 10}, {10, 14}, {8, 12}, {10, 11}};
    for (const bool fresh : {true, false}) {
        platform::ScopedRecordingUi ui;
        FakeHost host;
        std::unique_ptr<CKestrum32Doc> doc;
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(platform::cformat("%d to %d%s", first, last, fresh ? ", the first read of scan 10" : ""));
            if (fresh || !doc) {
                doc = std::make_unique<CKestrum32Doc>();
                doc->SetHost(&host);
                ASSERT_TRUE(doc->OnOpenDocument(o.out));
            }
            ASSERT_TRUE(doc->ShowAverage(first, last));
            const MassSpectrum& s = *doc->Spectrum();
            EXPECT_EQ(s.IsAverage, 1);
            EXPECT_EQ(s.FirstScan, static_cast<unsigned>(first));
            EXPECT_EQ(s.LastScan, static_cast<unsigned>(last));
            EXPECT_EQ(s.LeftOutText(), platform::cformat("1 of %d scans left out (peaks damaged)", last - first + 1));
            double sum = 0;
            for (int scan = first; scan <= last; ++scan)
                if (scan != 10) sum += doc->Reader()->TicAbundance[static_cast<std::size_t>(scan) - 1];
            const double mean = sum / (last - first);
            EXPECT_NEAR(doc->ScanTotalIntensity(), mean, mean * 1e-9);
            EXPECT_GT(s.NumPeaks, 0);
        }
        ASSERT_FALSE(ui->messages.empty());
        EXPECT_EQ(ui->messages[0].text, "Invalid data: scan 10 of run.TOFdata2 cannot be read");
        // A background averaged over the range leaves it out alike, and its name says so.
        ASSERT_TRUE(doc->ChooseBackgroundRange(10, 12));
        EXPECT_EQ(doc->SubtractedScanText(), "Subtracted Scan : 10 to 12, 1 of 3 scans left out (peaks damaged)");
        ASSERT_TRUE(doc->ChooseBackgroundRange(11, 13));
        EXPECT_EQ(doc->SubtractedScanText(), "Subtracted Scan : 11 to 13");
    }
    SetTofReaderCreator(nullptr);
}

}  // namespace
