// Fuzzes the format factory and every reader: the input is written as one file (named by
// KESTRUM_FUZZ_NAME, default "data.ms", so the factory routes it) and driven through every
// operation the document uses. For readers with companion files, KESTRUM_FUZZ_SET names a folder
// copied once beside the input (the input replaces its file KESTRUM_FUZZ_NAME) and
// KESTRUM_FUZZ_OPEN the file of the set the factory opens (default: the input itself). A run of
// several acquisition functions (MassLynx) has each of them read.
// A damaged file must not make the program allocate far more than it could hold: no announced peak
// count and no single allocation of one input may pass a generous bound relative to its bytes.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/MS_FILE.h"

namespace {

std::string setting(const char* name, const char* otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? v : otherwise;
}

std::string& folder() {
    static std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        if (const std::string set = setting("KESTRUM_FUZZ_SET", ""); !set.empty())
        {
            namespace fs = std::filesystem;
            fs::copy(set, tmpl, fs::copy_options::recursive);
            for (const auto& e : fs::recursive_directory_iterator(tmpl))   // real sets are read-only
                fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        }
        return tmpl;
    }();
    return path;
}

const std::string& inputPath() {
    static const std::string path = folder() + "/" + setting("KESTRUM_FUZZ_NAME", "data.ms");
    return path;
}

const std::string& openPath() {
    static const std::string path = setting("KESTRUM_FUZZ_OPEN", "").empty()
                                        ? inputPath()
                                        : folder() + "/" + setting("KESTRUM_FUZZ_OPEN", "");
    return path;
}

// Bytes of the set's files, the input's own file as the set had it included.
std::uint64_t setBytes() {
    static const std::uint64_t bytes = [] {
        std::uint64_t sum = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder()))
            if (e.is_regular_file()) sum += e.file_size();
        return sum;
    }();
    return bytes;
}

// The most one input may allocate at once: a floor for the readers' fixed buffers and for counts
// bounded by their field's width (65,535 peaks of a 16-bit count), 4096 bytes a byte of input (zlib
// packs up to 1032 bytes into one, and a 24-byte peak record holds what 8 stored bytes gave) and a
// few bytes a byte of the set's other files (TIC entries, whole-file reads).
std::uint64_t allocationBound(std::size_t inputBytes) {
    constexpr std::uint64_t kFloor = 4u << 20, kPerInputByte = 4096, kPerSetByte = 16;
    return kFloor + kPerInputByte * inputBytes + kPerSetByte * setBytes();
}

// The largest single allocation since the input began; a malloc hook sees them all, those of the
// netCDF and zlib libraries too. Runs inside the allocator: it must not allocate.
std::atomic<std::size_t> g_largest{0};
void noteAllocation(const volatile void*, std::size_t bytes) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
    }
}
void noteRelease(const volatile void*) {}

constexpr int kMostFunctions = 8;

// A broken promise of the reader interface is a fault even where no sanitizer sees it.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reader broke its contract: %s\n", what);
        std::abort();
    }
}

void requireWithin(std::uint64_t bytes, std::uint64_t bound, const char* what) {
    if (bytes > bound) {
        std::fprintf(stderr, "reader broke its contract: %s (%llu bytes, the bound %llu)\n", what,
                     static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bound));
        std::abort();
    }
}

void exercise(MS_FILE& r, std::uint64_t bound) {
    std::vector<std::string> lines;
    r.ListHeader(lines);
    platform::RecordingCanvas canvas;
    r.PrintHeader(canvas);
    const int n = std::clamp(r.ScanCount(), 0, 1 << 24);
    const auto probe = [&] {
        for (int scan : {-1, 0, 1, 2, n / 2, n - 1, n, n + 1}) {
            int hundredths = 0, seconds = 0, minutes = 0, peaks = 0, count = 0;
            double total = 0;
            r.ReadScanInfo(scan, hundredths, seconds, minutes, peaks, total, count);
            require(peaks >= 0, "negative peak count");
            if (peaks <= 0) continue;
            // The document sizes its peak list by the count before anything caps it.
            requireWithin((static_cast<std::uint64_t>(peaks) + 50) * sizeof(MS_PEAK), bound,
                          "a peak count far larger than the file could hold");
            const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(peaks) + 50, 1'000'000);
            std::vector<MS_PEAK> spectrum(room);
            double maxAbundance = 0;
            int delivered = peaks;
            r.ReadSpectrum(spectrum, maxAbundance, delivered);
            require(delivered >= 0 && static_cast<std::size_t>(delivered) <= room, "peaks beyond the room");
            std::vector<MS_PEAK> tiny(1);
            r.ReadScanInfo(scan, hundredths, seconds, minutes, peaks, total, count);
            delivered = peaks;
            r.ReadSpectrum(tiny, maxAbundance, delivered);
            require(delivered >= 0 && delivered <= 1, "peaks beyond a room of one");
        }
        std::vector<double> out(static_cast<std::size_t>(n) + 1, 0.0);
        r.ReadIonChromatogram(out, 0, n, 5000.0f, 0.0f);
        std::vector<double> shortOut(1, 0.0);
        r.ReadIonChromatogram(shortOut, 1, n + 10, 5000.0f, 0.0f);
    };
    probe();
    r.ReadTic();
    if (r.HasTic()) require(r.TicAbundance.size() == static_cast<std::size_t>(r.ScanCount()) + 1, "TIC size");
    probe();
    r.ListHeader(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool watching = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease) != 0;
    const std::uint64_t bound = allocationBound(size);
    const std::string& path = inputPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    g_largest = 0;
    platform::ScopedRecordingUi ui;
    platform::ScopedMemoryProfile profile;
    IdentifyMassSpecFile factory;
    const bool opened = factory.Identify(openPath()) == 0 && factory.MassSpecFile;
    static const bool verbose = !setting("KESTRUM_FUZZ_VERBOSE", "").empty();   // to check a seed reaches its reader
    if (verbose) {
        std::fprintf(stderr, "%s: %s%s\n", factory.ChosenReader.c_str(), opened ? "opened" : "refused",
                     opened ? "" : (" (" + (ui->messages.empty() ? std::string() : ui->messages.back().text) + ")").c_str());
    }
    if (opened) {
        MS_FILE& first = *factory.MassSpecFile;
        exercise(first, bound);
        // Every further acquisition function as the document opens it: a reader of its own from the
        // same creator, moved to its function before its TIC is read. A damaged function table may
        // announce thousands; the first few carry every code path.
        const int functions = std::clamp(first.NumFunctions, 1, kMostFunctions);
        for (int f = 1; f < functions; ++f) {
            std::unique_ptr<MS_FILE> extra = factory.OpenAnother();
            if (!extra) continue;
            extra->CurrentFunction = f;
            extra->ReadTic();
            if (verbose) std::fprintf(stderr, "  function %d of %d: %d scans\n", f + 1, first.NumFunctions, extra->ScanCount());
            exercise(*extra, bound);
        }
    }
    if (watching) requireWithin(g_largest, bound, "an allocation far larger than the file could need");
    return 0;
}
