// One spectrum answered by the XML access server in binary form (what the program's TOF reader
// asks for every scan) at 100k, 400k and 1.3M points: end to end through CLI_QSpectrumBinary,
// then its phases one by one (load, fresh and over the arrays of the load before, m/z assignment,
// base64, the XML document, its text with the base64, the COM string), and the client's side
// (parse, decode). The floor is memcpy of the answer's 16 bytes a point; the goal is the whole
// answer within 10x of it.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <libxml/parser.h>

#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "calvault/CalDataFile.h"
#include "calvault/RawSpectrum.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLText.h"
#include "platform/com/Bstr.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "tools/tofgen/TofRun.h"
#include "xmlgate/xmlgate.h"

namespace {

const std::string& runFile(std::int64_t points) {
    static std::map<std::int64_t, std::string> files;
    auto& path = files[points];
    if (path.empty()) {
        tofgen::Options o;
        o.out = bench_support::benchFolder("xmlgate-bench") + "/run" + std::to_string(points) + ".TOFdata2";
        o.spectra = 2;
        o.tunes = 1;
        o.bins = static_cast<std::uint32_t>(points);
        o.compounds = 4;
        tofgen::writeRun(o);
        path = o.out;
    }
    return path;
}

void open(std::int64_t points) {
    static std::int64_t opened = 0;
    if (opened == points) return;
    if (CLI_OpenRead(ABUtf8ToWide(runFile(points)).c_str()) != S_OK) std::abort();
    opened = points;
}

void Memcpy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0)) * 2;  // amplitudes and m/z values
    const std::vector<double> source(n, 1.5);
    std::vector<double> target(n);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), n * sizeof(double));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * sizeof(double)));
}

void QSpectrumBinary(benchmark::State& state) {
    open(state.range(0));
    std::size_t units = 0;
    for (auto _ : state) {
        BSTR xml = nullptr;
        if (CLI_QSpectrumBinary(1, &xml) != S_OK) std::abort();
        units = SysStringLen(xml);
        SysFreeString(xml);
    }
    state.counters["answer MB"] = static_cast<double>(units) / 1e6;
    state.counters["spectra/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct Loaded {
    CALVAULT::CalDataFile file;
    std::vector<CALVAULT::RawSpectrumInfo> index;
    explicit Loaded(std::int64_t points) {
        if (!file.OpenRead(ABUtf8ToWide(runFile(points))) || !file.QSpectraInfo(index)) std::abort();
    }
};

void PhaseLoad(benchmark::State& state) {
    Loaded run(state.range(0));
    for (auto _ : state) {
        Spectrum s(run.file, run.index[1]);
        benchmark::DoNotOptimize(s.QData());
    }
}

// The load as the server makes it: one spectrum loaded again and again, over its own arrays.
void PhaseLoadReused(benchmark::State& state) {
    Loaded run(state.range(0));
    Spectrum s(run.file, run.index[1]);
    for (auto _ : state) {
        if (!s.QSpectrum(run.file, run.index[1])) std::abort();
        benchmark::DoNotOptimize(s.QData());
    }
}

void PhaseAssign(benchmark::State& state) {
    Loaded run(state.range(0));
    Spectrum s(run.file, run.index[1]);
    for (auto _ : state) {
        ZovCmds::Assign(s);
        benchmark::DoNotOptimize(s.QMZArray()->GetData());
    }
}

std::span<const std::uint8_t> bytesOf(const std::vector<double>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(double)};
}

// The base64 of both arrays, straight into UTF-16 units.
void PhaseBase64(benchmark::State& state) {
    const std::vector<double> values(static_cast<std::size_t>(state.range(0)) * 2, 1234.5);
    std::u16string units(Base64Length(values.size() * sizeof(double)), u'\0');
    for (auto _ : state) {
        Base64EncodeTo(bytesOf(values), units.data());
        benchmark::DoNotOptimize(units.data());
    }
}

// The document with its two base64 elements, their texts still to be made.
void PhaseDocument(benchmark::State& state) {
    const std::vector<double> values(static_cast<std::size_t>(state.range(0)), 1234.5);
    for (auto _ : state) {
        XMLBuilder builder;
        builder.StartNode(L"TOFData");
        builder.WNodeBase64View(L"BinDataBinary", bytesOf(values));
        builder.WNodeBase64View(L"BinMZBinary", bytesOf(values));
        builder.EndNode();
        benchmark::DoNotOptimize(&builder);
    }
}

// Its markup with the base64 texts, into a buffer of the exact length.
void PhaseText(benchmark::State& state) {
    const std::vector<double> values(static_cast<std::size_t>(state.range(0)), 1234.5);
    XMLBuilder builder;
    builder.StartNode(L"TOFData");
    builder.WNodeBase64View(L"BinDataBinary", bytesOf(values));
    builder.WNodeBase64View(L"BinMZBinary", bytesOf(values));
    builder.EndNode();
    // The buffer's pages touched once beforehand, as the COM strings' are when they serve again.
    std::u16string units;
    const auto into = [&units](std::size_t n) {
        units.resize(n);
        return units.data();
    };
    builder.QXMLUtf16(into);
    for (auto _ : state) benchmark::DoNotOptimize(builder.QXMLUtf16(into));
}

// The COM string of the answer's length, taken and given back.
void PhaseComString(benchmark::State& state) {
    const std::size_t units = Base64Length(static_cast<std::size_t>(state.range(0)) * sizeof(double)) * 2;
    for (auto _ : state) {
        BSTR b = platform::com::allocBstrForWriting(units);
        if (!b) std::abort();
        b[0] = u'<';
        benchmark::DoNotOptimize(b);
        SysFreeString(b);
    }
}

void ClientParseAndDecode(benchmark::State& state) {
    open(state.range(0));
    BSTR xml = nullptr;
    if (CLI_QSpectrumBinary(1, &xml) != S_OK) std::abort();
    std::string utf8(SysStringLen(xml), '\0');
    for (std::size_t i = 0; i < utf8.size(); ++i) utf8[i] = static_cast<char>(xml[i]);
    SysFreeString(xml);
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, XML_PARSE_HUGE);
        if (!doc) std::abort();
        for (xmlNodePtr n = xmlDocGetRootElement(doc)->children->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(n->name), "RawSpec") == 0) continue;
            xmlChar* text = xmlNodeGetContent(n);
            std::vector<std::uint8_t> bytes;
            Base64Decode(ABUtf8ToWide(reinterpret_cast<const char*>(text)), bytes);
            benchmark::DoNotOptimize(bytes.data());
            xmlFree(text);
        }
        xmlFreeDoc(doc);
    }
}

}  // namespace

#define SIZES ->Arg(100000)->Arg(400000)->Arg(1300000)->Unit(benchmark::kMillisecond)
BENCHMARK(Memcpy) SIZES;
BENCHMARK(QSpectrumBinary) SIZES;
BENCHMARK(PhaseLoad) SIZES;
BENCHMARK(PhaseLoadReused) SIZES;
BENCHMARK(PhaseAssign) SIZES;
BENCHMARK(PhaseBase64) SIZES;
BENCHMARK(PhaseDocument) SIZES;
BENCHMARK(PhaseText) SIZES;
BENCHMARK(PhaseComString) SIZES;
BENCHMARK(ClientParseAndDecode) SIZES;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string n : {"100000", "400000", "1300000"})
        reporter.printRatio("QSpectrumBinary/" + n, "Memcpy/" + n, 10.0);
    CLI_Close();
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_support::benchFolder("xmlgate-bench"));
    return 0;
}
