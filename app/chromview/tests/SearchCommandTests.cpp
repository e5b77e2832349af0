// The chromatogram view's searches of its integrated peaks, on a generated run of three compounds:
// the peaks' own spectra, the user's spectrum and background left alone, a NIST library naming
// the peaks and the structure notes placed for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/chromview/ChromIntegration.h"
#include "app/chromview/ChromSearch.h"
#include "app/chromview/ChromViewCore.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/NistText.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY_DLL.h"

using namespace chromview;

namespace {

class QuietHost : public ChromViewHost {
public:
    void Repaint(std::optional<platform::Rect>, bool) override {}
};

struct Compound {
    const char* name;
    std::uint32_t cas;
    int apex;
    std::vector<std::pair<float, double>> peaks;
};

const std::vector<Compound>& compounds() {
    static const std::vector<Compound> list = {
        {"Ethanol", 64175, 15, {{27.0f, 240}, {29.0f, 230}, {31.0f, 999}, {45.0f, 510}, {46.0f, 190}}},
        {"Benzene", 71432, 30, {{50.0f, 160}, {51.0f, 180}, {52.0f, 190}, {77.0f, 220}, {78.0f, 999}}},
        {"Toluene", 108883, 45, {{39.0f, 80}, {65.0f, 100}, {91.0f, 999}, {92.0f, 600}}}};
    return list;
}

// 60 scans one second apart: the compounds elute at their apex scans, and m/z 200 rises by 10 a
// scan, so a spectrum less a background shows at m/z 200 which scan that background was.
std::vector<FakeScan> threeCompoundRun() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 60; ++s) {
        std::vector<std::pair<float, double>> peaks = {{200.0f, s * 10.0}};
        for (const auto& c : compounds()) {
            const double g = 40.0 * std::exp(-0.5 * std::pow((s - c.apex) / 2.0, 2));
            if (g < 0.5) continue;
            for (const auto& [m, a] : c.peaks) peaks.emplace_back(m, std::round(a * g));
        }
        std::sort(peaks.begin(), peaks.end());
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, peaks));
    }
    return scans;
}

double abundanceAt(const MassSpectrum& s, float mass) {
    for (const MS_PEAK& p : s.peaks())
        if (std::abs(p.Mass - mass) < 0.3f) return p.Abundance;
    return 0;
}

class SearchCommands : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    QuietHost host;
    CKestrum32Doc doc;
    std::unique_ptr<ChromViewCore> view;
    platform::RecordingCanvas dc{{0, 0, 840, 480}};
    All_Libraries* savedLibraries = TheLibraries;

    void SetUp() override {
        platform::profile().writeString("Chromat Globals", "Integration On Time", "0");
        ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(threeCompoundRun(), "three.ms")));
        view = std::make_unique<ChromViewCore>(doc, host);
        view->OnInitialUpdate(dc, 840, 480);
        view->OnDraw(dc);
        TheLibraries = nullptr;
    }
    void TearDown() override { TheLibraries = savedLibraries; }
    INTEGRATION& integrate() {
        EXPECT_TRUE(AutoIntegrate(view->currentTrace()));
        return *view->currentTrace()->Integration;
    }
};

}  // namespace

// Each peak's spectrum used to be read with the background at its start's point index, and it
// became the document's working spectrum, leaving the spectrum window blank afterwards.
TEST_F(SearchCommands, EachPeakKeepsItsApexSpectrumLessTheBackgroundAtItsStartScan) {
    INTEGRATION& in = integrate();
    ASSERT_EQ(in.TableCount, 3);
    ASSERT_EQ(in.TableScan[1], 30);
    doc.ShowScan(7);
    doc.ReadBackgroundScan(58);  // the user's background
    const MassSpectrum* working = doc.Spectrum();
    const MassSpectrum* background = doc.Background();

    ASSERT_TRUE(SearchIntegrationList(*view));
    for (int row = 0; row < 3; ++row) {
        const INT_PEAK& peak = *in.ReportedPeaks[static_cast<std::size_t>(row)];
        ASSERT_NE(peak.Spectrum, nullptr) << row;
        EXPECT_EQ(peak.Spectrum->ScanNumber, in.TableScan[row]);
        const int startScan = in.TableStart[row] + 1;
        EXPECT_DOUBLE_EQ(abundanceAt(*peak.Spectrum, 200.0f), (in.TableScan[row] - startScan) * 10.0) << row;
    }
    EXPECT_GT(abundanceAt(*in.ReportedPeaks[1]->Spectrum, 78.0f), abundanceAt(*in.ReportedPeaks[1]->Spectrum, 91.0f));
    EXPECT_EQ(doc.Spectrum(), working);
    EXPECT_EQ(doc.Spectrum()->ScanNumber, 7);
    EXPECT_EQ(doc.CurrentScan(), 7);
    EXPECT_EQ(doc.Background(), background);
    EXPECT_DOUBLE_EQ(abundanceAt(*doc.Background(), 200.0f), 580.0);
    // No library open: the peaks have their spectra but no names; a note stands at every peak.
    ASSERT_EQ(view->structures().size(), 3u);
    EXPECT_EQ(view->structures()[1]->Text, "");
    EXPECT_EQ(view->structures()[1]->Scan, 30);
}

