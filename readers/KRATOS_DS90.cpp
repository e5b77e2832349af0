/*
 * Reads a run kept in several files that differ only in extension: RN holds the run header, TC the
 * total ion trace, MX the scan index and MS the scans. Construction reads the header and keeps MS
 * and MX open for later picks. IndexEntry turns a scan number into a position in MS, LookUp parses
 * the scan header there into m_scan, and DecodePeaks turns the records behind it into peaks.
 * ReadScanInfo has to select a scan before ReadSpectrum can deliver it, since m_scan and
 * m_positioned carry the selection between them. ReadIonChromatogram works through the same state
 * and drops the selection.
 */
#include "readers/KRATOS_DS90.h"

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "readers/CompanionFile.h"
#include "platform/ByteView.h"

KESTRUM_READER_CREATOR(KRATOS_DS90)

KRATOS_DS90::KRATOS_DS90(std::string path) : MS_FILE(std::move(path)) {
    // The header goes first because m_scanCount, which it sets, bounds the index, the TIC and the
    // scan numbers accepted later.
    ReadHeader();
    if (ErrorFlag) return;
    DataFile = OpenCompanion("MS");
    // The scans are read from it at each pick, long after the opening.
    if (DataFile) Follow(platform::FileWatch::of(FindCompanionPath(CompanionPath("MS"))));
    // So is the index, first read at the first pick: opened now, a run copied over this one later
    // gives it no index of its own.
    m_mx = OpenCompanion("MX");
    // A missing index does not fail the opening: m_mx stays null and IndexEntry reports it at the
    // first pick.
    if (m_mx) Follow(platform::FileWatch::of(FindCompanionPath(CompanionPath("MX"))));
    // A run without its scans cannot be read: refuse it rather than hand over an empty reader.
    if (!DataFile) Fail("failed ot open MS file", "file error", platform::MsgIcon::Warning);
}

KRATOS_DS90::~KRATOS_DS90() = default;

std::string KRATOS_DS90::CompanionPath(std::string_view extension) const {
    return platform::replaceExtension(platform::toNativePath(Path()), extension);
}

std::unique_ptr<platform::BinaryInput> KRATOS_DS90::OpenCompanion(std::string_view extension) const {
    return OpenCompanionInput(CompanionPath(extension));
}

