// The NIST program kind against the stand-in program in a temporary program folder: exchange
// files, the interactive search, the hit log and the program's life.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/process/ProcessLauncher.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/NistProgramLog.h"
#include "spectra/tests/nistprogram/NistProgramFixture.h"

using namespace nist_program_test;

namespace {

// Gives each test its own settings, message recorder and program folder, and destroys them in
// reverse order. A library made inside a test body is a local, so it goes first, while the folder
// and settings it works with still exist.
class NistProgram : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ProgramFolder folder;

    // The search records live outside the fixture, so a new fixture object would not renew them.
    // Without this, a header filled by one test could satisfy the checks of the next.
    void SetUp() override { ResetSearchRecords(); }
    void set(std::string_view key, std::string_view value) { settings.get().write("SearchDlg", key, value); }
    // Constructing the library already reads or creates AUTOIMP.MSD, so a test that needs its own
    // version of that file must write it before calling this.
    std::unique_ptr<NIST_LIBRARY> open() { return std::make_unique<NIST_LIBRARY>(folder.programPath); }
    /// Searches the scan as the set does; the number of hits.
    int search(NIST_LIBRARY& lib, int scan = 12) {
        // The scan must be in place first, because the spectrum file and the search key are both
        // made from it. The default number 12 matters to tests that leave an old log behind: a
        // second search with the same number would match the old block.
        searchScan(scan, "/data/run.D", "Test mix", benzeneLike());
        lib.PreSearch();
        lib.SearchSpectrum();
        // hitCount is unsigned; the cast lets the tests compare it with plain int literals.
        return static_cast<int>(lib.hitCount);
    }
};

TEST_F(NistProgram, CreatesAutoImportNamingTheFileSpecFileInTheCurrentFolder) {
    const auto lib = open();
    const std::string spec = std::filesystem::current_path().string() + "/filespec.fil";
    EXPECT_EQ(readFile(folder.file("AUTOIMP.MSD")), spec + "\n");
    EXPECT_EQ(lib->fileSpecPath, spec);
    EXPECT_EQ(lib->programFolder, folder.program);
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(NistProgram, ReadsAnAutoImportFileWhateverItsLetterCase) {
    for (const char* name : {"AUTOIMP.MSD", "autoimp.msd", "AutoImp.Msd"}) {
        // Leaves a single spelling in the folder. With two present, the test could not tell which
        // one the library had read.
        std::filesystem::remove(folder.file("AUTOIMP.MSD"));
        // The CR LF ending and the second line are deliberate: the path must come back without the
        // carriage return and without anything from the line after it.
        writeFile(folder.file(name), std::string(folder.work) + "/spec/FILESPEC.FIL\r\nsecond line\r\n");
        const auto lib = open();
        EXPECT_EQ(lib->fileSpecPath, folder.work + "/spec/FILESPEC.FIL") << name;
        std::filesystem::remove(folder.file(name));
    }
}

// The program's files may end their lines in LF, CR LF or CR alone: its log gives the same hits and
// its AUTOIMP.MSD the same file-spec path either way.
TEST_F(NistProgram, ReadsTheProgramsFilesWhateverEndsTheirLines) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        // A readable name for the failure messages, since a bare carriage return would garble
        // them.
        const std::string label = eol == "\r" ? "CR" : eol == "\n" ? "LF" : "CR LF";
        std::filesystem::remove(folder.file("AUTOIMP.MSD"));
        writeFile(folder.file("AUTOIMP.MSD"), folder.work + "/spec/FILESPEC.FIL" + eol + "second line" + eol);
        const auto lib = open();
        EXPECT_EQ(lib->fileSpecPath, folder.work + "/spec/FILESPEC.FIL") << label;
        // Set by hand because no search runs here; in a search WriteSpectrumFile sets it.
        lib->searchKey = "Scan No.  12";
        // The block of scan 11 comes first, so the reader has to split lines properly to get past
        // it. A reader that knew only LF would see the CR version as one long line and find no
        // block for scan 12.
        writeFile(lib->LogPath(), "Scan No.  11  x" + eol + "Hit 1  : <<Wrong>>" + eol + "Scan No.  12  x" + eol +
                                      "Hit 1  : <<Benzene>>;<<C6H6>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1." + eol +
                                      "Hit 2  : <<Phenol>>;<<C6H6O>>; MF: 700; RMF: 718; Prob: 12.5; CAS:108-95-2; Mw: 94; Id: 2." + eol +
                                      eol);
        // Stops the test on a wrong count, as the lines below index hitLines 0 and 1.
        ASSERT_EQ(lib->ReadLogHits(), 2) << label;
        EXPECT_EQ(NistHitLine::parse(lib->hitLines[0]).name, "Benzene") << label;
        EXPECT_EQ(NistHitLine::parse(lib->hitLines[1]).name, "Phenol") << label;
        EXPECT_EQ(NistHitLine::parse(lib->hitLines[1]).id, "2") << label;
    }
}

