// lesqso: linear least squares with several right-hand sides (Householder factorisation),
// and the work arena it takes its work vectors from.
#include "Fitwell.h"
#include "FitwellInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

int orv_err_code = 0;

namespace fitwell {

void recordError(int code) {
    if (orv_err_code == 0) orv_err_code = code;
}

// The library once ended its host here; now the code is kept and the routine returns.
void fatalLesqso(int code, const char* text) {
    std::fputs("Orvelin: Fatal Run Time Error\n", stdout);
    std::fputs(text, stdout);
    std::fflush(stdout);
    orv_err_code = code;
    throw Fatal{code};
}

void fatalRoutine(int code, const char* text) {
    std::fprintf(stderr, "Orvelin run time error\n%s\n", text);
    orv_err_code = code;
    throw Fatal{code};
}

}  // namespace fitwell

namespace {

using fitwell::fatalLesqso;
using fitwell::recordError;

// The work arena: 1000 doubles used as a stack in units of 4 bytes. A frame mark and every
// allocation carry two bookkeeping units (type and previous top); doubles (type 4) align to
// two units. So a frame holds one work vector of at most 998 doubles.
class Arena {
public:
    static constexpr int kDoubles = 1000;
    static constexpr int kUnits = kDoubles * 2;
    static constexpr int kBookkeeping = 2;

    explicit Arena(double* store) : m_store(store) {}

    // Returns the previous top to restore, or -1 when no mark fits (-79).
    int openFrame() {
        if (m_top + kBookkeeping > kUnits) {
            recordError(-79);  // " araloc: internal error "
            return -1;
        }
        const int previous = m_top;
        m_top += kBookkeeping;
        return previous;
    }
    void closeFrame(int previous) {
        if (previous >= 0) m_top = previous;
    }
    // n doubles, or null with -56 (" arlloc:  auxiliary memory space insufficient").
    double* allocateDoubles(int n) {
        int top = m_top + (m_top % 2);
        const long long need = static_cast<long long>(kBookkeeping) + 2LL * n;
        if (n < 0 || top + need > kUnits) {
            recordError(-56);
            return nullptr;
        }
        top += kBookkeeping;
        double* p = m_store + top / 2;
        m_top = top + 2 * n;
        return p;
    }

private:
    double* m_store;
    int m_top = 0;
};

// Shared by nested calls: the outermost one owns the block.
int g_nesting = 0;
double* g_arenaStore = nullptr;

struct ArenaUse {
    ArenaUse() {
        if (g_nesting++ == 0) {
            g_arenaStore = new (std::nothrow) double[Arena::kDoubles]();
            if (!g_arenaStore) {
                --g_nesting;
                fatalLesqso(ORV_ERR_NO_MEMORY, "Not Enough Memory Available\n");
            }
        }
    }
    ~ArenaUse() {
        if (--g_nesting == 0) {
            delete[] g_arenaStore;
            g_arenaStore = nullptr;
        }
    }
};

// Column-major matrices addressed 1-based with a leading dimension.
struct Columns {
    double* p;
    int ld;
    double& operator()(int i, int j) const { return p[static_cast<std::size_t>(j - 1) * ld + (i - 1)]; }
};

void factorise(int ii, int m, int n, Columns a, double* diag) {
    if (ii < m) fatalLesqso(1, " l1025x: ii < m");
    if (n < 1) fatalLesqso(2, " l1025x: n < 1");
    if (n > m) fatalLesqso(3, " l1025x: n > m");
    for (int i = 1; i <= n; ++i) {
        double s = 0;
        for (int j = i; j <= m; ++j) s += a(j, i) * a(j, i);
        if (s == 0) {
            recordError(4);  // " l1025x: matrix A is rank-deficient"
            return;
        }
        diag[i - 1] = a(i, i) >= 0 ? -std::sqrt(s) : std::sqrt(s);
        const double c = s - a(i, i) * diag[i - 1];
        a(i, i) -= diag[i - 1];
        for (int k = i + 1; k <= n; ++k) {
            double t = 0;
            for (int j = i; j <= m; ++j) t += a(j, i) * a(j, k);
            for (int j = i; j <= m; ++j) a(j, k) -= (t / c) * a(j, i);
        }
    }
}

void solve(int ii, int m, int n, Columns a, const double* diag, double* b, double* x) {
    if (ii < m) fatalLesqso(1, " l1026x: ii < m");
    if (n < 1) fatalLesqso(2, " l1026x: n < 1");
    if (n > m) fatalLesqso(3, " l1026x: n > m");
    for (int i = 1; i <= n; ++i) {
        if (diag[i - 1] == 0 || a(i, i) == 0) fatalLesqso(4, " l1026x:  diag[j] = 0 or A[j][j] = 0");
        double t = 0;
        for (int j = i; j <= m; ++j) t += a(j, i) * b[j - 1];
        const double f = t / (diag[i - 1] * a(i, i));
        for (int j = i; j <= m; ++j) b[j - 1] += f * a(j, i);
    }
    x[n - 1] = b[n - 1] / diag[n - 1];
    for (int i = n - 1; i >= 1; --i) {
        double s = b[i - 1];
        for (int j = i + 1; j <= n; ++j) s -= a(i, j) * x[j - 1];
        x[i - 1] = s / diag[i - 1];
    }
}

void core(int ii, int jj, int m, int n, Columns a, Columns b, int n1, Columns x) {
    Arena arena(g_arenaStore);
    const int frame = arena.openFrame();
    if (frame < 0) return;
    // Do X and B share storage? (They never do for the export's copies.) Both first elements
    // are put back, so X stays as it was when nothing is solved.
    const double b11 = b(1, 1);
    const double x11 = x(1, 1);
    x(1, 1) = 1;
    b(1, 1) = -1;
    const bool shared = x(1, 1) == -1;
    x(1, 1) = x11;
    b(1, 1) = b11;
    if (shared && ii != jj) fatalLesqso(6, " lesqso:  x = b but ii != jj");

    double* diag = arena.allocateDoubles(n);
    if (diag) factorise(ii, m, n, a, diag);
    if (orv_err_code > 0) {
        recordError(7);  // " lesqso: matrix A is rank deficient"
    } else if (orv_err_code == 0) {
        for (int k = 1; k <= n1 && orv_err_code >= 0; ++k) solve(ii, m, n, a, diag, &b(1, k), &x(1, k));
    }
    arena.closeFrame(frame);
}

}  // namespace

