/*
 * Runs an external NIST search program and exchanges files with it. The constructor settles the
 * program's folder, learns from AUTOIMP.MSD where the file spec belongs, and empties the log. A
 * search writes the spectrum, then the file spec naming it, then clears the log, starts the
 * program and waits, and finally reads the hit lines back; the first step that fails ends it with
 * no hits. The spectrum step also sets the search key and file name that the later steps rely on,
 * so the order is fixed. Fetching a hit only parses its kept log line into TheEntryHeader, since
 * the log carries no spectrum.
 */
#include "spectra/NIST_LIBRARY.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/FalseAlarm.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/BatchReport.h"
#include "spectra/LibraryText.h"
#include "spectra/NistProgramLog.h"
#include "spectra/SearchProgress.h"

namespace {

// The error_code overload keeps a failed lookup from throwing; "." still names the same folder to
// whoever resolves it in this process.
std::string currentFolder() {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

void placeholderPeak(std::span<MS_PEAK> peaks) {
    if (!peaks.empty()) peaks[0] = MS_PEAK{1.0f, 1.0, 17};
}

}  // namespace

// ---- Construction ----

NIST_LIBRARY::NIST_LIBRARY(std::string_view path) : programPath(platform::toNativePath(path)) {
    maxHits = 10000;
    // A path that is not found stays as given, so the object still exists and the failure shows
    // when the program is started.
    if (auto found = platform::findCaseInsensitive(programPath)) programPath = *found;
    // Must follow the case correction above and come before the two calls at the end, which look
    // for their files in this folder. A path without a parent falls back to "/" when it is
    // absolute and to "." otherwise.
    programFolder = platform::parentPath(programPath);
    KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
    if (programFolder.empty()) programFolder = programPath.starts_with('/') ? "/" : ".";
    KESTRUM_GCC_FALSE_ALARM_END
    ReadAutoImport();
    // The result can be ignored here: RunSearchProgram clears the log again and stops if that
    // fails.
    ClearLog();
}

std::unique_ptr<LIBRARY> NIST_LIBRARY::Create(const std::string& path) { return std::make_unique<NIST_LIBRARY>(path); }

// A program left running after a finished search would otherwise outlive the object that holds its
// handle.
NIST_LIBRARY::~NIST_LIBRARY() { EndSearchProgram(); }

// ---- Exchange files ----

std::string NIST_LIBRARY::LogPath() const {
    // Looked up anew at each call, so a log that exists under another letter case is used rather
    // than a second one created beside it.
    return platform::findInFolder(programFolder, "nistlog.txt").value_or(platform::joinPath(programFolder, "nistlog.txt"));
}

namespace {

// An exchange file written whole, an older one replaced only once the new one is: the search
// program never reads half a file. A failure is said in `what`, the program's own words, with the
// file and the system's reason.
bool saveExchangeFile(const std::string& path, std::string_view text, std::string_view what, std::string_view caption,
                      platform::MsgIcon icon = platform::MsgIcon::Question) {
    const auto failure = platform::tryReplaceFile(path, [&](platform::FileReplacement& out) { out.write(text); });
    if (failure) platform::ui().messageBox(std::string(what) + "\n" + failure->detail, caption, icon);
    return !failure;
}

}  // namespace

bool NIST_LIBRARY::ClearLog() {
    const std::string path = LogPath();
    return saveExchangeFile(path, {}, "Couldn't open nistlog.txt for input", path);
}

// The first line of AUTOIMP.MSD is the path of the file spec. A file that is absent or cannot be
// opened is written afresh with a path of our own.
void NIST_LIBRARY::ReadAutoImport() {
    const auto found = platform::findInFolder(programFolder, "AUTOIMP.MSD");
    std::ifstream in;
    if (found) in.open(*found, std::ios::binary);
    if (!in.is_open()) {
        CreateAutoImport();
        return;
    }
    std::string line;
    ReadExchangeLine(in, line);
    fileSpecPath = platform::toNativePath(line);
}

void NIST_LIBRARY::CreateAutoImport() {
    const std::string path = platform::joinPath(programFolder, "AUTOIMP.MSD");
    const std::string spec = platform::joinPath(currentFolder(), "filespec.fil");
    // The path is taken over only once AUTOIMP.MSD names it, so that the program and WriteFileSpec
    // agree on the place.
    if (saveExchangeFile(path, spec + "\n", "Couldn't open autoimp.msd for output", path)) fileSpecPath = spec;
}

bool NIST_LIBRARY::WriteSpectrumFile() {
    // Before a search, peakCount carries the scan number rather than a number of peaks. The key
    // goes into the NAME line and is later sought in the log to find this search's hits. FetchHit
    // overwrites the header, so the caller must set the scan number again before the next search.
    searchKey = "Scan No.  " + std::to_string(TheEntryHeader.peakCount);
    std::ostringstream out;
    out << "NAME:" << searchKey << "  " << TheEntryHeader.name.view() << "\n";
    out << "COMMENT: " << TheEntryHeader.info.view() << "\n";
    out << "FORMULA: \nMWT: \nCAS: \n";
    // A mass of 0 ends the spectrum unless the array is full first. The count is needed ahead of
    // the peaks: masses 43, 57, 0 give "Num Peaks:2" and two peak lines.
    int n = 0;
    while (n < kSearchSpectrumSize && TheSearchSpectrum[static_cast<std::size_t>(n)].mass != 0) ++n;
    out << "Num Peaks:" << n << "\n";
    for (int i = 0; i < n; ++i) {
        const SearchPeak& p = TheSearchSpectrum[static_cast<std::size_t>(i)];
        out << p.mass << "   " << p.abundance << ";\n";
    }
    // The program would otherwise search the spectrum of an earlier run: a failure stops the search.
    return SaveSpectrumFile(out.view());
}

std::string NIST_LIBRARY::SpectrumFilePath() { return platform::joinPath(currentFolder(), "nistfile.msp"); }

bool NIST_LIBRARY::SaveSpectrumFile(std::string_view text) {
    spectrumFileName = "nistfile.msp";
    return saveExchangeFile(SpectrumFilePath(), text, "Invalid drive or directory", "File error", platform::MsgIcon::Error);
}

// Needs spectrumFileName, which SaveSpectrumFile sets, so the spectrum has to be written first.
// With default settings the first line reads "nistfile.msp overwrite"; only an AppendRadio of 0
// makes it "append".
bool NIST_LIBRARY::WriteFileSpec() {
    const std::string path = platform::findCaseInsensitive(fileSpecPath).value_or(fileSpecPath);
    if (path.empty()) {
        platform::ui().messageBox("Couldn't create filespec.fil\n" + path, "File error", platform::MsgIcon::Question);
        return false;
    }
    auto& p = platform::profile();
    std::ostringstream out;
    out << spectrumFileName << (p.getInt("SearchDlg", "AppendRadio", 1) == 0 ? " append" : " overwrite") << "\n";
    if (p.getInt("SearchDlg", "SwitchCheck", 1)) {
        // The window id goes out as its upper and lower 16-bit halves in decimal: 0x00030A2C
        // becomes "3 2604". Bits above the lowest 32 are dropped.
        const std::uint64_t id = platform::ui().mainWindowId();
        out << ((id >> 16) & 0xFFFF) << " " << (id & 0xFFFF) << "\n";
    }
    return saveExchangeFile(path, out.view(), "Couldn't create filespec.fil", "File error");
}

// Skips forward to the line holding the search key, then takes the lines directly after it while
// they contain "Hit". The first other line ends the block, as do the end of the log and kMostHits.
// A missing log or key gives 0 with hitLines empty.
int NIST_LIBRARY::ReadLogHits() {
    hitLines.clear();
    std::ifstream in(LogPath(), std::ios::binary);
    if (!in) return 0;
    std::string line;
    bool found = false;
    while (!found && ReadExchangeLine(in, line)) found = HoldsNistKey(line, searchKey);
    if (!found) return 0;
    while (static_cast<int>(hitLines.size()) < kMostHits && ReadExchangeLine(in, line) && line.find("Hit") != std::string::npos)
        hitLines.push_back(line);
    return static_cast<int>(hitLines.size());
}

// ---- The program ----

std::vector<std::string> NIST_LIBRARY::ProgramArguments() const {
    std::vector<std::string> argv = {programPath};
    auto& p = platform::profile();
    // SwitchCheck wins: when both settings are on, BackCheck is not even read.
    if (p.getInt("SearchDlg", "SwitchCheck", 1)) {
        argv.push_back("/instrument");
        argv.push_back("/PAR=4");
    } else if (p.getInt("SearchDlg", "BackCheck", 0)) {
        argv.push_back("/PAR=2");
    }
    return argv;
}

// A zero or negative setting would make the deadline pass at once, so it is replaced by the
// default.
std::chrono::milliseconds NIST_LIBRARY::RunTimeout() {
    const int seconds = platform::profile().getInt("SearchDlg", "ProgramTimeout", kDefaultTimeoutSeconds);
    return std::chrono::seconds(seconds > 0 ? seconds : kDefaultTimeoutSeconds);
}

bool NIST_LIBRARY::StartSearchProgram() {
    EndSearchProgram();  // one left running after its search is not left behind
    const std::vector<std::string> argv = ProgramArguments();
    std::string error;
    // The program starts in the folder where SpectrumFilePath puts the spectrum, because the file
    // spec gives that file's bare name.
    m_program = platform::processLauncher().start(argv, currentFolder(), error);
    if (m_program) return true;
    std::string commandLine;
    // Joined for the message only; the launcher received the arguments as separate strings.
    for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + a;
    platform::ui().messageBox(commandLine + "\n" + error, "CreateProcess Error", platform::MsgIcon::Error);
    return false;
}

// True when the program exited or its log shows the key's block complete; false on a confirmed
// cancel, on timeout or when nothing was started. After a completed block m_program stays set, and
// EndSearchProgram must still deal with it.
bool NIST_LIBRARY::WaitSearchProgram(std::string_view doneKey) {
    if (!m_program) return false;
    auto progress = platform::ui().beginProgress("NIST search program");
    progress->setStatus("Searching with " + programPath);
    const auto timeout = RunTimeout();
    // Fixed once before the loop, so a cancel the user takes back does not extend the time
    // allowed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search program may stay running after its search, waiting for the next; here it cannot
    // post to our window, so its log says it is done: the key's block whole. Looked at a few times
    // a second once it has run a while; a block without a line after its hits counts once the log
    // has stopped growing.
    const std::string key(doneKey);
    const std::string log = LogPath();
    const auto started = std::chrono::steady_clock::now();
    auto lastLook = std::chrono::steady_clock::time_point{};
    std::optional<std::size_t> lastSize;
    const auto logDone = [&] {
        const auto now = std::chrono::steady_clock::now();
        // Looks begin one interval before kLeftRunningAfter, because the first look can only
        // record the log's size; the second, about at that mark, is the earliest that can find it
        // unchanged.
        if (now - started < kLeftRunningAfter - kLogLookInterval || now - lastLook < kLogLookInterval) return false;
        lastLook = now;
        std::ifstream in(log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unset lastSize equals no size, so the first look never counts as settled, not even
        // for an empty log.
        const bool settled = lastSize == text.size();
        lastSize = text.size();
        return NistLogBlockComplete(text, key, settled);
    };
    while (true) {
        // Recomputed on every pass and held at zero, so a pass begun after the deadline never
        // hands over a negative wait.
        const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     deadline - std::chrono::steady_clock::now()));
        // Without a key there is nothing to seek in the log, so only the program's exit, a cancel
        // or the timeout ends the wait.
        const platform::WaitResult r =
            platform::processLauncher().waitExit(*m_program, *progress, left, key.empty() ? std::function<bool()>() : logDone);
        if (r.outcome == platform::WaitOutcome::Exited) {
            m_program.reset();
            return true;
        }
        if (r.outcome == platform::WaitOutcome::Finished) return true;  // left running for the next search
        if (r.outcome == platform::WaitOutcome::Cancelled) {
            if (!spectra::confirmCancel()) continue;
            EndSearchProgram();
            return false;
        }
        EndSearchProgram();
        platform::ui().messageBox("The search program did not finish within " +
                                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                                      " s and was ended:\n" + programPath,
                                  "NIST search", platform::MsgIcon::Warning);
        return false;
    }
}

