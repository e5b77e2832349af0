#pragma once
// ZM_TOF: the reader of the TOF instrument's data files (".TOFdata2", first bytes 0x05 0x00). It
// reads nothing of the file itself: the XML access server answers every question as XML, which
// the TOF data parser turns into the program's records.
//
// The header comes through the server's process-wide reader (its C exports). The TIC, the scans
// and the ion chromatograms come through this reader's own ABDFReader object, kept open for the
// reader's life: the process-wide reader holds whichever file was opened last, so with two TOF
// files open it would answer the first one's scans from the second. Scans are asked for by the
// spectrum numbers of the index entries, which need not run 0..n-1.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/XmlDocument.h"
#include "platform/com/ComSupport.h"
#include "readers/MS_FILE.h"
#include "tofclient/TOFDataFile.h"
#include "tofclient/TOFDataRecords.h"

class ZM_TOF : public MS_FILE {
public:
    static constexpr const char* kInstrument = "Quorix II TOF MS";
    /// The caption of a message that shows a caught failure's own text.
    static constexpr const char* kErrorCaption = "TOF data error";

    explicit ZM_TOF(std::string path);
    ~ZM_TOF() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// The spectrum of that spectrum number from this reader's own server object. A refused
    /// request shows "Invalid data" / "SpectrumBinary error", sets ErrorFlag and gives an empty one.
    TOFSpectrumData QuerySpectrumBinary(int spectrumNumber);
    /// Decodes one spectrum answer: intensities, m/z values, time stamp (ms) and TIC. An answer
    /// that does not load, or a node that is not base64, shows "Invalid data" / "SpectrumBinary
    /// error"; a missing element throws _com_error.
    ///
    /// The two binary payloads are megabytes of base64: where each is plain base64 text between
    /// the tags of the only element of its name, it is decoded where it lies in the answer and
    /// the document gets the rest. Anything else about them (entities, CDATA, comments, a second
    /// element of the name, a text that does not decode) reads the whole answer through the
    /// document; both ways give the same records and messages.
    TOFSpectrumData ParseSpectrumXML(const _bstr_t& answer);
    /// The base64 text of a node as little-endian doubles; a text that does not decode shows
    /// "Invalid data" / "SpectrumBinary error" and gives none.
    std::vector<double> ReadBinaryNode(const XmlElement& node);

    /// False: every payload is read through the document (the plain way, for comparison).
    bool DecodesPayloadsInPlace = true;
    /// How many payloads of the last answer were decoded where they lie (0 to 2).
    int PayloadsDecodedInPlace() const { return m_payloadsInPlace; }

    /// The tune the header pass parsed last; the listing prints it.
    const TOFTune& Tune() const { return m_tune; }
    /// The spectrum of the scan the last ReadScanInfo positioned on.
    const TOFSpectrumData& Cache() const { return m_cache; }
    /// The spectrum numbers of the index entries, entry s-1 for scan s, after ReadTic.
    const std::vector<std::int32_t>& SpectrumNumbers() const { return m_spectrumNumbers; }

protected:
    TOFTune m_tune;

private:
    /// Runs `body`; a failure of the clients, the parser or the document becomes the reader's
    /// error with the failure's own text. False when `body` failed.
    template <class Body>
    bool Caught(Body&& body);
    /// The request behind QuerySpectrumBinary; false (after its message) when it was refused.
    bool FetchSpectrum(int spectrumNumber, TOFSpectrumData& into);
    /// Scan `scan` of the run (1 to the index's size) into `into`; false when it cannot be read,
    /// which is said once with the scan and the file and marks the scan damaged.
    bool FetchScan(int scan, TOFSpectrumData& into);
    /// ParseSpectrumXML into `data`, whose room it reuses.
    void DecodeSpectrum(const _bstr_t& answer, TOFSpectrumData& data);
    /// Finds the payloads that can be decoded where they lie and decodes them, into `data`'s
    /// vectors or the payloads' own room; false when the answer must be read whole.
    bool DecodePayloadsInPlace(std::u16string_view answer, TOFSpectrumData& data);
    void SpectrumFailed();

    std::wstring m_widePath;
    std::unique_ptr<XmlDocument> m_document;   // decodes spectrum answers; null when it could not be made
    std::unique_ptr<TOFDataFile> m_file;       // this reader's own server object, open after the header
    std::vector<std::int32_t> m_spectrumNumbers;
    int m_scanCount = 0;
    int m_peakCount = 0;
    TOFSpectrumData m_cache;
    std::string m_answerText;                  // the last spectrum answer as UTF-8, its room reused
    /// A binary payload decoded where it lies: its text's units [begin, end) in the answer, its
    /// bytes straight into the record's vector when the text is as long as the last answer's (its
    /// size is then known before decoding), else into room kept between scans (written as bytes
    /// into doubles) and copied from there.
    struct Payload {
        bool found = false;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t lastUnits = 0;
        std::vector<double> room;
    };
    Payload m_payloads[2];                     // "BinDataBinary", "BinMZBinary"
    int m_payloadsInPlace = 0;
    bool m_spectrumFailed = false;             // the last spectrum request showed its message
    int m_scanAsked = 0;                       // the scan FetchScan asks for; 0 outside it
    bool m_comInitialized = false;
};

/// The factory's creator of ZM_TOF readers.
std::unique_ptr<MS_FILE> CreateTofDataReader(const std::string& path);
/// Installs CreateTofDataReader in the format factory, so TOF data files open like any other, and
/// has the C library keep freed blocks of up to 32 MiB for reuse (each scan's answer is megabytes).
void InstallTofReader();
