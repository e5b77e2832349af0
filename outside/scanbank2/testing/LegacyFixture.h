#pragma once
// Tests only: a legacy reader that serves synthetic data (a descriptor, a method record, tunes,
// index entries and spectra) instead of reading a file, so the legacy back end's conversions can
// be tested without inventing a legacy file format. Installed for the life of a
// ScopedLegacyReader; every RawDataFile opened meanwhile reads the one fixture.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/scanbank2/Scanbank2.h"

namespace scanbank2_testing {

/// Offsets of the index entry members the back end reads.
constexpr std::size_t kEntryTIC = 0x14;
constexpr std::size_t kEntrySpectrumNum = 0x1C;
constexpr std::size_t kEntryTuneNum = 0x24;
constexpr std::size_t kEntryPolarity = 0x28;
constexpr std::size_t kEntryAcqRate = 0x2A;
constexpr std::size_t kEntryCompression = 0x2B;

// Little-endian values and texts written into an object's image.
void putU8(std::span<std::uint8_t> image, std::size_t at, std::uint8_t value);
void putU16(std::span<std::uint8_t> image, std::size_t at, std::uint16_t value);
void putU32(std::span<std::uint8_t> image, std::size_t at, std::uint32_t value);
void putF32(std::span<std::uint8_t> image, std::size_t at, float value);
void putF64(std::span<std::uint8_t> image, std::size_t at, double value);
/// The bytes of `text` from `at` on; no terminator is added.
void putText(std::span<std::uint8_t> image, std::size_t at, std::string_view text);

/// An index entry with the given members and run times.
RawSpectrumIndexObj indexEntry(std::uint32_t spectrumNum, std::uint32_t tuneNum, float tic, std::uint32_t runTimeMS,
                               std::uint32_t runTime, std::uint8_t compression = 5);

struct LegacyFixture {
    std::wstring openedPath;
    DataDescObj descriptor;
    MethodRecordObj method;
    std::vector<SimpleTune> tunes;
    /// In file order.
    std::vector<RawSpectrumIndexObj> index;
    /// By spectrum number: the tune delivered with the spectrum and its amplitudes.
    std::map<std::uint32_t, std::pair<SimpleTune, std::vector<std::int64_t>>> spectra;
    /// Answers LoadExternalCalibration when set.
    std::unique_ptr<SimpleTune> externalCalibration;
    /// The call of this name ("Open", "Close", "QMethodRecord", ...) fails with failureText.
    std::string failingCall;
    std::wstring failureText = L"synthetic legacy failure";
    /// Counts of the calls made, by name.
    std::map<std::string, int> calls;
};

/// Installs a reader factory serving `fixture` and restores the previous one when it ends.
class ScopedLegacyReader {
public:
    explicit ScopedLegacyReader(std::shared_ptr<LegacyFixture> fixture);
    ~ScopedLegacyReader();
    ScopedLegacyReader(const ScopedLegacyReader&) = delete;
    ScopedLegacyReader& operator=(const ScopedLegacyReader&) = delete;

private:
    LegacyReaderFactory m_previous;
};

}  // namespace scanbank2_testing
