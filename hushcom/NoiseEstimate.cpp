#include "NoiseEstimate.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace hushcom {

namespace {

// A total order in which NaN sorts last and equals itself, so a window holding one never
// loses track of the value that has to leave it.
bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

HRESULT checkWindows(std::int64_t w, std::int64_t m, std::int64_t n) {
    if (w <= 0 || m < 0 || n == 0) return E_INVALIDARG;
    if (2 * w >= n) return E_INVALIDARG;
    if (2 * m >= n - 2 * w) return E_INVALIDARG;
    return S_OK;
}

void runningVariance(std::span<const double> x, std::size_t w, bool deviation, std::span<double> t) {
    const std::size_t n = x.size();
    const std::size_t width = 2 * w + 1;
    if (n < width) return;
    // The window's mean and sum of squared deviations, slid by replacing one value at a time
    // (extended precision); unlike sums of squares this keeps its digits on a large offset.
    long double mean = 0;
    for (std::size_t k = 0; k < width; ++k) mean += x[k];
    mean /= width;
    long double m2 = 0;
    for (std::size_t k = 0; k < width; ++k) m2 += (x[k] - mean) * (x[k] - mean);
    for (std::size_t i = w;; ++i) {
        long double d = m2 < 0 ? 0 : m2;
        d /= static_cast<long double>(2 * w);
        t[i] = static_cast<double>(deviation ? std::sqrt(d) : d);
        if (i + w + 1 >= n) break;
        const long double leaving = x[i - w];
        const long double entering = x[i + w + 1];
        const long double delta = entering - leaving;
        const long double next = mean + delta / width;
        m2 += delta * ((entering - next) + (leaving - mean));
        mean = next;
    }
}

RunningMedian::RunningMedian(std::span<const double> first) : m_sorted(first.begin(), first.end()) {
    std::sort(m_sorted.begin(), m_sorted.end(), before);
}

void RunningMedian::replace(double leaving, double entering) {
    auto& s = m_sorted;
    const std::size_t size = s.size();
    if (size < kBinarySearchFrom) {
        std::size_t i = 0;
        while (i < size && !same(s[i], leaving)) ++i;
        if (i == size) return;  // cannot happen: the leaving value is always in the window
        s[i] = entering;
        if (before(entering, leaving)) {
            for (; i > 0 && before(s[i], s[i - 1]); --i) std::swap(s[i], s[i - 1]);
        } else {
            for (; i + 1 < size && before(s[i + 1], s[i]); ++i) std::swap(s[i], s[i + 1]);
        }
        return;
    }
    const auto pos = std::lower_bound(s.begin(), s.end(), leaving, before);
    if (pos == s.end()) return;
    if (before(entering, leaving)) {
        const auto at = std::upper_bound(s.begin(), pos, entering, before);
        std::move_backward(at, pos, pos + 1);
        *at = entering;
    } else {
        const auto end = std::lower_bound(pos + 1, s.end(), entering, before);
        std::move(pos + 1, end, pos);
        *(end - 1) = entering;
    }
}

HRESULT estimateNoise(std::span<const double> x, std::size_t w, std::size_t m, bool deviation, std::span<double> y) {
    const std::size_t n = x.size();
    std::vector<double> t;
    try {
        t.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    runningVariance(x, w, deviation, t);
    const std::size_t first = w + m;      // first centre with a whole median window
    const std::size_t last = n - w - m - 1;  // last such centre
    try {
        RunningMedian median(std::span<const double>(t).subspan(w, 2 * m + 1));
        y[first] = median.median();
        for (std::size_t j = first + 1; j <= last; ++j) {
            median.replace(t[j - m - 1], t[j + m]);
            y[j] = median.median();
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(first), y[first]);
    std::fill(y.begin() + static_cast<std::ptrdiff_t>(last + 1), y.end(), y[last]);
    return S_OK;
}

}  // namespace hushcom