// A reported peak without an apex scan has no spectrum to read; one kept from an earlier search
// would be searched again under a peak it no longer belongs to.
TEST_F(SearchCommands, APeakWithoutAnApexScanIsNeitherReadNorSearched) {
    INTEGRATION& in = integrate();
    ASSERT_EQ(in.TableCount, 3);
    INT_PEAK& middle = *in.ReportedPeaks[1];
    middle.Spectrum = std::make_unique<MassSpectrum>();
    middle.Hit.name = "from before";
    in.TableScan[1] = 0;
    auto& reader = static_cast<FakeReader&>(*doc.Reader());
    const int readsBefore = reader.spectrumReads;

    ASSERT_TRUE(SearchIntegrationList(*view));
    EXPECT_EQ(reader.spectrumReads - readsBefore, 2);
    EXPECT_EQ(middle.Spectrum, nullptr);
    EXPECT_EQ(middle.Hit.name.view(), "");
    EXPECT_NE(in.ReportedPeaks[0]->Spectrum, nullptr);
    EXPECT_NE(in.ReportedPeaks[2]->Spectrum, nullptr);
}

TEST_F(SearchCommands, ANistLibraryNamesEveryPeakAndASecondRunReplacesTheNotes) {
    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    ResetSearchRecords();
    kestrum_test::TempDir dir;
    std::vector<NistTextRecord> records;
    for (const auto& c : compounds()) {
        NistTextRecord r;
        r.name = c.name;
        r.cas = c.cas;
        for (const auto& [m, a] : c.peaks) r.peaks.emplace_back(m, a);
        records.push_back(r);
    }
    std::string error;
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("lib") + "/NIST.DB", records, error)) << error;
    All_Libraries set;
    set.slots[0] = std::make_unique<NIST_LIBRARY_DLL>(dir.file("lib/NIST.DB"));
    ASSERT_EQ(set.slots[0]->errorFlag, 0);
    set.nistSlot = 0;
    set.totalEntries = 3;
    TheLibraries = &set;
    INTEGRATION& in = integrate();
    ASSERT_EQ(in.TableCount, 3);

    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(SearchIntegrationList(*view));
        ASSERT_EQ(view->structures().size(), 3u) << "run " << run;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(in.ReportedPeaks[i]->Hit.name.view(), compounds()[i].name);
            EXPECT_EQ(view->structures()[i]->Text, compounds()[i].name);
            EXPECT_EQ(view->structures()[i]->Scan, compounds()[i].apex);
        }
    }
    // Drawn in the structure label mode, each peak's structure frame stands at its peak.
    in.ValueMode = 6;
    dc.clear();
    view->OnDraw(dc);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = compounds()[i];
        // Within a scan of where the chromatogram marks its apex (about 13 pixels a scan here).
        EXPECT_NEAR(view->structures()[i]->X, view->XOfScan(c.apex), 14) << c.name;
    }
}

TEST_F(SearchCommands, BothSearchesSayNoIntegrationWithoutOne) {
    kestrum_test::TempDir dir;
    EXPECT_FALSE(SearchPeakList(*view, dir.str()));
    EXPECT_FALSE(SearchIntegrationList(*view));
    ASSERT_EQ(ui->messages.size(), 2u);
    for (const auto& m : ui->messages) {
        EXPECT_EQ(m.text, "No Integration");
        EXPECT_EQ(m.caption, "KestrumVS2020");
        EXPECT_EQ(m.icon, platform::MsgIcon::Question);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("Searchfile.txt")));
    EXPECT_TRUE(view->structures().empty());
}

TEST_F(SearchCommands, SearchPeakListWritesTheSpectraOfTheCurrentTracesPeaks) {
    kestrum_test::TempDir dir;
    integrate();
    EXPECT_TRUE(SearchPeakList(*view, dir.str()));
    std::ifstream in(dir.file("Searchfile.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* scan : {"Scan_No. 15 ", "Scan_No. 30 ", "Scan_No. 45 "})
        EXPECT_NE(text.find(scan), std::string::npos) << scan << " in\n" << text;
}
