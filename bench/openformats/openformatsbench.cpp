// openformats_bench [--scans N] [--peaks P] [--repeat R] [--keep]
// Writes a large mzXML run (32-bit, network order, uncompressed) and a large ANDI-MS netCDF run of
// the same scans, reads each as the program does (header, TIC, every spectrum, one ion
// chromatogram) and reads the same bytes plainly; when OpenMS's FileInfo is on the PATH it is timed
// on the same mzXML too. Prints one JSON object.
#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/SequentialRead.h"
#include "platform/Text.h"
#include "platform/testing/Base64.h"
#include "tools/readbench/ReadBench.h"

namespace {

using Clock = std::chrono::steady_clock;

// Deterministic peaks: masses ascending from 50, intensities from a small generator.
struct Run {
    // Peaks are counted per scan, so the defaults give 5,000,000 points in total.
    int scans = 5000, peaks = 1000;
    // Scans differ by a shift of 0.00 to 0.06, smaller than the 0.75 step between peaks, so masses
    // ascend within a scan. Scan 1 starts at 50.01 and its next peak is at 50.76.
    double mass(int scan, int i) const { return 50.0 + i * 0.75 + (scan % 7) * 0.01; }
    // The remainder plus 1 keeps default intensities between 1 and 10000, never zero. Scan 1 has
    // 7920 for peak 0 and 2649 for peak 1.
    double intensity(int scan, int i) const { return static_cast<double>(((scan * 7919 + i * 104729) % 10000) + 1); }
    // In seconds, from scan number 1 onwards: scan 1 is at 60.5, which the mzXML writer prints as
    // PT60.5S.
    double retention(int scan) const { return 60.0 + scan * 0.5; }
};

using kestrum_test::base64;

// Writes one scan at a time and derives the index from the sizes of the strings it has written.
// The stream is binary because newline translation would make those counted offsets differ from
// the real ones.
void writeMzXml(const std::string& path, const Run& run) {
    std::ofstream out(path, std::ios::binary);
    std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.1\">\n";
    head += platform::cformat(" <msRun scanCount=\"%d\" startTime=\"PT%gS\" endTime=\"PT%gS\">\n", run.scans,
                              run.retention(1), run.retention(run.scans));
    head += "  <parentFile fileName=\"file://bench.raw\" fileType=\"RAWData\" fileSha1=\"0000000000000000000000000000000000000000\"/>\n"
            "  <msInstrument>\n   <msManufacturer category=\"msManufacturer\" value=\"Bench\"/>\n"
            "   <msModel category=\"msModel\" value=\"Generated\"/>\n  </msInstrument>\n"
            "  <dataProcessing centroided=\"1\">\n   <software type=\"conversion\" name=\"openformats_bench\" version=\"1\"/>\n"
            "  </dataProcessing>\n";
    out << head;
    // File position of the next scan string; it must grow by exactly what is written to out.
    std::uint64_t at = head.size();
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint8_t> bytes;
    for (int s = 1; s <= run.scans; ++s) {
        bytes.clear();
        double tic = 0, base = 0, baseMz = 0;
        for (int i = 0; i < run.peaks; ++i) {
            // Mass comes before intensity, as the pairOrder attribute declares. Each peak takes 8
            // bytes, so 1000 peaks give 8000 bytes before base64 encoding.
            for (double v : {run.mass(s, i), run.intensity(s, i)}) {
                const std::uint32_t w = std::bit_cast<std::uint32_t>(static_cast<float>(v));
                // Shifting out the highest byte first gives network order whatever the byte order
                // of the host: 1.0 becomes 3F 80 00 00.
                for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
            }
            tic += run.intensity(s, i);
            // The strict comparison keeps the first of equally intense peaks. Since generated
            // intensities start at 1 and base at 0, the first peak sets both values.
            if (run.intensity(s, i) > base) base = run.intensity(s, i), baseMz = run.mass(s, i);
        }
        std::string scan = platform::cformat(
            "  <scan num=\"%d\" msLevel=\"1\" peaksCount=\"%d\" polarity=\"+\" retentionTime=\"PT%gS\" lowMz=\"%g\" "
            "highMz=\"%g\" basePeakMz=\"%g\" basePeakIntensity=\"%g\" totIonCurrent=\"%g\">\n"
            "   <peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\">",
            s, run.peaks, run.retention(s), run.mass(s, 0), run.mass(s, run.peaks - 1), baseMz, base, tic);
        scan += base64(bytes) + "</peaks>\n  </scan>\n";
        // The scan string begins with two spaces; adding 2 makes the offset point at the opening
        // bracket of the scan element.
        offsets.push_back(at + 2);
        out << scan;
        at += scan.size();
    }
    std::string tail = " </msRun>\n";
    // Taken while tail holds only the closing msRun line, so it is the position where the index
    // line starts. Computing it after the next append would place it past that line.
    const std::uint64_t indexAt = at + tail.size();
    tail += " <index name=\"scan\">\n";
    // Scan numbers start at 1 and vector positions at 0, hence i + 1.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        tail += platform::cformat("  <offset id=\"%zu\">%llu</offset>\n", i + 1, static_cast<unsigned long long>(offsets[i]));
    tail += platform::cformat(" </index>\n <indexOffset>%llu</indexOffset>\n</mzXML>\n", static_cast<unsigned long long>(indexAt));
    out << tail;
}

// Turns a netCDF error status into an exception carrying the library's message, which main reports
// before it deletes the folder.
void check(int rc) {
    if (rc != NC_NOERR) throw std::runtime_error(nc_strerror(rc));
}

// Follows the order that the classic netCDF format requires: attributes, dimensions and variables
// are defined first, then define mode ends and data is written. Peaks of all scans lie end to end
// in two long variables, and scan_index with point_count tells where each scan's part begins and
// how long it is.
void writeAndi(const std::string& path, const Run& run) {
    int id;
    // The 64-bit offset variant lets variables start beyond the 2 GiB reach of the original
    // classic format. An existing file of that name is overwritten.
    check(nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &id));
    const auto text = [&](const char* name, const char* v) { check(nc_put_att_text(id, NC_GLOBAL, name, std::strlen(v), v)); };
    text("dataset_completeness", "C1+C2");
    text("ms_template_revision", "1.0.1");
    text("experiment_title", "generated benchmark run");
    text("raw_data_mass_format", "Float");
    text("raw_data_intensity_format", "Float");
    // Both factors are widened before multiplying, so the product is formed in size_t and not in
    // int.
    const std::size_t points = static_cast<std::size_t>(run.scans) * static_cast<std::size_t>(run.peaks);
    int dScan, dPoint, vTime, vTotal, vMin, vMax, vIndex, vCount, vMass, vInt;
    check(nc_def_dim(id, "scan_number", static_cast<std::size_t>(run.scans), &dScan));
    check(nc_def_dim(id, "point_number", points, &dPoint));
    check(nc_def_var(id, "scan_acquisition_time", NC_DOUBLE, 1, &dScan, &vTime));
    check(nc_def_var(id, "total_intensity", NC_DOUBLE, 1, &dScan, &vTotal));
    check(nc_def_var(id, "mass_range_min", NC_DOUBLE, 1, &dScan, &vMin));
    check(nc_def_var(id, "mass_range_max", NC_DOUBLE, 1, &dScan, &vMax));
    check(nc_def_var(id, "scan_index", NC_INT, 1, &dScan, &vIndex));
    check(nc_def_var(id, "point_count", NC_INT, 1, &dScan, &vCount));
    check(nc_def_var(id, "mass_values", NC_FLOAT, 1, &dPoint, &vMass));
    check(nc_def_var(id, "intensity_values", NC_FLOAT, 1, &dPoint, &vInt));
    // Leaves define mode; the data calls below would fail before this.
    check(nc_enddef(id));
    std::vector<double> times, totals, mins, maxs;
    std::vector<int> index, counts;
    // These two buffers are refilled for each scan, so only one scan's peaks are held at a time.
    // The per-scan vectors above grow by one entry per scan.
    std::vector<float> masses(static_cast<std::size_t>(run.peaks)), intensities(masses.size());
    for (int s = 1; s <= run.scans; ++s) {
        double tic = 0;
        for (int i = 0; i < run.peaks; ++i) {
            masses[static_cast<std::size_t>(i)] = static_cast<float>(run.mass(s, i));
            intensities[static_cast<std::size_t>(i)] = static_cast<float>(run.intensity(s, i));
            tic += run.intensity(s, i);
        }
        // Scan numbers are 1-based while positions in the file are 0-based: with 1000 peaks, scan
        // 3 starts at 2000 and fills 1000 values.
        const std::size_t start = static_cast<std::size_t>(s - 1) * masses.size(), count = masses.size();
        check(nc_put_vara_float(id, vMass, &start, &count, masses.data()));
        check(nc_put_vara_float(id, vInt, &start, &count, intensities.data()));
        times.push_back(run.retention(s));
        totals.push_back(tic);
        mins.push_back(run.mass(s, 0));
        maxs.push_back(run.mass(s, run.peaks - 1) + 1);
        index.push_back(static_cast<int>(start));
        counts.push_back(run.peaks);
    }
    // The per-scan variables are complete only after the loop, so each is written in one call.
    check(nc_put_var_double(id, vTime, times.data()));
    check(nc_put_var_double(id, vTotal, totals.data()));
    check(nc_put_var_double(id, vMin, mins.data()));
    check(nc_put_var_double(id, vMax, maxs.data()));
    check(nc_put_var_int(id, vIndex, index.data()));
    check(nc_put_var_int(id, vCount, counts.data()));
    // Closing can still write buffered data, so its status is checked like the others.
    check(nc_close(id));
}

