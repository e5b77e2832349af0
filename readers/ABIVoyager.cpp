/*
 * Opens a Voyager run by checking its signature, finding the trailer from the end of the file and
 * loading the table of scan offsets that the trailer points to. Later scan access goes through
 * ReadScanHeader, which looks up the offset and checks it against the trailer position, so
 * ReadHeader has to succeed first. File reads run inside Guarded, and a false result ends the
 * calling method. The chromatogram is built from the total intensity in each scan header, while
 * spectra and ion traces come back empty or zero because point data are not decoded.
 */
#include "readers/ABIVoyager.h"

#include <algorithm>
#include <filesystem>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Texts whose first byte is not 7-bit ASCII are leftovers, not values: they count as empty.
bool shown(std::string_view text) { return !text.empty() && static_cast<unsigned char>(text[0]) < 0x80; }

}  // namespace

// Row spacing comes from the measured height of "10", so the block follows the canvas font; the
// first row sits at y = 1 and the others at multiples of that height.
void PrintShortHeader(platform::Canvas& dc, const MS_FILE& file) {
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const int h = dc.textExtent("10").cy;
    // The error_code overload returns an empty path on failure instead of throwing, so the line
    // then shows only its label.
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    dc.textOut({20, 1}, "File        :  " + cwd);
    dc.textOut({20, h}, "Title       :  " + file.Operator.str() + " : " + file.FullPath.str());
    dc.textOut({20, 2 * h}, "Misc Info : " + file.MiscInfo.str());
    dc.textOut({20, 3 * h}, "Acquired :  " + file.DateInjected.str() + "      Using AcqMethod :  " + file.MethodFile.str());
}

// Each failed step returns early and leaves the object constructed, so callers learn of the
// failure from the error state and not from an exception.
ABIVoyager::ABIVoyager(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    bool isVoyager = false;
    Guarded("reading the file header", [&] {
        DataFile->seek(4);
        isVoyager = DataFile->u32le() == kSignature;
    });
    // A read failure, such as a file shorter than eight bytes, stops here so that it is not also
    // reported as a wrong file type.
    if (ErrorFlag) return;
    if (!isVoyager) {
        Fail("Not ABIVoyager file", "File error");
        return;
    }
    ReadHeader();
}

ABIVoyager::~ABIVoyager() = default;

