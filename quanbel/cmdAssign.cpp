#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdAssign.cpp";
}

namespace ZovCmds {

void Assign(Spectrum& spectrum) {
    // The line is the one the instrument programs know this refusal by.
    if (spectrum.QStatus(0)) throw ZOVException(11008, kSource, 160);
    const CALVAULT::TofCalibrate calibration = spectrum.QCurrentCalibration();
    // A calibration without points is refused here ("Invalid CalPoint Index."), before anything
    // changes; the point values themselves are not used.
    double mz = 0.0;
    double bin = 0.0;
    calibration.QCurrentCalPt(0, mz, bin);
    calibration.QCurrentCalPt(calibration.QNCalPoints() - 1, mz, bin);

    const quanbel_detail::CalibrationPolynomial polynomial(calibration);
    const std::uint32_t count = spectrum.QBinCount();
    const double start = spectrum.QStartBin();
    MZArray values;
    values.vector().resize(count);
    double* out = values.GetData();
    for (std::uint32_t i = 0; i < count; ++i) out[i] = polynomial.MZ(start + i);
    spectrum.WUpdateMZArray(std::move(values));
    spectrum.WStatus(STATUS_MZ_ASSIGNED);
}

}  // namespace ZovCmds
