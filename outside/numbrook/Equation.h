#pragma once
// Our stand-in for the polynomial routines of the instrument maker's numeric library: value and
// bracketed root of a polynomial given by its coefficients, constant term first.
#include "outside/numbrook/Export.h"

#include <optional>
#include <span>

namespace numbrook::Equation {

/// c0 + c1*x + ... + c_order*x^order by Horner. Only the coefficients the list holds are read:
/// those the order names beyond its end count as 0, so a short list (from a file) is safe.
NUMBROOK_API double Polynomial(double x, std::span<const double> coefficients, unsigned order);

/// The x in [low, high] at which the polynomial (as in `Polynomial`) equals `target`, by bisection
/// (at most 200 halvings, ending earlier once the bracket is two neighbouring doubles).
/// Empty when the bracket holds no sign change of P - target (an end where it is exactly 0 counts
/// as a root), when low > high, or when a value is not a number: the caller decides the error.
NUMBROOK_API std::optional<double> PolynomialBiSectionSolution(double target, double low, double high,
                                                               std::span<const double> coefficients,
                                                               unsigned order);

}  // namespace numbrook::Equation
