#pragma once
// The window tests' watchdog. Every wait of a test ends within kWaitMs, but a test can still stand
// still where no wait of its own bounds it: in a call of the program's or the toolkit's that does
// not return (a modal dialog nobody answers, a print service that never answers), or in a wait for a
// child process. ctest would end such a program at its time-out without a word of which test stood
// where. The watchdog ends it first, naming the test, the wait it stood in (or the call, after its
// last wait), and the stacks of its threads as gdb shows them.
#include <chrono>
#include <memory>
#include <optional>

namespace kestrum_test {

/// A window test may run five whole waits (kWaitMs)...
inline constexpr std::chrono::seconds kTestDeadline{5 * 60};
/// ... a call of its outside its waits three, and a wait a whole wait past its own time.
inline constexpr std::chrono::seconds kCallDeadline{3 * 60};
/// What the watchdog keeps back of the program's time for its report.
inline constexpr std::chrono::seconds kReportMargin{60};

/// The time ctest gives the program, as its test's ENVIRONMENT says (KESTRUM_TEST_TIMEOUT); nullopt
/// when nothing says (a program started by hand, which may run every shard's tests).
std::optional<std::chrono::seconds> ctestTime();

/// Watches the tests gtest runs while it lives (made after InitGoogleTest): a test that runs past
/// one of the deadlines above, or past the time ctest gives the program (KESTRUM_TEST_TIMEOUT
/// seconds; unset, as by hand, none; 0: no watchdog, for a program run under a debugger) less
/// kReportMargin, is named on stderr with what it stands in, and the program aborts.
class TestWatchdog {
public:
    TestWatchdog();
    ~TestWatchdog();
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace kestrum_test
