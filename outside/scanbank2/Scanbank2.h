#pragma once
// Stand-in for the instrument maker's legacy raw-data library: the classes and calls the
// repository's legacy back end uses, with objects that are raw byte images the back end reads at
// fixed offsets. No legacy file format is read here: a RawDataFile opens only through a reader
// that somebody installed (tests install one that serves synthetic data), and without one every
// open fails with kNoReaderText. The maker's framework strings are std::wstring, its times
// seconds since 1970, its arrays the framework's growable arrays.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "platform/ValueArray.h"

/// A spectrum's amplitudes as the legacy files hold them: signed 64-bit counts.
class CURVE_AMPLArrayLegacy : public ValueArray<std::int64_t> {
public:
    using ValueArray::ValueArray;
};

/// A legacy tune: an image of kSize bytes whose members lie at fixed offsets.
class SimpleTune {
public:
    static constexpr std::size_t kSize = 0xB38;

    std::span<const std::uint8_t> QImage() const { return m_image; }
    std::span<std::uint8_t> Image() { return m_image; }

private:
    std::array<std::uint8_t, kSize> m_image {};
};

/// One legacy spectrum index entry: an image of kSize bytes, and its run time in milliseconds and
/// in the file's own unit.
class RawSpectrumIndexObj {
public:
    static constexpr std::size_t kSize = 0x2C;

    std::span<const std::uint8_t> QImage() const { return m_image; }
    std::span<std::uint8_t> Image() { return m_image; }

    std::uint32_t QRunTimeMS() const { return m_runTimeMS; }
    std::uint32_t QRunTime() const { return m_runTime; }
    void WRunTimes(std::uint32_t milliseconds, std::uint32_t fileUnits) {
        m_runTimeMS = milliseconds;
        m_runTime = fileUnits;
    }

private:
    std::array<std::uint8_t, kSize> m_image {};
    std::uint32_t m_runTimeMS = 0;
    std::uint32_t m_runTime = 0;
};

class SpectrumIndexArray : public ValueArray<RawSpectrumIndexObj> {
public:
    using ValueArray::ValueArray;
};

/// The legacy data descriptor.
class DataDescObj {
public:
    /// Seconds since 1970.
    long long QAcqTime() const { return m_acqTime; }
    std::wstring QUserID() const { return m_user; }
    std::wstring QDescription() const { return m_description; }
    std::uint32_t QVersion() const { return m_version; }

    void WAcqTime(long long seconds) { m_acqTime = seconds; }
    void WUserID(const std::wstring& user) { m_user = user; }
    void WDescription(const std::wstring& text) { m_description = text; }
    void WVersion(std::uint32_t version) { m_version = version; }

private:
    long long m_acqTime = 0;
    std::wstring m_user;
    std::wstring m_description;
    std::uint32_t m_version = 0;
};

/// One sequence (time period) of a legacy method.
struct LegacySequence {
    std::int16_t periodId = 0;
    std::int16_t numTunes = 0;
    std::int16_t loops = 1;
    COMPRESS_METHOD compress = _8ByteBin;
    bool save = true;
    DWORDArray tuneIds;
    DWORDArray spectrumCounts;
};

/// The legacy method record: an image of at least kSize bytes (the sequence count is the
/// unsigned 16-bit member at kSequenceCountAt) and its sequences.
class MethodRecordObj {
public:
    static constexpr std::size_t kSize = 0x208;
    static constexpr std::size_t kSequenceCountAt = 0x204;

    std::span<const std::uint8_t> QImage() const { return m_image; }
    std::span<std::uint8_t> Image() { return m_image; }

    std::wstring QName() const { return m_name; }
    std::wstring QDescription() const { return m_description; }
    void WName(const std::wstring& name) { m_name = name; }
    void WDescription(const std::wstring& text) { m_description = text; }

    /// Sequence `index` as stored; std::out_of_range when the record holds no such sequence.
    void GetSequence(std::int16_t index, std::int16_t& periodId, std::int16_t& numTunes, std::int16_t& loops,
                     COMPRESS_METHOD& compress, bool& save) const;
    /// Its tune ids and spectrum counts (as many as the record holds, whatever its tune count).
    void GetSequenceTunes(std::int16_t index, DWORDArray& tuneIds, DWORDArray& spectrumCounts) const;
    /// Appends a sequence (the image's count is the caller's to set).
    void AddSequence(const LegacySequence& sequence) { m_sequences.push_back(sequence); }

private:
    const LegacySequence& sequence(std::int16_t index) const;

