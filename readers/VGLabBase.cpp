/*
 * Turns a data set's header, pointer and point files into header texts, a total-intensity
 * chromatogram, spectra and ion chromatograms. The constructor opens the three in that order and
 * reads the header only when all are open. Scan data are reached through pointer records: reading
 * one leaves the scan's data offset and point count in ScanDataOffset and ScanPointCount.
 * ReadSpectrum takes its scan from those two members, so ReadScanInfo has to run for that scan
 * just before it.
 */
#include "readers/VGLabBase.h"

#include <algorithm>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

KESTRUM_READER_CREATOR(VGLabBase)

std::string VGLabBase::CompanionName(const std::string& headerPath, const std::string& lowerExt) {
    return HeaderCompanionName(headerPath, lowerExt);
}

VGLabBase::VGLabBase(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    if (OpenPtrFile() && OpenDatFile()) ReadHeader();
}

VGLabBase::~VGLabBase() = default;

bool VGLabBase::OpenPtrFile() {
    PtrFile = OpenRequiredCompanion(CompanionName(Path(), "ptr"), "PTR error");
    return PtrFile != nullptr;
}

bool VGLabBase::OpenDatFile() {
    DatFile = OpenRequiredCompanion(CompanionName(Path(), "dat"), "DAT error");
    return DatFile != nullptr;
}

int VGLabBase::ReadHeader() {
    // The pointer file is needed here too, as its size bounds the scan count stated in the header.
    if (!DataFile || !PtrFile) return 1;
    const bool ok = Guarded("reading the header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        DataFile->seek(0);
        const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
        SetHeaderText(DateInjected, h.text(16, 9) + "  Time: " + h.text(25, 9));
        const std::string count = h.text(34, 14);
        SetHeaderText(Operator, h.text(66, 16));
        SetHeaderText(RunTitle, h.text(114, 78));
        SetHeaderText(MiscInfo, h.text(192, 40));
        SetHeaderText(Instrument, h.text(232, 8));
        Inlet.clear();
        MethodFile.clear();
        SetUtf8HeaderText(RunFileName, ShownFileName());
        // The count is text from the file: it must name records the pointer file really holds.
        const int n = platform::leadingInt(count);
        // The division drops a partial last record: 50 bytes hold two records of 23, so a header
        // counting 3 scans is refused.
        const std::uint64_t records = PtrFile->size() / kPointerRecordBytes;
        if (n < 0 || static_cast<std::uint64_t>(n) > records)
            throw CorruptFile(34, platform::cformat("the header counts %d scans but the pointer file holds %llu", n,
                                                    static_cast<unsigned long long>(records)));
        // Stored only after the check, so scans 1 to FileScanCount each have a whole pointer
        // record.
        FileScanCount = n;
        NoScans = std::to_string(n);
    });
    return ok ? ErrorFlag : 1;
}

void VGLabBase::SeekScanRecord(int scan, float, float) {
    // Scans count from 1: scan 3 starts at byte 46. Scan 0 would wrap the unsigned product, so
    // callers must pass 1 or more.
    PtrFile->in().seek((static_cast<std::uint64_t>(scan) - 1) * kPointerRecordBytes);
}

// Consumes exactly one record (4 + 2 + 4 + 4 skipped + 4 + 5 skipped = 23 bytes), so repeated
// calls walk the scans in order. Changing a skip would shift each later scan.
void VGLabBase::ReadPointerRecord(float& total, std::int32_t& time) {
    platform::BinaryInput& in = PtrFile->in();
    ScanDataOffset = in.u32le();
    ScanPointCount = in.u16le();
    total = in.f32le();
    in.skip(4);
    time = in.i32le();
    in.skip(5);
}

void VGLabBase::CheckScanData(int scan) const {
    const std::uint64_t size = DatFile->size();
    // The offset is tested first so that the subtraction cannot wrap. In a 1000-byte file with
    // offset 900, 25 points (100 bytes) fit and 26 do not.
    if (ScanDataOffset > size || static_cast<std::uint64_t>(ScanPointCount) * kPointBytes > size - ScanDataOffset)
        throw CorruptFile(ScanDataOffset, platform::cformat("scan %d's %d points run past the end of the data file",
                                                            scan, ScanPointCount));
}