// Returns 0 on success and 1 when the file structure or the first scan cannot be read.
int ABIVoyager::ReadHeader() {
    const bool ok = Guarded("reading the header", [&] {
        platform::BinaryInput& in = *DataFile;
        in.seek(0);
        // This check comes before the size arithmetic below: in a file shorter than 164 bytes the
        // unsigned subtraction would wrap and let any trailer size pass.
        in.require(kFileHeaderBytes, "file header");
        in.seek(18);
        const std::uint16_t trailerSize = in.u16le();
        if (trailerSize < kTrailerBytes || trailerSize > in.size() - kFileHeaderBytes)
            throw CorruptFile(18, "the trailer size does not fit the file");
        // In a file of 1000 bytes with a 20-byte trailer, the trailer starts at 980, the count at
        // 988 and the index offset at 992. The offset then ends at 1000, which is why 20 bytes is
        // the smallest trailer accepted.
        const std::uint64_t trailerAt = in.size() - trailerSize;
        in.seek(trailerAt + 8);
        const std::uint32_t n = in.u32le();
        const std::uint64_t indexAt = in.u64le();
        // The trailer is found from the end of the file: in a cut file it is whatever bytes stand
        // there, so its count and index must describe a run that fits between the file header and
        // the trailer, or the file is not whole.
        if (n == 0)
            throw CorruptFile(trailerAt + 8, "the trailer lists no scans (the file may be cut at byte " +
                                                 FormatByteOffset(in.size()) + ")");
        // The offset is compared with the trailer before the subtraction, which therefore cannot
        // wrap, and dividing by 8 avoids overflow in n * 8. With the trailer at 980 and the index
        // at 900, at most 10 entries fit. This also bounds the allocation below by the file size.
        if (indexAt < kFileHeaderBytes || indexAt > trailerAt || n > (trailerAt - indexAt) / 8)
            throw CorruptFile(trailerAt + 8, "the scan index of the trailer does not lie between the file header and "
                                             "the trailer (the file may be cut at byte " + FormatByteOffset(in.size()) + ")");
        m_trailerAt = trailerAt;
        in.seek(indexAt);
        m_scanIndex.resize(n);
        for (auto& offset : m_scanIndex) offset = in.u64le();
        // Set last, so a read that throws midway leaves the count at its earlier value, 0 on a
        // first call, and ReadScanHeader then rejects every scan.
        m_scans = n;
    });
    if (!ok) return 1;
    Inlet = "MALDI_TOF";
    MethodFile = "TOF";
    NoScans = platform::cformat("%u", m_scans);
    TicMin = 0;
    SetUtf8HeaderText(RunFileName, ShownFileName());
    if (RunFileName.empty()) SetUtf8HeaderText(RunFileName, FullPath.view());
    if (m_scans == 0) return 0;
    // The first scan stands for the whole run in the header texts. Several inherited fields are
    // reused: Operator carries the laser shots, VialNumber the operating mode and MiscInfo the
    // calibration constants.
    ScanHeader first;
    if (!Guarded("reading scan 1", [&] { first = ReadScanHeader(1); })) return 1;
    Instrument = platform::cformat("Voyager Serial No :%d", first.serialNumber);
    Operator = platform::cformat("No Lazer Shots %d", first.laserShots);
    // Provisional: this is the first scan's total only, until ReadTic replaces it with the maximum
    // over all scans.
    TicMax = first.totalIntensity;
    static const char* kModes[4] = {"Lin", "Refl", "MSMS", "PSD"};
    // Modes count from 1, so mode 2 picks "Refl"; a value outside 1 to 4 leaves VialNumber
    // unchanged.
    if (first.operatingMode >= 1 && first.operatingMode <= 4) VialNumber = kModes[first.operatingMode - 1];
    MiscInfo = platform::cformat("Calibration constants C1:%9.8f C2: %9.8e C3: %9.8e", first.calibration[0],
                                 first.calibration[1], first.calibration[2]);
    return 0;
}

// Scans are numbered from 1. Bad numbers and offsets throw, so callers wrap this in Guarded.
ABIVoyager::ScanHeader ABIVoyager::ReadScanHeader(int scan) {
    if (scan < 1 || static_cast<std::uint32_t>(scan) > m_scans) throw CorruptFile(0, "no such scan");
    platform::BinaryInput& in = *DataFile;
    const std::uint64_t at = m_scanIndex[static_cast<std::size_t>(scan - 1)];
    // The whole 320-byte header must end at or before the trailer: with the trailer at 980, the
    // last valid offset is 660. The fields read below end at byte 128 of the header, so this one
    // check covers them all.
    if (at < kFileHeaderBytes || at > m_trailerAt || m_trailerAt - at < kScanHeaderBytes)
        throw CorruptFile(at, "the scan header lies outside the scans of the file");
    ScanHeader h;
    in.seek(at + 24);
    h.serialNumber = in.i32le();
    h.operatingMode = in.i16le();
    in.seek(at + 36);
    h.points = in.i32le();
    in.seek(at + 68);
    h.totalIntensity = in.f64le();
    in.seek(at + 92);
    h.laserShots = in.i32le();
    in.seek(at + 104);
    for (double& c : h.calibration) c = in.f64le();
    return h;
}

