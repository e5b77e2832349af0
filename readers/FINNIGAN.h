#pragma once
// FINNIGAN: the ".raw" data file of a Finnigan data system (first bytes 0x01 0xA1). A fixed
// acquisition-time field, a version byte choosing one of three header layouts, a run block with
// the scan count and the positions of the scan index and the peaks, and 8-byte peak records.
// Little-endian throughout.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class FINNIGAN : public MS_FILE {
public:
    static constexpr std::uint64_t kFileTimeOffset = 40;
    static constexpr std::uint64_t kVersionOffset = 1360;
    static constexpr std::uint64_t kHeaderSectionOffset = 1364;
    static constexpr std::size_t kRunBlockBytes = 88;      // versions 1 and 2; version 0 lacks the first 8
    static constexpr std::size_t kRecordBytesV0 = 288;
    static constexpr std::size_t kRecordBytesV12 = 72;
    static constexpr std::size_t kPeakBytes = 8;
    /// Masses of a scan record at or above this are no masses: the index is of another layout.
    static constexpr double kMassLimit = 100000.0;
    /// How far a decoded peak may lie outside its record's mass range (the range is the scan's
    /// setting, the peaks its measured masses).
    static constexpr double kRangeTolerance = 1.0;

    struct RunBlock {
        std::uint32_t scanCount = 0;
        std::uint32_t indexPosition = 0;
        std::uint32_t dataPosition = 0;
        double maxTic = 0.0;
        double startMinutes = 0.0;
        double endMinutes = 0.0;
    };
    /// The scan record the reader stands on (both layouts' fields).
    struct ScanRecord {
        std::uint32_t peakPosition = 0;      // from the peak data area
        std::uint32_t peakCount = 0;
        std::int32_t retentionTenthsMs = 0;  // version 0
        double retentionMinutes = 0.0;       // versions 1 and 2
        double totalIntensity = 0.0;
        double lowMass = 0.0, highMass = 0.0;
        std::uint32_t number = 0;            // the scan this record belongs to
        bool positioned = false;
    };

    explicit FINNIGAN(std::string path);
    ~FINNIGAN() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    /// The short printed block several readers share.
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    int Version() const { return m_version; }
    const RunBlock& Run() const { return m_run; }

    /// A Windows file time as the header shows it (UTC, C-locale month); a time before 1970 or
    /// one that cannot be converted shows as 1 January 1970.
    static std::string FormatFileTime(std::uint64_t fileTime);
    /// 16-bit text units narrowed to one byte each; units of 0x100 and above become '?'.
    static std::string NarrowUnits(std::span<const std::uint8_t> bytes);
    /// Scans per second with 3 significant digits, fitted into the 5 characters of its field.
    static std::string ScanRateText(std::uint32_t scans, double startMinutes, double endMinutes);

private:
    void ReadHeaderSection();
    void ReadRunBlock(std::uint64_t position, bool full);
    std::size_t RecordBytes() const { return m_version == 0 ? kRecordBytesV0 : kRecordBytesV12; }
    /// Reads scan `scan`'s index record into m_scan; the peaks it counts must lie in the file.
    void ReadRecord(std::uint32_t scan);
    /// Milliseconds of the current record's retention time.
    std::uint32_t RecordMs() const;
    /// Reads the index into the peak-position and peak-count arrays (and the TIC when asked) and
    /// checks it whole: every scan's peaks inside the file, times that never run backwards, mass
    /// ranges that are ranges of masses. Returns what does not hold ("" when all does).
    std::string ReadIndex(bool intoTic);

    RunBlock m_run;
    ScanRecord m_scan;
    std::vector<std::uint32_t> m_peakPositions;   // entry s-1 for scan s
    std::vector<std::uint32_t> m_peakCounts;
    int m_version = 0;
    bool m_headerRead = false;   // the header and the index checked out: scans may be read
};
