/*
 * Provides what the format readers share: opening the data file, reporting errors, holding the
 * chromatogram arrays and remembering which scans are damaged. OpenDataFile maps the file if it
 * can and otherwise reads it, and Follow records a watch so that ReadsAsOpened can later tell
 * whether the file changed. Failures pass through Fail, which sets ErrorFlag and shows a box,
 * while FailOnce and ReportHarmlessDamage share one set of texts so that the same message is not
 * shown twice. A reader allocates the chromatogram with AllocateTic, and RequireTic loads it on
 * demand.
 */
#include "readers/MS_FILE.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "readers/CompanionFile.h"

// One global range for all readers: it describes the spectrum read last, whichever file that came
// from.
SPECTRUM_MASS_RANGE TheSpectrumMassRange;

namespace {
constexpr std::size_t kInitialBufferSize = 4096;
}

CorruptFile::CorruptFile(std::uint64_t offset, const std::string& what, std::string file)
    : std::runtime_error(what), m_offset(offset), m_file(std::move(file)) {}

// The reason is compared as text with strerror's wording for a missing file, so callers must pass
// that wording unchanged for the short form to apply.
std::string InvalidDriveText(std::string_view path, std::string_view why) {
    // A missing file keeps the program's own words; any other reason is worth saying.
    if (why.empty() || why == std::strerror(ENOENT)) return "Invalid drive or directory";
    return "Invalid drive or directory\n" + std::string(path) + ": " + std::string(why);
}

