/*
 * Reads one run from a binary file whose header gives the places of a scan index, the scan data
 * and a text block. Construction opens the file and fills m_header; ReadTic then loads the index
 * into m_scanOffsets and totals the scans. ReadScanInfo picks a scan and leaves its place in
 * ScanRecordOffset and m_scan, which ReadSpectrum needs to deliver the points, while
 * ReadIonChromatogram works from the offsets alone. The methods share one file position, so their
 * reads start with a seek.
 */
#include "readers/ZM_KVX.h"

#include <algorithm>
#include <limits>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/ByteView.h"

namespace {

// Seconds (a double from the file) to whole milliseconds; NaN and negatives give 0.
std::uint32_t secondsToMs(double seconds) {
    const double ms = seconds * 1000.0;
    // Written as a negated test because NaN fails every comparison.
    if (!(ms > 0.0)) return 0;
    // Converting a double beyond the target's range is undefined in C++, so it is capped first.
    // The fraction is then cut off: 1.2347 s gives 1234.
    if (ms >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

}  // namespace

KESTRUM_READER_CREATOR(ZM_KVX)

ZM_KVX::ZM_KVX(std::string path)
    : MS_FILE(std::move(path)), m_header(std::make_unique<HeaderBlock>()),
      m_scan(std::make_unique<CurrentScanBlock>()) {
    if (OpenDataFile()) ReadHeader();
}

ZM_KVX::~ZM_KVX() = default;

// Takes the low byte of each two-byte unit: 41 00 42 00 gives "AB". ReadTextBlock must have filled
// Buffer first.
std::string ZM_KVX::ReadWideText(std::size_t length) const {
    std::string text;
    length = std::min(length, Buffer.size());
    for (std::size_t i = 0; i < length; i += 2) text += static_cast<char>(Buffer[i]);
    return text;
}

std::size_t ZM_KVX::ReadTextBlock() {
    // The block may run past the end of the file, so the count read goes back to the caller; 0
    // makes ReadWideText give an empty text.
    if (m_header->TextOffset > DataFile->size() || !GrowBuffer(kTextBlockBytes)) return 0;
    DataFile->seek(m_header->TextOffset);
    return DataFile->readSome(std::span<std::uint8_t>(Buffer.data(), kTextBlockBytes));
}

int ZM_KVX::ReadHeader() {
    if (!DataFile) return 1;
    bool marked = false;
    const bool ok = Guarded("reading the file header", [&] {
        std::uint8_t hBytes[kHeaderBytes] = {};
        DataFile->seek(0);
        const std::size_t got = DataFile->readSome(hBytes);
        // The marker is tested before the length: a file without it ends as "Not KVX file" below,
        // while a marked one cut inside the header is reported as a short read.
        marked = got > 48 && hBytes[48] == 'A';
        if (!marked) return;
        if (got < kHeaderBytes) throw platform::ShortRead(got, kHeaderBytes - got, DisplayName());
        const platform::ByteView h(hBytes, 0, DataFile->name());
        HeaderBlock& hb = *m_header;
        hb.ScanCount = static_cast<std::int32_t>(h.u32le(8));
        hb.IndexOffset = h.u32le(16);
        hb.DataOffset = h.u32le(32);
        hb.TextOffset = h.u32le(40);
        // IndexOffset is compared with the size before the subtraction, which could wrap
        // otherwise. The division counts whole records: at 56 bytes each, 600 bytes left hold 10.
        const std::uint64_t size = DataFile->size();
        // The index must hold every scan the header counts; the scans lie between data and text.
        if (hb.ScanCount < 0 || hb.IndexOffset > size ||
            (size - hb.IndexOffset) / kIndexRecordBytes < static_cast<std::uint64_t>(hb.ScanCount))
            throw CorruptFile(8, platform::cformat("an index of %d scans at byte %s does not fit in the file",
                                                   hb.ScanCount, FormatByteOffset(hb.IndexOffset).c_str()));
        // ReadTic subtracts DataOffset from TextOffset unsigned and relies on this order.
        if (hb.DataOffset > hb.TextOffset || hb.TextOffset > size)
            throw CorruptFile(32, "the scan data or the text block lies outside the file");
        NoScans = std::to_string(hb.ScanCount);

        const std::string text = ReadWideText(ReadTextBlock());
        const std::string plain = text.substr(0, text.find('\0'));
        // Without a '(' find gives npos and the whole text is kept; "ab (cd" gives "ab ", blank
        // included.
        hb.date = plain.substr(0, plain.find('('));
        SetHeaderText(DateInjected, hb.date);

        hb.miscInfo = "Veltrane680";
        hb.operatorName = kOperatorText;
        hb.instrument = "ZM_kVX";
        hb.inlet = "Veltrane 680 GC";
        MiscInfo = hb.miscInfo;
        Instrument = "ZM kVX";
        Inlet = hb.inlet;
        Operator = hb.operatorName;

        // A run without scans has no first or last record to read.
        if (hb.ScanCount > 0) {
            DataFile->seek(hb.IndexOffset);
            hb.StartTimeMs = secondsToMs(DataFile->f64le());
            DataFile->seek(hb.IndexOffset + kIndexRecordBytes * (static_cast<std::uint64_t>(hb.ScanCount) - 1));
            hb.EndTimeMs = secondsToMs(DataFile->f64le());
        }
        StartTime = platform::gcvt(static_cast<float>(hb.EndTimeMs / 60000.0), 6);
        EndTime.clear();
        // Taken as doubles so that an end before the start gives a negative span, not a wrapped
        // unsigned one.
        const double minutes = (static_cast<double>(hb.EndTimeMs) - static_cast<double>(hb.StartTimeMs)) / 60000.0;
        ScanRate.clear();
        if (minutes > 0.0) {   // equal first and last times give no rate
            // Scans per second: 1200 scans in 10 minutes give 1200 / 10 / 60 = 2.
            const float rate = static_cast<float>(hb.ScanCount / minutes / 60.0);
            std::string rateText = platform::gcvt(rate, 3);
            if (rateText.size() > 5) rateText = platform::cformat("%.0f", rate);
            if (rateText.size() <= 5) ScanRate = rateText;
        }
        TicMax = 10000.0;
        TicMin = 0.0;
        // The run is named after the folder that holds the file, the last part but one; a path of
        // one part is used itself.
        const auto parts = platform::splitPath(Path());
        SetUtf8HeaderText(RunFileName, platform::displayName(parts.size() >= 2 ? parts[parts.size() - 2] : Path()));
    });
    if (!ok) return 1;
    if (!marked) {
        Fail("Not KVX file", "File error");
        return 1;
    }
    return ErrorFlag;
}

void ZM_KVX::ReadTic() {
    TicMin = TicMax = 0.0;
    // Drops the earlier selection, so ReadSpectrum delivers nothing until ReadScanInfo has picked
    // a scan again.
    m_scan->positioned = false;
    if (!DataFile || ErrorFlag) return;
    const HeaderBlock& hb = *m_header;
    const int n = hb.ScanCount;
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        // One entry more than there are scans: the last holds the length of the scan data, so scan
        // s lies between entries s - 1 and s, the last scan included.
        m_scanOffsets.assign(static_cast<std::size_t>(n) + 1, 0);
        const std::uint64_t end = hb.TextOffset - hb.DataOffset;
        m_scanOffsets[static_cast<std::size_t>(n)] = end;
        DataFile->seek(hb.IndexOffset);
        for (int s = 0; s < n; ++s) {
            TicTime[static_cast<std::size_t>(s)] = secondsToMs(DataFile->f64le());
            m_scanOffsets[static_cast<std::size_t>(s)] = DataFile->u64le();
            // Time, position and these 40 bytes make a record of 56, which has to agree with
            // kIndexRecordBytes.
            DataFile->skip(40);
        }
        // Each scan runs to the next one's data and must hold at least its 72-byte header.
        for (int s = 0; s < n; ++s) {
            const std::uint64_t from = m_scanOffsets[static_cast<std::size_t>(s)];
            const std::uint64_t to = m_scanOffsets[static_cast<std::size_t>(s) + 1];
            // The order of the ends is tested before the subtraction, which would wrap for a
            // falling pair. The + 8 reports the record's second field, the position.
            if (from > end || to < from || to - from < kScanHeaderBytes)
                throw CorruptFile(hb.IndexOffset + kIndexRecordBytes * static_cast<std::uint64_t>(s) + 8,
                                  platform::cformat("scan %d's data position does not leave room for its header", s + 1));
        }
        // This pass must follow the checks, since SeekScanPoints subtracts without testing.
        for (int s = 1; s <= n; ++s) {
            const std::uint32_t count = SeekScanPoints(s);
            double total = 0.0;
            for (std::uint32_t k = 0; k < count; ++k) {
                DataFile->skip(8);
                total += DataFile->f64le();
            }
            TicAbundance[static_cast<std::size_t>(s) - 1] = total;
            // TicMin starts at 0 and stays there unless a total is negative.
            TicMin = std::min(TicMin, total);
            TicMax = std::max(TicMax, total);
        }
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        // Empty offsets are what makes ReadScanInfo and ReadIonChromatogram return early.
        m_scanOffsets.clear();
    }
}

// Leaves the file at the first point of `scan`, counted from 1, and returns how many whole points
// follow. A scan of 240 bytes has 168 after its header: 10 points of 16 bytes, the odd 8 ignored.
std::uint32_t ZM_KVX::SeekScanPoints(int scan) {
    const std::uint64_t from = m_scanOffsets[static_cast<std::size_t>(scan) - 1];
    const std::uint64_t to = m_scanOffsets[static_cast<std::size_t>(scan)];
    DataFile->seek(m_header->DataOffset + from + kScanHeaderBytes);
    return static_cast<std::uint32_t>((to - from - kScanHeaderBytes) / kPointBytes);
}

void ZM_KVX::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                          double& totalIntensity, int& scanCount) {
    // Set before any test, so a scan that cannot be read gives zeros, with the scan count still
    // filled in.
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_header->ScanCount;
    TheSpectrumMassRange.Lower = 10.0f;
    CurrentScanBlock& cs = *m_scan;
    cs.positioned = false;
    if (!RequireTic() || m_scanOffsets.empty() || scan < 1 || scan > m_header->ScanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        ScanRecordOffset = static_cast<std::int64_t>(m_scanOffsets[static_cast<std::size_t>(scan) - 1]);
        cs.ScanPointCount = SeekScanPoints(scan);
        cs.ScanTotal = 0.0;
        for (std::uint32_t k = 0; k < cs.ScanPointCount; ++k) {
            DataFile->skip(8);
            cs.ScanTotal += DataFile->f64le();
        }
        cs.retentionMs = TicTime[static_cast<std::size_t>(scan) - 1];
        // Set after all points have been read, so a failure on the way leaves ReadSpectrum nothing
        // to deliver.
        cs.positioned = true;
        SplitRetentionTime(cs.retentionMs, hundredths, seconds, minutes);
        totalIntensity = cs.ScanTotal;
        peakCount = static_cast<int>(std::min<std::uint32_t>(cs.ScanPointCount, std::numeric_limits<int>::max()));
    });
}

