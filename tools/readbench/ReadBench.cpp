#include "tools/readbench/ReadBench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/MS_FILE.h"

namespace readbench {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    if (v == std::floor(v) && std::abs(v) < 1e15) return platform::cformat("%.0f", v);
    return platform::cformat("%.10g", v);
}
// Masses are floats: print what the float holds to its own precision ("915.7", not 915.70001).
std::string mass(double v) { return std::isfinite(v) ? platform::cformat("%.7g", v) : "null"; }

// JSON is UTF-8: a header field's bytes that are not are read as the program shows them.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (const unsigned char c : platform::displayText(s)) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c < 0x20) out += platform::cformat("\\u%04x", c);
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

// Counts the errors said while it is installed (every message but the information box's "what of a
// sound file is shown") and passes everything on to the seam it replaced: the exit code follows
// what was printed, whichever part of the program printed it. Once the file being read changed
// under the read, that is said once in place of every error the reader says of it (each scan of a
// file cut short would say its own), as the program's window says it.
class CountedErrors {
public:
    CountedErrors() {
        auto counter = std::make_unique<Counter>(m_count);
        m_counter = counter.get();
        m_counter->previous = platform::setUi(std::move(counter));
    }
    ~CountedErrors() {
        if (&platform::ui() == m_counter) platform::setUi(std::move(m_counter->previous));
    }
    CountedErrors(const CountedErrors&) = delete;
    CountedErrors& operator=(const CountedErrors&) = delete;
    int count() const { return m_count; }
    /// Follows the files `reader` reads (until it goes: unwatch before).
    void watch(const MS_FILE* reader) { m_counter->reader = reader; }
    /// Whether the reader's files changed since they were opened; said once when they did.
    bool changed() { return m_counter->sayIfChanged(); }

private:
    class Counter : public platform::ForwardingUi {
    public:
        explicit Counter(int& count) : m_count(count) {}
        platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon icon,
                                       platform::MsgButtons buttons) override {
            if (icon != platform::MsgIcon::Information && sayIfChanged()) return platform::MsgAnswer::Ok;
            if (icon != platform::MsgIcon::Information) ++m_count;
            return ForwardingUi::messageBox(text, caption, icon, buttons);
        }
        void notice(std::string_view text, std::string_view caption, platform::MsgIcon icon) override {
            if (icon != platform::MsgIcon::Information && sayIfChanged()) return;
            if (icon != platform::MsgIcon::Information) ++m_count;
            ForwardingUi::notice(text, caption, icon);
        }
        bool sayIfChanged() {
            if (!said.empty()) return true;
            if (!reader) return false;
            said = reader->ChangedFile();
            if (said.empty()) return false;
            ++m_count;
            ForwardingUi::messageBox(platform::displayName(said) +
                                         " changed since it was opened (another program wrote it, cut it short or "
                                         "made it grow): what was read from it is not measured.",
                                     "File changed", platform::MsgIcon::Warning, platform::MsgButtons::Ok);
            return true;
        }

        const MS_FILE* reader = nullptr;
        std::string said;   // the changed file, once said

    private:
        int& m_count;
    };

    int m_count = 0;
    Counter* m_counter = nullptr;   // owned by the seam while installed
};

// Whether what was read of `reader` differs from what its file holds, as the messages said it: its
// error flag, or an error said of it other than a damage that costs the run nothing it reads.
bool saidReadError(const MS_FILE& reader, const CountedErrors& errors) {
    return reader.ErrorFlag != 0 || errors.count() > reader.HarmlessDamageSaid();
}

// The reader watched for changes of its files while it lives.
class Watched {
public:
    Watched(CountedErrors& errors, const MS_FILE& reader) : m_errors(errors) { m_errors.watch(&reader); }
    ~Watched() { m_errors.watch(nullptr); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

private:
    CountedErrors& m_errors;
};

// The file as the user named it: a MassLynx run by its folder, not by the header file read.
std::string namedFile(const Options& o) {
    std::string named = platform::lastComponent(o.file);
    return named.empty() ? o.file : named;
}

// Opens the file as the program does: resolves the data set, then identifies the resolved file
// once. Null when no reader accepts it, after the program's message; `chosen` names the reader.
std::unique_ptr<MS_FILE> openAsTheProgramDoes(const Options& o, std::string& chosen) {
    IdentifyMassSpecFile factory;
    if (factory.Identify(resolveDataSet(o.file)) != 0) {
        // The factory says nothing about a path it could not open at all, or a file whose first
        // bytes only other names make readable: say it here.
        if (const std::string why = factory.Unsaid(o.file); !why.empty())
            platform::ui().messageBox(why, "File error", platform::MsgIcon::Question);
        return nullptr;
    }
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    chosen = factory.ChosenReader;
    if (reader && o.function) {
        // A function the file lacks would read as a run of no scans: said, as a refusal.
        if (*o.function < 0 || *o.function >= reader->NumFunctions) {
            const std::string has = reader->NumFunctions > 1
                                        ? platform::cformat("its functions are 0 to %d", reader->NumFunctions - 1)
                                        : std::string("its only function is 0");
            platform::ui().messageBox(
                platform::cformat("%s has no function %d: %s", namedFile(o).c_str(), *o.function, has.c_str()),
                "File error", platform::MsgIcon::Question);
            return nullptr;
        }
        reader->CurrentFunction = *o.function;
    }
    return reader;
}

}  // namespace

