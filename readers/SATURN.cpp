/*
 * Reads a run from a single file: a fixed header gives the scan range and the position of an
 * index, and an index entry gives a scan's total, time, mass range and the place of its peaks. The
 * constructor reads the header, on which the other methods rely. ReadScanInfo loads one entry into
 * m_entry and marks it positioned, and ReadSpectrum decodes the peaks of that entry. The
 * chromatogram walk and the check of totals reuse m_entry, so ReadScanInfo must be called again
 * after them. ReadTic runs that check once, and the scans it marks as bad are then left out by the
 * other readers.
 */
#include "readers/SATURN.h"

#include <algorithm>
#include <filesystem>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/ByteView.h"

namespace {

std::string dec(int value) { return std::to_string(value); }

}  // namespace

KESTRUM_READER_CREATOR(SATURN)

SATURN::SATURN(std::string path) : MS_FILE(std::move(path)), m_header(std::make_unique<HeaderRecord>()) {
    if (OpenDataFile()) ReadHeader();
}

SATURN::~SATURN() = default;

// Returns 1 when there is no file, the read fails or the file is of another format, and ErrorFlag
// otherwise. The whole header is fetched in one read and its fields are picked out at fixed
// offsets.
int SATURN::ReadHeader() {
    if (!DataFile) return 1;
    bool saturn = true;
    const bool ok = Guarded("reading the run header", [&] {
        DataFile->seek(0);
        std::uint8_t hBytes[kHeaderBytes];
        const std::size_t got = DataFile->readSome(hBytes);
        // The mark of the format is six leading zero bytes; a byte that a very short file lacks
        // counts as a mismatch.
        for (std::size_t i = 0; i < 6; ++i) saturn = saturn && i < got && hBytes[i] == 0;
        // Leaving before the length check lets a short file of another format be reported as such,
        // not as a cut header.
        if (!saturn) return;
        if (got < kHeaderBytes) throw platform::ShortRead(got, kHeaderBytes - got, DisplayName());
        const platform::ByteView h(hBytes, 0, DataFile->name());

        HeaderRecord& r = *m_header;
        r.dateField1 = static_cast<std::int8_t>(h[6]);
        r.dateField2 = static_cast<std::int8_t>(h[7]);
        r.year = h.u16le(8);
        r.hundredths = static_cast<std::int8_t>(h[10]);
        r.seconds = static_cast<std::int8_t>(h[11]);
        r.minutes = static_cast<std::int8_t>(h[12]);
        r.hours = static_cast<std::int8_t>(h[13]);
        r.firstScan = h.u32le(14);
        r.lastScan = h.u32le(18);
        r.startTime = h.u32le(22);
        r.endTime = h.u32le(26);
        r.maxTic = h.u32le(30);
        r.title = h.text(46, 63);
        r.operatorName = h.text(110, 19);
        r.miscInfo = h.text(130, 43);
        r.indexPosition = h.u32le(178);
        r.peakOffset = h.u16le(186);
        r.logPosition = h.u32le(200);

        // Scan numbers index the TIC arrays: they must start at 1 or later, run forwards, and the
        // index must hold an entry for every scan it claims.
        if (r.firstScan == 0 || r.firstScan > kMaxFirstScan)
            throw CorruptFile(14, platform::cformat("the first scan number %u is impossible", r.firstScan));
        if (r.lastScan < r.firstScan)
            throw CorruptFile(18, platform::cformat("the last scan number %u lies below the first, %u", r.lastScan,
                                                    r.firstScan));
        // The last scan has no index entry, so the count leaves it out: scans 1 to 101 give 100
        // entries, for scans 1 to 100. Equal first and last numbers give an empty index.
        r.scanCount = r.lastScan - r.firstScan;
        const std::uint64_t size = DataFile->size();
        // The position is tested first because the unsigned subtraction would wrap if the index
        // began past the end. Dividing the space left, instead of multiplying the count, keeps a
        // huge count from overflowing.
        if (r.indexPosition > size || (size - r.indexPosition) / kIndexEntryBytes < r.scanCount)
            throw CorruptFile(178, platform::cformat("an index of %u scans at byte %s does not fit in the file",
                                                     r.scanCount, FormatByteOffset(r.indexPosition).c_str()));

        // This is the number of the last scan, not the count of index entries.
        NoScans = std::to_string(r.lastScan);
        EndTime = dec(r.seconds);
        StartTime = dec(r.minutes);
        TicMax = r.maxTic;
        TicMin = 0;
        SetHeaderText(RunTitle, r.title);
        SetHeaderText(Operator, r.operatorName);
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    if (!ok) return 1;
    if (!saturn) {
        Fail("Not Saturn file", "File error");
        return 1;
    }
    return ErrorFlag;
}

// Fills the TIC arrays from the index, read in blocks of whole entries. The arrays are indexed by
// scan number less one, so they are sized by the last scan number, and slots below the first scan
// get no value here.
void SATURN::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    const HeaderRecord& r = *m_header;
    // Starting from the header's maximum lets the search below only lower the minimum.
    TicMin = TicMax;
    if (!AllocateTic(static_cast<int>(r.lastScan))) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        Buffer.assign(kTicBlockBytes, 0);
        BufferSize = static_cast<int>(kTicBlockBytes);
        const std::size_t perBlock = kTicBlockBytes / kIndexEntryBytes;
        DataFile->seek(r.indexPosition);
        for (std::size_t k0 = 0; k0 < r.scanCount; k0 += perBlock) {
            // The last block is usually shorter: only the entries still due are read, so nothing
            // behind the index is touched.
            const std::size_t count = std::min<std::size_t>(perBlock, r.scanCount - k0);
            DataFile->read(Buffer.data(), count * kIndexEntryBytes);
            for (std::size_t i = 0; i < count; ++i) {
                const auto e = platform::ByteView(Buffer).sub(i * kIndexEntryBytes, kIndexEntryBytes);
                // With a first scan of 5, the third entry of the first block goes to slot 5 - 1 +
                // 0 + 2 = 6, which belongs to scan 7.
                const std::size_t entry = r.firstScan - 1 + k0 + i;   // scan first + k
                const double total = e.u32le(0);
                TicAbundance[entry] = total;
                TicMin = std::min(TicMin, total);
                // The stored time is divided by ten here, as ReadScanInfo does, so both give times
                // in the same unit.
                TicTime[entry] = e.u32le(4) / 10;
            }
        }
        // The header's start time replaces the first scan's index time. This must follow the loop,
        // which would otherwise overwrite it.
        TicTime[r.firstScan - 1] = r.startTime / 10;
        // The last scan has no entry to take a time from, so the header's end time stands in.
        TicTime[r.lastScan - 1] = r.endTime / 10;
        // This slot lies one past the last scan's, so TicTime needs at least lastScan + 1
        // elements.
        TicTime[r.lastScan] = r.endTime / 10;
        FirstScan = static_cast<int>(r.firstScan);
    });
    if (!ok) {
        // A curve read only in part is dropped whole, so that no half-filled arrays are left to
        // draw.
        TicAbundance.clear();
        TicTime.clear();
        return;
    }
    if (!m_totalsChecked) {
        // Set before the check runs, so a check that fails is not repeated, nor its report, on a
        // later call. A failed check leaves the curve in place.
        m_totalsChecked = true;
        Guarded("checking the scan index", [&] { CheckTotals(); });
    }
    // A damaged scan's total is none: it is drawn as 0.
    for (std::uint32_t scan = r.firstScan; scan < r.lastScan; ++scan) {
        // This pass runs on every call, unlike the check, because the totals have just been read
        // afresh from the file.
        if (!BadScan(static_cast<int>(scan))) continue;
        TicAbundance[scan - 1] = 0.0;
        TicMin = std::min(TicMin, 0.0);
    }
}

