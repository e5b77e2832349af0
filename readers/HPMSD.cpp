/*
 * Reads a big-endian ChemStation MSD run: header first, then the chromatogram, single scans and
 * mass-window sums. The constructor runs ReadHeader, which fixes the directory position and scan
 * count and, for a file cut short, rebuilds a list of scans by walking their records. ReadTic
 * fills the time and abundance arrays and has CheckTotals mark impossible totals. ReadScanInfo
 * must choose a scan before ReadSpectrum delivers its peaks; the two share m_scan and
 * ScanRecordOffset. Positions are stored as 16-bit word numbers counted from 1, so word w starts
 * at byte 2w - 2.
 */
#include "readers/HPMSD.h"

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

namespace {

// Leading blanks and control characters (codes up to 32), at most 17 of them.
std::string skipLeadingControls(const std::string& text) {
    // The cast keeps bytes of 128 and up from counting as controls where char is signed. The
    // 17-character limit means a longer run of blanks is removed only in part.
    std::size_t i = 0;
    while (i < text.size() && i < 17 && static_cast<unsigned char>(text[i]) <= 32) ++i;
    return text.substr(i);
}

// The name of the folder that holds the file ("run.D" of ".../run.D/data.ms"); the path itself
// when it names no folder.
std::string folderName(std::string_view path) {
    const std::string parent = platform::parentPath(path);
    return parent.empty() ? std::string(path) : platform::lastComponent(parent);
}

// Scans per second with 3 significant digits, or "" when the run has no length or the text
// would not fit its 5 characters.
std::string scanRateText(std::uint32_t scans, std::uint32_t startMs, std::uint32_t endMs) {
    // Both times become double before the subtraction, since unsigned values would wrap when the
    // end lies before the start. For 1000 scans from 60,000 to 660,000 ms this gives 10 minutes
    // and a rate of 1000 / 10 / 60, about 1.67.
    const double minutes = (static_cast<double>(endMs) - static_cast<double>(startMs)) / 60000.0;
    if (!(minutes > 0.0)) return {};
    const double rate = scans / minutes / 60.0;
    std::string text = platform::gcvt(rate, 3);
    // Rounding to a whole number shortens a long text at the cost of precision: a rate below 0.5
    // becomes "0".
    if (text.size() > 5) text = platform::cformat("%.0f", rate);
    return text.size() > 5 ? std::string() : text;
}

}  // namespace

KESTRUM_READER_CREATOR(HPMSD)

std::string HPMSD::CountedText(std::span<const std::uint8_t> header, std::size_t offset) {
    if (offset >= header.size()) return {};
    // The length byte itself is left out, so a text at offset 228 of the 298-byte header has at
    // most 69 characters, whatever its length byte claims. A length byte in the last position
    // gives an empty text.
    const std::size_t available = header.size() - offset - 1;
    const std::size_t length = std::min<std::size_t>(header[offset], available);
    const auto* first = reinterpret_cast<const char*>(header.data() + offset + 1);
    const std::string_view text(first, length);
    // Without a NUL, find returns npos and substr keeps the whole text.
    return std::string(text.substr(0, text.find('\0')));
}

// Both records must exist before ReadHeader fills them, so they are made in the initializer list.
// Inside a constructor the virtual call reaches this class's ReadHeader, not an override further
// down. Its result is dropped here.
HPMSD::HPMSD(std::string path)
    : MS_FILE(std::move(path)), m_header(std::make_unique<RunHeaderRecord>()),
      m_scan(std::make_unique<ScanRecord>()) {
    if (OpenDataFile()) ReadHeader();
}

HPMSD::~HPMSD() = default;

