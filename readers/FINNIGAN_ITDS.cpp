/*
 * Reads a run whose peaks are stored as mass steps with abundances of one or two bytes, scaled per
 * scan. The constructor reads the header; the scan positions from the index are loaded by ReadTic,
 * or on demand by RequirePositions. ReadScanInfo selects a scan and leaves its scale in m_scale,
 * and ReadSpectrum then decodes that scan, so the order matters. ReadIonChromatogram passes
 * through the scans with the same peak walker, overwrites m_scale on the way and therefore ends by
 * dropping the selection.
 */
#include "readers/FINNIGAN_ITDS.h"

#include <algorithm>

#include "platform/Paths.h"
#include "readers/ABIVoyager.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

namespace {

// Two 16-bit little-endian words, the high word first.
std::uint32_t words32(const platform::ByteView& v, std::uint64_t at) { return (std::uint32_t{v.u16le(at)} << 16) | v.u16le(at + 2); }
std::string dec(int v) { return std::to_string(v); }

}  // namespace

KESTRUM_READER_CREATOR(FINNIGAN_ITDS)

FINNIGAN_ITDS::FINNIGAN_ITDS(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    if (!CheckLeadBytes([](std::uint8_t b0, std::uint8_t b1) { return b0 == 1 || b1 == 0; }, "Not Finnigan file"))
        return;
    m_scale = 1.0;
    ReadHeader();
}

FINNIGAN_ITDS::~FINNIGAN_ITDS() = default;

int FINNIGAN_ITDS::ReadHeader() {
    if (!DataFile) return 1;
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        DataFile->seek(0);
        const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
        HeaderRecord& r = m_header;
        r.dateField1 = static_cast<std::int8_t>(h[4]);
        r.dateField2 = static_cast<std::int8_t>(h[5]);
        r.year = h.u16le(6);
        r.hundredths = static_cast<std::int8_t>(h[8]);
        r.seconds = static_cast<std::int8_t>(h[9]);
        r.minutes = static_cast<std::int8_t>(h[10]);
        r.hours = static_cast<std::int8_t>(h[11]);
        r.firstScan = h.u16le(12);
        r.lastScan = h.u16le(14);
        // The high word comes first here too: words 2 and 5 give 2 x 65536 + 5 = 131077.
        const std::int32_t maxTic = static_cast<std::int32_t>(std::uint32_t{h.u16le(16)} << 16) + h.u16le(18);
        r.scanHeaderBytes = h.u16le(20);
        r.indexPosition = words32(h, 22);

        // Keeps the difference taken below from going negative; a negative count would turn into a
        // huge unsigned number in the index check and in the size of the position array.
        if (r.lastScan < r.firstScan)
            throw CorruptFile(14, platform::cformat("the last scan number %u lies below the first, %u",
                                                    unsigned{r.lastScan}, unsigned{r.firstScan}));
        // The scale word and the peak count close every scan header.
        if (r.scanHeaderBytes < 4)
            throw CorruptFile(20, platform::cformat("a scan header of %u bytes", unsigned{r.scanHeaderBytes}));
        m_scanCount = r.lastScan - r.firstScan;
        const std::uint64_t size = DataFile->size();
        // The position is tested first so that the unsigned subtraction cannot wrap; the division
        // then counts the whole records that fit in the rest of the file.
        if (r.indexPosition > size || (size - r.indexPosition) / kRecordBytes < static_cast<std::uint64_t>(m_scanCount))
            throw CorruptFile(22, platform::cformat("an index of %d scans at byte %s does not fit in the file",
                                                    m_scanCount, FormatByteOffset(r.indexPosition).c_str()));

        // The numbers are joined without padding, so 9 hours, 5 minutes, 2 seconds and 40
        // hundredths appear as 9:5:2.40.
        DateInjected = dec(r.dateField1) + "/" + dec(r.dateField2) + "/" + dec(r.year) + " Time: " + dec(r.hours) + ":" +
                       dec(r.minutes) + ":" + dec(r.seconds) + "." + dec(r.hundredths);
        NoScans = std::to_string(m_scanCount);
        TicMin = 0;
        TicMax = maxTic;
        // A fixed range stands here until ReadScanInfo replaces it with that of the chosen scan.
        TheSpectrumMassRange.Lower = 0.0f;
        TheSpectrumMassRange.Upper = 1000.0f;
        StartTime.clear();
        Instrument.clear();
        Operator.clear();
        MiscInfo.clear();
        Inlet.clear();
        MethodFile.clear();
        SetHeaderText(RunTitle, h.text(61, 67));
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

// Fills m_scanPositions, with entry s for scan s + 1, and the TIC arrays too when asked; those
// must already be allocated, since they are written by plain index. Read errors are left to the
// caller's Guarded.
void FINNIGAN_ITDS::ReadIndex(bool intoTic) {
    // The extra entry makes the vector non-empty even for a run of no scans, so RequirePositions
    // can tell it from one that has not been filled.
    m_scanPositions.assign(static_cast<std::size_t>(m_scanCount) + 1, 0);
    DataFile->seek(m_header.indexPosition);
    std::uint8_t rBytes[kRecordBytes];
    for (int s = 0; s < m_scanCount; ++s) {
        const platform::ByteView r = platform::readRecord(*DataFile, rBytes);
        m_scanPositions[static_cast<std::size_t>(s)] = words32(r, 0);
        if (!intoTic) continue;
        const double total = words32(r, 4);
        TicAbundance[static_cast<std::size_t>(s)] = total;
        TicMin = std::min(TicMin, total);
        TicTime[static_cast<std::size_t>(s)] = RetentionMs(r.u32le(8));
    }
}

void FINNIGAN_ITDS::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    // The minimum starts from the header's maximum, and ReadIndex lowers it with each smaller
    // total. Starting from the header's 0 would hold it at 0, as the totals are unsigned.
    TicMin = TicMax;
    if (!AllocateTic(m_scanCount)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        ReadIndex(true);
        // A run without scans has no first or last entry to take.
        if (m_scanCount > 0) {
            m_firstTicTime = TicTime.front();
            m_lastTicTime = TicTime[static_cast<std::size_t>(m_scanCount) - 1];
        }
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        // Emptying the positions as well makes the next RequirePositions read the index again
        // instead of accepting a partly filled vector.
        m_scanPositions.clear();
    }
}

