#pragma once
// MS_FILE: the abstract reader of one instrument data file, and the two small types that cross
// the reader interface (MS_PEAK, TheSpectrumMassRange).
//
// How a new reader plugs in (one source pair per format, nothing else to edit but one table line):
//  1. readers/<Name>.h/.cpp: `class <CLASS> : public MS_FILE`. The constructor takes the path,
//     opens its file with OpenDataFile() (which reports "Invalid drive or directory" / "File error"
//     and sets ErrorFlag) and calls ReadHeader() when ErrorFlag is still 0. Companion files are
//     named from Path() (FullPath is the shown field and may be cut) and found with
//     FindCompanionPath or platform::findInFolder whatever their letter case. RunFileName shows
//     ShownFileName() (or another name taken from Path(), through platform::displayName).
//  2. Implement the eight operations below. Wrap each body that reads the file in
//     `Guarded("reading scan 5", [&] { ... })`: a platform::ShortRead, CorruptFile or bad_alloc
//     thrown inside becomes the reader's error (message through platform::ui(), ErrorFlag = 1).
//     Check every count/offset from the file against the bytes really there before it sizes or
//     indexes anything (throw CorruptFile(offset, "what") when it does not fit).
//  3. Operations other than ReadHeader/ListHeader/PrintHeader may be called before ReadTic: begin
//     them with `if (!RequireTic()) return;` when they need what ReadTic builds (it runs ReadTic once).
//     After AllocateTic returns false, ReadTic sets ErrorFlag and stops.
//  4. ReadSpectrum writes at most peaks.size() records and always stores the delivered count.
//  5. In the .cpp write KESTRUM_READER_CREATOR(<CLASS>) (or define CreateReader_<CLASS> yourself
//     when the format needs extra work around construction) and turn the format's row in
//     IdentifyMassSpecFile.cpp from NO_READER to READER.
//  6. Tests: readers/tests/<Name>Tests.cpp, using readers/tests/ReaderTestSupport.h.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BinaryInput.h"
#include "platform/DisplayText.h"
#include "platform/FileWatch.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace platform {
class Canvas;
}
class CompanionFile;

/// One peak of a spectrum: m/z (wavenumber for absorbance data), intensity, availability flags.
struct MS_PEAK {
    float Mass = 0.0f;
    double Abundance = 0.0;
    std::int32_t Flags = 0;   // readers write kPeakAvailable (the Kratos DS90 reader its own values)
};
inline constexpr std::int32_t kPeakAvailable = 16;

/// The largest number taken as an m/z. No mass spectrometer measures past about 10^5 (large
/// proteins by MALDI-TOF, native complexes on Orbitraps), while a mass read from damaged bytes, or
/// as a type it does not hold, is far larger (the bits of a float read as a whole number are at
/// least 8,388,608; one flipped exponent bit of 534 gives 5.87e14). 10^6 lies between, with room
/// on both sides.
inline constexpr double kLargestMz = 1e6;

/// What a scan the run shows offers of its peaks. A scan without them keeps its place and time in
/// the run; ReadScanInfo offers it no peaks and no total, and ReadIonChromatogram leaves its entry
/// at 0, which is no measurement: averages and ion traces leave such a scan out.
enum class ScanPeaks : std::uint8_t {
    Held,      ///< read as the file holds them
    Lost,      ///< they lie past the end of the file (a cut run); the scan's record stands
    Damaged,   ///< the scan's record cannot be trusted (said once by its reader)
};

/// The caption of what a reader says of a sound file it opens: what of it is shown or left out by
/// design. Refusals and damage keep their own captions ("File error" and the others).
inline constexpr std::string_view kFileNoticeCaption = "File information";

/// The mass range of the spectrum just read: upper, then lower. Readers put 10.0 into an end
/// they cannot fill; the document widens it by 5.0 on each side.
struct SPECTRUM_MASS_RANGE {
    float Upper = 0.0f;
    float Lower = 0.0f;
};
extern SPECTRUM_MASS_RANGE TheSpectrumMassRange;