TEST_F(NistProgram, WritesTheFileSpecLinesOfTheSettings) {
    // The window id is written as two decimal halves, high word first: 0x1234 is 4660 and 0x5678
    // is 22136, which gives the line "4660 22136".
    ui->windowId = 0x12345678;
    struct Case { const char* append; const char* switches; std::string expected; };
    // AppendRadio 0 means append and a nonzero value means overwrite, which the case with 7 pins
    // down. SwitchCheck decides whether the second line with the window id is written at all.
    for (const Case& c : {Case{"0", "1", "nistfile.msp append\n4660 22136\n"}, Case{"1", "1", "nistfile.msp overwrite\n4660 22136\n"},
                          Case{"0", "0", "nistfile.msp append\n"}, Case{"7", "0", "nistfile.msp overwrite\n"}}) {
        set("AppendRadio", c.append);
        set("SwitchCheck", c.switches);
        const auto lib = open();
        searchScan(12, "/data/run.D", "", benzeneLike());
        // The spectrum file is written first because the file-spec line names it. The last part of
        // this test skips that step and sets spectrumFileName itself.
        ASSERT_TRUE(lib->WriteSpectrumFile());
        ASSERT_TRUE(lib->WriteFileSpec());
        EXPECT_EQ(readFile(lib->fileSpecPath), c.expected) << c.append << " " << c.switches;
    }
    // No main window: the program is told 0 0.
    ui->windowId = 0;
    set("SwitchCheck", "1");
    // AppendRadio still holds the 7 of the last case, hence "overwrite" in the expected text.
    const auto lib = open();
    lib->spectrumFileName = "nistfile.msp";
    ASSERT_TRUE(lib->WriteFileSpec());
    EXPECT_EQ(readFile(lib->fileSpecPath), "nistfile.msp overwrite\n0 0\n");
}

TEST_F(NistProgram, WritesTheSpectrumFileOfAThreePeakScan) {
    const auto lib = open();
    searchScan(12, "/data/run.D", "Test mix", benzeneLike());
    ASSERT_TRUE(lib->WriteSpectrumFile());
    // Fields without a value keep their label and line, so the program always meets the same
    // layout. The peak count precedes one line for each peak.
    EXPECT_EQ(readFile(folder.work + "/nistfile.msp"),
              "NAME:Scan No.  12  /data/run.D\nCOMMENT: Test mix\nFORMULA: \nMWT: \nCAS: \nNum Peaks:3\n"
              "51   150;\n77   200;\n78   999;\n");
    // The key is the start of the NAME text. The program repeats that text at the head of its log
    // block, and ReadLogHits finds the block by it.
    EXPECT_EQ(lib->searchKey, "Scan No.  12");
}