// Returns 1 when there is no file, the guarded read fails or the signature does not match, and
// otherwise ErrorFlag. The display fields are set last, after the directory check, so a header
// that fails it does not reach them.
int HPMSD::ReadHeader() {
    if (!DataFile) return 1;
    std::size_t got = 0;
    const bool ok = Guarded("reading the run header", [&] {
        DataFile->seek(0);
        if (!GrowBuffer(kHeaderBytes)) return;
        got = DataFile->readSome(std::span<std::uint8_t>(Buffer.data(), kHeaderBytes));
        // Byte 1 is the first character of the counted text at offset 0, so the signature is a
        // text that starts with '2'. Leaving without a throw lets the code after the guard name
        // the file as foreign, while a matching file that is too short is reported as a short
        // read.
        if (got < 2 || Buffer[1] != '2') return;   // judged below
        if (got < kHeaderBytes) throw platform::ShortRead(got, kHeaderBytes - got, DisplayName());

        const auto h = platform::ByteView(Buffer).sub(0, kHeaderBytes);
        RunHeaderRecord& r = *m_header;
        r.fileNumber = CountedText(h.bytes(), 0);
        r.fileType = CountedText(h.bytes(), 4);
        r.sampleName = skipLeadingControls(CountedText(h.bytes(), 24));
        r.miscInfo = skipLeadingControls(CountedText(h.bytes(), 86));
        r.operatorName = CountedText(h.bytes(), 148);
        r.date = CountedText(h.bytes(), 178);   // shown as stored: "17 Dec 19" is 2019, not a blanked tens digit
        r.instrument = CountedText(h.bytes(), 208);
        r.inlet = CountedText(h.bytes(), 218);
        r.methodFile = CountedText(h.bytes(), 228);
        while (!r.methodFile.empty() && r.methodFile.back() == ' ') r.methodFile.pop_back();
        r.value248 = h.u32be(248);
        r.vialNumber = h[255];
        r.directoryWord = h.u32be(260);
        r.value264 = h.u32be(264);
        r.scanCount = h.u32be(278);
        r.startMs = h.u32be(282);
        r.endMs = h.u32be(286);
        r.maxTic = static_cast<std::int32_t>(h.u32be(290));
        r.minTic = static_cast<std::int32_t>(h.u32be(294));

        // The directory must lie inside the file with room for every scan it claims, unless the
        // file was cut in or before it: then the scans are read from the records it holds.
        if (r.directoryWord == 0) throw CorruptFile(260, "the scan directory position is 0");
        // DirectoryPosition reads r.directoryWord through m_header, so that field must be stored
        // by now. The zero test comes first because 2 x 0 - 2 would wrap to a huge unsigned
        // position. Word 150 gives byte 298, the first one after the header.
        const std::uint64_t directory = DirectoryPosition();
        const std::uint64_t size = DataFile->size();
        // A repeated ReadHeader must not inherit the cut state and found scans of an earlier call.
        m_cut = false;
        m_held.clear();
        // The first test keeps the unsigned subtraction from wrapping. With the directory at byte
        // 9,700 of a 10,000-byte file there is room for 300 / 12 = 25 entries, so a header that
        // claims 26 scans goes to the search for records.
        if (directory > size || (size - directory) / kDirectoryEntryBytes < r.scanCount) {
            if (!FindRecordsBeforeTheCut())
                throw CorruptFile(278, platform::cformat("a directory of %u scans at byte %s does not fit in the file "
                                                         "of %s bytes%s",
                                                         r.scanCount, FormatByteOffset(directory).c_str(),
                                                         FormatByteOffset(size).c_str(),
                                                         directory >= size && m_held.empty()
                                                             ? ", which holds no whole scan record"
                                                             : ""));
            // From here ScansHeld, RecordWord, SeekScan and ReadTic work from m_held. The flag
            // must be set before NoScans is filled below, which shows the number of scans held.
            m_cut = true;
        }

        SetHeaderText(RunTitle, r.sampleName);
        SetHeaderText(MiscInfo, r.miscInfo);
        SetHeaderText(Operator, r.operatorName);
        SetHeaderText(DateInjected, r.date);
        SetHeaderText(Instrument, r.instrument);
        SetHeaderText(Inlet, r.inlet);
        SetHeaderText(MethodFile, r.methodFile);
        NoScans = std::to_string(ScansHeld());
        StartTime = platform::gcvt(r.endMs / 60000.0, 6);
        EndTime.clear();
        // Uses the header's full scan count, even for a cut file, because it is divided by the
        // header's own start and end times.
        ScanRate = scanRateText(r.scanCount, r.startMs, r.endMs);
        TicMax = r.maxTic;
        TicMin = r.minTic;
        SetUtf8HeaderText(RunFileName, platform::displayName(folderName(Path())));
    });
    if (!ok) return 1;
    if (got < 2 || Buffer[1] != '2') {
        Fail("Not HP file", "File error");
        return 1;
    }
    return ErrorFlag;
}

