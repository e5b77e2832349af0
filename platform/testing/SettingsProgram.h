#pragma once
// Another program on one settings file, in a process of its own (platform/tests/SettingsProgram.cpp,
// built as settings_program; a test names it with KESTRUM_SETTINGS_PROGRAM): it holds an IniProfile
// of the file and does what it is told, one command a line, answering each with a line, so a test
// orders two programs' steps without waiting on time. Commands, their fields parted by tabs:
// "r S K [DEFAULT]" answers the value (the default, else "<absent>"); "has S K" answers "present" or
// "absent", as a dialog asks before its OK writes a field; "w S K V", "own S K V" (a write of the
// program's own accord) and "d S K" answer "saved" or "owed"; "many S PREFIX N" writes N keys PREFIX0...; "count S K N" adds 1 to the number
// in K N times, each in one update of the section; "full" and "room" make the disk full and free
// again; "lock" and "unlock" take and let go the settings' lock as a process of another kind would
// (a `flock`), never removing it; "said" answers the messages said so far, " | " between them;
// "ending" tells it the program ends, and "end" makes the end's last write, answering "saved" or
// what it has to say.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace kestrum_test {

class SettingsProgram {
public:
    /// Starts the program on `settings`; started() once it read them. With a `lockFolder`, its
    /// settings' lock is made there, which no other program sees (a network file system's second
    /// mount), and with `noExchange` its file system exchanges no files either (sshfs, NFS).
    explicit SettingsProgram(const std::string& settings, const char* program = KESTRUM_SETTINGS_PROGRAM,
                             const std::string& lockFolder = {}, bool noExchange = false) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_adddup2(&io, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&io, fromChild[1], 1);
        const std::string name = program;
        std::string renameOnly = "no-exchange";
        char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(settings.c_str()),
                        lockFolder.empty() ? nullptr : const_cast<char*>(lockFolder.c_str()),
                        lockFolder.empty() || !noExchange ? nullptr : renameOnly.data(), nullptr};
        if (::posix_spawn(&m_pid, program, &io, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&io);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = fromChild[0];
        m_out = toChild[1];
        if (m_pid > 0) m_started = answer() == "started";
    }
    ~SettingsProgram() {
        if (m_out >= 0) ::close(m_out);   // the end of its commands ends it
        if (m_in >= 0) ::close(m_in);
        if (m_pid <= 0) return;
        // One that does not end (it waits on something) is ended.
        for (int i = 0; i < 600; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    SettingsProgram(const SettingsProgram&) = delete;
    SettingsProgram& operator=(const SettingsProgram&) = delete;

    /// It runs and has read the settings.
    bool running() const { return m_started; }
    void send(const std::string& command) const {
        const std::string all = command + "\n";
        for (std::size_t at = 0; at < all.size();) {
            const ssize_t n = ::write(m_out, all.data() + at, all.size() - at);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    /// Its next line; "<no answer>" when none came within a minute (it hangs) or it ended.
    std::string answer() const {
        std::string line;
        for (;;) {
            pollfd ready{m_in, POLLIN, 0};
            if (::poll(&ready, 1, 60'000) != 1) return "<no answer>";
            char c = 0;
            if (::read(m_in, &c, 1) != 1) return "<no answer>";
            if (c == '\n') return line;
            line += c;
        }
    }
    /// Whether it said nothing for `time` (it still works on the command sent).
    bool quietFor(std::chrono::milliseconds time) const {
        pollfd ready{m_in, POLLIN, 0};
        return ::poll(&ready, 1, static_cast<int>(time.count())) == 0;
    }
    std::string ask(const std::string& command) const {
        send(command);
        return answer();
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_started = false;
};

}  // namespace kestrum_test
