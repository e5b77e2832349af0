#pragma once
// Synthetic curves for the evaluation tests: Gaussian peaks on a straight baseline with seeded noise.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "outside/zmmseval/Curve.h"

namespace zmmseval_test {

struct Gaussian {
    double centre;  // point index
    double sigma;   // points
    double height;
    double area() const { return height * sigma * std::sqrt(2 * std::numbers::pi); }
    double fwhm() const { return 2 * std::sqrt(2 * std::log(2.0)) * sigma; }
};

/// offset + slope x i + the peaks + normal noise of `noise` standard deviation (seeded).
inline std::vector<double> curveOf(std::size_t n, const std::vector<Gaussian>& peaks, double offset, double slope,
                                   double noise, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, noise > 0 ? noise : 1.0);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        double v = offset + slope * x;
        for (const Gaussian& g : peaks) v += g.height * std::exp(-(x - g.centre) * (x - g.centre) / (2 * g.sigma * g.sigma));
        y[i] = v + (noise > 0 ? normal(random) : 0.0);
    }
    return y;
}

/// A curve with x = point index and the given y.
inline ZMMSEVAL::ComCurve comCurve(std::vector<double> y) {
    ZMMSEVAL::ComCurve c;
    c.x.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) c.x[i] = static_cast<double>(i);
    c.y = std::move(y);
    c.AddStatus(ZMMSEVAL::Curve::HasX | ZMMSEVAL::Curve::HasY);
    return c;
}

}  // namespace zmmseval_test
