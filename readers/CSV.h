#pragma once
// CSV: the FTIR gas-cell software's comma-separated export: absorbance spectra on a wavenumber
// axis ("scans" are spectra, "masses" wavenumbers), or one absorbance chromatogram.
#include "readers/MS_FILE.h"

class CSV : public MS_FILE {
public:
    explicit CSV(std::string path);
    ~CSV() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

private:
    struct Spectrum {
        std::vector<std::int32_t> axis;   // wavenumbers, descending
        std::vector<double> absorbance;   // P values, then the spectrum's total
    };
    // Reads the data block; false (with the message shown) when it holds less than announced.
    bool ReadData();

    std::vector<std::string> m_lines;
    std::size_t m_linesBefore = 0;    // blank lines before the first mark, left out of m_lines
    bool m_endsWithLineEnd = false;   // the file's last line ends with a line end
    int m_pointsFlag = 0;   // 1: spectra form ("Num.Points per Spectrum:"), 0: chromatogram form
    int m_scans = 0;        // N
    int m_points = 0;       // P
    std::vector<Spectrum> m_spectra;
    std::vector<std::uint32_t> m_times;      // ms, one a spectrum or chromatogram row
    std::vector<double> m_chromatogram;      // chromatogram form: absorbance x 1,000,000 per row
};