// Decodes a 4-byte big-endian float: the top 6 bits are the exponent, biased by 16, and the other
// 26 the fraction below an implied leading 0.5. Bytes 5E 40 00 00 give e = 23 and f = 0.5 + 0.25 +
// 0.03125 = 0.78125, so 0.78125 * 2^7 = 100. There is no sign and no zero: four zero bytes decode
// to 2^-17.
double KRATOS_DS90::KratosFloat(const std::uint8_t* b) {
    const int e = b[0] >> 2;
    double f = 0.5;
    if (b[0] & 2) f += 0.25;
    if (b[0] & 1) f += 0.125;
    const std::uint32_t bits = (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    f += std::ldexp(static_cast<double>(bits), -27);
    return std::ldexp(f, e - 16);
}

std::string KRATOS_DS90::ScanRateText(double rate) {
    // KratosFloat can return values near 2^47, so the range is checked before rounding; a rate
    // outside it gives an empty text.
    if (!std::isfinite(rate) || rate < 0.0 || rate >= 1e7) return {};
    const long long hundredths = std::llround(rate * 100.0);
    std::string text;
    if (hundredths < 100) text = platform::cformat("0.%02lld", hundredths);
    else text = std::to_string(hundredths);
    // The field holds 5 characters: fewer decimals rather than a cut number.
    if (text.size() > 5) text = std::to_string(std::llround(rate * 10.0));
    if (text.size() > 5) text = std::to_string(std::llround(rate));
    return text.size() > 5 ? std::string() : text;
}

int KRATOS_DS90::ReadHeader() {
    std::string why;
    auto rn = OpenCompanionInput(CompanionPath("RN"), &why);
    if (!rn) {
        Fail(InvalidDriveText(FindCompanionPath(CompanionPath("RN")), why), "File error");
        return 1;
    }
    // The record is 188 bytes because the run title, its last field, takes bytes 128 to 187.
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[188];
        const platform::ByteView h = platform::readRecord(*rn, hBytes);
        m_scanCount = h.u16be(2);
        NoScans = std::to_string(m_scanCount);
        // These two fields carry the parts of one duration: ListHeader prints StartTime as its
        // minutes and EndTime as its seconds.
        StartTime = std::to_string(h.u16be(8));
        EndTime = std::to_string(h.u16be(10));
        // VialNumber carries the resolution setting, which ListHeader prints as "Resolution". A
        // letter other than H, L or S leaves the two raw characters as the text.
        switch (h[14]) {
        case 'H': VialNumber = "HIGH"; break;
        case 'L': VialNumber = "LOW"; break;
        case 'S':
            VialNumber = "SLRP";
            m_defaultRecordSize = 2;
            break;
        default: SetHeaderText(VialNumber, std::string_view(reinterpret_cast<const char*>(h.sub(14, 2).data()), 2).substr(0, 2));
        }
        ScanRate = ScanRateText(KratosFloat(h.sub(20, 4).data()));
        SetHeaderText(RunTitle, h.text(128, 60));
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

void KRATOS_DS90::ReadTic() {
    if (!DataFile) return;
    auto tc = OpenCompanion("TC");
    if (!tc) {
        platform::ui().messageBox("Failed to open TIC file", "file error", platform::MsgIcon::Warning);
        return;
    }
    if (!AllocateTic(m_scanCount)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the TIC file", [&] {
        std::uint8_t hBytes[kRecordBytes];
        const platform::ByteView h = platform::readRecord(*tc, hBytes);
        // A scaled value is stored as a 16-bit mantissa with its exponent in the low bits of the
        // byte just before it; the high bits of that byte are masked off.
        TicMin = Scaled(h.u16be(26), h[25] & 0x0F);
        TicMax = Scaled(h.u16be(30), h[29] & 0x0F);
        // One 6-byte record a scan: a file with fewer is refused, not read past its end.
        tc->require(std::uint64_t(m_scanCount) * 6, "TIC records");
        for (int i = 0; i < m_scanCount; ++i) {
            std::uint8_t rBytes[6];
            const platform::ByteView r = platform::readRecord(*tc, rBytes);
            TicAbundance[static_cast<std::size_t>(i)] = Scaled(r.u16be(2), r[1] & 0x0F);
            // The top bit is not part of the time and is masked off: 0x803C gives 60, stored as
            // 60000. The largest value, 32767 * 1000, still fits 32 bits.
            TicTime[static_cast<std::size_t>(i)] = (r.u16be(4) & 0x7FFFu) * 1000u;
        }
    });
    // Both arrays go together, so a read that breaks off leaves no half-filled trace.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
    }
}

// Gives the position of a scan's header in MS, counted from 1, or nullopt for a scan that is
// missing or out of range. The first call loads the index into memory, and later calls only look
// it up.
std::optional<std::uint64_t> KRATOS_DS90::IndexEntry(int scan) {
    if (!m_indexRead) {
        // Moving the file into a local closes it when this block ends, whichever way it is left.
        const std::unique_ptr<platform::BinaryInput> mx = std::move(m_mx);
        m_indexRead = true;   // said once: a run without its index has no scans to show
        if (!mx) {
            platform::ui().messageBox("failed ot open MX file", "file error", platform::MsgIcon::Warning);
            return std::nullopt;
        }
        // One 4-byte slot stands before the first scan's, so scan n lies at byte 4 * n and 10
        // scans need 44 bytes.
        const std::uint64_t wanted = 4ull * (static_cast<std::uint64_t>(m_scanCount) + 1);
        m_index = mx->bytes(std::min<std::uint64_t>(mx->size(), wanted));
        // An index without an entry for every scan was cut: said once, and its scans are missing.
        if (mx->size() < wanted) {
            // The leading slot is not counted: a 30-byte index has 7 whole slots, hence entries
            // for 6 scans.
            const std::uint64_t entries = mx->size() >= 4 ? mx->size() / 4 - 1 : 0;
            ReportReadError("reading the scan index", mx->size(),
                            platform::cformat("the index ends after %llu of the %d scans' entries",
                                              static_cast<unsigned long long>(entries), m_scanCount),
                            platform::lastComponent(mx->name()));
        }
    }
    const std::size_t at = 4 * static_cast<std::size_t>(scan);
    // After a failed load m_index is empty, so every scan ends here without a second message.
    if (scan < 1 || at + 4 > m_index.size()) return std::nullopt;
    const std::uint8_t* e = m_index.data() + at;
    const std::uint32_t position = (std::uint32_t{e[0]} << 24) | (std::uint32_t{e[1]} << 16) | (std::uint32_t{e[2]} << 8) | e[3];
    if (position == 0 || e[0] == 0xFF) return std::nullopt;   // a missing scan
    return position;
}

