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
    // The table as read: its (mass, intensity) pairs, at most the `announced` ##NPOINTS=.
    struct Table {
        std::vector<std::pair<double, double>> points;  // the sound pairs
        std::size_t stopLine = 0;                       // the line the read stopped on
        std::size_t breakLine = 0;                      // where the table stops making sense, when it does
        std::string breakReason;                        // "" for a sound table
    };
    // Reads the table's numbers by pairs. A table breaks where its masses turn against the order they
    // run in, or where it holds numbers past the `announced` pairs: the pairs from that line on (or
    // from an earlier line that left a mass without its intensity) are not sound and are dropped.
    Table ReadTable(std::size_t announced) const;
    struct Scaled {
        std::vector<std::pair<double, double>> points;  // (mass, abundance as the peaks carry it)
        double maxAbundance = 100.0;
        std::size_t announced = 0;   // ##NPOINTS=
        std::size_t stopLine = 0;    // the line the table's read stopped on
        std::size_t breakLine = 0;
        std::string breakReason;     // "" for a sound table
        std::size_t sound = 0;       // the pairs before the break, however many `points` holds
    };
    // The table's points, at most `limit`, scaled by the maximum labels as ReadSpectrum delivers them.
    Scaled ScaledPoints(std::size_t limit) const;
    bool HasEnd() const;
    // Byte offset of line i (the file's size past the last line).
    std::uint64_t LineStart(std::size_t i) const;
    // Reports, once, a table that breaks, else a table of `held` pairs (stopping on line `stopLine`)
    // where `announced` were due, or else a file without its ##END=.
    void ReportCutTable(const Scaled& table, std::size_t announced, std::size_t held, std::size_t stopLine);
    // The number of spectra the file holds: its blocks with a peak table.
    std::size_t SpectrumBlocks() const;

    std::vector<std::string> m_lines;  // the file, line by line, without line ends
    std::vector<std::uint64_t> m_lineStarts;
    bool m_cutReported = false;
};