TEST_F(NistProgram, ReturnsTheProgramsHitsWithNamesFormulasScoresAndWeights) {
    const auto lib = open();
    ASSERT_EQ(search(*lib), 2);
    std::vector<MS_PEAK> buffer(800);
    lib->FetchHit(0, buffer);
    EXPECT_EQ(TheEntryHeader.name.view(), "Benzene");
    EXPECT_EQ(TheEntryHeader.formula.view(), "C6H6");
    EXPECT_EQ(TheEntryHeader.molWeight, 78);
    EXPECT_GT(TheEntryHeader.score, 50);
    EXPECT_EQ(lib->scores[0], TheEntryHeader.score);
    lib->FetchHit(1, buffer);
    EXPECT_EQ(TheEntryHeader.name.view(), "Phenol");
    EXPECT_EQ(TheEntryHeader.formula.view(), "C6H6O");
    EXPECT_EQ(TheEntryHeader.molWeight, 94);
    EXPECT_GE(lib->scores[0], lib->scores[1]);  // the program's probabilities, best first
    EXPECT_GT(lib->scores[1], 0);
    // The switches reach the program as arguments of their own, the program started in the current folder.
    EXPECT_EQ(folder.arguments(), (std::vector<std::string>{folder.programPath, "/instrument", "/PAR=4"}));
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_FALSE(lib->runningProgram());
}

TEST_F(NistProgram, PassesTheSwitchesTheSettingsChoose) {
    struct Case { const char* switchCheck; const char* backCheck; std::vector<std::string> after; };
    // SwitchCheck adds /instrument and goes with /PAR=4; BackCheck alone gives /PAR=2; with both
    // off the program gets no arguments beyond its own path.
    for (const Case& c : {Case{"1", "1", {"/instrument", "/PAR=4"}}, Case{"0", "1", {"/PAR=2"}}, Case{"0", "0", {}}}) {
        set("SwitchCheck", c.switchCheck);
        set("BackCheck", c.backCheck);
        const auto lib = open();
        search(*lib);
        std::vector<std::string> expected = {folder.programPath};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(folder.arguments(), expected) << c.switchCheck << c.backCheck;
    }
}

TEST_F(NistProgram, AppendsToTheLogOrOverwritesItAsTheSettingsSay) {
    set("AppendRadio", "0");
    // With 0 the file-spec asks the program to append, so a block of scan 12 left in the log would
    // still be there after the second search.
    const auto lib = open();
    ASSERT_EQ(search(*lib), 2);
    // The log is emptied before each run, so even an appending program shows only this run's block.
    ASSERT_EQ(search(*lib, 13), 2);
    EXPECT_EQ(folder.log().find("Scan No.  12"), std::string::npos);
    EXPECT_NE(folder.log().find("Scan No.  13  /data/run.D\nHit 1  : <<Benzene>>"), std::string::npos);
}

// "Scan No.  12" is also the beginning of "Scan No.  123", so a plain prefix comparison would stop
// at the first block and return the hit named Wrong.
TEST_F(NistProgram, TakesOnlyTheBlockOfTheScanSearchedNotOneWhoseNumberBeginsTheSame) {
    const auto lib = open();
    lib->searchKey = "Scan No.  12";
    writeFile(folder.file("nistlog.txt"),
              "Scan No.  123  /data/run.D\r\nHit 1  : <<Wrong>>;<<X>>; MF: 1; RMF: 1; Prob: 1.0; CAS:1-1-1; Mw: 1; Id: 1.\r\n"
              "Scan No.  12  /data/run.D\r\nHit 1  : <<Right>>;<<Y>>; MF: 2; RMF: 2; Prob: 2.0; CAS:2-2-2; Mw: 2; Id: 2.\r\n"
              "Hit 2  : <<Also right>>;<<Z>>; MF: 3; RMF: 3; Prob: 3.0; CAS:3-3-3; Mw: 3; Id: 3.\r\n"
              "Scan No.  13  /data/run.D\r\nHit 1  : <<After>>;<<W>>; MF: 4; RMF: 4; Prob: 4.0; CAS:4-4-4; Mw: 4; Id: 4.\r\n");
    // The file holds four hit lines. Two belong to scan 12, and the heading of scan 13 must end
    // the block, or After would be counted as a third.
    ASSERT_EQ(lib->ReadLogHits(), 2);
    EXPECT_EQ(NistHitLine::parse(lib->hitLines[0]).name, "Right");
    EXPECT_EQ(NistHitLine::parse(lib->hitLines[1]).name, "Also right");
}