/// A value in a data file that cannot be right (a count larger than its record, an offset
/// outside the file). Thrown inside a reader operation and turned into the reader's error.
class CorruptFile : public std::runtime_error {
public:
    /// `file`: the name of the file the offset lies in, when it is not the reader's own (a companion).
    CorruptFile(std::uint64_t offset, const std::string& what, std::string file = {});
    std::uint64_t offset() const { return m_offset; }
    const std::string& file() const { return m_file; }
private:
    std::uint64_t m_offset;
    std::string m_file;
};

/// The run-header block handed by value to the library search: the header texts and the four
/// document ints that follow them.
struct MS_RUNHEADER {
    platform::FixedText<128> RunFileName;
    platform::FixedText<128> RunTitle;
    platform::FixedText<28> NoScans;
    platform::FixedText<28> StartTime;
    platform::FixedText<6> EndTime;
    platform::FixedText<6> ScanRate;
    platform::FixedText<6> VialNumber;
    platform::FixedText<256> FullPath;
    platform::FixedText<256> MiscInfo;
    platform::FixedText<48> Operator;
    platform::FixedText<48> DateInjected;
    platform::FixedText<48> Instrument;
    platform::FixedText<28> Inlet;
    platform::FixedText<128> MethodFile;
    int CurrentScan = 0;
    int FirstScan = 0;
    int LastScan = 0;
    int NumFunctions = 1;
};

class MS_FILE {
public:
    /// `path` is the data file as the user or the factory named it ('\\' or '/'); FullPath shows
    /// it cut to 255 characters, Path() keeps it whole for opening. Nothing is opened here: the
    /// reader's constructor does.
    explicit MS_FILE(std::string path);

