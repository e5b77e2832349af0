// A scan saved in the listing's ".msp" form, built into a NIST library of the program's own search
// engine among generated entries, is found again as the first hit of its own search.
#include <gtest/gtest.h>

#include "app/core/tests/FakeReader.h"
#include "app/specview/SpectrumExport.h"
#include "platform/MappedFile.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

TEST(MspLibraryRoundTrip, AnExportedScanRanksFirstInALibraryBuiltFromIt) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    ResetSearchRecords();
    kestrum_test::TempDir dir;

    // A centroided scan with fractional masses and a base peak written in exponent form.
    std::vector<MS_PEAK> scan;
    for (int i = 0; i < 60; ++i)
        scan.push_back({40.05f + 3.0f * static_cast<float>(i) + static_cast<float>(i % 3) * 0.3f, 1000.0 + ((i * 7919) % 97) * 1234.5,
                        kPeakAvailable});
    scan[20].Abundance = 1234567;
    FakeReader reader({scanOf(1000, {})}, "run.ms");
    reader.RunTitle = "Test mixture";
    reader.CurrentScan = 12;
    const std::string msp = dir.file("scan.msp");
    ASSERT_TRUE(specview::WriteMspFile(msp, specview::ListedSpectrum{scan, 1234567.0, "run.ms", &reader}));

    // The library: the generated entries with the exported scan among them.
    std::vector<NistTextRecord> records;
    for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(2000, 5)) {
        NistTextRecord r;
        r.name = e.name;
        r.formula = e.formula;
        r.cas = e.cas;
        r.peaks = e.peaks;
        records.push_back(std::move(r));
    }
    const auto file = platform::MappedFile::open(msp);
    ASSERT_TRUE(file);
    const NistTextStats stats = parseNistText({reinterpret_cast<const char*>(file->bytes().data()), file->size()},
                                              [&](const NistTextRecordView& r) { records.insert(records.begin() + 700, NistTextRecord::from(r)); });
    ASSERT_EQ(stats.records, 1);
    ASSERT_EQ(stats.skipped, 0);
    std::string error;
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("lib") + "/NIST.DB", records, error)) << error;

    NIST_LIBRARY_DLL lib(dir.file("lib/NIST.DB"));
    ASSERT_EQ(lib.errorFlag, 0);
    All_Libraries set;  // builds the search spectrum as the program's spectrum search does
    std::vector<MS_PEAK> peaks = scan;
    set.MakeSearchSpectrum(peaks, static_cast<int>(peaks.size()));
    lib.ResetHitList();
    lib.PreSearch();
    lib.SearchSpectrum();
    ASSERT_GE(lib.hitCount, 1u);
    EXPECT_EQ(lib.hits[0], 701);
    lib.FetchHit(0, {});
    EXPECT_EQ(TheEntryHeader.name.view(), "Scan No.  12  " + specview::dataFilePath(reader));
    EXPECT_EQ(TheEntryHeader.companyId.view(), "Test mixture");
    EXPECT_GE(TheEntryHeader.score, 900);
}
