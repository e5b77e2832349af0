// The whole-run operations of the NIST program kind: the batch search of a spectra file with its
// report Search.rpt, and the autosearch, which only starts the program on an empty spectra file.
#include <fstream>
#include <sstream>

#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/BatchReport.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/NistProgramLog.h"

namespace {

// A short CAS number gets two blanks, so that the name column lines up.
constexpr std::size_t kShortCas = 8;

}  // namespace

std::string NIST_LIBRARY::SearchReportPath(std::string_view spectraFile) {
    const std::string folder = platform::parentPath(platform::toNativePath(spectraFile));
    return folder.empty() ? std::string("Search.rpt") : platform::joinPath(folder, "Search.rpt");
}

void NIST_LIBRARY::BatchSearch(std::string spectraFile, int count, MS_RUNHEADER header) {
    if (!ClearLog()) return;
    std::ostringstream out;
    std::ifstream in(spectraFile, std::ios::binary);
    if (!in) {
        ShowFileError(spectraFile);
        return;
    }
    long long lineNumber = 0;
    const auto next = [&](std::string& line) {
        if (!ReadExchangeLine(in, line)) return false;
        ++lineNumber;
        return true;
    };
    const auto broken = [&](const std::string& what) {
        ShowSpectraFileError(spectraFile, "line " + std::to_string(lineNumber + 1) + ": " + what);
    };
    std::string dataPath, lastHeading;
    for (int s = 1; s <= count; ++s) {
        std::string a, b, c, counts;
        if (!next(a) || !next(b) || !next(c)) return broken("the file ends before spectrum " + std::to_string(s));
        dataPath = a;
        lastHeading = platform::trim(c);
        out << "NAME: " << c << "  " << a << "\n" << b << "\nFORMULA: \nMWT: \nCAS: \n";
        if (!next(counts)) return broken("the file ends before the peak count");
        // A word, then the count; the rest of the line is dropped.
        const std::string rest = platform::trimLeft(counts);
        const std::size_t blank = rest.find_first_of(" \t");
        const std::string number = blank == std::string_view::npos ? std::string() : platform::trimLeft(rest.substr(blank));
        if (number.empty() || number.front() < '0' || number.front() > '9') {
            --lineNumber;
            return broken("the peak count is not a number of peaks");
        }
        const long long peaks = platform::leadingInt64(number);
        out << "Num Peaks:" << peaks << "\n";
        for (long long k = 0; k < peaks; ++k) {
            std::string line;
            if (!next(line)) return broken("the file ends after " + std::to_string(k) + " of " + std::to_string(peaks) + " peaks");
            out << line << "\n";
        }
    }
    in.close();
    if (!SaveSpectrumFile(out.view()) || !WriteFileSpec()) return;
    // Done when the log holds the last spectrum's block (the program echoes its heading).
    const bool ran = RunSearchProgram(lastHeading);
    EndSearchProgram();
    if (ran) WriteSearchReport(dataPath, header, SearchReportPath(spectraFile));
}

void NIST_LIBRARY::AutoSearchPeakList(AutoSearchPeaks&) {
    if (!ClearLog() || !SaveSpectrumFile({}) || !WriteFileSpec()) return;
    RunSearchProgram();
    EndSearchProgram();
}

void NIST_LIBRARY::WriteSearchReport(std::string dataText, MS_RUNHEADER header, const std::string& reportPath) {
    hitCount = 0;
    const std::string logPath = LogPath();
    std::ifstream log(logPath, std::ios::binary);
    if (!log) {
        ShowFileError(logPath);
        return;
    }
    std::ostringstream out;
    const std::string stars(65, '*');
    out << stars << kReportEol << "\t\t\tLibrary Search Report" << kReportEol << stars << kReportEol << kReportEol;
    out << "File : " << dataText << kReportEol;
    WriteRunHeaderLines(out, header);
    out << "Library searched: " << programPath << kReportEol << kReportEol;
    out << "Pk#  RT\tLib#\tMF\tCAS#\t\tName" << kReportEol << std::string(65, '_') << kReportEol;

    int peak = 0;
    std::optional<std::string> pending;
    std::string line;
    while (true) {
        if (pending) {
            line = std::move(*pending);
            pending.reset();
        } else if (!ReadExchangeLine(log, line)) {
            break;
        }
        const NistSpectrumLine s = NistSpectrumLine::parse(line, dataText);
        out << ++peak << "  " << s.retention;
        // A line that names no scan is not a spectrum line: its report line stays open.
        if (!s.scan) continue;
        out << "Scan No: " << *s.scan;
        if (s.areaPercent) out << " Area%: " << platform::cformat("%3.2f", *s.areaPercent);
        if (s.subScan) out << " Sub scan: " << platform::cformat("%3.0f", *s.subScan);
        out << kReportEol;
        while (ReadExchangeLine(log, line)) {
            if (!line.starts_with("Hit")) {
                out << kReportEol;
                pending = std::move(line);
                break;
            }
            const NistHitLine hit = NistHitLine::parse(line);
            out << "\t" << hit.id << "\t" << hit.mf << "\t" << hit.cas << (hit.cas.size() < kShortCas ? "  " : "") << "\t"
                << hit.name << kReportEol;
        }
    }
    out << kReportEol;
    // Search.rpt replaces the last one only once whole.
    if (!SaveReport(reportPath, [&](platform::FileReplacement& report) { report.write(out.view()); })) return;
    ShowBatchReport(reportPath);
}
