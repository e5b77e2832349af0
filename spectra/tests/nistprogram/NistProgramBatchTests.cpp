// The NIST program kind's batch search: the spectra file turned into one spectrum file, the run,
// and Search.rpt written from the program's log; the autosearch.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process/ProcessLauncher.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/tests/nistprogram/NistProgramFixture.h"

using namespace nist_program_test;

namespace {

// The data file's folder names hold the markers a spectrum line is searched for.
const std::string kDataPath = "/data/Sub1/RT x/run.D";

// Three spectra as the chromatogram document writes them.
std::string threeSpectra() {
    // CRLF line ends stand in the input on purpose: the spectrum file expected below ends its
    // lines with LF, so the batch has to strip the CR rather than pass it on.
    std::string text;
    const auto block = [&](std::string heading, std::vector<std::string> peaks) {
        text += kDataPath + "\r\nCOMMENT: Test mix\r\n" + heading + "\r\nNoPeaks: " + std::to_string(peaks.size()) + "\r\n";
        for (const auto& p : peaks) text += p + "\r\n";
    };
    block("Scan_No. 12 RT 1:2.50 Area% 40.5 Sub 10", {"51   150;", "77   200;", "78   999;"});
    block("Scan_No. 30 RT 3:10.0 Area% 35", {"17   250;", "18   999;"});
    block("Scan_No. 44 RT 4:00.0 Area% 24.5 Sub 40", {"94   999;"});
    return text;
}

// The title equals the COMMENT text of threeSpectra(). Changing any of these values changes the
// head of the golden report.
MS_RUNHEADER runHeader() {
    MS_RUNHEADER h;
    h.RunTitle = "Test mix";
    h.DateInjected = "02 Jan 2024  10:15";
    h.Operator = "kb";
    h.MethodFile = "default.M";
    return h;
}

// The program kind's autosearch reads no peaks.
class NoPeaks : public AutoSearchPeaks {
public:
    int peakCount() const override { return 0; }
    int apexScan(int) const override { return 0; }
    std::span<const MS_PEAK> spectrum(int) const override { return {}; }
    // The interface wants a reference, so an unused member gives it something to refer to. With a
    // peak count of 0 no index is valid.
    LibEntryHeader& hit(int) override { return m_unused; }

private:
    LibEntryHeader m_unused;
};

// Member order matters here: the recording UI and the memory profile exist before a library is
// made, and the folder makes its work folder the current one for the whole test.
class NistProgramBatch : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ProgramFolder folder;
    // Initialised from folder.work, so it has to stay declared after folder.
    std::string spectraFile = folder.work + "/Searchfile.txt";

    void SetUp() override { writeFile(spectraFile, threeSpectra()); }
    // A missing report reads as an empty string, so tests that care about the difference check
    // that the file exists.
    std::string report() const { return readFile(folder.work + "/Search.rpt"); }
};

