#pragma once
// SATURN_SMS: the ".sms" data file of a Varian Saturn data system. A directory of named sections;
// the data header sits at a fixed pointer, the sample texts in the section named "SamplePrep.";
// a table of 39-byte scan records; each scan's peaks in the Saturn ".ms" coding with a mass
// divisor. Little-endian outside the peak coding.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class SATURN_SMS : public MS_FILE {
public:
    static constexpr std::uint64_t kDataHeaderPointer = 42;
    static constexpr std::uint64_t kDirectoryStart = 56;
    static constexpr std::size_t kDirectoryEntryBytes = 50;
    static constexpr std::size_t kDirectoryNameBytes = 26;
    static constexpr std::size_t kDataHeaderBytes = 84;
    static constexpr std::size_t kScanRecordBytes = 39;
    static constexpr std::size_t kChromatogramBlock = 4000;

    /// The scan record the reader stands on.
    struct ScanRecord {
        std::uint32_t peakPosition = 0;     // from the scan-table base
        double retentionMinutes = 0.0;
        std::uint32_t totalIntensity = 0;
        std::uint16_t highMass = 0;         // the range the record states; it does not bound the peaks
        std::uint16_t lowMass = 0;
        std::uint32_t largestAbundance = 0;
        bool positioned = false;
    };

    explicit SATURN_SMS(std::string path);
    ~SATURN_SMS() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    const ScanRecord& CurrentRecord() const { return m_record; }
    std::uint16_t MassDivisor() const { return m_massDivisor; }
    /// Position of the "SamplePrep." section, when the directory has one.
    std::optional<std::uint64_t> SamplePrepPosition() const { return m_samplePrep; }

private:
    /// Where a scan's peaks end and how many they are, as CheckScans found them.
    struct ScanPeakSpan {
        std::uint64_t end = 0;     // past the zero byte that closes them
        std::uint64_t peaks = 0;
    };

    void ReadRecord(std::uint32_t scan);
    /// Reads the scan-position array when no ReadTic has filled it.
    bool RequirePositions();
    /// Walks every scan's peaks up to the zero byte that closes them, within the bytes the scan can
    /// have: up to where the next scan's peaks begin, in file order, or the file's end. Marks the
    /// scans whose peaks the file does not hold (a cut run: the record table whole, the peaks of the
    /// later scans gone), those whose peaks run on into the next scan's, and those whose stored total
    /// their peaks cannot sum to, each peak holding at most the largest abundance its record states
    /// (`largest`), and says all once, a cut with the file's end and the first scan without peaks.
    void CheckScans(const std::vector<std::uint32_t>& largest);
    /// The bytes of scan `scan`'s peaks, through their closing zero byte, read into Buffer; empty
    /// only when Buffer cannot hold them (said by GrowBuffer) or the scan was not found whole.
    std::span<const std::uint8_t> PeakBytes(int scan);

    std::uint64_t m_dataHeader = 0;           // P1
    std::optional<std::uint64_t> m_samplePrep;  // P2
    std::uint64_t m_scanTableBase = 0;
    std::uint32_t m_scanCount = 0;
    std::uint32_t m_recordTableOffset = 0;
    ScanRecord m_record;
    std::vector<std::uint64_t> m_scanPositions;   // entry s-1: file position of scan s's peaks
    std::vector<ScanPeakSpan> m_peakSpans;        // entry s-1 for scan s; filled by CheckScans
    int m_recordScan = 0;                         // the scan m_record holds
    std::uint16_t m_massDivisor = 1;
    bool m_scansChecked = false;   // CheckScans ran: its marks stand for every later ReadTic
};
