#pragma once
// The one door to the instrument's TOF data files. OpenRead decides from the file's extension and
// first bytes whether it is a container file (".TOFdata2", ".tofmethod2", ".toframp2", version 5)
// or a legacy file (".TOFdata", ".tofmethod", ".toframp", versions 1 to 4) and attaches the
// matching back end; every later question goes to it. Files are written only as containers.
//
// Every operation but the few marked returns false after a failure, whatever the file holds, and
// keeps the text as the last error ("CALVAULT::DataFileIntf::QTune:  Error file not open.."); it
// never throws. The failure is logged at ERROR on "calvault". A successful operation leaves the
// last error as it was. Out-arguments of a failed operation may have been changed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calvault/Export.h"
#include "calvault/ValueArrays.h"

namespace CALVAULT {

class DataFileBase;
class Method;
class RawSpectrum;
class RawSpectrumInfo;
class SpecInfoArray;
class TimePeriod;
class Tune;

class CALVAULT_API DataFileIntf {
public:
    DataFileIntf();
    /// Deletes the back end, which closes its file.
    virtual ~DataFileIntf();
    DataFileIntf(const DataFileIntf&) = delete;
    DataFileIntf& operator=(const DataFileIntf&) = delete;

    /// Paths may use '\' or '/'. A back end whose open fails stays attached with what it read;
    /// a file that cannot be recognised leaves none.
    virtual bool OpenRead(const std::wstring& path);
    /// A new container file (no extension test).
    bool OpenWrite(const std::wstring& path);
    /// No back end: false, `open` and the last error untouched.
    bool IsOpen(bool& open) const;
    /// True also when nothing is attached.
    virtual bool Close();
    /// The path of the last successful open; never fails.
    std::wstring QFileName() const;
    /// 1 to 4 legacy, 5 container; fails for a file opened for writing.
    bool QDataFileVersion(std::uint32_t& version) const;
    virtual std::wstring QLastError() const;
    virtual void GetLastError(std::wstring& text) const;
    std::wstring GetLastError() const;

    /// Seconds since 1970-01-01 UTC.
    bool QCreateTime(long long& time) const;
    bool QCreateUser(std::wstring& user) const;
    bool WCreateUser(const std::wstring& user);
    bool QDescription(std::wstring& text) const;
    bool WDescription(const std::wstring& text);

    bool QNumMethod(std::uint32_t& count) const;
    bool QTuneIds(std::vector<std::uint32_t>& tuneIds) const;
    bool QIds(std::vector<std::uint32_t>& tuneIds, std::vector<std::uint32_t>& icIds) const;
    bool QMethod(std::map<std::uint32_t, Method>& methods) const;
    bool QMethod(Method& method, std::uint32_t methodId) const;
    bool QMethodRecord(Method& method, std::uint32_t methodId) const;
    bool WMethod(const Method& method);
    /// The legacy back end answers false and leaves the last error as it was.
    bool ReplaceMethod(const Method& method, std::uint32_t methodId);
    bool QTimePeriod(TimePeriod& period, std::uint32_t periodId) const;
    bool QTune(std::uint32_t tuneId, Tune& tune) const;
    bool QNTunes(int& count) const;

    bool QNumMethodTP(std::uint32_t& count, std::uint32_t methodId) const;
    bool QMethodTP(std::map<std::uint32_t, TimePeriod>& periods, std::uint32_t methodId) const;
    bool QNumMethodTune(std::uint32_t& count, std::uint32_t methodId) const;
    bool QMethodTune(std::map<std::uint32_t, Tune>& tunes, std::uint32_t methodId) const;
    bool QNumTPTune(std::uint32_t& count, std::uint32_t periodId) const;
    bool QTPTuneIds(std::vector<std::uint32_t>& tuneIds, std::uint32_t periodId) const;
    /// Seconds the method's periods 0 to n-1 last together, rounded up and saturated at the
    /// largest 32-bit value. A null `seconds` fails; a missing period fails with the milliseconds
    /// summed so far in `seconds`.
    bool QRunTime(std::int32_t* seconds, std::uint32_t methodId) const;

    bool QNumSpectra(std::uint32_t& count) const;
    bool QTuneSpectraCount(std::uint32_t& count, std::uint32_t tuneId) const;
    bool QSpectraInfo(std::vector<RawSpectrumInfo>& records) const;
    bool QSpectraInfo(std::vector<RawSpectrumInfo>& records, const std::vector<std::uint32_t>& spectrumNumbers) const;
    bool QTuneSpectraInfo(std::vector<RawSpectrumInfo>& records, const std::vector<std::uint32_t>& tuneIds) const;
    /// Run times in milliseconds, both ends inclusive.
    bool QTimeSpectraInfo(std::vector<RawSpectrumInfo>& records, std::uint32_t first, std::uint32_t last) const;
    /// The arrays are emptied first once a back end is attached (so a failing one leaves them empty).
    bool ListToSia(const std::vector<std::uint32_t>& spectrumNumbers, SpecInfoArray& array);
    bool QTuneSpectraList(const std::vector<std::uint32_t>& tuneIds, SpecInfoArray& array) const;
    /// Tune id -1: the spectra of every tune of the file.
    bool QTuneSpectraList(int tuneId, SpecInfoArray& array) const;
    bool QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpecInfoArray& array) const;

    bool QSpectrum(RawSpectrum& spectrum, std::uint32_t spectrumNumber) const;
    bool QSpectrum(const RawSpectrumInfo& info, RawSpectrum& spectrum) const;
    /// The tune as the back end delivers it with the spectrum, and its amplitudes, read over the
    /// storage `amplitudes` holds; a failed read leaves them as it left them (untouched when the
    /// spectrum or its data cannot be found).
    bool QSpectrum(const RawSpectrumInfo& info, Tune& tune, CURVE_AMPLArray& amplitudes) const;
    /// The spectrum (and `info` below) receives its spectrum number.
    bool WSpectrum(RawSpectrum& spectrum);
    bool WSpectrum(RawSpectrumInfo& info, const CURVE_AMPLArray& amplitudes);
    /// byteCount / 8 points, each item's 8 bytes one double; a null `items` stores no points.
    bool WSpectrum(RawSpectrumInfo& info, const unsigned char (*items)[8], std::uint32_t byteCount);

    /// The tune of the record's tune number as stored; the calibrated file answers its calibration.
    virtual bool QCurrentCal(const RawSpectrumInfo& info, Tune& tune) const;

    /// 5272 + 48 x first + 7292 x second bytes, in 64 bits; needs no file, never fails.
    std::uint64_t QNonDataDiskSize(int first, int second) const;

protected:
    /// Call from inside a catch block: the text of the exception being handled, as `name`
    /// (the operation's full name) with `context`, becomes the last error and is logged.
    void RecordFailure(const wchar_t* name, const std::wstring& context = L"") const;
    /// For derived files that build their texts themselves.
    void StoreLastError(const std::wstring& text) const { m_lastError = text; }
    /// The attached back end; "Error file not open." when there is none.
    DataFileBase& BackEnd() const;

private:
    template <class Body>
    bool guarded(const wchar_t* name, Body&& body) const;
    template <class Body>
    bool guarded(const wchar_t* name, const std::wstring& context, Body&& body) const;

    struct Private;
    std::unique_ptr<Private> m_private;
    std::wstring m_fileName;
    mutable std::wstring m_lastError;
};

}  // namespace CALVAULT
