/*
 * Shows a run spread over several files with one base name. The mass range in the header fixes how
 * many blocks a scan's intensity table takes and where they lie, so the constructor reads the
 * header before it opens the tables, which then stay open for later reads. ReadScanInfo counts a
 * scan's peaks and makes it current; ReadSpectrum delivers the peaks of that current scan, so it
 * has to be called second. Totals and retention times come from ReadTic, which ReadScanInfo
 * triggers through RequireTic when they are not loaded yet.
 */
#include "readers/KRATOS_MACH3.h"

#include <algorithm>
#include <ctime>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "readers/CompanionFile.h"
#include "platform/ByteView.h"

namespace {

// Takes the stamp as seconds since 1970 and formats it in UTC, so the text does not shift with the
// machine's time zone. A time gmtime_r cannot convert gives an empty string.
std::string utcText(std::uint32_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    return platform::cformatTime("%a, %b %d, %Y , Time : %H:%M", tm);
}

constexpr std::uint32_t kIntensityBits = 0x7FFFFFFFu;   // an entry's intensity: its low 31 bits
constexpr std::uint32_t kCountBits = 0x00FFFFFFu;       // the scan total adds the low 24 bits

}  // namespace

KESTRUM_READER_CREATOR(KRATOS_MACH3)

KRATOS_MACH3::KRATOS_MACH3(std::string path) : MS_FILE(std::move(path)) {
    // A failed header sets ErrorFlag, and the tables are then left unopened: without the two
    // masses no block position can be worked out.
    ReadHeader();
    if (ErrorFlag) return;
    DataFile = OpenCompanion("nominal");
    // The scans are read from it at each pick, long after the opening.
    if (DataFile) Follow(platform::FileWatch::of(FindCompanionPath(CompanionPath("nominal"))));
    // Without its intensity tables the run has nothing to show: refuse it.
    if (!DataFile) Fail("failed ot open MS file", "file error", platform::MsgIcon::Warning);
}

KRATOS_MACH3::~KRATOS_MACH3() = default;

std::string KRATOS_MACH3::CompanionPath(std::string_view extension) const {
    return platform::replaceExtension(platform::toNativePath(Path()), extension);
}

std::unique_ptr<platform::BinaryInput> KRATOS_MACH3::OpenCompanion(std::string_view extension) const {
    return OpenCompanionInput(CompanionPath(extension));
}

int KRATOS_MACH3::ReadHeader() {
    std::string why;
    auto run = OpenCompanionInput(Path(), &why);
    if (!run) {
        Fail(InvalidDriveText(FindCompanionPath(Path()), why), "File error");
        return 1;
    }
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[kHeaderBytes];
        const platform::ByteView h = platform::readRecord(*run, hBytes);
        m_scanCount = h.u16be(6);
        const std::uint32_t lengthMs = h.u32be(8);
        m_highMass = h.u16be(32);
        m_lowMass = h.u16be(34);
        // BlocksPerScan and EntriesPerScan cast the difference to unsigned, so a reversed pair
        // would become a huge block count. Equal masses pass and give zero blocks, hence scans
        // without entries.
        if (m_highMass < m_lowMass)
            throw CorruptFile(32, platform::cformat("the highest mass %u lies below the lowest, %u", unsigned{m_highMass},
                                                    unsigned{m_lowMass}));
        NoScans = std::to_string(m_scanCount);
        // The run length is split over two text fields: 754000 ms gives StartTime "12" and EndTime
        // "34", which ListHeader joins into 12 min 34 sec.
        StartTime = std::to_string(lengthMs / 60000);
        EndTime = std::to_string((lengthMs % 60000) / 1000);
        MassWindowHigh = m_highMass;
        MassWindowLow = m_lowMass;
        // The title ends at a line end; without one, at its first zero byte or the field's end.
        const std::string_view field(reinterpret_cast<const char*>(h.sub(88, 128).data()), 128);
        std::string_view title = platform::firstLine(field);
        // Without a zero byte find returns npos, and substr then keeps the whole line.
        title = title.substr(0, title.find('\0'));
        SetHeaderText(RunTitle, title);
        SetHeaderText(DateInjected, utcText(h.u32be(1020)));
        VialNumber = "LOW";
        ScanRate = "?";
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    return ok ? ErrorFlag : 1;
}

// Adding 31 before the division rounds up: masses 10 to 110 give (100 + 31) / 32 = 4 blocks.
std::uint32_t KRATOS_MACH3::BlocksPerScan() const {
    return (static_cast<std::uint32_t>(m_highMass - m_lowMass) + kEntriesPerBlock - 1) / kEntriesPerBlock;
}

