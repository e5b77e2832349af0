// The build's TOF sample opened as the program opens a file: through the document, with the TOF
// reader installed as at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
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

}  // namespace