// The large starting times let the first measurement replace them. The report comes from the
// fastest reader pass, so its stage times belong to the same pass as seconds, while plain is the
// minimum of the sequential reads on its own. ok becomes true only when every repeat has delivered
// a report.
struct Timing {
    readbench::Report report;
    double seconds = 1e300, plain = 1e300;
    bool ok = false;
};

Timing timeReader(const std::string& file, int repeat, unsigned long long& checksum) {
    Timing t;
    bench_support::sequentialRead(file, checksum);  // warm the page cache for both measurements alike
    readbench::Options options;
    options.file = file;
    // With default peaks this window catches one peak per scan, number 67, at 100.25 plus the
    // scan's shift. In scan 1 that is 100.26, and the next peak, at 101.01, lies outside.
    options.low = 100.0;
    options.high = 101.0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        const auto measured = readbench::measure(options);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // One failed pass ends the measurement, and the result goes back with ok still false.
        if (!measured) return t;
        if (seconds < t.seconds) {
            t.seconds = seconds;
            t.report = *measured;
        }
        // A plain read follows each reader pass, so both are sampled under similar machine
        // conditions.
        t.plain = std::min(t.plain, bench_support::sequentialRead(file, checksum));
    }
    t.ok = true;
    return t;
}

// OpenMS's FileInfo on the same file, when the tool is installed; negative when it is not.
double timeFileInfo(const std::string& file, int repeat) {
    // The shell's command -v exits with zero only when it finds the name, so a missing tool is
    // noticed before anything is timed.
    if (std::system("command -v FileInfo >/dev/null 2>&1") != 0) return -1;
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        // The quotes keep a path with spaces together as one argument. The measured time includes
        // starting the shell and the process, unlike the reader's, which runs inside this program.
        const int rc = std::system(("FileInfo -in '" + file + "' >/dev/null 2>&1").c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (rc != 0) return -1;
        best = std::min(best, seconds);
    }
    return best;
}

