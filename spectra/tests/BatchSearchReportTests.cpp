#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/tests/BatchTestSupport.h"

using batch_test::Block;
using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

namespace {

// A kind whose pre-search narrows the hits it already holds, as the Kratos kind's does; its
// entries are found by the search spectrum's base peak.
class RefiningLibrary : public HP_LIBRARY {
public:
    struct Entry {
        int basePeak;
        const char* name;
        std::uint32_t cas;
        const char* casText;
    };
    RefiningLibrary() : HP_LIBRARY("Nill") { errorFlag = 0; }

    void PreSearch() override {
        const int base = TheSearchSpectrum[0].mass;
        std::vector<std::int32_t> found;
        // An empty hit list means the whole table is searched; otherwise the hits already held are
        // filtered. Benzene hits left in place would therefore leave nothing for a following
        // ethanol spectrum.
        if (hitCount == 0) {
            for (int e = 0; e < static_cast<int>(kEntries.size()); ++e)
                if (kEntries[static_cast<std::size_t>(e)].basePeak == base) found.push_back(e);
        } else {
            for (unsigned i = 0; i < hitCount; ++i)
                if (kEntries[static_cast<std::size_t>(hits[i])].basePeak == base) found.push_back(hits[i]);
        }
        // The matches were gathered in `found` first, because the hit list they may come from is
        // rewritten from here on.
        keptCount = 0;
        for (std::int32_t e : found) appendHit(e);
        hitCount = static_cast<unsigned>(found.size());
    }
    // Does nothing, so the pre-search hits stand as the result.
    void SearchSpectrum() override {}
    void FetchHit(int i, std::span<MS_PEAK> peaks) override {
        const Entry& e = kEntries[static_cast<std::size_t>(hits[static_cast<std::size_t>(i)])];
        TheEntryHeader.name = e.name;
        TheEntryHeader.casNumber = e.cas;
        TheEntryHeader.casText = e.casText;
        TheEntryHeader.entryNumber = hits[static_cast<std::size_t>(i)] + 1;
        // Scores fall by one per hit, which gives the 90 and 89 the report test looks for.
        TheEntryHeader.score = 90 - i;
        // Points into the caller's buffer, so it must not be used once that buffer is gone; the
        // report test checks that the batch clears it.
        TheEntryHeader.peaks = peaks.data();
    }

    // Two entries share base peak 78 and one has 31. None has 91, so toluene finds nothing here.
    // The entry without a CAS number and the one with a long CAS text exercise the layout of that
    // column.
    static inline const std::vector<Entry> kEntries = {
        {78, "BENZENE, REFERENCE", 0, ""},
        {78, "BENZENE-D0", 1234567890, "123456-78-90"},
        {31, "ETHANOL, REFERENCE", 64175, "64-17-5"},
    };
};

// A kind standing in for a NIST library: it takes whole batches.
class BatchTakingLibrary : public HP_LIBRARY {
public:
    BatchTakingLibrary() : HP_LIBRARY("Nill") { errorFlag = 0; }
    void BatchSearch(std::string file, int count, MS_RUNHEADER) override { taken.emplace_back(std::move(file), count); }
    // Static, so a test can read what was taken without access to the library object inside the
    // set.
    static inline std::vector<std::pair<std::string, int>> taken;
};

std::vector<std::pair<double, double>> benzene() { return {{50, 120}, {51, 180}, {52, 30}, {77, 220}, {78, 999}, {79, 65}}; }
std::vector<std::pair<double, double>> ethanol() { return {{27, 230}, {29, 250}, {31, 999}, {45, 500}, {46, 200}}; }
std::vector<std::pair<double, double>> toluene() { return {{39, 80}, {65, 120}, {91, 999}, {92, 700}}; }

class BatchSearchReport : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSearchRecords();
        All_Libraries::Kinds()["Refining"] = [](const std::string&) { return std::make_unique<RefiningLibrary>(); };
        All_Libraries::Kinds()["Nist"] = [](const std::string&) { return std::make_unique<BatchTakingLibrary>(); };
        BatchTakingLibrary::taken.clear();
    }
    void TearDown() override {
        All_Libraries::Kinds().erase("Refining");
        All_Libraries::Kinds().erase("Nist");
    }
    // A ChemStation library of the three compounds among generated entries.
    std::string chemStationLibrary() {
        ChemStationLibraryBuilder b;
        for (const auto& e : ChemStationLibraryBuilder::generate(40, 11)) b.add(e);
        const auto add = [&](const char* name, std::uint32_t cas, std::vector<std::pair<double, double>> peaks) {
            LibraryEntry e;
            e.name = name;
            e.cas = cas;
            e.peaks = std::move(peaks);
            b.add(e);
        };
        add("Benzene", 71432, benzene());
        // Near copies: the benzene has more good hits than a report lists.
        for (std::size_t v = 1; v <= 3; ++v) {
            auto peaks = benzene();
            // The 51 peak rises to 280, 380 and 480 and the 77 peak to 420, 620 and 820. All stay
            // below 999, so 78 remains the base peak and the variants stay close to benzene.
            peaks[1].second += 100.0 * static_cast<double>(v);
            peaks[3].second += 200.0 * static_cast<double>(v);
            add(("Benzene, variant " + std::to_string(v)).c_str(), 0, peaks);
        }
        add("Ethanol", 64175, ethanol());
        add("Toluene", 108883, toluene());
        // The folder name matters: the report rows are looked up by the short name CHEMLIB.
        const std::string folder = dir.file("CHEMLIB.L");
        b.build().writeTo(folder);
        return folder;
    }
    void open(All_Libraries& set, int slot, const char* kind, const std::string& path) {
        set.kindText = kind;
        set.paths[slot] = path;
        set.CreateLibrary(slot);
        // ASSERT_NE returns from this helper alone; the calling test carries on after a failure
        // here.
        ASSERT_NE(set.slots[slot], nullptr) << kind;
        set.MakeShortNames();
    }
    std::string spectraFile(const std::vector<Block>& blocks) { return dir.write("Searchfile.txt", batch_test::spectraText(blocks)); }

    kestrum_test::TempDir dir;
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
};

