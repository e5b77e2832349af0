#pragma once
// Inside Quanbel only: the calibration polynomial taken out of a calibration once, for converting
// many bins. Only the coefficients the calibration holds are read: those its order names beyond
// them count as 0 (orders and coefficients come from files).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "calvault/TofCalibrate.h"
#include "outside/numbrook/Equation.h"

namespace quanbel_detail {

class CalibrationPolynomial {
public:
    explicit CalibrationPolynomial(const CALVAULT::TofCalibrate& calibration)
        : m_order(static_cast<unsigned>(calibration.QPolyOrder())) {
        calibration.QPolyCoefficients(m_coefficients);
        m_used = std::min<std::size_t>(m_coefficients.size(), std::size_t {m_order} + 1);
    }
    /// P(bin)^2, without any check of the calibration or the bin. Horner here, step for step as
    /// numbrook::Equation::Polynomial does it (the same value to the last bit), but inline: a
    /// spectrum converts a million bins.
    double MZ(double bin) const {
        double root = 0.0;
        for (std::size_t i = m_used; i-- > 0;) root = root * bin + m_coefficients[i];
        return root * root;
    }
    const std::vector<double>& Coefficients() const { return m_coefficients; }
    /// The order as the polynomial routines take it (a negative order reads as a huge one).
    unsigned Order() const { return m_order; }
    /// How many of the coefficients the polynomial uses: order + 1, or fewer when the list is short.
    std::size_t UsedCoefficients() const { return m_used; }

private:
    unsigned m_order;
    std::vector<double> m_coefficients;
    std::size_t m_used;  // the coefficients the order names that the list holds
};

/// The conversion of one bin without checks.
inline double BinToMZUnchecked(double bin, const CALVAULT::TofCalibrate& calibration) {
    return CalibrationPolynomial(calibration).MZ(bin);
}

}  // namespace quanbel_detail
