/*
 * Runs a library search over a text file of spectra and writes the hits to a report beside it.
 * RunBatchSearch drives the work: it reads each heading and its peaks through BatchSpectraFile,
 * hands the peaks to the caller's search, and passes the text on to SaveReport piece by piece. The
 * reader holds one forward position in the file, so readHeading and readPeaks must alternate, one
 * call each per spectrum, and reading must end at the first failure. The small Show functions turn
 * each kind of failure into a message box.
 */
#include "spectra/BatchReport.h"

#include <charconv>
#include <sstream>

#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"

namespace {

// The next blank-separated word of `text` from `at` on.
std::string_view nextWord(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // At the end of the line this gives an empty word, which leadingNumber rejects, so a missing
    // field and an unreadable one fail alike.
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
    return text.substr(start, at - start);
}

// A number at the start of a word ("1500;" gives 1500); false when the word does not begin with one.
template <typename T>
bool leadingNumber(std::string_view word, T& value) {
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    // Text after the number is ignored, but a number out of range for T fails. On failure the
    // value keeps what it held before.
    return r.ec == std::errc() && r.ptr != word.data();
}

}  // namespace

// Takes the first two lines of spectrum 1, leaving the reader at its heading. A file too short for
// them still counts as open; the first readHeading then reports the early end.
BatchSpectraFile::BatchSpectraFile(const std::string& path) : m_in(path, std::ios::binary) {
    m_open = m_in.is_open();
    if (!m_open) return;
    std::string dropped;
    nextLine(m_firstLine);
    nextLine(dropped);
}

bool BatchSpectraFile::nextLine(std::string& line) {
    if (!platform::readLine(m_in, line)) return false;
    // Counts only lines really read, so m_lineNumber names the last line read and m_lineNumber + 1
    // the one found missing.
    ++m_lineNumber;
    return true;
}

// The result is false in every case, so a caller can record the error and return in one statement.
bool BatchSpectraFile::fail(long long line, std::string what) {
    m_error = "line " + std::to_string(line) + ": " + std::move(what);
    return false;
}

bool BatchSpectraFile::readHeading(std::string& heading) {
    std::string dropped;
    const int spectrum = ++m_spectra;
    if (spectrum > 1 && !(nextLine(dropped) && nextLine(dropped)))
        return fail(m_lineNumber + 1, "the file ends before spectrum " + std::to_string(spectrum));
    if (!nextLine(heading)) return fail(m_lineNumber + 1, "the file ends before spectrum " + std::to_string(spectrum));
    return true;
}

BatchSpectraFile::Peaks BatchSpectraFile::readPeaks(std::vector<MS_PEAK>& peaks, int maxPeaks) {
    peaks.clear();
    // Reset first, so that declaredPeaks does not return the previous spectrum's count when this
    // count line is missing.
    m_declared = 0;
    std::string line;
    if (!nextLine(line)) {
        fail(m_lineNumber + 1, "the file ends before the peak count");
        return Peaks::Malformed;
    }
    std::size_t at = 0;
    // Skips the word before the count: "Peaks 12" gives 12, while a line of one word has no count
    // and is malformed.
    nextWord(line, at);
    if (!leadingNumber(nextWord(line, at), m_declared) || m_declared < 0) {
        fail(m_lineNumber, "the peak count is not a number of peaks");
        return Peaks::Malformed;
    }
    // Tested before the reserve, so an excessive count allocates nothing. The peak lines stay
    // unread, which leaves the reader in the middle of a spectrum; a count equal to maxPeaks is
    // accepted.
    if (m_declared > maxPeaks) return Peaks::TooMany;
    peaks.reserve(static_cast<std::size_t>(m_declared));
    for (long long i = 0; i < m_declared; ++i) {
        if (!nextLine(line)) {
            fail(m_lineNumber + 1, "the file ends after " + std::to_string(i) + " of " + std::to_string(m_declared) + " peaks");
            return Peaks::Malformed;
        }
        std::size_t pos = 0;
        MS_PEAK p{};
        // The order matters: the left side takes the mass and moves pos on, then the right side
        // takes the abundance. "43 1500;" gives 43 and 1500.
        if (!leadingNumber(nextWord(line, pos), p.Mass) || !leadingNumber(nextWord(line, pos), p.Abundance)) {
            fail(m_lineNumber, "no mass and abundance");
            return Peaks::Malformed;
        }
        p.Flags = kPeakAvailable;
        peaks.push_back(p);
    }
    return Peaks::Read;
}

std::string BatchReportPath(std::string_view spectraFile) { return platform::replaceExtension(spectraFile, "rpt"); }

void WriteBatchReportHead(std::ostream& out, std::string_view firstLine, const MS_RUNHEADER& header) {
    const std::string stars = "\t" + std::string(38, '*');
    out << stars << kReportEol << "\t\tLibrary Search Report" << kReportEol << stars << kReportEol << kReportEol;
    out << firstLine << kReportEol;
    WriteRunHeaderLines(out, header);
    out << "Library   No     CAS No\t\tScore\t\tNAME" << kReportEol << std::string(65, '_') << kReportEol;
}