// Judges the totals of the index against the peaks: a scan's total cannot exceed its number of
// peaks times kLargestAbundance, so a scan with no peaks can only have a total of 0. Scans that
// break this are marked in m_badScans and reported together.
void SATURN::CheckTotals() {
    const HeaderRecord& r = *m_header;
    // Sized by the last scan number, since a scan is looked up by its number less one.
    m_badScans.assign(r.lastScan, false);
    std::vector<int> bad;
    std::uint64_t firstEntry = 0, firstPeaks = 0;
    std::uint32_t firstTotal = 0;
    const auto grow = [&](std::size_t bytes) { return GrowBuffer(bytes); };
    for (std::uint32_t scan = r.firstScan; scan < r.lastScan; ++scan) {
        ReadIndexEntry(scan);
        // Peaks outside the file are said when the scan is read; its total is not judged here.
        if (m_entry.dataPosition >= DataFile->size()) continue;
        const auto counted = CountPeaks(*DataFile, Buffer, grow, m_entry.dataPosition, r.peakOffset);
        if (!counted && ErrorFlag) return;   // no room for its peaks, said by GrowBuffer
        // Passes over scans whose peaks could not be counted as well as those with a possible
        // total. The product is formed in double, so a large peak count cannot wrap it.
        if (!counted || m_entry.totalIntensity <= static_cast<double>(counted->peaks) * kLargestAbundance) continue;
        // The single report quotes the offset, total and peak count of the first bad scan; the
        // others appear only in the list.
        if (bad.empty()) {
            firstEntry = r.indexPosition + std::uint64_t{scan - r.firstScan} * kIndexEntryBytes;
            firstTotal = m_entry.totalIntensity;
            firstPeaks = counted->peaks;
        }
        bad.push_back(static_cast<int>(scan));
        m_badScans[scan - 1] = true;
    }
    // The walk leaves m_entry on another scan, so ReadSpectrum must deliver nothing until
    // ReadScanInfo has chosen one again.
    m_entry.positioned = false;
    if (!bad.empty())
        ReportReadError("reading the scan index", firstEntry,
                        ImpossibleTotalsText(bad, std::to_string(firstTotal), firstPeaks, "peak"));
}

