/*
 * Follows a container file as it grows, copying its bytes to a destination and tracking how far
 * that copy consists of whole objects. Open hands two descriptors to the State. Each step, run by
 * the worker or by CopyStep, then copies from the consistent end to the source's current end and
 * parses the destination over the same range. One section guards descriptors and progress, so
 * SaveSnapshot never meets a half-done step. Close joins the worker before it takes that section.
 */
#include "tracfold/DataFileDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "mervane/ABLock.h"
#include "mervane/ABString.h"
#include "tracfold/FileLock.h"
#include "tracfold/TracfoldStrings.h"

using namespace TRACFOLD;

namespace {
constexpr std::uint32_t kHeaderVersion = 5;
constexpr std::uint64_t kHeaderBytes = 12;
constexpr std::uint32_t kFooterType = 3;
constexpr std::uint32_t kMinFooterSize = 12;
constexpr std::size_t kChunk = 0x10000;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Error 2 gives " errno = 2 reason No such file or directory. GetLastError() returned 2.". This
// strerror_r returns a pointer that need not point into buffer, so only its result is used.
std::string openFailureTail(int error) {
    char buffer[256] = {};
    const char* reason = ::strerror_r(error, buffer, sizeof buffer);
    // errno is this platform's only error code; it stands in both places the text names one.
    return " errno = " + std::to_string(error) + " reason " + std::string(reason ? reason : "") + "." +
           " GetLastError() returned " + std::to_string(error) + ".";
}

// Fills all n bytes or returns false, as pread may deliver fewer than asked. End of file before n
// bytes counts as a failure, and out may then be partly filled.
bool readAt(int fd, void* out, std::size_t n, std::uint64_t at) {
    auto* p = static_cast<char*>(out);
    while (n) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Repeats short writes until all n bytes are out. With positioned false the descriptor's own
// position counts and at has no effect, which lets SaveSnapshot write its chunks one after
// another.
bool writeAll(int fd, const void* data, std::size_t n, std::uint64_t at, bool positioned) {
    const auto* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t put = positioned ? ::pwrite(fd, p, n, static_cast<off_t>(at)) : ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
        at += static_cast<std::uint64_t>(put);
    }
    return true;
}

std::uint32_t u32(const unsigned char* b) {
    // The top byte is widened first: as an int, 128 or more shifted by 24 would not fit. Bytes 1A
    // 00 00 00 give 26.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
}  // namespace

struct DataFileDownload::State {
    // Guards the two files and the run state below; the worker's steps and SaveSnapshot take it.
    mutable ABCriticalSection section;
    int source = -1;
    int destination = -1;
    bool headerParsed = false;
    std::uint64_t consistentEnd = 0;  // just after the header and the last complete object
    bool complete = false;
    bool failed = false;
    std::wstring lastError;

    std::thread worker;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stop = false;

    bool isOpen() const { return source >= 0 && destination >= 0; }

    void closeFiles() {
        if (source >= 0) ::close(source);
        if (destination >= 0) ::close(destination);
        source = destination = -1;
    }

    void fail(std::uint32_t id) {
        failed = true;
        lastError = ABUtf8ToWide(TracfoldMessage(id));
    }

    // Copies what the source offers beyond the consistent end; returns the destination's new end,
    // or nothing after an I/O error (recorded; the next step tries again).
    std::optional<std::uint64_t> copyNewBytes() {
        std::vector<char> buffer(kChunk);
        // Bytes past the consistent end are copied again in each step, because the writer may
        // still change them. With a consistent end of 63 and a copy of 91 bytes, copying restarts
        // at 63, so a footer size filled in since then replaces the old 0.
        std::uint64_t at = consistentEnd;
        for (;;) {
            const ssize_t got = ::pread(source, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                lastError = ABUtf8ToWide("Error reading the download source: " + std::string(std::strerror(errno)));
                return std::nullopt;
            }
            if (got == 0) return at;
            if (!writeAll(destination, buffer.data(), static_cast<std::size_t>(got), at, true)) {
                lastError = ABUtf8ToWide("Error writing the download destination: " + std::string(std::strerror(errno)));
                return std::nullopt;
            }
            at += static_cast<std::uint64_t>(got);
        }
    }

    // Moves the consistent end over every complete part between it and `end`.
    void parse(std::uint64_t end) {
        unsigned char b[8];
        std::uint64_t at = consistentEnd;
        if (!headerParsed) {
            // step calls this only with end above consistentEnd, so the unsigned subtraction
            // cannot wrap. The version is judged once all 12 header bytes are there, since the
            // consistent end then moves past them in one go.
            if (end - at < kHeaderBytes || !readAt(destination, b, 4, at)) return;
            if (u32(b) != kHeaderVersion) {
                // Nothing after an unknown header can be understood: stop instead of copying it forever.
                fail(kUnknownFileHeaderVersion);
                return;
            }
            at += kHeaderBytes;
            headerParsed = true;
            consistentEnd = at;
        }
        // After the header, an object with 4 bytes of data gives objEnd 12 + 8 + 4 = 24. With end
        // at 30 the consistent end moves to 24, and the 6 bytes left are too few for another
        // object header.
        while (end - at >= 8 && readAt(destination, b, 8, at)) {
            const std::uint32_t type = u32(b);
            const std::uint64_t size = u32(b + 4);
            const std::uint64_t objEnd = at + 8 + size;
            if (objEnd > end) return;  // not all there yet
            if (type != kFooterType) {
                at = objEnd;
                consistentEnd = at;
                continue;
            }
            // The writer puts the footer's size in its header last: until then the header says 0.
            if (size < kMinFooterSize || end - objEnd < 4 || !readAt(destination, b, 4, objEnd)) return;
            if (u32(b) != size) {
                fail(kFooterSizeMismatch);
                return;
            }
            // The trailing size belongs to the file: a footer at 63 with size 26 has its data end
            // at 97, and the file ends at 101.
            consistentEnd = objEnd + 4;
            complete = true;
            return;
        }
    }

