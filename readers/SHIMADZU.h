#pragma once
// SHIMADZU: the binary data file of a Shimadzu data system ("*.R##", first bytes "OB"). A header
// with the date and time texts, the scan count and the run's mass range; a pair of scan tables
// (record positions, total intensities) in a section the header locates; one record a scan with
// its retention time and its peaks (mass x 20, then a 16- or 32-bit abundance). Little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class SHIMADZU : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 490;
    static constexpr std::uint64_t kTablesAfterSection = 88;
    static constexpr std::size_t kRecordHeaderBytes = 32;

    struct Section {
        std::uint32_t position = 0;
        std::uint32_t value = 0;
    };

    explicit SHIMADZU(std::string path);
    ~SHIMADZU() override;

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

    /// Bytes of one peak: the width byte 2 means 16-bit abundances; any other value 32-bit.
    /// Spectrum and ion chromatogram both decode a scan by this rule.
    static std::size_t PeakBytes(std::uint8_t widthByte) { return widthByte == 2 ? 4 : 6; }

private:
    /// Reads the two scan tables when no ReadTic has.
    bool RequireTables();
    void ReadTables();
    /// Reads scan s's record header (0-based) and checks that its peaks lie in the file;
    /// leaves the file at the first peak. Returns the peak count.
    std::uint16_t ReadRecordHeader(std::size_t s, std::uint32_t& retention, std::uint8_t& width);

    Section m_sections[5];
    int m_scanCount = 0;
    std::vector<std::int32_t> m_positions;   // entry s-1: file position of scan s's record
    std::vector<std::uint32_t> m_totals;     // entry s-1: scan s's total intensity
    int m_currentScan = -1;                  // 0-based, -1 when none
    std::uint8_t m_width = 0;
    std::uint16_t m_peakCount = 0;
};
