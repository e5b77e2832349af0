#pragma once
// A NIST library searched by the NIST search program, an outside executable the user chose as the
// slot path. The program is handed the spectrum through exchange files, started from an argument
// vector, waited for (with a time-out and Cancel) and its hits are read from its result log. Any
// program that honours the exchange files may stand in for it. A hit is a line of that log: name,
// formula, score and weight come from the line, and a single placeholder peak stands for the
// spectrum.
//
// Exchange files: AUTOIMP.MSD in the program's folder names the file-spec file (first line); the
// file-spec file names the spectra file with " append" or " overwrite" and the main window's id;
// nistfile.msp in the current folder holds the spectra; the program writes nistlog.txt in its folder.
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/ProcessLauncher.h"
#include "spectra/LIBRARY.h"

class NIST_LIBRARY : public LIBRARY {
public:
    /// Hits kept of one search: the room of `scores`.
    static constexpr int kMostHits = kPairCount;
    /// Seconds a run may take unless "SearchDlg"/"ProgramTimeout" says otherwise.
    static constexpr int kDefaultTimeoutSeconds = 120;
    /// How often a wait looks at the log for the searched spectrum's block, and how long the program
    /// runs before a whole block in the log ends the wait: a program that ends by itself after its
    /// search has done so by then, and is reaped rather than left running.
    static constexpr std::chrono::milliseconds kLogLookInterval{200};
    static constexpr std::chrono::milliseconds kLeftRunningAfter{2000};

    /// Reads (or creates) AUTOIMP.MSD beside the program and empties its log.
    explicit NIST_LIBRARY(std::string_view programPath);
    /// The set's factory for "Nist".
    static std::unique_ptr<LIBRARY> Create(const std::string& path);
    /// Ends a program still running.
    ~NIST_LIBRARY() override;

    void AutoSearchPeakList(AutoSearchPeaks& peaks) override;
    void BatchSearch(std::string spectraFile, int count, MS_RUNHEADER header) override;
    void Close() override;
    void FetchHit(int hitIndex, std::span<MS_PEAK> peaks) override;
    int SearchMolWeight(int start, int readOne) override;
    int SearchPeaks(int basePeak, int queryCount) override;
    int ParsePeakQuery(int upper[4], int lower[4], int basePeak) override;
    int SearchNameFormula(int type, int start) override;
    void SearchCasNo(std::uint32_t cas) override;
    int ClassifyQuery() override;
    int MatchEntry(int kind) override;
    int ReadEntrySpectrum(int hitIndex, std::span<MS_PEAK> peaks) override;
    void Open() override;
    void PreSearch() override;
    void SearchSpectrum() override;
    void SearchSpectrumByPercentPeaks() override;
    void IgnoreText(std::string text) override;
    int SelectEntry(int entryPlusOne) override;

    /// Empties the program's log; false (said) when it cannot be written.
    bool ClearLog();
    /// fileSpecPath from the first line of AUTOIMP.MSD (any letter case); CreateAutoImport when there is none.
    void ReadAutoImport();
    /// Writes AUTOIMP.MSD naming "filespec.fil" in the current folder.
    void CreateAutoImport();
    /// nistfile.msp of TheEntryHeader and TheSearchSpectrum in the current folder, and searchKey; false (said) when it cannot be written.
    bool WriteSpectrumFile();
    /// The file-spec file; false (said) when it cannot be written. Tried again at every search.
    bool WriteFileSpec();
    /// Ends an earlier program, empties the log, starts the program and waits for its end, or,
    /// with a `doneKey`, until the log holds that key's block whole (a program that stays running
    /// after its search is left running); false when it could not start (said), was cancelled or
    /// timed out (then it has been ended).
    bool RunSearchProgram(std::string_view doneKey = {});
    /// The hit lines of the block of searchKey, at most kMostHits, into hitLines; their number.
    int ReadLogHits();
    /// Search.rpt at `reportPath` from the log: the head with `dataText` and the run header, a line
    /// per searched spectrum and one per hit. Opened in the report viewer.
    void WriteSearchReport(std::string dataText, MS_RUNHEADER header, const std::string& reportPath);

    /// Starts the program without waiting, ending one still running first; false (said,
    /// "CreateProcess Error") when it cannot start.
    bool StartSearchProgram();
    /// Waits for the started program up to the time-out, with the progress dialog and its Cancel;
    /// with a `doneKey` the wait also ends once the log holds that key's block whole.
    bool WaitSearchProgram(std::string_view doneKey = {});
    /// Ends the last started program when it still runs.
    void EndSearchProgram();
    /// The program started and not yet ended.
    std::optional<platform::ProcessHandle> runningProgram() const { return m_program; }

    /// The program and its switches, one argument each.
    std::vector<std::string> ProgramArguments() const;
    /// The log's path (an existing nistlog.txt in any letter case, else "nistlog.txt").
    std::string LogPath() const;
    /// nistfile.msp in the current folder.
    static std::string SpectrumFilePath();
    /// Sets spectrumFileName and makes `text` the spectrum file's content; false (said) when it cannot.
    bool SaveSpectrumFile(std::string_view text);
    /// Search.rpt beside the spectra file.
    static std::string SearchReportPath(std::string_view spectraFile);
    /// The time a run may take ("SearchDlg"/"ProgramTimeout", seconds).
    static std::chrono::milliseconds RunTimeout();

    std::string programPath;
    std::string programFolder;
    std::string fileSpecPath;
    std::string spectrumFileName;
    std::string searchKey;
    std::vector<std::string> hitLines;

private:
    std::optional<platform::ProcessHandle> m_program;
};
