/*
 * Reads a run whose scans are reached through two tables in the file, one of record positions and
 * one of total intensities. The constructor checks the first two bytes and calls ReadHeader, which
 * finds the tables and the scan count. ReadTic loads the tables and visits each record for its
 * time; the calls for single scans load them through RequireTables if need be. ReadRecordHeader is
 * the shared way into a scan and leaves the file at its first peak. ReadScanInfo must come before
 * ReadSpectrum, since it picks the scan, and a chromatogram read drops that choice.
 */
#include "readers/SHIMADZU.h"

#include <algorithm>

#include "platform/Paths.h"
#include "readers/ABIVoyager.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

namespace {

// Hundredths of a second to milliseconds, kept within 32 bits.
std::uint32_t hundredthsToMs(std::uint32_t t) {
    // Widened before the multiplication, as a 32-bit product would wrap: 429496729 still gives
    // 4294967290, while 429496730 is held at UINT32_MAX.
    const std::uint64_t ms = std::uint64_t{t} * 10u;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

}  // namespace

KESTRUM_READER_CREATOR(SHIMADZU)

SHIMADZU::SHIMADZU(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    bool shimadzu = false;
    Guarded("reading the first bytes", [&] {
        std::uint8_t b[2] = {0, 0};
        shimadzu = DataFile->readSome(b) == 2 && (b[0] == 'O' || b[1] == 'B');
    });
    // An error already recorded must not be overwritten by the message about the wrong format
    // below.
    if (ErrorFlag) return;
    if (!shimadzu) {
        Fail("Not Shimadzu file", "File error");
        return;
    }
    ReadHeader();
    m_width = 0;
}

SHIMADZU::~SHIMADZU() = default;

int SHIMADZU::ReadHeader() {
    if (!DataFile) return 1;
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        DataFile->seek(0);
        const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
        // Entries stand 12 bytes apart and two words of each are read. Entry 3, the one the tables
        // hang on, has its position at byte 68 and its value at byte 72.
        for (int i = 0; i < 5; ++i) {
            m_sections[i].position = h.u32le(32 + 12 * i);
            m_sections[i].value = h.u32le(36 + 12 * i);
        }
        const auto n = static_cast<std::int32_t>(h.u32le(482));
        // Both tables (a position and a total a scan) must lie in the file.
        const std::uint64_t tables = std::uint64_t{m_sections[3].position} + kTablesAfterSection;
        const std::uint64_t size = DataFile->size();
        // The test tables > size must precede the subtraction, which is unsigned and would wrap.
        // With section 3 at 8000 in a file of 10000 bytes, the tables start at 8088 and (10000 -
        // 8088) / 8 leaves room for 239 scans.
        if (n < 0 || tables > size || (size - tables) / 8 < static_cast<std::uint64_t>(n))
            throw CorruptFile(482, platform::cformat("scan tables of %d scans at byte %s do not fit in the file", n,
                                                     FormatByteOffset(tables).c_str()));
        // Set only after the check, so a refused header leaves a new reader with no scans and
        // later loops have nothing to index.
        m_scanCount = n;
        SetHeaderText(DateInjected, h.text(200, 8) + " Time: " + h.text(208, 20));
        NoScans = std::to_string(n);
        MassWindowLow = h.u16le(486);
        MassWindowHigh = h.u16le(488);
        RunTitle.clear();
        MiscInfo.clear();
        Operator.clear();
        Instrument.clear();
        Inlet.clear();
        MethodFile.clear();
        TicMin = 0;
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

void SHIMADZU::ReadTables() {
    const std::size_t n = static_cast<std::size_t>(m_scanCount);
    // One entry more than there are scans: RequireTables takes the size n + 1 as the sign of
    // loaded tables, which also tells a loaded run of 0 scans from an empty vector.
    m_positions.assign(n + 1, 0);
    m_totals.assign(n + 1, 0);
    DataFile->seek(std::uint64_t{m_sections[3].position} + kTablesAfterSection);
    // The totals follow the positions directly, so the second loop goes on from where this one
    // leaves the file; the two cannot be swapped.
    for (std::size_t s = 0; s < n; ++s) m_positions[s] = DataFile->i32le();
    for (std::size_t s = 0; s < n; ++s) m_totals[s] = DataFile->u32le();
}

bool SHIMADZU::RequireTables() {
    if (m_positions.size() == static_cast<std::size_t>(m_scanCount) + 1) return true;
    const bool ok = Guarded("reading the scan tables", [&] { ReadTables(); });
    // ReadTables sizes the vector before it reads, so after a failure a half-filled table would
    // pass for a loaded one.
    if (!ok) m_positions.clear();
    return ok;
}

// The tables must be loaded and s must be below the scan count, as the index is not checked here.
// Throws on a bad record, so callers run it inside Guarded.
std::uint16_t SHIMADZU::ReadRecordHeader(std::size_t s, std::uint32_t& retention, std::uint8_t& width) {
    const std::int32_t position = m_positions[s];
    const std::uint64_t size = DataFile->size();
    if (position < 0 || static_cast<std::uint64_t>(position) + kRecordHeaderBytes > size)
        throw CorruptFile(std::uint64_t{m_sections[3].position} + kTablesAfterSection + 4 * s,
                          platform::cformat("scan %zu's record at %d lies outside the file", s + 1, position));
    std::uint8_t hBytes[kRecordHeaderBytes];
    DataFile->seek(static_cast<std::uint64_t>(position));
    const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
    retention = h.u32le(0);
    width = h[24];
    const std::uint16_t p = h.u16le(30);
    // Asked while the file stands just past the record header, so the bytes are counted from the
    // first peak: 300 peaks need 1200 bytes with width 2 and 1800 with another width.
    DataFile->require(std::uint64_t{p} * PeakBytes(width), "peaks");
    return p;
}

void SHIMADZU::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    TicMax = 0;
    if (!AllocateTic(m_scanCount)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan tables", [&] {
        Buffer.assign(24576, 0);
        BufferSize = 24576;
        ReadTables();
        for (std::size_t s = 0; s < static_cast<std::size_t>(m_scanCount); ++s) {
            TicAbundance[s] = m_totals[s];
            TicMax = std::max(TicMax, TicAbundance[s]);
        }
        // The totals came from the table, but a time stands only in its scan's record, so one bad
        // record fails the whole TIC.
        for (std::size_t s = 0; s < static_cast<std::size_t>(m_scanCount); ++s) {
            std::uint32_t retention = 0;
            std::uint8_t width = 0;
            ReadRecordHeader(s, retention, width);
            TicTime[s] = hundredthsToMs(retention);
        }
    });
    // Nothing half-read is kept, and the cleared positions make RequireTables see the tables as
    // not loaded.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        m_positions.clear();
    }
}

