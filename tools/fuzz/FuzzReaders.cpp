// Fuzzes the format factory and every reader: the input is written as one file (named by
// KESTRUM_FUZZ_NAME, default "data.ms", so the factory routes it) and driven through every
// operation the document uses. For readers with companion files, KESTRUM_FUZZ_SET names a folder
// copied once beside the input (the input replaces its file KESTRUM_FUZZ_NAME) and
// KESTRUM_FUZZ_OPEN the file of the set the factory opens (default: the input itself).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A broken promise of the reader interface is a fault even where no sanitizer sees it.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reader broke its contract: %s\n", what);
        std::abort();
    }
}

void exercise(MS_FILE& r) {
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
    const std::string& path = inputPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    platform::ScopedRecordingUi ui;
    platform::ScopedMemoryProfile profile;
    IdentifyMassSpecFile factory;
    const bool opened = factory.Identify(openPath()) == 0 && factory.MassSpecFile;
    static const bool verbose = !setting("KESTRUM_FUZZ_VERBOSE", "").empty();   // to check a seed reaches its reader
    if (verbose) {
        std::fprintf(stderr, "%s: %s%s\n", factory.ChosenReader.c_str(), opened ? "opened" : "refused",
                     opened ? "" : (" (" + (ui->messages.empty() ? std::string() : ui->messages.back().text) + ")").c_str());
    }
    if (opened) exercise(*factory.MassSpecFile);
    return 0;
}