std::optional<std::vector<std::string>> headerLines(const Options& o, bool* readError) {
    CountedErrors errors;
    std::string chosen;
    std::unique_ptr<MS_FILE> reader = openAsTheProgramDoes(o, chosen);
    if (!reader) return std::nullopt;
    const Watched watched(errors, *reader);
    // Header Info lists the reader of a run's window, which opens only on a chromatogram read.
    reader->ReadTic();
    if (errors.changed() || !reader->HasTic()) return std::nullopt;
    std::vector<std::string> lines;
    reader->ListHeader(lines);
    if (errors.changed()) return std::nullopt;
    if (readError) *readError = saidReadError(*reader, errors);
    return lines;
}

std::optional<Report> measure(const Options& o) {
    CountedErrors errors;
    Report r;
    auto start = Clock::now();
    std::unique_ptr<MS_FILE> reader = openAsTheProgramDoes(o, r.reader);
    if (!reader) return std::nullopt;
    r.secondsOpen = since(start);
    // A file changed under the read gives numbers of no one run: said once, and nothing measured.
    const Watched watched(errors, *reader);

    r.header = {reader->RunFileName.str(), reader->RunTitle.str(),     reader->Operator.str(),
                reader->DateInjected.str(), reader->Instrument.str(),  reader->Inlet.str(),
                reader->MethodFile.str(),   reader->MiscInfo.str()};

    start = Clock::now();
    reader->ReadTic();
    r.secondsTic = since(start);
    // The program opens no window on a chromatogram it could not read: refused, as the reader said.
    if (errors.changed() || !reader->HasTic()) return std::nullopt;
    // The scan count is the current function's, known once its TIC has been read.
    r.scans = reader->ScanCount();
    const int n = std::max(r.scans, 0);
    // A scan the run does not hold is no scan of 0 peaks: said, as a refusal.
    if (o.scan < 1 || o.scan > n) {
        const std::string has = n > 0 ? platform::cformat("its scans are 1 to %d", n) : std::string("it holds no scan");
        platform::ui().messageBox(platform::cformat("%s has no scan %d: %s", namedFile(o).c_str(), o.scan, has.c_str()),
                                  "File error", platform::MsgIcon::Question);
        return std::nullopt;
    }
    // The first and the last time the run states: a scan without one has none to give.
    for (int s = 1; s <= n; ++s) {
        const std::optional<std::uint32_t> t = reader->TimeOf(s);
        if (!t) continue;
        if (!r.rtFirst) r.rtFirst = t;
        r.rtLast = t;
    }
    r.scanRt = reader->TimeOf(o.scan);

    start = Clock::now();
    std::vector<MS_PEAK> peaks;
    r.scanNumber = o.scan;
    bool counted = false;   // whether a scan's total has been taken into the TIC yet
    for (int s = 1; s <= n; ++s) {
        if (o.beforeScan) o.beforeScan(s);
        int hundredths = 0, seconds = 0, minutes = 0, count = 0, scanCount = 0;
        double total = 0;
        const int said = errors.count();
        reader->ReadScanInfo(s, hundredths, seconds, minutes, count, total, scanCount);
        // An error said of a scan may be the file changing under the read: asked only then, the
        // loop costs no more than the program's reads.
        if (errors.count() != said && errors.changed()) return std::nullopt;
        // The TIC as the program shows it: each scan's total as the document takes it with the
        // scan, the spectrum window's "TIC :". A chromatogram holds the same, but a spectrum
        // file's (shown as its spectrum alone) may hold a stand-in where the file gives no total.
        // A scan whose peaks a cut lost shows none: the chromatogram draws the total its record
        // states. A damaged scan's total is no number at all and counts nowhere.
        const ScanPeaks held = reader->PeaksOf(s);
        if (held == ScanPeaks::Lost && static_cast<std::size_t>(s) <= reader->TicAbundance.size())
            total = reader->TicAbundance[static_cast<std::size_t>(s) - 1];
        if (held != ScanPeaks::Damaged) {
            if (!counted || total > r.ticMax) {
                r.ticMax = total;
                r.ticMaxScan = s;
            }
            r.ticMin = !counted ? total : std::min(r.ticMin, total);
            r.ticSum += total;
            counted = true;
        }
        if (count <= 0) continue;   // the document does not read a scan without peaks
        if (peaks.size() < static_cast<std::size_t>(count) + 50) peaks.resize(static_cast<std::size_t>(count) + 50);
        double maxAbundance = 0;
        reader->ReadSpectrum(peaks, maxAbundance, count);
        if (errors.count() != said && errors.changed()) return std::nullopt;
        count = std::clamp(count, 0, static_cast<int>(peaks.size()));
        r.peaksTotal += count;
        if (s != o.scan) continue;
        r.scanPeaks = count;
        for (int i = 0; i < count; ++i) {
            const MS_PEAK& p = peaks[static_cast<std::size_t>(i)];
            r.abundanceSum += p.Abundance;
            if (i == 0 || p.Abundance > r.baseAbundance) {
                r.baseAbundance = p.Abundance;
                r.baseMz = p.Mass;
            }
            if (i < 3) r.firstPeaks.emplace_back(p.Mass, p.Abundance);
        }
    }
    r.secondsSpectra = since(start);
    // A file cut under a mapped read reads zeros, saying nothing: asked once the scans are read.
    if (errors.changed()) return std::nullopt;

    start = Clock::now();
    r.icLow = o.low;
    r.icHigh = o.high;
    std::vector<double> ic(static_cast<std::size_t>(n) + 1, 0.0);
    reader->ReadIonChromatogram(ic, 1, n, static_cast<float>(o.high), static_cast<float>(o.low));
    r.secondsIon = since(start);
    for (int s = 1; s <= n; ++s) {
        if (ic[static_cast<std::size_t>(s) - 1] > r.icMax) {
            r.icMax = ic[static_cast<std::size_t>(s) - 1];
            r.icMaxScan = s;
        }
    }
    if (errors.changed()) return std::nullopt;
    r.readError = saidReadError(*reader, errors);
    return r;
}