    // ---- The eight operations, in slot order ----
    /// 1. Closes the file and frees the buffers (members do this); readers free their own blocks.
    virtual ~MS_FILE();
    /// 2. Reads and checks the run header, fills the header texts (NoScans above all). A file of
    ///    another format: the reader's own message, caption "File error", ErrorFlag = 1. Callers
    ///    ignore the result (0 = read, 1 = failed).
    virtual int ReadHeader() = 0;
    /// 3. AllocateTic(n), then TicTime/TicAbundance for every scan (entry s-1 for scan s), TicMin/TicMax.
    virtual void ReadTic() = 0;
    /// 4. Decodes the scan the last ReadScanInfo positioned on into `peaks` (at most peaks.size()
    ///    records; the caller gives the announced count + 50), stores the largest abundance and
    ///    always the number of records delivered; sets TheSpectrumMassRange and the flags.
    virtual void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) = 0;
    /// 5. Positions on scan `scan` (1-based) and returns its time (minutes = t/60000, seconds =
    ///    (t/1000) mod 60, hundredths = (t mod 1000)/10), peak count, total intensity and the scan
    ///    count. A scan that cannot be read gives zeros.
    virtual void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                              double& totalIntensity, int& scanCount) = 0;
    /// 6. Sums into out[s-1] the abundances with lowMass <= m/z <= highMass of the scans s from
    ///    firstScan (0 means 1) to lastScan; never writes outside `out`.
    virtual void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                                     float lowMass) = 0;
    /// 7. A short header block, one line a text height at x = 20. The base only sets the alignment.
    virtual void PrintHeader(platform::Canvas& dc);
    /// 8. The full header as lines: a banner naming the format, then "Label         : value" lines.
    virtual void ListHeader(std::vector<std::string>& list) = 0;

    // ---- Non-virtual operations ----
    /// Sizes the TIC arrays to n+1 entries. On failure (or an impossible n) shows "Low Memory" /
    /// "Mem error" (warning icon), leaves the arrays empty and returns false; the caller sets
    /// ErrorFlag and stops.
    [[nodiscard]] bool AllocateTic(int n);
    /// The scan count as every user reads it: NoScans through the C leading-number rule.
    int ScanCount() const { return platform::leadingInt(NoScans.view()); }
    /// Whether the TIC arrays hold the entries ReadTic filled.
    bool HasTic() const { return !TicAbundance.empty() && TicAbundance.size() == TicTime.size(); }
    /// Splits a retention time in ms the way ReadScanInfo returns it: minutes = t / 60000,
    /// seconds = (t / 1000) mod 60, hundredths = (t mod 1000) / 10.
    static void SplitRetentionTime(std::uint32_t ms, int& hundredths, int& seconds, int& minutes) {
        minutes = static_cast<int>(ms / 60000u);
        seconds = static_cast<int>((ms / 1000u) % 60u);
        hundredths = static_cast<int>((ms % 1000u) / 10u);
    }
    /// A copy of the run-header block.
    MS_RUNHEADER RunHeader() const;
    /// The file's name after the last separator, for messages ("data.ms").
    std::string DisplayName() const;
    /// DisplayName as the screen shows it, each character readable (platform::displayName).
    std::string ShownFileName() const;
    /// The path given to the constructor, whole (FullPath may be cut).
    const std::string& Path() const { return m_path; }
    /// What scan `scan` offers of its peaks; Held for a scan outside the run and before the reader
    /// judged its scans (readers judge them at the latest when the TIC is read).
    ScanPeaks PeaksOf(int scan) const {
        if (!BadScan(scan)) return ScanPeaks::Held;
        const std::size_t i = static_cast<std::size_t>(scan) - 1;
        return i < m_lostScans.size() && m_lostScans[i] ? ScanPeaks::Lost : ScanPeaks::Damaged;
    }
    /// How many of the scans first..last (both included) offer no peaks.
    int ScansWithoutPeaks(int first, int last) const;
    /// Whether the run states scan `scan`'s retention time. A scan without one (an ANDI time of
    /// -9999, an mzXML scan without retentionTime) keeps a place on the time axis in TicTime,
    /// between the times of the scans beside it, so that drawing, picking, averaging and
    /// integration go over it as over any scan; but that place is no time of the file: such a scan
    /// shows, lists and writes its number instead. True for a scan outside the run and before the
    /// reader read its times.
    bool HasTime(int scan) const {
        return scan < 1 || static_cast<std::size_t>(scan) > m_timeMissing.size() ||
               !m_timeMissing[static_cast<std::size_t>(scan) - 1];
    }
    /// The retention time the run states for scan `scan` (ms), or none (see HasTime).
    std::optional<std::uint32_t> TimeOf(int scan) const {
        if (!HasTime(scan) || scan < 1 || static_cast<std::size_t>(scan) > TicTime.size()) return std::nullopt;
        return TicTime[static_cast<std::size_t>(scan) - 1];
    }
    /// Whether the run's times cannot place its scans: none of its scans states one, or one alone
    /// of several (a library of spectra). TicTime then places nothing, and the run is drawn, picked
    /// and listed by scan numbers alone.
    bool TimesMissing() const { return m_timesMissing; }
    /// What `other`, a reader of the same file (another function of its run), has said of its
    /// damage is not said again by this one: the file's damage is said once, whichever reader meets it.
    void KnowWhatWasSaid(const MS_FILE& other) { m_damageSaid.insert(other.m_damageSaid.begin(), other.m_damageSaid.end()); }
    /// How many messages this reader showed of damage that costs the run nothing it reads
    /// (ReportHarmlessDamage): every other error it shows changes what the run shows.
    int HarmlessDamageSaid() const { return m_harmlessSaid; }
    /// The path of a file this reader reads that was written, cut short or grown since the reader
    /// opened it (another run copied over it, an instrument still writing it); "" while each is as it
    /// was. What a read gives while this is not "" comes from no one version of the run: callers
    /// ask before and after a read and drop what it gave.
    std::string ChangedFile() const;
    /// Whether the files this reader reads are as it opened them (ChangedFile is ""); when not, the
    /// listener hears it, once a file.
    bool ReadsAsOpened();
    /// Hears that a file this reader reads changed since it was opened (its path): the owner says so.
    void OnFileChanged(std::function<void(const std::string& path)> listener) { m_changeListener = std::move(listener); }

    /// Largest TIC a reader may ask for; guards AllocateTic against sizes no file can back.
    /// Tests lower it to make the allocation fail.
    static inline int MaxTicEntries = 50'000'000;

    // ---- Members, in the program's order ----
    std::int64_t ScanRecordOffset = 0;   // current scan record position, in the reader's own unit
    std::unique_ptr<platform::BinaryInput> DataFile;   // null = closed
    std::vector<std::uint8_t> Buffer;    // reusable read buffer (4096 bytes after construction)
    int BufferSize = 0;                  // capacity of Buffer in bytes
    float MassWindowHigh = 0.0f;         // last window given to the reader's scan seek, raw units
    float MassWindowLow = 0.0f;
    float EndMarkerMass = 0.0f;          // only the Finnigan ICIS reader uses it
    int ErrorFlag = 0;                   // 0 usable; 1 after the open, the header or a read failed
    double TicMin = 0.0;
    double TicMax = 0.0;
    // Header texts: fixed fields that cut overlong text instead of overflowing.
    platform::FixedText<128> RunFileName;
    platform::FixedText<128> RunTitle;
    platform::FixedText<28> NoScans;     // decimal text; users convert with the C leading-number rule
    platform::FixedText<28> StartTime;   // length of the run in minutes, empty when unknown
    platform::FixedText<6> EndTime;
    platform::FixedText<6> ScanRate;     // scans per second
    platform::FixedText<6> VialNumber;
    platform::FixedText<256> FullPath;
    platform::FixedText<256> MiscInfo;
    platform::FixedText<48> Operator;
    platform::FixedText<48> DateInjected;
    platform::FixedText<48> Instrument;
    platform::FixedText<28> Inlet;
    platform::FixedText<128> MethodFile;
    // Document state.
    int CurrentScan = 0;
    int FirstScan = 0;
    int LastScan = 0;                    // 0 for a single scan
    int NumFunctions = 1;
    // TIC: n+1 entries after ReadTic, entry s-1 for scan s, entry n spare; empty before.
    std::vector<double> TicAbundance;
    std::vector<std::uint32_t> TicTime;  // retention time, ms
    int SpectrumKind = 0;                // 0 centroid, 1 profile, 2 absorbance on a wavenumber axis
    int CurrentFunction = 0;             // acquisition function read (multi-function runs)
    // Long TIC label, short TIC label, long intensity label, short intensity label, mass-axis label.
    std::array<std::string, 5> AxisLabels;
    /// The last error text shown by this reader ("" when none); the factory shows its own when a
    /// reader failed without saying why.
    std::string ErrorMessage;

