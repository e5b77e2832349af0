/*
 * Runs the real launcher on /bin/sh, /bin/sleep, /bin/true and small files in temporary folders.
 * The tests check a process through /proc as well as through the launcher's own list, so a pid
 * that was merely forgotten does not pass as ended. The sleeps of 30 seconds far outlast the short
 * waits, so a wait that returns early does so because of the time-out, Cancel or the caller's sign
 * under test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/ProcessLauncher.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Counts the looks of a wait and answers Cancel from the n-th on (0: never).
class CountingProgress : public Progress {
public:
    explicit CountingProgress(int cancelFrom = 0) : m_cancelFrom(cancelFrom) {}
    void setRange(int, int) override {}
    void setPos(int) override {}
    void setStatus(std::string_view) override {}
    bool checkCancel() override {
        ++checks;
        // The look is counted first, so cancelFrom 3 cancels at the third look and at each one
        // after it.
        return m_cancelFrom > 0 && checks >= m_cancelFrom;
    }
    int checks = 0;

private:
    int m_cancelFrom;
};

// A file that cannot be opened gives an empty string, which waitForLine takes as not written yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A process that exists and has not ended (a zombie nobody reaps has ended).
bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one is sought. In "42 (sh) S 1" it is at index 6 and the state letter at 8.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A process that may still be on its way out: a signal is delivered when the process next runs.
bool goneSoon(int pid) {
    // Gives up after about 3 seconds (300 looks, 10 ms apart).
    for (int i = 0; i < 300 && alive(pid); ++i) std::this_thread::sleep_for(10ms);
    return !alive(pid);
}

// Waits for a file a child writes (its contents complete once it ends with a line break).
std::string waitForLine(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = readFile(path);
        // Without the line break, a pid of 1234 could be read while only "12" had been written.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(10ms);
    }
    // After about 5 seconds the result is empty; atoi makes 0 of it, which the caller's check for
    // a positive pid catches.
    return {};
}

}  // namespace

TEST(PosixProcessLauncher, PassesEachArgumentAsItStandsInTheFolderGiven) {
    kestrum_test::TempDir dir;
    PosixProcessLauncher launcher;
    const std::string longArgument(5000, 'x');
    // The "sh" after the script becomes $0, so "$@" begins with "a  b". The two touch texts would
    // leave files behind if a shell parsed them again, and "seen" lands in dir only if the folder
    // was applied.
    const std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > seen", "sh", "a  b", "$(touch pwned)",
                                           "; touch pwned2", longArgument, "/instrument", "/PAR=4"};
    std::string error;
    const auto h = launcher.start(argv, dir.str(), error);
    ASSERT_TRUE(h) << error;
    CountingProgress progress;
    const WaitResult r = launcher.waitExit(*h, progress, 10s);
    EXPECT_EQ(r.outcome, WaitOutcome::Exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("seen")), "a  b\n$(touch pwned)\n; touch pwned2\n" + longArgument + "\n/instrument\n/PAR=4\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned2")));
    EXPECT_TRUE(launcher.running().empty());
}

TEST(PosixProcessLauncher, ReportsTheExitCodeAndASignal) {
    PosixProcessLauncher launcher;
    CountingProgress progress;
    std::string error;
    struct Case { const char* script; int code; };
    // $$ is the shell's own pid, so the started program itself dies of signal 9 and 137 is
    // expected.
    for (const Case c : {Case{"exit 7", 7}, Case{"exit 0", 0}, Case{"kill -9 $$", 128 + 9}}) {
        const auto h = launcher.start({"/bin/sh", "-c", c.script}, "", error);
        ASSERT_TRUE(h) << error;
        const WaitResult r = launcher.waitExit(*h, progress, 10s);
        EXPECT_EQ(r.outcome, WaitOutcome::Exited) << c.script;
        EXPECT_EQ(r.exitCode, c.code) << c.script;
    }
}

TEST(PosixProcessLauncher, RefusesAProgramThatCannotRunWithTheReason) {
    kestrum_test::TempDir dir;
    const std::string notExecutable = dir.write("plain", "#!/bin/sh\nexit 0\n");
    // Made executable below, but it is neither a binary nor a script with a #! line, so the
    // refusal must come from its format and not from its permissions.
    const std::string noFormat = dir.write("garbage", "just some text\n");
    ::chmod(noFormat.c_str(), 0755);
    struct Case { std::string program; std::string reason; };
    PosixProcessLauncher launcher;
    for (const Case& c : {Case{dir.file("missing"), "No such file"}, Case{notExecutable, "Permission denied"},
                          Case{noFormat, "Exec format error"}, Case{"", "no program"}}) {
        std::string error;
        EXPECT_FALSE(launcher.start({c.program}, "", error)) << c.program;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.program << ": " << error;
    }
    std::string error;
    // The program itself can run, so only the missing folder can make this start fail.
    EXPECT_FALSE(launcher.start({"/bin/true"}, dir.file("no-such-folder"), error));
    EXPECT_TRUE(launcher.running().empty());
}

TEST(PosixProcessLauncher, AHungProgramTimesOutAndTerminateEndsAndReapsIt) {
    PosixProcessLauncher launcher;
    CountingProgress progress;
    std::string error;
    const auto h = launcher.start({"/bin/sleep", "30"}, "", error);
    ASSERT_TRUE(h) << error;
    const auto begin = std::chrono::steady_clock::now();
    const WaitResult r = launcher.waitExit(*h, progress, 300ms);
    EXPECT_EQ(r.outcome, WaitOutcome::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
    // Looks 50 ms apart over 300 ms make about seven; asking for three leaves room for a slow
    // machine.
    EXPECT_GE(progress.checks, 3);  // the dialog ran while it waited
    EXPECT_TRUE(alive(h->pid));
    launcher.terminate(*h);
    // Needs no goneSoon: terminate returns only after the program has been reaped.
    EXPECT_FALSE(alive(h->pid));
    EXPECT_TRUE(launcher.running().empty());
    launcher.terminate(*h);  // a second time does nothing
}

TEST(PosixProcessLauncher, CancelEndsTheWaitAtTheLookItIsPressed) {
    PosixProcessLauncher launcher;
    CountingProgress progress(3);
    std::string error;
    const auto h = launcher.start({"/bin/sleep", "30"}, "", error);
    ASSERT_TRUE(h) << error;
    // The third look comes after about 100 ms, far from the 60 s limit.
    EXPECT_EQ(launcher.waitExit(*h, progress, 60s).outcome, WaitOutcome::Cancelled);
    EXPECT_EQ(progress.checks, 3);
    launcher.terminate(*h);
    EXPECT_FALSE(alive(h->pid));
}

TEST(PosixProcessLauncher, TerminateEndsWhatTheProgramStartedAndAProgramIgnoringTheRequest) {
    kestrum_test::TempDir dir;
    PosixProcessLauncher launcher;
    std::string error;
    // A wrapper that keeps a child of its own, and one that ignores SIGTERM.
    for (const char* script : {"sleep 30 & echo $! > child; wait", "trap '' TERM; sleep 30 & echo $! > child; wait"}) {
        // The pid file of the previous round would otherwise be read as this round's child.
        std::filesystem::remove(dir.file("child"));
        const auto h = launcher.start({"/bin/sh", "-c", script}, dir.str(), error);
        ASSERT_TRUE(h) << error;
        const int child = std::atoi(waitForLine(dir.file("child")).c_str());
        ASSERT_GT(child, 0) << script;
        EXPECT_TRUE(alive(child));
        // The first script dies of SIGTERM. In the second the ignored signal is inherited by the
        // sleep too, so both last until the SIGKILL that follows the grace time of 500 ms.
        launcher.terminate(*h);
        EXPECT_FALSE(alive(h->pid)) << script;
        // The launcher can reap only its own child; the grandchild is left to another process to
        // reap, so its end may show a little later.
        EXPECT_TRUE(goneSoon(child)) << script;
    }
}

TEST(PosixProcessLauncher, EndsProgramsStillRunningWhenItGoes) {
    std::string error;
    int pid = 0;
    {
        PosixProcessLauncher launcher;
        const auto h = launcher.start({"/bin/sleep", "30"}, "", error);
        ASSERT_TRUE(h) << error;
        // Copied out because the handle goes with the block, at whose end the launcher's
        // destructor must end the program.
        pid = h->pid;
    }
    EXPECT_FALSE(alive(pid));
}

TEST(PosixProcessLauncher, TheCallersSignOfFinishedWorkEndsTheWaitAndLeavesTheProgramRunning) {
    PosixProcessLauncher launcher;
    CountingProgress progress;
    std::string error;
    const auto h = launcher.start({"/bin/sleep", "30"}, "", error);
    ASSERT_TRUE(h) << error;
    int asked = 0;
    // False at looks one and two, true at the third; a count of exactly 3 shows that the wait asks
    // once a look and stops at the first true.
    const WaitResult r = launcher.waitExit(*h, progress, 60s, [&] { return ++asked == 3; });
    EXPECT_EQ(r.outcome, WaitOutcome::Finished);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(alive(h->pid));
    launcher.terminate(*h);
    EXPECT_FALSE(alive(h->pid));
}
