// The wall-clock timer of the benchmarks that run without Google Benchmark: each prints the median
// of a few runs, which one slow run on a busy machine does not move.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench_support {

/// Median wall time of `runs` calls of `work`, each after `prepare` (not timed), in milliseconds.
inline double timeMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// Median wall time of `runs` calls of `work`, in milliseconds.
inline double timeMs(int runs, const std::function<void()>& work) { return timeMs(runs, [] {}, work); }

}  // namespace bench_support
