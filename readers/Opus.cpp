/*
 * Reads a mass spectrometry run that is spread over companion files: a header, a scan count,
 * fixed-size status records and a file of packed points. The constructor opens the files and reads
 * the header, whose data kind and scan type later decide how points are decoded. A status record
 * gives a scan's time, total, point count and the byte where its points start. ReadScanInfo loads
 * that record into shared members, and ReadSpectrum then decodes the points it describes, so the
 * two are called in that order. ReadTic and ReadIonChromatogram walk the status records with local
 * copies instead.
 */
#include "readers/Opus.h"

#include <algorithm>
#include <limits>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

namespace {

// Converting a double outside the target range is undefined in C++, so the ends are clamped first.
// The negated test also sends NaN to 0, which a plain v <= 0.0 would let through.
std::uint32_t truncToU32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

KESTRUM_READER_CREATOR(Opus)

const char* Opus::IonisationText(int code) {
    static const char* const kTexts[] = {"EI+", "CI+", "FAB+", "LDI+", "API+", "FD+", "FI+", "TS+", "PS+", "ESI+",
                                         "EI-", "CI-", "FAB-", "LDI-", "API-", "FD-", "FI-", "TS-", "PS-", "ESI-"};
    // Codes count from 1, the table from 0: code 10 gives "ESI+", code 11 gives "EI-", and 0 or 21
    // gives "unknown".
    return code >= 1 && code <= 20 ? kTexts[code - 1] : "unknown";
}

std::string Opus::CompanionName(const std::string& headerPath, const std::string& lowerExt) {
    return HeaderCompanionName(headerPath, lowerExt);
}

Opus::Opus(std::string path) : MS_FILE(std::move(path)) {
    OpenDataFile();
    OpenStatFile();
    OpenDatFile();
    // The header is read last because its scan count is checked against the size of the status
    // file, which must be open by then.
    if (ErrorFlag == 0) ReadHeader();
}

Opus::~Opus() = default;

bool Opus::OpenStatFile() {
    StatFile = OpenRequiredCompanion(CompanionName(Path(), "stat_001"), "no *.STAT_001 file");
    return StatFile != nullptr;
}

bool Opus::OpenDatFile() {
    DatFile = OpenRequiredCompanion(CompanionName(Path(), "dat_001"), "no DAT_001 file");
    return DatFile != nullptr;
}

int Opus::ReadHeader() {
    if (!DataFile) return 1;
    // The title companion is optional: without it the run still has its header and scans.
    if (auto title = CompanionFile::open(CompanionName(Path(), "txt"))) {
        Guarded("reading the title file", [&] {
            const std::string text = title->in().text(title->size());
            const std::size_t open = text.find('<');
            // A title is taken from between the first '<' and the next '>', so "<Run 7>" gives
            // "Run 7". Without a '>' find returns npos, and the minimum then keeps at most 127
            // characters.
            if (open == std::string::npos || open > 127) return;
            const std::string rest = text.substr(open + 1);
            SetHeaderText(RunTitle, rest.substr(0, std::min<std::size_t>(rest.find('>'), 127)));
        });
    }
    const bool ok = Guarded("reading the header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        DataFile->seek(0);
        const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
        SetHeaderText(MiscInfo, h.text(66, 24));
        SetHeaderText(Instrument, h.text(90, 24));
        SetHeaderText(DateInjected, h.text(258, 9) + "  Time: " + h.text(267, 8));
        IonisationCode = h[1540];
        UpperMass = DecodeHeaderFloat(h.u32le(1552));
        LowerMass = DecodeHeaderFloat(h.u32le(1556));
        DataKind = h[1568];
        ScanType = h[1570];
    });
    // A header that could not be read ends the method here, before the scan type and scan count
    // are derived from it.
    if (!ok) return 1;
    if (DataKind == 2) SpectrumKind = 1;
    Inlet = ScanType != 0 ? "Voltage Scan" : "Magnet Scan";
    ReadScanCount();
    MethodFile = IonisationText(IonisationCode);
    SetUtf8HeaderText(RunFileName, ShownFileName());
    // ReadScanCount returns nothing and reports through ErrorFlag, so its failure reaches the
    // caller here, after the remaining texts are filled in.
    return ErrorFlag;
}