protected:
    /// The common open step: opens FullPath (or `path`) for reading, found whatever its letter
    /// case. Failure: "Invalid drive or directory" / "File error" (question icon), ErrorFlag = 1.
    /// The file is mapped when it can be, so scans read at random cost no system calls.
    bool OpenDataFile();
    bool OpenDataFile(std::string_view path);
    /// Shows `text` and sets ErrorFlag = 1.
    void Fail(std::string_view text, std::string_view caption = "File error",
              platform::MsgIcon icon = platform::MsgIcon::Question);
    /// Tells the user what of a sound file is shown or left out ("... holds 3 spectra: only the first
    /// is shown"): caption kFileNoticeCaption, information icon; the file stays open.
    void Notice(std::string_view text);
    /// Opens a companion file the reader cannot do without (any letter case). Failure: "Invalid
    /// drive or directory" followed by the file's path and why, with `caption`, ErrorFlag = 1, null
    /// returned.
    std::unique_ptr<CompanionFile> OpenRequiredCompanion(std::string_view path, std::string_view caption);
    /// Follows a file the reader reads after opening (ChangedFile). OpenDataFile and
    /// OpenRequiredCompanion follow theirs; a reader that opens files otherwise follows them here.
    void Follow(platform::FileWatch watch);
    /// Grows Buffer to at least `bytes` ("storage Error" / "mem error" on failure, false returned).
    bool GrowBuffer(std::size_t bytes);
    /// Runs ReadTic once when the TIC was never read; false when it is still missing afterwards.
    bool RequireTic();
    /// Called first by a ReadTic that can fail before AllocateTic: RequireTic then does not run it
    /// (and repeat its message) a second time.
    void MarkTicRequested() { m_ticRequested = true; }
    /// Whether scan `scan` offers no peaks, found when the TIC was read: its record is damaged (a
    /// stored total no scan of its format can hold: drawn as 0) or its peaks are lost (MarkPeaksLost).
    /// Said once by the reader.
    bool BadScan(int scan) const {
        return scan >= 1 && static_cast<std::size_t>(scan) <= m_badScans.size() && m_badScans[static_cast<std::size_t>(scan) - 1];
    }
    /// Scan `scan`'s peaks lie past the end of the file: it offers none (see BadScan), and PeaksOf
    /// says they are lost rather than damaged.
    void MarkPeaksLost(int scan);
    /// Scan `scan`'s record cannot be trusted, found when it was read: from then on it offers no
    /// peaks (see BadScan), and its reader does not read it again.
    void MarkScanDamaged(int scan);
    /// Forgets every scan marked damaged or lost, for a run of `scans` scans about to be judged.
    void ClearScanMarks(std::size_t scans) {
        m_badScans.assign(scans, false);
        m_lostScans.clear();
    }
    /// Says which scans' times the run does not state (entry s-1 for scan s; see HasTime), once
    /// ReadTic has filled TicTime: each such scan is placed in TicTime on the line between the
    /// nearest scans that state one (beyond the first or last of them, at their pace), unless
    /// fewer than two state a time (TimesMissing).
    void SetScansWithoutTime(std::vector<bool> missing);
    /// Shows `text` as Fail does, but only once a reader: the same text again (a window drawing a
    /// damaged scan again, an ion chromatogram passing it) sets ErrorFlag without a second box.
    void FailOnce(std::string_view text, std::string_view caption = "File error");
    /// TicMin/TicMax over the first n TIC entries; a flat TIC gets TicMin 0 so it still draws.
    void SetTicRange(int n);
    /// The last scan an ion chromatogram fills: `lastScan`, cut to the run's scans and to the
    /// `outSize` entries of its output.
    static long long LastChromatogramScan(int lastScan, std::int64_t scanCount, std::size_t outSize);
    /// TheSpectrumMassRange of peaks that rise in mass (`delivered` of them); 10.0 as the upper end
    /// when none were delivered.
    static void SetRisingMassRange(std::span<const MS_PEAK> peaks, int delivered);
    /// The banner, then the run file name, title, misc info, operator, date, instrument, inlet
    /// and method file lines. `onlyFilled`: empty texts other than the name and date are left out.
    void ListHeaderTexts(std::vector<std::string>& list, std::string_view banner, bool onlyFilled = false) const;

    /// Runs `body`; turns a short read, a corrupt value or an allocation failure into the reader's
    /// error ("<what failed> at byte 4,096 of data.ms"). Returns false when `body` failed.
    template <class Body>
    bool Guarded(std::string_view operation, Body&& body) {
        try {
            body();
            return true;
        } catch (const platform::ShortRead& e) {
            ReportReadError(operation, e.offset(), "the file ends too early");
        } catch (const CorruptFile& e) {
            ReportReadError(operation, e.offset(), e.what(), e.file());
        } catch (const std::bad_alloc&) {
            Fail("storage Error", "mem error");
        } catch (const std::exception& e) {
            ReportReadError(operation, DataFile ? DataFile->position() : 0, e.what());
        }
        return false;
    }
    /// "Error <operation>: <reason> at byte <offset> of <file>", the file being the reader's own
    /// when `file` is empty. A damage met again (the same message: a window redrawing a scan, the
    /// user stepping back to it) sets ErrorFlag without a second box: closing the box redraws, and
    /// the box would come back without end.
    void ReportReadError(std::string_view operation, std::uint64_t offset, std::string_view reason,
                         std::string_view file = {});
    /// The same words, once, for a damage that costs the run nothing it reads (a break in a
    /// description no scan needs): ErrorFlag is left as it is, the reader reads on.
    void ReportHarmlessDamage(std::string_view operation, std::uint64_t offset, std::string_view reason,
                              std::string_view file = {});

    /// Whether the open data file's first two bytes pass `check(b0, b1)`; a shorter file does not.
    /// Otherwise shows `notText` ("Not Finnigan file", caption "File error"). False: stop reading.
    template <class Check>
    bool CheckLeadBytes(Check&& check, std::string_view notText) {
        bool matches = false;
        Guarded("reading the first bytes", [&] {
            std::uint8_t b[2] = {0, 0};
            matches = DataFile->readSome(b) == 2 && check(b[0], b[1]);
        });
        if (ErrorFlag) return false;
        if (!matches) {
            Fail(notText, "File error");
            return false;
        }
        return true;
    }

    std::vector<bool> m_badScans;   // entry s-1 for scan s (see BadScan); empty until the TIC is read