MS_RUNHEADER runHeader() {
    MS_RUNHEADER h;
    h.RunTitle = "Test mixture";
    h.DateInjected = "02 Jan 2024  10:15";
    h.Operator = "kb";
    h.MethodFile = "default.M";
    return h;
}

}  // namespace

// Every library gives at most three hits a spectrum (the benzene has four good ones in the
// ChemStation library, the toluene none in the other); a library whose pre-search narrows its hits
// starts from none for each spectrum, so the ethanol after the benzene is still found.
TEST_F(BatchSearchReport, ReportsTheBestHitsOfEveryLibraryForEverySpectrum) {
    All_Libraries set;
    open(set, 0, "HP", chemStationLibrary());
    // Slot 1 stays empty, so the batch also has to pass over a gap between libraries.
    open(set, 2, "Refining", "/usr/share/libs/FAKELIB.L");
    const std::string file = spectraFile({
        {"Scan_No. 12 RT 1:2.50 Area% 40.5", benzene(), ""},
        {"Scan_No. 30 RT 3:10.0 Area% 35", ethanol(), ""},
        {"Scan_No. 41 RT 4:1.20 Area% 24.5", toluene(), ""},
    });
    set.BatchSearchReport(file, 3, runHeader());

    const std::string report = dir.file("Searchfile.rpt");
    const std::string text = batch_test::readFile(report);
    batch_test::expectGolden(text, "batch_report.rpt");
    EXPECT_EQ(ui->reports, std::vector<std::string>{report});
    // Ethanol comes second in the file, so this row shows that the benzene hits were dropped
    // before its pre-search.
    EXPECT_NE(text.find("FAKELIB\t#3\t  64-17-5\t90\tETHANOL, REFERENCE\r\n"), std::string::npos);
    EXPECT_NE(text.find("FAKELIB\t#1\t  0-00-0\t90\tBENZENE, REFERENCE\r\n"), std::string::npos);
    EXPECT_NE(text.find("FAKELIB\t#2\t  123456-78-90\t\t89\tBENZENE-D0\r\n"), std::string::npos);
    const std::size_t benzeneAt = text.find("Scan_No. 12"), ethanolAt = text.find("Scan_No. 30");
    std::size_t chemHits = 0;
    // Counts the rows between the first two headings. When no further row is found, find() returns
    // npos, which is not below ethanolAt, and the loop ends.
    for (std::size_t at = text.find("CHEMLIB\t", benzeneAt); at < ethanolAt; at = text.find("CHEMLIB\t", at + 1)) ++chemHits;
    EXPECT_EQ(chemHits, 3u);
    EXPECT_EQ(text.find("FAKELIB", text.find("Scan_No. 41")), std::string::npos);
    // The first hit of the ChemStation library names each compound.
    for (const char* name : {"\tBenzene\r\n", "\tEthanol\r\n", "\tToluene\r\n"}) {
        const std::size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        // Goes back to the line break before the name to find the start of its row, where the
        // library's short name stands.
        const std::size_t lineStart = text.rfind("\r\n", at) + 2;
        EXPECT_EQ(text.compare(lineStart, 8, "CHEMLIB\t"), 0) << name;
    }
    EXPECT_EQ(set.scoreValid, 1);
    EXPECT_EQ(TheEntryHeader.peaks, nullptr);  // the batch's peak buffer is gone
}