// Counts both end masses, so 10 to 110 gives 101 entries. When the span is an exact multiple of 32
// the blocks hold one fewer: 10 to 74 is 65 masses, but its 2 blocks end after 64, so the highest
// mass has no entry.
std::uint32_t KRATOS_MACH3::EntriesPerScan() const {
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(m_highMass - m_lowMass) + 1,
                                   BlocksPerScan() * kEntriesPerBlock);
}

// Inside a group, the records of one block for all 64 scans lie together (64 x 128 = 8192 bytes)
// before the next block begins. With 4 blocks a scan, block 1 of scan 66 has s = 65 and group 1: 4
// x 8192 + 8192 + 1 x 128 = 41088. The scan must be at least 1, since 0 would wrap the unsigned
// subtraction.
std::uint64_t KRATOS_MACH3::BlockPosition(int scan, std::uint32_t block) const {
    const std::uint64_t s = static_cast<std::uint64_t>(scan) - 1;
    const std::uint64_t group = s / kScansPerGroup;
    return group * BlocksPerScan() * 8192u + std::uint64_t{block} * 8192u + (s % kScansPerGroup) * kBlockBytes;
}

void KRATOS_MACH3::ReadTic() {
    if (!DataFile) return;
    TicMin = TicMax = 0;
    auto tic = OpenCompanion("TIC");
    if (!tic) {
        Fail("Failed to open TIC file", "file error", platform::MsgIcon::Warning);
        return;
    }
    if (!AllocateTic(m_scanCount)) {
        // AllocateTic has already shown its message, so only the flag is set here.
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the TIC and retention-time files", [&] {
        // One 4-byte value a scan in each file: fewer are refused, not read past.
        tic->require(4ull * static_cast<std::uint64_t>(m_scanCount), "TIC values");
        for (int i = 0; i < m_scanCount; ++i) {
            const double v = tic->u32be();
            TicAbundance[static_cast<std::size_t>(i)] = v;
            // The first value replaces the initial 0, which would otherwise stay the minimum of
            // any run.
            TicMin = i == 0 ? v : std::min(TicMin, v);
            TicMax = std::max(TicMax, v);
        }
        auto rt = OpenCompanion("RT");
        if (!rt) {
            Fail("Failed to open RT file", "file error", platform::MsgIcon::Warning);
            return;
        }
        rt->require(4ull * static_cast<std::uint64_t>(m_scanCount), "retention times");
        for (int i = 0; i < m_scanCount; ++i) TicTime[static_cast<std::size_t>(i)] = rt->u32be();
    });
    // Both arrays are emptied together, so a missing or short ".RT" does not leave totals paired
    // with times that were never read.
    if (!ok || ErrorFlag) {
        TicAbundance.clear();
        TicTime.clear();
    }
}

// Index k of the result is mass L + k, which ReadSpectrum relies on. The last block may be used in
// part: 101 entries take 4 blocks, and 5 values come from the fourth. DataFile must be open.
std::vector<std::uint32_t> KRATOS_MACH3::ScanEntries(int scan) {
    const std::uint32_t entries = EntriesPerScan();
    std::vector<std::uint32_t> values;
    values.reserve(entries);
    std::uint8_t blockBytes[kBlockBytes];
    for (std::uint32_t j = 0; j * kEntriesPerBlock < entries; ++j) {
        DataFile->seek(BlockPosition(scan, j));
        const platform::ByteView block = platform::readRecord(*DataFile, blockBytes);
        for (std::uint32_t k = 0; k < kEntriesPerBlock && values.size() < entries; ++k)
            values.push_back(block.u32be(4 * k));
    }
    return values;
}

void KRATOS_MACH3::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                                double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_scanCount;
    // Cleared first and set again only after the entries have been read, so a bad scan number or a
    // failed read leaves no current scan and ReadSpectrum then delivers nothing.
    m_current = 0;
    m_peakCount = 0;
    if (!DataFile || scan < 1 || scan > m_scanCount) return;
    // The retention time comes from ".RT": a run without it shows 0.
    if (RequireTic()) {
        // Times are in milliseconds: 83500 shows as 1 min 23 s, and the remaining half second is
        // dropped because hundredths stays 0.
        const std::uint32_t t = TicTime[static_cast<std::size_t>(scan) - 1];
        minutes = static_cast<int>(t / 60000);
        seconds = static_cast<int>((t % 60000) / 1000);
    }
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        // The same entries the spectrum walks, counted the way it keeps them.
        double total = 0.0;
        int count = 0;
        for (const std::uint32_t v : ScanEntries(scan)) {
            total += v & kCountBits;
            if ((v & kIntensityBits) != 0) ++count;
        }
        totalIntensity = total;
        peakCount = m_peakCount = count;
        m_current = scan;
    });
}