TEST_F(NistProgramBatch, WritesOneSpectrumFileBlockPerSpectrum) {
    NIST_LIBRARY lib(folder.programPath);
    lib.BatchSearch(spectraFile, 3, runHeader());
    // The whole file is compared, blanks included. NAME joins the heading and the data path with
    // two blanks. That gap marks where the heading ends when the log line is read back, which
    // matters because this path itself contains "Sub" and "RT".
    EXPECT_EQ(readFile(folder.work + "/nistfile.msp"),
              "NAME: Scan_No. 12 RT 1:2.50 Area% 40.5 Sub 10  " + kDataPath +
                  "\nCOMMENT: Test mix\nFORMULA: \nMWT: \nCAS: \nNum Peaks:3\n51   150;\n77   200;\n78   999;\n"
                  "NAME: Scan_No. 30 RT 3:10.0 Area% 35  " + kDataPath +
                  "\nCOMMENT: Test mix\nFORMULA: \nMWT: \nCAS: \nNum Peaks:2\n17   250;\n18   999;\n"
                  "NAME: Scan_No. 44 RT 4:00.0 Area% 24.5 Sub 40  " + kDataPath +
                  "\nCOMMENT: Test mix\nFORMULA: \nMWT: \nCAS: \nNum Peaks:1\n94   999;\n");
    // The program searched all three in one run and was ended after it.
    EXPECT_FALSE(lib.runningProgram());
    const std::string log = folder.log();
    // The program repeats the NAME text as the line above its hits, and that line ties the hits to
    // their spectrum. The second spectrum has exactly water's two peaks, so water comes first.
    EXPECT_NE(log.find("Scan_No. 30 RT 3:10.0 Area% 35  " + kDataPath + "\nHit 1  : <<Water>>"), std::string::npos);
    const std::string rpt = report();
    // The leading 2 is the spectrum's place in the batch, not its scan number. Area 35 is printed
    // with two decimals, and the 3 on the next line is the hit's Id, the same as water's place in
    // the small library.
    EXPECT_NE(rpt.find("2  3:10.0 Scan No: 30 Area%: 35.00\r\n\t3\t"), std::string::npos) << rpt;
    EXPECT_NE(rpt.find("\tWater\r\n"), std::string::npos);
    ASSERT_EQ(ui->reports.size(), 1u);
    EXPECT_EQ(ui->reports[0], folder.work + "/Search.rpt");
    // Batch hits go to the report and leave the library's own hit count at zero.
    EXPECT_EQ(lib.hitCount, 0u);
}

TEST_F(NistProgramBatch, WritesTheReportFromTheLog) {
    platform::ScopedProcessLauncher<platform::RecordingProcessLauncher> launcher;
    NIST_LIBRARY lib(folder.programPath);
    launcher->program = [&](const std::vector<std::string>&, const std::string&) {
        writeFile(folder.file("nistlog.txt"),
                  "Scan_No. 12 RT 1:2.50 Area% 40.5 Sub 10  " + kDataPath + "\r\n"
                  "Hit 1  : <<Benzene>>;<<C6H6>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1234.\r\n"
                  "Hit 2  : <<Phenol>>;<<C6H6O>>; MF: 701; RMF: 720; Prob: 32.7; CAS:108-95-2; Mw: 94; Id: 77.\r\n"
                  "Scan_No. 30 RT 3:10.0 Area% 35  " + kDataPath + "\r\n"
                  "Hit 1  : <<Water>>;<<H2O>>; MF: 999; RMF: 999; Prob: 99.9; CAS:7732-18-5; Mw: 18; Id: 3.\r\n"
                  "Scan_No. 44 RT 4:00.0 Area% 24.5 Sub 40  " + kDataPath + "\r\n"
                  "Hit 1  : a hit line without its markers\r\n");
    };
    lib.BatchSearch(spectraFile, 3, runHeader());
    // The program folder is a new temporary one each run.
    std::string rpt = report();
    // The report names the program by its full path, which differs from run to run. It is replaced
    // by a fixed path before the comparison, and the ASSERT keeps replace() from being called with
    // npos.
    const std::size_t at = rpt.find(folder.programPath);
    ASSERT_NE(at, std::string::npos);
    rpt.replace(at, folder.programPath.size(), "/opt/nist/nistms");
    expectGolden(rpt, "nist_program_search.rpt");
    // Three spectra take one start and one wait, and a program that ended by itself is not
    // terminated.
    EXPECT_EQ(launcher->callNames(), (std::vector<std::string>{"start", "wait"}));
    EXPECT_EQ(ui->reports, std::vector<std::string>{folder.work + "/Search.rpt"});
}

