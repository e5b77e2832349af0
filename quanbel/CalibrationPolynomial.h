#pragma once
// Inside Quanbel only: the calibration polynomial taken out of a calibration once, for converting
// many bins. Only the coefficients the calibration holds are read: those its order names beyond
// them count as 0 (orders and coefficients come from files).
#include <cstdint>
#include <vector>

#include "calvault/TofCalibrate.h"
#include "platform/outside/numbrook/Equation.h"

namespace quanbel_detail {

class CalibrationPolynomial {
public:
    explicit CalibrationPolynomial(const CALVAULT::TofCalibrate& calibration)
        : m_order(static_cast<unsigned>(calibration.QPolyOrder())) {
        calibration.QPolyCoefficients(m_coefficients);
    }
    /// P(bin)^2, without any check of the calibration or the bin.
    double MZ(double bin) const {
        const double root = numbrook::Equation::Polynomial(bin, m_coefficients, m_order);
        return root * root;
    }
    const std::vector<double>& Coefficients() const { return m_coefficients; }
    /// The order as the polynomial routines take it (a negative order reads as a huge one).
    unsigned Order() const { return m_order; }

private:
    unsigned m_order;
    std::vector<double> m_coefficients;
};

/// The conversion of one bin without checks.
inline double BinToMZUnchecked(double bin, const CALVAULT::TofCalibrate& calibration) {
    return CalibrationPolynomial(calibration).MZ(bin);
}

}  // namespace quanbel_detail
