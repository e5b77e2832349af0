// A scan saved in the listing's ".msp" form and built, as the library tool builds it, into a NIST
// library of the program's own search engine among generated entries, is found again by the
// document's search of that scan (what a double click in the spectrum window runs) as its first
// hit, scoring 999: the entry holds the very peaks the scan is searched with.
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

namespace {

// The scan: fractional masses, two below m/z 16, a peak subtracted to nothing, and abundances
// whose share of the base peak (1998) falls between whole numbers.
const std::vector<std::pair<float, double>> kScan = {{14.7f, 3}, {15.2f, 1}, {43.7f, 999}, {44.05f, 1998}, {57.1f, 0}, {85.65f, 7}};

// Worked by hand as the window's search writes the spectrum: each m/z + 0.25, truncated (14.95,
// 15.45, 43.95, 44.3, 57.35, 85.9), and each abundance x 999 / 1998, truncated and at least 1
// (1.5, 0.5, 499.5, 999, 0, 3.5).
const std::vector<std::pair<int, int>> kSearched = {{14, 1}, {15, 1}, {43, 499}, {44, 999}, {57, 1}, {85, 3}};

class RecordingHost : public FakeHost {
public:
    bool LibraryHitWindowOpen() const override { return true; }
};

}  // namespace

TEST(MspLibraryRoundTrip, AnExportedScanScores999AgainstItsOwnEntryAndRanksFirst) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    auto engine = std::make_unique<MspFolderEngine>();
    MspFolderEngine& folderEngine = *engine;
    ScopedNistEngine installed(std::move(engine));
    ResetSearchRecords();
    kestrum_test::TempDir dir;

    auto reader = std::make_unique<FakeReader>(std::vector<FakeScan>{scanOf(1000, {{50.0f, 10.0}}), scanOf(2000, kScan)}, "run.ms");
    reader->RunTitle = "Test mixture";
    CKestrum32Doc doc;
    RecordingHost host;
    ASSERT_TRUE(doc.OpenReader(std::move(reader)));
    doc.SetHost(&host);
    doc.Reader()->CurrentScan = 2;
    ASSERT_EQ(doc.ReadScan(2), 0);
    const MassSpectrum& spectrum = *doc.Spectrum();
    ASSERT_EQ(spectrum.MaxAbundance, 1998.0);
    const std::string msp = dir.file("scan.msp");
    ASSERT_TRUE(specview::WriteMspFile(msp, specview::ListedSpectrum{spectrum.peaks(), spectrum.MaxAbundance, "run.ms", doc.Reader()}));

    // The library as the tool builds it: the generated entries, the exported scan among them.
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

    // Chosen as a "Nist main" library, and the scan searched as its window's double click does.
    All_Libraries set;
    All_Libraries* before = TheLibraries;
    TheLibraries = &set;
    set.kindText = "Nist main";
    set.paths[0] = dir.file("lib/NIST.DB");
    set.CreateLibrary(0);
    ASSERT_NE(set.slots[0], nullptr);
    ASSERT_EQ(set.nistSlot, 0);
    set.totalEntries = set.slots[0]->entryCount;
    doc.SearchLibraries();
    TheLibraries = before;

    std::vector<std::pair<int, int>> searched;
    for (const SearchPeak& p : TheSearchSpectrum)
        if (p.abundance != 0) searched.emplace_back(p.mass, p.abundance);
    EXPECT_EQ(searched, kSearched);
    EXPECT_EQ(folderEngine.indexedPeaks(701), kSearched);

    LIBRARY& library = *set.slots[0];
    ASSERT_GE(library.hitCount, 1u);
    EXPECT_EQ(library.hits[0], 701);
    std::vector<MS_PEAK> buffer(1050);
    library.FetchHit(0, buffer);
    EXPECT_EQ(TheEntryHeader.name.view(), "Scan No.  2  " + specview::dataFilePath(*doc.Reader()));
    EXPECT_EQ(TheEntryHeader.companyId.view(), "Test mixture");
    EXPECT_EQ(TheEntryHeader.score, 999);
}