private:
    std::string ReadErrorText(std::string_view operation, std::uint64_t offset, std::string_view reason,
                              std::string_view file) const;

    std::string m_path;
    std::unique_ptr<platform::MappedFile> m_mapped;   // the bytes DataFile reads, when mapped
    std::vector<platform::FileWatch> m_followed;      // the files read after opening (ChangedFile)
    std::function<void(const std::string&)> m_changeListener;
    std::set<std::string> m_changeHeard;              // the changed files the listener heard of
    bool m_ticRequested = false;   // ReadTic has begun once (AllocateTic ran)
    std::set<std::string> m_damageSaid;   // the read errors already shown
    int m_harmlessSaid = 0;               // messages ReportHarmlessDamage showed
    std::vector<bool> m_lostScans;   // entry s-1 for scan s: of the bad scans, those whose peaks are lost
    std::vector<bool> m_timeMissing;   // entry s-1 for scan s: the run states no time for it
    bool m_timesMissing = false;
};

/// Puts UTF-8 text into a fixed field, cut to the field on a character boundary.
template <std::size_t N>
void SetUtf8HeaderText(platform::FixedText<N>& field, std::string_view utf8) {
    field = platform::cutUtf8(utf8, N - 1);
}

/// Puts a header text read from a data file (Windows-1252 bytes) into a fixed field as UTF-8,
/// cut to the field on a character boundary.
template <std::size_t N>
void SetHeaderText(platform::FixedText<N>& field, std::string_view fileBytes) {
    SetUtf8HeaderText(field, platform::cp1252ToUtf8(fileBytes));
}

