#pragma once
// Unweighted least-squares polynomial fit of the numeric library stand-in.
#include "outside/numbrook/Export.h"

#include <span>
#include <vector>

namespace numbrook::LeastSquares {

/// Replaces `coefficients` by the order+1 coefficients (constant term first, in powers of x itself)
/// of the degree-`order` polynomial that fits the (x, y) pairs best in the least-squares sense.
/// Solved by Householder QR on a Vandermonde matrix of x centred and scaled to [-1, 1]; the normal
/// equations would lose every digit at flight-time bins of 1e4 to 1e6.
/// Throws std::invalid_argument when x and y differ in length or hold fewer than order+1 pairs,
/// std::domain_error when a value is not finite or the x values do not determine a polynomial of
/// that order (fewer than order+1 distinct values). `coefficients` is untouched when it throws.
NUMBROOK_API void PolynomialCoefs(std::span<const double> x, std::span<const double> y, unsigned order,
                                  std::vector<double>& coefficients);

}  // namespace numbrook::LeastSquares