void ZM_KVX::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (DataFile && m_scan->positioned) {
        Guarded(platform::cformat("reading the points of the scan at byte %lld",
                                  static_cast<long long>(m_header->DataOffset + ScanRecordOffset)),
                [&] {
                    // When `peaks` is shorter than the scan, it gets the first points.
                    const std::size_t count = std::min<std::size_t>(m_scan->ScanPointCount, peaks.size());
                    if (!GrowBuffer(count * kPointBytes)) return;
                    DataFile->seek(m_header->DataOffset + static_cast<std::uint64_t>(ScanRecordOffset) + kScanHeaderBytes);
                    DataFile->read(Buffer.data(), count * kPointBytes);
                    for (std::size_t k = 0; k < count; ++k) {
                        platform::BinaryInput point(std::span<const std::uint8_t>(Buffer.data() + k * kPointBytes, kPointBytes));
                        MS_PEAK& peak = peaks[k];
                        peak.Mass = static_cast<float>(point.f64le());
                        peak.Abundance = point.f64le();
                        peak.Flags = kPeakAvailable;
                        maxAbundance = std::max(maxAbundance, peak.Abundance);
                    }
                    // Set last, so a failed read or a Buffer that cannot grow leaves the count at
                    // 0.
                    delivered = static_cast<int>(count);
                });
    }
    SetRisingMassRange(peaks, delivered);
    peakCount = delivered;
}

