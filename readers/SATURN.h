#pragma once
// SATURN: the ".ms" data file of a Finnigan ITS40 / Varian Saturn data system. A 256-byte header,
// a scan index of 16-byte entries (scans first .. last-1), each scan's peaks in a compact
// variable-length coding, and the acquisition log as text lines. Little-endian outside the peaks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/Text.h"
#include "readers/MS_FILE.h"

class SATURN : public MS_FILE {
public:
    static constexpr std::size_t kHeaderBytes = 256;
    static constexpr std::size_t kIndexEntryBytes = 16;
    static constexpr std::size_t kTicBlockBytes = 16384;   // the index is read 1024 entries at a time
    /// Scan numbers start where the instrument says; beyond this a header is not believed.
    static constexpr std::uint32_t kMaxFirstScan = 1'000'000;

    /// The header as stored.
    struct HeaderRecord {
        std::int8_t dateField1 = 0, dateField2 = 0;
        std::uint16_t year = 0;
        std::int8_t hundredths = 0, seconds = 0, minutes = 0, hours = 0;
        std::uint32_t firstScan = 0;
        std::uint32_t lastScan = 0;
        std::uint32_t startTime = 0;       // tenths of a millisecond
        std::uint32_t endTime = 0;
        std::uint32_t maxTic = 0;
        std::string title, operatorName, miscInfo;
        std::uint32_t indexPosition = 0;
        std::uint16_t peakOffset = 0;      // K: first peak's offset within a scan's data
        std::uint32_t logPosition = 0;
        std::uint32_t scanCount = 0;       // last - first: the scans the index covers
    };
    /// The index entry of the scan the reader stands on.
    struct IndexEntry {
        std::uint32_t totalIntensity = 0;
        std::uint32_t retention = 0;       // tenths of a millisecond
        std::uint32_t dataPosition = 0;
        std::uint16_t highMass = 0;
        std::uint16_t lowMass = 0;
        bool positioned = false;
        /// Room the caller sizes its peak array by (never negative).
        int peakSlots() const { return highMass > lowMass ? highMass - lowMass : 0; }
    };

    /// How a peak walk ended.
    enum class DecodeEnd { Terminated, RanOut };

    /// The largest abundance a peak can hold: the widest code, 4 bytes under the 0xC0 mark.
    static constexpr std::uint32_t kLargestAbundance = 0x3FFFFFFF;

    /// Walks the peak coding shared by the ".ms" and ".sms" files from `pos`: a mass code (1 byte
    /// below 0x40, else 2 bytes) and an abundance code (1 to 4 bytes by its top two bits), big-endian.
    /// `visit(rawMass, abundance)` returns false to stop. Ends at a zero mass byte, after `maxPeaks`
    /// peaks or when visit stops (Terminated), or when a code would run past the bytes (RanOut).
    /// `closed`, when given, is set past the zero byte that ended the walk (untouched otherwise).
    template <class Visit>
    static DecodeEnd DecodePeaks(std::span<const std::uint8_t> bytes, std::size_t pos, std::uint64_t maxPeaks,
                                 Visit&& visit, std::size_t* closed = nullptr) {
        std::uint64_t mass = 0;
        for (std::uint64_t n = 0; n < maxPeaks; ++n) {
            if (pos >= bytes.size()) return DecodeEnd::RanOut;
            const std::uint8_t a = bytes[pos];
            if (a == 0) {
                if (closed) *closed = pos + 1;
                return DecodeEnd::Terminated;
            }
            if (a < 0x40) {
                mass += a;
                pos += 1;
            } else {
                if (pos + 2 > bytes.size()) return DecodeEnd::RanOut;
                mass += (std::uint32_t{a} - 0x40u) * 256u + bytes[pos + 1];
                pos += 2;
            }
            if (pos >= bytes.size()) return DecodeEnd::RanOut;
            const std::uint8_t b = bytes[pos];
            const std::size_t width = std::size_t{1} + (b >> 6);
            if (pos + width > bytes.size()) return DecodeEnd::RanOut;
            std::uint32_t abundance = b & 0x3Fu;
            for (std::size_t i = 1; i < width; ++i) abundance = (abundance << 8) | bytes[pos + i];
            pos += width;
            if (!visit(mass, abundance)) return DecodeEnd::Terminated;
        }
        return DecodeEnd::Terminated;
    }