// Loads one index entry into m_entry without touching its positioned flag, which is left to the
// callers. The scan must lie from firstScan to lastScan - 1: below that the unsigned subtraction
// wraps, above it the bytes are not index entries.
void SATURN::ReadIndexEntry(std::uint32_t scan) {
    const HeaderRecord& r = *m_header;
    // Widening to 64 bits before multiplying keeps the offset from wrapping. With a first scan of
    // 5, scan 7 lies two entries past indexPosition.
    DataFile->seek(r.indexPosition + std::uint64_t{scan - r.firstScan} * kIndexEntryBytes);
    std::uint8_t eBytes[kIndexEntryBytes];
    const platform::ByteView e = platform::readRecord(*DataFile, eBytes);
    m_entry.totalIntensity = e.u32le(0);
    m_entry.retention = e.u32le(4);
    m_entry.dataPosition = e.u32le(8);
    m_entry.highMass = e.u16le(12);
    m_entry.lowMass = e.u16le(14);
}

// Chooses the scan that the next ReadSpectrum decodes. A scan without an index entry leaves the
// times, peak count and total at zero, but scanCount is still given.
void SATURN::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                          double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    const HeaderRecord& r = *m_header;
    scanCount = static_cast<int>(r.scanCount);
    // Holds the scan number here, which ReadSpectrum quotes in its error text.
    ScanRecordOffset = scan;
    m_entry.positioned = false;
    // Only scans first .. last-1 have an index entry.
    if (!DataFile || scan < 1 || static_cast<std::uint32_t>(scan) < r.firstScan ||
        static_cast<std::uint32_t>(scan) >= r.lastScan)
        return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        ReadIndexEntry(static_cast<std::uint32_t>(scan));
        SplitRetentionTime(m_entry.retention / 10, hundredths, seconds, minutes);
        TheSpectrumMassRange.Lower = m_entry.lowMass;
        TheSpectrumMassRange.Upper = m_entry.highMass;
        if (BadScan(scan)) return;   // said with the index: its time stands, nothing of its peaks
        // Set only once the entry has been read and the scan is not a bad one, so a failure before
        // this leaves ReadSpectrum with nothing to decode.
        m_entry.positioned = true;
        // This is the room a caller should provide, an upper bound; ReadSpectrum returns the
        // number of peaks found.
        peakCount = m_entry.peakSlots();
        totalIntensity = m_entry.totalIntensity;
    });
}

