#pragma once
// Special files for the tests that check a program refuses them at once: a FIFO, a device, a socket
// and a symbolic-link loop, each with the reason its refusal names. A FifoWatchdog turns a regression
// (an open that waits on the FIFO for a writer) into a failure instead of a hung test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/testing/TestSupport.h"

namespace kestrum_test {

struct SpecialFile {
    const char* kind;      // "fifo", "device", "socket", "link loop"
    std::string path;
    const char* reason;    // what the refusal says, as the system words it
};

/// Makes a FIFO, a bound socket and a link loop named `stem` + kind suffix in `dir`, and names
/// /dev/zero; each path ends in `extension` (".ms") so that name tests do not tell them apart.
class SpecialFiles {
public:
    explicit SpecialFiles(const TempDir& dir, const std::string& stem = "special", const std::string& extension = ".ms") {
        const std::string fifo = dir.file(stem + "-fifo" + extension);
        if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a FIFO at " << fifo;
        const std::string socketPath = dir.file(stem + "-socket" + extension);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.size() < sizeof(address.sun_path)) {
            socketPath.copy(address.sun_path, socketPath.size());
            if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                ADD_FAILURE() << "cannot bind a socket at " << socketPath;
        }
        const std::string loop = dir.file(stem + "-loop" + extension);
        if (::symlink(loop.c_str(), loop.c_str()) != 0) ADD_FAILURE() << "cannot make a link loop at " << loop;
        files = {{"fifo", fifo, "Not a regular file (a FIFO)"},
                 {"device", "/dev/zero", "Not a regular file (a character device)"},
                 {"socket", socketPath, "Not a regular file (a socket)"},
                 {"link loop", loop, "Too many levels of symbolic links"}};
    }
    ~SpecialFiles() {
        if (m_socket >= 0) ::close(m_socket);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    const SpecialFile& fifo() const { return files[0]; }
    std::vector<SpecialFile> files;

private:
    int m_socket = -1;
};

/// While it lives, watches `fifo`: when `limit` passes before it is destroyed, it opens the FIFO
/// for writing so that a reader waiting in open() goes on, and remembers that it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string fifo, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_fifo(std::move(fifo)), m_thread([this, limit] { watch(limit); }) {}
    ~FifoWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_writer >= 0) ::close(m_writer);
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    /// Whether something waited on the FIFO until the limit.
    bool released() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }

private:
    void watch(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_done; })) return;
        m_released = true;
        // A non-blocking open for writing succeeds once a reader waits in open(); retry until then.
        while (!m_done && m_writer < 0) {
            m_writer = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_writer < 0) m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
        }
    }

    std::string m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_released = false;
    int m_writer = -1;
    std::thread m_thread;   // last: started once the members it uses exist
};

/// Makes the special files (named as SpecialFiles names them) in a fresh folder and runs `check` on
/// each under a SCOPED_TRACE of its kind, the FIFO watched; a check that waited on the FIFO fails.
template <class Check>
void forEachSpecialFile(Check&& check, const std::string& extension = ".ms") {
    TempDir dir;
    const SpecialFiles special(dir, "special", extension);
    FifoWatchdog watchdog(special.fifo().path);
    for (const SpecialFile& file : special.files) {
        SCOPED_TRACE(file.kind);
        check(file);
    }
    EXPECT_FALSE(watchdog.released()) << "an open waited on the FIFO";
}

}  // namespace kestrum_test
