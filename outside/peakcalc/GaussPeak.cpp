/*
 * Evaluates a Gaussian peak on a flat baseline and derives its limits, half-height points and area
 * in closed form. Everything is computed on demand from four values fixed at construction, so no
 * call depends on an earlier one.
 */
#include "outside/peakcalc/GaussPeak.h"

#include <cmath>
#include <numbers>

namespace ABMath {

namespace {

// Half the width at half height, in sigmas.
const double kHalfWidthInSigmas = std::sqrt(2.0 * std::numbers::ln2);
// The model's reach on each side, in sigmas.
constexpr double kReachInSigmas = 4.0;

}  // namespace

GaussPeak::GaussPeak(double height, double position, double sigma, double baseline)
    : m_height(height), m_position(position), m_sigma(sigma), m_baseline(baseline) {}

// The curve isn't cut off here: at 4 sigma it still stands at exp(-8), about 0.03% of the height.
double GaussPeak::QPeakStart() const { return m_position - kReachInSigmas * m_sigma; }
double GaussPeak::QPeakEnd() const { return m_position + kReachInSigmas * m_sigma; }
double GaussPeak::QHalfHeightLeftX() const { return m_position - kHalfWidthInSigmas * m_sigma; }
double GaussPeak::QHalfHeightRightX() const { return m_position + kHalfWidthInSigmas * m_sigma; }
double GaussPeak::QArea() const { return m_height * m_sigma * std::sqrt(2.0 * std::numbers::pi); }
double GaussPeak::Qd() const { return m_sigma; }

double GaussPeak::QPeakPointAmp(double x) const {
    const double offset = x - m_position;
    if (offset == 0.0) return m_baseline + m_height;
    // With zero sigma and a nonzero offset the exponent is minus infinity, so the result is the
    // baseline.
    return m_baseline + m_height * std::exp(-(offset * offset) / (2.0 * m_sigma * m_sigma));
}

}  // namespace ABMath
