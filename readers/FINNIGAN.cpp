/*
 * Reads a run whose file holds one run block, an index with a fixed-size record per scan, and
 * 8-byte peaks, in a version 0 layout and a later one. The constructor checks the lead bytes and
 * reads the header, which finds the run block and tests the whole index before the file is
 * accepted. Chromatograms come from that index. Spectra take two calls in order: ReadScanInfo
 * loads a scan's record into m_scan and marks it positioned, then ReadSpectrum decodes the peaks
 * the record points to. Both spectra and ion chromatograms go through the shared Buffer and the
 * one file position, so each method seeks before it reads.
 */
#include "readers/FINNIGAN.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/Paths.h"
#include "readers/ABIVoyager.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

namespace {

// A double from the file as a float, kept within the float range.
float narrow(double v) {
    // The negated test also catches NaN, which fails every comparison and becomes 0; infinities
    // and larger values are clamped, since converting an out-of-range double to float is
    // undefined.
    if (!(std::fabs(v) <= 3.0e38)) return v != v ? 0.0f : (v > 0 ? 3.0e38f : -3.0e38f);
    return static_cast<float>(v);
}

// Truncated milliseconds of a time in minutes; a time that is no time counts as 0.
std::uint32_t minutesToMs(double minutes) {
    const double ms = minutes * 60000.0;
    // Written as a negated >= so that NaN is turned away along with negative times. 1.5 minutes
    // give 90000 ms.
    if (!(ms >= 0.0)) return 0;
    // The limit is tested before the cast, because converting a double beyond the range of the
    // integer type is undefined.
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

}  // namespace

// The factory shows "Finnigan error" after this reader failed, on top of the reader's own message.
std::unique_ptr<MS_FILE> CreateReader_FINNIGAN(const std::string& path) {
    // The constructor has already read the header, so ErrorFlag tells at once whether the reader
    // can be used.
    auto reader = std::make_unique<FINNIGAN>(path);
    if (reader->ErrorFlag == 0) return reader;
    platform::ui().messageBox("Finnigan error", "", platform::MsgIcon::Question);
    return nullptr;
}

FINNIGAN::FINNIGAN(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    // Either lead byte is enough: a first byte of 1, or a second byte of 0xA1 whatever the first
    // one is.
    if (!CheckLeadBytes([](std::uint8_t b0, std::uint8_t b1) { return b0 == 1 || b1 == 0xA1; }, "Not Finnigan file"))
        return;
    // A virtual call inside a constructor reaches this class's own ReadHeader, even if a further
    // class overrides it.
    ReadHeader();
}

FINNIGAN::~FINNIGAN() = default;

// Turns a count of 100-nanosecond steps since 1601 into text. Dividing by 10,000,000 gives
// seconds, and the offset moves the origin to 1970, so 116444736000000000 becomes second 0. A time
// that cannot be converted leaves calendar at 0 and is shown as Jan 01, 1970.
std::string FINNIGAN::FormatFileTime(std::uint64_t fileTime) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    std::time_t calendar = 0;
    if (fileTime < 0x8000000000000000ull) {   // beyond that a file time cannot be converted
        const std::time_t utc = static_cast<std::time_t>(static_cast<std::int64_t>(fileTime / 10000000) -
                                                         kSecondsFrom1601To1970);
        // Local time, then the calendar time that local time denotes.
        std::tm local{};
        // A local year before 1970 keeps the fallback; a file time of 0, which lies in 1601, ends
        // here.
        if (localtime_r(&utc, &local) && local.tm_year >= 70) {
            const std::time_t t = std::mktime(&local);
            if (t != static_cast<std::time_t>(-1)) calendar = t;
        }
    }
    std::tm tm{};
    if (!gmtime_r(&calendar, &tm)) return {};
    return platform::cformatTime("%b %d, %Y , Time : %H:%M:%S", tm);
}

std::string FINNIGAN::NarrowUnits(std::span<const std::uint8_t> bytes) {
    // Zero units are skipped and do not end the text, so characters after an embedded zero are
    // kept. Units from 0x100 up become '?', and an odd last byte is ignored.
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0) continue;
        text += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
    return text;
}