// Harmless when nothing runs, which lets the start, the run, Close and the destructor all call it
// without checking.
void NIST_LIBRARY::EndSearchProgram() {
    if (!m_program) return;
    platform::processLauncher().terminate(*m_program);
    m_program.reset();
}

bool NIST_LIBRARY::RunSearchProgram(std::string_view doneKey) {
    // Ended before the log is cleared, so that an earlier program cannot write its hits into the
    // emptied log.
    EndSearchProgram();
    // An empty log before every run: a run that writes nothing can never show the hits of an earlier one.
    if (!ClearLog()) return false;
    return StartSearchProgram() && WaitSearchProgram(doneKey);
}

// ---- Searches ----

void NIST_LIBRARY::PreSearch() { hitCount = 1; }

// Results are dropped first, so every early return leaves zero hits. The key passed to the run is
// read only after WriteSpectrumFile has set it.
void NIST_LIBRARY::SearchSpectrum() {
    hitLines.clear();
    hitCount = 0;
    if (!WriteSpectrumFile() || !WriteFileSpec() || !RunSearchProgram(searchKey)) return;
    hitCount = static_cast<unsigned>(ReadLogHits());
}

void NIST_LIBRARY::SearchSpectrumByPercentPeaks() { SearchSpectrum(); }

void NIST_LIBRARY::FetchHit(int hitIndex, std::span<MS_PEAK> peaks) {
    // A fresh header: nothing of the entry shown before (nor the searched scan number) stays.
    LibEntryHeader h;
    // Both limits are needed: PreSearch sets hitCount to 1 without adding a line, and Close
    // empties the lines without resetting hitCount.
    if (hitIndex >= 0 && hitIndex < static_cast<int>(std::min<std::size_t>(hitCount, hitLines.size()))) {
        const NistHitLine hit = NistHitLine::parse(hitLines[static_cast<std::size_t>(hitIndex)]);
        spectra::SetUtf8Text(h.name, hit.name);
        spectra::SetUtf8Text(h.formula, hit.formula);
        h.score = hit.score;
        h.molWeight = hit.molWeight;
        scores[hitIndex] = hit.score;
    }
    h.maxAbundance = 1;
    if (!peaks.empty()) {
        placeholderPeak(peaks);
        // The header points into the caller's buffer and owns nothing, so that buffer must outlive
        // the use of TheEntryHeader.
        h.peaks = peaks.data();
        h.peakCount = 1;
    }
    TheEntryHeader = h;
}

