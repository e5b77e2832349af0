// stgssm: Savitzky-Golay smoothing and derivative coefficients from the normal equations.
#include "Fitwell.h"
#include "FitwellInternal.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using fitwell::fatalRoutine;

// LU decomposition with partial pivoting scaled by each row's largest magnitude.
void decompose(std::vector<std::vector<double>>& a, std::vector<int>& index) {
    const int n = static_cast<int>(a.size());
    constexpr double kTiny = 1.0e-20;
    std::vector<double> scale(n);
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big == 0) fatalRoutine(ORV_ERR_SINGULAR, "llinlu: singular m2018w");
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            // Candidates are compared relative to their row's original largest element, so a row
            // of large numbers is not preferred just for its size. On a tie the later row wins.
            if (scale[i] * std::fabs(sum) >= big) {
                big = scale[i] * std::fabs(sum);
                imax = i;
            }
        }
        if (imax != j) {
            std::swap(a[imax], a[j]);
            // Row imax now holds the former row j and needs its scale. The pivot row's own scale
            // is not read again, so it is dropped.
            scale[imax] = scale[j];
        }
        index[j] = imax;
        // Replaces an exact zero pivot so that the division below and the one in substitute() stay
        // defined.
        if (a[j][j] == 0) a[j][j] = kTiny;
        for (int i = j + 1; i < n; ++i) a[i][j] /= a[j][j];
    }
}

// Forward substitution starts at the first non-zero element of the right-hand side.
void substitute(const std::vector<std::vector<double>>& a, const std::vector<int>& index, std::vector<double>& b) {
    const int n = static_cast<int>(a.size());
    int first = -1;
    for (int i = 0; i < n; ++i) {
        // Replays the row swaps of decompose() in the same order while solving, so b must arrive
        // unpermuted.
        const int ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (first >= 0)
            for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
        else if (sum != 0)
            first = i;
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

}  // namespace

// Builds the normal equations, factors them, solves for one unit vector and evaluates the result
// at each offset. The output array is first written after the solve, so a call that ends in a
// fatal error leaves it untouched.
extern "C" int stgssm(double* c, int np, int nl, int nr, int ld, int m) {
    orv_err_code = 0;
    try {
        // Negative orders and a missing output array are refused with the same message.
        if (!c || np < std::int64_t{nl} + nr + 1 || nl < 0 || nr < 0 || ld > m || std::int64_t{nl} + nr < m ||
            ld < 0 || m < 0)
            fatalRoutine(ORV_ERR_BAD_ARGUMENTS, "stgssm: bad input arguments");
        std::vector<std::vector<double>> a;
        std::vector<int> index;
        std::vector<double> b;
        try {
            a.assign(m + 1, std::vector<double>(m + 1));
            index.assign(m + 1, 0);
            b.assign(m + 1, 0.0);
        } catch (const std::bad_alloc&) {
            fatalRoutine(ORV_ERR_NO_MEMORY, "mem6: error in array allocation");
        }
        // An element depends only on i + j, so each power sum fills one anti-diagonal: with m = 2,
        // p = 3 sets a[1][2] and a[2][1]. The sum starts at 1 for p = 0 because the centre point
        // counts there and adds nothing to higher powers.
        for (int p = 0; p <= 2 * m; ++p) {
            double sum = p == 0 ? 1.0 : 0.0;
            for (int k = 1; k <= nr; ++k) sum += std::pow(double(k), p);
            for (int k = 1; k <= nl; ++k) sum += std::pow(double(-k), p);
            for (int i = std::max(0, p - m); i <= std::min(m, p); ++i) a[i][p - i] = sum;
        }
        decompose(a, index);
        // Solving for this unit vector gives column ld of the inverse. The weights therefore yield
        // the fitted coefficient of x^ld, with no factor ld! applied.
        b[ld] = 1.0;
        substitute(a, index, b);
        // np may exceed nl + nr + 1, and the slots no offset reaches must be zero.
        for (int i = 0; i < np; ++i) c[i] = 0;
        for (int k = -nl; k <= nr; ++k) {
            double sum = b[0];
            double power = 1;
            for (int j = 1; j <= m; ++j) {
                power *= k;
                sum += b[j] * power;
            }
            // With np = 5, offsets 0, -1, -2, 1, 2 land in slots 0, 1, 2, 4, 3. The 64-bit type
            // keeps np + nl from overflowing.
            c[((std::int64_t{np} - k) % np)] = sum;
        }
    } catch (const fitwell::Fatal&) {
        // The code is in orv_err_code.
    }
    return 0;
}
