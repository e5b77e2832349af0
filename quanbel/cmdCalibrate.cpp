#include <cmath>
#include <new>
#include <vector>

#include "outside/numbrook/Equation.h"
#include "outside/numbrook/LeastSquares.h"
#include "quanbel/ZovCmds.h"

namespace {
constexpr const char* kSource = "cmdCalibrate.cpp";
constexpr std::int32_t kMaxOrder = 5;
constexpr int kMinPoints = 2;
constexpr int kMaxPoints = 20;
}  // namespace

namespace ZovCmds {

void Calibrate(const CALVAULT::TofCalibrate& calibration) {
    const int n = calibration.QNCalPoints();
    std::int32_t order = calibration.QPolyOrder();
    // Read unsigned, so a negative order from a file becomes the largest one, not the smallest.
    if (order == 0)
        order = 1;
    else if (static_cast<std::uint32_t>(order) > static_cast<std::uint32_t>(kMaxOrder))
        order = kMaxOrder;
    calibration.WPolyOrder(order);

    // The lines are those the instrument programs know these refusals by.
    if (n < kMinPoints || n > kMaxPoints) throw ZOVException(11004, kSource, 106);
    const bool twoPointQuadratic = order == 2 && n == 2;
    if (!(order < n || twoPointQuadratic)) throw ZOVException(11001, kSource, 113);

    std::vector<double> bins;
    std::vector<double> roots;
    double previousMZ = 0.0;
    double previousBin = 0.0;
    for (int i = 0; i < n; ++i) {
        double mz = 0.0;
        double bin = 0.0;
        calibration.QCurrentCalPt(i, mz, bin);
        if (!(mz > 0.0) || !(bin > 0.0)) throw ZOVException(11005, kSource, 129);
        if (!(mz > previousMZ) || !(bin > previousBin)) throw ZOVException(11007, kSource, 134);
        previousMZ = mz;
        previousBin = bin;
        bins.push_back(bin);
        roots.push_back(std::sqrt(mz));
    }

    std::vector<double> coefficients;
    if (twoPointQuadratic) {
        // A quadratic through two points: a third on their line, as far beyond the second point
        // as the second lies beyond the first.
        std::vector<double> line;
        numbrook::LeastSquares::PolynomialCoefs(bins, roots, 1, line);
        const double third = bins[1] + (bins[1] - bins[0]);
        bins.push_back(third);
        roots.push_back(std::fabs(numbrook::Equation::Polynomial(third, line, 1)));
        numbrook::LeastSquares::PolynomialCoefs(bins, roots, 2, coefficients);
    } else {
        numbrook::LeastSquares::PolynomialCoefs(bins, roots, static_cast<unsigned>(order), coefficients);
    }
    calibration.WPolyCoefficients(coefficients);
}

bool UpdateCal(CALVAULT::TofCalibrate& calibration) {
    try {
        Calibrate(calibration);
        return true;
    } catch (const ZOVException&) {
        // The points do not allow a fit: the built-in calibrant table takes their place.
    } catch (const std::bad_alloc&) {
        return false;
    }
    calibration = CALVAULT::TofCalibrate();
    try {
        Calibrate(calibration);
        return true;
    } catch (const std::exception&) {
        // The built-in table always fits; only a failure of the machine itself lands here.
        return false;
    }
}

}  // namespace ZovCmds