// Fills m_scan from the scan's header and sets m_positioned only at the very end, so a failure on
// the way leaves no scan selected. False means a missing scan or one without peaks.
bool KRATOS_DS90::LookUp(int scan) {
    m_positioned = false;
    const auto position = IndexEntry(scan);
    if (!position) return false;
    // Positions count from 1 while seek counts from 0; IndexEntry has already turned away 0, which
    // would wrap here.
    DataFile->seek(*position - 1);
    std::uint8_t hBytes[kRecordBytes];
    const platform::ByteView h = platform::readRecord(*DataFile, hBytes);
    ScanHeader& s = m_scan;
    s.integerMass = h[1] == 1;
    s.peaks = h.u16be(2);
    s.recordSize = h.u16be(4);
    s.minutes = h.u16be(8);
    s.seconds = h.u16be(10);
    s.totalIntensity = Scaled(h.u16be(18), h[17] & 0x0F);
    s.basePeak = Scaled(h.u16be(22), h[21] & 0x07);
    s.lowMass = KratosFloat(h.sub(24, 4).data());
    s.highMass = KratosFloat(h.sub(28, 4).data());
    s.compressedWords = h.u16be(38);
    // The peak records start right behind the header. Keeping the place lets DecodePeaks seek
    // there itself, so a spectrum can be read repeatedly.
    s.dataPosition = DataFile->position();
    if (s.peaks == 0) return false;
    // Integer-mass scans number their peaks 1, 2, 3 and so on, so the range follows from the
    // count: 200 peaks give 1 to 210.
    TheSpectrumMassRange.Lower = s.integerMass ? 1.0f : static_cast<float>(s.lowMass);
    TheSpectrumMassRange.Upper = s.integerMass ? static_cast<float>(s.peaks + 10) : static_cast<float>(s.highMass);
    m_positioned = true;
    return true;
}

void KRATOS_DS90::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                               double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_scanCount;
    m_positioned = false;
    if (!DataFile || scan < 1 || scan > m_scanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        // Asked ahead of LookUp to tell two cases apart: a scan missing from the index sets
        // ErrorFlag, while one with no peaks just returns zeros.
        if (!IndexEntry(scan)) {
            ErrorFlag = 1;   // the index has no such scan
            return;
        }
        if (!LookUp(scan)) return;
        seconds = m_scan.seconds;
        minutes = m_scan.minutes;
        totalIntensity = m_scan.totalIntensity;
        peakCount = m_scan.peaks;
    });
}