std::string FINNIGAN::ScanRateText(std::uint32_t scans, double startMinutes, double endMinutes) {
    const double seconds = (endMinutes - startMinutes) * 60.0;
    // The comparison is negated so that NaN is refused too; a run with no scans, or one that ends
    // no later than it starts, has no rate and gives an empty text.
    if (scans == 0 || !(seconds > 0.0) || !std::isfinite(seconds)) return {};
    const double rate = scans / seconds;
    // Gives up digits until the text fits five characters. 1200 scans in 10 minutes are 1200 / 600
    // = 2 a second, which fits at the first try; a rate too long even with one digit gives an
    // empty text.
    for (int digits = 3; digits >= 1; --digits) {
        const std::string text = platform::gcvt(rate, digits);
        if (text.size() <= 5) return text;
    }
    return {};
}

void FINNIGAN::ReadRunBlock(std::uint64_t position, bool full) {
    // Version 0 stores the block without its first two values: its offsets are 8 smaller.
    const std::size_t bytes = full ? kRunBlockBytes : kRunBlockBytes - 8;
    // The offsets below are those of the full block, and shift moves them for version 0: the scan
    // count is at byte 12 of a full block and at byte 4 of a short one.
    const std::size_t shift = full ? 0 : 8;
    std::uint8_t raw[kRunBlockBytes];
    DataFile->seek(position);
    DataFile->read(raw, bytes);
    const platform::ByteView b(std::span(raw, bytes), position, DataFile->name());
    m_run.scanCount = b.u32le(12 - shift);
    m_run.indexPosition = b.u32le(28 - shift);
    m_run.dataPosition = b.u32le(32 - shift);
    m_run.maxTic = b.f64le(48 - shift);
    m_run.startMinutes = b.f64le(72 - shift);
    m_run.endMinutes = b.f64le(80 - shift);
}

void FINNIGAN::ReadHeaderSection() {
    platform::BinaryInput& in = *DataFile;
    const bool v1 = m_version == 1;
    // A counted text of 16-bit units; version 1 stores two more units after it.
    const auto countedText = [&](std::int32_t count, std::uint64_t countAt) -> std::string {
        // A zero count returns before anything more is read, so in version 1 too the two extra
        // units are passed over only after a text that is not empty.
        if (count < 0) throw CorruptFile(countAt, platform::cformat("a text count of %d", count));
        if (count == 0) return {};
        // Computed in 64 bits, as doubling a large count would overflow 32. A count of 300 is 600
        // bytes in version 2, of which 512 are kept and 88 skipped; version 1 adds 4 bytes to the
        // total.
        const std::uint64_t bytes = 2ull * static_cast<std::uint32_t>(count) + (v1 ? 4 : 0);
        in.require(bytes, "text");
        // Only what fits the field is kept; the rest is skipped.
        const std::uint64_t keep = std::min<std::uint64_t>(bytes, 2 * 256);
        const std::vector<std::uint8_t> units = in.bytes(keep);
        // The skip must cover the whole stored text, because the next field is found only by
        // reading on from here.
        in.skip(bytes - keep);
        return NarrowUnits(units);
    };
    in.seek(kHeaderSectionOffset);
    in.skip(60);
    std::uint64_t at = in.position();
    const std::string title = countedText(in.i32le(), at);
    std::int32_t textCount = 0;
    if (v1) {
        at = in.position();
        textCount = in.i32le();
    } else {
        do {   // version 2 pads with 32-bit zeros before the count
            at = in.position();
            textCount = in.i32le();
        } while (textCount == 0);
    }
    const std::string misc = countedText(textCount, at);
    // The gap before the next fields has no fixed length, so 16-bit values are read until one
    // reaches the bound. That value is consumed as well, and the 14 bytes skipped next are counted
    // from behind it.
    const std::int16_t yearBound = v1 ? 1900 : 256;
    while (in.i16le() < yearBound) {
    }
    in.skip(14);
    // Six of the seven values are read only to get past them; the last one is the file position of
    // the run block.
    std::uint32_t values[7];
    for (auto& v : values) v = in.u32le();
    SetHeaderText(RunTitle, title);
    SetHeaderText(MiscInfo, misc);
    ReadRunBlock(values[6], true);
}