void WriteRunHeaderLines(std::ostream& out, const MS_RUNHEADER& header) {
    const auto line = [&](const char* label, std::string_view text) {
        // An empty text drops its whole line, label included.
        if (!text.empty()) out << label << text << kReportEol;
    };
    line("\tSample  \t", header.RunTitle.view());
    line("\tMiscInfo\t", header.MiscInfo.view());
    line("\tDate Run\t", header.DateInjected.view());
    line("\tOperator\t", header.Operator.view());
    line("\tInstrument\t", header.Instrument.view());
    if (!header.MethodFile.empty()) out << "\tMethod file\t" << header.MethodFile.view() << kReportEol << kReportEol;
}

void ShowFileError(std::string_view path) {
    platform::ui().messageBox("Invalid drive or directory\n" + std::string(path), "File error", platform::MsgIcon::Error);
}

void ShowSpectraFileError(std::string_view path, std::string_view error) {
    platform::ui().messageBox(std::string(path) + ", " + std::string(error) + ": the batch search stops here",
                              "File error", platform::MsgIcon::Error);
}

void ShowTooManyPeaks(std::string_view heading, long long peaks, int maxPeaks) {
    platform::ui().messageBox(std::string(heading) + ": " + std::to_string(peaks) + " peaks, more than the " +
                                  std::to_string(maxPeaks) + " a search takes; the batch search stops here",
                              "Batch search", platform::MsgIcon::Warning);
}

void ShowBatchReport(const std::string& path) {
    if (platform::ui().showReport(path)) return;
    // The report is there all the same: say where, and why it is not shown.
    std::string why = platform::reportViewerProblem(platform::reportFullPath(path));
    // The viewer check may find nothing wrong although the report was not shown; the message still
    // needs a reason.
    if (why.empty()) why = "it did not start";
    platform::ui().messageBox(platform::reportNotShownText(path, why), "Error", platform::MsgIcon::Error);
}

void RunBatchSearch(const std::string& spectraFile, int count, const MS_RUNHEADER& header, int maxPeaks,
                    const BatchSpectrumSearch& search) {
    auto progress = platform::ui().beginProgress("Library search");
    // Must come before the step is worked out, which divides by count.
    if (count <= 0) return;
    // Whole-number division: 7 spectra move the bar by 14 each and end at 98, and 40 move it by 2
    // and end at 80.
    const int step = count < 100 ? 100 / count : 1;
    progress->setRange(0, 100);

    BatchSpectraFile in(spectraFile);
    if (!in.isOpen()) {
        ShowFileError(spectraFile);
        return;
    }
    const std::string reportPath = BatchReportPath(spectraFile);
    // The report is made before the first search, so that one that cannot be is said at once.
    const bool saved = SaveReport(reportPath, [&](platform::FileReplacement& report) {
        // Holds the text of about one spectrum at a time; flush hands it to the report and empties
        // it, so memory does not grow with the batch.
        std::ostringstream out;
        const auto flush = [&] {
            report.write(out.view());
            out.str({});
        };
        WriteBatchReportHead(out, in.firstLine(), header);
        flush();
        bool cancelPressed = false;
        int position = 0;
        for (int j = 0; j < count; ++j) {
            std::string heading;
            if (!in.readHeading(heading)) {
                ShowSpectraFileError(spectraFile, in.error());
                break;
            }
            progress->setStatus("Searching: " + heading);
            // A press noticed after the previous search is kept in cancelPressed and asked about
            // here, before the next spectrum begins. Any answer but Yes carries on with this
            // spectrum.
            if ((cancelPressed || progress->checkCancel()) &&
                platform::ui().messageBox("Are you sure you want to Cancel?", "KestrumVS2020",
                                          platform::MsgIcon::Question,
                                          platform::MsgButtons::YesNo) == platform::MsgAnswer::Yes)
                break;
            // Written before the peaks are read, so a spectrum that ends the batch still leaves
            // its heading as the report's last line.
            out << heading << kReportEol;
            std::vector<MS_PEAK> peaks;
            const auto read = in.readPeaks(peaks, maxPeaks);
            if (read == BatchSpectraFile::Peaks::TooMany) {
                ShowTooManyPeaks(heading, in.declaredPeaks(), maxPeaks);
                // Leaves only the loop, not the report: the callback ends normally and what was
                // written so far is saved.
                break;
            }
            if (read == BatchSpectraFile::Peaks::Malformed) {
                ShowSpectraFileError(spectraFile, in.error());
                break;
            }
            search(peaks, out);
            cancelPressed = progress->checkCancel();
            position += step;
            progress->setPos(position);
            out << kReportEol;
            flush();
        }
        // Writes the heading left in the buffer when the loop stopped between it and the search.
        flush();
    });
    // When saving failed, SaveReport has already told the user and there is no new report to open.
    if (saved) ShowBatchReport(reportPath);
}

bool SaveReport(const std::string& path, const platform::WriteContent& write) {
    const auto failure = platform::tryReplaceFile(path, write);
    if (failure) platform::ui().messageBox(platform::saveFailureText(*failure), "File error", platform::MsgIcon::Error);
    // tryReplaceFile gives back a failure only when something went wrong, so an empty result means
    // success.
    return !failure;
}
