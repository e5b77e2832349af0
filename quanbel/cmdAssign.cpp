#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/Simd.h"
#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/Spectrum.h"
#include "quanbel/SpectrumImpl.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdAssign.cpp";

// The m/z of bins start, start + 1, ...: CalibrationPolynomial::MZ written out for N
// coefficients, so that the processor runs several bins at a time (multiplies and adds kept
// apart, never fused: every value stays that of the one-bin conversion to the last bit). Its
// first step, 0 * bin + c[N-1], gives the same for every bin a spectrum has (a whole number, not
// negative), so it is taken once.
template <std::size_t N>
__attribute__((always_inline)) inline void mzBody(const double* c, double start, std::int32_t count, double* out) {
    double k[N];
    for (std::size_t j = 0; j < N; ++j) k[j] = c[j];
    const double top = 0.0 + k[N - 1];
    for (std::int32_t i = 0; i < count; ++i) {
        const double bin = start + static_cast<double>(i);
        double root = top;
        for (std::size_t j = N - 1; j-- > 0;) root = root * bin + k[j];
        out[i] = root * root;
    }
}

template <std::size_t N>
__attribute__((target("avx2"))) void mzAvx2(const double* c, double start, std::int32_t count, double* out) {
    mzBody<N>(c, start, count, out);
}

template <std::size_t N>
void mzPlain(const double* c, double start, std::int32_t count, double* out) {
    mzBody<N>(c, start, count, out);
}

using MZLoop = void (*)(const double*, double, std::int32_t, double*);

// The loop for `used` coefficients (orders 1 to 5), null for any other. Chosen at run time by a
// plain test, not an indirect function, which sanitizers cannot load; KESTRUM_SIMD=none keeps to
// the loops built for every processor.
MZLoop mzLoop(std::size_t used) {
    static const bool avx2 = platform::avx2Wanted();
    switch (used) {
    case 2: return avx2 ? mzAvx2<2> : mzPlain<2>;
    case 3: return avx2 ? mzAvx2<3> : mzPlain<3>;
    case 4: return avx2 ? mzAvx2<4> : mzPlain<4>;
    case 5: return avx2 ? mzAvx2<5> : mzPlain<5>;
    case 6: return avx2 ? mzAvx2<6> : mzPlain<6>;
    default: return nullptr;
    }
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
    // Over the m/z array the load sized: every value is written, so it is neither cleared nor
    // allocated again. Sizing it is the last step that can fail.
    std::vector<double>& values = spectrum.m_impl->mz.vector();
    values.resize(count);
    double* out = values.data();
    const MZLoop loop = mzLoop(polynomial.UsedCoefficients());
    if (loop && count <= static_cast<std::uint32_t>(INT32_MAX))
        loop(polynomial.Coefficients().data(), start, static_cast<std::int32_t>(count), out);
    else
        for (std::uint32_t i = 0; i < count; ++i) out[i] = polynomial.MZ(start + i);
    spectrum.WStatus(STATUS_MZ_ASSIGNED);
}

}  // namespace ZovCmds