int FINNIGAN::ReadHeader() {
    if (!DataFile) return 1;
    const bool ok = Guarded("reading the run header", [&] {
        DataFile->seek(kFileTimeOffset);
        SetHeaderText(DateInjected, FormatFileTime(DataFile->u64le()));
        DataFile->seek(kVersionOffset);
        // Taken as signed, so bytes 0x80 to 0xFF count as negative and are refused below.
        const auto version = static_cast<std::int8_t>(DataFile->u8());
        if (version < 0) {   // no layout of this reader: the factory says "Finnigan error"
            ErrorFlag = 1;
            return;
        }
        // Versions 2 to 127 share one layout, so from here on m_version is 0, 1 or 2.
        m_version = std::min<int>(version, 2);
        // In version 0 the run block itself stands at this offset; later versions have the header
        // section there, which leads to the block.
        if (m_version == 0) ReadRunBlock(kHeaderSectionOffset, false);
        else ReadHeaderSection();

        // The index must hold every scan the run block counts.
        const std::uint64_t size = DataFile->size();
        // The position is compared first because the unsigned subtraction would wrap if it lay
        // beyond the end. Dividing the remaining bytes avoids a product of count and record size.
        if (m_run.indexPosition > size || (size - m_run.indexPosition) / RecordBytes() < m_run.scanCount)
            throw CorruptFile(m_run.indexPosition,
                              platform::cformat("an index of %u scans does not fit in the file", m_run.scanCount));

        Operator.clear();
        Instrument.clear();
        Inlet.clear();
        MethodFile.clear();
        EndTime.clear();
        NoScans = std::to_string(m_run.scanCount);
        StartTime = platform::gcvt(narrow(m_run.endMinutes), 6);
        ScanRate = ScanRateText(m_run.scanCount, m_run.startMinutes, m_run.endMinutes);
        TicMax = m_run.maxTic;
        TicMin = 0;
        SetUtf8HeaderText(RunFileName, ShownFileName());
        // Newer files carry the same version byte over an index of another layout: read that way
        // they show garbage, so the index is checked whole before the file is taken. What of the
        // other layout read as this one fails the check says nothing to the user.
        if (const std::string problem = ReadIndex(false); !problem.empty())
            Fail(platform::cformat("%s is a Finnigan .raw layout this program does not read.", DisplayName().c_str()),
                 "File error");
    });
    // Both conditions are needed: a negative version leaves the block by a plain return, with only
    // ErrorFlag to show for it.
    m_headerRead = ok && ErrorFlag == 0;
    return ok ? ErrorFlag : 1;
}

