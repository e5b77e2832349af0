// A spectrum loaded from a data file and given its m/z values at 100k, 400k and 1.3M points, beside
// a plain read of the same file and memcpy of its points in the same run: one object loaded again
// and again (its arrays written over), which is what the XML access server does for every spectrum
// it serves (each reader keeps one), and a fresh object each time. The goal is load plus m/z within
// 3x the plain read on the server's path. Beside them the file read whole into one array of its
// size: unlike the plain read's 1 MiB buffer, many MB of points cannot stay in the caches. Then the m/z assignment alone at
// polynomial orders 1 to 5, in ns a point. The multi-state
// sum of ten spectra of three tunes at 400k points, beside memcpy of its inputs (goal: within 20x),
// and peak detection with every peak described at 325k and 1.3M points, in ns a point (the same at
// both sizes when no step grows faster than the points; fresh buffers of many MB cost page faults
// that can swamp it on a loaded machine). Last, ion chromatograms over a run of 1,000 spectra of
// 50k points: five extracted-ion traces and a BIC trace, each beside a plain read of the same
// file; the goal is the EIC within 2x the read.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "calvault/CalDataFile.h"
#include "calvault/DataFileIntf.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/CalibratedFile.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/testing/StoredCalibrationFile.h"
#include "tools/tofgen/TofRun.h"

namespace {

const std::string& benchFolder() { return bench_support::benchFolder("quanbel-bench"); }

/// The built-in calibrant table fitted at `order` (a TOF calibration of the usual kind).
CALVAULT::TofCalibrate calibration(std::int32_t order) {
    CALVAULT::TofCalibrate cal;
    cal.WPolyOrder(order);
    ZovCmds::Calibrate(cal);
    return cal;
}

/// A file holding one spectrum of `points` points from bin 20000 under the order-2 calibration,
/// written once through the facade.
const std::string& runFile(std::int64_t points) {
    static std::map<std::int64_t, std::string> files;
    auto& path = files[points];
    if (path.empty()) {
        path = benchFolder() + "/run" + std::to_string(points) + ".TOFdata2";
        CALVAULT::Tune tune;
        tune = calibration(2);
        tune.Info.StartBin = 20000;
        tune.Info.TotalBins = static_cast<std::int32_t>(points);
        CALVAULT::Method method;
        method.InsertTune(0, tune);
        CALVAULT::DataFileIntf file;
        if (!file.OpenWrite(ABUtf8ToWide(path)) || !file.WMethod(method)) std::abort();
        CURVE_AMPLArray amplitudes;
        amplitudes.SetSize(static_cast<std::ptrdiff_t>(points));
        for (std::int64_t i = 0; i < points; ++i) amplitudes[static_cast<std::ptrdiff_t>(i)] = static_cast<double>(i % 997);
        CALVAULT::RawSpectrumInfo info;
        info.WRunTime(25100);
        if (!file.WSpectrum(info, amplitudes) || !file.Close()) std::abort();
    }
    return path;
}

std::int64_t fileBytes(std::int64_t points) { return static_cast<std::int64_t>(std::filesystem::file_size(runFile(points))); }

void Memcpy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> source(n, 1.5);
    std::vector<double> target(n);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), n * sizeof(double));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * sizeof(double)));
}

void PlainRead(benchmark::State& state) { bench_support::plainRead(state, runFile(state.range(0))); }

// What a load cannot do without: the whole file read into one array of its size, kept between
// reads (a loaded scan's amplitudes are many MB, not a buffer that stays in the caches).
void ReadIntoArray(benchmark::State& state) {
    const std::string& path = runFile(state.range(0));
    const auto bytes = static_cast<std::size_t>(fileBytes(state.range(0)));
    std::vector<char> array(bytes);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(array.data(), 1, bytes, f) != bytes) std::abort();
        std::fclose(f);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(state.range(0)));
}

/// The file of one spectrum of `points` points, open, with its index record, seen as a
/// calibrated data file whose stored calibration is in force.
struct OpenScan {
    CALVAULT::DataFileIntf data;
    std::vector<CALVAULT::RawSpectrumInfo> records;
    const quanbel_testing::StoredCalibrationFile stored {data};
    const CalibratedFileOf<quanbel_testing::StoredCalibrationFile> view {stored};
    explicit OpenScan(std::int64_t points) {
        if (!data.OpenRead(ABUtf8ToWide(runFile(points))) || !data.QSpectraInfo(records) || records.size() != 1)
            std::abort();
    }
};

