#pragma once
// The back end for container files (".TOFdata2", ".tofmethod2", ".toframp2"): every method and
// spectrum index record is read when the file opens, a spectrum's amplitudes only when asked for
// (one seek and one read). Writing appends one object a method and two a spectrum (its index
// record, then its amplitudes); Close adds the footer.
//
// Methods are numbered 0, 1, 2, ... in file order by a counter of each back end, so two files
// open at once never take ids from each other.
#include <memory>

#include "calvault/DataFileBase.h"

namespace CALVAULT {

class CALVAULT_API DataFileWrapper : public DataFileBase {
public:
    DataFileWrapper();
    /// Closes the file as Close does; a close that fails is logged on "calvault", never thrown.
    ~DataFileWrapper() override;
    DataFileWrapper(const DataFileWrapper&) = delete;
    DataFileWrapper& operator=(const DataFileWrapper&) = delete;

    /// After a failure in the scan the methods and spectra read so far stay until Close. A
    /// spectrum data object before any index record fails with "Error reading from data file.".
    void OpenRead(const std::wstring& path) override;
    /// Also restarts the library's tune-id counter.
    void OpenWrite(const std::wstring& path) override;
    bool IsOpen() override;
    /// Writes the footer of a file being written; the methods and the index are emptied.
    void Close() override;
    long long QCreateTime() override;
    std::wstring QCreateUser() override;
    bool WCreateUser(const std::wstring& user) override;
    std::wstring QDescription() override;
    bool WDescription(const std::wstring& text) override;
    /// 0 when closed.
    std::uint32_t QNumMethod() override;
    /// Every method's tune ids, methods by ascending id; duplicates kept.
    std::vector<std::uint32_t> QTuneIds() override;
    std::vector<std::uint32_t> QICIds() override;
    const Method& QMethod(std::uint32_t methodId) override;
    const std::map<std::uint32_t, Method>& QMethod() override;
    void WMethod(const Method& method) override;
    const TimePeriod& QTimePeriod(std::uint32_t periodId) override;
    const Tune& QTune(std::uint32_t tuneId) override;
    std::uint32_t QNumSpectra() override;
    std::uint32_t QTuneSpectraCount(std::uint32_t tuneId) override;
    /// For each number in list order the first record of that number; unknown numbers add nothing.
    std::vector<RawSpectrumInfo> QSpectraInfo(const std::vector<std::uint32_t>& spectrumNumbers) override;
    std::vector<RawSpectrumInfo> QSpectraInfo() override;
    std::vector<RawSpectrumInfo> QTuneSpectraInfo(const std::vector<std::uint32_t>& tuneIds) override;
    /// Walks the index in file order (ascending run time) and stops at the first record past `last`.
    std::vector<RawSpectrumInfo> QTimeSpectraInfo(std::uint32_t first, std::uint32_t last) override;
    /// "Invalid SpecId." for a number not in the index; "Error reading from data file." for an
    /// index record that has no data object; the tune of the record's tune number (so "Invalid
    /// TuneId." when it is missing, with the rest of the spectrum already filled).
    void QSpectrum(std::uint32_t spectrumNumber, RawSpectrum& spectrum) override;
    /// The spectrum gets the number of spectra written before it; its tune is not stored.
    void WSpectrum(RawSpectrum& spectrum) override;
    bool QNTunes(int& count) override;
    /// Only on a file being written, and only in memory: the method object stays as written.
    bool ReplaceMethod(const Method& method, std::uint32_t methodId) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace CALVAULT
