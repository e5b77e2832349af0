#include "outside/numbrook/Equation.h"

#include "outside/numbrook/Roots.h"

#include <algorithm>
#include <cmath>

namespace numbrook::Equation {

namespace {

// The coefficients an order names that the list really holds.
std::span<const double> usedCoefficients(std::span<const double> coefficients, unsigned order) {
    const std::size_t wanted = static_cast<std::size_t>(order) + 1;
    return coefficients.first(std::min(wanted, coefficients.size()));
}

}  // namespace

double Polynomial(double x, std::span<const double> coefficients, unsigned order) {
    return detail::evaluate(usedCoefficients(coefficients, order), x);
}

std::optional<double> PolynomialBiSectionSolution(double target, double low, double high,
                                                  std::span<const double> coefficients, unsigned order) {
    if (!(low <= high)) return std::nullopt;
    const auto used = usedCoefficients(coefficients, order);
    const double fLow = detail::evaluate(used, low) - target;
    const double fHigh = detail::evaluate(used, high) - target;
    if (fLow == 0.0) return low;
    if (fHigh == 0.0) return high;
    // The sign change is checked first: without one the bracket holds no root to find.
    if (!((fLow < 0.0 && fHigh > 0.0) || (fLow > 0.0 && fHigh < 0.0))) return std::nullopt;
    return detail::refineRoot(used, {}, target, low, high, fLow, fHigh);
}

}  // namespace numbrook::Equation