int NIST_LIBRARY::ReadEntrySpectrum(int, std::span<MS_PEAK> peaks) {
    placeholderPeak(peaks);
    return 0;
}

// Searches nothing: for type 2 it copies hit `start` into the current header, leaving the other
// fields as they were. The return is 0 either way, so the result shows only in TheEntryHeader and
// scores.
int NIST_LIBRARY::SearchNameFormula(int type, int start) {
    if (type != 2 || start < 0 || start >= static_cast<int>(std::min<std::size_t>(hitCount, hitLines.size()))) return 0;
    const NistHitLine hit = NistHitLine::parse(hitLines[static_cast<std::size_t>(start)]);
    spectra::SetUtf8Text(TheEntryHeader.name, hit.name);
    spectra::SetUtf8Text(TheEntryHeader.formula, hit.formula);
    TheEntryHeader.score = hit.score;
    scores[start] = hit.score;
    TheEntryHeader.entryNumber = 0;  // as its fetch numbers it: the program's log gives no number
    TheEntryHeader.maxAbundance = 1;
    TheEntryHeader.peakCount = 1;
    return 0;
}

// Changes the weight only when readOne is set and the hit exists; otherwise the header keeps its
// previous value.
int NIST_LIBRARY::SearchMolWeight(int start, int readOne) {
    if (readOne && start >= 0 && start < static_cast<int>(std::min<std::size_t>(hitCount, hitLines.size())))
        TheEntryHeader.molWeight = NistHitLine::parse(hitLines[static_cast<std::size_t>(start)]).molWeight;
    return 0;
}

int NIST_LIBRARY::SelectEntry(int entryPlusOne) { return selectOneEntry(entryPlusOne); }

// hitCount keeps its value, but the readers above also check the number of lines and so find no
// hit.
void NIST_LIBRARY::Close() {
    hitLines.clear();
    EndSearchProgram();
}

// ---- Operations this kind has no use for ----

int NIST_LIBRARY::SearchPeaks(int, int) { return 0; }
// Leaves both arrays untouched, so the caller's values in them remain.
int NIST_LIBRARY::ParsePeakQuery(int[4], int[4], int) { return 0; }
void NIST_LIBRARY::SearchCasNo(std::uint32_t) {}
int NIST_LIBRARY::ClassifyQuery() { return 0; }
int NIST_LIBRARY::MatchEntry(int) { return 0; }
// Nothing is left to open: the constructor has prepared the paths and the log, and the program
// starts with a search.
void NIST_LIBRARY::Open() {}
void NIST_LIBRARY::IgnoreText(std::string) {}
