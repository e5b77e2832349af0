#pragma once
// Inside Numbrook only: bracketed roots of a polynomial, shared by the bisection solution and the
// extrema search.
#include <span>

namespace numbrook::detail {

/// Horner over every coefficient of the list.
double evaluate(std::span<const double> coefficients, double x);

/// A root of f(x) = P(x) - target strictly inside (a, b), where fa = f(a) and fb = f(b) are nonzero
/// and of opposite signs. Halves the bracket at most 200 times; a bracket spanning orders of
/// magnitude is halved in magnitude first, so a far root bound costs few steps. With the
/// derivative's coefficients given, Newton steps that stay inside the bracket speed it up.
double refineRoot(std::span<const double> coefficients, std::span<const double> derivative, double target,
                  double a, double b, double fa, double fb);

}  // namespace numbrook::detail