// Walks all index records and checks each one. A record that makes no sense comes back as a text
// for the caller to judge, while an index that does not fit in the file throws; an empty text
// means no problem was found.
std::string FINNIGAN::ReadIndex(bool intoTic) {
    const std::uint64_t size = DataFile->size();
    const std::uint32_t n = m_run.scanCount;
    const std::size_t recordBytes = RecordBytes();
    if (m_run.indexPosition > size || (size - m_run.indexPosition) / recordBytes < n)
        throw CorruptFile(m_run.indexPosition, platform::cformat("an index of %u scans does not fit in the file", n));
    if (!GrowBuffer(24576)) return {};
    // One element more than there are scans, so that even a run of 0 scans has a size that differs
    // from an index not loaded. ReadIonChromatogram relies on this size.
    m_peakPositions.assign(std::size_t{n} + 1, 0);
    m_peakCounts.assign(std::size_t{n} + 1, 0);
    DataFile->seek(m_run.indexPosition);
    // Only whole records go into a block, so no record is split between two reads.
    const std::size_t perBlock = Buffer.size() / recordBytes;
    std::uint32_t previousMs = 0;
    for (std::size_t s0 = 0; s0 < n; s0 += perBlock) {
        const std::size_t count = std::min<std::size_t>(perBlock, n - s0);
        DataFile->read(Buffer.data(), count * recordBytes);
        for (std::size_t i = 0; i < count; ++i) {
            const auto r = platform::ByteView(Buffer).sub(i * recordBytes, recordBytes);
            const std::size_t s = s0 + i;
            double total = 0.0, low = 0.0, high = 0.0;
            std::uint32_t ms = 0;
            if (m_version == 0) {
                m_peakPositions[s] = r.u32le(280);
                m_peakCounts[s] = r.u32le(284);
                total = r.f64le(0);
                // Version 0 stores tenths of a millisecond: 12345 becomes 1234 ms.
                ms = r.u32le(24) / 10;
                low = r.f32le(8);
                high = r.f32le(12);
            } else {
                m_peakPositions[s] = r.u32le(0);
                m_peakCounts[s] = r.u32le(20);
                total = r.f64le(32);
                ms = minutesToMs(r.f64le(24));
                low = r.f64le(56);
                high = r.f64le(64);
            }
            // Added in 64 bits, since two 32-bit offsets can pass 4 GB together: 4,000,000,000 +
            // 500,000,000 would wrap.
            const std::uint64_t peaks = std::uint64_t{m_run.dataPosition} + m_peakPositions[s];
            // Only whole peaks count as room: 100 bytes left hold 12 peaks of 8 bytes, so a count
            // of 13 is refused.
            if (peaks > size || (size - peaks) / kPeakBytes < m_peakCounts[s])
                return platform::cformat("scan %zu's %u peaks lie outside the file", s + 1, m_peakCounts[s]);
            // Equal times pass; only a step backwards is refused, and the first scan has nothing
            // to be compared with.
            if (s > 0 && ms < previousMs)
                return platform::cformat("scan %zu's time comes before scan %zu's", s + 1, s);
            // Negated so that a NaN bound fails as well. A range of 0 to 0 passes, and
            // ReadSpectrum treats it as no range given.
            if (!(low <= high && high < kMassLimit && low < kMassLimit))
                return platform::cformat("scan %zu's mass range %g to %g is no mass range", s + 1, low, high);
            previousMs = ms;
            if (intoTic) {
                TicAbundance[s] = total;
                TicTime[s] = ms;
            }
        }
    }
    return {};
}

void FINNIGAN::ReadTic() {
    if (!DataFile || !m_headerRead) return;
    if (!AllocateTic(static_cast<int>(std::min<std::uint32_t>(m_run.scanCount, INT32_MAX)))) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        // Brings the shared buffer back to its working size, as a large spectrum may have grown
        // it.
        Buffer.assign(24576, 0);
        BufferSize = 24576;
        if (const std::string problem = ReadIndex(true); !problem.empty())
            throw CorruptFile(m_run.indexPosition, problem);
    });
    // ReadIndex fills the TIC while it checks, so a failure at a late scan leaves the earlier ones
    // written. Everything is dropped, and the emptied position array makes ReadIonChromatogram
    // read the index again.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        m_peakPositions.clear();
        m_peakCounts.clear();
    }
}

