// stline: the straight line with the least sum of absolute deviations, found by bracketing
// and bisecting the slope at which the weighted signs of the residuals balance.
#include "Fitwell.h"
#include "FitwellInternal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

using fitwell::fatalRoutine;

// NaN sorts last, so the selection stays well defined whatever the data hold.
bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

struct Fit {
    const double* x;
    const double* y;
    int n;
    std::vector<double> work;
    double intercept = 0;  // of the last evaluation
    double absDev = 0;     // of the last evaluation

    // The sum over points of x times the sign of the relative residual, for slope t.
    double balance(double t) {
        for (int j = 0; j < n; ++j) work[j] = y[j] - t * x[j];
        const int half = n / 2;
        std::nth_element(work.begin(), work.begin() + half, work.end(), before);
        if (n % 2 == 1) {
            intercept = work[half];
        } else {
            const double upper = work[half];
            const double lower = *std::max_element(work.begin(), work.begin() + half, before);
            intercept = 0.5 * (lower + upper);
        }
        double sum = 0;
        absDev = 0;
        for (int j = 0; j < n; ++j) {
            double d = y[j] - (t * x[j] + intercept);
            absDev += std::fabs(d);
            if (y[j] != 0) d /= std::fabs(y[j]);
            if (std::fabs(d) > 1.0e-7) sum += d >= 0 ? x[j] : -x[j];
        }
        return sum;
    }
};

}  // namespace

extern "C" int stline(const double* x, const double* y, int n, double* a, double* b, double* abdev) {
    orv_err_code = 0;
    if (!x || !y || !a || !b || !abdev) {
        orv_err_code = ORV_ERR_BAD_ARGUMENTS;
        return 0;
    }
    // A line needs two points with different x; without them there is no slope to return.
    if (n < 2) {
        orv_err_code = ORV_ERR_TOO_FEW_POINTS;
        *a = *b = *abdev = 0;
        return 0;
    }
    if (std::all_of(x, x + n, [&](double v) { return v == x[0]; })) {
        orv_err_code = ORV_ERR_X_ALL_EQUAL;
        *a = *b = *abdev = 0;
        return 0;
    }
    try {
        Fit fit{x, y, n, {}};
        try {
            fit.work.resize(n);
        } catch (const std::bad_alloc&) {
            fatalRoutine(ORV_ERR_NO_MEMORY, "mem1: error in array allocation");
        }
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (int j = 0; j < n; ++j) {
            sx += x[j];
            sy += y[j];
            sxy += x[j] * y[j];
            sxx += x[j] * x[j];
        }
        const double del = n * sxx - sx * sx;
        if (!(del > 0)) {  // rounding can leave nothing to divide by
            orv_err_code = ORV_ERR_X_ALL_EQUAL;
            *a = *b = *abdev = 0;
            return 0;
        }
        const double a0 = (sxx * sy - sx * sxy) / del;
        const double b0 = (n * sxy - sx * sy) / del;
        double chisq = 0;
        for (int j = 0; j < n; ++j) {
            const double r = y[j] - (a0 + b0 * x[j]);
            chisq += r * r;
        }
        const double sigb = std::sqrt(chisq / del);

        double slope = b0;
        double b1 = b0;
        double f1 = fit.balance(b1);
        double b2 = b1 + std::copysign(3.0 * sigb, f1);
        double f2 = fit.balance(b2);
        // Widen the bracket until the balance changes sign. The step doubles each time; a zero
        // step (points on a line) or a runaway one must not loop for ever.
        for (int guard = 0; f1 * f2 > 0 && b2 != b1 && guard < 4096; ++guard) {
            slope = 2 * b2 - b1;
            b1 = b2;
            f1 = f2;
            b2 = slope;
            f2 = fit.balance(b2);
        }
        while (std::fabs(b2 - b1) > 0.01 * sigb) {
            const double bm = 0.5 * (b1 + b2);
            if (bm == b1 || bm == b2) break;
            slope = bm;
            const double f = fit.balance(bm);
            if (f * f1 >= 0) {
                b1 = bm;
                f1 = f;
            } else {
                b2 = bm;
            }
        }
        *a = fit.intercept;
        *b = slope;
        *abdev = fit.absDev / n;
    } catch (const fitwell::Fatal&) {
        // The code is in orv_err_code.
    }
    return 0;
}
