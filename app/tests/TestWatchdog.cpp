/*
 * Ends a test program that has stood still, after reporting where it stands. A gtest listener
 * writes the name and start of the test under way into a state it shares with a detached thread,
 * which looks at it each second together with the waits that WaitsNoted records. Once a deadline
 * has passed, the thread reports on stderr, has gdb attach to this process for the stacks, and
 * aborts. Listener, thread and TestWatchdog each hold the state by shared_ptr, and its lock guards
 * the test's name and start.
 */
#include "app/tests/TestWatchdog.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace kestrum_test {

using Clock = std::chrono::steady_clock;

namespace {

long secondsSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count());
}

// `w.kind` must not be null, as a std::string cannot be built from a null pointer; the callers
// test it first.
std::string placeOf(const WaitPlace& w) { return std::string(w.kind) + " at " + w.file + ":" + std::to_string(w.line); }

// What the test stands in: the wait under way, or the call after its last wait.
std::string standsIn(Clock::time_point testStart) {
    const WaitsNoted& waits = WaitsNoted::instance();
    const WaitPlace under = waits.underWay();
    if (under.kind) return "it stands in its wait " + placeOf(under) + ", begun " + std::to_string(secondsSince(under.since)) + " s ago";
    const WaitPlace last = waits.lastEnded();
    // A wait that ended before this test began belongs to an earlier test, so it is not named.
    if (last.kind && last.since >= testStart)
        return "it stands in none of its waits: a call has not returned for " + std::to_string(secondsSince(last.since)) +
               " s, since its wait " + placeOf(last) + " ended";
    return "it stands in none of its waits: a call has not returned since the test began, before any wait of its own";
}

