#include "outside/numbrook/LeastSquares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace numbrook::LeastSquares {

namespace {

bool allFinite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

void PolynomialCoefs(std::span<const double> x, std::span<const double> y, unsigned order,
                     std::vector<double>& coefficients) {
    const std::size_t n = x.size();
    const std::size_t m = static_cast<std::size_t>(order) + 1;
    if (y.size() != n) throw std::invalid_argument("least squares: x and y differ in length");
    if (n < m) throw std::invalid_argument("least squares: fewer points than coefficients");
    if (!allFinite(x) || !allFinite(y)) throw std::domain_error("least squares: a value is not finite");

    // t = (x - centre) / half maps the x values onto [-1, 1], where the powers stay of one size.
    const auto [xMin, xMax] = std::minmax_element(x.begin(), x.end());
    const double centre = 0.5 * *xMin + 0.5 * *xMax;
    double half = 0.5 * *xMax - 0.5 * *xMin;
    if (!(half > 0.0)) {
        if (order > 0) throw std::domain_error("least squares: the x values are all equal");
        half = 1.0;
    }

    // Vandermonde matrix in t, column-major (column j holds t^j), and the right-hand side.
    std::vector<double> a(n * m);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = (x[i] - centre) / half;
        double power = 1.0;
        for (std::size_t j = 0; j < m; ++j) {
            a[j * n + i] = power;
            power *= t;
        }
    }
    std::vector<double> b(y.begin(), y.end());
    auto at = [&](std::size_t row, std::size_t col) -> double& { return a[col * n + row]; };

    // Householder QR: column k is reflected onto (alpha, 0, ..., 0); R's diagonal is kept in diag.
    std::vector<double> diag(m);
    std::vector<double> v(n);
    for (std::size_t k = 0; k < m; ++k) {
        double scale = 0.0;
        for (std::size_t i = k; i < n; ++i) scale = std::max(scale, std::fabs(at(i, k)));
        if (scale == 0.0) throw std::domain_error("least squares: the x values do not determine the polynomial");
        double sum = 0.0;
        for (std::size_t i = k; i < n; ++i) sum += (at(i, k) / scale) * (at(i, k) / scale);
        const double norm = scale * std::sqrt(sum);
        const double alpha = at(k, k) > 0.0 ? -norm : norm;
        for (std::size_t i = k; i < n; ++i) v[i] = at(i, k);
        v[k] -= alpha;
        double vv = 0.0;
        for (std::size_t i = k; i < n; ++i) vv += v[i] * v[i];
        diag[k] = alpha;
        for (std::size_t j = k + 1; j < m; ++j) {
            double dot = 0.0;
            for (std::size_t i = k; i < n; ++i) dot += v[i] * at(i, j);
            const double f = 2.0 * dot / vv;
            for (std::size_t i = k; i < n; ++i) at(i, j) -= f * v[i];
        }
        double dot = 0.0;
        for (std::size_t i = k; i < n; ++i) dot += v[i] * b[i];
        const double f = 2.0 * dot / vv;
        for (std::size_t i = k; i < n; ++i) b[i] -= f * v[i];
    }

    // Too few distinct x values show as a diagonal entry at rounding level.
    double largest = 0.0;
    for (double d : diag) largest = std::max(largest, std::fabs(d));
    const double tolerance = 64.0 * static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
    for (double d : diag)
        if (std::fabs(d) <= tolerance)
            throw std::domain_error("least squares: the x values do not determine the polynomial");

    // Back substitution: coefficients d of the polynomial in t.
    std::vector<double> d(m);
    for (std::size_t k = m; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < m; ++j) s -= at(k, j) * d[j];
        d[k] = s / diag[k];
    }

    // Back to powers of x: Horner in t = (x - centre) / half, one multiplication by t per step.
    std::vector<double> p{d[m - 1]};
    for (std::size_t k = m - 1; k-- > 0;) {
        std::vector<double> next(p.size() + 1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            next[i + 1] += p[i] / half;
            next[i] -= p[i] * centre / half;
        }
        next[0] += d[k];
        p = std::move(next);
    }
    coefficients = std::move(p);
}

}  // namespace numbrook::LeastSquares
