#pragma once
// The read benchmark's core: opens a data file as the program does, reads the header, the TIC,
// every scan and one ion chromatogram, and reports what it read with the time each step took.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace readbench {

struct Options {
    std::string file;
    int scan = 1;                   // the scan described in detail (1-based)
    double low = 90.5, high = 91.5; // ion-chromatogram mass window
    std::optional<int> function;    // CurrentFunction for multi-function runs
    /// Called before each scan (1-based) is read for the scans' step: a test changes the file there.
    std::function<void(int scan)> beforeScan;
};

struct Report {
    std::string reader;
    int scans = 0;
    // Of the scans' total ion currents, as the program shows each over its spectrum.
    double ticSum = 0, ticMax = 0, ticMin = 0;
    int ticMaxScan = 0;
    // The first and the last retention time the run states (ms); none when it states none.
    std::optional<std::uint32_t> rtFirst, rtLast;
    std::optional<std::uint32_t> scanRt;   // of the scan described: none when the run states none for it
    long long peaksTotal = 0;
    int scanNumber = 0, scanPeaks = 0;
    double baseMz = 0, baseAbundance = 0, abundanceSum = 0;
    std::vector<std::pair<double, double>> firstPeaks;   // up to three (m/z, abundance)
    double icLow = 0, icHigh = 0, icMax = 0;
    int icMaxScan = 0;
    // run_file_name, title, operator, date, instrument, inlet, method, misc
    std::array<std::string, 8> header;
    double secondsOpen = 0, secondsTic = 0, secondsSpectra = 0, secondsIon = 0;
    // A reader operation set its error flag, or an error was said of what was read (a calibration
    // that cannot be read, a function left out): what was read is not all the file holds. A damage
    // that costs the run nothing it reads is said without one.
    bool readError = false;
};

/// Null when no reader accepts the file, the run holds no scan options.scan, or the file changed
/// while it was read; the program's message (or "run.cdf has no scan 201: its scans are 1 to 200",
/// or once, in place of what the reader said of the changed file, "... changed since it was opened
/// ...: what was read from it is not measured.") went through platform::ui().
std::optional<Report> measure(const Options& options);
/// The run's header listing as Header Info shows it, one line an entry (the reader's ListHeader
/// once its chromatogram is read). Null when the program would open no window on the file: no
/// reader accepts it or its chromatogram cannot be read (or the file changed while it was read); the program's message went through
/// platform::ui(). `readError`, when given, tells whether an error was said of what was read, as
/// Report::readError does.
std::optional<std::vector<std::string>> headerLines(const Options& options, bool* readError = nullptr);
/// The report as one JSON object with the keys later benchmarks rely on.
std::string toJson(const Report& report);

}  // namespace readbench