void ZM_KVX::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!RequireTic() || m_scanOffsets.empty()) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, m_header->ScanCount, out.size());
    const double low = lowMass, high = highMass;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", first), [&] {
        for (int scan = first; scan <= last; ++scan) {
            // `out` is indexed by scan number, not from firstScan: scan 5 goes to out[4].
            double& sum = out[static_cast<std::size_t>(scan) - 1];
            sum = 0.0;
            const std::uint32_t count = SeekScanPoints(scan);
            for (std::uint32_t k = 0; k < count; ++k) {
                const double mass = DataFile->f64le();
                const double abundance = DataFile->f64le();
                // Both limits are inclusive: with 50 to 60, points at 50 and 60 are summed, 49.9
                // is passed over and 60.1 ends the scan. Stopping midway is fine, as
                // SeekScanPoints seeks anew.
                if (mass < low) continue;
                if (mass > high) break;   // points rise in mass
                sum += abundance;
            }
        }
    });
}

void ZM_KVX::ListHeader(std::vector<std::string>& list) {
    const HeaderBlock& hb = *m_header;
    list.push_back("*** Zelmarin kVX Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Title     : " + RunTitle.str());
    list.push_back("Misc Info     : " + hb.miscInfo);
    list.push_back("Operator      : " + hb.operatorName);
    list.push_back("Date Injected : " + platform::cp1252ToUtf8(hb.date));
    list.push_back("Instrument    : " + hb.instrument);
    list.push_back("Inlet         : " + hb.inlet);
    list.push_back("Method file   : ");
    list.push_back("No Scans      : " + std::to_string(hb.ScanCount));
    list.push_back("Start Time    : " + platform::gcvt(hb.StartTimeMs / 60000.0, 4) + " min");
    list.push_back("End Time      : " + platform::gcvt(hb.EndTimeMs / 60000.0, 6) + " min");
    list.push_back("Scan Rate (hz): " + ScanRate.str());
    list.push_back("Vial Number   : 0");
    // The lines above come from memory; without a file the text block alone is left out.
    if (!DataFile) return;
    Guarded("listing the text block", [&] {
        // Read again because Buffer may have held a spectrum's points since the header was read.
        std::string text = ReadWideText(ReadTextBlock());
        text = text.substr(0, text.find('\0'));
        // Whole lines only: text after the last line end is not listed.
        platform::LineCursor lines(text);
        for (platform::TextLine line; lines.next(line) && line.ended;) list.push_back(platform::cp1252ToUtf8(line.text));
    });
}
