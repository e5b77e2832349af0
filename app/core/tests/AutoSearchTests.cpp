// The autosearch of a trace's integrated peaks through the NIST library kind and our search engine.
#include <gtest/gtest.h>

#include "app/core/INTEGRATION.h"
#include "app/core/IntegrationPeaks.h"
#include "app/core/MassSpectrum.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/NIST_LIBRARY_DLL.h"

namespace {
// Builds a spectrum whose list size equals NumPeaks, so there are no spare records behind the
// peaks. MaxAbundance is not set here.
std::unique_ptr<MassSpectrum> spectrumOf(std::vector<std::pair<float, double>> peaks) {
    auto s = std::make_unique<MassSpectrum>();
    s->Peaks.clear();
    for (const auto& [m, a] : peaks) s->Peaks.push_back({m, a, kPeakAvailable});
    s->NumPeaks = static_cast<int>(peaks.size());
    return s;
}
NistTextRecord entry(std::string name, std::uint32_t cas, std::vector<std::pair<double, double>> peaks) {
    NistTextRecord r;
    r.name = std::move(name);
    r.cas = cas;
    r.peaks = std::move(peaks);
    return r;
}
}  // namespace

// Covers three outcomes in one run: a spectrum close to a library entry, a peak with no spectrum,
// and a spectrum that matches nothing.
TEST(AutoSearch, EachSearchedPeakKeepsItsBestHitAndAPeakWithoutASpectrumIsLeftAsItWas) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    ResetSearchRecords();
    kestrum_test::TempDir dir;
    std::string error;
    // The library has to be on disk before NIST_LIBRARY_DLL opens it below; a failed write ends
    // the test here with its error text.
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("lib") + "/NIST.DB",
                                 {entry("Benzene", 71432, {{50, 160}, {51, 180}, {52, 190}, {77, 220}, {78, 999}}),
                                  entry("Toluene", 108883, {{39, 80}, {65, 100}, {91, 999}, {92, 600}})},
                                 error))
        << error;
    NIST_LIBRARY_DLL lib(dir.file("lib/NIST.DB"));
    ASSERT_EQ(lib.errorFlag, 0);

    // Three peaks on a flat base.
    const std::vector<double> y = {1000, 1000, 1000, 3000, 5000, 3000, 1500, 1200, 3000, 5000, 3000, 1500,
                                   1200, 3000, 5000, 3000, 1500, 1000, 1000, 1000, 1000, 1400, 1800};
    std::vector<std::uint32_t> t;
    // Runs one past the intensities: 23 values get 24 times, from 0 to 1380000.
    for (std::size_t k = 0; k <= y.size(); ++k) t.push_back(static_cast<std::uint32_t>(k) * 60000);
    INTEGRATION in(0, static_cast<int>(y.size()), y, t, platform::rgb(0, 0, 255), 1000);
    // An assertion that stops the test, because the lines below index peaks 0 to 2.
    ASSERT_EQ(in.ReportedPeaks.size(), 3u);
    // Toluene with small deviations: 91.1 and 65.2 lie near 91 and 65, 590 / 990 is close to 600 /
    // 999, and mass 39 is left out. The score is therefore only required to exceed 900.
    in.ReportedPeaks[0]->Spectrum = spectrumOf({{91.1f, 990}, {92.0f, 590}, {65.2f, 90}});
    in.ReportedPeaks[1]->Hit.name = "kept from before";  // no spectrum: not searched
    // Neither mass occurs in the library, whose entries end at 78 and 92.
    in.ReportedPeaks[2]->Spectrum = spectrumOf({{300.0f, 10}, {301.0f, 5}});

    IntegrationPeaks peaks(in);
    EXPECT_EQ(peaks.apexScan(1), 0);
    lib.AutoSearchPeakList(peaks);
    EXPECT_EQ(in.ReportedPeaks[0]->Hit.name.view(), "Toluene");
    // The number 108883 is shown in the usual CAS grouping, with the last digit and the two before
    // it set off by hyphens.
    EXPECT_EQ(in.ReportedPeaks[0]->Hit.casText.view(), "108-88-3");
    EXPECT_GT(in.ReportedPeaks[0]->Hit.score, 900);
    EXPECT_EQ(in.ReportedPeaks[0]->Hit.peaks, nullptr);  // the search's peak buffer is gone
    EXPECT_EQ(in.ReportedPeaks[1]->Hit.name.view(), "kept from before");
    EXPECT_EQ(in.ReportedPeaks[2]->Hit.name.view(), "");  // no hit: the empty entry
    EXPECT_TRUE(ui->sawMessageContaining("Autosearch done"));
}