// Walks the records by their own lengths, starting from scan 1, and stops at the first one that
// does not hold together. It leaves m_held, m_wholeEntries and m_cutAt for the readers and
// ReportCut, and moves the file position.
bool HPMSD::FindRecordsBeforeTheCut() {
    const RunHeaderRecord& r = *m_header;
    const std::uint64_t size = DataFile->size();
    const std::uint64_t directory = DirectoryPosition();
    m_held.clear();
    // Only complete entries count: 260 bytes past the directory's start hold 21 of them, and the
    // remaining 8 bytes are ignored. The header's scan count is the upper limit.
    m_wholeEntries = directory < size ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                            (size - directory) / kDirectoryEntryBytes, r.scanCount))
                                      : 0;
    // Scan 1's record: as its directory entry gives it when the file holds that, else as the header
    // keeps it. Records follow one another up to the directory.
    std::uint64_t word = r.value264;
    if (m_wholeEntries > 0) {
        DataFile->seek(directory);
        word = DataFile->u32be();
    }
    // Word 0 names no record, and doubling it and taking 2 away would wrap.
    if (word == 0) return false;
    // Records may run neither past the end of the file nor into the directory.
    const std::uint64_t end = std::min(size, directory);
    std::uint64_t at = 2 * word - 2;
    std::uint32_t lastMs = 0;
    m_cutAt = at;
    // Testing at <= end before end - at keeps the unsigned difference from wrapping, and the lower
    // limit keeps a record from starting inside the run header.
    while (m_held.size() < r.scanCount && at >= kHeaderBytes && at <= end && end - at >= kScanHeaderBytes) {
        DataFile->seek(at);
        // The length is stored in words. Two length bytes, four of time and six skipped lead to
        // the peak count at offset 12. A record with 10 peaks needs at least 18 + 40 = 58 bytes,
        // or 29 words. Refusing lengths under 18 also ensures that the walk moves forward.
        const std::uint64_t bytes = 2ull * DataFile->u16be();
        const std::uint32_t ms = DataFile->u32be();
        DataFile->skip(6);
        const std::uint16_t peaks = DataFile->u16be();
        // A record holds its header and every peak it counts, lies whole before the end, and comes
        // no earlier in the run than the one before it: past the cut (or damage) there is none.
        if (bytes < kScanHeaderBytes || std::size_t{peaks} * kPeakBytes > bytes - kScanHeaderBytes || bytes > end - at ||
            ms < lastMs)
            break;
        // Turns the byte position back into a word number: byte 298 gives 298 / 2 + 1 = 150. The
        // division is exact because the start and each length are even.
        HeldScan held{static_cast<std::uint32_t>(at / 2 + 1), ms, 0.0};
        // Before the push, m_held.size() is this scan's 0-based index, so it picks the matching
        // directory entry, whose total lies 8 bytes in. Moving the file here is harmless, as each
        // pass seeks to its own record.
        if (m_held.size() < m_wholeEntries) {
            DataFile->seek(directory + m_held.size() * kDirectoryEntryBytes + 8);
            held.total = static_cast<std::int32_t>(DataFile->u32be());
        } else {
            // Its total was in the directory the file lost: the sum of its peaks stands for it.
            DataFile->seek(at + kScanHeaderBytes);
            for (std::size_t i = 0; i < peaks; ++i) {
                DataFile->skip(2);
                held.total += DecodeAbundance(DataFile->u16be());
            }
        }
        m_held.push_back(held);
        lastMs = ms;
        at += bytes;
        // Stays at the end of the last accepted record, which is where the first lost one would
        // begin.
        m_cutAt = at;
    }
    if (m_held.empty()) return false;
    // A directory the file holds in part was cut inside: every record comes whole before it, the last
    // ending where it begins. Otherwise its scan count or place is damaged, not cut.
    return directory >= size || (m_held.size() == r.scanCount && at == directory);
}

