/*
 * Starts outside programs with posix_spawn, watches them by polling waitpid and ends them through
 * signals to their process group. A successful start lists the pid in m_running; waitExit and
 * terminate act on a pid only while it is listed, and take it off once it is reaped. A wait that
 * ends with any outcome but Exited leaves the pid listed, so the same handle can be waited on
 * again or terminated. A second launcher runs nothing and replays scripted answers, and a single
 * replaceable slot holds the launcher the process uses.
 */
#include "platform/process/ProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Takes the raw status word of waitpid, not an exit code: "exit 7" gives 7, an end by SIGKILL (9)
// gives 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

// waitpid without blocking: the status when the program has ended, nullopt while it runs.
std::optional<int> reapIfEnded(int pid) {
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r == 0) return std::nullopt;
        if (errno == EINTR) continue;
        // The real status can no longer be had; 0 decodes as a normal exit with code 0.
        return 0;  // not our child any more (reaped elsewhere): it has ended
    }
}

// The spawn attributes and file actions, released whatever happens.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        ::posix_spawnattr_init(&attr);
        ::posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    // A copy would destroy the same attributes and actions twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

// ---- The real launcher ----

PosixProcessLauncher::~PosixProcessLauncher() {
    // Loops over a copy because terminate erases each pid from m_running. The programs are ended
    // one after another, so each that ignores SIGTERM adds the full kTermGrace.
    const std::vector<int> left = m_running;
    for (int pid : left) terminate({pid});
}

std::optional<ProcessHandle> PosixProcessLauncher::start(const std::vector<std::string>& argv, const std::string& folder,
                                                         std::string& error) {
    if (argv.empty() || argv.front().empty()) {
        error = "no program named";
        return std::nullopt;
    }
    SpawnSetup s;
    // A group of its own, so that ending the program ends what it started; signals as a fresh program has them.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so without this reset a program could inherit an
    // ignored SIGTERM and terminate would have to wait out its grace time.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    ::posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&s.attr, 0);
    ::posix_spawnattr_setsigmask(&s.attr, &none);
    ::posix_spawnattr_setsigdefault(&s.attr, &defaults);
    // The program reads nothing from our standard input (a terminal or a pipe of the test runner).
    ::posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The change of folder happens in the child before the program is run, so a relative argv[0]
    // is looked up from `folder`, and a folder that cannot be entered makes the start fail.
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&s.actions, folder.c_str());

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer; the strings stay owned by argv, which
    // outlives the call.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv.front().c_str(), &s.actions, &s.attr, args.data(), environ);
    // posix_spawn returns the error number itself, so the reason comes from rc and not from errno.
    if (rc != 0) {
        error = std::strerror(rc);
        return std::nullopt;
    }
    m_running.push_back(pid);
    return ProcessHandle{pid};
}

WaitResult PosixProcessLauncher::waitExit(ProcessHandle handle, Progress& progress, std::chrono::milliseconds timeout,
                                          const std::function<bool()>& finished) {
    // A program already reaped answers Exited with 0 whatever its code was, so callers must keep
    // the result of the first wait.
    if (std::find(m_running.begin(), m_running.end(), handle.pid) == m_running.end()) return {WaitOutcome::Exited, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looked at before Cancel, `finished` and the deadline: a program that ended during the
        // last sleep is reported as Exited with its code, and even a time-out of 0 gets one look.
        if (const auto status = reapIfEnded(handle.pid)) {
            forget(handle.pid);
            return {WaitOutcome::Exited, exitCodeOf(*status)};
        }
        if (progress.checkCancel()) return {WaitOutcome::Cancelled, 0};
        if (finished && finished()) return {WaitOutcome::Finished, 0};
        if (std::chrono::steady_clock::now() >= deadline) return {WaitOutcome::TimedOut, 0};
        std::this_thread::sleep_for(kPollInterval);
    }
}

void PosixProcessLauncher::terminate(ProcessHandle handle) {
    const int pid = handle.pid;
    // A default handle has pid 0, and kill with 0 would signal this program's own group.
    if (pid <= 0 || std::find(m_running.begin(), m_running.end(), pid) == m_running.end()) return;
    // First the polite request to the whole group, then the one a program cannot refuse.
    if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
    bool ended = false;
    while (!(ended = reapIfEnded(pid).has_value()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Whatever of its group outlived it goes too (no error when none is left).
    ::kill(-pid, SIGKILL);
    // Still unreaped after the grace time. SIGKILL cannot be ignored, so the wait may block here;
    // it is only repeated when a signal interrupts it.
    if (!ended) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    forget(pid);
}

void PosixProcessLauncher::forget(int pid) { std::erase(m_running, pid); }

// ---- The recording launcher ----

std::optional<ProcessHandle> RecordingProcessLauncher::start(const std::vector<std::string>& argv, const std::string& folder,
                                                             std::string& error) {
    // A start that fails still uses up a pid and is recorded, but is not listed as running.
    const int pid = m_nextPid++;
    calls.push_back({"start", argv, folder, pid, {}});
    if (!startError.empty()) {
        error = startError;
        return std::nullopt;
    }
    // Runs to its end inside start, so the files it writes exist before the caller gets the
    // handle.
    if (program) program(argv, folder);
    m_running.push_back(pid);
    return ProcessHandle{pid};
}

WaitResult RecordingProcessLauncher::waitExit(ProcessHandle handle, Progress& progress, std::chrono::milliseconds timeout,
                                              const std::function<bool()>& finished) {
    calls.push_back({"wait", {}, {}, handle.pid, timeout});
    progress.checkCancel();
    // Returns before `waits` is touched, so the scripted answer is kept for the next wait.
    if (finished && finished()) return {WaitOutcome::Finished, 0};
    WaitResult r;
    if (!waits.empty()) {
        r = waits.front();
        waits.pop_front();
    }
    if (r.outcome == WaitOutcome::Exited) std::erase(m_running, handle.pid);
    return r;
}

void RecordingProcessLauncher::terminate(ProcessHandle handle) {
    calls.push_back({"terminate", {}, {}, handle.pid, {}});
    std::erase(m_running, handle.pid);
}

std::vector<std::string> RecordingProcessLauncher::callNames() const {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.what);
    return names;
}

// ---- The process-wide launcher ----

namespace {
// Built at first use; returned by reference so that setProcessLauncher can replace what it holds.
std::unique_ptr<ProcessLauncher>& launcherSlot() {
    static std::unique_ptr<ProcessLauncher> l = std::make_unique<PosixProcessLauncher>();
    return l;
}
}  // namespace

ProcessLauncher& processLauncher() { return *launcherSlot(); }

std::unique_ptr<ProcessLauncher> setProcessLauncher(std::unique_ptr<ProcessLauncher> l) {
    auto old = std::move(launcherSlot());
    // The slot is refilled even for null, because processLauncher dereferences it unchecked.
    launcherSlot() = l ? std::move(l) : std::make_unique<PosixProcessLauncher>();
    return old;
}

}  // namespace platform
