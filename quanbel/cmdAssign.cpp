#include <climits>
#include <cstdint>

#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdAssign.cpp";

// The m/z of bins start, start + 1, ...: for the usual quadratic calibration the steps of
// CalibrationPolynomial::MZ written out, so that they run several bins at a time where the
// processor can (multiplies and adds kept apart, never fused: every value stays that of the
// one-bin conversion to the last bit). Chosen at run time by a plain test, not an indirect
// function, which sanitizers cannot load.
__attribute__((always_inline)) inline void quadraticMZBody(const double* c, double start, std::int32_t count, double* out) {
    const double c0 = c[0], c1 = c[1], c2 = c[2];
    for (std::int32_t i = 0; i < count; ++i) {
        const double bin = start + static_cast<double>(i);
        const double root = ((0.0 * bin + c2) * bin + c1) * bin + c0;
        out[i] = root * root;
    }
}

__attribute__((target("avx2"))) void quadraticMZAvx2(const double* c, double start, std::int32_t count,
                                                     double* out) {
    quadraticMZBody(c, start, count, out);
}

void quadraticMZ(const double* c, double start, std::int32_t count, double* out) {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        quadraticMZAvx2(c, start, count, out);
    else
        quadraticMZBody(c, start, count, out);
}
}  // namespace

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
    if (polynomial.UsedCoefficients() == 3 && count <= static_cast<std::uint32_t>(INT32_MAX))
        quadraticMZ(polynomial.Coefficients().data(), start, static_cast<std::int32_t>(count), out);
    else
        for (std::uint32_t i = 0; i < count; ++i) out[i] = polynomial.MZ(start + i);
    spectrum.WUpdateMZArray(std::move(values));
    spectrum.WStatus(STATUS_MZ_ASSIGNED);
}

}  // namespace ZovCmds
