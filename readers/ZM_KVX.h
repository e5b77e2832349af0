#pragma once
// ZM_KVX: reads the raw data files ("*.dat") of kVX GC-MS instruments. Little-endian: a 54-byte
// header (format mark 'A' at byte 48), a scan index of 56-byte records, scans of a 72-byte header
// and 16-byte points (mass, abundance as doubles), and a text block of 16-bit characters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class ZM_KVX : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 54;
    static constexpr std::size_t kIndexRecordBytes = 56;
    static constexpr std::size_t kScanHeaderBytes = 72;
    static constexpr std::size_t kPointBytes = 16;
    static constexpr std::size_t kTextBlockBytes = 4096;   // bytes of the text block read (2048 characters)
    /// Shown as the operator: the files do not record one.
    static constexpr const char* kOperatorText = "not recorded";

    /// The header block and the texts the listing shows.
    struct HeaderBlock {
        std::int32_t ScanCount = 0;
        std::uint32_t IndexOffset = 0;
        std::uint32_t DataOffset = 0;
        std::uint32_t TextOffset = 0;
        std::uint32_t StartTimeMs = 0;   // retention time of the first scan
        std::uint32_t EndTimeMs = 0;     // and of the last
        std::string miscInfo, operatorName, date, instrument, inlet;
    };
    /// The scan the reader stands on.
    struct CurrentScanBlock {
        std::uint32_t retentionMs = 0;
        std::uint32_t ScanPointCount = 0;
        double ScanTotal = 0.0;          // summed wide: a 32-bit total would wrap
        bool positioned = false;
    };

    explicit ZM_KVX(std::string path);
    ~ZM_KVX() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// The low bytes of the 16-bit characters in the first `length` bytes of Buffer (NULs kept).
    std::string ReadWideText(std::size_t length) const;

    const HeaderBlock& Header() const { return *m_header; }
    const CurrentScanBlock& CurrentScanRecord() const { return *m_scan; }
    /// Relative data positions, ScanCount + 1 entries after ReadTic (the last one ends the data).
    const std::vector<std::uint64_t>& ScanOffsets() const { return m_scanOffsets; }

private:
    /// Reads up to kTextBlockBytes of the text block into Buffer; returns how many were there.
    std::size_t ReadTextBlock();
    /// Seeks to scan `scan`'s first point and returns its point count.
    std::uint32_t SeekScanPoints(int scan);

    std::unique_ptr<HeaderBlock> m_header;
    std::unique_ptr<CurrentScanBlock> m_scan;
    std::vector<std::uint64_t> m_scanOffsets;
};
