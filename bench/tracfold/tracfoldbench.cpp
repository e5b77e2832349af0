// Throughput of the TOF container file and the chain's binary streams on a run of the size an
// acquisition writes: thousands of spectra of tens of thousands of points each.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mervane/ABString.h"
#include "mervane/BinaryStream.h"
#include "tracfold/DataFile.h"

namespace {
// The prefix counts only on the first call, which makes the folder; later calls get the same path
// back, so main removes the folder the runs were written to.
const std::string& benchFolder() { return bench_support::benchFolder("tracfold-bench"); }

// The values climb from 0 to 976 and start again, and go through BinaryWriter so that the result
// is in the form BinaryReader decodes.
std::vector<char> spectrumBytes(std::size_t points) {
    std::vector<double> values(points);
    for (std::size_t i = 0; i < points; ++i) values[i] = static_cast<double>(i % 977);
    std::ostringstream out;
    BinaryWriter writer(out);
    writer << values;
    const std::string s = out.str();
    return {s.begin(), s.end()};
}

// Each spectrum becomes two objects, an info object and then its amplitudes. All spectra share one
// array, serialized once before the loop.
std::wstring writeRun(const std::string& name, int spectra, std::size_t points) {
    const std::wstring path = ABUtf8ToWide(benchFolder() + "/" + name);
    const auto data = spectrumBytes(points);
    TRACFOLD::DataFile file;
    file.OpenWrite(path);
    for (int i = 0; i < spectra; ++i) {
        TRACFOLD::ObjectHeader info(TRACFOLD::ObjectHeader::ObjSpectrumInfo, 64);
        TRACFOLD::ObjectHeader amplitudes(TRACFOLD::ObjectHeader::ObjSpectrumData, static_cast<std::uint32_t>(data.size()));
        long long id = 0;
        // The info payload is filler, the first 64 bytes of the amplitude data. It must match the
        // 64 declared in the header, and `points` must be large enough to supply it.
        file.WriteObject(info, id, std::span<const char>(data.data(), 64));
        file.WriteObject(amplitudes, id, data);
    }
    file.Close();
    return path;
}

void WriteRun(benchmark::State& state) {
    const int spectra = static_cast<int>(state.range(0));
    // The timing covers the whole of writeRun, with the serializing of the shared array and the
    // Close. Each iteration writes to the same name.
    for (auto _ : state) writeRun("write.TOFdata2", spectra, 20000);
    // A spectrum counts as 160,068 bytes: 160,000 of doubles, 4 more for the serialized array and
    // 64 of info. Object headers are not counted.
    state.SetBytesProcessed(state.iterations() * spectra * (20000 * 8 + 4 + 64));
}

// Opening reads one object header per object and seeks over the data.
void OpenRun(benchmark::State& state) {
    const int spectra = static_cast<int>(state.range(0));
    // Written before the timed loop. Arrays of 1000 points keep the file small, since the number
    // of objects is what this measures.
    const std::wstring path = writeRun("open.TOFdata2", spectra, 1000);
    for (auto _ : state) {
        TRACFOLD::DataFile file;
        benchmark::DoNotOptimize(file.OpenRead(path));
    }
    // Two objects a spectrum, so 2000 spectra count as 4000 items.
    state.SetItemsProcessed(state.iterations() * spectra * 2);
}

// Every amplitude array read back and decoded: one read per object, one copy per array.
void ReadAllSpectra(benchmark::State& state) {
    const int spectra = static_cast<int>(state.range(0));
    const std::wstring path = writeRun("read.TOFdata2", spectra, 20000);
    // Both vectors live outside the loop so that their capacity serves again from one spectrum to
    // the next.
    std::vector<char> buffer;
    std::vector<double> values;
    for (auto _ : state) {
        TRACFOLD::DataFile file;
        file.OpenRead(path);
        TRACFOLD::ObjectHeader header;
        long long id = 0;
        while (file.ReadObjHdr(header, id) && header.QType() != TRACFOLD::ObjectHeader::ObjFooter) {
            // Info objects are passed over without reading their payload; the next ReadObjHdr goes
            // on from there.
            if (header.QType() != TRACFOLD::ObjectHeader::ObjSpectrumData) continue;
            // The buffer takes its size from the header just read, so this has to come before
            // ReadObject.
            buffer.resize(header.QSize());
            file.ReadObject(buffer, id);
            std::istringstream in(std::string(buffer.data(), buffer.size()));
            BinaryReader reader(in);
            reader >> values;
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * spectra * 20000 * 8);
}

// A million-point array through the binary streams.
void MillionDoubles(benchmark::State& state) {
    const auto bytes = spectrumBytes(1000000);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<double> values;
    for (auto _ : state) {
        // The stream copies the text on every iteration, and that copy is part of the time.
        std::istringstream in(text);
        BinaryReader reader(in);
        reader >> values;
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
}  // namespace

BENCHMARK(WriteRun)->Arg(500)->Unit(benchmark::kMillisecond);
// Ten times the objects in the second run shows how opening grows with their number.
BENCHMARK(OpenRun)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAllSpectra)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(MillionDoubles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
