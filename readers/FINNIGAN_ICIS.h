#pragma once
// FINNIGAN_ICIS: the ".DAT" data file of a Finnigan ICIS data system (first bytes 0x04 0x08).
// A fixed header, a scan index of 128-byte records and 8-byte peaks in a data area from byte 512.
// In the data area each scan's peaks are framed: a lead record (peak count, end-marker mass) and,
// after the peaks, an end record whose mass repeats that marker. Little-endian throughout.
#include <cstdint>
#include <string>

#include "readers/MS_FILE.h"

class FINNIGAN_ICIS : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 483;
    static constexpr std::uint64_t kDataArea = 512;
    static constexpr std::size_t kRecordBytes = 128;
    static constexpr std::size_t kPeakBytes = 8;

    struct ScanRecord {
        std::uint32_t peakPosition = 0;   // from the data area
        double totalIntensity = 0.0;
        float lowMass = 0.0f, highMass = 0.0f;
        std::uint32_t retention = 0;      // tenths of a millisecond
        std::uint32_t peakCount = 0;
        bool positioned = false;
    };

    explicit FINNIGAN_ICIS(std::string path);
    ~FINNIGAN_ICIS() override;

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

    /// A peak's packed abundance: low byte a scale e, upper 24 bits a mantissa m; m when e is 0,
    /// else 2 x e x m (wide: it outgrows 32 bits).
    static double DecodeAbundance(std::uint32_t w) {
        const std::uint32_t e = w & 0xFF;
        const std::uint32_t m = w >> 8;
        return e == 0 ? static_cast<double>(m) : 2.0 * e * m;
    }
    /// The acquisition time (seconds since 1970, UTC) as the header shows it; "" when it cannot be
    /// a date (before 1970 or beyond the year 3000).
    static std::string FormatAcquired(std::int64_t seconds);

private:
    void ReadRecord(int scan);

    std::uint32_t m_startTime = 0, m_endTime = 0;   // tenths of a millisecond
    std::uint32_t m_indexPosition = 0;
    int m_scanCount = 0;
    ScanRecord m_scan;
};
