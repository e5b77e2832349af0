#pragma once
// What spectrum loading and the calibrated-tune command ask of a calibrated data file: a spectrum
// with its stored tune, the tune with the calibration in force, the file's format version, which
// calibration is in force, and the file's last error. A data file is handed in through
// CalibratedFileOf, which forwards to the operations of the same names.
#include <cstdint>
#include <string>

#include "calvault/ValueArrays.h"
#include "quanbel/Export.h"

namespace CALVAULT {
class RawSpectrumInfo;
class Tune;
}  // namespace CALVAULT

class QUANBEL_API CalibratedFile {
public:
    /// The calibration in force: each tune's own, one external calibration for every spectrum, or
    /// one lock-mass polynomial a spectrum.
    enum CalibrationMode : std::int32_t { StoredCal = 0, ExternalCal = 1, LockMassCal = 2 };

    virtual ~CalibratedFile() = default;
    /// The spectrum's amplitudes and its stored tune.
    virtual bool QSpectrum(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune,
                           CURVE_AMPLArray& amplitudes) const = 0;
    /// The spectrum's tune with the calibration in force.
    virtual bool QCurrentCal(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune) const = 0;
    /// A stored tune with the calibration in force; false for a lock-mass corrected file.
    virtual bool QCurrentCal(std::uint32_t tuneId, CALVAULT::Tune& tune) const = 0;
    virtual bool QDataFileVersion(std::uint32_t& version) const = 0;
    virtual CalibrationMode QCalibrationMode() const = 0;
    virtual std::wstring QLastError() const = 0;
};

/// A data file seen as a CalibratedFile; it lives as long as the file.
template <class File>
class CalibratedFileOf final : public CalibratedFile {
public:
    explicit CalibratedFileOf(const File& file) : m_file(file) {}
    bool QSpectrum(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune,
                   CURVE_AMPLArray& amplitudes) const override {
        return m_file.QSpectrum(info, tune, amplitudes);
    }
    bool QCurrentCal(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune) const override {
        return m_file.QCurrentCal(info, tune);
    }
    bool QCurrentCal(std::uint32_t tuneId, CALVAULT::Tune& tune) const override {
        return m_file.QCurrentCal(tuneId, tune);
    }
    bool QDataFileVersion(std::uint32_t& version) const override { return m_file.QDataFileVersion(version); }
    CalibrationMode QCalibrationMode() const override {
        return static_cast<CalibrationMode>(m_file.QCalibrationMode());
    }
    std::wstring QLastError() const override { return m_file.QLastError(); }

private:
    const File& m_file;
};
