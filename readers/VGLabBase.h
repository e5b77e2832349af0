#pragma once
// VGLabBase: reads a VG Lab-Base data set: a ".hdr" header of fixed-width texts (starting "02"),
// a ".ptr" pointer file of 23-byte scan records and a ".dat" file of 4-byte points. Little-endian.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/CompanionFile.h"
#include "readers/MS_FILE.h"

class VGLabBase : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 240;
    static constexpr std::size_t kPointerRecordBytes = 23;
    static constexpr std::size_t kPointBytes = 4;

    explicit VGLabBase(std::string path);
    ~VGLabBase() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Positions the pointer file on scan `scan`'s record; the mass bounds are not used here.
    virtual void SeekScanRecord(int scan, float highMass = 0.0f, float lowMass = 0.0f);
    /// Open the ".ptr" / ".dat" companion; failure: "Invalid drive or directory" / "PTR error" or "DAT error".
    bool OpenPtrFile();
    bool OpenDatFile();

    /// A point: mantissa m (byte 0), exponent e (byte 1 bits 0-2), 1/128 fraction f (bits 3-7),
    /// quarter masses q (bytes 2-3). Abundance m x 4^e, mass q / 4 + f / 128.
    static double DecodeAbundance(const std::uint8_t* p) { return static_cast<double>(std::uint32_t{p[0]} << (2 * (p[1] & 7))); }
    static double DecodeMass(const std::uint8_t* p) { return (p[2] | (p[3] << 8)) * 0.25 + (p[1] >> 3) * 0.0078125; }
    /// The companion of a ".hdr" header with extension `lowerExt` ("ptr"), in upper case unless
    /// the header's own extension is ".hdr".
    static std::string CompanionName(const std::string& headerPath, const std::string& lowerExt);

    int FileScanCount = 0;
    int ScanPointCount = 0;
    std::uint32_t ScanDataOffset = 0;

private:
    /// Reads the pointer record at the file's position (offset, count, total, time in 0.2 s).
    void ReadPointerRecord(float& total, std::int32_t& time);
    /// The scan's points must lie in the data file.
    void CheckScanData(int scan) const;

    std::unique_ptr<CompanionFile> PtrFile;
    std::unique_ptr<CompanionFile> DatFile;
    bool m_positioned = false;
};
