/*
 * Serves synthetic data through the LegacyReader interface and builds the raw index entries it
 * holds. ScopedLegacyReader puts a factory into RawDataFile; the readers it makes share one
 * LegacyFixture, so a test can change the fixture or read its counts while a file is open. Reader
 * methods other than LastError first go through call(), which counts the call and decides whether
 * it fails. The selecting methods then read tune and spectrum numbers back out of the entry images
 * at the offsets indexEntry() wrote them to.
 */
#include "outside/scanbank2/testing/LegacyFixture.h"

#include <algorithm>
#include <bit>

#include "platform/ByteView.h"

namespace scanbank2_testing {
namespace {
// Shifting puts the low byte first whatever the host's byte order: 0x1234 with width 2 is stored
// as 34 12. The image must hold at + width bytes, since the span is indexed without a check, and
// width may be at most 8.
void putBytes(std::span<std::uint8_t> image, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t memberU32(const RawSpectrumIndexObj& e, std::size_t at) { return platform::ByteView(e.QImage()).u32le(at); }

class FixtureReader : public LegacyReader {
public:
    explicit FixtureReader(std::shared_ptr<LegacyFixture> fixture) : m_fixture(std::move(fixture)) {}

    bool Open(const std::wstring& path) override {
        if (!call("Open")) return false;
        m_fixture->openedPath = path;
        return true;
    }
    bool Close() override { return call("Close"); }
    // Bypasses call(), so asking for the text is not counted and cannot itself be made to fail.
    std::wstring LastError() const override { return m_fixture->failureText; }
    bool QDataDescriptor(DataDescObj& descriptor) override {
        if (!call("QDataDescriptor")) return false;
        descriptor = m_fixture->descriptor;
        return true;
    }
    bool QMethodRecord(MethodRecordObj& record) override {
        if (!call("QMethodRecord")) return false;
        record = m_fixture->method;
        return true;
    }
    bool QNTunes(int& count) override {
        if (!call("QNTunes")) return false;
        count = static_cast<int>(m_fixture->tunes.size());
        return true;
    }
    bool QTune(int index, SimpleTune& tune) override {
        // The call is counted before the index is looked at, so a request out of range still shows
        // in the counts; it leaves tune unchanged.
        if (!call("QTune") || index < 0 || static_cast<std::size_t>(index) >= m_fixture->tunes.size()) return false;
        tune = m_fixture->tunes[static_cast<std::size_t>(index)];
        return true;
    }
    bool QTuneSpectraList(int tuneId, SpectrumIndexArray& list) override {
        if (!call("QTuneSpectraList")) return false;
        return select(list, [&](const RawSpectrumIndexObj& e) {
            // -1 selects the entries of all tunes; another id must equal the stored number.
            return tuneId == -1 || memberU32(e, kEntryTuneNum) == static_cast<std::uint32_t>(tuneId);
        });
    }
    bool QTuneSpectraList(const DWORDArray& tuneIds, SpectrumIndexArray& list) override {
        if (!call("QTuneSpectraList")) return false;
        return select(list, [&](const RawSpectrumIndexObj& e) {
            // An empty tuneIds selects nothing, unlike -1 in the other overload. Matches come in
            // index order, and an id given twice does not repeat them.
            return std::find(tuneIds.begin(), tuneIds.end(), memberU32(e, kEntryTuneNum)) != tuneIds.end();
        });
    }
    bool QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpectrumIndexArray& list) override {
        if (!call("QTimeSpectraList")) return false;
        // Both ends are included: 100 to 200 keeps entries at 100 and at 200. With first above
        // last the list is empty and the call still succeeds.
        return select(list, [&](const RawSpectrumIndexObj& e) { return e.QRunTimeMS() >= first && e.QRunTimeMS() <= last; });
    }
    bool ListToSia(const DWORDArray& numbers, SpectrumIndexArray& list) override {
        if (!call("ListToSia")) return false;
        list.RemoveAll();
        // The result follows the order of numbers, not of the index, and a number given twice is
        // delivered twice. A number without an entry is passed over without failing the call.
        for (const std::uint32_t n : numbers)
            for (const auto& e : m_fixture->index)
                if (memberU32(e, kEntrySpectrumNum) == n) {
                    list.Add(e);
                    // Only the first entry with the number is taken, even if the index repeats it.
                    break;
                }
        return true;
    }
    bool QSpectrum(const RawSpectrumIndexObj& entry, SimpleTune& tune, CURVE_AMPLArrayLegacy& amplitudes) override {
        if (!call("QSpectrum")) return false;
        // The spectrum is found by the number inside the entry's image, not by its place in the
        // index. Without one the call fails before either output is touched.
        const auto found = m_fixture->spectra.find(memberU32(entry, kEntrySpectrumNum));
        if (found == m_fixture->spectra.end()) return false;
        tune = found->second.first;
        amplitudes.RemoveAll();
        for (const std::int64_t v : found->second.second) amplitudes.Add(v);
        return true;
    }
    bool LoadExternalCalibration(const std::wstring&, SimpleTune& tune) override {
        if (!call("LoadExternalCalibration") || !m_fixture->externalCalibration) return false;
        tune = *m_fixture->externalCalibration;
        return true;
    }

private:
    // Counts before deciding, so failed calls are counted too. The name must match failingCall
    // exactly, and both QTuneSpectraList overloads share one name and one count.
    bool call(const std::string& name) {
        ++m_fixture->calls[name];
        return m_fixture->failingCall != name;
    }
    template <class Keep>
    bool select(SpectrumIndexArray& list, Keep keep) {
        // Earlier contents are dropped first, so a selection without matches gives an empty list
        // and success.
        list.RemoveAll();
        for (const auto& e : m_fixture->index)
            if (keep(e)) list.Add(e);
        return true;
    }

    std::shared_ptr<LegacyFixture> m_fixture;
};
}  // namespace

void putU8(std::span<std::uint8_t> image, std::size_t at, std::uint8_t value) { putBytes(image, at, value, 1); }
void putU16(std::span<std::uint8_t> image, std::size_t at, std::uint16_t value) { putBytes(image, at, value, 2); }
void putU32(std::span<std::uint8_t> image, std::size_t at, std::uint32_t value) { putBytes(image, at, value, 4); }
void putF32(std::span<std::uint8_t> image, std::size_t at, float value) {
    // The bit pattern is stored, not a converted number: 1.5f is 0x3FC00000 and is laid down as 00
    // 00 C0 3F.
    putBytes(image, at, std::bit_cast<std::uint32_t>(value), 4);
}
void putF64(std::span<std::uint8_t> image, std::size_t at, double value) {
    putBytes(image, at, std::bit_cast<std::uint64_t>(value), 8);
}
void putText(std::span<std::uint8_t> image, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

RawSpectrumIndexObj indexEntry(std::uint32_t spectrumNum, std::uint32_t tuneNum, float tic, std::uint32_t runTimeMS,
                               std::uint32_t runTime, std::uint8_t compression) {
    RawSpectrumIndexObj e;
    putF32(e.Image(), kEntryTIC, tic);
    putU32(e.Image(), kEntrySpectrumNum, spectrumNum);
    putU32(e.Image(), kEntryTuneNum, tuneNum);
    putU8(e.Image(), kEntryCompression, compression);
    e.WRunTimes(runTimeMS, runTime);
    return e;
}

// The lambda keeps its own shared pointer, so the fixture lives as long as the factory does.
// m_previous takes the replaced factory for the destructor to put back.
ScopedLegacyReader::ScopedLegacyReader(std::shared_ptr<LegacyFixture> fixture)
    : m_previous(RawDataFile::SetReaderFactory(
          [fixture] { return std::unique_ptr<LegacyReader>(std::make_unique<FixtureReader>(fixture)); })) {}

// Nested scopes must end in reverse order of their creation, or a factory already replaced would
// be installed again.
ScopedLegacyReader::~ScopedLegacyReader() { RawDataFile::SetReaderFactory(std::move(m_previous)); }

}  // namespace scanbank2_testing
