// The programs run as a user runs them: a tool's standard output is what it was asked for, and
// its standard error stays empty when nothing went wrong (no word from the libraries it loads).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DisplayText.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/MassLynxFixture.h"

extern char** environ;

namespace {

struct ToolRun {
    int code = -1;
    std::string out, err;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `argv` with its standard output and error in files of `dir`, and waits for it.
ToolRun run(const std::vector<std::string>& argv, const kestrum_test::TempDir& dir) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun r;
    if (started != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = contents(out);
    r.err = contents(err);
    return r;
}

std::string sample(const char* name) { return kestrum_test::binaryDir() + "/sample/" + name; }

// readbench on the samples the build writes for `make run`: a ChemStation run, and a TOF run read
// through the XML access server, whose loading used to say that logging had no appender.
TEST(ToolOutput, ReadbenchPrintsOnlyItsJsonForEachSample) {
    for (const auto& [file, reader] : std::vector<std::pair<std::string, std::string>>{
             {sample("data.ms"), "HPMSD"}, {sample("demo.TOFdata2"), "ZM_TOF"}}) {
        const kestrum_test::TempDir dir;
        const ToolRun r = run({READBENCH_PROGRAM, file}, dir);
        EXPECT_EQ(r.code, 0) << file;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.out.rfind("{\"reader\": \"" + reader + "\", ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 2)), "}\n") << file;
    }
}

// readbench --header prints the header listing only, one line a line, for each sample.
TEST(ToolOutput, ReadbenchHeaderPrintsOnlyTheListing) {
    for (const auto& [file, banner] : std::vector<std::pair<std::string, std::string>>{
             {sample("data.ms"), "*** HP Chemstation Header Information ****\n"},
             {sample("demo.TOFdata2"), "***** ZM_TOF Header Information ***************\n"}}) {
        const kestrum_test::TempDir dir;
        const ToolRun r = run({READBENCH_PROGRAM, "--header", file}, dir);
        EXPECT_EQ(r.code, 0) << file;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
        EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
        EXPECT_EQ(r.out.back(), '\n') << file;
    }
}

// readbench's exit code agrees with what it printed: 0 when nothing was said, 3 when it read a run
// but said damage of it (a calibration it could not apply), and so with --header.
TEST(ToolOutput, ReadbenchExitsAsWhatItSaid) {
    const kestrum_test::TempDir soundDir, steepDir;
    kestrum_test::MlRun folder;
    folder.functions[0].scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    folder.header = "$$ Cal Function 1: 0.5,1.0005,0,0,0,T0\n";
    folder.write(soundDir);
    folder.header = "$$ Cal Function 1: 0.5,1.0005e3,0,0,0,T0\n";
    const std::string steepHeader = folder.write(steepDir);
    const std::string said = "readbench: File error: The mass calibration of function 1 cannot be read from " +
                             steepHeader + ": its line puts m/z 50 at 50025.5, further than any calibration moves a "
                                           "mass. Its masses are shown uncalibrated.\n";
    struct Case {
        std::vector<std::string> argv;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{READBENCH_PROGRAM, soundDir.file("RUN1.RAW")}, 0, ""},
        {{READBENCH_PROGRAM, "--header", soundDir.file("RUN1.RAW")}, 0, ""},
        {{READBENCH_PROGRAM, steepDir.file("RUN1.RAW")}, 3, said},
        {{READBENCH_PROGRAM, "--header", steepDir.file("RUN1.RAW")}, 3, said},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1]);
        const kestrum_test::TempDir out;
        const ToolRun r = run(c.argv, out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(r.out.empty());
    }
}

TEST(ToolOutput, MsplibPrintsOnlyItsSummary) {
    const kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string("Name: Benzene\nNum Peaks: 2\n50 160; 78 999\n"));
    const ToolRun r = run({MSPLIB_PROGRAM, in, dir.file("lib")}, dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1 record written to " + dir.file("lib/NIST.DB") + ", 0 skipped, 0 with structures\n");
}