void FINNIGAN::ReadRecord(std::uint32_t scan) {
    const std::size_t recordBytes = RecordBytes();
    // Scans count from 1, so scan 3 starts two records into the index. A scan of 0 would wrap in
    // the unsigned subtraction; ReadScanInfo keeps it out.
    DataFile->seek(m_run.indexPosition + std::uint64_t{scan - 1} * recordBytes);
    // Sized for a version 0 record but used for both layouts, so that record must stay the larger
    // of the two.
    std::uint8_t raw[kRecordBytesV0];
    DataFile->read(raw, recordBytes);
    const platform::ByteView r(std::span(raw, recordBytes));
    ScanRecord& s = m_scan;
    s.number = scan;
    if (m_version == 0) {
        s.totalIntensity = r.f64le(0);
        s.lowMass = r.f32le(8);
        s.highMass = r.f32le(12);
        s.retentionTenthsMs = static_cast<std::int32_t>(r.u32le(24));
        s.peakPosition = r.u32le(280);
        s.peakCount = r.u32le(284);
    } else {
        s.peakPosition = r.u32le(0);
        s.peakCount = r.u32le(20);
        s.retentionMinutes = r.f64le(24);
        s.totalIntensity = r.f64le(32);
        s.lowMass = r.f64le(56);
        s.highMass = r.f64le(64);
    }
    const std::uint64_t peaks = std::uint64_t{m_run.dataPosition} + s.peakPosition;
    const std::uint64_t size = DataFile->size();
    if (peaks > size || (size - peaks) / kPeakBytes < s.peakCount)
        throw CorruptFile(DataFile->position() - recordBytes,
                          platform::cformat("scan %u's %u peaks lie outside the file", scan, s.peakCount));
}

std::uint32_t FINNIGAN::RecordMs() const {
    // ReadRecord fills only the time field of the file's own version; the other may hold anything
    // older, so the choice here must follow the same test.
    return m_version == 0 ? static_cast<std::uint32_t>(m_scan.retentionTenthsMs) / 10
                          : minutesToMs(m_scan.retentionMinutes);
}

void FINNIGAN::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                            double& totalIntensity, int& scanCount) {
    // Set before any check, so a scan that is refused gives zeros while scanCount still holds the
    // run's count.
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = static_cast<int>(std::min<std::uint32_t>(m_run.scanCount, INT32_MAX));
    // Cleared before the early return, so that after a refused scan ReadSpectrum delivers nothing
    // instead of the previous scan's peaks.
    m_scan.positioned = false;
    // A scan refused earlier leaves the error flag set; the other scans still read.
    if (!DataFile || !m_headerRead || scan < 1 || static_cast<std::uint32_t>(scan) > m_run.scanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        ReadRecord(static_cast<std::uint32_t>(scan));
        m_scan.positioned = true;
        SplitRetentionTime(RecordMs(), hundredths, seconds, minutes);
        peakCount = static_cast<int>(std::min<std::uint32_t>(m_scan.peakCount, INT32_MAX));
        totalIntensity = m_scan.totalIntensity;
        TheSpectrumMassRange.Lower = narrow(m_scan.lowMass);
        TheSpectrumMassRange.Upper = narrow(m_scan.highMass);
    });
}

namespace {
// One 8-byte peak: a 24-bit abundance in bytes 1-3, the mass as a whole part and 1/65536ths.
void decodePeak(const std::uint8_t* p, float& mass, double& abundance) {
    // The four bytes are loaded low byte first and the shift drops byte 0: bytes 00 10 27 00 give
    // 0x271000, and then 0x2710, an abundance of 10000.
    abundance = platform::loadUnsigned(p, 4, false) >> 8;
    const std::uint16_t whole = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
    const std::uint16_t fraction = static_cast<std::uint16_t>(p[6] | (p[7] << 8));
    // A whole part of 500 with a fraction of 32768 gives 500.5.
    mass = static_cast<float>(fraction) * (1.0f / 65536.0f) + static_cast<float>(whole);
}
}  // namespace