    bool step() {
        ABLock lock(section);
        if (!isOpen()) ThrowMessage(kNotOpened);
        if (complete || failed) return complete;
        const auto end = copyNewBytes();
        if (end && *end > consistentEnd) parse(*end);
        return complete;
    }

    void run() {
        for (;;) {
            bool stopping = false;
            {
                std::unique_lock<std::mutex> lock(stopMutex);
                // Waiting on the condition lets stopWorker cut the pause short; the predicate also
                // catches a stop set before the wait began.
                stopping = stopSignal.wait_for(lock, kPollInterval, [&] { return stop; });
            }
            bool finished = false;
            try {
                finished = step();
            } catch (const std::exception& e) {
                ABLock lock(section);
                lastError = ABUtf8ToWide(e.what());
                failed = true;
            }
            {
                ABLock lock(section);
                finished = finished || failed;
            }
            // stopping is tested after the step, so a stop request still gets one last copy of
            // what the source holds.
            if (stopping || finished) return;
        }
    }

    void stopWorker() {
        {
            // Setting stop under the mutex keeps the signal from falling between the worker's test
            // of it and its wait.
            std::lock_guard<std::mutex> lock(stopMutex);
            stop = true;
        }
        stopSignal.notify_all();
        // A worker that ended by itself is joined here too; assigning a new thread over an
        // unjoined one would terminate the program.
        if (worker.joinable()) worker.join();
    }
};

DataFileDownload::DataFileDownload() : m_state(std::make_unique<State>()) {}

DataFileDownload::~DataFileDownload() { Close(); }

void DataFileDownload::Open(const std::wstring& source, const std::wstring& destination, Start start) {
    Close();
    auto& s = *m_state;
    const std::string src = ABNativePath(source);
    const std::string dst = ABNativePath(destination);
    // No lock is taken: the writer of the source goes on writing, and readers may open the copy.
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        // errno is saved first, because building the message or closing the other file may change
        // it.
        const int error = errno;
        throw std::runtime_error("Error opening (" + src + ") and transferring to (" + dst + ")." + openFailureTail(error));
    }
    const int out = ::open(dst.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw std::runtime_error("Error opening destination file(" + dst + ") and reading from (" + src + ")." +
                                 openFailureTail(error));
    }
    {
        // The descriptors are stored only once both opens worked, so a failed Open leaves the
        // object idle.
        ABLock lock(s.section);
        s.source = in;
        s.destination = out;
        s.headerParsed = false;
        s.consistentEnd = 0;
        s.complete = false;
        s.failed = false;
        s.lastError.clear();
    }
    if (start == Start::Manual) return;
    {
        std::lock_guard<std::mutex> lock(s.stopMutex);
        // The Close above has set stop; left so, the worker would quit after its first step.
        s.stop = false;
    }
    try {
        s.worker = std::thread([&s] { s.run(); });
    } catch (const std::system_error&) {
        ABLock lock(s.section);
        s.closeFiles();
        ThrowMessage(kThreadFailed);
    }
}

void DataFileDownload::Close() {
    auto& s = *m_state;
    // The worker ends first, so no step is ever left without its files.
    s.stopWorker();
    // Taken only after the join: the worker's last step needs this lock, and holding it while
    // joining would block both threads.
    ABLock lock(s.section);
    s.closeFiles();
}

bool DataFileDownload::CopyStep() { return m_state->step(); }

bool DataFileDownload::IsComplete() const {
    ABLock lock(m_state->section);
    return m_state->complete;
}

bool DataFileDownload::HasFailed() const {
    ABLock lock(m_state->section);
    return m_state->failed;
}

std::wstring DataFileDownload::QLastError() const {
    ABLock lock(m_state->section);
    return m_state->lastError;
}

void DataFileDownload::SaveSnapshot(const std::wstring& path) {
    auto& s = *m_state;
    // Checked under the lock: Close on another thread cannot take the files away mid-copy.
    ABLock lock(s.section);
    if (!s.isOpen()) ThrowMessage(kNotOpened);
    const int out = ::open(ABNativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) ThrowMessage(kSnapshotOpen);
    std::vector<char> buffer(kChunk);
    // Steps write from the consistent end on, so the bytes below it no longer change. An end of 0
    // makes an empty file.
    const std::uint64_t end = s.consistentEnd;
    for (std::uint64_t copied = 0; copied < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - copied));
        if (!readAt(s.destination, buffer.data(), want, copied)) {
            ::close(out);
            ThrowMessage(kSnapshotRead);
        }
        if (!writeAll(out, buffer.data(), want, 0, false)) {
            ::close(out);
            ThrowMessage(kSnapshotWrite);
        }
        copied += want;
    }
    if (::close(out) != 0) ThrowMessage(kSnapshotWrite);
}
