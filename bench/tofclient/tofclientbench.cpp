// An ion chromatogram over a TOF run of 200 spectra of 50,000 points, read through ZM_TOF as the
// ion plot asks for it (every spectrum an XML answer of the server, parsed and decoded), beside a
// plain read of the same file's bytes. The goal is the chromatogram within 20x of the plain read.
// Also: opening the run with its TIC, one scan as the document reads it, and a scan's two halves
// (the server's answer, the reader's decoding).
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mervane/ABString.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"
#include "tofclient/ZM_TOF.h"
#include "tools/tofgen/TofRun.h"

namespace {

constexpr int kSpectra = 200;
constexpr int kPoints = 50000;

const std::string& runFile() {
    static const std::string path = [] {
        tofgen::Options o;
        o.out = bench_support::benchFolder("tofclient-bench") + "/run.TOFdata2";
        o.spectra = kSpectra;
        o.bins = kPoints;
        o.tunes = 2;
        o.compounds = 8;
        tofgen::writeRun(o);
        return o.out;
    }();
    return path;
}

// The reader as the factory makes it; messages would go to stderr.
std::unique_ptr<MS_FILE> openRun() {
    IdentifyMassSpecFile factory;
    if (factory.Identify(runFile()) != 0 || !factory.MassSpecFile) std::abort();
    return std::move(factory.MassSpecFile);
}

void PlainRead(benchmark::State& state) { bench_support::plainRead(state, runFile()); }

void OpenAndTic(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<MS_FILE> reader = openRun();
        reader->ReadTic();
        if (!reader->HasTic()) std::abort();
    }
}

void OneScan(benchmark::State& state) {
    std::unique_ptr<MS_FILE> reader = openRun();
    reader->ReadTic();
    std::vector<MS_PEAK> peaks(kPoints + 50);
    for (auto _ : state) {
        int hundredths = 0, seconds = 0, minutes = 0, count = 0, scans = 0;
        double total = 0, maxAbundance = 0;
        reader->ReadScanInfo(kSpectra / 2, hundredths, seconds, minutes, count, total, scans);
        reader->ReadSpectrum(peaks, maxAbundance, count);
        if (count != kPoints) std::abort();
    }
}

void IonChromatogram(benchmark::State& state) {
    std::unique_ptr<MS_FILE> reader = openRun();
    reader->ReadTic();
    std::vector<double> out(kSpectra + 1);
    for (auto _ : state) {
        reader->ReadIonChromatogram(out, 0, kSpectra, 200.0f, 100.0f);
        benchmark::DoNotOptimize(out.data());
    }
    if (reader->ErrorFlag != 0) std::abort();
    state.counters["spectra/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSpectra, benchmark::Counter::kIsRate);
}

// The two halves of every scan: the server's answer, and the reader's decoding of it.
void SpectrumAnswer(benchmark::State& state) {
    std::unique_ptr<MS_FILE> reader = openRun();   // COM is up while it lives
    TOFDataFile file(ABUtf8ToWide(runFile()));
    for (auto _ : state) benchmark::DoNotOptimize(file.QSpectrumBinary(kSpectra / 2).length());
}

void SpectrumDecode(benchmark::State& state) {
    std::unique_ptr<MS_FILE> reader = openRun();
    auto& tof = dynamic_cast<ZM_TOF&>(*reader);
    const _bstr_t answer = TOFDataFile(ABUtf8ToWide(runFile())).QSpectrumBinary(kSpectra / 2);
    for (auto _ : state) {
        const TOFSpectrumData data = tof.ParseSpectrumXML(answer);
        if (data.MZ.size() != kPoints) std::abort();
    }
}

}  // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndTic)->Unit(benchmark::kMillisecond);
BENCHMARK(OneScan)->Unit(benchmark::kMillisecond);
BENCHMARK(IonChromatogram)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectrumAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectrumDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    InstallTofReader();
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("IonChromatogram", "PlainRead", 20.0);
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_support::benchFolder("tofclient-bench"));
    return 0;
}