void ABIVoyager::ReadTic() {
    if (!AllocateTic(static_cast<int>(std::min<std::uint32_t>(m_scans, INT32_MAX)))) {
        ErrorFlag = 1;
        return;
    }
    if (!GrowBuffer(24576)) return;
    // The minimum starts at 0, so it stays there unless a total is negative: totals of 500 and 300
    // give a range of 0 to 500.
    TicMin = 0;
    TicMax = 0;
    // The run has no retention times (said, never shown as 0:00): each scan header's total
    // intensity makes the trace.
    SetScansWithoutTime(std::vector<bool>(m_scans, true));
    for (std::uint32_t s = 1; s <= m_scans; ++s) {
        ScanHeader h;
        // A failed scan ends the loop; the entries and limits gathered before it remain.
        if (!Guarded(platform::cformat("reading scan %u", s), [&] { h = ReadScanHeader(static_cast<int>(s)); })) return;
        TicAbundance[s - 1] = h.totalIntensity;
        TicMax = std::max(TicMax, h.totalIntensity);
        TicMin = std::min(TicMin, h.totalIntensity);
    }
}

void ABIVoyager::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                              double& totalIntensity, int& scanCount) {
    // Outputs are cleared before any check, so an invalid scan number or a failed read yields
    // zeros, yet the scan count is still delivered.
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0;
    scanCount = static_cast<int>(std::min<std::uint32_t>(m_scans, INT32_MAX));
    m_current = ScanHeader{};
    if (scan < 1 || static_cast<std::uint32_t>(scan) > m_scans) return;
    if (!Guarded(platform::cformat("reading scan %d", scan), [&] { m_current = ReadScanHeader(scan); })) return;
    ScanRecordOffset = static_cast<std::int64_t>(m_scanIndex[static_cast<std::size_t>(scan - 1)]);
    // The announced count can be no larger than the bytes after the header could hold.
    const std::uint64_t after = DataFile->size() - static_cast<std::uint64_t>(ScanRecordOffset) - kScanHeaderBytes;
    // For a scan at offset 200 in a file of 1000 bytes, 480 bytes follow the header, so an
    // announced 5000 points becomes 120 and a negative count becomes 0. The subtraction above
    // cannot wrap, because ReadScanHeader has already placed the header inside the file.
    peakCount = static_cast<int>(std::clamp<std::int64_t>(m_current.points, 0, static_cast<std::int64_t>(after / 4)));
    totalIntensity = m_current.totalIntensity;
}

void ABIVoyager::ReadSpectrum(std::span<MS_PEAK> /*peaks*/, double& maxAbundance, int& peakCount) {
    maxAbundance = 0;
    peakCount = 0;  // the point data are not decoded: nothing was delivered
}

// Fills the requested scans with zeros, limited to the span: scans 0 to 9 with five slots clear
// slots 0 to 4. A range that starts after its end writes nothing.
void ABIVoyager::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float, float) {
    if (firstScan < 1) firstScan = 1;
    const std::size_t last = std::min(static_cast<std::size_t>(std::max(lastScan, 0)), out.size());
    for (std::size_t s = static_cast<std::size_t>(firstScan); s <= last; ++s) out[s - 1] = 0;
}

// Optional fields are left out when empty or not plain text, while the path, scan count and scan
// rate lines are written regardless. VialNumber is labelled as the operating mode because
// ReadHeader stores the mode there.
void ABIVoyager::ListHeader(std::vector<std::string>& list) {
    list.push_back("*** ABI Voyager Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    if (shown(RunTitle)) list.push_back(RunTitle.str());
    if (shown(MiscInfo)) list.push_back(MiscInfo.str());
    if (shown(Operator)) list.push_back(Operator.str());
    if (shown(DateInjected)) list.push_back("Date Injected : " + DateInjected.str());
    if (shown(Instrument)) list.push_back("Instrument    : " + Instrument.str());
    if (shown(Inlet)) list.push_back("Inlet         : " + Inlet.str());
    if (shown(MethodFile)) list.push_back("Method file   : " + MethodFile.str());
    if (shown(VialNumber)) list.push_back("Operating Mode : " + VialNumber.str());
    list.push_back("No Scans      : " + NoScans.str());
    list.push_back("Scan Rate (hz): " + ScanRate.str());
}

void ABIVoyager::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

KESTRUM_READER_CREATOR(ABIVoyager)
