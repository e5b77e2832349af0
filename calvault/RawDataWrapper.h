#pragma once
// The back end for legacy data files (".TOFdata", ".tofmethod", ".toframp"), read only, through
// the maker's legacy raw-data library: at open the legacy descriptor, method record and tunes
// become one Method (id 0) with its Tunes and TimePeriods; every spectrum question goes to the
// library and its index entries and spectra are converted into RawSpectrumInfo and RawSpectrum.
// The write operations do nothing. A library call that fails throws its own last-error text.
#include <memory>

#include "calvault/DataFileBase.h"

namespace CALVAULT {

class CALVAULT_API RawDataWrapper : public DataFileBase {
public:
    RawDataWrapper();
    /// Closes the legacy file; a close that fails is logged at ERROR on "calvault", never thrown.
    ~RawDataWrapper() override;
    RawDataWrapper(const RawDataWrapper&) = delete;
    RawDataWrapper& operator=(const RawDataWrapper&) = delete;

    /// What was read before a failure (the descriptor's values, say) stays.
    void OpenRead(const std::wstring& path) override;
    void OpenWrite(const std::wstring& path) override;
    bool IsOpen() override;
    /// The method and the descriptor's values stay.
    void Close() override;
    long long QCreateTime() override;
    std::wstring QCreateUser() override;
    bool WCreateUser(const std::wstring& user) override;
    std::wstring QDescription() override;
    bool WDescription(const std::wstring& text) override;
    /// Always 1.
    std::uint32_t QNumMethod() override;
    std::vector<std::uint32_t> QTuneIds() override;
    std::vector<std::uint32_t> QICIds() override;
    const Method& QMethod(std::uint32_t methodId) override;
    const std::map<std::uint32_t, Method>& QMethod() override;
    void WMethod(const Method& method) override;
    const TimePeriod& QTimePeriod(std::uint32_t periodId) override;
    const Tune& QTune(std::uint32_t tuneId) override;
    std::uint32_t QNumSpectra() override;
    std::uint32_t QTuneSpectraCount(std::uint32_t tuneId) override;
    std::vector<RawSpectrumInfo> QSpectraInfo(const std::vector<std::uint32_t>& spectrumNumbers) override;
    std::vector<RawSpectrumInfo> QSpectraInfo() override;
    std::vector<RawSpectrumInfo> QTuneSpectraInfo(const std::vector<std::uint32_t>& tuneIds) override;
    std::vector<RawSpectrumInfo> QTimeSpectraInfo(std::uint32_t first, std::uint32_t last) override;
    /// The tune delivered with the spectrum; "Invalid SpecId." when the library has no entry of that number.
    void QSpectrum(std::uint32_t spectrumNumber, RawSpectrum& spectrum) override;
    void WSpectrum(RawSpectrum& spectrum) override;
    bool QNTunes(int& count) override;
    /// False, nothing changed.
    bool ReplaceMethod(const Method& method, std::uint32_t methodId) override;

    /// A legacy external-calibration file through the library, converted into `tune` (its
    /// delays appended to those it holds). False on any failure; never throws.
    static bool LoadExternalCalibration(const std::wstring& path, Tune& tune);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace CALVAULT