// Decodes the scan in m_scan into `peaks` and returns how many were written, at most peaks.size()
// and the count in the scan header. LookUp must have succeeded first.
std::size_t KRATOS_DS90::DecodePeaks(std::span<MS_PEAK> peaks) {
    const ScanHeader& s = m_scan;
    DataFile->seek(s.dataPosition);
    std::size_t n = 0;
    if (s.recordSize == 8) {
        const std::size_t count = std::min<std::size_t>(s.peaks, peaks.size());
        const std::vector<std::uint8_t> data = DataFile->bytes(count * 8);
        for (; n < count; ++n) {
            const auto r = platform::ByteView(data).sub(8 * n, 8);
            MS_PEAK& p = peaks[n];
            p.Mass = s.integerMass ? static_cast<float>(n + 1) : static_cast<float>(KratosFloat(r.data()));
            p.Flags = r[4];
            p.Abundance = Scaled(r.u16be(6), r[5] & 0x07);
        }
        return n;
    }
    // Compressed: records of 4 bytes (mass in quarter units) or 2 (mass down from the previous).
    const std::vector<std::uint8_t> data = DataFile->bytes(std::size_t{s.compressedWords} * 2);
    double mass = 0.0;
    for (std::size_t i = 0; i + 2 <= data.size() && n < peaks.size() && n < s.peaks;) {
        const std::uint8_t b0 = data[i];
        const std::uint32_t mantissa = ((b0 & 1u) << 8) | data[i + 1];
        const unsigned exponent = (b0 >> 1) & 0x07;
        // The first byte packs a 4-bit mass step, a 3-bit exponent and the top bit of a 9-bit
        // mantissa. A step of 0 marks the 4-byte form with its own mass: 00 64 01 90 is mass 400 /
        // 4 = 100 with mantissa 100. A following 42 32 steps down 4 quarters to mass 99, with
        // exponent 1 and mantissa 50.
        const unsigned h = b0 >> 4;
        MS_PEAK& p = peaks[n];
        if (h == 0) {
            // A 4-byte record cut off by the end of the data is dropped; the peaks before it
            // stand.
            if (i + 4 > data.size()) break;
            mass = platform::ByteView(data).u16be(i + 2) * 0.25;
            p.Flags = 0;
            i += 4;
        } else {
            mass -= h * 0.25;
            p.Flags = kPeakAvailable;
            i += 2;
        }
        p.Mass = s.integerMass ? static_cast<float>(n + 1) : static_cast<float>(mass);
        p.Abundance = Scaled(mantissa, exponent);
        ++n;
    }
    return n;
}

void KRATOS_DS90::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t delivered = 0;
    if (DataFile && m_positioned) {
        Guarded("reading the peaks of a scan", [&] {
            delivered = DecodePeaks(peaks);
            // The maximum comes from the scan header, not from the peaks delivered, so a short
            // `peaks` span does not change it.
            maxAbundance = m_scan.basePeak;
        });
    }
    peakCount = static_cast<int>(delivered);
}

void KRATOS_DS90::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile) return;
    const int from = std::max(firstScan, 1);
    // `out` is indexed by scan number less one, not from firstScan, so its size limits the last
    // scan too.
    const std::int64_t to = std::min<std::int64_t>({lastScan, m_scanCount, static_cast<std::int64_t>(out.size())});
    if (from > to) return;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", from), [&] {
        std::vector<MS_PEAK> peaks;
        // Each scan through its own index entry: a missing scan leaves its entry 0 and no other.
        for (std::int64_t s = from; s <= to; ++s) {
            double& sum = out[static_cast<std::size_t>(s) - 1];
            sum = 0.0;
            // Integer-mass scans have running numbers in place of measured masses, so they add
            // nothing and their entry stays 0.
            if (!LookUp(static_cast<int>(s)) || m_scan.integerMass) continue;
            peaks.resize(std::size_t{m_scan.peaks} + 100);
            const std::size_t n = DecodePeaks(peaks);
            for (std::size_t i = 0; i < n; ++i) {
                const float mass = peaks[i].Mass;
                if (mass == 0.0f) continue;
                if (mass < lowMass) break;   // masses descend
                if (mass <= highMass) sum += peaks[i].Abundance;
            }
        }
    });
    // m_scan now describes the last scan summed, so the next ReadSpectrum needs a new
    // ReadScanInfo.
    m_positioned = false;
}

void KRATOS_DS90::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    // The line height is at least 1, which keeps the second line below the first even if the
    // canvas measures no height.
    const int h = std::max(1, dc.textExtent("10").cy);
    dc.textOut({20, 10}, "KRATOS DS90 FILE NAME  :    " + ShownFileName());
    dc.textOut({20, 10 + h}, "RUN TITLE  :    " + RunTitle.str());
}

void KRATOS_DS90::ListHeader(std::vector<std::string>& list) {
    list.push_back("******Kratos DS90/DS55 Header Information*********");
    list.push_back("Run File   : " + FullPath.str());
    list.push_back("Run Name   : " + RunTitle.str());
    list.push_back("No Scans   : " + NoScans.str());
    list.push_back("Run time   : " + StartTime.str() + " min " + EndTime.str() + " sec ");
    list.push_back("Scan Rate  : " + ScanRate.str());
    list.push_back("Resolution : " + VialNumber.str());
}
