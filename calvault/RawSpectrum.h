#pragma once
// The spectrum records: the index record of every spectrum (RawSpectrumInfo), an ordered array
// of them, and a whole spectrum with its amplitudes and the tune in force for it.
#include <cstdint>
#include <vector>

#include "outside/Enums.h"
#include "calvault/Export.h"
#include "calvault/Tune.h"
#include "calvault/ValueArrays.h"

class XMLBuilder;
class XMLParser;

namespace CALVAULT {

/// The spectrum index block of an earlier index layout.
struct _SPECTRAIDX_VER_0300 {
    std::uint32_t TotalSums = 0;
    double TIC = 0.0;
    std::uint32_t RunTime = 0;
    std::uint32_t SpectrumNum = 0;
    std::uint32_t TuneNum = 0;
    std::int32_t Polarity = 0;
    std::int32_t AcqRate = 0;
    std::uint8_t Compressed = 0;
};

class CALVAULT_API RawSpectrumInfo {
public:
    std::uint32_t QSpectrumNum() const { return m_spectrumNum; }
    void WSpectrumNum(std::uint32_t number) { m_spectrumNum = number; }
    /// The run time in 5 ms units (files of version 1 store milliseconds).
    std::uint32_t QRunTime() const;
    /// The run time in milliseconds.
    std::uint32_t QRunTimeMS() const;
    /// Stores the value as it is stored in the file (5 ms units, milliseconds in version 1 files).
    void WRunTime(std::uint32_t runTime) { m_runTime = runTime; }
    std::uint32_t QTuneNum() const { return m_tuneNum; }
    void WTuneNum(std::uint32_t tune) { m_tuneNum = tune; }
    std::uint32_t QTotalSums() const { return m_totalSums; }
    void WTotalSums(std::uint32_t sums) { m_totalSums = sums; }
    double QTIC() const { return m_tic; }
    void WTIC(double tic) { m_tic = tic; }
    POLARITY QPolarity() const { return m_polarity; }
    void WPolarity(POLARITY polarity) { m_polarity = polarity; }
    DATA_DENSITY QAcqRate() const { return m_acqRate; }
    void WAcqRate(DATA_DENSITY rate) { m_acqRate = rate; }
    COMPRESS_METHOD QCompressed() const { return m_compressed; }
    /// Stores only the values 0 to 5; any other leaves the field as it was.
    void WCompressed(COMPRESS_METHOD method);
    /// Version of the file the record came from; set by the back end, never stored.
    std::uint32_t QFileVersion() const { return m_fileVersion; }
    void WFileVersion(std::uint32_t version) { m_fileVersion = version; }

    /// Bytes of the binary form: always 40.
    std::uint32_t QDiskSize() const { return 40; }
    /// Every field but the file version equal (the TIC compared exactly).
    bool operator==(const RawSpectrumInfo& other) const;

    /// The record as an index block of the earlier layout (compression cut to its low byte).
    void QBlockData(_SPECTRAIDX_VER_0300& block) const;
    /// The record from such a block; the file version becomes 5.
    void WBlockData(const _SPECTRAIDX_VER_0300& block);

    /// The short XML form: "RawSpec" with "Id", "TimeStamp" (ms), "TIC" and "TuneId".
    void AddRawSpecInfo(const XMLBuilder& builder) const;

    /// Reads the body that follows the version word.
    void ReadVerCur(BinaryReader& reader);

private:
    friend CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const RawSpectrumInfo& info);

    std::uint32_t m_spectrumNum = 0;
    std::uint32_t m_runTime = 0;
    std::uint32_t m_tuneNum = 0;
    std::uint32_t m_totalSums = 0;
    double m_tic = 0.0;
    POLARITY m_polarity = POLARITY {0};
    DATA_DENSITY m_acqRate = DATA_DENSITY {0};
    COMPRESS_METHOD m_compressed = _8ByteBin;
    std::uint32_t m_fileVersion = 0;
};

/// Version 1, 40 bytes: the version word, spectrum number, run time as stored, tune number,
/// total sums, TIC, polarity, acquisition rate, compression.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const RawSpectrumInfo& info);
/// Throws "Unknown RawSpectrumInfo version." before the record changes; the file version stays.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, RawSpectrumInfo& info);
/// "RawSpec" with "Id", "TimeStamp" (ms), "TIC", "TuneId", "TotalSums", "Polarity", "AcqRate",
/// "CompressMethod".
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const RawSpectrumInfo& info);
/// Absent attributes keep their fields; "TimeStamp" (ms) is stored divided by 5.
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, RawSpectrumInfo& info);

/// Index records in one contiguous vector, expected in ascending run-time order. Indexed access
/// is checked: an index outside the array throws std::out_of_range.
class CALVAULT_API SpecInfoArray {
public:
    void Copy(const SpecInfoArray& other);
    int GetSize() const;
    RawSpectrumInfo& operator[](int i);
    const RawSpectrumInfo& operator[](int i) const;
    const RawSpectrumInfo& GetAt(int i) const;
    /// Grows the array to i + 1 default records when needed, then overwrites element i.
    void SetAt(int i, const RawSpectrumInfo& info);
    /// Appends a copy; returns its index.
    int Add(const RawSpectrumInfo& info);
    /// Removes `count` records from `index` on (count 0 removes nothing).
    void RemoveAt(int index, int count);
    void RemoveAll();
    void Swap(std::vector<RawSpectrumInfo>& records);

    /// The index range of the records whose run times (ms) lie in [t0, t1]; returns their number
    /// (0, with first = last = 0, when none does).
    std::uint32_t QTimeToIndex(std::uint32_t t0, std::uint32_t t1, std::uint32_t& first, std::uint32_t& last) const;
    /// [a, b] with b clipped to the last index; returns the number of indices in it (0 when empty).
    std::uint32_t ClipRange(std::uint32_t a, std::uint32_t b, std::uint32_t& outFirst, std::uint32_t& outLast) const;

private:
    std::size_t checked(int i) const;

    std::vector<RawSpectrumInfo> m_records;
};

/// One whole spectrum: its index record, its amplitudes and the tune in force for it.
class CALVAULT_API RawSpectrum {
public:
    /// Index records equal and the points' bytes identical; the tunes are not compared.
    bool operator==(const RawSpectrum& other) const;
    bool operator!=(const RawSpectrum& other) const { return !(*this == other); }

    /// Amplitude of point n; 0.0 past the last point.
    double operator[](std::uint32_t n) const;
    /// No points; the index record and the tune stay.
    void ClearSpectrum();
    /// byteCount / 8 points, each copied bit for bit from the next 8 bytes; nothing for null data.
    void LoadData(const unsigned char (*data)[8], std::uint32_t byteCount);

    /// Reads the body that follows the version word.
    void ReadVerCur(BinaryReader& reader);

    RawSpectrumInfo Info;
    CURVE_AMPLArray AmplPts;
    Tune SpecTune;
};

/// Version 1: the version word, the index record, the amplitudes; the tune is not stored.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const RawSpectrum& spectrum);
/// Throws "Unknown RawSpectrum version." for any version word but 1.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, RawSpectrum& spectrum);
/// "Spectra" holding the full "RawSpec" and "AmplPts" (17 significant digits).
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const RawSpectrum& spectrum);
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, RawSpectrum& spectrum);

}  // namespace CALVAULT