void KRATOS_MACH3::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t delivered = 0;
    if (DataFile && m_current > 0) {
        // The count from ReadScanInfo and the caller's span both limit the output, so a span that
        // is too small cuts off the highest masses.
        const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(m_peakCount), peaks.size());
        Guarded(platform::cformat("reading the peaks of scan %d", m_current), [&] {
            const auto values = ScanEntries(m_current);
            for (std::size_t k = 0; k < values.size() && delivered < wanted; ++k) {
                const std::uint32_t v = values[k] & kIntensityBits;
                if (v == 0) continue;
                MS_PEAK& p = peaks[delivered++];
                p.Mass = static_cast<float>(m_lowMass + k);
                p.Abundance = v;
                p.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, p.Abundance);
            }
        });
        TheSpectrumMassRange.Lower = MassWindowLow;
        // Entries rise in mass, so the last one delivered is the highest. The margin of 5 keeps
        // the range from being empty when there are no peaks.
        TheSpectrumMassRange.Upper = delivered > 0 ? peaks[delivered - 1].Mass + 5.0f : MassWindowLow + 5.0f;
    }
    peakCount = static_cast<int>(delivered);
}

// Adds to what out already holds, so the caller has to pass zeroed sums. Element 0 is scan 1
// whatever first scan is asked for, and scans past lastScan, the run or the span are left
// untouched.
void KRATOS_MACH3::ReadIonChromatogram(std::span<double> out, int /*firstScan*/, int lastScan, float highMass,
                                       float lowMass) {
    if (!DataFile) return;
    const std::int64_t last = std::min<std::int64_t>({lastScan, m_scanCount, static_cast<std::int64_t>(out.size())});
    if (last < 1) return;
    const std::uint32_t entries = EntriesPerScan();
    Guarded("reading the ion chromatogram", [&] {
        std::uint8_t blockBytes[kBlockBytes];
        // Only the mass blocks that overlap the window, one 128-byte record a scan.
        for (std::uint32_t j = 0; j * kEntriesPerBlock < entries; ++j) {
            // With a lowest mass of 10 and a window of 100 to 110, blocks 0 and 1 end before 100
            // and are skipped, those starting at 74 and 106 are read, and the one at 138 ends the
            // loop.
            const double blockFirst = m_lowMass + 32.0 * j;
            if (blockFirst > highMass) break;   // a block starting at the window's top still holds that mass
            if (!(lowMass < blockFirst + 32.0)) continue;
            // Scans form the inner loop because one block's records for 64 successive scans are
            // adjacent in the file; the other order would jump 8192 bytes at each read.
            for (std::int64_t u = 0; u < last; ++u) {
                DataFile->seek(BlockPosition(static_cast<int>(u) + 1, j));
                const platform::ByteView block = platform::readRecord(*DataFile, blockBytes);
                for (std::uint32_t k = 0; k < kEntriesPerBlock && j * kEntriesPerBlock + k < entries; ++k) {
                    const double mass = blockFirst + k;
                    if (mass > highMass) break;
                    const std::uint32_t v = block.u32be(4 * k) & kIntensityBits;
                    if (v != 0 && lowMass <= mass) out[static_cast<std::size_t>(u)] += v;
                }
            }
        }
    });
    // The current scan is dropped, so ReadScanInfo must run again before the next ReadSpectrum.
    m_current = 0;
}

void KRATOS_MACH3::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    // The base call has set top-left alignment, so the second line starts one text height below
    // the first; the minimum of 1 keeps them apart if the extent comes back as zero.
    const int h = std::max(1, dc.textExtent("10").cy);
    dc.textOut({20, 10}, "KRATOS MACH3 FILE NAME  :    " + ShownFileName());
    dc.textOut({20, 10 + h}, "RUN TITLE  :    " + RunTitle.str());
}

void KRATOS_MACH3::ListHeader(std::vector<std::string>& list) {
    list.push_back("******Kratos Mach3 Header Information*********");
    list.push_back("Run File   : " + FullPath.str());
    list.push_back("Run Name   : " + RunTitle.str());
    list.push_back("No Scans   : " + NoScans.str());
    list.push_back("Run time   : " + StartTime.str() + " min " + EndTime.str() + " sec ");
    list.push_back("Date Run  : " + DateInjected.str());
    list.push_back("Resolution : " + VialNumber.str());
}