// A message quoting bytes of a file, or a name, that are not UTF-8 reaches the terminal as UTF-8
// (Windows-1252 read as the program shows it), and a function the file lacks is refused.
TEST(ToolOutput, ToolsSayWhatTheyQuoteAsUtf8) {
    const kestrum_test::TempDir dir;
    const std::string infrared = dir.write("ir.jdx", "##TITLE= ir\n##JCAMP-DX= 5.00\n##DATA TYPE=INFRARED SPECTRUM \xE9\n"
                                                     "##DATA CLASS= PEAK TABLE\n##NPOINTS= 1\n"
                                                     "##PEAK TABLE=(XY..XY)\n41,100\n##END=\n");
    const ToolRun refused = run({READBENCH_PROGRAM, infrared}, dir);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "readbench: File error: Not a JCAMP-DX mass spectrum: the data type of ir.jdx is INFRARED SPECTRUM \xC3\xA9\n" +
                  infrared + "\n");

    const ToolRun noFunction = run({READBENCH_PROGRAM, sample("data.ms"), "--function", "2"}, dir);
    EXPECT_EQ(noFunction.code, 1);
    EXPECT_EQ(noFunction.out, "");
    EXPECT_EQ(noFunction.err, "readbench: File error: data.ms has no function 2: its only function is 0\n");

    const std::string latin1 = dir.write("Naphthal\xE8ne.msp", "Name: Naphthal\xE8ne\nNum Peaks: 2\n128 999; 102 x\n\n"
                                                               "Name: Benzene\nNum Peaks: 1\n78 999\n");
    const ToolRun built = run({MSPLIB_PROGRAM, latin1, dir.file("lib")}, dir);
    EXPECT_EQ(built.code, 0);
    EXPECT_EQ(built.err, dir.file("Naphthal\xC3\xA8ne.msp") + ": line 3: skipped: a peak that is not a number\n");
}

// A tool names itself, not the program, in what it says; and a paged JCAMP-DX run's header listing
// ends its last line, its notice said once.
TEST(ToolOutput, ReadbenchNamesItselfAndSaysANoticeOnce) {
    const kestrum_test::TempDir dir;
    const std::string empty = dir.write("empty.ms", "");
    const ToolRun refused = run({READBENCH_PROGRAM, empty}, dir);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "readbench: Cannot open " + empty + ": the file is empty\n");

    const std::string paged = dir.file("paged.jdx");
    ASSERT_EQ(run({SAMPLEGEN_PROGRAM, paged, "--pages", "40", "--peaks", "400"}, dir).code, 0);
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "--header" : "measure");
        const ToolRun r = header ? run({READBENCH_PROGRAM, "--header", paged}, dir) : run({READBENCH_PROGRAM, paged}, dir);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "readbench: File information: " + paged + " holds 40 spectra: only the first is shown.\n");
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
    }
}

// Whatever a tool says of a name whose bytes are Windows-1252 (a run unpacked from a Windows
// archive) reaches the terminal as UTF-8, the name readable in it.
TEST(ToolOutput, EveryToolQuotesANameThatIsNotUtf8AsUtf8) {
    const kestrum_test::TempDir dir;
    const std::string notAFolder = dir.write("plain.txt", "not a folder");
    const std::string latin = notAFolder + "/lat\xE9";   // no such file: a file stands where its folder would be
    const std::string shown = notAFolder + "/lat\xC3\xA9";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    };
    std::vector<Case> cases = {
        {"readbench", {READBENCH_PROGRAM, latin + "/Op\xE9rateur.CDF"}},
        {"readbench --header", {READBENCH_PROGRAM, "--header", latin + "/Op\xE9rateur.CDF"}},
        {"msplib", {MSPLIB_PROGRAM, latin + "/Naphthal\xE8ne.msp", dir.file("lib")}},
        {"tofgen", {TOFGEN_PROGRAM, "--out", latin + ".TOFdata2", "--spectra", "3", "--bins", "100"}},
        {"tofgen, its folder missing", {TOFGEN_PROGRAM, "--out", latin + "/run.TOFdata2"}},
        {"samplegen", {SAMPLEGEN_PROGRAM, latin + ".ms", "--scans", "5", "--peaks", "5"}},
        {"samplegen, JCAMP-DX", {SAMPLEGEN_PROGRAM, latin + ".jdx", "--pages", "5", "--peaks", "50"}},
#ifdef ELEMENTSFILE_PROGRAM
        {"elementsfile", {ELEMENTSFILE_PROGRAM, latin + ".txt"}},
#endif
#ifdef KESTRUM_COMREG_PROGRAM
        {"kestrum-comreg", {KESTRUM_COMREG_PROGRAM, latin + ".so"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.argv, dir);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(platform::isUtf8(r.err)) << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        const std::string tool = c.name;
        EXPECT_EQ(r.err.rfind(tool.substr(0, tool.find_first_of(" ,")) + ": ", 0), 0u) << r.err;
    }
}