// Takes s below ScansHeld(). For an uncut file it moves the file position, so a caller has to seek
// again before reading anything else.
std::uint32_t HPMSD::RecordWord(std::size_t s) {
    if (m_cut) return m_held[s].word;
    DataFile->seek(DirectoryPosition() + s * kDirectoryEntryBytes);
    return DataFile->u32be();
}

// Tells two cases apart. When some entries are whole, FindRecordsBeforeTheCut has required all
// records to be present, so only totals were lost: with 7 entries of 10, scans 8 to 10 use peak
// sums. When none is whole, scans may be missing too. A cut file has fewer whole entries than
// scans, so the range named is never empty.
void HPMSD::ReportCut() {
    const std::size_t n = m_header->scanCount;
    const std::size_t held = m_held.size();
    // "scans 3 to 5", or "scan 3" alone.
    const auto scans = [](std::size_t first, std::size_t last) {
        return first == last ? platform::cformat("scan %zu", first) : platform::cformat("scans %zu to %zu", first, last);
    };
    std::string reason;
    std::uint64_t at = DataFile->size();
    if (m_wholeEntries > 0) {
        reason = platform::cformat("the file ends inside it, after the entry of scan %zu: the total%s of %s %s the "
                                   "sum%s of %s peaks",
                                   m_wholeEntries, n - m_wholeEntries == 1 ? "" : "s",
                                   scans(m_wholeEntries + 1, n).c_str(), n - m_wholeEntries == 1 ? "is" : "are",
                                   n - m_wholeEntries == 1 ? "" : "s", n - m_wholeEntries == 1 ? "its" : "their");
    } else {
        reason = platform::cformat("the file ends before it (byte %s); %s %s read from %s record%s, %s total%s the "
                                   "sum%s of %s peaks",
                                   FormatByteOffset(DirectoryPosition()).c_str(), scans(1, held).c_str(),
                                   held == 1 ? "is" : "are", held == 1 ? "its" : "their", held == 1 ? "" : "s",
                                   held == 1 ? "its" : "their", held == 1 ? "" : "s", held == 1 ? "" : "s",
                                   held == 1 ? "its" : "their");
        if (held < n) {
            reason += platform::cformat(", and %s %s lost", scans(held + 1, n).c_str(), n - held == 1 ? "is" : "are");
            // Lost scans move the reported position from the end of the file to the start of the
            // first missing record.
            at = m_cutAt;
        }
    }
    ReportReadError("reading the scan directory", at, reason);
}

// Fills TicTime and TicAbundance, with scan s at index s - 1, and then lets CheckTotals judge the
// totals. A cut file needs no directory read, since its times and totals were gathered with the
// header.
void HPMSD::ReadTic() {
    if (!DataFile) return;
    TicMax = 0;   // TicMin keeps the header's value as its starting point
    const int n = static_cast<int>(ScansHeld());
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    if (m_cut) {
        for (std::size_t s = 0; s < m_held.size(); ++s) {
            TicTime[s] = m_held[s].retentionMs;
            TicAbundance[s] = m_held[s].total;
            TicMin = std::min(TicMin, m_held[s].total);
            TicMax = std::max(TicMax, m_held[s].total);
        }
        ReportCut();
        Guarded("checking the scan directory", [&] { CheckTotals(); });
        return;
    }
    const bool ok = Guarded("reading the scan directory", [&] {
        Buffer.assign(kTicBlockBytes, 0);
        BufferSize = static_cast<int>(kTicBlockBytes);
        // 24,576 / 12 is exactly 2048, so no entry straddles two blocks. A run of 5000 scans is
        // read as 2048, 2048 and 904 entries.
        const std::size_t perBlock = kTicBlockBytes / kDirectoryEntryBytes;
        for (std::size_t first = 0; first < static_cast<std::size_t>(n); first += perBlock) {
            const std::size_t count = std::min(perBlock, static_cast<std::size_t>(n) - first);
            DataFile->seek(DirectoryPosition() + first * kDirectoryEntryBytes);
            DataFile->read(Buffer.data(), count * kDirectoryEntryBytes);
            for (std::size_t i = 0; i < count; ++i) {
                const auto e = platform::ByteView(Buffer).sub(i * kDirectoryEntryBytes, kDirectoryEntryBytes);
                // Read as signed, so that 0xFFFFFFFF becomes -1 and CheckTotals can refuse it,
                // where an unsigned reading would give a huge positive total.
                const double total = static_cast<std::int32_t>(e.u32be(8));
                TicTime[first + i] = e.u32be(4);
                TicAbundance[first + i] = total;
                TicMin = std::min(TicMin, total);
                TicMax = std::max(TicMax, total);
            }
        }
    });
    if (!ok) {
        // A TIC read halfway must not be drawn as if it were whole.
        TicAbundance.clear();
        // Returning here also keeps CheckTotals from indexing the emptied arrays.
        TicTime.clear();
        return;
    }
    Guarded("checking the scan directory", [&] { CheckTotals(); });
}

