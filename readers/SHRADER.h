#pragma once
// SHRADER: the ".lrp" GC/MS data file of a Shrader data system whose first word is 0x0000.
// 256-byte blocks, little-endian: block 0 the header, then scan after scan, each in one or more
// blocks of 60 peak slots (mass x 10, abundance), descending in mass; a block whose first word
// is 32767 or more ends the data.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class SHRADER : public MS_FILE {
public:
    static constexpr std::size_t kBlockBytes = 256;
    static constexpr std::size_t kSlotsPerBlock = 60;
    static constexpr std::uint16_t kEndBlock = 32767;

    struct HeaderRecord {
        std::string runName, text78, operatorName, instrument, text130, analysisDate, interscanDelay, startTime;
        std::uint16_t upperMass = 0, lowerMass = 0;
        std::uint16_t scanCount = 0;
    };
    /// One scan block as stored.
    struct Block {
        std::uint16_t scan = 0;
        std::uint16_t word2 = 0;
        std::uint16_t largestAbundance = 0;
        std::uint16_t peakCount = 0;       // never more than the 60 slots
        std::uint16_t slots[kSlotsPerBlock][2] = {};   // mass x 10, abundance
        std::uint16_t totalOver8 = 0;
        std::uint16_t lowMassX10 = 0, highMassX10 = 0;
        std::uint16_t seconds = 0;
    };

    explicit SHRADER(std::string path);
    ~SHRADER() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Positions on scan `scan` (0 taken as 1, at most the scan count): its first block is read
    /// into m_block. Stores the window (x 10) in MassWindowHigh / MassWindowLow.
    void SeekScan(int scan, float high, float low);

    const HeaderRecord& Header() const { return m_header; }
    /// The printed header lines both Shrader formats show at x = 20: file, title, operator and
    /// acquisition date, one text height apart.
    static void PrintHeaderLines(platform::Canvas& dc, const MS_FILE& file);

private:
    /// Reads the next block; false at the end of the file.
    bool NextBlock(Block& block);

    HeaderRecord m_header;
    Block m_block;                   // the block the file position follows
    std::vector<Block> m_scanBlocks;  // the blocks of the scan ReadScanInfo read
    int m_announced = 0;
};
