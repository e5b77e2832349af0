#pragma once
// HPMSD: the mass-spectral data file of a ChemStation MSD run ("data.ms" in a ".d" folder).
// Big-endian throughout: a 298-byte run header, a directory of 12-byte scan entries, and scan
// records of an 18-byte header followed by the peaks (mass x 20, packed abundance), descending.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class HPMSD : public MS_FILE {
public:
    /// Byte layout of the run header and the scan records.
    static constexpr std::size_t kHeaderBytes = 298;
    static constexpr std::size_t kDirectoryEntryBytes = 12;
    static constexpr std::size_t kScanHeaderBytes = 18;
    static constexpr std::size_t kPeakBytes = 4;
    static constexpr std::size_t kTicBlockBytes = 24576;   // the directory is read 2048 entries at a time

    /// The run header as stored (texts as read, before they go to the display fields).
    struct RunHeaderRecord {
        std::string fileNumber;
        std::string fileType;
        std::string sampleName;
        std::string miscInfo;
        std::string operatorName;
        std::string date;
        std::string instrument;
        std::string inlet;
        std::string methodFile;
        std::uint32_t value248 = 0;
        std::uint8_t vialNumber = 0;
        std::uint32_t directoryWord = 0;   // byte position 2 x value - 2
        std::uint32_t value264 = 0;        // word number of scan 1's record, in the files instruments write
        std::uint32_t scanCount = 0;
        std::uint32_t startMs = 0;
        std::uint32_t endMs = 0;
        std::int32_t maxTic = 0;
        std::int32_t minTic = 0;
    };
    /// The scan the reader stands on.
    struct ScanRecord {
        std::uint16_t recordWords = 0;     // header included
        std::uint32_t retentionMs = 0;
        std::uint16_t spare[3] = {0, 0, 0};
        std::uint16_t peakCount = 0;
        std::uint16_t basePeakMass = 0;    // mass x 20
        std::uint16_t lastPacked = 0;
        double lastDecoded = 0.0;
        std::uint32_t totalIntensity = 0;  // from the directory
        bool positioned = false;           // a ReadScanInfo succeeded since the last failure
    };

    explicit HPMSD(std::string path);
    ~HPMSD() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Packed abundance: top 2 bits an exponent e, low 14 bits a mantissa m; value m x 8^e.
    static double DecodeAbundance(std::uint16_t packed) {
        return static_cast<double>(static_cast<std::uint32_t>(packed & 0x3FFF) << (3 * (packed >> 14)));
    }

    /// A counted string of the run header: as many characters as its length byte says, never
    /// past the end of `header`, ending at a NUL.
    static std::string CountedText(std::span<const std::uint8_t> header, std::size_t offset);

    const RunHeaderRecord& Header() const { return *m_header; }
    const ScanRecord& CurrentScanRecord() const { return *m_scan; }

    /// The scans the reader offers: the header's count, or those whose records a file cut before
    /// the end of its directory holds.
    std::uint32_t ScansHeld() const { return m_cut ? static_cast<std::uint32_t>(m_held.size()) : m_header->scanCount; }

private:
    /// A scan of a file cut before the end of its directory, found by its record.
    struct HeldScan {
        std::uint32_t word = 0;       // its record's word number
        std::uint32_t retentionMs = 0;
        double total = 0.0;           // its directory entry's, or the sum of its peaks when that is lost
    };
    /// For a file whose directory does not fit in it: finds the records of the scans it holds, one
    /// after another from scan 1's. False when that is not a file cut in or before its directory
    /// (no record at all, or the records do not lead to a directory cut short).
    bool FindRecordsBeforeTheCut();
    /// The word number of scan s's record (0-based s): its directory entry's, or the record found.
    std::uint32_t RecordWord(std::size_t s);
    /// Says, as a read error, where a cut file's directory and scans were lost.
    void ReportCut();
    /// Reads the scan's directory entry (record word into ScanRecordOffset, total intensity),
    /// stores the mass window x 20, and leaves the file at the start of the scan's record.
    void SeekScan(int scan, float high, float low);
    /// Reads an 18-byte scan header at the file's position into m_scan, checking it against itself.
    void ReadScanHeader();
    std::uint64_t DirectoryPosition() const { return 2ull * m_header->directoryWord - 2; }
    /// Marks the scans whose directory total no scan can hold (below 0, or above what its peaks can
    /// sum to), draws them as 0 and says so once.
    void CheckTotals();

    std::unique_ptr<RunHeaderRecord> m_header;
    std::unique_ptr<ScanRecord> m_scan;
    bool m_cut = false;               // the directory does not fit in the file: scans are read from m_held
    std::vector<HeldScan> m_held;     // one a scan the cut file holds
    std::size_t m_wholeEntries = 0;   // directory entries the cut file holds whole
    std::uint64_t m_cutAt = 0;        // where the first record the cut file lacks would start
};
