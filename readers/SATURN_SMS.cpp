#include "readers/SATURN_SMS.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ctime>
#include <locale.h>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "readers/SATURN.h"
#include "platform/ByteView.h"

namespace {

// Acquisition time as local time with C-locale day and month names; "" for a time before 1970
// (the instrument writes no such date; the field is then unknown).
std::string localTimeText(std::int32_t seconds) {
    if (seconds < 0) return {};
    const std::time_t t = seconds;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return platform::cformatTime("%a, %b %d, %Y , Time : %H:%M", tm);
}

// Milliseconds of a retention time in minutes, truncated; nonsense times count as 0.
std::uint32_t minutesToMs(double minutes) {
    const double ms = minutes * 60000.0;
    if (!(ms >= 0.0)) return 0;
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

}  // namespace

KESTRUM_READER_CREATOR(SATURN_SMS)

SATURN_SMS::SATURN_SMS(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    bool sms = false;
    Guarded("reading the first byte", [&] { sms = DataFile->size() > 0 && DataFile->u8() == 0x1C; });
    if (ErrorFlag) return;
    if (!sms) {
        Fail("Not Saturn sms file", "File error");
        return;
    }
    m_massDivisor = 1;
    ReadHeader();
}

SATURN_SMS::~SATURN_SMS() = default;

int SATURN_SMS::ReadHeader() {
    if (!DataFile) return 1;
    const bool ok = Guarded("reading the run header", [&] {
        platform::BinaryInput& in = *DataFile;
        const std::uint64_t size = in.size();
        in.seek(kDataHeaderPointer);
        const std::uint32_t low = in.u16le();
        m_dataHeader = low + 65536u * std::uint32_t{in.u16le()};

        // The directory: 50-byte entries named by their first 26 bytes, packed from byte 56 up to
        // the first empty name; real files hold more than twenty sections.
        m_samplePrep.reset();
        for (std::uint64_t entry = kDirectoryStart; entry + kDirectoryEntryBytes <= size; entry += kDirectoryEntryBytes) {
            if (m_dataHeader > kDirectoryStart && entry >= m_dataHeader) break;   // the data header follows it
            std::uint8_t eBytes[kDirectoryEntryBytes];
            in.seek(entry);
            const platform::ByteView e = platform::readRecord(in, eBytes);
            const std::string_view raw(reinterpret_cast<const char*>(e.data()), kDirectoryNameBytes);
            const std::string_view name = raw.substr(0, raw.find('\0'));
            if (name.empty()) break;
            if (name.find("SamplePrep.") != std::string_view::npos) {
                m_samplePrep = std::uint64_t{e.u16le(32)} + 65536ull * e.u16le(34);
                break;
            }
        }

        if (m_dataHeader > size || size - m_dataHeader < kDataHeaderBytes)
            throw CorruptFile(kDataHeaderPointer, platform::cformat("the data header at byte %s lies outside the file",
                                                                    FormatByteOffset(m_dataHeader).c_str()));
        std::uint8_t hBytes[kDataHeaderBytes];
        in.seek(m_dataHeader);
        const platform::ByteView h = platform::readRecord(in, hBytes);
        // A divisor of 0 would make every mass infinite: the masses are then taken as stored.
        m_massDivisor = std::max<std::uint16_t>(h.u16le(12), 1);
        const auto acquired = static_cast<std::int32_t>(h.u32le(16));
        m_scanCount = h.u32le(30);
        const std::uint32_t maxTic = h.u32le(38);
        m_recordTableOffset = h.u32le(50);
        m_scanTableBase = m_dataHeader + h.u32le(58);

        const std::uint64_t table = m_dataHeader + m_recordTableOffset;
        if (m_scanCount > static_cast<std::uint32_t>(INT32_MAX) || table > size ||
            (size - table) / kScanRecordBytes < m_scanCount)
            throw CorruptFile(m_dataHeader + 30, platform::cformat("a table of %u scans at byte %s does not fit in the file",
                                                                   m_scanCount, FormatByteOffset(table).c_str()));

        SetHeaderText(DateInjected, localTimeText(acquired));
        // The run lasts until its last scan. The double at byte 76 of the data header is not the
        // run's length: it ends the first acquisition segment (after a solvent delay, the scans
        // taken before the filament came on).
        StartTime.clear();
        if (m_scanCount > 0) {
            in.seek(table + std::uint64_t{m_scanCount - 1} * kScanRecordBytes + 12);
            const double lastMinutes = in.f64le();
            if (lastMinutes >= 0.0 && lastMinutes < 1e9) StartTime = platform::cformat("%.5f", lastMinutes);
        }
        NoScans = std::to_string(m_scanCount);
        TicMax = maxTic;
        TicMin = 0;

        // The sample texts; a file without the section leaves them empty.
        const auto text = [&](std::uint64_t offset, std::size_t width) -> std::string {
            const std::uint64_t at = *m_samplePrep + offset;
            if (at >= size) return {};
            in.seek(at);
            std::string bytes = in.text(std::min<std::uint64_t>(width, size - at));
            return bytes.substr(0, bytes.find('\0'));
        };
        if (m_samplePrep) {
            SetHeaderText(RunTitle, text(6, 22));
            SetHeaderText(Operator, text(215, 47));
            SetHeaderText(MethodFile, text(415, 127));
            SetHeaderText(MiscInfo, text(675, 128));
        }
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

void SATURN_SMS::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    if (!AllocateTic(static_cast<int>(m_scanCount))) {
        ErrorFlag = 1;
        return;
    }
    std::vector<std::uint32_t> largest(m_scanCount);   // each record's largest abundance
    const bool ok = Guarded("reading the scan table", [&] {
        m_scanPositions.assign(std::size_t{m_scanCount} + 1, 0);
        DataFile->seek(m_dataHeader + m_recordTableOffset);
        const std::size_t perBlock = 1024;
        if (!GrowBuffer(perBlock * kScanRecordBytes)) return;
        for (std::size_t k0 = 0; k0 < m_scanCount; k0 += perBlock) {
            const std::size_t count = std::min<std::size_t>(perBlock, m_scanCount - k0);
            DataFile->read(Buffer.data(), count * kScanRecordBytes);
            for (std::size_t i = 0; i < count; ++i) {
                const auto r = platform::ByteView(Buffer).sub(i * kScanRecordBytes, kScanRecordBytes);
                const double minutes = r.f64le(12);
                m_scanPositions[k0 + i] = m_scanTableBase + r.u32le(4);
                TicAbundance[k0 + i] = r.u32le(22);
                TicTime[k0 + i] = minutesToMs(minutes);
                largest[k0 + i] = r.u32le(32);
            }
        }
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        m_scanPositions.clear();
        return;
    }
    if (!m_scansChecked) {
        m_scansChecked = true;
        Guarded("checking the scan table", [&] { CheckScans(largest); });
    }
    // A damaged scan's total is none: it is drawn as 0. A scan whose peaks the file lost keeps the
    // total its whole record states.
    for (std::uint32_t s = 1; s <= m_scanCount; ++s)
        if (PeaksOf(static_cast<int>(s)) == ScanPeaks::Damaged) TicAbundance[s - 1] = 0.0;
}

void SATURN_SMS::CheckScans(const std::vector<std::uint32_t>& largest) {
    ClearScanMarks(m_scanCount);
    m_peakSpans.assign(m_scanCount, {});
    const std::uint64_t size = DataFile->size();
    // A scan's peaks end before the next scan's begin, in whatever order the records list them; the
    // last scan's, before the file's end.
    std::vector<std::uint64_t> starts(m_scanPositions.begin(), m_scanPositions.begin() + m_scanCount);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<int> lost, runOn, bad;
    std::uint64_t firstRunOnAt = 0, firstRunOnLimit = 0;
    std::uint64_t firstRecord = 0, firstPeaks = 0;
    double firstTotal = 0;
    const auto grow = [&](std::size_t bytes) { return GrowBuffer(bytes); };
    for (std::uint32_t s = 1; s <= m_scanCount; ++s) {
        const std::uint64_t at = m_scanPositions[s - 1];
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        const std::uint64_t limit = next == starts.end() ? size : std::min(*next, size);
        const auto counted =
            at < size ? SATURN::CountPeaks(*DataFile, Buffer, grow, at, 0, limit - at) : std::nullopt;
        if (!counted && ErrorFlag) return;   // no room for its peaks, said by GrowBuffer
        if (!counted) {
            // The file ends before the scan's closing zero byte: its peaks are lost, its record
            // stands. Ending before the next scan's peaks begin, they are damaged.
            if (limit == size) {
                lost.push_back(static_cast<int>(s));
                MarkPeaksLost(static_cast<int>(s));
            } else {
                if (runOn.empty()) {
                    firstRunOnAt = at;
                    firstRunOnLimit = limit;
                }
                runOn.push_back(static_cast<int>(s));
                m_badScans[s - 1] = true;
            }
            continue;
        }
        m_peakSpans[s - 1] = {at + counted->bytes, counted->peaks};
        // Each peak holds at most the scan's largest abundance, as its record states it (or as its
        // peaks hold it, should the record state less).
        const double most = std::max(largest[s - 1], counted->largest);
        const double total = TicAbundance[s - 1];
        if (total <= static_cast<double>(counted->peaks) * most) continue;
        if (bad.empty()) {
            firstRecord = m_dataHeader + m_recordTableOffset + std::uint64_t{s - 1} * kScanRecordBytes;
            firstTotal = total;
            firstPeaks = counted->peaks;
        }
        bad.push_back(static_cast<int>(s));
        m_badScans[s - 1] = true;
    }
    std::string problems;
    std::uint64_t at = firstRecord + 22;
    const auto add = [&](const std::string& problem, std::uint64_t where) {
        if (problems.empty()) at = where;
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    if (!lost.empty()) add(LostScansText(lost, static_cast<int>(m_scanCount), "peaks"), size);
    if (!runOn.empty())
        add(DamagedScansText(runOn, "has peaks that run on into the next scan's",
                             "have peaks that run on into the next scans'",
                             platform::cformat("no zero byte closes them from byte %s to byte %s",
                                               FormatByteOffset(firstRunOnAt).c_str(),
                                               FormatByteOffset(firstRunOnLimit).c_str())),
            firstRunOnLimit);
    if (!bad.empty()) add(ImpossibleTotalsText(bad, platform::cformat("%.0f", firstTotal), firstPeaks, "peak"), at);
    if (!problems.empty()) ReportReadError("reading the scan table", at, problems);
}

bool SATURN_SMS::RequirePositions() {
    if (m_scanPositions.size() == std::size_t{m_scanCount} + 1 && m_peakSpans.size() == m_scanCount) return true;
    return RequireTic() && m_scanPositions.size() == std::size_t{m_scanCount} + 1 && m_peakSpans.size() == m_scanCount;
}

void SATURN_SMS::ReadRecord(std::uint32_t scan) {
    DataFile->seek(m_dataHeader + m_recordTableOffset + std::uint64_t{scan - 1} * kScanRecordBytes);
    std::uint8_t rBytes[kScanRecordBytes];
    const platform::ByteView r = platform::readRecord(*DataFile, rBytes);
    m_record.peakPosition = r.u32le(4);
    m_record.retentionMinutes = r.f64le(12);
    m_record.totalIntensity = r.u32le(22);
    m_record.highMass = r.u16le(26);
    m_record.lowMass = r.u16le(28);
    m_record.largestAbundance = r.u32le(32);
}

void SATURN_SMS::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                              double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = static_cast<int>(m_scanCount);
    m_record.positioned = false;
    if (!DataFile || scan < 1 || static_cast<std::uint32_t>(scan) > m_scanCount) return;
    // The scan table is checked first: a scan the file lost, said then, is offered without peaks.
    if (!RequirePositions()) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        ReadRecord(static_cast<std::uint32_t>(scan));
        m_recordScan = scan;
        const double m = m_record.retentionMinutes;
        if (m >= 0.0 && m < 1e9) {   // a time that is no time shows as 0
            minutes = static_cast<int>(m);
            const double x = (m - minutes) * 60.0;
            seconds = static_cast<int>(x);
            hundredths = static_cast<int>((x - seconds) * 100.0);
        }
        TheSpectrumMassRange.Lower = m_record.lowMass;
        TheSpectrumMassRange.Upper = m_record.highMass;
        if (BadScan(scan)) return;   // said with the scan table: its time stands, nothing of its peaks or total
        m_record.positioned = true;
        // Every peak up to the scan's zero byte, as the scan table's check counted them.
        const std::uint64_t held = m_peakSpans[static_cast<std::size_t>(scan) - 1].peaks;
        peakCount = static_cast<int>(std::min<std::uint64_t>(held, std::numeric_limits<int>::max() - 50));
        totalIntensity = m_record.totalIntensity;
    });
}

std::span<const std::uint8_t> SATURN_SMS::PeakBytes(int scan) {
    const std::uint64_t at = m_scanPositions[static_cast<std::size_t>(scan) - 1];
    const std::uint64_t end = m_peakSpans[static_cast<std::size_t>(scan) - 1].end;
    const auto bytes = static_cast<std::size_t>(end - std::min(at, end));
    if (!GrowBuffer(bytes)) return {};
    DataFile->seek(at);
    DataFile->read(Buffer.data(), bytes);   // checked whole when the TIC was read
    return {Buffer.data(), bytes};
}

void SATURN_SMS::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    const int asked = peakCount;
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_record.positioned && asked > 0) {
        const std::uint64_t q = std::min<std::uint64_t>(static_cast<std::uint64_t>(asked), peaks.size());
        Guarded(platform::cformat("reading the peaks of scan %d", m_recordScan), [&] {
            SATURN::DecodePeaks(PeakBytes(m_recordScan), 0, q, [&](std::uint64_t raw, std::uint32_t abundance) {
                MS_PEAK& p = peaks[static_cast<std::size_t>(delivered++)];
                p.Mass = static_cast<float>(raw) / static_cast<float>(m_massDivisor);
                p.Abundance = abundance;
                p.Flags = kPeakAvailable;
                return true;
            });
        });
        maxAbundance = m_record.largestAbundance;   // the instrument's own value, not recomputed
    }
    peakCount = delivered;
}