// Needs TicAbundance filled for all ScansHeld() scans. It compares each total with the peak count
// in the scan's own record, so it seeks through the file and leaves the position changed.
void HPMSD::CheckTotals() {
    const std::size_t n = ScansHeld();
    m_badScans.assign(n, false);
    std::vector<int> bad;
    std::uint64_t firstEntry = 0;
    double firstTotal = 0;
    unsigned firstPeaks = 0;
    const std::uint64_t size = DataFile->size();
    for (std::size_t s = 0; s < n; ++s) {
        const double total = TicAbundance[s];
        // A record outside the file is said when the scan is read; its total is judged by the sign alone.
        unsigned peaks = 0;
        bool known = false;
        const std::uint64_t record = 2ull * RecordWord(s);
        // The record starts at byte record - 2, and word 0 fails the first test before that can
        // wrap. The peak count is then read 12 bytes into the record.
        if (record >= 2 && record - 2 + kScanHeaderBytes <= size) {
            DataFile->seek(record - 2 + 12);
            peaks = DataFile->u16be();
            known = true;
        }
        // Abundances are counts, each at most 16,383 x 8^3: a total below 0, or above what the
        // scan's peaks can sum to, is no scan's, and its record cannot be trusted.
        const double largest = static_cast<double>(peaks) * DecodeAbundance(0xFFFF);
        // The largest packed abundance is 16,383 x 512 = 8,388,096, so 100 peaks allow a total up
        // to 838,809,600. A scan without peaks may only have a total of 0.
        if (total >= 0 && (!known || total <= largest)) continue;
        if (bad.empty()) {
            firstEntry = DirectoryPosition() + s * kDirectoryEntryBytes + 8;
            firstTotal = total;
            firstPeaks = peaks;
        }
        // The list for the message counts scans from 1, while m_badScans is indexed from 0.
        bad.push_back(static_cast<int>(s) + 1);
        m_badScans[s] = true;
    }
    if (bad.empty()) return;
    // A damaged scan's total is none: it is drawn as 0, and the range is that of the others.
    TicMin = m_header->minTic;
    TicMax = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (m_badScans[s]) TicAbundance[s] = 0.0;
        TicMin = std::min(TicMin, TicAbundance[s]);
        TicMax = std::max(TicMax, TicAbundance[s]);
    }
    ReportReadError("reading the scan directory", firstEntry,
                    ImpossibleTotalsText(bad, platform::cformat("%.0f", firstTotal), firstPeaks, "peak"));
}

// Leaves the file at the first peak and does not touch totalIntensity, which SeekScan has set. The
// fields are stored before the check, so m_scan holds the refused values after a throw. Testing
// for at least 9 words first keeps the subtraction of 18 from wrapping.
void HPMSD::ReadScanHeader() {
    std::uint8_t hBytes[kScanHeaderBytes];
    const std::uint64_t at = DataFile->position();
    const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
    ScanRecord& s = *m_scan;
    s.recordWords = h.u16be(0);
    s.retentionMs = h.u32be(2);
    s.spare[0] = h.u16be(6);
    s.spare[1] = h.u16be(8);
    s.spare[2] = h.u16be(10);
    s.peakCount = h.u16be(12);
    s.basePeakMass = h.u16be(14);
    s.lastPacked = h.u16be(16);
    s.lastDecoded = DecodeAbundance(s.lastPacked);
    // The record (header included) must hold its own header and every peak it counts.
    if (s.recordWords < kScanHeaderBytes / 2 ||
        std::size_t{s.peakCount} * kPeakBytes > 2u * s.recordWords - kScanHeaderBytes)
        throw CorruptFile(at, platform::cformat("a scan record of %u words cannot hold %u peaks",
                                                unsigned{s.recordWords}, unsigned{s.peakCount}));
}

