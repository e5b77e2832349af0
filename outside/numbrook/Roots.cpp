#include "outside/numbrook/Roots.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace numbrook::detail {

namespace {

constexpr int kMaxSteps = 200;

// A point strictly inside (a, b), a < b, or one of the ends when they are neighbouring doubles.
// Across zero it tries zero; over a span of orders of magnitude it takes the geometric mean.
double splitPoint(double a, double b) {
    if (a < 0.0 && b > 0.0) return 0.0;
    const double lo = std::min(std::fabs(a), std::fabs(b));
    const double hi = std::max(std::fabs(a), std::fabs(b));
    if (hi > 1.0 && hi > 16.0 * lo) {
        const double magnitude = lo > 0.0 ? std::sqrt(lo) * std::sqrt(hi) : std::sqrt(hi);
        return b > 0.0 ? magnitude : -magnitude;
    }
    return 0.5 * a + 0.5 * b;
}

}  // namespace

double evaluate(std::span<const double> coefficients, double x) {
    double value = 0.0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) value = value * x + *c;
    return value;
}

double refineRoot(std::span<const double> coefficients, std::span<const double> derivative, double target,
                  double a, double b, double fa, double fb) {
    const bool aNegative = fa < 0.0;
    double x = std::fabs(fa) <= std::fabs(fb) ? a : b;
    double fx = x == a ? fa : fb;
    double previousStep = std::fabs(b - a);
    for (int step = 0; step < kMaxSteps; ++step) {
        double next = std::numeric_limits<double>::quiet_NaN();
        bool newton = false;
        if (!derivative.empty()) {
            const double slope = evaluate(derivative, x);
            if (slope != 0.0) {
                const double candidate = x - fx / slope;
                // Newton only while it lands inside the bracket and at least halves its last step.
                if (candidate > a && candidate < b && std::fabs(candidate - x) <= 0.5 * previousStep) {
                    next = candidate;
                    newton = true;
                }
            }
        }
        if (!newton) next = splitPoint(a, b);
        if (!(next > a && next < b)) break;  // a and b are neighbouring doubles
        previousStep = std::fabs(next - x);
        x = next;
        fx = evaluate(coefficients, x) - target;
        if (fx == 0.0) return x;
        if ((fx < 0.0) == aNegative) {
            a = x;
            fa = fx;
        } else {
            b = x;
            fb = fx;
        }
        if (newton && previousStep <= 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(x)) return x;
    }
    return std::fabs(fa) <= std::fabs(fb) ? a : b;
}

}  // namespace numbrook::detail