extern "C" int lesqso(int ii, int jj, int m, int n, double** A, double** B, int n1, double** X) {
    orv_err_code = 0;
    try {
        ArenaUse use;
        // The argument checks come before the copies, which they size.
        if (ii < m) fatalLesqso(1, " lesqso: ii < m");
        if (jj < n) fatalLesqso(2, " lesqso: jj < n");
        if (n < 1) fatalLesqso(3, " lesqso: n < 1");
        if (m < n) fatalLesqso(4, " lesqso: n > m");
        if (n1 < 1) fatalLesqso(5, " lesqso: n1 < 1");
        if (!A || !B || !X) fatalLesqso(ORV_ERR_BAD_ARGUMENTS, " lesqso: null matrix");
        for (int i = 0; i < m; ++i)
            if (!A[i] || !B[i] || !X[i]) fatalLesqso(ORV_ERR_BAD_ARGUMENTS, " lesqso: null matrix row");

        // Column-major copies with the leading dimensions the routine addresses them with
        // (rows beyond m are zero), so ii or jj above m never reach past the caller's rows.
        std::vector<double> a, b, x;
        try {
            a.assign(static_cast<std::size_t>(ii) * n, 0.0);
            b.assign(static_cast<std::size_t>(ii) * n1, 0.0);
            x.assign(static_cast<std::size_t>(jj) * n1, 0.0);
        } catch (const std::bad_alloc&) {
            fatalLesqso(ORV_ERR_NO_MEMORY, "Not Enough Memory Available\n");
        }
        const int xRows = std::min(m, jj);
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(j) * ii + i] = A[i][j];
            for (int k = 0; k < n1; ++k) b[static_cast<std::size_t>(k) * ii + i] = B[i][k];
        }
        for (int i = 0; i < xRows; ++i)
            for (int k = 0; k < n1; ++k) x[static_cast<std::size_t>(k) * jj + i] = X[i][k];

        core(ii, jj, m, n, Columns{a.data(), ii}, Columns{b.data(), ii}, n1, Columns{x.data(), jj});

        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) A[i][j] = a[static_cast<std::size_t>(j) * ii + i];
            for (int k = 0; k < n1; ++k) B[i][k] = b[static_cast<std::size_t>(k) * ii + i];
        }
        for (int i = 0; i < xRows; ++i)
            for (int k = 0; k < n1; ++k) X[i][k] = x[static_cast<std::size_t>(k) * jj + i];
    } catch (const fitwell::Fatal&) {
        // The code is in orv_err_code; the caller's arrays are as they were.
    }
    return 0;
}