TEST_F(NistProgram, ReadsNoHitsWithoutTheKeyOrWhenALineWithoutHitFollowsIt) {
    const auto lib = open();
    lib->searchKey = "Scan No.  12";
    // Three ways to have no hits: an empty log, a log of another scan only, and the right heading
    // followed by a line that is no hit. In the last case the block ends at "nothing", so the hit
    // line after it does not count.
    for (const char* log : {"", "Scan No.  5  x\nHit 1  : <<A>>\n", "Scan No.  12  x\nnothing\nHit 1  : <<A>>\n"}) {
        writeFile(lib->LogPath(), log);
        EXPECT_EQ(lib->ReadLogHits(), 0) << log;
    }
    // A log that does not exist counts as no hits, just like an empty one.
    std::filesystem::remove(lib->LogPath());
    EXPECT_EQ(lib->ReadLogHits(), 0);
}

TEST_F(NistProgram, KeepsAtMostAHundredHits) {
    folder.switches("hits 150\n");
    const auto lib = open();
    ASSERT_EQ(search(*lib), 100);
    EXPECT_NE(folder.log().find("Hit 150 "), std::string::npos);
    std::vector<MS_PEAK> buffer(1);
    lib->FetchHit(99, buffer);
    EXPECT_EQ(lib->scores[99], TheEntryHeader.score);
    // Index 100 is one past the last hit kept. It must clear the header, or the caller would take
    // hit 99 for a further result.
    lib->FetchHit(100, buffer);
    EXPECT_TRUE(TheEntryHeader.name.empty());
}

TEST_F(NistProgram, LinesWithoutMarkersGiveHitsWithEmptyFields) {
    folder.switches("markers none\nhits 3\n");
    const auto lib = open();
    // The lines are counted as hits even though no field can be found in them; only their contents
    // come out empty.
    ASSERT_EQ(search(*lib), 3);
    std::vector<MS_PEAK> buffer(4);
    for (int i = 0; i < 3; ++i) {
        lib->FetchHit(i, buffer);
        EXPECT_TRUE(TheEntryHeader.name.empty());
        EXPECT_TRUE(TheEntryHeader.formula.empty());
        EXPECT_EQ(TheEntryHeader.score, 0);
        EXPECT_EQ(TheEntryHeader.molWeight, 0);
        // Even a hit without fields gets the one placeholder peak, so the peak count is never 0
        // here.
        EXPECT_EQ(TheEntryHeader.peakCount, 1);
    }
}

TEST_F(NistProgram, AnOverlongNameIsCutToItsField) {
    folder.switches("name_pad 200000\n");
    const auto lib = open();
    ASSERT_EQ(search(*lib), 2);
    std::vector<MS_PEAK> buffer(1);
    lib->FetchHit(0, buffer);
    // The longest name that fits is one character shorter than the capacity.
    EXPECT_EQ(TheEntryHeader.name.size(), TheEntryHeader.name.capacity() - 1);
    EXPECT_TRUE(TheEntryHeader.name.view().starts_with("Benzenexxx"));
    // The formula stands behind 200000 padding characters in the hit line. Finding it shows that
    // the line is parsed whole and only the stored name is cut.
    EXPECT_EQ(TheEntryHeader.formula.view(), "C6H6");
}

