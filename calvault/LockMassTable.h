#pragma once
// The lock-mass correction of a data file: one calibration polynomial for each spectrum that was
// corrected, the failure text of each spectrum that was not, and the preferences the correction
// ran with. Stored in the data file's calibration companion (".tofcal2"), raw little-endian:
// the version 0x80000001 (the top bit marks a lock-mass file), the coefficient entries (spectrum
// id, count, doubles), the error entries (spectrum id, byte count, UTF-16LE text) and the
// preferences' own byte buffer with its byte count.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calvault/Export.h"
#include "outside/tunesets/Preferences.h"

namespace CALVAULT {

class CALVAULT_API LockMassTable {
public:
    static constexpr std::uint32_t kVersion = 0x80000001;

    LockMassTable();
    explicit LockMassTable(const Preferences& preferences);
    LockMassTable(const LockMassTable& other);
    LockMassTable& operator=(const LockMassTable& other);
    ~LockMassTable();

    /// Coefficient entries.
    unsigned QNumEntries() const;
    unsigned QNumErrors() const;
    bool QHaveCalErrors() const;
    /// Constant term first; ZLMException "No Lockmass coefficients for spectrum id N" when absent.
    std::vector<double> QCoefficients(std::uint32_t spectrumId) const;
    /// Replaces what the spectrum had.
    void WCoefficients(std::uint32_t spectrumId, const std::vector<double>& coefficients);
    /// A spectrum that already has a text keeps its first one.
    void WError(std::uint32_t spectrumId, const std::wstring& text);
    std::map<std::uint32_t, std::wstring> QErrors() const;
    Preferences QPreferences() const;
    /// The lock masses of the preferences' calibrant part.
    std::set<double> QLockMassEntries() const;

    /// Replaces the entries (the preferences only when the file carries a buffer) from the
    /// companion layout. Every failure is a ZLMException naming the step; counts are checked
    /// against the bytes left before anything is sized by them. After a failure the entries are
    /// emptied or partly filled: discard the table.
    void Load(std::istream& in);
    /// ZLMException "Error saving lockmass table" when the stream fails.
    void Save(std::ostream& out) const;

    bool operator==(const LockMassTable& other) const;

private:
    std::map<std::uint32_t, std::vector<double>> m_coefficients;
    std::map<std::uint32_t, std::wstring> m_errors;
    Preferences m_preferences;
};

}  // namespace CALVAULT
