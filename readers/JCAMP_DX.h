#pragma once
// JCAMP_DX: one mass spectrum from a JCAMP-DX text file (labelled data records, a peak table).
#include "readers/MS_FILE.h"

class JCAMP_DX : public MS_FILE {
public:
    explicit JCAMP_DX(std::string path);
    ~JCAMP_DX() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// 1 when the peak table writes a character between mass and intensity ("41,100").
    int SeparatorFlag = 0;

private:
    struct Label {
        std::string name;   // upper case, blanks, '-', '_' and '/' removed: "DATATYPE", ".RIC"
        std::string value;  // the text after the first '='
    };
    // The labelled record on line i, or nullopt for a line of data.
    std::optional<Label> LabelAt(std::size_t i) const;
    // Line of the first "##PEAK TABLE=" or "##XYDATA=" in the first block, or the line count.
    std::size_t TableLine() const;
    // Index of the first line that ends the first block ("##END="), or the line count.
    std::size_t EndLine() const;
    // Reads the (mass, intensity) numbers of the table, at most `limit` pairs; the line it stopped on.
    std::size_t ReadTable(std::size_t limit, std::vector<std::pair<double, double>>& out) const;
    struct Scaled {
        std::vector<std::pair<double, double>> points;  // (mass, abundance as the peaks carry it)
        double maxAbundance = 100.0;
        std::size_t announced = 0;   // ##NPOINTS=
        std::size_t stopLine = 0;    // the line the table's read stopped on
    };
    // The table's points, at most `limit`, scaled by the maximum labels as ReadSpectrum delivers them.
    Scaled ScaledPoints(std::size_t limit) const;
    bool HasEnd() const;
    // Byte offset of line i (the file's size past the last line).
    std::uint64_t LineStart(std::size_t i) const;
    // Reports, once, a table of `held` pairs (stopping on line `stopLine`) where `announced` were
    // due, or else a file without its ##END=.
    void ReportCutTable(std::size_t announced, std::size_t held, std::size_t stopLine);

    std::vector<std::string> m_lines;  // the file, line by line, without line ends
    std::vector<std::uint64_t> m_lineStarts;
    bool m_cutReported = false;
};
