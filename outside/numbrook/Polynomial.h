#pragma once
// A polynomial of the numeric library stand-in, held by its coefficients, constant term first.
#include "outside/numbrook/Export.h"

#include <vector>

namespace numbrook {

class NUMBROOK_API Polynomial {
public:
    explicit Polynomial(std::vector<double> coefficients);

    /// The value at x (Horner).
    double Evaluate(double x) const;
    /// The derivative, one degree lower (the zero polynomial for a constant).
    Polynomial Derivative() const;
    /// Degree after dropping zero leading coefficients; 0 for a constant or an empty list.
    unsigned Degree() const;
    const std::vector<double>& Coefficients() const { return m_coefficients; }

    /// Replaces `extrema` by the x of every local extremum, ascending: the real roots of P' at which
    /// P' changes sign (a root of even multiplicity is an inflection, not an extremum). A polynomial
    /// with a coefficient that is not finite has none.
    void GetExtremaX(std::vector<double>& extrema) const;

private:
    std::vector<double> m_coefficients;
};

}  // namespace numbrook
