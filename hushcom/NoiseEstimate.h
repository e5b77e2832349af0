#pragma once
// The arithmetic behind the Noise class, apart from its COM surface so tests reach it directly.
#include "platform/com/ComBase.h"

#include <cstddef>
#include <span>
#include <vector>

namespace hushcom {

/// E_INVALIDARG unless W > 0, M >= 0, N != 0, 2W < N and 2M < N - 2W (checked without overflow).
HRESULT checkWindows(std::int64_t w, std::int64_t m, std::int64_t n);

/// T[i] for centres W .. N-W-1: the variance of x[i-W..i+W] with divisor 2W (or its square
/// root); the other entries are left alone. Slides in constant time per point.
void runningVariance(std::span<const double> x, std::size_t w, bool deviation, std::span<double> t);

/// A sorted window of 2M+1 values that slides by replacing its oldest value.
class RunningMedian {
public:
    explicit RunningMedian(std::span<const double> first);
    /// Replaces one occurrence of `leaving` by `entering`, keeping the order.
    void replace(double leaving, double entering);
    double median() const { return m_sorted[m_sorted.size() / 2]; }
    const std::vector<double>& sorted() const { return m_sorted; }
    /// Windows of at least this many values are kept with binary searches, smaller ones by swaps.
    static constexpr std::size_t kBinarySearchFrom = 50;

private:
    std::vector<double> m_sorted;
};

/// y[j] := the median of t[j-M..j+M] for j in W+M .. N-W-M-1; the first and last W+M outputs
/// copy the nearest computed one. Windows must already have passed checkWindows.
/// E_OUTOFMEMORY when the work array cannot be had.
HRESULT estimateNoise(std::span<const double> x, std::size_t w, std::size_t m, bool deviation, std::span<double> y);

}  // namespace hushcom