// 1234567 has 7 digits, so separators fall before index 1 (6 left) and index 4 (3 left):
// "1,234,567".
std::string FormatByteOffset(std::uint64_t offset) {
    std::string digits = std::to_string(offset);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator before every group of three digits counted from the right.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The numbers 3, 5, 9 give "3, 5 and 9". The " and " is tied to the true last number, so a list
// cut to two of five reads "3, 5 and 3 more" without a doubled "and".
std::string FormatNumberList(const std::vector<int>& numbers, std::size_t most) {
    std::string list;
    const std::size_t shown = std::min(numbers.size(), most);
    for (std::size_t i = 0; i < shown; ++i)
        list += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
    if (numbers.size() > shown) list += platform::cformat(" and %zu more", numbers.size() - shown);
    return list;
}

// The text in first describes the first scan listed, the one whose number is repeated in the
// brackets. Scans 4 and 7 give "scans 4 and 7 ... (scan 4: ...)". The views need not end in a zero
// byte, hence the explicit lengths.
std::string DamagedScansText(const std::vector<int>& scans, std::string_view one, std::string_view many,
                             std::string_view first) {
    const bool single = scans.size() == 1;
    const std::string_view says = single ? one : many;
    return platform::cformat("%s %s %.*s (scan %d: %.*s)", single ? "scan" : "scans", FormatNumberList(scans).c_str(),
                             static_cast<int>(says.size()), says.data(), scans.empty() ? 0 : scans[0],
                             static_cast<int>(first.size()), first.data());
}

// Expects the lost scans in rising order without repeats, because the cut test compares the span
// with the count. Lost scans 8, 9, 10 of 10 span 10 - 8 + 1 = 3, equal to the count, so the run is
// called cut; 5 and 10 span 6 against 2 and are listed one by one.
std::string LostScansText(const std::vector<int>& lost, int lastScan, std::string_view what) {
    if (lost.empty()) return {};
    const std::string w(what);
    // Scans from the first lost one to the last: the run was cut there.
    const bool cut = lost.back() == lastScan && static_cast<std::size_t>(lost.back() - lost.front()) + 1 == lost.size();
    const bool one = lost.size() == 1;
    if (cut && !one)
        return platform::cformat("the run is cut: the %s of scans %d to %d run past the end of the file", w.c_str(),
                                 lost.front(), lost.back());
    if (cut)
        return platform::cformat("the run is cut: the %s of its last scan, %d, run past the end of the file", w.c_str(),
                                 lost.front());
    return platform::cformat("the %s of scan%s %s run past the end of the file", w.c_str(), one ? "" : "s",
                             FormatNumberList(lost).c_str());
}

// The count belongs to the first scan of the list. The unit is passed in the singular, and an "s"
// is added unless the count is 1.
std::string ImpossibleTotalsText(const std::vector<int>& scans, std::string_view total, std::uint64_t count,
                                 std::string_view unit) {
    return DamagedScansText(scans, "has an impossible total", "have impossible totals",
                            platform::cformat("%.*s for %s %.*s%s", static_cast<int>(total.size()), total.data(),
                                              FormatByteOffset(count).c_str(), static_cast<int>(unit.size()),
                                              unit.data(), count == 1 ? "" : "s"));
}

// Members are initialised in declaration order, so m_path must stay declared after FullPath: the
// move empties the path that FullPath is built from.
MS_FILE::MS_FILE(std::string path)
    : Buffer(kInitialBufferSize, 0),
      BufferSize(static_cast<int>(kInitialBufferSize)),
      // Shown, never opened: a name in another encoding than UTF-8 is read as Windows-1252.
      FullPath(platform::cutUtf8(platform::displayName(path), 255)),
      AxisLabels{"Total Ion Current", "TIC", "Abundance", "Ab", "m/z"},
      m_path(std::move(path)) {}

MS_FILE::~MS_FILE() {
    DataFile.reset();   // before the mapping it may read from
}

void MS_FILE::PrintHeader(platform::Canvas& dc) {
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
}

// Allocates one element more than n, filled with zeros, so readers must take the scan count from
// their header and not from the array size. A failure shows its own message but leaves ErrorFlag
// alone; the caller has to set it.
bool MS_FILE::AllocateTic(int n) {
    m_ticRequested = true;
    TicAbundance.clear();
    TicTime.clear();
    if (n < 0 || n > MaxTicEntries) {
        platform::ui().messageBox("Low Memory", "Mem error", platform::MsgIcon::Warning);
        return false;
    }
    try {
        TicAbundance.assign(static_cast<std::size_t>(n) + 1, 0.0);
        TicTime.assign(static_cast<std::size_t>(n) + 1, 0u);
    } catch (const std::bad_alloc&) {
        // The first array may have succeeded before the second threw, so both are emptied to keep
        // their sizes equal.
        TicAbundance.clear();
        TicTime.clear();
        platform::ui().messageBox("Low Memory", "Mem error", platform::MsgIcon::Warning);
        return false;
    }
    return true;
}

// Copies field by field: a member added to MS_RUNHEADER keeps its default until it is assigned
// here too.
MS_RUNHEADER MS_FILE::RunHeader() const {
    MS_RUNHEADER h;
    h.RunFileName = RunFileName;
    h.RunTitle = RunTitle;
    h.NoScans = NoScans;
    h.StartTime = StartTime;
    h.EndTime = EndTime;
    h.ScanRate = ScanRate;
    h.VialNumber = VialNumber;
    h.FullPath = FullPath;
    h.MiscInfo = MiscInfo;
    h.Operator = Operator;
    h.DateInjected = DateInjected;
    h.Instrument = Instrument;
    h.Inlet = Inlet;
    h.MethodFile = MethodFile;
    h.CurrentScan = CurrentScan;
    h.FirstScan = FirstScan;
    h.LastScan = LastScan;
    h.NumFunctions = NumFunctions;
    return h;
}

// Falls back to the whole path when it has no last component, so that messages still have
// something to name.
std::string MS_FILE::DisplayName() const {
    const std::string name = platform::lastComponent(m_path);
    return name.empty() ? m_path : name;
}

std::string MS_FILE::ShownFileName() const { return platform::displayName(DisplayName()); }

bool MS_FILE::OpenDataFile() { return OpenDataFile(m_path); }

bool MS_FILE::OpenDataFile(std::string_view path) {
    // The input goes before the mapping, since it may still point into the mapped bytes.
    DataFile.reset();
    m_mapped.reset();
    std::string native = platform::toNativePath(path);
    // The exact name wins; the search that ignores case runs only when no regular file has that
    // name.
    if (!platform::isRegularFile(native)) {
        if (auto found = platform::findCaseInsensitive(native); found && platform::isRegularFile(*found))
            native = *found;
    }
    std::string why;
    platform::FileWatch watch;
    m_mapped = platform::MappedFile::open(native, &why, &watch);
    if (m_mapped) {
        DataFile = std::make_unique<platform::BinaryInput>(m_mapped->bytes(), platform::lastComponent(native));
    } else if (platform::isRegularFile(native)) {
        DataFile = platform::BinaryInput::tryOpenFile(native);   // a file that cannot be mapped is read
        if (DataFile) watch = platform::FileWatch::of(native);
    }
    if (!DataFile) {
        // The reason shown is the one from the mapping attempt, as the plain open reports none.
        Fail(InvalidDriveText(native, why), "File error");
        return false;
    }
    Follow(std::move(watch));
    return true;
}

// A watch that follows nothing is dropped, so callers can hand one over without first checking
// that their open succeeded.
void MS_FILE::Follow(platform::FileWatch watch) {
    if (watch.following()) m_followed.push_back(std::move(watch));
}

// The listener hears of each changed path once, but the result stays false on every call while the
// change is seen.
bool MS_FILE::ReadsAsOpened() {
    const std::string changed = ChangedFile();
    if (changed.empty()) return true;
    if (m_changeHeard.insert(changed).second && m_changeListener) m_changeListener(changed);
    return false;
}

std::string MS_FILE::ChangedFile() const {
    // A read that met a page cut from the mapping read zeros there, whatever the file holds now.
    if (m_mapped && m_mapped->cutUnderRead()) return m_mapped->path();
    // Watches are tested in the order they were added, and the first changed one is reported.
    for (const platform::FileWatch& w : m_followed)
        if (w.changed()) return w.path();
    return {};
}

// Shows a box at every call and keeps only the latest text in ErrorMessage; for errors that can
// recur at each read, FailOnce avoids the repeated box.
void MS_FILE::Fail(std::string_view text, std::string_view caption, platform::MsgIcon icon) {
    ErrorFlag = 1;
    ErrorMessage = std::string(text);
    platform::ui().messageBox(text, caption, icon);
}

// Unlike Fail, this leaves ErrorFlag and ErrorMessage as they are, so reading goes on.
void MS_FILE::Notice(std::string_view text) {
    platform::ui().messageBox(text, kFileNoticeCaption, platform::MsgIcon::Information);
}

// Only ever enlarges the buffer. Growth may move the storage, so pointers into Buffer taken
// earlier must not be used afterwards. If the resize throws, the old contents and BufferSize still
// match.
bool MS_FILE::GrowBuffer(std::size_t bytes) {
    if (Buffer.size() >= bytes) return true;
    // BufferSize is an int, so a larger size could not be stored in it.
    if (bytes > static_cast<std::size_t>(INT32_MAX)) {
        Fail("storage Error", "mem error");
        return false;
    }
    try {
        Buffer.resize(bytes);
    } catch (const std::bad_alloc&) {
        Fail("storage Error", "mem error");
        return false;
    }
    BufferSize = static_cast<int>(Buffer.size());
    return true;
}

bool MS_FILE::RequireTic() {
    if (!HasTic() && !m_ticRequested) {
        // Set before the call, so a read that fails is not tried again, with its message, each
        // time a scan is picked.
        m_ticRequested = true;
        ReadTic();
    }
    return HasTic();
}

// Returns null after Fail has reported the problem, so callers only need to stop.
std::unique_ptr<CompanionFile> MS_FILE::OpenRequiredCompanion(std::string_view path, std::string_view caption) {
    std::string why;
    platform::FileWatch watch;
    auto file = CompanionFile::open(path, &why, &watch);
    Follow(std::move(watch));
    // The text names the file it lacks, even when only missing: a caption is cut to the box's width.
    if (!file)
        Fail("Invalid drive or directory\n" + FindCompanionPath(path) + ": " + (why.empty() ? std::strerror(ENOENT) : why),
             caption);
    return file;
}

// TicMin restarts from the first scan, but TicMax continues from its present value, so the caller
// must have reset it. The array must hold at least n values.
void MS_FILE::SetTicRange(int n) {
    if (n <= 0) return;
    TicMin = TicAbundance[0];
    for (int s = 0; s < n; ++s) {
        TicMin = std::min(TicMin, TicAbundance[static_cast<std::size_t>(s)]);
        TicMax = std::max(TicMax, TicAbundance[static_cast<std::size_t>(s)]);
    }
    // A flat chromatogram would have no height: if all scans total 500, the range becomes 0 to
    // 500.
    if (TicMin == TicMax) TicMin = 0.0;
}

// The result is below 1 when there is nothing to sum, including for a negative lastScan; the
// signed type keeps that visible to the caller.
long long MS_FILE::LastChromatogramScan(int lastScan, std::int64_t scanCount, std::size_t outSize) {
    return std::min<long long>(
        {static_cast<long long>(lastScan), static_cast<long long>(scanCount), static_cast<long long>(outSize)});
}

// Takes the first and last delivered peaks as the limits, which holds only for peaks sorted by
// rising mass. With no peaks, Upper becomes 10 and Lower keeps its earlier value.
void MS_FILE::SetRisingMassRange(std::span<const MS_PEAK> peaks, int delivered) {
    if (delivered > 0) {
        TheSpectrumMassRange.Lower = peaks[0].Mass;
        TheSpectrumMassRange.Upper = peaks[static_cast<std::size_t>(delivered) - 1].Mass;
    } else {
        TheSpectrumMassRange.Upper = 10.0f;
    }
}

void MS_FILE::ListHeaderTexts(std::vector<std::string>& list, std::string_view banner, bool onlyFilled) const {
    const auto line = [&](const char* label, const std::string& text) {
        // With onlyFilled set, empty fields lose their line; the file name and the date do not go
        // through this helper and are listed even when empty.
        if (!onlyFilled || !text.empty()) list.push_back(label + text);
    };
    list.emplace_back(banner);
    list.push_back("Run File Name : " + FullPath.str());
    line("Run Title     : ", RunTitle.str());
    line("Misc Info     : ", MiscInfo.str());
    line("Operator      : ", Operator.str());
    list.push_back("Date Injected : " + DateInjected.str());
    line("Instrument    : ", Instrument.str());
    line("Inlet         : ", Inlet.str());
    line("Method file   : ", MethodFile.str());
}

// An empty file name means the run's own data file; readers with companion files pass the name of
// the one that failed.
std::string MS_FILE::ReadErrorText(std::string_view operation, std::uint64_t offset, std::string_view reason,
                                   std::string_view file) const {
    const std::string name = file.empty() ? DisplayName() : std::string(file);
    return platform::cformat("Error %.*s: %.*s at byte %s of %s", static_cast<int>(operation.size()), operation.data(),
                             static_cast<int>(reason.size()), reason.data(), FormatByteOffset(offset).c_str(),
                             name.c_str());
}

void MS_FILE::ReportHarmlessDamage(std::string_view operation, std::uint64_t offset, std::string_view reason,
                                   std::string_view file) {
    std::string text = ReadErrorText(operation, offset, reason, file);
    // The text holds the operation, offset and file, so the same damage met again is silent and
    // uncounted, while damage at another offset is reported.
    if (!m_damageSaid.insert(text).second) return;
    ++m_harmlessSaid;
    platform::ui().messageBox(text, "File error", platform::MsgIcon::Question);
}

// The marks reach only as far as the highest scan marked so far, so later scans count as good, and
// the range is clamped to what is stored. With scans 2 and 5 marked, asking for 1 to 100 looks at
// five entries and returns 2.
int MS_FILE::ScansWithoutPeaks(int first, int last) const {
    const long long from = std::max(first, 1);
    const long long to = std::min<long long>(last, static_cast<long long>(m_badScans.size()));
    int count = 0;
    for (long long s = from; s <= to; ++s) count += m_badScans[static_cast<std::size_t>(s) - 1] ? 1 : 0;
    return count;
}

void MS_FILE::MarkPeaksLost(int scan) {
    if (scan < 1) return;
    const std::size_t i = static_cast<std::size_t>(scan) - 1;
    if (m_badScans.size() <= i) m_badScans.resize(i + 1, false);
    // Sized from the other list, which already reaches past i at this point.
    if (m_lostScans.size() <= i) m_lostScans.resize(m_badScans.size(), false);
    m_badScans[i] = true;
    m_lostScans[i] = true;
}

// Marks the scan bad but takes back an earlier loss mark. A loss list too short to reach the scan
// already means "not lost", so it is not grown.
void MS_FILE::MarkScanDamaged(int scan) {
    if (scan < 1) return;
    const std::size_t i = static_cast<std::size_t>(scan) - 1;
    if (m_badScans.size() <= i) m_badScans.resize(i + 1, false);
    m_badScans[i] = true;
    if (i < m_lostScans.size()) m_lostScans[i] = false;
}

// Fills in times for the scans flagged as missing, from the scans that state one. The arrays may
// differ in length, as AllocateTic adds an element, so only their common part is handled.
void MS_FILE::SetScansWithoutTime(std::vector<bool> missing) {
    m_timeMissing = std::move(missing);
    const std::size_t n = std::min(m_timeMissing.size(), TicTime.size());
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The first two and the last two scans that state a time: the pace beyond the stated ones.
    std::size_t first[2] = {kNone, kNone}, last[2] = {kNone, kNone}, stated = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_timeMissing[i]) continue;
        if (stated < 2) first[stated] = i;
        // The pair slides along, so after the loop it holds the last two stated scans, in order.
        last[0] = last[1];
        last[1] = i;
        ++stated;
    }
    // A line needs two stated times. With fewer, m_timesMissing is set and the times are left
    // alone, so past the return below both pairs are filled; a run of one scan that states its
    // time needs nothing.
    m_timesMissing = n > 0 && stated < std::min<std::size_t>(n, 2);
    if (m_timesMissing || stated == n) return;
    // On the line through two stated times, by scan number: between them, or beyond them.
    const auto place = [&](std::size_t i, std::size_t a, std::size_t b) {
        // With scan index 2 at 1000 and index 6 at 3000, index 3 gets 1000 + 2000 x 1 / 4 = 1500.
        // Both ends are stated scans, which are never overwritten, so no estimate is built on
        // another one.
        const double ta = TicTime[a], tb = TicTime[b];
        const double t = ta + (tb - ta) * (static_cast<double>(i) - static_cast<double>(a)) /
                                  (static_cast<double>(b) - static_cast<double>(a));
        // Extending the line beyond the stated scans can leave the 32-bit range: results at or
        // below zero become 0, and large ones stop at the maximum.
        TicTime[i] = !(t > 0.0) ? 0u : t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::lround(t));
    };
    // `after`: the first scan past i that states a time (n when none does), found once a gap.
    std::size_t before = kNone, after = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_timeMissing[i]) {
            before = i;
            continue;
        }
        if (after <= i) {
            after = i + 1;
            while (after < n && m_timeMissing[after]) ++after;
        }
        // A gap at the start extends the pace of the first two stated scans backwards, one at the
        // end extends that of the last two, and one in the middle lies between its neighbours.
        if (before == kNone) place(i, first[0], first[1]);
        else if (after >= n) place(i, last[0], last[1]);
        else place(i, before, after);
    }
}

// A repeated text still sets ErrorFlag and ErrorMessage, so callers see the failure although no
// second box appears.
void MS_FILE::FailOnce(std::string_view text, std::string_view caption) {
    if (!m_damageSaid.insert(std::string(text)).second) {
        ErrorFlag = 1;
        ErrorMessage = std::string(text);
        return;
    }
    Fail(text, caption);
}

// The offset and file are part of the text, so one bad spot is shown once however often it is read
// again.
void MS_FILE::ReportReadError(std::string_view operation, std::uint64_t offset, std::string_view reason,
                              std::string_view file) {
    FailOnce(ReadErrorText(operation, offset, reason, file));
}
