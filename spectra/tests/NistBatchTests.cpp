/*
 * Runs the NIST library's batch search, its autosearch of a chromatogram's peaks and the building
 * of its search spectrum against a scripted engine, so no NIST installation is needed. A batch
 * test writes a spectra file to a temporary folder, queues the engine's answers in the order the
 * searches will ask for them, runs the search, and then compares the report with a golden file and
 * checks the engine calls and the messages, reports and progress the user interface recorded.
 * Answers must be queued before the run. The search also works through global records such as
 * TheEntryHeader and TheSearchSpectrum, which are reset before each test so that nothing carries
 * over.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/BatchReport.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/tests/BatchTestSupport.h"

namespace {

using batch_test::Block;
using batch_test::expectGolden;
using batch_test::readFile;
using batch_test::spectraText;

// Scores may be left out: the pre-search answer carries only the ids, the spectrum search answer
// both.
NistScriptedAnswer found(std::vector<std::int32_t> ids, std::vector<std::int32_t> scores = {}) {
    NistScriptedAnswer a;
    a.ids = std::move(ids);
    a.forwardScores = std::move(scores);
    return a;
}

// The CAS number is given as its digits without hyphens, so 71-43-2 is 71432. The two peaks are
// the same for every entry, as these tests tell entries apart by number, CAS number and name.
NistScriptedAnswer entry(std::int32_t number, std::uint32_t cas, std::string name) {
    NistScriptedAnswer a;
    NistScriptedEntry e;
    e.entryNumber = number;
    e.casNumber = cas;
    e.name = std::move(name);
    e.peaks = {{51, 300}, {78, 999}};
    a.entry = e;
    return a;
}

// Fixed texts, the injection date included, keep a golden report the same from run to run.
MS_RUNHEADER runHeader() {
    MS_RUNHEADER h;
    h.RunTitle = "Test mixture";
    h.DateInjected = "02 Jan 2024  10:15";
    h.Operator = "kb";
    h.Instrument = "GC-TOF";
    h.MethodFile = "default.M";
    return h;
}

// 50.7 rounds to 51, so two peaks share one nominal mass and must both reach the engine. The
// largest abundance, 1000, becomes 999 and the others scale with it, cut to whole numbers: 100
// gives 99.9 and so 99, 250 gives 249.75 and so 249.
std::vector<std::pair<double, double>> usablePeaks() { return {{50.7, 100}, {51.0, 250}, {78.2, 1000}}; }

class NistBatch : public ::testing::Test {
protected:
    // The entry count is set before the library is constructed on that folder. The calls recorded
    // up to then are dropped, so that calls[0] in a test belongs to the search under test.
    void SetUp() override {
        ResetSearchRecords();
        engine->entryCounts["/libs/mainlib/"] = 250000;
        lib = std::make_unique<NIST_LIBRARY_DLL>("/libs/mainlib/NIST.DB");
        engine->clearCalls();
    }
    // The report is expected beside this file, under the same name with the extension .rpt.
    std::string write(const std::vector<Block>& blocks, const std::string& name = "Searchfile.txt") {
        return dir.write(name, spectraText(blocks));
    }
    // Queues the answers of one searched spectrum: its hits, then the entries fetched.
    void answer(std::vector<std::int32_t> ids, std::vector<std::int32_t> scores, std::vector<NistScriptedAnswer> entries = {}) {
        // Both steps get the same ids. Only as many entries are needed as will be fetched, which
        // can be fewer than the hits: a batch fetches at most three a spectrum, the autosearch one
        // a peak.
        engine->queue(NistOp::PreSearch, found(ids));
        engine->queue(NistOp::SpectrumSearch, found(ids, scores));
        for (auto& e : entries) engine->queue(NistOp::Fetch, e);
    }
    // One pre-search is made for each spectrum searched, so a spectrum skipped for having nothing
    // to search does not count.
    std::size_t searches() { return engine->summaries(NistOp::PreSearch).size(); }

    kestrum_test::TempDir dir;
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ScopedScriptedNistEngine engine;
    // Declared last and so destroyed first, while the scripted engine, the profile and the
    // recording user interface are still in place.
    std::unique_ptr<NIST_LIBRARY_DLL> lib;
};

}  // namespace

TEST_F(NistBatch, ReportsUpToThreeHitsOfEverySpectrum) {
    const std::string file = write({
        {"Scan_No. 12 RT 1:2.50 Area% 40.5", usablePeaks(), ""},
        {"Scan_No. 30 RT 3:10.0 Area% 35", usablePeaks(), ""},
        {"Scan_No. 41 RT 4:1.20 Area% 20", usablePeaks(), ""},
        {"Scan_No. 55 RT 5:30.10 Area% 4.5", {{40.0, 0.4}, {41.0, 0.2}}, ""},  // no peak of abundance 1
    });
    // Four hits but three entries: the fourth hit is neither fetched nor reported. With two for
    // the next spectrum and none for the third, that makes the five fetches checked below.
    answer({1234, 5678, 42, 77}, {95, 88, 70, 60},
           {entry(1234, 71432, "Benzene"), entry(5678, 108883, "Toluene"), entry(42, 0, "Unknown compound")});
    answer({900, 901}, {81, 64}, {entry(900, 1234567890, "Ten-digit CAS"), entry(901, 7732185, "Water")});
    // A search that finds nothing is still a search, so it needs its answers and counts among the
    // three.
    answer({}, {});
    lib->BatchSearch(file, 4, runHeader());

    const std::string report = dir.file("Searchfile.rpt");
    expectGolden(readFile(report), "nist_batch.rpt");
    EXPECT_EQ(ui->reports, std::vector<std::string>{report});
    EXPECT_EQ(searches(), 3u);  // nothing to search in the last spectrum
    EXPECT_EQ(engine->summaries(NistOp::Fetch).size(), 5u);
    const NistSpectrum& searched = *engine->calls[0].spectrum;
    EXPECT_EQ(searched.peakCount, 3);
    EXPECT_EQ((std::vector<int>{searched.masses[0], searched.masses[1], searched.masses[2]}), (std::vector<int>{51, 51, 78}));
    EXPECT_EQ((std::vector<int>{searched.abundances[0], searched.abundances[1], searched.abundances[2]}),
              (std::vector<int>{99, 249, 999}));
    // Four spectra step the progress by 100 / 4 = 25, and the one that is not searched takes its
    // step too.
    EXPECT_EQ(ui->progressPositions, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(ui->progressStatus.front(), "Searching: Scan_No. 12 RT 1:2.50 Area% 40.5");
    EXPECT_EQ(lib->hitCount, 0u);
    EXPECT_EQ(TheEntryHeader.peaks, nullptr);  // the peak buffer went with the run
    EXPECT_TRUE(ui->messages.empty());
}

// Only the first spectrum gets answers. The third is usable but must not be reached, so one search
// in all shows that the batch ended at the second instead of skipping it.
TEST_F(NistBatch, ASpectrumOf800PeaksIsSearchedAndOneOf801EndsTheBatchWithTheReportShown) {
    std::vector<std::pair<double, double>> p800, p801;
    // The first 800 peaks go to p800 and the last one to p801. Putting p800 in front of it then
    // gives p801 all 801 peaks, with masses 20 to 820.
    for (int i = 0; i < 801; ++i) (i < 800 ? p800 : p801).emplace_back(20 + i, 10 + i % 50);
    p801.insert(p801.begin(), p800.begin(), p800.end());
    const std::string file = write({{"Scan_No. 1", p800, ""}, {"Scan_No. 2", p801, ""}, {"Scan_No. 3", usablePeaks(), ""}});
    answer({7}, {90}, {entry(7, 64175, "Ethanol")});
    lib->BatchSearch(file, 3, MS_RUNHEADER{});
    expectGolden(readFile(dir.file("Searchfile.rpt")), "nist_batch_801.rpt");
    EXPECT_EQ(searches(), 1u);
    EXPECT_EQ(engine->calls[0].spectrum->peakCount, 800);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Scan_No. 2: 801 peaks, more than the 800 a search takes; the batch search stops here");
    EXPECT_EQ(ui->reports.size(), 1u);
}

// No answer to the Cancel question is scripted here, and the batch ends; the next test scripts No.
TEST_F(NistBatch, CancelAfterTheSecondSpectrumShowsTheReportSoFar) {
    const std::string file = write({{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", usablePeaks(), ""}, {"Scan_No. 3", usablePeaks(), ""}});
    answer({7}, {90}, {entry(7, 64175, "Ethanol")});
    answer({8}, {85}, {entry(8, 67561, "Methanol")});
    ui->cancelAfterChecks = 4;  // two checks a spectrum: Cancel was pressed while the second was searched
    lib->BatchSearch(file, 3, runHeader());
    expectGolden(readFile(dir.file("Searchfile.rpt")), "nist_batch_cancel.rpt");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Are you sure you want to Cancel?");
    EXPECT_EQ(searches(), 2u);
    EXPECT_EQ(ui->reports.size(), 1u);
}

TEST_F(NistBatch, ACancelTheUserTakesBackSearchesOn) {
    const std::string file = write({{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", usablePeaks(), ""}});
    ui->cancelAfterChecks = 1;
    // The question comes up twice in this run, so No is queued twice. No engine answers are
    // queued, as only the number of searches matters here.
    ui->answers = {platform::MsgAnswer::No, platform::MsgAnswer::No};
    lib->BatchSearch(file, 2, runHeader());
    EXPECT_EQ(searches(), 2u);
    EXPECT_EQ(ui->messages.size(), 2u);
}

// The spectra file has no extension while its folder's name holds a dot. Cutting the whole path at
// its last dot would put the report at run.rpt, outside the folder.
TEST_F(NistBatch, TheReportTakesTheSpectraFilesNameNotAFoldersDot) {
    dir.mkdir("run.1");
    const std::string file = write({{"Scan_No. 1", usablePeaks(), ""}}, "run.1/Searchfile");
    lib->BatchSearch(file, 1, runHeader());
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.1/Searchfile.rpt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.rpt")));
    EXPECT_EQ(ui->reports, std::vector<std::string>{dir.file("run.1/Searchfile.rpt")});
}

// Covers both files a batch opens, the spectra file and the report. No search is made in either
// run, so a report that cannot be written is noticed before time is spent searching.
TEST_F(NistBatch, AFileThatCannotBeOpenedIsNamedAndNothingIsShown) {
    lib->BatchSearch(dir.file("missing.txt"), 2, runHeader());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory\n" + dir.file("missing.txt"));
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.rpt")));

    const std::string file = write({{"Scan_No. 1", usablePeaks(), ""}});
    dir.mkdir("Searchfile.rpt");  // a folder where the report should go
    lib->BatchSearch(file, 1, runHeader());
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[1].text, "Invalid drive or directory\n" + dir.file("Searchfile.rpt") + ": Is a directory");
    EXPECT_TRUE(ui->reports.empty());
    EXPECT_EQ(searches(), 0u);
    EXPECT_EQ(ui->progressCaptions.size(), 2u);
}

TEST_F(NistBatch, ABrokenSpectraFileStopsAtTheBrokenSpectrumAndShowsTheReportSoFar) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        const char* error;
    };
    const Case cases[] = {
        {"ends before the second spectrum", {{"Scan_No. 1", usablePeaks(), ""}}, "line 8: the file ends before spectrum 2"},
        {"negative count", {{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", {}, "NoPeaks: -3"}}, "line 11: the peak count is not a number of peaks"},
        {"count not a number", {{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", {}, "NoPeaks: many"}}, "line 11: the peak count is not a number of peaks"},
        {"peak lines missing", {{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", {{50, 1}}, "NoPeaks: 3"}}, "line 13: the file ends after 1 of 3 peaks"},
        {"peak line unreadable", {{"Scan_No. 1", usablePeaks(), ""}, {"Scan_No. 2", {}, "NoPeaks: 1\r\nfifty   ten;"}}, "line 12: no mass and abundance"},
    };
    for (const auto& c : cases) {
        // One recording user interface serves all the cases, and each expects exactly one message
        // and one report.
        ui->messages.clear();
        ui->reports.clear();
        const std::string file = write(c.blocks);
        lib->BatchSearch(file, 2, runHeader());
        ASSERT_EQ(ui->messages.size(), 1u) << c.name;
        EXPECT_EQ(ui->messages[0].text, file + ", " + c.error + ": the batch search stops here") << c.name;
        ASSERT_EQ(ui->reports.size(), 1u) << c.name;
        const std::string report = readFile(ui->reports[0]);
        // The first spectrum is whole in every case, so it must be in the report whatever is wrong
        // with the second.
        EXPECT_NE(report.find("Scan_No. 1\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(NistBatch, AViewerThatCannotStartIsReportedWithTheReportsFullPathAndWhy) {
    // Hides the fixture's member of the same name for the rest of this test and goes away before
    // it.
    platform::ScopedMemoryProfile settings;
    settings.get().write("Batch", "ReportViewer", "kestrum-no-such-viewer");
    ui->reportViewerFails = true;
    lib->BatchSearch(write({{"Scan_No. 1", usablePeaks(), ""}}), 1, runHeader());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "Error");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Error);
    EXPECT_EQ(ui->messages[0].text, "The report was written to " + dir.file("Searchfile.rpt") +
                                        ".\nThe report viewer could not be started: kestrum-no-such-viewer was not "
                                        "found (setting \"Batch\"/\"ReportViewer\" names the viewer).");
    // A report named relative to the current folder is named by its full path.
    ui->messages.clear();
    // The step into reports and back out folds away, leaving the file in the current folder.
    ShowBatchReport("reports/../Searchfile.rpt");
    ASSERT_EQ(ui->messages.size(), 1u);
    // The dot after .rpt is the full stop of the message's sentence, not part of the path.
    EXPECT_NE(ui->messages[0].text.find((std::filesystem::current_path() / "Searchfile.rpt.").string()),
              std::string::npos)
        << ui->messages[0].text;
}

// ---- Autosearch ----

namespace {

// A chromatogram's peak list held in a vector, as the autosearch sees it. The search reads spectra
// and writes hits in place through the spans and references handed out, so all peaks must be added
// before it starts: a later add may move the vector's storage.
class TracePeaks : public AutoSearchPeaks {
public:
    struct Peak {
        int apex = 0;
        std::vector<MS_PEAK> spectrum;
        LibEntryHeader hit;
    };
    std::vector<Peak> peaks;

    // keptName fills the hit before the search, so that the description afterwards shows what
    // became of an earlier hit.
    void add(int apex, std::vector<std::pair<float, double>> spectrum, std::string keptName = "") {
        Peak p;
        p.apex = apex;
        for (const auto& [m, a] : spectrum) p.spectrum.push_back({m, a, 16});
        p.hit.name = keptName;
        peaks.push_back(std::move(p));
    }
    int peakCount() const override { return static_cast<int>(peaks.size()); }
    int apexScan(int i) const override { return peaks[static_cast<std::size_t>(i)].apex; }
    std::span<const MS_PEAK> spectrum(int i) const override { return peaks[static_cast<std::size_t>(i)].spectrum; }
    LibEntryHeader& hit(int i) override { return peaks[static_cast<std::size_t>(i)].hit; }

    // One line a peak, for the golden file. The peak buffer is told only as kept or none, since
    // its address would differ between runs.
    std::string describe() const {
        std::string out;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const LibEntryHeader& h = peaks[i].hit;
            out += platform::cformat("peak %zu: name=\"%s\" cas=\"%s\" entry=%d score=%d library=\"%s\" peaks=%d points=%d labels=%d "
                                     "buffer=%s\n",
                                     i, h.name.c_str(), h.casText.c_str(), h.entryNumber, h.score, h.libraryName.c_str(),
                                     h.peakCount, h.structure.pointCount, h.structure.labelCount, h.peaks ? "kept" : "none");
        }
        return out;
    }
};

}  // namespace

// Four peaks but two searches: the second has no spectrum and the fourth no abundance of 1 or
// more, so only the first and third use up queued answers.
TEST_F(NistBatch, AutosearchKeepsEachPeaksBestHitAndSkipsPeaksWithoutASpectrum) {
    TracePeaks trace;
    trace.add(12, {{50.7f, 100}, {78.2f, 1000}});
    trace.add(0, {}, "kept from before");                        // no spectrum was read for it
    trace.add(30, {{43.0f, 500}, {57.0f, 900}}, "an older hit");  // searched, nothing found
    trace.add(40, {{40.0f, 0.4}}, "an older hit");                // nothing to search
    NistScriptedAnswer benzene = entry(1234, 71432, "Benzene");
    NistStructure s{};
    s.pointCount = 12;
    s.labelCount = 1;
    // Five bytes take in the terminating zero. The caret is gone from the label kept in the hit,
    // which reads CH3.
    std::memcpy(s.labelTexts[0], "C^H3", 5);
    benzene.entry->structure = s;
    // Two hits but one entry, as the autosearch fetches only the best hit of a peak.
    answer({1234, 55}, {93, 71}, {benzene});
    answer({}, {});
    lib->AutoSearchPeakList(trace);

    expectGolden(trace.describe(), "nist_autosearch.txt");
    EXPECT_STREQ(trace.peaks[0].hit.structure.labelTexts[0], "CH3");
    EXPECT_EQ(searches(), 2u);
    EXPECT_EQ(engine->summaries(NistOp::Fetch).size(), 1u);  // never a fetch of a hit that is not there
    EXPECT_EQ(TheEntryHeader.peaks, nullptr);
    EXPECT_EQ(lib->hitCount, 0u);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Autosearch done");
    EXPECT_EQ(ui->messages[0].caption, "Done");
    EXPECT_EQ(ui->progressPositions, (std::vector<int>{25, 50, 75, 100}));
}

// The step is 100 divided by the number of peaks in whole numbers, but at least 1: 30 peaks give
// 3, 150 would give 0 and so step by 1, and a single peak goes straight to 100. The peaks have no
// spectra, so progress moves although nothing is searched.
TEST_F(NistBatch, TheAutosearchStepsItsProgressByTheNumberOfPeaks) {
    const std::pair<int, int> cases[] = {{30, 3}, {150, 1}, {1, 100}};
    for (const auto& [peaks, step] : cases) {
        TracePeaks trace;
        for (int i = 0; i < peaks; ++i) trace.add(0, {});
        ui->progressPositions.clear();
        lib->AutoSearchPeakList(trace);
        ASSERT_EQ(ui->progressPositions.size(), static_cast<std::size_t>(peaks));
        EXPECT_EQ(ui->progressPositions[0], step) << peaks;
    }
}

TEST(NistSearchSpectrum, ScalesTo999AndEndsWithMassZero) {
    ResetSearchRecords();
    // A leftover beyond the new spectrum's end, which must be cleared along with the place right
    // after its last peak.
    TheSearchSpectrum[5] = {99, 99};
    // The first two abundances are both held to 2147483647 and so both become 999; unheld, the
    // second would be half the first. The third is cut to 1073741823, just under half of that
    // limit, and 499.4999 is cut to 499.
    const MS_PEAK peaks[] = {{50.7f, 1e12, 16}, {51.0f, 5e11, 16}, {52.0f, 1073741823.5, 16}};
    ASSERT_TRUE(NIST_LIBRARY_DLL::BuildSearchSpectrum(peaks));
    EXPECT_EQ(TheSearchSpectrum[0].mass, 51);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 999);  // an abundance beyond an int is held to the largest int
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 999);
    EXPECT_EQ(TheSearchSpectrum[2].abundance, 499);
    EXPECT_EQ(TheSearchSpectrum[3].mass, 0);
    EXPECT_EQ(TheSearchSpectrum[5].mass, 0);
    // 0.9 is cut to 0, so the largest abundance is 0 and there is nothing to scale by.
    const MS_PEAK none[] = {{50.0f, 0.9, 16}, {51.0f, 0, 16}};
    EXPECT_FALSE(NIST_LIBRARY_DLL::BuildSearchSpectrum(none));  // no scale, nothing to search
}