void HPMSD::SeekScan(int scan, float high, float low) {
    // The window is scaled once to the stored unit, so masses can be compared without dividing
    // each one: 100.5 becomes 2010.
    MassWindowHigh = high * 20.0f;
    MassWindowLow = low * 20.0f;
    if (m_cut) {
        // Found whole when the file was opened.
        const HeldScan& held = m_held[static_cast<std::size_t>(scan) - 1];
        // Converting a negative or too large double to an unsigned integer is undefined, and both
        // can occur: an entry's total is signed, and a sum of peaks can pass 32 bits.
        m_scan->totalIntensity = static_cast<std::uint32_t>(std::clamp(held.total, 0.0, 4294967295.0));
        ScanRecordOffset = held.word;
        DataFile->seek(2ull * held.word - 2);
        return;
    }
    // Scans count from 1, so scan 3 has its entry 24 bytes into the directory. The arithmetic is
    // done in 64 bits.
    const std::uint64_t entry = DirectoryPosition() + (static_cast<std::uint64_t>(scan) - 1) * kDirectoryEntryBytes;
    DataFile->seek(entry);
    const std::uint32_t recordWord = DataFile->u32be();
    // Passes over the entry's retention time; ReadScanHeader takes the time from the record
    // itself.
    DataFile->skip(4);
    m_scan->totalIntensity = DataFile->u32be();
    // Holds a word number, not a byte offset, so ReadSpectrum doubles it.
    ScanRecordOffset = recordWord;
    const std::uint64_t record = 2ull * recordWord;
    if (recordWord == 0 || record - 2 + kScanHeaderBytes > DataFile->size())
        throw CorruptFile(entry, platform::cformat("scan %d's record lies outside the file", scan));
    DataFile->seek(record - 2);
}

// Outputs are cleared first, so a refused or failed scan reports zeros, but scanCount is filled
// even when the scan number is out of range.
void HPMSD::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                         double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = static_cast<int>(ScansHeld());
    TheSpectrumMassRange.Lower = 10.0f;
    m_scan->positioned = false;
    if (!DataFile || scan < 1 || static_cast<std::uint32_t>(scan) > ScansHeld()) return;
    if (BadScan(scan)) {
        // Said with the directory: nothing of its record is offered, but it keeps the time the
        // chromatogram draws it at.
        if (static_cast<std::size_t>(scan) <= TicTime.size())
            SplitRetentionTime(TicTime[scan - 1], hundredths, seconds, minutes);
        return;
    }
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        // No mass window is needed here; the zeros overwrite the stored one, and
        // ReadIonChromatogram sets its own before use.
        SeekScan(scan, 0.0f, 0.0f);
        ReadScanHeader();
        // Reached only when the seek and the header check both succeeded. Otherwise ReadSpectrum
        // finds the flag false and delivers no peaks.
        m_scan->positioned = true;
        SplitRetentionTime(m_scan->retentionMs, hundredths, seconds, minutes);
        peakCount = m_scan->peakCount;
        totalIntensity = m_scan->totalIntensity;
    });
}

