#pragma once
// JCAMP_DX: one mass spectrum from a JCAMP-DX text file (labelled data records, a peak table).
#include <optional>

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
    // Line of the first "##PEAK TABLE=" or "##XYDATA=" in the block shown, or the line count.
    std::size_t TableLine() const { return m_tableLine; }
    // Index of the first line that ends the block shown ("##END="), or the line count.
    std::size_t EndLine() const { return m_endLine; }
    // The line of the title that begins the block shown: 0, or in a compound (LINK) file the first
    // of its blocks that holds a mass spectrum.
    std::size_t BlockStart() const { return m_blockStart; }
    // Finds the block shown and its title, table and end lines.
    void FindShownBlock();
    // A table as read: its (mass, intensity) pairs, at most the `announced` ##NPOINTS= (all of them
    // when the spectrum states none).
    struct Table {
        std::vector<std::pair<double, double>> points;  // the pairs that are read
        std::size_t numbers = 0;                        // of the table, all of them
        std::size_t stopLine = 0;                       // the line the read stopped on
        std::size_t problemLine = 0;                    // where the table stops making sense, when it does
        std::size_t problemColumn = 0;                  // and the byte of that line, when it is one byte
        std::string problem;                            // "" for a sound table
    };
    // Reads, in the order they come, the numbers of the table whose label stands on line `label`,
    // by pairs. A table whose numbers do not pair up (one number over), or not with the `announced`
    // pairs (more or fewer than announced), has a problem, said with the line where it starts; the
    // order of the masses never makes one, it may only help to say where.
    Table ReadTable(std::size_t label, std::optional<std::size_t> announced) const;
    struct Scaled {
        std::vector<std::pair<double, double>> points;  // (mass, abundance as the peaks carry it)
        double maxAbundance = 100.0;
        std::optional<std::size_t> announced;   // ##NPOINTS=, none when the spectrum states none
        std::size_t numbers = 0;     // of the table
        std::size_t problemLine = 0, problemColumn = 0;
        std::string problem;         // "" for a sound table
    };
    // The first table's points, at most `limit`, scaled by the maximum labels as ReadSpectrum delivers them.
    Scaled ScaledPoints(std::size_t limit) const;
    bool HasEnd() const { return m_endLine < m_lines.size(); }
    // Whether the file is a run of pages (one "##PAGE=" a spectrum).
    bool Paged() const;
    // The ##NPOINTS= that stands for the table on line `table`: the last one before it within its
    // spectrum (after the table, page or block title before it); none without one.
    std::optional<std::size_t> AnnouncedFor(std::size_t table) const;
    // The retention time the spectrum states (ms), none when it states none or one that is no time;
    // `unread` gets a stated time this reader cannot read, as written: in a unit it does not know, or
    // (`notANumber` then set) not a number or none a time can be.
    std::optional<std::uint32_t> StatedTime(std::string* unread = nullptr, bool* notANumber = nullptr) const;
    // Whether the file ends inside a block that began with its ##TITLE= and was never closed by
    // its ##END= (a block of several spectra written without one aside).
    bool BlockLeftOpen() const;
    // Byte offset of line i (the file's size past the last line).
    std::uint64_t LineStart(std::size_t i) const;
    // The number of line i in the file, as an editor shows it (from 1, blank lines before the
    // first mark counted).
    std::size_t LineNumber(std::size_t i) const { return m_linesBefore + i + 1; }
    // Says, once, what is wrong with the first table, else a file without its ##END= (a run of pages
    // whose last table is cut short).
    void ReportTableProblem(const Scaled& table);
    // The number of spectra the file holds: its blocks with a peak table, a page of a block each,
    // and each table after a whole one (a run written as one block of scans), each page of a block
    // written as NTUPLES; of a compound file only its mass spectra.
    std::size_t SpectrumBlocks() const;

    std::vector<std::string> m_lines;  // the file, line by line, without line ends
    std::vector<std::uint64_t> m_lineStarts;
    std::size_t m_linesBefore = 0;     // blank lines before the first mark, left out of m_lines
    std::size_t m_endLine = 0, m_tableLine = 0, m_blockStart = 0;
    bool m_link = false;   // a compound file whose own block is of data type LINK
    mutable std::optional<std::size_t> m_spectra;   // SpectrumBlocks, once counted
    mutable std::size_t m_spectraBefore = 0;         // of those, the ones before the block shown
    bool m_tableChecked = false;   // the table's problem (or the file's cut) was looked for, and said
};
