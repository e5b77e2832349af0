// One spectrum's amplitudes (1.3 million points, the size a long acquisition gives) written to and
// read from the chain's binary streams, beside a plain memcpy of the same bytes in the same run.
// The codecs move the points as one block, so each should stay within twice the memcpy.
//
// A run of 2,000 spectra of 25,000 points (400 MB) written through the data-file facade: opening
// it (every index record, no amplitudes) and then reading every spectrum, beside a plain
// sequential read of the same file. The whole pass should stay within twice the plain read, the
// open alone within 5 % of it.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "calvault/DataFileIntf.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/ValueArrays.h"
#include "mervane/ABString.h"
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

constexpr std::uint32_t kRunSpectra = 2000;
constexpr std::size_t kRunPoints = 25000;

const std::string& runFolder() { return bench_support::benchFolder("calvault-bench"); }

/// The run, written once through the facade: one method with tune 0, then the spectra.
const std::string& runFile() {
    static const std::string path = [] {
        const std::string p = runFolder() + "/run.TOFdata2";
        CALVAULT::DataFileIntf file;
        CALVAULT::Method method;
        method.InsertTune(0, CALVAULT::Tune {});
        if (!file.OpenWrite(ABUtf8ToWide(p)) || !file.WMethod(method)) std::abort();
        CURVE_AMPLArray points;
        points.SetSize(static_cast<std::ptrdiff_t>(kRunPoints));
        for (std::uint32_t n = 0; n < kRunSpectra; ++n) {
            for (std::size_t i = 0; i < kRunPoints; ++i) points[static_cast<std::ptrdiff_t>(i)] = static_cast<double>((i + n) % 997);
            CALVAULT::RawSpectrumInfo info;
            info.WRunTime(n * 20);
            if (!file.WSpectrum(info, points)) std::abort();
        }
        if (!file.Close()) std::abort();
        return p;
    }();
    return path;
}

std::int64_t runBytes() { return static_cast<std::int64_t>(std::filesystem::file_size(runFile())); }

void PlainRead(benchmark::State& state) { bench_support::plainRead(state, runFile()); }

void OpenRun(benchmark::State& state) {
    const std::wstring path = ABUtf8ToWide(runFile());
    for (auto _ : state) {
        CALVAULT::DataFileIntf file;
        if (!file.OpenRead(path)) std::abort();
    }
}

void OpenAndReadEverySpectrum(benchmark::State& state) {
    const std::wstring path = ABUtf8ToWide(runFile());
    for (auto _ : state) {
        CALVAULT::DataFileIntf file;
        if (!file.OpenRead(path)) std::abort();
        CALVAULT::RawSpectrum spectrum;
        for (std::uint32_t n = 0; n < kRunSpectra; ++n) {
            if (!file.QSpectrum(spectrum, n)) std::abort();
            benchmark::DoNotOptimize(spectrum.AmplPts.GetData());
        }
    }
    state.SetBytesProcessed(state.iterations() * runBytes());
}

/// The console report, remembering each benchmark's time so the ratios can be printed after.
}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAmplitudes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAmplitudes)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenRun)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndReadEverySpectrum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("WriteAmplitudes", "Memcpy", 2.0);
    reporter.printRatio("ReadAmplitudes", "Memcpy", 2.0);
    reporter.printRatio("OpenAndReadEverySpectrum", "PlainRead", 2.0);
    reporter.printRatio("OpenRun", "PlainRead", 0.05);
    benchmark::Shutdown();
    std::filesystem::remove_all(runFolder());
    return 0;
}
