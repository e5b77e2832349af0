#pragma once
// KRATOS_DS90: a run of the Kratos DS90 / DS55 data systems, a set of files with one base name:
// ".RN" (run header), ".MS" (scans), ".MX" (scan index) and ".TC" (total-ion chromatogram).
// Big-endian; intensities are a mantissa with a base-4 exponent, masses a Kratos float word.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class KRATOS_DS90 : public MS_FILE {
public:
    static constexpr std::size_t kRecordBytes = 128;

    /// A scan header from ".MS".
    struct ScanHeader {
        bool integerMass = false;
        std::uint16_t peaks = 0;
        std::uint16_t recordSize = 8;
        std::uint16_t minutes = 0, seconds = 0;
        double totalIntensity = 0.0;
        double basePeak = 0.0;
        double lowMass = 0.0, highMass = 0.0;
        std::uint16_t compressedWords = 0;
        std::uint64_t dataPosition = 0;   // the peak data, right after the header
    };

    explicit KRATOS_DS90(std::string path);
    ~KRATOS_DS90() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Kratos float: e = b0 >> 2, fraction 0.5 + 0.25 (bit 1) + 0.125 (bit 0) + the 24 bits of
    /// b1 b2 b3 with weights 2^-4 .. 2^-27; the value is 2^(e-16) x fraction.
    static double KratosFloat(const std::uint8_t* b);
    /// Mantissa x 4^exponent, wide (the product outgrows 32 bits).
    static double Scaled(std::uint32_t mantissa, unsigned exponent) {
        return static_cast<double>(std::uint64_t{mantissa} << (2 * exponent));
    }
    /// The scan rate as the header shows it: rounded to 2 decimals, a digit string without the
    /// point ("150" for 1.5), "0." first when there is no whole part; cut to its 5 characters.
    static std::string ScanRateText(double rate);
    /// The path of a companion file: the data file's own extension replaced.
    std::string CompanionPath(std::string_view extension) const;
    const ScanHeader& CurrentHeader() const { return m_scan; }

private:
    std::unique_ptr<platform::BinaryInput> OpenCompanion(std::string_view extension) const;
    /// The 1-based ".MS" position of scan s from ".MX"; nullopt for a missing scan.
    std::optional<std::uint64_t> IndexEntry(int scan);
    /// Scan lookup: index entry, then the 128-byte header; false for a missing scan or one
    /// without peaks.
    bool LookUp(int scan);
    /// Decodes the current scan's peaks (at most peaks.size()); returns how many.
    std::size_t DecodePeaks(std::span<MS_PEAK> peaks);

    int m_scanCount = 0;
    std::uint16_t m_defaultRecordSize = 8;
    ScanHeader m_scan;
    bool m_positioned = false;
    std::unique_ptr<platform::BinaryInput> m_mx;   // ".MX" as opened, until it is read
    std::vector<std::uint8_t> m_index;   // ".MX", read once
    bool m_indexRead = false;
};
