#pragma once
// Opus: reads a VG Opus data set: a ".hdr" header with four companions of the same name (".txt"
// title, ".stat_001" 128-byte status records, ".dat_001" points, ".sifi" scan count). Numbers are
// packed floating-point forms of the format's own; integers are little-endian.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteView.h"
#include "readers/CompanionFile.h"
#include "readers/MS_FILE.h"

class Opus : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 1572;
    static constexpr std::size_t kStatusRecordBytes = 128;

    /// The status record fields the reader uses.
    struct StatusRecord {
        std::uint32_t dataOffset = 0;
        std::uint32_t pointCount = 0;
        double totalIntensity = 0.0;
        std::uint32_t StepCount = 0;     // mass steps of a continuum scan
        double retentionSeconds = 0.0;
    };

    explicit Opus(std::string path);
    ~Opus() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Positions the status file on scan `scan`'s record; the mass bounds are not used here.
    virtual void SeekScanRecord(int scan, float highMass = 0.0f, float lowMass = 0.0f);
    /// Open the status / data companion; failure: "Invalid drive or directory" with caption
    /// "no *.STAT_001 file" / "no DAT_001 file", ErrorFlag = 1.
    bool OpenStatFile();
    bool OpenDatFile();
    /// Reads the ".sifi" companion into ScanCount and NoScans.
    void ReadScanCount();

    /// Header float: 16-bit halves exchanged, then 2^e (bits 23-29) x (0.5 + bits 0-22 / 2^24).
    static double DecodeHeaderFloat(std::uint32_t raw) {
        const std::uint32_t v = (raw << 16) | (raw >> 16);
        return std::ldexp(0.5 + (v & 0x7FFFFFu) / 16777216.0, static_cast<int>((v >> 23) & 0x7Fu));
    }
    /// Abundance: 2^e (bits 11-15) x (0.5 + bits 0-10 / 4096).
    static double DecodeAbundance(std::uint16_t w) {
        return std::ldexp(0.5 + (w & 0x7FFu) / 4096.0, w >> 11);
    }
    /// Mass: 2^e (bits 25-31, up to 127: formed as a double) x (0.5 + bits 0-24 / 2^26).
    static double DecodeMass(std::uint32_t v) {
        return std::ldexp(0.5 + (v & 0x1FFFFFFu) / 67108864.0, static_cast<int>(v >> 25));
    }
    /// "EI+" for 1 ... "ESI-" for 20, "unknown" otherwise.
    static const char* IonisationText(int code);
    /// The companion of the header with extension `lowerExt`, in upper case unless the header's
    /// own extension is ".hdr".
    static std::string CompanionName(const std::string& headerPath, const std::string& lowerExt);

    int ScanCount = 0;
    int ScanPointCount = 0;
    std::uint32_t ScanDataOffset = 0;
    StatusRecord Status;
    std::uint8_t IonisationCode = 0;
    std::uint8_t DataKind = 0;       // 1 centroid, 2 continuum
    std::uint8_t ScanType = 0;       // 0 magnet scan (masses fall), else voltage scan (masses rise)
    double UpperMass = 0.0;
    double LowerMass = 0.0;

private:
    void ReadStatusRecord(StatusRecord& r);
    /// Bytes a point of the data kind takes; 0 for a kind without a decoder.
    std::size_t PointBytes() const { return DataKind == 1 ? 6 : DataKind == 2 ? 2 : 0; }
    /// Decodes `count` points from `p`, calling visit(mass, abundance); `steps` spaces continuum masses.
    template <class Visit>
    void DecodePoints(const platform::ByteView& p, std::size_t count, std::uint32_t steps, Visit&& visit) const;
    void CheckScanData(std::uint32_t offset, std::uint64_t bytes) const;
    /// The points of Status (scan `scan`'s record) the data file holds; throws CorruptFile, naming
    /// the status record, when a decodable kind's points run past its end.
    std::uint32_t PointsHeld(int scan) const;

    std::unique_ptr<CompanionFile> StatFile;
    std::unique_ptr<CompanionFile> DatFile;
    bool m_positioned = false;
};