TEST_F(NistProgram, FetchHitFillsTheHeaderFromTheHitLineAndNothingStays) {
    const auto lib = open();
    ASSERT_EQ(search(*lib, 123), 2);
    // What the searched scan and an earlier entry left in the header.
    TheEntryHeader.peakCount = 123;
    // Each of these values differs from what a fetched hit should show, so a field that FetchHit
    // forgot to clear would be noticed.
    TheEntryHeader.casText = "50-00-0";
    TheEntryHeader.info = "earlier entry";
    TheEntryHeader.structure.pointCount = 40;
    TheEntryHeader.maxAbundance = 999;
    // The peak starts with mass 55, abundance 7 and flags 16, unlike the 1, 1 and 17 expected
    // below, so an untouched buffer cannot pass.
    std::vector<MS_PEAK> one(1, MS_PEAK{55.0f, 7.0, 16});
    lib->FetchHit(1, one);
    EXPECT_EQ(TheEntryHeader.name.view(), "Phenol");
    EXPECT_EQ(TheEntryHeader.peakCount, 1);
    EXPECT_EQ(TheEntryHeader.maxAbundance, 1);
    // The header points into the caller's buffer and holds no copy, so the buffer must live as
    // long as the header's peaks are used.
    EXPECT_EQ(TheEntryHeader.peaks, one.data());
    EXPECT_EQ(one[0].Mass, 1.0f);
    EXPECT_EQ(one[0].Abundance, 1.0);
    EXPECT_EQ(one[0].Flags, 17);
    EXPECT_TRUE(TheEntryHeader.casText.empty());
    EXPECT_TRUE(TheEntryHeader.info.empty());
    EXPECT_EQ(TheEntryHeader.structure.pointCount, 0);
    EXPECT_EQ(TheEntryHeader.score, lib->scores[1]);
}

TEST_F(NistProgram, AProgramThatStartsSlowlyOrEndsWithAnErrorCodeStillGivesItsHits) {
    // A start delayed by 400 ms stays within the time-out, and exit code 3 is no reason to drop
    // the hits: what counts is the block in the log.
    for (const char* s : {"delay_ms 400\n", "exit 3\n"}) {
        folder.switches(s);
        const auto lib = open();
        EXPECT_EQ(search(*lib), 2) << s;
    }
}

TEST_F(NistProgram, AProgramThatWritesNoLogGivesNoHits) {
    const auto lib = open();
    // A good search first, so that hits and a matching log block of scan 12 exist. The later
    // searches use the same scan, and anything left over would show up as hits.
    ASSERT_EQ(search(*lib), 2);
    for (const char* s : {"log none\n", "key none\n", "hits 0\n"}) {
        folder.switches(s);
        EXPECT_EQ(search(*lib), 0) << s;
    }
}

TEST_F(NistProgram, AMissingProgramSaysSoAndGivesNoHitsEvenWithAnOldLog) {
    const auto lib = open();
    ASSERT_EQ(search(*lib), 2);  // leaves a log with the block of scan 12
    std::filesystem::remove(folder.programPath);
    // Scan 12 again on purpose: the old log has a block for exactly this key, so only a failed
    // start and an emptied log keep the count at 0.
    EXPECT_EQ(search(*lib), 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "CreateProcess Error");
    EXPECT_NE(ui->messages[0].text.find(folder.programPath + " /instrument /PAR=4"), std::string::npos);
    // The log is emptied before the start is tried, so it is empty even though no program ran.
    EXPECT_EQ(folder.log(), "");

    // The same with the old log written by hand after the library emptied it.
    writeFile(folder.programPath, "not a program\n");
    writeFile(folder.file("nistlog.txt"), "Scan No.  12  x\nHit 1  : <<Stale>>;<<X>>; MF: 1; RMF: 1; Prob: 9; CAS:1; Mw: 1; Id: 1.\n");
    EXPECT_EQ(search(*lib), 0);
    EXPECT_EQ(ui->messages.back().caption, "CreateProcess Error");
}

TEST_F(NistProgram, AHungProgramIsEndedAtTheTimeOutAndLeavesNoProcess) {
    set("ProgramTimeout", "1");
    // Both switches are needed. A hanging program that had written its log would give its hits at
    // once and never reach the time-out.
    folder.switches("hang 1\nlog none\n");
    const auto lib = open();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(search(*lib), 0);
    // Only the lower limit is checked; on a loaded machine the search may take longer than the one
    // second set.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_TRUE(ourChildren().empty());
    // An id of 0 skips this check, and the empty list of child processes then has to carry the
    // proof alone.
    if (const int pid = folder.pidWritten()) {
        EXPECT_FALSE(alive(pid));
    }
    EXPECT_FALSE(lib->runningProgram());
    EXPECT_TRUE(ui->sawMessageContaining("did not finish within 1 s"));
    EXPECT_FALSE(ui->progressCaptions.empty());
}

