// One spectrum's amplitudes (1.3 million points, the size a long acquisition gives) written to and
// read from the chain's binary streams, beside a plain memcpy of the same bytes in the same run.
// The codecs move the points as one block, so each should stay within twice the memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "calvault/ValueArrays.h"
#include "mervane/BinaryStream.h"

namespace {
constexpr std::size_t kPoints = 1300000;
constexpr std::int64_t kBytes = static_cast<std::int64_t>(kPoints * sizeof(double));

CURVE_AMPLArray amplitudes() {
    CURVE_AMPLArray points;
    points.SetSize(static_cast<std::ptrdiff_t>(kPoints));
    for (std::size_t i = 0; i < kPoints; ++i) points[static_cast<std::ptrdiff_t>(i)] = static_cast<double>(i % 4093) * 0.5;
    return points;
}

/// A byte stream over a buffer allocated once, as a file's page cache would be.
class FixedBuffer : public std::streambuf {
public:
    explicit FixedBuffer(std::size_t size) : m_bytes(size) { rewind(); }
    void rewind() { setp(m_bytes.data(), m_bytes.data() + m_bytes.size()); }
    const char* data() const { return m_bytes.data(); }

private:
    std::vector<char> m_bytes;
};

void Memcpy(benchmark::State& state) {
    const CURVE_AMPLArray points = amplitudes();
    std::vector<char> target(kBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), points.GetData(), kBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void WriteAmplitudes(benchmark::State& state) {
    const CURVE_AMPLArray points = amplitudes();
    FixedBuffer buffer(kBytes + 4);
    std::ostream out(&buffer);
    BinaryWriter writer(out);
    for (auto _ : state) {
        buffer.rewind();
        CALVAULT::operator<<(writer, points);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void ReadAmplitudes(benchmark::State& state) {
    std::ostringstream bytes;
    BinaryWriter writer(bytes);
    writer << amplitudes();
    std::istringstream in(bytes.str());
    BinaryReader reader(in);
    CURVE_AMPLArray points;
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        reader >> points;
        benchmark::DoNotOptimize(points.GetData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

/// The console report, remembering each benchmark's time so the ratios can be printed after.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        const auto base = m_times.find("Memcpy");
        if (base == m_times.end() || base->second <= 0) return;
        for (const char* name : {"WriteAmplitudes", "ReadAmplitudes"}) {
            const auto it = m_times.find(name);
            if (it == m_times.end()) continue;
            const double ratio = it->second / base->second;
            std::printf("%-16s %.2f x memcpy (goal: within 2x) %s\n", name, ratio, ratio <= 2.0 ? "met" : "NOT met");
        }
    }

private:
    std::map<std::string, double> m_times;
};
}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAmplitudes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAmplitudes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
