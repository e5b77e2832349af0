/*
 * Reads a run as a fixed header, an index with one 128-byte record per scan, and 8-byte peaks, and
 * hands out its total-ion curve, single scans and ion chromatograms. The constructor reads the
 * header, which supplies the scan count and index position the other methods depend on.
 * ReadScanInfo selects a scan in m_scan and ReadSpectrum then delivers that scan's peaks, so they
 * are called in that order. ReadIonChromatogram walks the peak data without the index and drops
 * the selection.
 */
#include "readers/FINNIGAN_ICIS.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/Paths.h"
#include "readers/ABIVoyager.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

KESTRUM_READER_CREATOR(FINNIGAN_ICIS)

FINNIGAN_ICIS::FINNIGAN_ICIS(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    if (!CheckLeadBytes([](std::uint8_t b0, std::uint8_t b1) { return b0 == 4 || b1 == 8; }, "Not Finnigan file"))
        return;
    ReadHeader();
}

FINNIGAN_ICIS::~FINNIGAN_ICIS() = default;

std::string FINNIGAN_ICIS::FormatAcquired(std::int64_t seconds) {
    constexpr std::int64_t kYear3000 = 32503680000;
    // The upper limit is itself excluded, being the first second of the year 3000. ReadHeader
    // casts an unsigned 64-bit field to get here, so a value with its top bit set arrives negative
    // and also gives an empty text. Zero is accepted and shows as Jan 01, 1970.
    if (seconds < 0 || seconds >= kYear3000) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    return platform::cformatTime("%b %d, %Y , Time : %H:%M:%S", tm);
}

int FINNIGAN_ICIS::ReadHeader() {
    if (!DataFile) return 1;
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        DataFile->seek(0);
        const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
        // The count is a signed 16-bit word: 0xFFFF reads as -1 and is refused, which keeps later
        // casts of the count to unsigned types from becoming huge.
        const auto count = static_cast<std::int16_t>(h.u16le(16));
        if (count < 0) throw CorruptFile(16, platform::cformat("a scan count of %d", count));
        m_scanCount = count;
        m_indexPosition = h.u32le(24);
        const std::uint64_t size = DataFile->size();
        // Testing the position against the size first keeps the unsigned subtraction from
        // wrapping. Dividing the remaining bytes by the record size then counts whole records:
        // 1000 bytes left hold 7 records, so a count of 8 is refused.
        if (m_indexPosition > size || (size - m_indexPosition) / kRecordBytes < static_cast<std::uint64_t>(count))
            throw CorruptFile(24, platform::cformat("an index of %d scans at byte %s does not fit in the file", count,
                                                    FormatByteOffset(m_indexPosition).c_str()));
        m_startTime = h.u32le(52);
        m_endTime = h.u32le(56);
        SetHeaderText(DateInjected, FormatAcquired(static_cast<std::int64_t>(h.u64le(4))));
        NoScans = std::to_string(m_scanCount);
        StartTime = platform::gcvt(static_cast<float>(m_endTime) / 600000.0f, 5);
        TicMax = h.f64le(36);
        TicMin = 0;
        TheSpectrumMassRange.Lower = h.f32le(44);
        TheSpectrumMassRange.Upper = h.f32le(48);
        SetHeaderText(Instrument, h.text(126, 10));
        SetHeaderText(Operator, h.text(156, 28));
        SetHeaderText(RunTitle, h.text(464, 19));
        MiscInfo.clear();
        Inlet.clear();
        MethodFile.clear();
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

void FINNIGAN_ICIS::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    if (!AllocateTic(m_scanCount)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        if (!GrowBuffer(kRecordBytes)) return;
        // One seek is enough, because the records are contiguous and each read leaves the file at
        // the next one.
        DataFile->seek(m_indexPosition);
        for (int s = 0; s < m_scanCount; ++s) {
            DataFile->read(Buffer.data(), kRecordBytes);
            const auto r = platform::ByteView(Buffer).sub(0, kRecordBytes);
            TicAbundance[static_cast<std::size_t>(s)] = r.f64le(16);
            // The index holds tenths of a millisecond and TicTime takes whole milliseconds, so the
            // last digit is cut off: 937509 becomes 93750.
            TicTime[static_cast<std::size_t>(s)] = r.u32le(56) / 10;
        }
    });
    // A failure partway would leave a curve that is part data, part filler, so both arrays are
    // emptied together.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
    }
}

// Takes a scan number from 1 to m_scanCount, which the caller must have checked, and throws when
// the peaks do not fit, so it has to run inside Guarded. The fields of m_scan are already
// overwritten by then; the caller sets the positioned flag after a normal return.
void FINNIGAN_ICIS::ReadRecord(int scan) {
    std::uint8_t raw[kRecordBytes];
    const std::uint64_t at = m_indexPosition + std::uint64_t(scan - 1) * kRecordBytes;
    DataFile->seek(at);
    DataFile->read(raw, sizeof raw);
    const platform::ByteView r(raw, at, DataFile->name());
    m_scan.peakPosition = r.u32le(0);
    m_scan.totalIntensity = r.f64le(16);
    m_scan.lowMass = r.f32le(32);
    m_scan.highMass = r.f32le(36);
    m_scan.retention = r.u32le(56);
    m_scan.peakCount = r.u32le(68);
    // The sum is made in 64 bits, so a large 32-bit position cannot wrap. Position 1000 means byte
    // 1512, and 50 peaks there need a file of at least 1912 bytes.
    const std::uint64_t peaks = kDataArea + m_scan.peakPosition;
    const std::uint64_t size = DataFile->size();
    if (peaks > size || (size - peaks) / kPeakBytes < m_scan.peakCount)
        throw CorruptFile(at, platform::cformat("scan %d's %u peaks lie outside the file", scan, m_scan.peakCount));
}

