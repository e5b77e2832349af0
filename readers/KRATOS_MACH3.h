#pragma once
// KRATOS_MACH3: a run of the Kratos Mach3 data system: nominal-mass scans stored as intensity
// tables. ".RUN" (run header, the file the user opens), ".nominal" (the tables), ".TIC" (total
// intensities) and ".RT" (retention times). Big-endian.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class KRATOS_MACH3 : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 1024;
    static constexpr std::size_t kBlockBytes = 128;       // 32 entries of 4 bytes
    static constexpr std::size_t kEntriesPerBlock = 32;
    static constexpr std::size_t kScansPerGroup = 64;

    explicit KRATOS_MACH3(std::string path);
    ~KRATOS_MACH3() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Blocks of 32 masses a scan covers: ceil((H - L) / 32).
    std::uint32_t BlocksPerScan() const;
    /// File position of block j of scan s (1-based): scans stored in groups of 64.
    std::uint64_t BlockPosition(int scan, std::uint32_t block) const;
    /// Entries of a scan that belong to its masses L .. H (never beyond its blocks).
    std::uint32_t EntriesPerScan() const;
    std::string CompanionPath(std::string_view extension) const;

private:
    std::unique_ptr<platform::BinaryInput> OpenCompanion(std::string_view extension) const;
    /// Reads scan s's entries (EntriesPerScan of them) as stored.
    std::vector<std::uint32_t> ScanEntries(int scan);

    int m_scanCount = 0;
    std::uint16_t m_highMass = 0, m_lowMass = 0;   // H and L
    int m_current = 0;                            // scan of the last ReadScanInfo, 0 when none
    int m_peakCount = 0;
};