// Decodes the peaks of the scan chosen by ReadScanInfo into the caller's span. With no scan
// chosen, it returns a count and a maximum of zero.
void SATURN::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    m_largestAbundance = 0;
    int delivered = 0;
    if (DataFile && m_entry.positioned) {
        // A peak takes at most 6 bytes (2 mass + 4 abundance), plus the closing zero byte.
        const std::uint64_t q = std::min<std::uint64_t>(static_cast<std::uint64_t>(m_entry.peakSlots()), peaks.size());
        // A peak offset of 20 and room for 100 peaks ask for 20 + 600 + 1 = 621 bytes.
        const std::size_t want = m_header->peakOffset + 6 * q + 1;
        Guarded(platform::cformat("reading the peaks of scan %lld", static_cast<long long>(ScanRecordOffset)), [&] {
            if (!GrowBuffer(want)) return;
            DataFile->seek(m_entry.dataPosition);
            // Fewer bytes than wanted are no error by themselves: the request is a worst case, and
            // a scan near the end of the file may be complete in less.
            const std::size_t got = DataFile->readSome(std::span<std::uint8_t>(Buffer.data(), want));
            const std::span<const std::uint8_t> bytes(Buffer.data(), got);
            const auto end = DecodePeaks(bytes, m_header->peakOffset, q, [&](std::uint64_t mass, std::uint32_t abundance) {
                // The index relies on the limit q passed to DecodePeaks, which is never larger
                // than the span.
                MS_PEAK& p = peaks[static_cast<std::size_t>(delivered++)];
                p.Mass = static_cast<float>(mass);
                p.Abundance = abundance;
                p.Flags = kPeakAvailable;
                m_largestAbundance = std::max(m_largestAbundance, abundance);
                return true;
            });
            // Room for every peak the scan may hold was asked for: running out means the file ended.
            if (end == DecodeEnd::RanOut && got < want)
                throw CorruptFile(DataFile->size(), "the file ends inside the scan's peaks");
        });
        // Peaks stored before a failure are not withdrawn: the maximum and the count below cover
        // what was decoded up to then.
        maxAbundance = m_largestAbundance;
    }
    peakCount = delivered;
}

// Adds, for the scans asked for, the abundance inside the mass window to out, where scan s has
// slot s - 1. The request is first clipped to the scans that have an index entry and a slot.
void SATURN::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    // A scan said damaged leaves the run's other scans readable: only a header that was never read
    // whole (no scans counted) stops the walk.
    if (!DataFile) return;
    const HeaderRecord& r = *m_header;
    MassWindowHigh = highMass;
    MassWindowLow = lowMass;
    // The index has no entry for scan last, nor for scans below first.
    const std::int64_t from = std::max<std::int64_t>({firstScan, 1, r.firstScan});
    // For a run from scan 5 to 20, a request for 1 to 30 with 30 slots is clipped to 5 to 19: the
    // bounds are 29, 19 and 30.
    const std::int64_t to = std::min<std::int64_t>({static_cast<std::int64_t>(lastScan) - 1,
                                                    std::int64_t{r.firstScan} + r.scanCount - 1,
                                                    static_cast<std::int64_t>(out.size())});
    // Also covers a span with no slots and a run with an empty index.
    if (from > to) return;
    Guarded(platform::cformat("reading the ion chromatogram at scan %lld", static_cast<long long>(from)), [&] {
        for (std::int64_t s = from; s <= to; ++s) {
            if (BadScan(static_cast<int>(s))) continue;   // said with the index
            ReadIndexEntry(static_cast<std::uint32_t>(s));
            const auto sum = WindowSum(*DataFile, Buffer, [&](std::size_t bytes) { return GrowBuffer(bytes); },
                                       m_entry.dataPosition, r.peakOffset, std::max<std::size_t>(Buffer.size(), 4096),
                                       lowMass, highMass, s);
            // A scan without a sum ends the walk; the values added for earlier scans stay.
            if (!sum) return;
            // The sum is added, not assigned, so the caller must zero the span first, and several
            // windows can be gathered in one.
            out[static_cast<std::size_t>(s) - 1] += *sum;
        }
    });
    m_entry.positioned = false;   // the walk moved away from the scan ReadScanInfo chose
}