// Search.rpt is written in UTF-8: the run's path and title as the program holds them, and a hit
// name the program logged in the Windows code page converted once.
TEST_F(NistProgramBatch, TheReportHoldsTheRunsTextsAndTheHitNamesInUtf8) {
    // The bytes C3 A9 are one accented letter in UTF-8. The same path must come out of the
    // spectrum file and the report byte for byte.
    const std::string path = "/data/Probe_\xC3\xA9t\xC3\xA9.D";
    writeFile(spectraFile, path + "\r\nCOMMENT: Caf\xC3\xA9ine\r\nScan_No. 12 RT 1:2.50 Area% 40.5\r\nNoPeaks: 1\r\n78   999;\r\n");
    platform::ScopedProcessLauncher<platform::RecordingProcessLauncher> launcher;
    NIST_LIBRARY lib(folder.programPath);
    // This log mixes encodings: the path line is UTF-8, while the hit name has the single bytes E9
    // and B5 of the Windows code page. Converting the log as a whole would therefore spoil one of
    // the two.
    launcher->program = [&](const std::vector<std::string>&, const std::string&) {
        // The program echoes the spectrum's heading and path as it read them.
        writeFile(folder.file("nistlog.txt"),
                  "Scan_No. 12 RT 1:2.50 Area% 40.5  " + path + "\r\n"
                  "Hit 1  : <<Caf\xE9ine 15 \xB5g>>;<<C8H10N4O2>>; MF: 901; RMF: 905; Prob: 88.1; CAS:58-08-2; Mw: 194; Id: 9.\r\n");
    };
    MS_RUNHEADER header = runHeader();
    header.RunTitle = "Caf\xC3\xA9ine";
    lib.BatchSearch(spectraFile, 1, header);
    // The spectrum file carries the run's texts to the program as the program holds them: UTF-8.
    EXPECT_TRUE(readFile(folder.work + "/nistfile.msp").starts_with("NAME: Scan_No. 12 RT 1:2.50 Area% 40.5  " + path +
                                                                     "\nCOMMENT: Caf\xC3\xA9ine\n"));
    const std::string rpt = report();
    // A second conversion of the path would turn C3 A9 into C3 83 C2 A9, and this search would
    // fail.
    EXPECT_NE(rpt.find("File : " + path + "\r\n"), std::string::npos) << rpt;
    EXPECT_NE(rpt.find("Caf\xC3\xA9ine\r\n"), std::string::npos) << rpt;
    EXPECT_NE(rpt.find("1  1:2.50 Scan No: 12 Area%: 40.50\r\n"), std::string::npos) << rpt;
    // The columns are Id, MF, CAS number and name. In the name E9 has become C3 A9 and B5 has
    // become C2 B5.
    EXPECT_NE(rpt.find("\t9\t901\t58-08-2  \tCaf\xC3\xA9ine 15 \xC2\xB5g\r\n"), std::string::npos) << rpt;
}

TEST_F(NistProgramBatch, AnEmptyLogGivesTheHeadOnly) {
    folder.switches("log none\n");
    NIST_LIBRARY lib(folder.programPath);
    lib.BatchSearch(spectraFile, 3, MS_RUNHEADER{});
    const std::string stars(65, '*');
    // The header passed in is empty, so the path after "File :" comes from the spectra file, and
    // no lines appear for the title, date, operator or method. The column heads are written even
    // with no spectrum to list.
    EXPECT_EQ(report(), stars + "\r\n\t\t\tLibrary Search Report\r\n" + stars + "\r\n\r\nFile : " + kDataPath +
                            "\r\nLibrary searched: " + folder.programPath + "\r\n\r\nPk#  RT\tLib#\tMF\tCAS#\t\tName\r\n" +
                            std::string(65, '_') + "\r\n\r\n");
    // A report without hits is still handed to the UI.
    EXPECT_EQ(ui->reports.size(), 1u);
}

TEST_F(NistProgramBatch, SaysWhichFileCouldNotBeOpened) {
    NIST_LIBRARY lib(folder.programPath);
    // The spectra file is the first thing to fail here, and it must give exactly one message, with
    // both the reason and the full path.
    lib.BatchSearch(folder.work + "/missing.txt", 3, MS_RUNHEADER{});
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_NE(ui->messages[0].text.find("Invalid drive or directory"), std::string::npos);
    EXPECT_NE(ui->messages[0].text.find(folder.work + "/missing.txt"), std::string::npos);

    // A folder where the report should go.
    std::filesystem::create_directory(folder.work + "/Search.rpt");
    lib.BatchSearch(spectraFile, 3, MS_RUNHEADER{});
    // Messages pile up over the three failures in this test, so the latest one is looked at.
    EXPECT_NE(ui->messages.back().text.find(folder.work + "/Search.rpt"), std::string::npos);
    EXPECT_TRUE(ui->reports.empty());

    // The ordinary file has to go first, since a folder cannot be created under a name that is
    // taken. Search.rpt is still a folder at this point, so a last message naming nistfile.msp
    // also shows that no complaint about the report followed it.
    std::filesystem::remove(folder.work + "/nistfile.msp");
    std::filesystem::create_directory(folder.work + "/nistfile.msp");
    lib.BatchSearch(spectraFile, 3, MS_RUNHEADER{});
    EXPECT_NE(ui->messages.back().text.find(folder.work + "/nistfile.msp"), std::string::npos);
}