void Opus::ReadScanCount() {
    auto sifi = CompanionFile::open(CompanionName(Path(), "sifi"));
    if (!sifi) {
        Fail("Invalid drive or directory", "no *.SIFI file");
        return;
    }
    Guarded("reading the scan count", [&] {
        sifi->in().seek(4);
        // The count is a signed 16-bit number, so a run read this way has at most 32767 scans.
        const int n = sifi->in().i16le();
        // The count must name status records that are there (and cannot be negative).
        const std::uint64_t records = StatFile ? StatFile->size() / kStatusRecordBytes : 0;
        // The sign is tested first: cast to unsigned, -1 would become a huge number and the
        // message would rest on that alone. With no status file records is 0, and any count but 0
        // is refused.
        if (n < 0 || static_cast<std::uint64_t>(n) > records)
            throw CorruptFile(4, platform::cformat("the scan count %d does not match the %llu scans of the status file",
                                                   n, static_cast<unsigned long long>(records)));
        ScanCount = n;
        NoScans = std::to_string(n);
    });
}

// Scans count from 1, so scan 3 starts two records into the file. A scan of 0 would wrap the
// unsigned subtraction, so callers check the range first. The two mass bounds play no part here.
void Opus::SeekScanRecord(int scan, float, float) {
    StatFile->in().seek((static_cast<std::uint64_t>(scan) - 1) * kStatusRecordBytes);
}

// Reads at the current position of the status file. ReadTic depends on this moving on by one
// record a call, as it seeks once and then reads record after record.
void Opus::ReadStatusRecord(StatusRecord& r) {
    std::uint8_t recBytes[kStatusRecordBytes];
    const platform::ByteView rec = platform::readRecord(StatFile->in(), recBytes);
    r.dataOffset = rec.u32le(4);
    r.pointCount = rec.u32le(8);
    r.totalIntensity = DecodeHeaderFloat(rec.u32le(90));
    r.StepCount = rec.u32le(114);
    r.retentionSeconds = DecodeHeaderFloat(rec.u32le(118));
}

void Opus::CheckScanData(std::uint32_t offset, std::uint64_t bytes) const {
    // The offset is tested first so that the subtraction cannot wrap below zero. With 1000 bytes
    // in the file and an offset of 990, 10 bytes pass and 12 throw.
    if (offset > DatFile->size() || bytes > DatFile->size() - offset)
        throw CorruptFile(offset, "the scan's points run past the end of the data file", DatFile->name());
}

// Works on the shared Status record, so ReadStatusRecord must have filled it for this scan; the
// scan number serves the error position alone.
std::uint32_t Opus::PointsHeld(int scan) const {
    const std::uint64_t size = DatFile ? DatFile->size() : 0;
    const std::uint64_t after = Status.dataOffset <= size ? size - Status.dataOffset : 0;
    if (PointBytes() == 0) {
        // A kind without a decoder has no point size to check by: no point of the format takes
        // fewer than 2 bytes, so the data file still bounds the count.
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(Status.pointCount, after / 2));
    }
    // Dividing the bytes left avoids multiplying an unchecked count. At 6 bytes a point, 100 bytes
    // left hold 16 points, so a count of 17 throws. The reported position adds 8, the place of the
    // point count within its record.
    if (Status.dataOffset > size || Status.pointCount > after / PointBytes())
        throw CorruptFile((static_cast<std::uint64_t>(scan) - 1) * kStatusRecordBytes + 8,
                          platform::cformat("the status record gives %s point%s from byte %s of %s, which holds %s bytes",
                                            FormatByteOffset(Status.pointCount).c_str(), Status.pointCount == 1 ? "" : "s",
                                            FormatByteOffset(Status.dataOffset).c_str(),
                                            DatFile ? DatFile->name().c_str() : "the data file",
                                            FormatByteOffset(size).c_str()),
                          StatFile->name());
    return Status.pointCount;
}