void SHIMADZU::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                            double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_scanCount;
    // Dropped before any check, so that after a failed call ReadSpectrum delivers no peaks rather
    // than those of the scan chosen earlier.
    m_currentScan = -1;
    if (!DataFile || ErrorFlag || scan < 1 || scan > m_scanCount || !RequireTables()) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        std::uint32_t retention = 0;
        m_peakCount = ReadRecordHeader(static_cast<std::size_t>(scan) - 1, retention, m_width);
        m_currentScan = scan - 1;
        SplitRetentionTime(hundredthsToMs(retention), hundredths, seconds, minutes);
        peakCount = m_peakCount;
        totalIntensity = m_totals[static_cast<std::size_t>(scan) - 1];
        TheSpectrumMassRange.Lower = MassWindowLow;
        TheSpectrumMassRange.Upper = MassWindowHigh;
    });
}

namespace {
// One peak: the raw mass (mass x 20), then the abundance of 16 bits, or of 32 with the top bit cleared.
void readPeak(platform::BinaryInput& in, std::size_t peakBytes, std::uint16_t& raw, std::uint32_t& abundance) {
    raw = in.u16le();
    // Takes 2 or 4 bytes, so that with the mass word just one peak is consumed and the next call
    // starts on the next peak. A stored 0x800003E8 gives 1000.
    abundance = peakBytes == 4 ? in.u16le() : (in.u32le() & 0x7FFFFFFFu);
}
}  // namespace

void SHIMADZU::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_currentScan >= 0) {
        const std::size_t count = std::min<std::size_t>(m_peakCount, peaks.size());
        Guarded(platform::cformat("reading the peaks of scan %d", m_currentScan + 1), [&] {
            // Seeks afresh, because other calls may have moved the file since ReadScanInfo.
            DataFile->seek(static_cast<std::uint64_t>(m_positions[static_cast<std::size_t>(m_currentScan)]) +
                           kRecordHeaderBytes);
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t raw = 0;
                std::uint32_t abundance = 0;
                readPeak(*DataFile, PeakBytes(m_width), raw, abundance);
                MS_PEAK& p = peaks[i];
                p.Mass = static_cast<float>(raw) / 20.0f;
                p.Abundance = abundance;
                p.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, p.Abundance);
                // Counted peak by peak: if the read fails at the 101st peak, the caller still gets
                // 100 and a peakCount that matches.
                delivered = static_cast<int>(i) + 1;
            }
        });
    }
    peakCount = delivered;
}

void SHIMADZU::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile || ErrorFlag || !RequireTables()) return;
    // Compared on the stored masses, both ends excluded.
    const float lower = lowMass * 20.0f;
    // A window of 50 to 100 becomes 1000 to 2000, so raw values 1001 to 1999 are summed, masses
    // 50.05 to 99.95.
    const float upper = highMass * 20.0f;
    const std::int64_t from = std::max(firstScan, 1);
    const std::int64_t to = std::min<std::int64_t>({lastScan, m_scanCount, static_cast<std::int64_t>(out.size())});
    if (from > to) return;
    Guarded(platform::cformat("reading the ion chromatogram at scan %lld", static_cast<long long>(from)), [&] {
        for (std::int64_t s = from; s <= to; ++s) {
            double& sum = out[static_cast<std::size_t>(s) - 1];
            // Each entry is cleared just before its scan is read. Entries outside the range, or
            // after a failure, keep what the caller had in them.
            sum = 0.0;
            std::uint32_t retention = 0;
            std::uint8_t width = 0;
            const std::uint16_t p = ReadRecordHeader(static_cast<std::size_t>(s) - 1, retention, width);
            // Every peak is read, with no early end, as nothing here relies on an order of the
            // masses.
            for (std::uint16_t i = 0; i < p; ++i) {
                std::uint16_t raw = 0;
                std::uint32_t abundance = 0;
                readPeak(*DataFile, PeakBytes(width), raw, abundance);
                if (lower < raw && raw < upper) sum += abundance;
            }
        }
    });
    // ReadScanInfo has to choose a scan again before the next ReadSpectrum.
    m_currentScan = -1;
}

void SHIMADZU::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

void SHIMADZU::ListHeader(std::vector<std::string>& list) {
    ListHeaderTexts(list, "*** Shimadzu Header Information ****");
    list.push_back("No Scans      : " + NoScans.str());
}
