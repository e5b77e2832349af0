#pragma once
// msXML: mzXML runs. The file is mapped and read as text: the byte-offset index (or, when it
// is missing or wrong, a pass over the scan elements) finds each scan; level-n scans are
// acquisition function n-1. It is checked once to be well-formed XML, so that a damaged file is
// said rather than read as numbers.
#include <memory>
#include <optional>
#include <string>

#include "platform/MappedFile.h"
#include "readers/MS_FILE.h"
#include "readers/XmlWellFormedness.h"

class msXML : public MS_FILE {
public:
    explicit msXML(std::string path);
    ~msXML() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// The attributes of one scan element.
    struct ScanRecord {
        std::uint64_t offset = 0;       // byte offset of "<scan"
        std::int32_t msLevel = 1;
        // As stated; a scan that states none has the pairs its list holds, once its function's
        // chromatogram is read (0 before).
        std::int32_t peaksCount = 0;
        bool peaksCountStated = true;
        // Seconds; none when the scan states none, or one that is no time (below 0).
        std::optional<double> retentionTime;
        std::optional<double> lowMz, highMz;   // none where the scan states none
        double basePeakIntensity = -1.0;  // -1: not in the file
        std::optional<double> totIonCurrent;   // as stated
        // The stated total, or for a scan that states none the sum of its peaks, summed when its
        // function's chromatogram is read.
        double total = 0.0;
    };
    /// Every scan element in file order (all levels).
    const std::vector<ScanRecord>& Scans() const { return m_scans; }
    /// Whether the file's own index was used (false: rebuilt from the scan elements).
    bool IndexWasValid() const { return m_indexValid; }

private:
    bool ReadIndex();
    void ScanForScans();
    // Where entry e's start tag and peak list end, looked for before `limit` (npos: the next
    // scan's start, or the end of the file); npos when they are not there whole.
    std::size_t ScanDataEnd(std::size_t e, std::size_t limit = std::string::npos) const;
    // Looks for the place where the file stops being well-formed XML: before any scan it refuses
    // the file (false); otherwise the scans from there on are left out and ReportCut says so.
    bool FindDamage();
    // The element of the run's description (<parentFile>, <msInstrument>, ...) a break lies in, its
    // name; none when it lies elsewhere. Keeps the elements open around it up to the run.
    std::optional<std::string> DescribedBreak(const XmlBreak& damage);
    // Works out whether the file was cut (run or root not closed, index entries past the end) and
    // leaves a scan it cut out of the list; ReportCut says so once, when the scans are read.
    void FindCut();
    void ReportCut();
    bool ReadInstrument();
    // Entry of function scan `scan` (1-based) in m_scans, or -1.
    int EntryOf(int scan) const;
    const std::vector<int>& FunctionScans() const;
    // Where entry e's peak list stands and how it is written.
    struct PeakList {
        bool readable = false;     // the scan's start tag, and its <peaks> tag when it has one, end
        std::size_t from = 0;      // past the scan's start tag
        std::size_t at = std::string::npos;   // "<peaks", npos when the scan holds none
        bool selfClosed = false;   // "<peaks .../>"
        std::size_t dataStart = 0, dataEnd = 0;   // the base64 text
        int bits = 32;
        bool precisionStated = false;
        bool bigEndian = true;
        std::string compression;   // lower case, "none" when not stated
    };
    PeakList ListOf(int e) const;
    // The bytes entry e's list decodes to (inflated when compressed); none when that cannot be
    // told (a compression this reader does not read). Throws CorruptFile on a damaged list.
    // `expected`: the bytes its stated count takes, when it states one.
    std::optional<std::size_t> ListBytes(const PeakList& list, std::optional<std::size_t> expected);
    // Why entry e's peaksCount or precision does not pair with the `bytes` its list holds; "" when
    // they pair, or the list is shorter than its count (said when the scan is read). A scan that
    // states no count gets the pairs its list holds. `where` gets the place of a precision at fault.
    std::string CountMismatch(int e, const PeakList& list, std::size_t bytes, std::uint64_t& where);
    // Whether the `bytes` list decodes to hold nothing but zero bytes (or nothing at all).
    bool HoldsOnlyZeros(const PeakList& list, std::size_t bytes);
    // Decodes the peak list of entry `e` into m_masses / m_intensities; the number of pairs.
    std::size_t DecodePeaks(int e);
    // The same, of the first `count` pairs whatever the scan announces.
    std::size_t DecodeList(int e, std::size_t count);
    // Marks the current function's scans whose peak list cannot be read as numbers (a zlib stream
    // that fails, a peaksCount that is no number beside pairs) damaged, and says them once.
    void JudgePeakLists();
    // The most pairs the text between entry e and the next scan could hold.
    std::size_t PeakRoom(int e) const;
    // Whether entry e's peak list is compressed with zlib.
    bool Compressed(int e) const;
    std::string_view Text() const;

    std::unique_ptr<platform::MappedFile> m_file;
    std::vector<ScanRecord> m_scans;
    std::vector<int> m_levels;                   // MS levels present, ascending: function f reads m_levels[f]
    std::vector<std::vector<int>> m_levelScans;  // entries of each function's level
    bool m_indexValid = false;
    std::size_t m_indexEntries = 0;   // scans the file's index lists
    std::size_t m_indexPastEnd = 0;   // of them, those whose offset lies past the end of the file
    std::size_t m_cutScans = 0;       // scans left out because the file ends inside them
    std::string m_cutProblem;         // what the cut or the damage lost, "" for a whole file
    std::uint64_t m_cutAt = 0;        // where the file was cut or stops being XML
    std::string m_describedBreak;     // a break in the run's description, which costs no scan; "" for none
    std::uint64_t m_describedBreakAt = 0;
    std::vector<std::string> m_runElements;   // the elements open at the run's content: the root and the run
    // The first and the last time the scans state (seconds); none when no scan states one.
    std::optional<double> m_firstRetention, m_lastRetention;
    // Manufacturer, model, ionisation, analyser, detector; absent when the file names none.
    std::optional<std::array<std::string, 5>> m_instrumentBlock;
    int m_current = -1;  // entry positioned on by ReadScanInfo
    std::vector<double> m_masses, m_intensities;
    std::string m_shortList;          // set by DecodePeaks when the list held fewer pairs than announced
    std::uint64_t m_shortListAt = 0;
    std::vector<std::uint8_t> m_bytes, m_inflated;
    // The compressed list (where its data starts) whose stream m_inflated holds, and how many of
    // its bytes: the opening inflates each list to learn its length, and its peaks are read from
    // that rather than from a second pass over the stream.
    std::size_t m_inflatedList = std::string::npos, m_inflatedKept = 0;
};
