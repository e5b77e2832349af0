// readers_bench [--scans N] [--peaks P] [--repeat R]
// Writes a large generated ChemStation run, reads it as the program does (readbench's steps) and
// reads the same bytes plainly from start to end; prints both times and their ratio as JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/SequentialRead.h"
#include "platform/Text.h"
#include "tools/readbench/ReadBench.h"
#include "tools/samplegen/SampleRun.h"

using Clock = std::chrono::steady_clock;

// Exit codes: 2 for an unknown option, 1 when the run can't be written or opened, 3 when the JSON
// was printed but the reader reported a read error, 0 otherwise.
int main(int argc, char** argv) {
    samplegen::Options o;
    o.scans = 6000;
    o.peaksPerScan = 300;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--scans") o.scans = platform::leadingInt(argv[i + 1]);
        else if (arg == "--peaks") o.peaksPerScan = platform::leadingInt(argv[i + 1]);
        else if (arg == "--repeat") repeat = std::max(1, platform::leadingInt(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: readers_bench [--scans N] [--peaks P] [--repeat R]\n");
            return 2;
        }
    }
    // The process id keeps benches running at the same time apart, which matters because the whole
    // folder is deleted at the end.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      platform::cformat("kestrum-readers-bench-%d", static_cast<int>(::getpid()));
    const std::string file = (dir / "large.D" / "data.ms").string();
    try {
        samplegen::writeChemStationRun(file, o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "readers_bench: %s\n", e.what());
        return 1;
    }

    unsigned long long checksum = 0;
    bench_support::sequentialRead(file, checksum);   // warm the page cache for both measurements alike
    // Larger than any real time, so the first pass replaces both.
    double bestRead = 1e300, bestPlain = 1e300;
    readbench::Report report;
    readbench::Options options;
    // The reader gets the .D folder, while the plain read gets the data.ms inside it.
    options.file = (dir / "large.D").string();
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        const auto measured = readbench::measure(options);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!measured) {
            std::fprintf(stderr, "readers_bench: the generated run did not open\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
        // The report is kept with its time, so the step times printed below come from the same
        // pass as the total.
        if (seconds < bestRead) {
            bestRead = seconds;
            report = *measured;
        }
        // Timed in the same round as the reader, but its best is kept separately and may come from
        // another pass.
        bestPlain = std::min(bestPlain, bench_support::sequentialRead(file, checksum));
    }
    // The size has to be taken before the folder is removed, since file_size throws for a missing
    // file.
    const auto bytes = std::filesystem::file_size(file);
    std::filesystem::remove_all(dir);

    std::printf("{\"reader\": \"%s\", \"scans\": %d, \"peaks_per_scan\": %d, \"bytes\": %llu, \"peaks_total\": %lld,\n",
                report.reader.c_str(), report.scans, o.peaksPerScan, static_cast<unsigned long long>(bytes),
                report.peaksTotal);
    std::printf(" \"seconds\": {\"open\": %.6f, \"tic\": %.6f, \"spectra\": %.6f, \"ion_chromatogram\": %.6f,"
                " \"total\": %.6f, \"sequential\": %.6f},\n",
                report.secondsOpen, report.secondsTic, report.secondsSpectra, report.secondsIon, bestRead, bestPlain);
    // With 100,000,000 bytes, a best read of 2 s and a best plain read of 0.5 s, this prints a
    // ratio of 4.00 and 50.0 MB/s, a MB being 1e6 bytes.
    std::printf(" \"ratio\": %.2f, \"mb_per_second\": %.1f, \"checksum\": %llu}\n", bestRead / bestPlain,
                static_cast<double>(bytes) / 1e6 / bestRead, checksum % 1000);
    return report.readError ? 3 : 0;
}