void SATURN_SMS::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                                     float lowMass) {
    // A scan said damaged leaves the run's other scans readable.
    if (!DataFile || !RequirePositions()) return;
    // The window is compared on the stored masses.
    const float lower = lowMass * m_massDivisor;
    const float upper = highMass * m_massDivisor;
    MassWindowLow = lower;
    MassWindowHigh = upper;
    const std::int64_t from = std::max(firstScan, 1);
    const std::int64_t to = std::min<std::int64_t>({lastScan, static_cast<std::int64_t>(m_scanCount),
                                                    static_cast<std::int64_t>(out.size())});
    if (from > to) return;
    Guarded(platform::cformat("reading the ion chromatogram at scan %lld", static_cast<long long>(from)), [&] {
        for (std::int64_t s = from; s <= to; ++s) {
            if (BadScan(static_cast<int>(s))) continue;   // said with the scan table
            const auto bytes = PeakBytes(static_cast<int>(s));
            if (bytes.empty()) return;   // no room for them, said by GrowBuffer
            double sum = 0.0;
            // The peaks the spectrum shows, up to the same zero byte; masses rise, so the first
            // above the window ends the scan.
            SATURN::DecodePeaks(bytes, 0, UINT64_MAX, [&](std::uint64_t raw, std::uint32_t abundance) {
                const float m = static_cast<float>(raw);
                if (m > upper) return false;
                if (m >= lower) sum += abundance;
                return true;
            });
            out[static_cast<std::size_t>(s) - 1] += sum;
        }
    });
    m_record.positioned = false;
}

void SATURN_SMS::ListHeader(std::vector<std::string>& list) {
    list.push_back("******Saturn Header Information*********");
    list.push_back("Run File   : " + FullPath.str());
    list.push_back("Run Name   : " + RunTitle.str());
    list.push_back("Operator   : " + Operator.str());
    list.push_back("Method     : " + MethodFile.str());
    list.push_back("Sample List: " + MiscInfo.str());
    list.push_back("No Scans   : " + NoScans.str());
    list.push_back("Date Run   : " + DateInjected.str());
}