// The stacks of every thread of this program, as gdb shows them, on stderr; gdb gets a minute.
void printStacks() {
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"gdb", "-batch", "-nx", "-q", "-p", pid.c_str(), "-ex", "thread apply all bt 40", nullptr};
    // A system that lets a process be traced only by its ancestors lets this one's child.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    // gdb's stdout joins stderr, so that the stacks stand in the same stream as the report; its
    // stdin is /dev/null, so it cannot stop to ask for input.
    posix_spawn_file_actions_adddup2(&io, 2, 1);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    pid_t gdb = 0;
    const int failed = ::posix_spawnp(&gdb, "gdb", &io, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&io);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (failed != 0) {
        std::fprintf(stderr, "[ WATCHDOG ] no stacks: gdb could not be started (%s)\n", std::strerror(failed));
        return;
    }
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (::waitpid(gdb, nullptr, WNOHANG) != gdb) {
        if (Clock::now() >= end) {
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, nullptr, 0);
            std::fprintf(stderr, "[ WATCHDOG ] gdb did not finish the stacks within a minute\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

std::optional<std::chrono::seconds> ctestTime() {
    const char* set = std::getenv("KESTRUM_TEST_TIMEOUT");
    if (!set || !*set) return std::nullopt;
    // atol gives 0 for text that starts with no number, and negative values are raised to 0; the
    // constructor takes 0 as no watchdog.
    return std::chrono::seconds(std::max(0L, std::atol(set)));
}

struct TestWatchdog::State {
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    // Set before the thread starts and not changed afterwards.
    Clock::time_point programEnd;
    std::string test;   // the test under way; empty between tests
    Clock::time_point testStart;
};

namespace {

class Listener : public ::testing::EmptyTestEventListener {
public:
    explicit Listener(std::shared_ptr<TestWatchdog::State> state) : m_state(std::move(state)) {}
    void OnTestStart(const ::testing::TestInfo& info) override {
        tell(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { tell({}); }

private:
    // Name and time change under one lock, so the watcher cannot pair a new test with the old
    // start.
    void tell(std::string test) {
        const std::lock_guard hold(m_state->lock);
        m_state->test = std::move(test);
        m_state->testStart = Clock::now();
    }
    std::shared_ptr<TestWatchdog::State> m_state;
};

std::string seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

// Why the test under way (begun at `start`), or the program between tests, has stood too long;
// empty while it has not.
std::string pastItsTime(const TestWatchdog::State& state, Clock::time_point now) {
    // Comes first because it also holds between tests, where the deadlines below do not apply.
    if (now >= state.programEnd) return "too near the end of the time ctest gives the program";
    if (state.test.empty()) return {};
    if (now - state.testStart >= kTestDeadline) return "past the " + seconds(kTestDeadline) + " a window test may run";
    const WaitsNoted& waits = WaitsNoted::instance();
    if (const WaitPlace under = waits.underWay(); under.kind) {
        // A wait under way is judged by its own time-out plus kWaitMs, and the call deadline is
        // not applied to it.
        if (now - under.since >= std::chrono::milliseconds(under.timeoutMs) + std::chrono::milliseconds(kWaitMs))
            return "its wait a whole wait past its own " + std::to_string(under.timeoutMs / 1000) + " s";
        return {};
    }
    const WaitPlace last = waits.lastEnded();
    // The call is timed from the later of the test's start and the end of its last wait.
    const Clock::time_point since = last.kind && last.since >= state.testStart ? last.since : state.testStart;
    if (now - since >= kCallDeadline) return "past the " + seconds(kCallDeadline) + " a call of a window test may take";
    return {};
}

// Looks every second whether the test under way (or the program between tests) has stood too
// long; then names it and what it stands in, prints the stacks and aborts.
void watch(const std::shared_ptr<TestWatchdog::State>& state) {
    std::unique_lock hold(state->lock);
    for (;;) {
        // The lock is released while this sleeps, which lets the listener in; a true result means
        // stop was set.
        if (state->changed.wait_for(hold, std::chrono::seconds(1), [&] { return state->stop; })) return;
        const std::string past = pastItsTime(*state, Clock::now());
        if (past.empty()) continue;
        // The lock stays held from here to the abort: a test that ends meanwhile blocks in the
        // listener's tell, so the report still fits the state.
        const bool inTest = !state->test.empty();
        const std::string test = inTest ? state->test : std::string("The program, between tests,");
        const std::string where = inTest ? standsIn(state->testStart) : std::string("it stands outside every test");
        std::fflush(stdout);
        std::fprintf(stderr,
                     "\n[ WATCHDOG ] %s has run %ld s, %s (each of its waits ends within %d s): %s. The stacks of "
                     "the program's threads follow.\n",
                     test.c_str(), inTest ? secondsSince(state->testStart) : 0L, past.c_str(), kWaitMs / 1000,
                     where.c_str());
        // Flushed before gdb writes to the same descriptor, to keep the report above the stacks.
        std::fflush(stderr);
        printStacks();
        // Said again below the stacks, which can be long, so that the log's end names the test
        // too.
        std::fprintf(stderr, "[ WATCHDOG ] %s was ended by the window tests' watchdog: %s.\n", test.c_str(), where.c_str());
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace

TestWatchdog::TestWatchdog() {
    const std::optional<std::chrono::seconds> time = ctestTime();
    // m_state stays null, so there is no listener and no thread, and the destructor has nothing to
    // stop.
    if (time && time->count() == 0) return;
    m_state = std::make_shared<State>();
    // The margin is held back, but at least half the time is left: 600 s gives max(540, 300) = 540
    // s, while 4 s gives max(-56, 2) = 2 s. With no time set, the end is one the clock does not
    // reach. gtest takes ownership of the appended listener.
    m_state->programEnd = time ? Clock::now() + std::max(*time - kReportMargin, *time / 2) : Clock::time_point::max();
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(m_state));
    // The thread's own copy of the pointer keeps the state alive after this object is gone, as the
    // destructor does not join it.
    std::thread([state = m_state] { watch(state); }).detach();
}

TestWatchdog::~TestWatchdog() {
    if (!m_state) return;
    {
        // Setting stop under the lock keeps it from falling between the watcher's check and its
        // sleep, where the notification would be missed.
        const std::lock_guard hold(m_state->lock);
        m_state->stop = true;
    }
    m_state->changed.notify_all();
}

}  // namespace kestrum_test