    std::array<std::uint8_t, kSize> m_image {};
    std::wstring m_name;
    std::wstring m_description;
    std::vector<LegacySequence> m_sequences;
};

/// What actually reads a legacy file behind RawDataFile. Every call returns false after a
/// failure and then answers its text through LastError.
class LegacyReader {
public:
    virtual ~LegacyReader() = default;
    virtual bool Open(const std::wstring& path) = 0;
    virtual bool Close() = 0;
    virtual std::wstring LastError() const = 0;
    virtual bool QDataDescriptor(DataDescObj& descriptor) = 0;
    virtual bool QMethodRecord(MethodRecordObj& record) = 0;
    virtual bool QNTunes(int& count) = 0;
    virtual bool QTune(int index, SimpleTune& tune) = 0;
    /// Tune id -1: every spectrum.
    virtual bool QTuneSpectraList(int tuneId, SpectrumIndexArray& list) = 0;
    virtual bool QTuneSpectraList(const DWORDArray& tuneIds, SpectrumIndexArray& list) = 0;
    /// Run times in milliseconds, both ends inclusive.
    virtual bool QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpectrumIndexArray& list) = 0;
    virtual bool ListToSia(const DWORDArray& spectrumNumbers, SpectrumIndexArray& list) = 0;
    virtual bool QSpectrum(const RawSpectrumIndexObj& entry, SimpleTune& tune, CURVE_AMPLArrayLegacy& amplitudes) = 0;
    virtual bool LoadExternalCalibration(const std::wstring& path, SimpleTune& tune) = 0;
};

/// Makes the reader a RawDataFile opens with; an empty function means none is available.
using LegacyReaderFactory = std::function<std::unique_ptr<LegacyReader>()>;

/// One legacy data file. Not copyable; one thread at a time.
class RawDataFile {
public:
    enum ERR_CODE : std::int32_t { ERR_NONE = 0, ERR_FAILED = 1 };

    /// The text of every open while no reader is installed.
    static constexpr const wchar_t* kNoReaderText =
        L"Legacy TOF data files cannot be read: no legacy reader is available in this build.";

    RawDataFile();
    virtual ~RawDataFile();
    RawDataFile(const RawDataFile&) = delete;
    RawDataFile& operator=(const RawDataFile&) = delete;

    /// The text of the last failure in `text`.
    virtual ERR_CODE GetLastError(std::wstring* text) const;
    /// Opens the file for reading through the installed reader (closing any open file first).
    virtual bool Open(const std::wstring& path);

    /// True also for a file that is not open.
    bool Close();
    /// Empty when no file is open.
    std::wstring QFileName() const { return m_fileName; }

    bool QDataDescriptor(DataDescObj& descriptor);
    bool QMethodRecord(MethodRecordObj& record);
    bool QNTunes(int& count);
    bool QTune(int index, SimpleTune& tune);
    bool QTuneSpectraList(int tuneId, SpectrumIndexArray& list);
    bool QTuneSpectraList(const DWORDArray& tuneIds, SpectrumIndexArray& list);
    bool QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpectrumIndexArray& list);
    bool ListToSia(const DWORDArray& spectrumNumbers, SpectrumIndexArray& list);
    bool QSpectrum(const RawSpectrumIndexObj& entry, SimpleTune& tune, CURVE_AMPLArrayLegacy& amplitudes);

    /// Installs the process-wide reader factory; returns the one it replaces.
    static LegacyReaderFactory SetReaderFactory(LegacyReaderFactory factory);
    /// A new reader from the installed factory, or none.
    static std::unique_ptr<LegacyReader> MakeReader();

private:
    template <class Call>
    bool forward(Call&& call);

    std::unique_ptr<LegacyReader> m_reader;
    std::wstring m_fileName;
    std::wstring m_lastError;
};

/// The legacy external-calibration reader: false when no reader is installed or it cannot read
/// the file.
class CalDataFile {
public:
    static bool LoadExternalCalibration(const std::wstring& path, SimpleTune& tune);
};
