#include "nistsearch/MspWorkers.h"

#include <chrono>

namespace {
// Until `done` or for at most kWatch.
template <typename Done>
void watch(Done&& done) {
    constexpr auto kWatch = std::chrono::microseconds(500);
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}
}  // namespace

MspWorkers::MspWorkers(std::size_t threads) {
    try {
        for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this, i] { serve(i + 1); });
    } catch (...) {
        // Those started must stop before they are joined, or the join would wait for ever.
        stop();
        throw;
    }
}

MspWorkers::~MspWorkers() { stop(); }

void MspWorkers::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void MspWorkers::run(std::size_t n, const Job& job, bool another) {
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_count = n;
        m_next = 0;
        m_failure = nullptr;
        m_open = true;
        m_another = another;
        m_posted = ++m_round;
    }
    m_wake.notify_all();
    take(0);
    // Every job is taken: those taken by threads still inside the round are awaited.
    watch([this] { return m_inside.load() == 0; });
    std::unique_lock lock(m_mutex);
    m_open = false;
    m_left.wait(lock, [this] { return m_inside == 0; });
    m_job = nullptr;
    if (m_failure) std::rethrow_exception(m_failure);
}

void MspWorkers::serve(std::size_t slot) {
    std::uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || (m_open && m_round != seen); });
            if (m_stopping) return;
            seen = m_round;
            ++m_inside;
        }
        take(slot);
        bool another = false;
        {
            std::lock_guard lock(m_mutex);
            another = m_another;
            if (--m_inside == 0) m_left.notify_one();
        }
        if (another) watch([&] { return m_posted.load() != seen; });
    }
}

void MspWorkers::take(std::size_t slot) {
    try {
        for (std::size_t i; (i = m_next.fetch_add(1)) < m_count;) (*m_job)(i, slot);
    } catch (...) {
        // Kept for the caller, who throws it once the round is over.
        std::lock_guard lock(m_mutex);
        if (!m_failure) m_failure = std::current_exception();
        m_next = m_count;
    }
}
