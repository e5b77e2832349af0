#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "outside/numbrook/Equation.h"
#include "outside/numbrook/Polynomial.h"
#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdMZToBin.cpp";
constexpr double kLowestMZ = 5.0;
constexpr double kHighestMZ = 20000.0;
// Upper bin limit when no extremum lies beyond the calibrated bins.
constexpr double kHighestBin = 1000000.0;
}  // namespace

namespace ZovCmds {

void CalcCurveLimits(const CALVAULT::TofCalibrate& calibration, double& lowMZ, double& highMZ, double* lowBin,
                     double* highBin) {
    const int n = calibration.QNCalPoints();
    double mz = 0.0;
    double firstBin = 0.0;
    double lastBin = 0.0;
    calibration.QCurrentCalPt(0, mz, firstBin);
    calibration.QCurrentCalPt(n - 1, mz, lastBin);

    // The terms the order names, as far as the calibration holds them (the others count as 0).
    const std::int32_t order = calibration.QPolyOrder();
    std::vector<double> coefficients;
    calibration.QPolyCoefficients(coefficients);
    const std::size_t terms = order < 0 ? 0 : std::min(coefficients.size(), static_cast<std::size_t>(order) + 1);
    coefficients.resize(terms);
    std::vector<double> extrema;
    numbrook::Polynomial(coefficients).GetExtremaX(extrema);

    double high = kHighestBin;
    std::optional<double> below;
    for (double e : extrema) {
        if (std::isnan(e)) continue;
        if (e >= lastBin) {
            high = std::floor(e);
            break;
        }
        below = e;
    }
    const double low = below && *below >= 0.0 ? std::ceil(*below) : 0.0;

    highMZ = BinToMZ(calibration, high);
    lowMZ = BinToMZ(calibration, low);
    if (lowMZ < kLowestMZ) lowMZ = kLowestMZ;
    if (highMZ > kHighestMZ) highMZ = kHighestMZ;
    if (lowBin) *lowBin = low;
    if (highBin) *highBin = high;
}

double MZToBin(const CALVAULT::TofCalibrate& calibration, double mz) {
    // The lines are those the instrument programs know these refusals by.
    if (calibration.QNCalPoints() < 2) throw ZOVException(11000, kSource, 95);
    if (calibration.QPolyOrder() == 0) throw ZOVException(11002, kSource, 102);
    if (!(mz >= 0.0)) throw ZOVException(11003, kSource, 108);
    double lowMZ = 0.0, highMZ = 0.0, lowBin = 0.0, highBin = 0.0;
    CalcCurveLimits(calibration, lowMZ, highMZ, &lowBin, &highBin);
    if (mz < lowMZ || mz > highMZ) throw ZOVException(11014, kSource, 122);
    // A calibration that is not monotonic between its limits may not reach the m/z at all: then
    // there is no bin to give.
    const quanbel_detail::CalibrationPolynomial polynomial(calibration);
    const auto bin = numbrook::Equation::PolynomialBiSectionSolution(std::sqrt(mz), lowBin, highBin,
                                                                      polynomial.Coefficients(), polynomial.Order());
    if (!bin) throw ZOVException(11014, kSource, 122);
    return *bin;
}

}  // namespace ZovCmds