bool FINNIGAN_ITDS::RequirePositions() {
    if (m_scanPositions.size() == static_cast<std::size_t>(m_scanCount) + 1) return true;
    return Guarded("reading the scan index", [&] { ReadIndex(false); });
}

// Takes a zero-based scan and needs the positions loaded. Besides returning the peak count it sets
// m_scale, and it leaves the file at the first coded peak, where ReadIonChromatogram starts its
// walk without a further seek.
std::uint16_t FINNIGAN_ITDS::ReadScanHeader(std::size_t s) {
    // The last two words of the K-byte scan header: the scale word c (scale c / 64), the count.
    DataFile->seek(std::uint64_t{m_scanPositions[s]} + m_header.scanHeaderBytes - 4);
    // A scale word of 128 gives a factor of 2.0, and 32 gives 0.5. It must be read before the
    // count, which follows it in the file.
    m_scale = DataFile->u16le() / 64.0;
    return DataFile->u16le();
}

void FINNIGAN_ITDS::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                                 double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_scanCount;
    // A refused or failed call leaves no scan selected, because the new number is stored after
    // both the index record and the scan header have been read.
    m_currentScan = -1;
    if (!DataFile || ErrorFlag || scan < 1 || scan > m_scanCount || !RequirePositions()) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        std::uint8_t rBytes[kRecordBytes];
        DataFile->seek(m_header.indexPosition + std::uint64_t(scan - 1) * kRecordBytes);
        const platform::ByteView r = platform::readRecord(*DataFile, rBytes);
        m_record.position = words32(r, 0);
        m_record.totalIntensity = words32(r, 4);
        m_record.retention = r.u32le(8);
        // The upper mass limit precedes the lower one in the record.
        m_record.highMass = r.u16le(12);
        m_record.lowMass = r.u16le(14);
        m_peakCount = ReadScanHeader(static_cast<std::size_t>(scan) - 1);
        m_currentScan = scan - 1;
        // 15360 units make a minute, which is 256 per second. A retention of 24000 gives t =
        // 1.5625, so 1 minute, 33 seconds and 75 hundredths, each truncated.
        const double t = m_record.retention / 15360.0;
        minutes = static_cast<int>(t);
        const double x = (t - minutes) * 60.0;
        seconds = static_cast<int>(x);
        hundredths = static_cast<int>((x - seconds) * 100.0);
        peakCount = m_peakCount;
        totalIntensity = m_record.totalIntensity;
        TheSpectrumMassRange.Lower = m_record.lowMass;
        TheSpectrumMassRange.Upper = m_record.highMass;
    });
}