/// The open failure "Invalid drive or directory", followed by the path and `why` when the file is
/// there but cannot be read (a FIFO, a device, a link loop, no permission); `why` as
/// platform::MappedFile::open gives it.
std::string InvalidDriveText(std::string_view path, std::string_view why);

/// Formats a byte offset for messages with thousands separators ("4,096").
std::string FormatByteOffset(std::uint64_t offset);

/// Numbers for messages: "1", "1 and 2", "1, 2 and 3"; past the first `most` the rest are counted
/// ("1, 2, ... 10 and 4 more").
std::string FormatNumberList(const std::vector<int>& numbers, std::size_t most = 10);

/// Says which scans are damaged and how the first one is: "scan 2 <one> (scan 2: <first>)", "scans 2
/// and 5 <many> (scan 2: <first>)".
std::string DamagedScansText(const std::vector<int>& scans, std::string_view one, std::string_view many,
                             std::string_view first);

/// Says which scans' `what` ("peaks", "points") lie past the end of the file: "the run is cut: the
/// peaks of scans 31 to 60 run past the end of the file" when they are the run's last (up to
/// `lastScan`), "the peaks of scans 4 and 9 run past the end of the file" when not.
std::string LostScansText(const std::vector<int>& lost, int lastScan, std::string_view what);

/// Says which scans have a stored total no scan of their format can hold: "scan 2 has an impossible
/// total (scan 2: 33552385 for 4 peaks)", "scans 2 and 5 have impossible totals (scan 2: ...)", with
/// the first one's total as `total` writes it and the number of its `unit`s ("peak", "point").
std::string ImpossibleTotalsText(const std::vector<int>& scans, std::string_view total, std::uint64_t count,
                                 std::string_view unit);

/// Defines the creation function the factory's table names for a reader class whose
/// constructor takes the path. Write it once in the reader's .cpp.
#define KESTRUM_READER_CREATOR(CLASS)                                                  \
    std::unique_ptr<MS_FILE> CreateReader_##CLASS(const std::string& path) {          \
        return std::make_unique<CLASS>(path);                                          \
    }
