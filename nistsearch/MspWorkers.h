#pragma once
// Threads kept from one attach to the next: starting them costs more than reading a small library.
// A round's jobs are taken by whichever threads are awake; the caller takes them too and never
// waits for a thread that has not joined the round (on a busy machine one may wake late).
// Waking a sleeping thread costs both sides dearly under a hypervisor, so a thread that knows
// another round follows at once, and the caller waiting for the last jobs of a round, watch for a
// little while before they sleep.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class MspWorkers {
public:
    using Job = std::function<void(std::size_t, std::size_t)>;
    explicit MspWorkers(std::size_t threads);
    ~MspWorkers();
    MspWorkers(const MspWorkers&) = delete;
    MspWorkers& operator=(const MspWorkers&) = delete;

    /// The calling thread's slot is 0; the kept threads' follow.
    std::size_t slots() const { return m_threads.size() + 1; }

    /// job(i, slot) for every i below n, on these threads and the calling one, `slot` the thread's;
    /// back when all are done. `another`: the caller runs another round right after this one. The
    /// first exception a job throws ends the round's taking and is thrown here.
    void run(std::size_t n, const Job& job, bool another = false);

private:
    void stop();
    void serve(std::size_t slot);
    void take(std::size_t slot);

    std::mutex m_mutex;
    std::condition_variable m_wake, m_left;
    const Job* m_job = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_inside{0};  // threads in the open round; changed under the lock
    std::uint64_t m_round = 0;
    std::atomic<std::uint64_t> m_posted{0};  // m_round, to watch without the lock
    bool m_open = false;
    bool m_another = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::jthread> m_threads;  // last: joined before the rest goes
};