// Returns the log as UTF-8 lines, up to and including the closing line. If reading fails midway,
// the lines gathered so far are returned.
std::vector<std::string> SATURN::LogLines() {
    std::vector<std::string> lines;
    // Position 0 is the header itself: such a file has no log.
    if (!DataFile || m_header->logPosition == 0 || m_header->logPosition >= DataFile->size()) return lines;
    Guarded("reading the acquisition log", [&] {
        DataFile->seek(m_header->logPosition);
        std::uint8_t chunk[4096];
        bool ended = false;
        // A line may run across two chunks, so the assembler outlives the loop and joins the
        // pieces.
        platform::LineAssembler log;
        const auto take = [&](std::string_view line) {
            // A chunk can hold text after the closing line; lines from there on are ignored.
            if (ended) return;
            lines.push_back(platform::cp1252ToUtf8(line));
            ended = line.find(">>End SATURN") != std::string_view::npos || line.find(">>End ITS") != std::string_view::npos;
        };
        while (!ended) {
            const std::size_t got = DataFile->readSome(chunk);
            if (got == 0) break;
            log.add({reinterpret_cast<const char*>(chunk), got}, take);
        }
        // Without a closing line, the end of the file ends the log, and an unfinished last line is
        // still delivered.
        if (!ended) log.finish(take);
    });
    return lines;
}

void SATURN::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    const HeaderRecord& r = *m_header;
    const platform::Size digits = dc.textExtent("1000");
    const int x = digits.cx;
    // A line height of at least 1 keeps the rows apart even when the canvas measures text as zero
    // high.
    const int h = std::max(1, digits.cy);
    std::error_code ec;
    // This overload does not throw when the folder cannot be found out; it gives an empty path and
    // the file name is still printed.
    const std::string folder = std::filesystem::current_path(ec).string();
    dc.textOut({x, 1}, "File  : " + folder + "\\" + FullPath.str());
    dc.textOut({x, h}, "Title : " + RunTitle.str());
    // miscInfo is held as the file's own bytes, so it is converted wherever it is shown, here and
    // in ListHeader.
    dc.textOut({x, 2 * h}, "Misc Info : " + platform::cp1252ToUtf8(r.miscInfo));
    dc.textOut({x, 3 * h}, "Date Run   : " + dec(r.dateField1) + "/" + dec(r.dateField2) + "/" + dec(r.year) +
                               "     Time Run  : " + dec(r.hours) + ":" + dec(r.minutes) + ":" + dec(r.seconds));
}

void SATURN::ListHeader(std::vector<std::string>& list) {
    const HeaderRecord& r = *m_header;
    list.push_back("******ITS40 Header Information*********");
    list.push_back("Run File   : " + FullPath.str());
    list.push_back("Run Name   : " + RunTitle.str());
    list.push_back("Operator   : " + Operator.str());
    list.push_back("Method     : " + MethodFile.str());
    list.push_back("Misc Info  : " + platform::cp1252ToUtf8(r.miscInfo));
    list.push_back("No Scans   : " + NoScans.str());
    list.push_back("Date Run   : " + dec(r.dateField1) + "/" + dec(r.dateField2) + "/" + dec(r.year));
    list.push_back("Time Run   : " + dec(r.hours) + ":" + dec(r.minutes) + ":" + dec(r.seconds) + "." +
                   dec(r.hundredths));
    list.push_back("   ");
    list.push_back("*******LOGFILE :******* ");
    // The log is read from the file again on each call. The returned vector lives until the loop
    // ends, so its lines can be moved out instead of copied.
    for (auto& line : LogLines()) list.push_back(std::move(line));
}