// A program that stays running after its search (as the real one does, waiting for the next) gives
// its hits as soon as its log holds the spectrum's block; it is ended by the next search or by
// Close. Were the wait to last until the time-out, the program would be ended with no hits.
TEST_F(NistProgram, AProgramThatStaysRunningAfterItsSearchGivesItsHitsAtOnce) {
    set("ProgramTimeout", "300");
    folder.switches("hang 1\n");
    const auto lib = open();
    EXPECT_EQ(search(*lib), 2);
    EXPECT_FALSE(ui->sawMessageContaining("did not finish"));
    const int first = folder.pid();
    EXPECT_TRUE(alive(first));
    ASSERT_TRUE(lib->runningProgram());
    // Removes the first program's id so that the next call of pid() cannot return it again.
    std::filesystem::remove(folder.file("fake_nist.pid"));
    EXPECT_EQ(search(*lib), 2);
    // The second search ended the first program before starting its own, so at most one is left
    // running.
    EXPECT_FALSE(alive(first));
    const int second = folder.pid();
    EXPECT_TRUE(alive(second));
    lib->Close();
    EXPECT_FALSE(alive(second));
    EXPECT_TRUE(ourChildren().empty());
}

TEST_F(NistProgram, CancelEndsAHungProgram) {
    folder.switches("hang 1\nlog none\n");
    // The time-out keeps its default here, so the user's cancel is what ends the wait.
    ui->cancelAfterChecks = 5;
    const auto lib = open();
    EXPECT_EQ(search(*lib), 0);
    EXPECT_TRUE(ourChildren().empty());
    if (const int pid = folder.pidWritten()) {
        EXPECT_FALSE(alive(pid));
    }
    EXPECT_FALSE(lib->runningProgram());
    EXPECT_TRUE(ui->sawMessageContaining("Are you sure you want to Cancel?"));
    // A cancel must not be reported as a time-out as well.
    EXPECT_FALSE(ui->sawMessageContaining("did not finish"));
}

TEST_F(NistProgram, CloseEndsARunningProgramAndANewRunEndsTheOldOneFirst) {
    folder.switches("hang 1\n");
    const auto lib = open();
    searchScan(12, "/data/run.D", "", benzeneLike());
    ASSERT_TRUE(lib->WriteSpectrumFile());
    ASSERT_TRUE(lib->WriteFileSpec());
    // The steps of a search are called one by one to start the program without waiting for it.
    // That leaves a running program behind with no search in progress.
    ASSERT_TRUE(lib->StartSearchProgram());
    const int first = folder.pid();
    ASSERT_TRUE(alive(first));
    std::filesystem::remove(folder.file("fake_nist.pid"));

    folder.switches("");
    EXPECT_EQ(search(*lib), 2);
    EXPECT_FALSE(alive(first));

    folder.switches("hang 1\n");
    std::filesystem::remove(folder.file("fake_nist.pid"));
    // The spectrum and file-spec files of the last search are still in place, so the program can
    // be started again without writing them.
    ASSERT_TRUE(lib->StartSearchProgram());
    const int second = folder.pid();
    ASSERT_TRUE(alive(second));
    lib->Close();
    EXPECT_FALSE(alive(second));
    EXPECT_TRUE(ourChildren().empty());
    // Close drops the hits of the earlier search as well as ending the program.
    EXPECT_TRUE(lib->hitLines.empty());
}

TEST_F(NistProgram, ASearchTriesTheFileSpecFileAgainAfterItFailed) {
    const auto lib = open();
    // The folder "later" does not exist yet, so the file cannot be created there.
    lib->fileSpecPath = folder.work + "/later/filespec.fil";
    EXPECT_EQ(search(*lib), 0);
    EXPECT_TRUE(ui->sawMessageContaining("Couldn't create filespec.fil"));
    EXPECT_TRUE(ui->sawMessageContaining(lib->fileSpecPath));
    // The path was changed only in the library object. The program learns it from AUTOIMP.MSD, so
    // the file must name the same place or the two would not meet.
    writeFile(folder.file("AUTOIMP.MSD"), lib->fileSpecPath + "\n");
    std::filesystem::create_directory(folder.work + "/later");
    EXPECT_EQ(search(*lib), 2);
}