namespace {
// Walks p coded peaks from the file's position: a byte whose low 7 bits add to the mass, then a
// raw abundance of one byte (bit 7 set) or two. `visit(mass, raw)` returns false to stop.
template <class Visit>
void walkPeaks(platform::BinaryInput& in, std::uint32_t p, Visit&& visit) {
    // Masses are running sums, so a peak cannot be decoded without walking those before it. The
    // bytes 85 0A 03 2C 01 (hex) give mass 5 with raw 10, from the one-byte form, then mass 5 + 3
    // = 8 with raw 0x012C = 300.
    float mass = 0.0f;
    for (std::uint32_t i = 0; i < p; ++i) {
        const std::uint8_t b = in.u8();
        mass += static_cast<float>(b & 0x7F);
        const std::uint32_t raw = (b & 0x80) ? in.u8() : in.u16le();
        if (!visit(mass, raw)) return;
    }
}
}  // namespace

void FINNIGAN_ITDS::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_currentScan >= 0) {
        // The limit keeps the index used in the visitor inside the caller's span.
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(m_peakCount, peaks.size()));
        Guarded(platform::cformat("reading the peaks of scan %d", m_currentScan + 1), [&] {
            DataFile->seek(std::uint64_t{m_record.position} + m_header.scanHeaderBytes);
            walkPeaks(*DataFile, count, [&](float mass, std::uint32_t raw) {
                // Counted peak by peak, so if the read fails partway the peaks already decoded are
                // still reported.
                MS_PEAK& p = peaks[static_cast<std::size_t>(delivered++)];
                p.Mass = mass;
                p.Abundance = raw * m_scale;
                p.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, p.Abundance);
                return true;
            });
        });
    }
    peakCount = delivered;
}

void FINNIGAN_ITDS::ReadIonChromatogram(std::span<double> out, int /*firstScan*/, int lastScan, float highMass,
                                        float lowMass) {
    // From scan 1 on; each scan gives the abundance of its first peak strictly inside the window.
    if (!DataFile || ErrorFlag || out.empty() || !RequirePositions()) return;
    // Limited by the requested scan, the scans present and the span, so neither the position array
    // nor the output is overrun.
    const std::int64_t last = std::min<std::int64_t>({lastScan, m_scanCount, static_cast<std::int64_t>(out.size())});
    out[0] = 0.0;
    Guarded("reading the ion chromatogram", [&] {
        for (std::int64_t s = 0; s < last; ++s) {
            const std::uint16_t p = ReadScanHeader(static_cast<std::size_t>(s));
            walkPeaks(*DataFile, p, [&](float mass, std::uint32_t raw) {
                // Mass steps are not negative, so once a peak lies above the window no later one
                // can fall inside it.
                if (mass > highMass) return false;
                if (lowMass < mass && mass < highMass) {
                    // The scaled value is cut to a whole number, unlike in ReadSpectrum: raw 301
                    // at scale 0.5 adds 150, not 150.5.
                    out[static_cast<std::size_t>(s)] += static_cast<double>(static_cast<std::uint32_t>(raw * m_scale));
                    return false;
                }
                return true;
            });
            // Each pass clears the slot of the next scan before that scan adds to it; slot 0 was
            // cleared ahead of the loop.
            if (static_cast<std::size_t>(s) + 1 < out.size()) out[static_cast<std::size_t>(s) + 1] = 0.0;
        }
    });
    // m_scale now belongs to the last scan walked, so decoding the earlier selection with it would
    // give wrong abundances. ReadScanInfo has to be called again.
    m_currentScan = -1;
}

void FINNIGAN_ITDS::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

void FINNIGAN_ITDS::ListHeader(std::vector<std::string>& list) {
    list.push_back("*** Finnigan ITDS Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Title     : " + RunTitle.str());
    // ReadHeader empties this text and the instrument's, and an empty one gets no line.
    if (Operator.size() > 1) list.push_back("Operator      : " + Operator.str());
    list.push_back("Date Injected : " + DateInjected.str());
    if (Instrument.size() > 1) list.push_back("Instrument    : " + Instrument.str());
    list.push_back("No Scans      : " + NoScans.str());
    // The two times come from ReadTic in milliseconds, 60000 to the minute, so the lines appear
    // once it has stored a last time other than zero.
    if (m_lastTicTime != 0) {
        list.push_back("Start Time    : " + platform::gcvt(static_cast<float>(m_firstTicTime) / 60000.0f, 4) + " min");
        list.push_back("End Time      : " + platform::gcvt(static_cast<float>(m_lastTicTime) / 60000.0f, 6) + " min");
    }
}