    /// Walks the peaks of the scan whose data begin at byte `at` of `in`, `skip` bytes in, reading
    /// them into `buffer` in blocks of `firstBlock` bytes and more (doubling, each sized by `grow`;
    /// nullopt when it refuses) until the walk ends within one. Each read walks afresh: `begin()`,
    /// then `visit(rawMass, abundance)` for its peaks, which returns false to stop. Only the first
    /// `maxBytes` bytes from `at` are the scan's. RanOut: the file, or those bytes, end inside the
    /// scan. `closed`: as DecodePeaks sets it, counted from `at`.
    template <class Grow, class Begin, class Visit>
    static std::optional<DecodeEnd> WalkScan(platform::BinaryInput& in, std::vector<std::uint8_t>& buffer, Grow&& grow,
                                             std::uint64_t at, std::size_t skip, std::size_t firstBlock,
                                             Begin&& begin, Visit&& visit, std::uint64_t maxBytes = UINT64_MAX,
                                             std::size_t* closed = nullptr) {
        for (std::size_t block = std::max<std::size_t>(firstBlock, 1);; block *= 2) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, maxBytes));
            if (!grow(want)) return std::nullopt;
            in.seek(at);
            const std::size_t got = in.readSome(std::span<std::uint8_t>(buffer.data(), want));
            begin();
            if (DecodePeaks(std::span<const std::uint8_t>(buffer.data(), got), skip, UINT64_MAX, visit, closed) ==
                DecodeEnd::Terminated)
                return DecodeEnd::Terminated;
            if (got < block) return DecodeEnd::RanOut;
        }
    }

    /// The abundances of the peaks of scan `scan` whose raw mass lies from `lower` to `upper`, summed
    /// in a walk as WalkScan's (masses rise: the first above `upper` ends it); nullopt when `grow`
    /// refuses a block. The file ending inside the scan is a CorruptFile.
    template <class Grow>
    static std::optional<double> WindowSum(platform::BinaryInput& in, std::vector<std::uint8_t>& buffer, Grow&& grow,
                                           std::uint64_t at, std::size_t skip, std::size_t firstBlock, float lower,
                                           float upper, std::int64_t scan) {
        double sum = 0.0;
        const auto end = WalkScan(in, buffer, grow, at, skip, firstBlock, [&] { sum = 0.0; },
                                  [&](std::uint64_t raw, std::uint32_t abundance) {
                                      const float m = static_cast<float>(raw);
                                      if (m > upper) return false;
                                      if (m >= lower) sum += abundance;
                                      return true;
                                  });
        if (!end) return std::nullopt;
        if (*end == DecodeEnd::RanOut)
            throw CorruptFile(in.size(), platform::cformat("the file ends inside scan %lld's peaks",
                                                           static_cast<long long>(scan)));
        return sum;
    }

    /// A scan's peaks as its data hold them: how many, the largest abundance among them, and the
    /// bytes from the scan's start through the zero byte that closes them.
    struct PeakCount {
        std::uint64_t peaks = 0;
        std::uint32_t largest = 0;
        std::uint64_t bytes = 0;
    };
    /// Counts the peaks of the scan whose data begin at `at`, within its first `maxBytes` bytes
    /// (see WalkScan); nullopt when those bytes or the file end inside the scan, or a block cannot
    /// be had.
    template <class Grow>
    static std::optional<PeakCount> CountPeaks(platform::BinaryInput& in, std::vector<std::uint8_t>& buffer, Grow&& grow,
                                               std::uint64_t at, std::size_t skip, std::uint64_t maxBytes = UINT64_MAX) {
        PeakCount c;
        std::size_t closed = 0;
        const auto end = WalkScan(in, buffer, grow, at, skip, 4096, [&] { c = {}; },
                                  [&](std::uint64_t, std::uint32_t abundance) {
                                      ++c.peaks;
                                      c.largest = std::max(c.largest, abundance);
                                      return true;
                                  },
                                  maxBytes, &closed);
        if (end != DecodeEnd::Terminated) return std::nullopt;
        c.bytes = closed;
        return c;
    }

    explicit SATURN(std::string path);
    ~SATURN() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    const HeaderRecord& Header() const { return *m_header; }
    const IndexEntry& CurrentEntry() const { return m_entry; }

private:
    /// Reads the index entry of `scan` (first <= scan < last) into m_entry.
    void ReadIndexEntry(std::uint32_t scan);
    /// Marks the scans whose index total their peaks cannot sum to (each holds at most
    /// kLargestAbundance: an entry states no largest abundance) and says so once.
    void CheckTotals();
    /// The acquisition log's lines, up to and including its end line (or the end of the file).
    std::vector<std::string> LogLines();

    std::unique_ptr<HeaderRecord> m_header;
    IndexEntry m_entry;
    std::uint32_t m_largestAbundance = 0;   // of the last spectrum
    bool m_totalsChecked = false;           // CheckTotals ran: its marks stand for every later ReadTic
};