// 800 peaks are searched; 801 say so and end the batch, and what was written is shown.
TEST_F(BatchSearchReport, ASpectrumOfMoreThan800PeaksEndsTheBatchWithTheReportShown) {
    All_Libraries set;
    open(set, 0, "Refining", "/libs/FAKELIB.L");
    std::vector<std::pair<double, double>> many800, many801;
    // The first 800 peaks go to many800 and the last one, at mass 420, to many801; the insert
    // below then brings many801 to 801 peaks.
    for (int i = 0; i < 801; ++i) (i < 800 ? many800 : many801).emplace_back(20 + i * 0.5, 1 + i % 50);
    many801.insert(many801.begin(), many800.begin(), many800.end());
    const std::string file = spectraFile({
        {"Scan_No. 5 RT 0:30.0 Area% 10", many800, ""},
        {"Scan_No. 6 RT 0:31.0 Area% 10", many801, ""},
        {"Scan_No. 7 RT 0:32.0 Area% 80", ethanol(), ""},
    });
    set.BatchSearchReport(file, 3, runHeader());
    const std::string text = batch_test::readFile(dir.file("Searchfile.rpt"));
    EXPECT_NE(text.find("Scan_No. 5 RT"), std::string::npos);
    // The heading of the oversized spectrum is in the report, though the batch stops there and the
    // third spectrum is never reached.
    EXPECT_NE(text.find("Scan_No. 6 RT"), std::string::npos);
    EXPECT_EQ(text.find("Scan_No. 7 RT"), std::string::npos);
    EXPECT_TRUE(ui->sawMessageContaining("801 peaks, more than the 800"));
    EXPECT_EQ(ui->reports.size(), 1u);
}

// With a NIST library open the whole batch is its own: the set writes no report.
TEST_F(BatchSearchReport, ANistSlotTakesTheWholeBatch) {
    All_Libraries set;
    open(set, 0, "HP", chemStationLibrary());
    open(set, 3, "Nist", "/libs/mainlib/NIST.DB");
    // The ChemStation library in slot 0 comes first, so this also shows that the NIST slot takes
    // precedence whatever its position.
    ASSERT_EQ(set.nistSlot, 3);
    const std::string file = spectraFile({{"Scan_No. 12 RT 1:2.50 Area% 40.5", benzene(), ""}});
    set.BatchSearchReport(file, 1, runHeader());
    EXPECT_EQ(BatchTakingLibrary::taken, (std::vector<std::pair<std::string, int>>{{file, 1}}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Searchfile.rpt")));
    EXPECT_TRUE(ui->reports.empty());
}

// A spectra file that ends early or gives no usable peak count is said; the report so far is shown.
TEST_F(BatchSearchReport, AMalformedSpectraFileEndsTheBatchWithAMessage) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        int count;
        const char* message;
    };
    // The first case has one spectrum against a count of 2. In the others the stated peak count is
    // at odds with the peaks given: the last lists one peak under "NoPeaks: 4", hence "1 of 4
    // peaks".
    const std::vector<Case> cases = {
        {"fewer spectra than counted", {{"Scan_No. 1 RT 0:1.0 Area% 1", ethanol(), ""}}, 2, "the file ends before spectrum 2"},
        {"negative count", {{"Scan_No. 1 RT 0:1.0 Area% 1", {}, "NoPeaks: -3"}}, 1, "the peak count is not a number of peaks"},
        {"count not a number", {{"Scan_No. 1 RT 0:1.0 Area% 1", {}, "NoPeaks: many"}}, 1, "the peak count is not a number of peaks"},
        {"peaks cut short", {{"Scan_No. 1 RT 0:1.0 Area% 1", {{31, 999}}, "NoPeaks: 4"}}, 1, "the file ends after 1 of 4 peaks"},
    };
    for (const Case& c : cases) {
        All_Libraries set;
        open(set, 0, "Refining", "/libs/FAKELIB.L");
        // The recording ui lives for the whole test, so it is emptied for each case; otherwise an
        // earlier message or report could satisfy or spoil the checks.
        ui->messages.clear();
        ui->reports.clear();
        set.BatchSearchReport(spectraFile(c.blocks), c.count, runHeader());
        EXPECT_TRUE(ui->sawMessageContaining(c.message)) << c.name;
        // Even a batch that breaks off shows its report exactly once.
        EXPECT_EQ(ui->reports.size(), 1u) << c.name;
    }
}