// Hands the points to visit in stored order. The view must hold at least count points, which
// callers ensure by reading that many bytes beforehand.
template <class Visit>
void Opus::DecodePoints(const platform::ByteView& p, std::size_t count, std::uint32_t steps, Visit&& visit) const {
    // This kind stores its own masses: 6 bytes a point, the abundance in the first 2 and the mass
    // in the next 4.
    if (DataKind == 1) {
        for (std::size_t k = 0; k < count; ++k) {
            visit(DecodeMass(p.u32le(6 * k + 2)), DecodeAbundance(p.u16le(6 * k)));
        }
        return;
    }
    // Other kinds store abundances alone, and the mass follows from the point's place. From 500
    // down to 100 in 400 steps, step is 1: point 1 is at 499 and point 400 at 100. Zero steps give
    // a step of 0 rather than a division by zero.
    const double step = steps > 0 ? (UpperMass - LowerMass) / steps : 0.0;
    for (std::size_t k = 1; k <= count; ++k) {
        const double mass = ScanType == 0 ? UpperMass - static_cast<double>(k) * step : LowerMass + static_cast<double>(k) * step;
        visit(mass, DecodeAbundance(p.u16le(2 * (k - 1))));
    }
}

void Opus::ReadTic() {
    TicMin = TicMax = 0.0;
    // A scan chosen earlier by ReadScanInfo no longer counts, so ReadSpectrum delivers nothing
    // until ReadScanInfo is called again.
    m_positioned = false;
    if (!StatFile || ErrorFlag) return;
    const int n = ScanCount;
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the status file", [&] {
        StatFile->in().seek(0);
        for (int s = 0; s < n; ++s) {
            StatusRecord r;
            ReadStatusRecord(r);
            TicAbundance[static_cast<std::size_t>(s)] = r.totalIntensity;
            // Times are kept in whole milliseconds: 12.5 s becomes 12500.
            TicTime[static_cast<std::size_t>(s)] = truncToU32(r.retentionSeconds * 1000.0);
        }
    });
    if (!ok) {
        // A failure part way leaves the arrays half filled, so both are emptied rather than shown
        // as a run that drops to zero.
        TicAbundance.clear();
        TicTime.clear();
        return;
    }
    SetTicRange(n);
}

void Opus::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                        double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = ScanCount;
    // Cleared before anything can fail and set again once the record has passed its checks, so a
    // failed call cannot leave ReadSpectrum with the previous scan.
    m_positioned = false;
    if (!StatFile || scan < 1 || scan > ScanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        SeekScanRecord(scan);
        ReadStatusRecord(Status);
        // The caller sizes its peak list by the count: only points the data file holds are announced.
        const std::uint32_t held = PointsHeld(scan);
        ScanDataOffset = Status.dataOffset;
        ScanPointCount = static_cast<int>(std::min<std::uint32_t>(held, std::numeric_limits<int>::max()));
        m_positioned = true;
        // The parts are cut, not rounded: 385.5 s gives 6 minutes, 25 seconds and 50 hundredths.
        const double x = Status.retentionSeconds;
        minutes = static_cast<int>(std::min<std::uint32_t>(truncToU32(x / 60.0), std::numeric_limits<int>::max()));
        seconds = static_cast<int>(truncToU32(x) % 60u);
        hundredths = static_cast<int>(truncToU32(x * 1000.0) % 1000u / 10u);
        totalIntensity = Status.totalIntensity;
        peakCount = ScanPointCount;
    });
}

