#pragma once
// What every batch library search shares: the spectra file the chromatogram document writes, the
// report's name beside it, the report's head, and the messages and viewer that end a batch.
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SaveFile.h"
#include "readers/MS_FILE.h"

/// Lines of a batch report end the Windows way, as the viewers of such reports expect.
inline constexpr const char* kReportEol = "\r\n";

/// The spectra file of a batch search. Per spectrum: the data file's path, a comment line, a
/// heading (scan, time, area), a word and the peak count, then one line a peak: mass and abundance,
/// anything after them ignored. Lines are read whole, with or without a CR before the LF.
class BatchSpectraFile {
public:
    enum class Peaks { Read, TooMany, Malformed };

    /// Opens the file and reads its first line (the data file's path); the second is dropped.
    explicit BatchSpectraFile(const std::string& path);
    bool isOpen() const { return m_open; }
    const std::string& firstLine() const { return m_firstLine; }

    /// The next spectrum's heading (the two lines before it are dropped for all but the first);
    /// false when the file ends first (error() says where).
    bool readHeading(std::string& heading);
    /// The peak-count line and the peaks after it, each with flags 16. TooMany when the count is
    /// above maxPeaks (nothing more is read); Malformed for a count that is not a number or is
    /// negative, a missing or unreadable peak line.
    Peaks readPeaks(std::vector<MS_PEAK>& peaks, int maxPeaks);
    /// The count the last peak-count line gave.
    long long declaredPeaks() const { return m_declared; }
    /// What was wrong and where ("line 7: the peak count is not a number").
    const std::string& error() const { return m_error; }

private:
    bool nextLine(std::string& line);
    bool fail(long long line, std::string what);

    std::ifstream m_in;
    bool m_open = false;
    long long m_lineNumber = 0;
    int m_spectra = 0;
    long long m_declared = 0;
    std::string m_firstLine;
    std::string m_error;
};

/// The report beside the spectra file: the file name's extension replaced by "rpt" (a dot in a
/// folder name is not an extension).
std::string BatchReportPath(std::string_view spectraFile);

/// The report's head: the title box, the spectra file's first line, the run header's texts that
/// are not empty, the column titles and their underline.
void WriteBatchReportHead(std::ostream& out, std::string_view firstLine, const MS_RUNHEADER& header);

/// The run header's texts that are not empty, each on a line of its own with its label; the method
/// file's line is followed by an empty one.
void WriteRunHeaderLines(std::ostream& out, const MS_RUNHEADER& header);

/// "Invalid drive or directory" naming the file that could not be opened or written.
void ShowFileError(std::string_view path);
/// Writes a report through `write` as `path`, an old report replaced only once the new one is
/// whole. False after a message ("File error") naming the file and the system's reason, with
/// "Invalid drive or directory" first when the file cannot be made.
bool SaveReport(const std::string& path, const platform::WriteContent& write);
/// A spectra file that breaks its layout: what and where.
void ShowSpectraFileError(std::string_view path, std::string_view error);
/// A spectrum with more peaks than a batch can search: the batch stops there.
void ShowTooManyPeaks(std::string_view heading, long long peaks, int maxPeaks);
/// Opens the finished report in the report viewer, or says where the report was written and why the
/// viewer could not be started.
void ShowBatchReport(const std::string& path);

/// The search a batch runs on each spectrum: it writes that spectrum's hit lines.
using BatchSpectrumSearch = std::function<void(std::vector<MS_PEAK>& peaks, std::ostream& report)>;

/// Runs a batch of `count` spectra (the progress bar steps by 100 / count below 100 spectra): opens
/// the spectra file and the report beside it, writes the head, then per spectrum asks a pressed
/// Cancel to be confirmed, writes the heading, searches and writes an empty line. A file that cannot
/// be opened, a malformed spectrum or one of more than `maxPeaks` peaks is said and ends the batch;
/// whatever ends it, the report written so far is saved (SaveReport) and shown. A report that
/// cannot be made stops the batch before any search. Nothing happens for a count of 0.
void RunBatchSearch(const std::string& spectraFile, int count, const MS_RUNHEADER& header, int maxPeaks,
                    const BatchSpectrumSearch& search);
