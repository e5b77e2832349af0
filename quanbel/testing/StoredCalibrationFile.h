#pragma once
// For tests and benchmarks: a data file opened through the facade, seen as a calibrated data file
// whose stored calibration is in force (what one without a calibration companion answers).
#include <cstdint>
#include <string>

#include "calvault/DataFileIntf.h"
#include "calvault/Tune.h"

namespace quanbel_testing {

struct StoredCalibrationFile {
    enum CalibrationMode : std::int32_t { StoredCal = 0 };
    const CALVAULT::DataFileIntf& file;

    bool QSpectrum(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune, CURVE_AMPLArray& curve) const {
        return file.QSpectrum(info, tune, curve);
    }
    bool QCurrentCal(const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune) const {
        return file.QCurrentCal(info, tune);
    }
    bool QCurrentCal(std::uint32_t tuneId, CALVAULT::Tune& tune) const { return file.QTune(tuneId, tune); }
    bool QDataFileVersion(std::uint32_t& version) const { return file.QDataFileVersion(version); }
    CalibrationMode QCalibrationMode() const { return StoredCal; }
    std::wstring QLastError() const { return file.QLastError(); }
};

}  // namespace quanbel_testing