void Opus::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (m_positioned && DatFile) {
        if (PointBytes() == 0) {
            Fail("Invalid file format", "not centriod or continum");
            peakCount = 0;
            return;
        }
        Guarded(platform::cformat("reading the points at byte %u", ScanDataOffset), [&] {
            // Continuum points take 2 bytes: reading 6 a point would run past the last scan's data.
            CheckScanData(ScanDataOffset, static_cast<std::uint64_t>(ScanPointCount) * PointBytes());
            // The caller's list may be shorter than the scan, and then the first points are
            // delivered. The step count below still comes from the whole scan, so the masses do
            // not stretch.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(ScanPointCount), peaks.size());
            if (!GrowBuffer(count * PointBytes() + 10)) return;
            DatFile->in().seek(ScanDataOffset);
            DatFile->in().read(Buffer.data(), count * PointBytes());
            // A continuum scan without a step count spreads its points over the mass range.
            const std::uint32_t steps = Status.StepCount != 0 ? Status.StepCount : static_cast<std::uint32_t>(ScanPointCount);
            std::size_t k = 0;
            DecodePoints(platform::ByteView(Buffer).sub(0, count * PointBytes()), count, steps, [&](double mass, double abundance) {
                MS_PEAK& peak = peaks[k++];
                peak.Mass = static_cast<float>(mass);
                peak.Abundance = abundance;
                peak.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, abundance);
            });
            // Set after the last point is decoded, so a read that throws reports 0 points even if
            // some peaks were already written.
            delivered = static_cast<int>(count);
        });
    }
    if (delivered > 0) {
        // The range is taken from the two end points instead of a search, relying on magnet scans
        // being stored from high mass to low and voltage scans from low to high.
        const float first = peaks[0].Mass, last = peaks[static_cast<std::size_t>(delivered) - 1].Mass;
        TheSpectrumMassRange.Upper = ScanType == 0 ? first : last;
        TheSpectrumMassRange.Lower = ScanType == 0 ? last : first;
    }
    peakCount = delivered;
}

void Opus::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    // Returns with out untouched; the sums are set to 0 scan by scan in the loop below.
    if (!StatFile || !DatFile || PointBytes() == 0) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, ScanCount, out.size());
    if (first > last) return;
    const double low = lowMass, high = highMass;
    const bool falling = ScanType == 0;
    std::vector<std::uint8_t> scratch;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", first), [&] {
        for (int scan = first; scan <= last; ++scan) {
            double& sum = out[static_cast<std::size_t>(scan) - 1];
            sum = 0.0;
            SeekScanRecord(scan, highMass, lowMass);
            // A local record, not Status, so the scan picked by ReadScanInfo stays valid for
            // ReadSpectrum.
            StatusRecord r;
            ReadStatusRecord(r);
            const std::uint64_t bytes = static_cast<std::uint64_t>(r.pointCount) * PointBytes();
            // Checked before the buffer is sized, so a damaged point count throws here instead of
            // asking for up to 4294967295 points of memory.
            CheckScanData(r.dataOffset, bytes);
            scratch.resize(bytes);
            DatFile->in().seek(r.dataOffset);
            DatFile->in().read(scratch.data(), bytes);
            bool done = false;
            DecodePoints(platform::ByteView(scratch), r.pointCount, r.StepCount != 0 ? r.StepCount : r.pointCount,
                         [&](double mass, double abundance) {
                             // DecodePoints cannot be stopped from inside the visitor, so done
                             // skips the rest. With a window of 100 to 200 on a falling scan, 250
                             // is passed over, 150 is added and 90 sets done.
                             if (done) return;
                             // Magnet scans fall in mass, voltage scans rise: the far bound ends the scan.
                             if (falling ? mass > high : mass < low) return;
                             if (falling ? mass < low : mass > high) {
                                 done = true;
                                 return;
                             }
                             sum += abundance;
                         });
        }
    });
}

// The scan type and ionization lines print Inlet and MethodFile, the base class fields in which
// ReadHeader stored those texts.
void Opus::ListHeader(std::vector<std::string>& list) {
    list.push_back("*** OPUS Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Title     : " + RunTitle.str());
    list.push_back("Misc Info     : " + MiscInfo.str());
    list.push_back("Operator      : " + Operator.str());
    list.push_back("Date Injected : " + DateInjected.str());
    list.push_back("Instrument    : " + Instrument.str());
    list.push_back("Scan Type        : " + Inlet.str());
    list.push_back("Ionization Method : " + MethodFile.str());
    list.push_back("No Scans      : " + NoScans.str());
}