void FINNIGAN_ICIS::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                                 double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_scanCount;
    // Cleared before the range check, so a refused or failed call leaves no earlier scan selected
    // for ReadSpectrum.
    m_scan.positioned = false;
    if (!DataFile || ErrorFlag || scan < 1 || scan > m_scanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        ReadRecord(scan);
        m_scan.positioned = true;
        // 600000 tenths of a millisecond make a minute. A retention of 937500 gives t = 1.5625, so
        // 1 minute, x = 33.75, 33 seconds and 75 hundredths. Each step truncates rather than
        // rounds.
        const double t = m_scan.retention / 600000.0;
        minutes = static_cast<int>(t);
        const double x = (t - minutes) * 60.0;
        seconds = static_cast<int>(x);
        hundredths = static_cast<int>((x - seconds) * 100.0);
        peakCount = static_cast<int>(std::min<std::uint32_t>(m_scan.peakCount, INT32_MAX));
        totalIntensity = m_scan.totalIntensity;
        TheSpectrumMassRange.Lower = m_scan.lowMass;
        TheSpectrumMassRange.Upper = m_scan.highMass;
    });
}

void FINNIGAN_ICIS::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_scan.positioned) {
        // The caller's span limits the count, so a scan with more peaks than the span has room for
        // is cut short at its end.
        const std::size_t count = std::min<std::size_t>(m_scan.peakCount, peaks.size());
        Guarded("reading the peaks of a scan", [&] {
            if (!GrowBuffer(count * kPeakBytes)) return;
            DataFile->seek(kDataArea + m_scan.peakPosition);
            DataFile->read(Buffer.data(), count * kPeakBytes);
            for (std::size_t i = 0; i < count; ++i) {
                const auto p = platform::ByteView(Buffer).sub(i * kPeakBytes, kPeakBytes);
                MS_PEAK& peak = peaks[i];
                // The packed word comes first and the mass second. A word of 0x00006402 has scale
                // 2 and mantissa 100 and decodes to 2 x 2 x 100 = 400; 0x00006400 has scale 0 and
                // gives plain 100.
                peak.Abundance = DecodeAbundance(p.u32le(0));
                peak.Mass = p.f32le(4);
                peak.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, peak.Abundance);
            }
            // Set after the whole block has been decoded, so a failed read reports zero peaks.
            delivered = static_cast<int>(count);
        });
    }
    peakCount = delivered;
}

void FINNIGAN_ICIS::ReadIonChromatogram(std::span<double> out, int /*firstScan*/, int lastScan, float highMass,
                                        float lowMass) {
    // A walk over the whole data area from scan 1: a record whose mass repeats the end marker
    // closes a scan and the next lead record gives the next marker; the last scan of the range
    // ends at a record of mass 0.0. The end of the data ends the walk too.
    if (!DataFile || ErrorFlag || out.empty()) return;
    const std::int64_t last = std::min<std::int64_t>(lastScan, static_cast<std::int64_t>(out.size()));
    Guarded("reading the ion chromatogram", [&] {
        platform::BinaryInput& in = *DataFile;
        if (in.size() < kDataArea + kPeakBytes) return;
        in.seek(kDataArea + 4);
        EndMarkerMass = in.f32le();
        out[0] = 0.0;
        std::int64_t s = 0;
        while (s < last && in.remaining() >= kPeakBytes) {
            const std::uint32_t w = in.u32le();
            const float mass = in.f32le();
            if (lowMass < mass && mass < highMass) out[static_cast<std::size_t>(s)] += DecodeAbundance(w);
            if (mass == EndMarkerMass) {
                ++s;
                // When s has just reached the end of the span there is no next slot to clear,
                // hence the bounds test.
                if (static_cast<std::size_t>(s) < out.size()) out[static_cast<std::size_t>(s)] = 0.0;
                if (in.remaining() < kPeakBytes) break;
                in.skip(4);
                EndMarkerMass = in.f32le();
                if (s == last - 1) EndMarkerMass = 0.0f;
            }
        }
    });
    // ReadSpectrum delivers nothing after this until ReadScanInfo selects a scan again.
    m_scan.positioned = false;
}

void FINNIGAN_ICIS::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

void FINNIGAN_ICIS::ListHeader(std::vector<std::string>& list) {
    list.push_back("*** Finnigan ICIS Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Title     : " + RunTitle.str());
    list.push_back("Operator      : " + Operator.str());
    list.push_back("Date Injected : " + DateInjected.str());
    list.push_back("Instrument    : " + Instrument.str());
    list.push_back("No Scans      : " + NoScans.str());
    list.push_back("Start Time    : " + platform::gcvt(static_cast<float>(m_startTime) / 600000.0f, 4) + " min");
    list.push_back("End Time      : " + platform::gcvt(static_cast<float>(m_endTime) / 600000.0f, 6) + " min");
}
