// What the file benchmarks share: one scratch folder a program, and a console reporter that keeps
// each benchmark's time so that a run can print its ratios to a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

/// The program's scratch folder, made on first use under the temporary directory; the program
/// removes it when its benchmarks are done.
inline const std::string& benchFolder(const char* prefix) {
    static const std::string folder = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}

/// The baseline of the file benchmarks: the whole file read through the C library in 1 MiB
/// blocks, nothing done with the bytes. The state counts the file's bytes as processed.
inline void plainRead(benchmark::State& state, const std::string& path) {
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) std::abort();
        while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) benchmark::DoNotOptimize(buffer.data());
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            // In seconds: benchmarks of one program report in different units.
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    /// Prints name's time over baseName's; with a goal above 0 also whether the ratio meets it.
    /// Benchmarks filtered out of the run print nothing.
    void printRatio(const std::string& name, const std::string& baseName, double goal = 0.0) const {
        const auto base = m_times.find(baseName);
        const auto it = m_times.find(name);
        if (base == m_times.end() || base->second <= 0 || it == m_times.end()) return;
        const double ratio = it->second / base->second;
        if (goal > 0)
            std::printf("%-24s %.3f x %s (goal: within %.2fx) %s\n", name.c_str(), ratio, baseName.c_str(), goal,
                        ratio <= goal ? "met" : "NOT met");
        else
            std::printf("%-24s %.3f x %s\n", name.c_str(), ratio, baseName.c_str());
    }

    /// The time of benchmark `name` in seconds; a negative number when it did not run.
    double seconds(const std::string& name) const {
        const auto it = m_times.find(name);
        return it == m_times.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace bench_support