TEST_F(NistProgramBatch, AShortSpectraFileStopsTheBatchSayingWhere) {
    platform::ScopedProcessLauncher<platform::RecordingProcessLauncher> launcher;
    NIST_LIBRARY lib(folder.programPath);
    lib.BatchSearch(spectraFile, 4, MS_RUNHEADER{});
    EXPECT_TRUE(ui->sawMessageContaining("line 19: the file ends before spectrum 4"));
    writeFile(spectraFile, kDataPath + "\nCOMMENT: x\nScan_No. 1 RT 1 Area% 1\nNoPeaks: many\n");
    lib.BatchSearch(spectraFile, 1, MS_RUNHEADER{});
    EXPECT_TRUE(ui->sawMessageContaining("line 4: the peak count is not a number of peaks"));
    // Nothing was started, although the first file held three complete spectra: the input is read
    // to the end of the requested count before the program runs.
    EXPECT_TRUE(launcher->calls.empty());
    EXPECT_TRUE(ui->reports.empty());
}

TEST_F(NistProgramBatch, AProgramThatCannotStartGivesNoReport) {
    std::filesystem::remove(folder.programPath);
    NIST_LIBRARY lib(folder.programPath);
    lib.BatchSearch(spectraFile, 3, MS_RUNHEADER{});
    EXPECT_TRUE(ui->sawMessageContaining("CreateProcess Error"));
    // The file must not exist at all, as an empty or head-only report could be taken for a search
    // without hits.
    EXPECT_FALSE(std::filesystem::exists(folder.work + "/Search.rpt"));
    EXPECT_TRUE(ui->reports.empty());
}

TEST_F(NistProgramBatch, TheReportGoesBesideTheSpectraFile) {
    // The folder is kept and the file name replaced. Backslashes come back as forward slashes, and
    // a bare file name gives a bare report name with no folder in front.
    EXPECT_EQ(NIST_LIBRARY::SearchReportPath("/a/b/Searchfile.txt"), "/a/b/Search.rpt");
    EXPECT_EQ(NIST_LIBRARY::SearchReportPath("C:\\runs\\Searchfile.txt"), "C:/runs/Search.rpt");
    EXPECT_EQ(NIST_LIBRARY::SearchReportPath("Searchfile.txt"), "Search.rpt");
}

TEST_F(NistProgramBatch, TheAutosearchStartsTheProgramOnAnEmptySpectrumFileAndEndsIt) {
    platform::ScopedProcessLauncher<platform::RecordingProcessLauncher> launcher;
    NIST_LIBRARY lib(folder.programPath);
    writeFile(folder.work + "/nistfile.msp", "left from before\n");
    // The starting value tells a callback that never ran from one that found the file empty.
    std::string seen = "unread";
    launcher->program = [&](const std::vector<std::string>&, const std::string&) { seen = readFile(folder.work + "/nistfile.msp"); };
    // The wait is reported as cancelled, so the program counts as still running when it returns.
    // That is what makes the terminate call necessary.
    launcher->waits = {{platform::WaitOutcome::Cancelled, 0}};
    NoPeaks none;
    lib.AutoSearchPeakList(none);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(launcher->callNames(), (std::vector<std::string>{"start", "wait", "terminate"}));
    EXPECT_TRUE(launcher->running().empty());
}

}  // namespace
