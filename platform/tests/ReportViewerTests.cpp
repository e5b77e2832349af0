/*
 * Checks how a report is handed to an outside viewer program: building the argument list from the
 * settings, launching it, and wording its failure. The tests that build or launch a command first
 * put a scoped profile in place, whose Batch/ReportViewer entry picks the program. One launch
 * really runs a shell script, which leaves its arguments in a file for the test to read back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {
std::string readWhenThere(const std::string& path) {
    // The viewer runs on its own: wait until it has written what it saw.
    EXPECT_TRUE(kestrum_test::waitFor([&] { return std::filesystem::exists(path + ".done"); })) << "the viewer ran";
    // A wait that timed out does not stop here: the text read is then empty or partial, so the
    // caller's comparison fails too.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(ReportViewer, TheDesktopHandlerUnlessTheSettingsNameACommand) {
    ScopedMemoryProfile settings;
    EXPECT_EQ(reportViewerCommand("/r/a b.rpt"), (std::vector<std::string>{"xdg-open", "/r/a b.rpt"}));
    // Quotes keep the space inside the program's path, and the two blanks after it yield no empty
    // argument. The report's path is added last.
    settings.get().write("Batch", "ReportViewer", "\"/opt/my viewer/bin/view\"  --plain -x");
    EXPECT_EQ(reportViewerCommand("/r/a.rpt"),
              (std::vector<std::string>{"/opt/my viewer/bin/view", "--plain", "-x", "/r/a.rpt"}));
}

TEST(ReportViewer, PassesAHostilePathAsOneArgumentAndRunsNothingElse) {
    kestrum_test::TempDir dir;
    const std::string seen = dir.file("seen");
    // The text is written before the .done file appears, so whoever sees .done reads a finished
    // text.
    const std::string script = dir.write("view.sh", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"" + seen +
                                                        "\"\ntouch \"" + seen + ".done\"\n");
    ::chmod(script.c_str(), 0755);
    ScopedMemoryProfile settings;
    settings.get().write("Batch", "ReportViewer", script + " --flag");
    // Split at blanks, the second argument would end at "run"; passed through a shell, the touch
    // commands would leave the pwned files looked for below.
    const std::string hostile = dir.file("run 1; touch pwned $(touch pwned2) `touch pwned3`.rpt");
    // Fatal, so that a failed launch does not go on to wait for output.
    ASSERT_TRUE(launchReportViewer(hostile));
    EXPECT_EQ(readWhenThere(seen), "--flag|" + hostile);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
    EXPECT_FALSE(std::filesystem::exists("pwned3"));
}

TEST(ReportViewer, AViewerThatIsNotThereIsReported) {
    kestrum_test::TempDir dir;
    ScopedMemoryProfile settings;
    settings.get().write("Batch", "ReportViewer", dir.file("no-such-viewer"));
    EXPECT_FALSE(launchReportViewer(dir.file("a.rpt")));
    // A bare name this time, where the first was a full path; both must fail at launch.
    settings.get().write("Batch", "ReportViewer", "kestrum-no-such-viewer-anywhere");
    EXPECT_FALSE(launchReportViewer(dir.file("a.rpt")));
}

TEST(ReportViewer, TheRecordingFormKeepsTheReportsAndAnswersFromItsScript) {
    ScopedRecordingUi rec;
    EXPECT_TRUE(ui().showReport("/r/one.rpt"));
    rec->reportViewerFails = true;
    EXPECT_FALSE(ui().showReport("/r/two.rpt"));
    // The report whose showing failed is kept as well, in call order.
    EXPECT_EQ(rec->reports, (std::vector<std::string>{"/r/one.rpt", "/r/two.rpt"}));
    StderrUi tool;
    EXPECT_TRUE(tool.showReport("/r/three.rpt"));
}

// What is said of a viewer that ended with a failure: xdg-open's "no method available" (3) as the
// desktop having no program for the report, any other status or signal with the viewer's name.
TEST(ReportViewer, AViewersFailureIsSaidWithItsNameAndStatus) {
    const struct {
        const char* viewer;
        // Zero or more is an exit status, a negative value the signal negated: -9 is signal 9.
        int status;
        const char* said;
    } cases[] = {
        {"xdg-open", 0, ""},
        {"xdg-open", 3, "xdg-open found no program for it"},
        {"/usr/bin/xdg-open", 3, "xdg-open found no program for it"},
        {"xdg-open", 4, "xdg-open ended with status 4"},
        {"/opt/my viewer/view", 3, "/opt/my viewer/view ended with status 3"},
        {"less", 1, "less ended with status 1"},
        {"less", -9, "less was ended by signal 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportViewerFailure(c.viewer, c.status), c.said) << c.viewer << " " << c.status;
}
