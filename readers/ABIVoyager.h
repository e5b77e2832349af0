#pragma once
// ABIVoyager: ABI Voyager MALDI-TOF runs ("*.t2d"): file header, trailer, scan index and the
// scan headers. Point data are not decoded.
#include "readers/MS_FILE.h"

class ABIVoyager : public MS_FILE {
public:
    explicit ABIVoyager(std::string path);
    ~ABIVoyager() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    static constexpr std::uint32_t kSignature = 0xA55A1234;
    static constexpr std::size_t kFileHeaderBytes = 164;
    static constexpr std::size_t kTrailerBytes = 20;
    static constexpr std::size_t kScanHeaderBytes = 320;

    /// The fields of a scan header this reader uses.
    struct ScanHeader {
        std::int32_t serialNumber = 0;
        std::int16_t operatingMode = 0;  // 1 linear, 2 reflector, 3 MS/MS, 4 post-source decay
        std::int32_t points = 0;
        double totalIntensity = 0.0;
        std::int32_t laserShots = 0;
        double calibration[3] = {0, 0, 0};
    };

private:
    ScanHeader ReadScanHeader(int scan);

    std::vector<std::uint64_t> m_scanIndex;  // entry s-1: file offset of scan s
    std::uint32_t m_scans = 0;
    std::uint64_t m_trailerAt = 0;          // scans and index lie before it
    ScanHeader m_current;
};

/// The short printed header block several readers share: four lines at x = 20 giving the
/// current folder, the operator and path, the miscellaneous information, the date and method.
void PrintShortHeader(platform::Canvas& dc, const MS_FILE& file);
