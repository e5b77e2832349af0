#pragma once
// FINNIGAN_ITDS: the ".dat" data file of a Finnigan ITDS data system (first bytes 0x01 0x00).
// A 128-byte header, a scan index of 16-byte records, and per scan a K-byte scan header followed
// by peaks coded as 7-bit mass increments with one- or two-byte abundances times a scale.
// Little-endian; several 32-bit values are stored as two 16-bit words, high word first.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class FINNIGAN_ITDS : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 128;
    static constexpr std::size_t kRecordBytes = 16;

    struct HeaderRecord {
        std::int8_t dateField1 = 0, dateField2 = 0;
        std::uint16_t year = 0;
        std::int8_t hundredths = 0, seconds = 0, minutes = 0, hours = 0;
        std::uint16_t firstScan = 0, lastScan = 0;
        std::uint16_t scanHeaderBytes = 0;   // K
        std::uint32_t indexPosition = 0;
    };
    struct IndexRecord {
        std::uint32_t position = 0;
        std::uint32_t totalIntensity = 0;
        std::uint32_t retention = 0;         // 1/256 s
        std::uint16_t highMass = 0, lowMass = 0;
    };

    explicit FINNIGAN_ITDS(std::string path);
    ~FINNIGAN_ITDS() override;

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

    /// Milliseconds of a retention time in 1/256 s, computed wide (no wrap after 4.66 hours).
    static std::uint32_t RetentionMs(std::uint32_t retention) {
        const std::uint64_t ms = std::uint64_t{retention} * 1000u / 256u;
        return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
    }
    const HeaderRecord& Header() const { return m_header; }
    double Scale() const { return m_scale; }

private:
    /// Reads the index into the scan-position array (and the TIC when asked).
    void ReadIndex(bool intoTic);
    bool RequirePositions();
    /// Reads the scale word and peak count that end scan s's header (0-based), leaving the file
    /// at its first peak.
    std::uint16_t ReadScanHeader(std::size_t s);

    HeaderRecord m_header;
    std::uint32_t m_firstTicTime = 0, m_lastTicTime = 0;
    IndexRecord m_record;
    int m_currentScan = -1;                    // 0-based scan of m_record, -1 when none
    std::uint16_t m_peakCount = 0;
    std::vector<std::uint32_t> m_scanPositions;   // entry s-1: file position of scan s
    int m_scanCount = 0;
    double m_scale = 1.0;
};
