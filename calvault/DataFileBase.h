#pragma once
// The back end of the data-file facade: 27 operations on one TOF data file, one implementation a
// file generation (DataFileWrapper for container files, RawDataWrapper for legacy files). A back
// end reports every failure by throwing std::runtime_error with a narrow text; the facade turns
// it into false and a last-error text. The three bool results have a meaning of their own.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "calvault/Export.h"

namespace CALVAULT {

class Method;
class RawSpectrum;
class RawSpectrumInfo;
class TimePeriod;
class Tune;

class CALVAULT_API DataFileBase {
public:
    DataFileBase() = default;
    DataFileBase(const DataFileBase&) = default;
    DataFileBase& operator=(const DataFileBase&) = default;
    virtual ~DataFileBase() = default;

    virtual void OpenRead(const std::wstring& path) = 0;
    virtual void OpenWrite(const std::wstring& path) = 0;
    /// A file is open, for reading or writing.
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    /// Seconds since 1970-01-01 UTC.
    virtual long long QCreateTime() = 0;
    virtual std::wstring QCreateUser() = 0;
    virtual bool WCreateUser(const std::wstring& user) = 0;
    virtual std::wstring QDescription() = 0;
    virtual bool WDescription(const std::wstring& text) = 0;
    virtual std::uint32_t QNumMethod() = 0;
    virtual std::vector<std::uint32_t> QTuneIds() = 0;
    virtual std::vector<std::uint32_t> QICIds() = 0;
    /// The references stay valid until the back end changes its methods; callers copy at once.
    virtual const Method& QMethod(std::uint32_t methodId) = 0;
    virtual const std::map<std::uint32_t, Method>& QMethod() = 0;
    virtual void WMethod(const Method& method) = 0;
    virtual const TimePeriod& QTimePeriod(std::uint32_t periodId) = 0;
    virtual const Tune& QTune(std::uint32_t tuneId) = 0;
    virtual std::uint32_t QNumSpectra() = 0;
    virtual std::uint32_t QTuneSpectraCount(std::uint32_t tuneId) = 0;
    virtual std::vector<RawSpectrumInfo> QSpectraInfo(const std::vector<std::uint32_t>& spectrumNumbers) = 0;
    virtual std::vector<RawSpectrumInfo> QSpectraInfo() = 0;
    virtual std::vector<RawSpectrumInfo> QTuneSpectraInfo(const std::vector<std::uint32_t>& tuneIds) = 0;
    /// Run times in milliseconds, both ends inclusive.
    virtual std::vector<RawSpectrumInfo> QTimeSpectraInfo(std::uint32_t first, std::uint32_t last) = 0;
    virtual void QSpectrum(std::uint32_t spectrumNumber, RawSpectrum& spectrum) = 0;
    /// Stores the spectrum and gives it its spectrum number.
    virtual void WSpectrum(RawSpectrum& spectrum) = 0;
    virtual bool QNTunes(int& count) = 0;
    /// False, changing nothing, where methods cannot be replaced (legacy files).
    virtual bool ReplaceMethod(const Method& method, std::uint32_t methodId) = 0;
};

}  // namespace CALVAULT