void VGLabBase::ReadTic() {
    TicMin = TicMax = 0.0;
    // The loop below overwrites the offset and count of the scan positioned on, so ReadSpectrum
    // delivers nothing until ReadScanInfo runs again.
    m_positioned = false;
    if (!PtrFile || ErrorFlag) return;
    const int n = FileScanCount;
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the pointer file", [&] {
        PtrFile->in().seek(0);
        for (int s = 0; s < n; ++s) {
            float total = 0.0f;
            std::int32_t time = 0;
            ReadPointerRecord(total, time);
            TicAbundance[static_cast<std::size_t>(s)] = total;
            // Time in 0.2 s units; formed wide, a negative time counts as 0.
            TicTime[static_cast<std::size_t>(s)] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                std::int64_t{time} * 200, 0, std::int64_t{UINT32_MAX}));
        }
    });
    // A failure part-way leaves both arrays empty, not a half-filled chromatogram.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        return;
    }
    SetTicRange(n);
}

void VGLabBase::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                             double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = FileScanCount;
    m_positioned = false;
    // An out-of-range scan returns zeros, with the scan count still filled in.
    if (!PtrFile || scan < 1 || scan > FileScanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        SeekScanRecord(scan);
        float total = 0.0f;
        std::int32_t t = 0;
        ReadPointerRecord(total, t);
        // Set only after the record has been read, so a failed read leaves no scan for
        // ReadSpectrum.
        m_positioned = true;
        if (t > 0) {
            // A minute has 300 units of 0.2 s. For t = 1234 (246.8 s), f is about 4.11: 4 minutes,
            // 246 % 60 = 6 seconds, and 246800 % 1000 / 10 = 80 hundredths.
            const float f = static_cast<float>(t) / 300.0f;   // minutes
            minutes = static_cast<int>(f);
            seconds = static_cast<int>(f * 60.0) % 60;
            hundredths = static_cast<int>(std::int64_t{t} * 200 % 1000 / 10);
        }
        totalIntensity = total;
        peakCount = ScanPointCount;
    });
}

void VGLabBase::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (m_positioned && DatFile) {
        Guarded(platform::cformat("reading the points at byte %u", ScanDataOffset), [&] {
            CheckScanData(CurrentScan);
            // Points beyond the caller's list are dropped, not written past its end.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(ScanPointCount), peaks.size());
            if (!GrowBuffer(count * kPointBytes + 10)) return;
            DatFile->in().seek(ScanDataOffset);
            DatFile->in().read(Buffer.data(), count * kPointBytes);
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint8_t* p = Buffer.data() + k * kPointBytes;
                MS_PEAK& peak = peaks[k];
                peak.Mass = static_cast<float>(DecodeMass(p));
                peak.Abundance = DecodeAbundance(p);
                peak.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, peak.Abundance);
            }
            delivered = static_cast<int>(count);
        });
    }
    SetRisingMassRange(peaks, delivered);
    peakCount = delivered;
}

void VGLabBase::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!PtrFile || !DatFile) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, FileScanCount, out.size());
    if (first > last) return;
    const double low = lowMass, high = highMass;
    std::vector<std::uint8_t> scratch;
    // One guard spans the whole loop: a scan that fails ends it, and the entries after that scan
    // keep what the caller passed in.
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", first), [&] {
        SeekScanRecord(first, highMass, lowMass);
        for (int scan = first; scan <= last; ++scan) {
            // Indexed by scan number, not by distance from firstScan: scan 5 goes to out[4].
            double& sum = out[static_cast<std::size_t>(scan) - 1];
            sum = 0.0;
            float total = 0.0f;
            std::int32_t time = 0;
            ReadPointerRecord(total, time);
            // Checked before the buffer is sized, so a damaged record cannot cause a read past the
            // data file.
            CheckScanData(scan);
            const std::uint64_t at = PtrFile->in().position();
            scratch.resize(static_cast<std::size_t>(ScanPointCount) * kPointBytes);
            DatFile->in().seek(ScanDataOffset);
            DatFile->in().read(scratch.data(), scratch.size());
            PtrFile->in().seek(at);
            for (int k = 0; k < ScanPointCount; ++k) {
                const std::uint8_t* p = scratch.data() + static_cast<std::size_t>(k) * kPointBytes;
                const double mass = DecodeMass(p);
                // Both bounds are inclusive: a window of 100 to 101 counts points at 100.0 and
                // 101.0 and stops at 101.25.
                if (mass < low) continue;
                if (mass > high) break;   // points rise in mass
                sum += DecodeAbundance(p);
            }
        }
    });
}

void VGLabBase::ListHeader(std::vector<std::string>& list) {
    ListHeaderTexts(list, "*** Lab-Base Header Information ****");
    list.push_back("No Scans      : " + NoScans.str());
}