void FINNIGAN::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_scan.positioned) {
        // Never more than the caller's span holds; peaks beyond it are neither read nor checked.
        const std::size_t count = std::min<std::size_t>(m_scan.peakCount, peaks.size());
        Guarded("reading the peaks of a scan", [&] {
            if (!GrowBuffer(count * kPeakBytes)) return;
            DataFile->seek(std::uint64_t{m_run.dataPosition} + m_scan.peakPosition);
            DataFile->read(Buffer.data(), count * kPeakBytes);
            // A record that gives a range (not 0 to 0) must hold the peaks decoded for it.
            const bool ranged = m_scan.lowMass != 0.0 || m_scan.highMass != 0.0;
            for (std::size_t i = 0; i < count; ++i) {
                MS_PEAK& p = peaks[i];
                decodePeak(Buffer.data() + i * kPeakBytes, p.Mass, p.Abundance);
                p.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, p.Abundance);
                // Negated so that a NaN range fails too. The tolerance leaves room for the
                // rounding of masses and limits.
                if (ranged && !(p.Mass >= m_scan.lowMass - kRangeTolerance && p.Mass <= m_scan.highMass + kRangeTolerance)) {
                    maxAbundance = 0.0;
                    throw CorruptFile(std::uint64_t{m_run.dataPosition} + m_scan.peakPosition + i * kPeakBytes,
                                      platform::cformat("scan %u's peak at m/z %g lies outside the scan's range %g to %g",
                                                        m_scan.number, p.Mass, m_scan.lowMass, m_scan.highMass));
                }
            }
            // Set only after all peaks have passed. After a failure the caller gets a count of 0,
            // though the span may already hold decoded peaks.
            delivered = static_cast<int>(count);
        });
    }
    peakCount = delivered;
}

void FINNIGAN::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile || !m_headerRead) return;
    // The walk takes each scan's peaks from the index; read it when no TIC did.
    if (m_peakPositions.size() != std::size_t{m_run.scanCount} + 1) {
        const bool ok = Guarded("reading the scan index", [&] {
            if (const std::string problem = ReadIndex(false); !problem.empty())
                throw CorruptFile(m_run.indexPosition, problem);
        });
        if (!ok) return;
    }
    // Limits the range to scans that exist and have a place in out: 0 to 900 in a run of 600 scans
    // with 500 places becomes 1 to 500. Places outside the range are left as they were.
    const std::int64_t from = std::max(firstScan, 1);
    const std::int64_t to = std::min<std::int64_t>({lastScan, static_cast<std::int64_t>(m_run.scanCount),
                                                    static_cast<std::int64_t>(out.size())});
    if (from > to) return;
    MassWindowHigh = highMass;
    MassWindowLow = lowMass;
    Guarded(platform::cformat("reading the ion chromatogram at scan %lld", static_cast<long long>(from)), [&] {
        for (std::int64_t s = from; s <= to; ++s) {
            double& sum = out[static_cast<std::size_t>(s) - 1];
            // Zeroed when its scan is reached, so a read that fails midway leaves the later places
            // untouched.
            sum = 0.0;
            const std::uint32_t count = m_peakCounts[static_cast<std::size_t>(s) - 1];
            DataFile->seek(std::uint64_t{m_run.dataPosition} + m_peakPositions[static_cast<std::size_t>(s) - 1]);
            DataFile->require(std::uint64_t{count} * kPeakBytes, "peaks");
            if (!GrowBuffer(std::size_t{count} * kPeakBytes)) return;
            DataFile->read(Buffer.data(), std::size_t{count} * kPeakBytes);
            for (std::uint32_t i = 0; i < count; ++i) {
                float mass;
                double abundance;
                decodePeak(Buffer.data() + std::size_t{i} * kPeakBytes, mass, abundance);
                if (mass > highMass) break;   // peaks ascend: the rest lie above the window
                // Both ends of the window are inclusive, as a mass equal to highMass does not end
                // the loop above.
                if (mass >= lowMass) sum += abundance;
            }
        }
    });
    // ReadSpectrum needs a new ReadScanInfo after this walk.
    m_scan.positioned = false;
}

void FINNIGAN::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

void FINNIGAN::ListHeader(std::vector<std::string>& list) {
    ListHeaderTexts(list, "*** Finnigan Header Information ****", /*onlyFilled=*/true);
    list.push_back("No Scans      : " + NoScans.str());
    // Both times are taken from the run block, in minutes as stored there.
    list.push_back("Start Time    : " + platform::gcvt(m_run.startMinutes, 4) + " min");
    list.push_back("End Time      : " + platform::gcvt(m_run.endMinutes, 6) + " min");
    // Only the label is shown when ScanRateText found no usable rate.
    list.push_back("Scan Rate (hz): " + ScanRate.str());
}
