// Savitzky-Golay smoothing with symmetric windows that shrink at the ends of the curve.
#include <algorithm>
#include <cmath>
#include <map>

#include "outside/zmmseval/EvalSupport.h"
#include "outside/zmmseval/Evaluation.h"

namespace ZMMSEVAL {

namespace {
// Weights c[0..k] of the centre value of a least-squares polynomial of `order` through 2k+1
// points: smoothed = c[0] y[i] + sum over j of c[j] (y[i-j] + y[i+j]). Only even powers reach the
// centre of a symmetric window, so the normal equations shrink to those; positions are scaled to
// [-1, 1] to keep them well conditioned.
std::vector<double> centreWeights(std::size_t k, std::uint32_t order) {
    if (k == 0) return {1.0};
    const std::size_t even = std::min<std::size_t>(order, 2 * k) / 2 + 1;  // powers 0, 2, ..
    std::vector<long double> moment(4 * even, 0.0L);                       // sum of t^m, m even
    for (std::size_t j = 0; j <= k; ++j) {
        const long double t = static_cast<long double>(j) / static_cast<long double>(k);
        long double p = 1.0L;
        for (std::size_t m = 0; m < moment.size(); ++m, p *= t) moment[m] += j == 0 ? p : 2 * p;
    }
    // N a = e0 with N[r][c] = moment[2r + 2c], solved by elimination with partial pivoting.
    std::vector<std::vector<long double>> n(even, std::vector<long double>(even + 1, 0.0L));
    for (std::size_t r = 0; r < even; ++r) {
        for (std::size_t c = 0; c < even; ++c) n[r][c] = moment[2 * r + 2 * c];
        n[r][even] = r == 0 ? 1.0L : 0.0L;
    }
    for (std::size_t c = 0; c < even; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < even; ++r)
            if (std::fabs(n[r][c]) > std::fabs(n[pivot][c])) pivot = r;
        std::swap(n[c], n[pivot]);
        for (std::size_t r = 0; r < even; ++r) {
            if (r == c) continue;
            const long double f = n[r][c] / n[c][c];
            for (std::size_t cc = c; cc <= even; ++cc) n[r][cc] -= f * n[c][cc];
        }
    }
    std::vector<double> weights(k + 1);
    for (std::size_t j = 0; j <= k; ++j) {
        const long double t = static_cast<long double>(j) / static_cast<long double>(k);
        long double w = 0.0L, p = 1.0L;
        for (std::size_t r = 0; r < even; ++r, p *= t * t) w += n[r][even] / n[r][r] * p;
        weights[j] = static_cast<double>(w);
    }
    return weights;
}

double applyWeights(const std::vector<double>& c, const std::vector<double>& y, std::size_t i) {
    double s = c[0] * y[i];
    for (std::size_t j = 1; j < c.size(); ++j) s += c[j] * (y[i - j] + y[i + j]);
    return s;
}

// Orders 0 and 1 give the same centre weights: the plain mean of the window, kept as a running sum.
void movingAverage(const std::vector<double>& y, std::size_t h, std::vector<double>& out) {
    const std::size_t n = y.size();
    support::WindowSum window(2 * h + 1);
    std::size_t lo = 0, hi = 0;  // the window covers [lo, hi); both ends only move forward
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = std::min({h, i, n - 1 - i});
        for (; lo < i - k; ++lo) window.leave();
        for (; hi < i + k + 1; ++hi) window.enter(y[hi]);
        out[i] = window.mean();
    }
}
}  // namespace

bool ExecuteSmooth(ComCurve& curve, Changed& changed, std::wstring& error) {
    if (auto e = support::checkAxes(curve); !e.empty()) {
        error = std::move(e);
        return false;
    }
    if (auto e = support::checkSmooth(curve.params.smooth); !e.empty()) {
        error = std::move(e);
        return false;
    }
    const std::vector<double>& y = curve.y;
    const std::size_t n = y.size();
    const std::size_t h = (curve.params.smooth.width - 1) / 2;
    const std::uint32_t order = curve.params.smooth.order;
    std::vector<double> out(n);
    if (order <= 1) {
        movingAverage(y, h, out);
    } else {
        std::map<std::size_t, std::vector<double>> shrunk;  // weights of the end windows by half width
        auto weightsFor = [&](std::size_t k) -> const std::vector<double>& {
            auto it = shrunk.find(k);
            if (it == shrunk.end()) it = shrunk.emplace(k, centreWeights(k, order)).first;
            return it->second;
        };
        const std::vector<double> full = centreWeights(h, order);
        // The ends, with their shrunk windows, point by point.
        for (std::size_t i = 0; i < n; ++i) {
            if (i >= h && i + h < n) {
                i = n - h - 1;  // jump over the middle
                continue;
            }
            out[i] = applyWeights(weightsFor(std::min(i, n - 1 - i)), y, i);
        }
        // The middle weight by weight over blocks that stay in the cache: the inner loop runs along
        // the points, free of a chain of dependent sums, so the compiler can use vector steps.
        constexpr std::size_t kBlock = 2048;
        for (std::size_t begin = h; begin + h < n; begin += kBlock) {
            const std::size_t end = std::min(begin + kBlock, n - h);
            double* o = out.data() + begin;
            const double* c = y.data() + begin;
            const std::size_t m = end - begin;
            for (std::size_t i = 0; i < m; ++i) o[i] = full[0] * c[i];
            for (std::size_t j = 1; j <= h; ++j) {
                const double w = full[j];
                const double* left = c - j;
                const double* right = c + j;
                for (std::size_t i = 0; i < m; ++i) o[i] += w * (left[i] + right[i]);
            }
        }
    }
    curve.y = std::move(out);
    changed.yValues = true;
    return true;
}

}  // namespace ZMMSEVAL
