#include "outside/numbrook/Polynomial.h"

#include "outside/numbrook/Roots.h"

#include <algorithm>
#include <cmath>

namespace numbrook {

namespace {

// Largest bound used for the roots: coefficients whose ratios exceed it are far beyond any curve
// this library serves, and halving from here still fits the step budget.
constexpr double kBoundCap = 1e300;

std::vector<double> trimmed(std::vector<double> c) {
    while (!c.empty() && c.back() == 0.0) c.pop_back();
    return c;
}

std::vector<double> derivativeOf(const std::vector<double>& c) {
    std::vector<double> d;
    for (std::size_t k = 1; k < c.size(); ++k) d.push_back(static_cast<double>(k) * c[k]);
    return d;
}

// Every real root lies strictly below this in magnitude (twice Fujiwara's bound, plus one).
double rootBound(const std::vector<double>& c) {
    const std::size_t degree = c.size() - 1;
    const double lead = c.back();
    double largest = 0.0;
    for (std::size_t i = 1; i <= degree; ++i) {
        double ratio = std::fabs(c[degree - i] / lead);
        if (i == degree) ratio /= 2.0;
        largest = std::max(largest, std::pow(ratio, 1.0 / static_cast<double>(i)));
    }
    const double bound = 1.0 + 2.0 * largest;
    return std::isfinite(bound) ? std::min(bound, kBoundCap) : kBoundCap;
}

// The real roots at which the polynomial (trimmed, finite coefficients) changes sign, ascending.
// Between two neighbouring extrema the polynomial is monotonic, so each such stretch (closed by
// the root bound at both ends) holds at most one of them, found where its ends differ in sign.
std::vector<double> signChangingRoots(const std::vector<double>& c) {
    if (c.size() < 2) return {};
    if (c.size() == 2) {
        const double root = -c[0] / c[1];
        return std::isfinite(root) ? std::vector<double>{root} : std::vector<double>{};
    }
    const std::vector<double> slope = trimmed(derivativeOf(c));
    const double bound = rootBound(c);
    std::vector<double> ends{-bound};
    for (double extremum : signChangingRoots(slope))
        if (extremum > -bound && extremum < bound) ends.push_back(extremum);
    ends.push_back(bound);

    std::vector<double> roots;
    double left = ends.front();
    double fLeft = detail::evaluate(c, left);
    for (std::size_t k = 1; k < ends.size(); ++k) {
        const double right = ends[k];
        const double fRight = detail::evaluate(c, right);
        if ((fLeft < 0.0 && fRight > 0.0) || (fLeft > 0.0 && fRight < 0.0))
            roots.push_back(detail::refineRoot(c, slope, 0.0, left, right, fLeft, fRight));
        left = right;
        fLeft = fRight;
    }
    return roots;
}

}  // namespace

Polynomial::Polynomial(std::vector<double> coefficients) : m_coefficients(std::move(coefficients)) {}

double Polynomial::Evaluate(double x) const { return detail::evaluate(m_coefficients, x); }

Polynomial Polynomial::Derivative() const { return Polynomial(derivativeOf(m_coefficients)); }

unsigned Polynomial::Degree() const {
    const auto c = trimmed(m_coefficients);
    return c.empty() ? 0u : static_cast<unsigned>(c.size() - 1);
}

void Polynomial::GetExtremaX(std::vector<double>& extrema) const {
    extrema.clear();
    if (!std::all_of(m_coefficients.begin(), m_coefficients.end(), [](double c) { return std::isfinite(c); }))
        return;
    extrema = signChangingRoots(trimmed(derivativeOf(m_coefficients)));
}

}  // namespace numbrook
