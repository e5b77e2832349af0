/*
 * Refits the file's tune in a separate calibration and assigns it back only on success, so a
 * failed refit leaves the tune as QCurrentCal left it.
 */
#include <cstdint>

#include "calvault/Tune.h"
#include "quanbel/CalibratedFile.h"
#include "quanbel/ZovCmds.h"

namespace ZovCmds {

bool GetCalibratedTune(const CalibratedFile& file, int tuneNumber, CALVAULT::Tune& tune, std::wstring& error) {
    if (!file.QCurrentCal(static_cast<std::uint32_t>(tuneNumber), tune)) {
        error = file.QLastError();
        return false;
    }
    CALVAULT::TofCalibrate calibration(tune);
    if (!UpdateCal(calibration)) return false;
    tune = calibration;
    return true;
}

}  // namespace ZovCmds
