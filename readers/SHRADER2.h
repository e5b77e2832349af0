#pragma once
// SHRADER2: the ".lrp" GC/MS data file of a Shrader data system whose first word is 0x0100.
// 256-byte blocks, little-endian: header blocks 0 to 2, a directory of scan-information chunks
// (50 records of 16 bytes each: time, total intensity, data position + 1), and the scans in blocks
// of 30 peak slots (mass fraction, whole mass, 32-bit abundance), descending in mass.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class SHRADER2 : public MS_FILE {
public:
    static constexpr std::size_t kBlockBytes = 256;
    static constexpr std::size_t kSlotsPerBlock = 30;
    static constexpr std::size_t kChunkBytes = 804;
    static constexpr std::size_t kRecordsPerChunk = 50;
    static constexpr std::size_t kRecordBytes = 16;

    struct HeaderRecord {
        std::string analysisDate, startTime, instrument, operatorName, analysisType;
        std::int16_t scanCount = 0;
        std::uint16_t directory = 0;   // D
    };
    struct Block {
        std::uint16_t scan = 0;
        std::uint16_t peakCount = 0;   // never more than the 30 slots
        std::uint16_t lowMass = 0, highMass = 0;
        struct Slot {
            double mass;
            std::uint32_t abundance;
        } slots[kSlotsPerBlock] = {};
    };

    explicit SHRADER2(std::string path);
    ~SHRADER2() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Positions the file on scan `scan`'s first block.
    void SeekScan(int scan, float high, float low);

    /// Entry s-1: position + 1 of scan s's data; entry n: just past the last scan's data + 1.
    std::vector<std::int32_t> ScanPositions;
    /// Entry 0: the directory position D; from 1 on the chunk positions.
    std::vector<std::int32_t> ChunkPositions;
    std::string Organization;

    const HeaderRecord& Header() const { return m_header; }

private:
    bool ReadBlock(Block& b);
    /// Reads scan s's information record (1-based): time (ms) and total intensity.
    void ReadInfoRecord(int scan, std::uint32_t& timeMs, std::uint32_t& total);

    HeaderRecord m_header;
    Block m_first;            // the scan ReadScanInfo positioned on: its first block
    int m_current = 0;        // that scan, 0 when none
    int m_announced = 0;
};
