#pragma once
// Starting and waiting for an outside program (the NIST search program and the like). A program is
// started from an argument vector, never through a shell, so no text of a path or a setting is
// parsed as a command. The program runs in a process group of its own: ending it ends whatever it
// started too, and every child is reaped, so none is left behind.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ui.h"

namespace platform {

/// A started program; pid is also its process group.
struct ProcessHandle {
    int pid = 0;
    bool operator==(const ProcessHandle&) const = default;
};

enum class WaitOutcome {
    Exited,     // the program ended and was reaped
    TimedOut,   // still running after the time-out
    Cancelled,  // still running; the user pressed Cancel
    Finished,   // still running; the caller's sign that its work is done came
};

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Exited;
    /// The exit code; 128 + the signal when a signal ended the program.
    int exitCode = 0;
};

class ProcessLauncher {
public:
    /// How often waitExit looks at the program and lets the progress dialog run.
    static constexpr std::chrono::milliseconds kPollInterval{50};

    virtual ~ProcessLauncher() = default;
    /// Starts the program argv[0] (a path, not looked up in PATH) with argv as its arguments, in
    /// `folder` (empty: this program's current folder). nullopt, with the reason in `error`, when
    /// the program is missing, not executable or cannot be started.
    virtual std::optional<ProcessHandle> start(const std::vector<std::string>& argv, const std::string& folder,
                                               std::string& error) = 0;
    /// Waits until the program ends, the time-out passes, `progress.checkCancel()` says Cancel or
    /// `finished` (when given) answers true, looking every kPollInterval. A program still running
    /// afterwards is the caller's to terminate or to leave running.
    virtual WaitResult waitExit(ProcessHandle handle, Progress& progress, std::chrono::milliseconds timeout,
                                const std::function<bool()>& finished = {}) = 0;
    /// Ends the program and everything in its process group and reaps it; nothing for a program
    /// already reaped.
    virtual void terminate(ProcessHandle handle) = 0;
};

/// The real launcher: posix_spawn, waitpid and signals to the program's process group.
class PosixProcessLauncher : public ProcessLauncher {
public:
    /// How long a program may take to end after SIGTERM before it gets SIGKILL.
    static constexpr std::chrono::milliseconds kTermGrace{500};

    ~PosixProcessLauncher() override;
    std::optional<ProcessHandle> start(const std::vector<std::string>& argv, const std::string& folder,
                                       std::string& error) override;
    WaitResult waitExit(ProcessHandle handle, Progress& progress, std::chrono::milliseconds timeout,
                        const std::function<bool()>& finished = {}) override;
    void terminate(ProcessHandle handle) override;

    /// Programs started and not yet reaped.
    const std::vector<int>& running() const { return m_running; }

private:
    void forget(int pid);
    std::vector<int> m_running;
};

/// Records every call and answers from a script (tests that need no real program).
class RecordingProcessLauncher : public ProcessLauncher {
public:
    struct Call {
        std::string what;                // "start", "wait" or "terminate"
        std::vector<std::string> argv;   // start
        std::string folder;              // start
        int pid = 0;
        std::chrono::milliseconds timeout{0};  // wait
    };

    std::optional<ProcessHandle> start(const std::vector<std::string>& argv, const std::string& folder,
                                       std::string& error) override;
    /// Asks `finished` once (when given) before answering from `waits`.
    WaitResult waitExit(ProcessHandle handle, Progress& progress, std::chrono::milliseconds timeout,
                        const std::function<bool()>& finished = {}) override;
    void terminate(ProcessHandle handle) override;

    /// start fails with this reason when it is not empty.
    std::string startError;
    /// Runs at each start in place of the program (writes what the program would write).
    std::function<void(const std::vector<std::string>& argv, const std::string& folder)> program;
    /// Answers of the next waits, in order; then Exited with code 0.
    std::deque<WaitResult> waits;

    std::vector<Call> calls;
    /// The calls' names in order ("start", "wait", "terminate").
    std::vector<std::string> callNames() const;
    /// Started and neither waited to their end nor terminated.
    std::vector<int> running() const { return m_running; }

private:
    int m_nextPid = 1000;
    std::vector<int> m_running;
};

/// The process-wide launcher; a PosixProcessLauncher until a test installs its own.
ProcessLauncher& processLauncher();
/// Installs `l` (null: a new PosixProcessLauncher) and returns the previous one.
std::unique_ptr<ProcessLauncher> setProcessLauncher(std::unique_ptr<ProcessLauncher> l);

/// Installs a launcher for a test's lifetime and restores the previous one after.
template <typename L>
class ScopedProcessLauncher {
public:
    ScopedProcessLauncher() {
        auto l = std::make_unique<L>();
        m_launcher = l.get();
        m_previous = setProcessLauncher(std::move(l));
    }
    ~ScopedProcessLauncher() { setProcessLauncher(std::move(m_previous)); }
    L& get() { return *m_launcher; }
    L* operator->() { return m_launcher; }
    ScopedProcessLauncher(const ScopedProcessLauncher&) = delete;
    ScopedProcessLauncher& operator=(const ScopedProcessLauncher&) = delete;

private:
    L* m_launcher;
    std::unique_ptr<ProcessLauncher> m_previous;
};

}  // namespace platform