void LoadAndAssign(benchmark::State& state) {
    const OpenScan scan(state.range(0));
    for (auto _ : state) {
        Spectrum spectrum(scan.view, scan.records.front());
        ZovCmds::Assign(spectrum);
        benchmark::DoNotOptimize(spectrum.QMZArray()->GetData());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(state.range(0)));
}

// One spectrum loaded again and again, as a caller serving a run from one object would: the
// arrays of the loads before are read and written over.
void LoadAndAssignReused(benchmark::State& state) {
    const OpenScan scan(state.range(0));
    Spectrum spectrum;
    for (auto _ : state) {
        if (!spectrum.QSpectrum(scan.view, scan.records.front())) std::abort();
        ZovCmds::Assign(spectrum);
        benchmark::DoNotOptimize(spectrum.QMZArray()->GetData());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(state.range(0)));
}

void AssignOrder(benchmark::State& state) {
    constexpr std::int32_t kPoints = 400000;
    CALVAULT::RawSpectrum raw;
    raw.SpecTune.Info.StartBin = 20000;
    raw.SpecTune.Info.TotalBins = kPoints;
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    spectrum.WCurrentCalibration(calibration(static_cast<std::int32_t>(state.range(0))));
    for (auto _ : state) {
        ZovCmds::Assign(spectrum);
        benchmark::DoNotOptimize(spectrum.QMZArray()->GetData());
    }
    // Seconds a point, shown with its SI prefix ("n" for ns).
    state.counters["per point"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// Ten spectra of 400k points under three tunes, each tune its own calibration and start bin.
SpectrumArray multiStateSpectra() {
    SpectrumArray spectra;
    for (std::uint32_t k = 0; k < 10; ++k) {
        const std::uint32_t tune = k % 3;
        CALVAULT::RawSpectrum raw;
        raw.Info.WTuneNum(tune);
        raw.Info.WAcqRate(DATA_DENSITY {1});
        raw.SpecTune = calibration(2);
        std::vector<double> c = raw.SpecTune.PolyCoefficients;
        c[1] *= 1.0 + 1e-4 * tune;
        raw.SpecTune.PolyCoefficients = c;
        raw.SpecTune.Info.StartBin = 20000 + 7 * static_cast<std::int32_t>(tune);
        raw.SpecTune.Info.TotalBins = 400000;
        std::vector<double> y(400000);
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>((i * 31 + k) % 997);
        raw.AmplPts = CURVE_AMPLArray(std::move(y));
        Spectrum s;
        s.QSpectrum(&raw);
        spectra.push_back(std::move(s));
    }
    return spectra;
}

void AddSpectraMultiState(benchmark::State& state) {
    SpectrumArray spectra = multiStateSpectra();
    Spectrum result;
    for (auto _ : state) {
        ZovCmds::AddSpectraMultiState(spectra, 0, result);
        benchmark::DoNotOptimize(result.QData());
    }
    // The goal counts the inputs: ten spectra of 400k doubles.
    state.SetBytesProcessed(state.iterations() * 10 * 400000 * 8);
    state.counters["per grid point"] = benchmark::Counter(static_cast<double>(state.iterations()) * result.QBinCount(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// `points` points holding a Gaussian peak every 1000 points.
Spectrum peakSpectrum(std::int32_t kPoints) {
    CALVAULT::RawSpectrum raw;
    raw.SpecTune = calibration(2);
    raw.SpecTune.Info.StartBin = 20000;
    raw.SpecTune.Info.TotalBins = kPoints;
    std::vector<double> y(kPoints);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i % 1000) - 500.0;
        y[i] = 20.0 + static_cast<double>((i * 7919) % 13) + 800.0 * std::exp(-0.5 * x * x / 9.0);
    }
    raw.AmplPts = CURVE_AMPLArray(std::move(y));
    Spectrum s;
    s.QSpectrum(&raw);
    ZovCmds::Assign(s);
    return s;
}

void PeakDetectAndDescribe(benchmark::State& state) {
    const auto points = static_cast<std::int32_t>(state.range(0));
    const Spectrum loaded = peakSpectrum(points);
    Preferences prefs;
    std::size_t peaks = 0;
    for (auto _ : state) {
        Spectrum s = loaded;
        if (!s.CalcBaseline(prefs) || !s.CalcNoise(prefs) || !s.CalcPeakDetect(prefs)) std::abort();
        Spectrum::MZ_PEAK_ATTR d;
        peaks = s.QPeakCount();
        for (std::uint32_t n = 0; n < s.QPeakCount(); ++n)
            if (!s.QPeakTableEntry(n, d)) std::abort();
        benchmark::DoNotOptimize(d);
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.SetBytesProcessed(state.iterations() * points * 8);
    // The same time a point at every size: no step grows faster than the points.
    state.counters["per point"] = benchmark::Counter(static_cast<double>(state.iterations()) * points,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// A run of 1,000 spectra of 50k points under one tune (about 400 MB), written once.
const std::string& tofRun() {
    static const std::string path = [] {
        tofgen::Options o;
        o.out = benchFolder() + "/ic.TOFdata2";
        o.spectra = 1000;
        o.bins = 50000;
        o.tunes = 1;
        o.compounds = 12;
        tofgen::writeRun(o);
        return o.out;
    }();
    return path;
}

void PlainReadRun(benchmark::State& state) { bench_support::plainRead(state, tofRun()); }

struct OpenRun {
    CALVAULT::CalDataFile file;
    std::vector<CALVAULT::RawSpectrumInfo> index;
    MZArray mz;  // one tune: one set of m/z values for every spectrum
    OpenRun() {
        if (!file.OpenRead(ABUtf8ToWide(tofRun())) || !file.QSpectraInfo(index) || index.empty()) std::abort();
        Spectrum first(file, index.front());
        ZovCmds::Assign(first);
        mz = *first.QMZArray();
    }
};

// Spectra loaded fast, given the run's m/z values, and summed over five trace windows each.
void EICRun(benchmark::State& state) {
    OpenRun run;
    ICEICPrefs prefs;
    prefs.WCommonTolerance(0.5);
    prefs.WTraces({91.0, 150.0, 300.0, 555.5, 1200.0});
    std::vector<ZovCmds::EICParams> traces;
    {
        Spectrum first(run.file, run.index.front());
        ZovCmds::Assign(first);
        ZovCmds::InitTraceDef(traces, first, prefs);
    }
    ICPointArray points;
    for (auto _ : state) {
        points.clear();
        // One calibration: the m/z values are given once, and fast loads leave them in place.
        Spectrum spectrum;
        spectrum.WUpdateMZArray(run.mz);
        for (const auto& info : run.index) {
            if (!spectrum.QSpectrumFast(&run.file, &info)) std::abort();
            ZovCmds::EIC(spectrum, traces, points);
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(tofRun())));
}

// The strongest peak of a window of each spectrum, described.
void BICRun(benchmark::State& state) {
    OpenRun run;
    Preferences prefs;
    prefs.BICWindow() = {140.0, 160.0};
    BICObj bic;
    for (auto _ : state) {
        bic.Clear();
        Spectrum spectrum;
        spectrum.WUpdateMZArray(run.mz);
        BICPoint point;
        for (const auto& info : run.index) {
            if (!spectrum.QSpectrumFast(&run.file, &info)) std::abort();
            if (ZovCmds::BIC(spectrum, prefs, point)) bic.AddBICPoint(point);
        }
        benchmark::DoNotOptimize(bic.QData());
    }
    state.counters["points"] = bic.QNumCurvePoints();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(tofRun())));
}

}  // namespace

BENCHMARK(Memcpy)->Arg(100000)->Arg(400000)->Arg(1300000)->Arg(4000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRead)->Arg(100000)->Arg(400000)->Arg(1300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadIntoArray)->Arg(100000)->Arg(400000)->Arg(1300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadAndAssign)->Arg(100000)->Arg(400000)->Arg(1300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadAndAssignReused)->Arg(100000)->Arg(400000)->Arg(1300000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssignOrder)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddSpectraMultiState)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakDetectAndDescribe)->Arg(325000)->Arg(1300000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadRun)->Unit(benchmark::kMillisecond);
BENCHMARK(EICRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BICRun)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string n : {"100000", "400000", "1300000"}) {
        reporter.printRatio("LoadAndAssignReused/" + n, "PlainRead/" + n, 3.0);
        reporter.printRatio("LoadAndAssign/" + n, "PlainRead/" + n);
        reporter.printRatio("LoadAndAssign/" + n, "Memcpy/" + n);
        reporter.printRatio("ReadIntoArray/" + n, "PlainRead/" + n);
        reporter.printRatio("LoadAndAssignReused/" + n, "ReadIntoArray/" + n);
    }
    reporter.printRatio("AddSpectraMultiState", "Memcpy/4000000", 20.0);
    reporter.printRatio("PeakDetectAndDescribe/1300000", "Memcpy/1300000");
    reporter.printRatio("PeakDetectAndDescribe/1300000", "PeakDetectAndDescribe/325000");
    reporter.printRatio("EICRun", "PlainReadRun", 2.0);
    reporter.printRatio("BICRun", "PlainReadRun");
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