TEST_F(NistProgram, AnUnwritableSpectrumFileStopsTheSearchNamingIt) {
    const auto lib = open();
    ASSERT_EQ(search(*lib), 2);
    std::filesystem::remove(folder.work + "/nistfile.msp");
    // Opening a folder for writing fails for every user, whereas removed write permission would
    // not stop an administrator.
    std::filesystem::create_directory(folder.work + "/nistfile.msp");  // a folder where the file should be
    EXPECT_EQ(search(*lib), 0);
    EXPECT_TRUE(ui->sawMessageContaining(folder.work + "/nistfile.msp"));
}

TEST(NistProgramPaths, LongProgramAndFileSpecPathsAreUsedWhole) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    // The two names and their slashes add 182 characters, which pushes both the command line and
    // the file-spec path past 200.
    const std::string deep = std::string(90, 'p') + "/" + std::string(90, 'q') + "/";
    ProgramFolder folder(deep);
    ASSERT_GT(folder.programPath.size() + std::string(" /instrument /PAR=4").size(), 200u);
    NIST_LIBRARY lib(folder.programPath);
    ASSERT_GT(lib.fileSpecPath.size(), 200u);
    searchScan(12, "/data/run.D", "", benzeneLike());
    lib.PreSearch();
    lib.SearchSpectrum();
    EXPECT_EQ(lib.hitCount, 2u);
    EXPECT_EQ(folder.arguments().front(), folder.programPath);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(NistProgramRecorded, EachRunEndsTheEarlierProgramAndEmptiesTheLogBeforeItStarts) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    platform::ScopedProcessLauncher<platform::RecordingProcessLauncher> launcher;
    ProgramFolder folder;
    NIST_LIBRARY lib(folder.programPath);
    std::vector<std::string> logsAtStart;
    // Runs in place of the program at each start. It records the log before writing its own block,
    // so logsAtStart shows what a real program would have found.
    launcher->program = [&](const std::vector<std::string>& argv, const std::string& where) {
        logsAtStart.push_back(folder.log());
        EXPECT_EQ(where, std::filesystem::current_path().string());
        writeFile(folder.file("nistlog.txt"), "Scan No.  12  x\nHit 1  : <<A>>;<<B>>; MF: 1; RMF: 1; Prob: 5; CAS:1; Mw: 9; Id: 1.\n");
    };
    // Applies to the first wait only; the second search gets its hit.
    launcher->waits = {{platform::WaitOutcome::TimedOut, 0}};
    settings.get().write("SearchDlg", "ProgramTimeout", "1");
    searchScan(12, "/data/run.D", "", benzeneLike());
    const auto before = std::chrono::steady_clock::now();
    lib.SearchSpectrum();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(lib.hitCount, 0u);  // timed out: its log is not taken
    lib.SearchSpectrum();
    EXPECT_EQ(lib.hitCount, 1u);
    // The one terminate stands between the two runs: the timed-out program is ended before the
    // second start.
    EXPECT_EQ(launcher->callNames(), (std::vector<std::string>{"start", "wait", "terminate", "start", "wait"}));
    // The whole time-out, less what passed before the wait began (on a loaded machine, any of it).
    EXPECT_LE(launcher->calls[1].timeout, std::chrono::seconds(1));
    // If the wait began 2.4 ms into the search with 997 ms left, the measured time rounds up to at
    // least 3 ms and the sum reaches 1000 ms. Rounding down could miss it by a fraction.
    EXPECT_GE(launcher->calls[1].timeout + std::chrono::ceil<std::chrono::milliseconds>(took), std::chrono::seconds(1));
    // The first run left a block of scan 12 in the log, so the second entry is empty only because
    // the log was cleared again before the start.
    EXPECT_EQ(logsAtStart, (std::vector<std::string>{"", ""}));
}

}  // namespace