std::string toJson(const Report& r) {
    std::string firstPeaks;
    for (const auto& [mz, abundance] : r.firstPeaks)
        firstPeaks += (firstPeaks.empty() ? "[" : ", [") + mass(mz) + ", " + number(abundance) + "]";
    const auto& h = r.header;
    std::string out;
    out += "{\"reader\": " + quoted(r.reader) + ", \"scans\": " + std::to_string(r.scans) + ",\n";
    out += " \"tic\": {\"sum\": " + number(r.ticSum) + ", \"max\": " + number(r.ticMax) +
           ", \"max_scan\": " + std::to_string(r.ticMaxScan) + ", \"min\": " + number(r.ticMin) + "},\n";
    out += !r.rtFirst ? std::string(" \"rt_ms\": null,\n")
                      : " \"rt_ms\": {\"first\": " + std::to_string(*r.rtFirst) + ", \"last\": " +
                            std::to_string(r.rtLast.value_or(0)) + "},\n";
    out += " \"peaks_total\": " + std::to_string(r.peaksTotal) + ",\n";
    out += " \"scan\": {\"number\": " + std::to_string(r.scanNumber) +
           ", \"rt_ms\": " + (r.scanRt ? std::to_string(*r.scanRt) : std::string("null")) +
           ", \"peaks\": " + std::to_string(r.scanPeaks) +
           ", \"base_mz\": " + mass(r.baseMz) + ", \"base_abundance\": " + number(r.baseAbundance) +
           ", \"abundance_sum\": " + number(r.abundanceSum) + ",\n";
    out += "          \"first_peaks\": [" + firstPeaks + "]},\n";
    out += " \"ion_chromatogram\": {\"low\": " + number(r.icLow) + ", \"high\": " + number(r.icHigh) +
           ", \"max\": " + number(r.icMax) + ", \"max_scan\": " + std::to_string(r.icMaxScan) + "},\n";
    out += " \"header\": {\"run_file_name\": " + quoted(h[0]) + ", \"title\": " + quoted(h[1]) +
           ", \"operator\": " + quoted(h[2]) + ", \"date\": " + quoted(h[3]) + ", \"instrument\": " + quoted(h[4]) +
           ", \"inlet\": " + quoted(h[5]) + ",\n";
    out += "            \"method\": " + quoted(h[6]) + ", \"misc\": " + quoted(h[7]) + "},\n";
    out += " \"seconds\": {\"open\": " + platform::cformat("%.6f", r.secondsOpen) +
           ", \"tic\": " + platform::cformat("%.6f", r.secondsTic) +
           ", \"spectra\": " + platform::cformat("%.6f", r.secondsSpectra) +
           ", \"ion_chromatogram\": " + platform::cformat("%.6f", r.secondsIon) + "}}\n";
    return out;
}

}  // namespace readbench
