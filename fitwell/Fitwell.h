#pragma once
/* Fitwell: least squares with several right-hand sides, Savitzky-Golay coefficients and a
   straight-line fit by least absolute deviation, as plain C functions. Every routine returns 0;
   its outcome is in orv_err_code (0 success, the first error of the call otherwise). */

#define FITWELL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* 0 after a successful call. Codes 1-7 and the negative ones are lesqso's own (see below); the
   fatal argument and memory errors that once ended the process are stored here instead. */
FITWELL_API extern int orv_err_code;

/* Errors that have no code of their own in the routines' tables. */
enum {
    ORV_ERR_NO_MEMORY = 10,     /* a work array or the work arena could not be allocated */
    ORV_ERR_BAD_ARGUMENTS = 11, /* "stgssm: bad input arguments", null arrays */
    ORV_ERR_SINGULAR = 12,      /* "llinlu: singular m2018w" */
    ORV_ERR_TOO_FEW_POINTS = 13,/* stline with fewer than two points */
    ORV_ERR_X_ALL_EQUAL = 14    /* stline with every x the same: no slope exists */
};

/* Least squares A X = B by Householder factorisation. A: m rows of n, B and X: m rows of n1,
   given as row pointers; ii >= m and jj >= n (callers pass m for both). On return A holds the
   factors, B the transformed right-hand sides and X the solutions in its first n rows.
   Codes: 1 ii < m, 2 jj < n, 3 n < 1, 4 n > m or a zero pivot in the solve, 5 n1 < 1,
   6 X and B share storage with ii != jj (these leave the arrays as they were); 4 rank-deficient
   A (X unchanged); -56 n too large for the 1000-double work arena. */
FITWELL_API int lesqso(int ii, int jj, int m, int n, double** A, double** B, int n1, double** X);

/* Savitzky-Golay coefficients for nl points left and nr right, polynomial order m, derivative
   order ld, into c[0..np-1] in wrap-around order: c[0] for the centre, c[1] one left,
   c[np-1] one right. */
FITWELL_API int stgssm(double* c, int np, int nl, int nr, int ld, int m);

/* The line y = a + b x with the least sum of absolute deviations over n points; abdev is that
   sum divided by n. */
FITWELL_API int stline(const double* x, const double* y, int n, double* a, double* b, double* abdev);

#ifdef __cplusplus
}
#endif