// The generators write their file and say nothing.
TEST(ToolOutput, TofgenAndSamplegenWriteTheirRunsSilently) {
    const kestrum_test::TempDir dir;
    const ToolRun tof = run({TOFGEN_PROGRAM, "--out", dir.file("run.TOFdata2"), "--spectra", "3", "--bins", "100",
                             "--tunes", "1", "--compounds", "1"},
                            dir);
    EXPECT_EQ(tof.code, 0);
    EXPECT_EQ(tof.out + tof.err, "");
    const ToolRun ms = run({SAMPLEGEN_PROGRAM, dir.file("run.ms"), "--scans", "5", "--peaks", "5"}, dir);
    EXPECT_EQ(ms.code, 0);
    EXPECT_EQ(ms.out + ms.err, "");
    // What they wrote reads back, again without a word on the side.
    for (const char* name : {"run.TOFdata2", "run.ms"}) {
        const ToolRun r = run({READBENCH_PROGRAM, dir.file(name)}, dir);
        EXPECT_EQ(r.code, 0) << name;
        EXPECT_EQ(r.err, "") << name;
    }
}


// --scans sets a JCAMP-DX run's pages as it sets a ChemStation run's scans (--pages is its other
// name); without --peaks the pages hold as many peaks each as the default run's do.
TEST(ToolOutput, SamplegenWritesTheScansAskedForAsJcampPages) {
    struct Case {
        std::vector<std::string> args;
        int pages;
    };
    for (const Case& c : {Case{{"--scans", "50"}, 50}, Case{{"--pages", "7"}, 7},
                          Case{{"--scans", "12", "--peaks", "600"}, 12}, Case{{}, 2103}}) {
        const kestrum_test::TempDir dir;
        std::vector<std::string> argv{SAMPLEGEN_PROGRAM, dir.file("run.jdx")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 2 ? argv[2] + " " + (argv.size() > 3 ? argv[3] : "") : "defaults");
        const ToolRun r = run(argv, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const std::string text = contents(dir.file("run.jdx"));
        int pages = 0, peaks = 0;
        for (std::size_t at = text.find("##PAGE="); at != std::string::npos; at = text.find("##PAGE=", at + 1)) ++pages;
        for (std::size_t at = text.find("##NPOINTS="); at != std::string::npos; at = text.find("##NPOINTS=", at + 1))
            peaks += std::atoi(text.c_str() + at + 10);
        EXPECT_EQ(pages, c.pages);
        const bool given = c.args.size() > 2;
        EXPECT_EQ(peaks, given ? 600 : c.pages * 213733 / 2103);
        // readbench opens it as the program does.
        const ToolRun read = run({READBENCH_PROGRAM, dir.file("run.jdx")}, dir);
        EXPECT_EQ(read.code, 0) << read.err;
    }
}

// Every tool prints its usage on standard output for --help and -h, and ends with 0: what was
// asked for came out. Called wrongly (no arguments), the usage goes to standard error with an
// exit code that is not 0, and standard output stays empty.
TEST(ToolOutput, EveryToolPrintsItsUsageForHelp) {
    struct Tool {
        const char* name;
        const char* program;
        bool usageWithoutArguments;   // the NIST stand-in looks for its exchange files instead
    };
    const std::vector<Tool> tools = {
        {"readbench", READBENCH_PROGRAM, true},   {"msplib", MSPLIB_PROGRAM, true},
        {"tofgen", TOFGEN_PROGRAM, true},         {"samplegen", SAMPLEGEN_PROGRAM, true},
#ifdef ELEMENTSFILE_PROGRAM
        {"elementsfile", ELEMENTSFILE_PROGRAM, true},
#endif
#ifdef KESTRUM_COMREG_PROGRAM
        {"kestrum-comreg", KESTRUM_COMREG_PROGRAM, true},
#endif
#ifdef FAKE_NIST_SEARCH_PROGRAM
        {"fake_nist_search", FAKE_NIST_SEARCH_PROGRAM, false},
#endif
    };
    for (const Tool& tool : tools) {
        for (const char* asked : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool.name) + " " + asked);
            const kestrum_test::TempDir dir;
            const ToolRun r = run({tool.program, asked}, dir);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("usage: " + std::string(tool.name) + " ", 0), 0u) << r.out;
            EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
        }
        if (!tool.usageWithoutArguments) continue;
        SCOPED_TRACE(std::string(tool.name) + " without arguments");
        const kestrum_test::TempDir dir;
        const ToolRun r = run({tool.program}, dir);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: " + std::string(tool.name) + " "), std::string::npos) << r.err;
    }
}

}  // namespace
