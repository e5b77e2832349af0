#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdBinToMZ.cpp";
}

namespace ZovCmds {

double BinToMZ(const CALVAULT::TofCalibrate& calibration, double bin) {
    // The lines are those the instrument programs know these refusals by.
    if (calibration.QNCalPoints() <= 0) throw ZOVException(11004, kSource, 50);
    if (calibration.QPolyOrder() <= 0) throw ZOVException(11002, kSource, 57);
    if (!(bin >= 0.0)) throw ZOVException(11006, kSource, 63);
    return quanbel_detail::BinToMZUnchecked(bin, calibration);
}

}  // namespace ZovCmds