void HPMSD::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_scan->positioned) {
        // Peaks beyond the caller's span are dropped, and peakCount then reports the number
        // delivered, not the number stored.
        const std::size_t count = std::min<std::size_t>(m_scan->peakCount, peaks.size());
        Guarded(platform::cformat("reading the peaks of the scan at word %lld", static_cast<long long>(ScanRecordOffset)), [&] {
            if (!GrowBuffer(count * kPeakBytes + 10)) return;
            // Equals 2 x word - 2 plus the 18-byte scan header: word 150 gives byte 316, the first
            // peak of a record at 298.
            DataFile->seek(2ull * static_cast<std::uint64_t>(ScanRecordOffset) + 16);
            DataFile->read(Buffer.data(), count * kPeakBytes);
            for (std::size_t i = 0; i < count; ++i) {
                const auto p = platform::ByteView(Buffer).sub(i * kPeakBytes, kPeakBytes);
                MS_PEAK& peak = peaks[i];
                peak.Mass = static_cast<float>(p.u16be(0) / 20.0);
                // For example 0x4064 has exponent 1 and mantissa 100, which decodes to 800.
                peak.Abundance = DecodeAbundance(p.u16be(2));
                peak.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, peak.Abundance);
            }
            // Set only after the whole loop, so a failed read counts as no peaks and the maximum
            // goes back to 0 below.
            delivered = static_cast<int>(count);
        });
    }
    if (delivered > 0) {
        // Peaks are stored by descending mass, so the first gives the upper end and the last
        // delivered one the lower.
        TheSpectrumMassRange.Upper = peaks[0].Mass;
        TheSpectrumMassRange.Lower = peaks[static_cast<std::size_t>(delivered) - 1].Mass;
    } else {
        TheSpectrumMassRange.Upper = 10.0f;
        maxAbundance = 0.0;
    }
    peakCount = delivered;
}

// Writes the sum for scan s to out[s - 1] and leaves entries outside the range as they were. Both
// ends of the mass window are included.
void HPMSD::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, ScansHeld(), out.size());
    if (first > last) return;
    int scan = first;
    // The walk passes over other scans; the one ReadScanInfo chose stays current for ReadSpectrum.
    const ScanRecord chosen = *m_scan;
    const std::int64_t chosenOffset = ScanRecordOffset;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", first), [&] {
        // Only the first scan is looked up. The loop then reads record after record, which relies
        // on them lying one behind another in scan order.
        SeekScan(first, highMass, lowMass);
        for (; scan <= last; ++scan) {
            double& sum = out[static_cast<std::size_t>(scan) - 1];
            // Cleared before reading, so a scan whose record fails leaves 0 and not an old value.
            sum = 0.0;
            ReadScanHeader();
            // Covers everything after the header, not just the counted peaks, so that the file
            // ends up at the next record: 29 words leave 40 bytes. ReadScanHeader has already
            // refused lengths that would make this wrap.
            const std::size_t rest = 2u * m_scan->recordWords - kScanHeaderBytes;
            if (!GrowBuffer(rest + 10)) return;
            DataFile->read(Buffer.data(), rest);
            // The test comes after the read because the file must still move past a bad scan's
            // record.
            if (BadScan(scan)) continue;   // said with the directory
            for (std::size_t i = 0; i < m_scan->peakCount; ++i) {
                const auto p = platform::ByteView(Buffer).sub(i * kPeakBytes, kPeakBytes);
                const float mass = p.u16be(0);
                if (mass > MassWindowHigh) continue;
                if (mass < MassWindowLow) break;   // stored in descending order
                sum += DecodeAbundance(p.u16be(2));
            }
        }
    });
    *m_scan = chosen;
    ScanRecordOffset = chosenOffset;
}

void HPMSD::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    // A text height of 0 would print all lines on top of one another.
    const int height = std::max(1, dc.textExtent("Ag").cy);
    const std::string lines[] = {
        "File        :  " + FullPath.str(),
        "Title       :  " + RunTitle.str(),
        "Misc Info   :  " + MiscInfo.str(),
        "Date        :  " + DateInjected.str(),
        "Method File :  " + MethodFile.str(),
    };
    int y = 0;
    for (const auto& line : lines) {
        dc.textOut({20, y}, line);
        y += height;
    }
}

void HPMSD::ListHeader(std::vector<std::string>& list) {
    const RunHeaderRecord& r = *m_header;
    ListHeaderTexts(list, "*** HP Chemstation Header Information ****");
    // Shows the count the header claims, which for a cut file is not the number of scans held that
    // NoScans shows.
    list.push_back("No Scans      : " + std::to_string(r.scanCount));
    list.push_back("Start Time    : " + platform::gcvt(r.startMs / 60000.0, 4) + " min");
    list.push_back("End Time      : " + platform::gcvt(r.endMs / 60000.0, 6) + " min");
    list.push_back("Scan Rate (hz): " + ScanRate.str());
    list.push_back("Vial Number   : " + std::to_string(r.vialNumber));
}