// Asks the file system for the size, so it has to run before the folder is removed. The ratio
// compares the reader with the plain read: 0.6 s against 0.2 s prints 3.00. Megabytes are counted
// as 10^6 bytes. The last flag leaves out the comma after the closing brace.
void printTiming(const char* name, const Timing& t, const std::string& file, bool last) {
    const auto bytes = std::filesystem::file_size(file);
    std::printf(" \"%s\": {\"reader\": \"%s\", \"scans\": %d, \"bytes\": %llu, \"peaks_total\": %lld,\n", name,
                t.report.reader.c_str(), t.report.scans, static_cast<unsigned long long>(bytes), t.report.peaksTotal);
    std::printf("   \"seconds\": {\"open\": %.6f, \"tic\": %.6f, \"spectra\": %.6f, \"ion_chromatogram\": %.6f,"
                " \"total\": %.6f, \"sequential\": %.6f},\n",
                t.report.secondsOpen, t.report.secondsTic, t.report.secondsSpectra, t.report.secondsIon, t.seconds, t.plain);
    std::printf("   \"ratio\": %.2f, \"mb_per_second\": %.1f}%s\n", t.seconds / t.plain,
                static_cast<double>(bytes) / 1e6 / t.seconds, last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    int repeat = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value fails the i + 1 test and ends in the usage message. The
        // lower bound of 1 keeps both files from being empty, which the writers rely on when they
        // ask for the last scan or peak.
        if (arg == "--scans" && i + 1 < argc) run.scans = std::max(1, platform::leadingInt(argv[++i]));
        else if (arg == "--peaks" && i + 1 < argc) run.peaks = std::max(1, platform::leadingInt(argv[++i]));
        else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, platform::leadingInt(argv[++i]));
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: openformats_bench [--scans N] [--peaks P] [--repeat R] [--keep]\n");
            return 2;
        }
    }
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      platform::cformat("kestrum-openformats-bench-%d", static_cast<int>(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string mzxml = (dir / "large.mzXML").string(), andi = (dir / "large.cdf").string();
    try {
        writeMzXml(mzxml, run);
        writeAndi(andi, run);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "openformats_bench: %s\n", e.what());
        std::filesystem::remove_all(dir);
        return 1;
    }
    unsigned long long checksum = 0;
    const Timing m = timeReader(mzxml, repeat, checksum);
    const Timing a = timeReader(andi, repeat, checksum);
    // FileInfo is tried only when our own reader managed the mzXML file, since its ratio divides
    // by that time.
    const double openms = m.ok ? timeFileInfo(mzxml, repeat) : -1;
    // Checked before any JSON is printed, because a failed timing still holds its placeholder
    // numbers. The generated files stay on disk, and the message names their folder.
    if (!m.ok || !a.ok) {
        std::fprintf(stderr, "openformats_bench: a generated run did not open (%s)\n", dir.c_str());
        return 1;
    }
    std::printf("{\"scans\": %d, \"peaks_per_scan\": %d,\n", run.scans, run.peaks);
    printTiming("mzxml", m, mzxml, false);
    printTiming("andi", a, andi, false);
    // A negative time means that the tool is absent or failed, and is printed as null. Otherwise
    // the ratio is FileInfo's time over ours: above 1 means our reader was faster.
    if (openms >= 0)
        std::printf(" \"openms_fileinfo\": {\"seconds\": %.6f, \"ratio_to_ours\": %.2f, \"goal\": 2.0},\n", openms,
                    openms / m.seconds);
    else
        std::printf(" \"openms_fileinfo\": null,\n");
    // Printing a value that depends on the plain reads keeps their result in use, so they cannot
    // be optimised away.
    std::printf(" \"checksum\": %llu}\n", checksum % 1000);
    if (!keep) std::filesystem::remove_all(dir);
    // A read error recorded in either kept report gives exit code 3, although the JSON has been
    // printed in full by then.
    return m.report.readError || a.report.readError ? 3 : 0;
}
