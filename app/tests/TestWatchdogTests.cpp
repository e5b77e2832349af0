// The window tests' watchdog: a test that stands still, in a wait of its own or in a call that does
// not return, is named with what it stands in and the stacks of its threads, and its program ends,
// well before ctest's time-out. Each probe runs in this test program started once more, given a
// few seconds where ctest gives ten minutes.
#include "app/tests/SpawnLogged.h"
#include "app/tests/TestWatchdog.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using kestrum_test::pumpUntil;

// The probes stand still on purpose; they run only when the tests below start them. The line of
// each probe's wait, as the watchdog names it, is counted from here.
constexpr int kProbesLine = __LINE__;
TEST(WatchdogProbe, DISABLED_StandsInAWait) {
    (void)pumpUntil([] { return false; }, 24 * 3600 * 1000);   // a day: kProbesLine + 2
}
TEST(WatchdogProbe, DISABLED_StandsInACall) {
    EXPECT_TRUE(pumpUntil([] { return true; }));   // kProbesLine + 5
    // A call that never returns: a read of a pipe no one writes to.
    int never[2];
    ASSERT_EQ(::pipe(never), 0);
    char c = 0;
    (void)::read(never[0], &c, 1);
}

// Whether the program `name` is on the path.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// A message box and a dialog of the program's own, shown modal where no one answers them.
TEST(WatchdogProbe, DISABLED_LeavesModalDialogsUnanswered) {
    wxMessageDialog box(nullptr, "No one answers this", "Unexpected", wxOK);
    EXPECT_EQ(box.ShowModal(), wxID_CANCEL);
    wxDialog own(nullptr, wxID_ANY, "Own dialog");
    EXPECT_EQ(own.ShowModal(), wxID_CANCEL);
}

struct ProbeEnd {
    bool ended = false;
    int exitCode = -1;   // -1: it did not exit of itself
    bool aborted = false;
    std::string said;   // its output, stdout and stderr
};

// Runs the probe `name` in this program started once more, whose watchdog is given the time ctest
// would give a program of `seconds`, and waits for its end.
ProbeEnd runProbe(const std::string& name, int seconds) {
    const kestrum_test::TempDir dir;
    const std::string out = dir.file("probe.out");
    std::vector<std::string> args{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=WatchdogProbe.DISABLED_" + name};
    // Not one of ctest's shards, nor its filter: the probe alone runs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (!v.starts_with("GTEST_") && !v.starts_with("KESTRUM_TEST_TIMEOUT=")) env.push_back(v);
    }
    env.push_back("KESTRUM_TEST_TIMEOUT=" + std::to_string(seconds));
    pid_t pid = 0;
    const int failed = kestrum_test::spawnLogged(args, env, out, false, pid);
    ProbeEnd end;
    if (failed != 0) {
        ADD_FAILURE() << "the probe could not be started: " << std::strerror(failed);
        return end;
    }
    int status = 0;
    end.ended = kestrum_test::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!end.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    end.aborted = end.ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    if (end.ended && WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    std::ifstream said(out, std::ios::binary);
    end.said.assign(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    return end;
}

TEST(TestWatchdog, NamesATestStandingInItsWaitOrInACallAndEndsItsProgram) {
    const struct {
        const char* probe;
        std::string standsIn;   // what the watchdog says it stands in
    } cases[] = {
        {"StandsInAWait", "it stands in its wait pumpUntil at " __FILE__ ":" + std::to_string(kProbesLine + 2)},
        {"StandsInACall", "it stands in none of its waits: a call has not returned for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        const ProbeEnd end = runProbe(c.probe, 4);
        ASSERT_TRUE(end.ended) << "the probe's watchdog did not end it:\n" << end.said;
        EXPECT_TRUE(end.aborted) << end.said;
        const std::string test = std::string("WatchdogProbe.DISABLED_") + c.probe;
        EXPECT_NE(end.said.find("[ WATCHDOG ] " + test + " has run "), std::string::npos) << end.said;
        EXPECT_NE(end.said.find("too near the end of the time ctest gives the program"), std::string::npos) << end.said;
        EXPECT_NE(end.said.find(c.standsIn), std::string::npos) << end.said;
        if (std::string(c.probe) == "StandsInACall") {
            EXPECT_NE(end.said.find(", since its wait pumpUntil at " __FILE__ ":" + std::to_string(kProbesLine + 5) +
                                    " ended"),
                      std::string::npos)
                << end.said;
        }
        EXPECT_NE(end.said.find("[ WATCHDOG ] " + test + " was ended by the window tests' watchdog"), std::string::npos)
            << end.said;
        // The stacks show where it stands, in the probe's own body.
        if (onPath("gdb")) {
            EXPECT_NE(end.said.find(std::string("WatchdogProbe_DISABLED_") + c.probe + "_Test::TestBody"),
                      std::string::npos)
                << end.said;
        }
    }
}

// A modal dialog no one answers, where the test did not expect one, fails the test, named with
// what it says, and is cancelled, so that the test goes on; a tenth of ctest's time here, two
// whole waits under ctest.
TEST(TestWatchdog, AModalDialogNoOneAnswersFailsTheTestAndIsCancelled) {
    const ProbeEnd end = runProbe("LeavesModalDialogsUnanswered", 40);
    ASSERT_TRUE(end.ended) << end.said;
    EXPECT_EQ(end.exitCode, 1) << end.said;   // failed, and ended of itself
    for (const std::string dialog : {"GtkMessageDialog \"Unexpected\" saying \"No one answers this\"", "wxDialog \"Own dialog\""})
        EXPECT_NE(end.said.find("a modal dialog stood 4 s with no one to answer it, the test waiting on it: " + dialog +
                                "; it is cancelled"),
                  std::string::npos)
            << end.said;
    EXPECT_EQ(end.said.find("[ WATCHDOG ]"), std::string::npos) << end.said;
}

}  // namespace
