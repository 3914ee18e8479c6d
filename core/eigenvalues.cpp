// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/eigenvalues.h"

#include <cmath>
#include <utility>

namespace lifetable_core {
namespace {

// 1-based access to a row-major square matrix, as the classic formulation of these steps.
class Matrix {
  public:
    // Keeps a reference, so the steps below change the caller's vector in place. It must hold n *
    // n values and outlive the Matrix.
    Matrix(std::vector<double>& a, std::size_t n) : a_(a), n_(n) {}
    // With n = 3, (2, 1) is a_[3], the start of the second row. Indices are not checked and must
    // run from 1 to n.
    double& operator()(std::size_t i, std::size_t j) { return a_[(i - 1) * n_ + (j - 1)]; }
    std::size_t n() const { return n_; }

  private:
    std::vector<double>& a_;
    std::size_t n_;
};

// A diagonal similarity by powers of two that makes rows and columns of like norm: the
// eigenvalues stay, and their rounding errors shrink to those of the balanced matrix.
void balance(Matrix& a) {
    // Scaling by a power of two changes just the exponent of a double, so short of overflow or
    // underflow it adds no rounding error.
    constexpr double radix = 2, sqrdx = radix * radix;
    const std::size_t n = a.n();
    bool done = false;
    while (!done) {
        done = true;
        for (std::size_t i = 1; i <= n; ++i) {
            double r = 0, c = 0;
            for (std::size_t j = 1; j <= n; ++j)
                if (j != i) {
                    c += std::fabs(a(j, i));
                    r += std::fabs(a(i, j));
                }
            // With c at 0 the first loop below would never end, as multiplying leaves it 0.
            if (c == 0 || r == 0) continue;
            double g = r / radix, f = 1;
            const double s = c + r;
            // The column grows by f while the row shrinks by f, so their ratio moves by f squared,
            // hence sqrdx. For c = 1 and r = 64, c goes 4, 16, 64 and f ends at 8.
            while (c < g) {
                f *= radix;
                c *= sqrdx;
            }
            g = r * radix;
            while (c > g) {
                f /= radix;
                c /= sqrdx;
            }
            // Scales only when the two norms' sum drops by over 5 percent, so that the passes come
            // to an end. In the example (64 + 64) / 8 = 16 is well below 0.95 * 65, and both norms
            // become 8.
            if ((c + r) / f < 0.95 * s) {
                done = false;
                g = 1 / f;
                for (std::size_t j = 1; j <= n; ++j) a(i, j) *= g;
                // The diagonal entry gets both g and f and so keeps its value; row and column must
                // be scaled together to preserve the eigenvalues.
                for (std::size_t j = 1; j <= n; ++j) a(j, i) *= f;
            }
        }
    }
}

// Gaussian elimination with pivoting to upper Hessenberg form (a similarity).
void to_hessenberg(Matrix& a) {
    const std::size_t n = a.n();
    // Step m clears column m - 1 below row m, leaving one entry under the diagonal.
    for (std::size_t m = 2; m < n; ++m) {
        double x = 0;
        std::size_t i = m;
        // The largest entry becomes the pivot, which keeps the multipliers y at 1 or less in
        // magnitude.
        for (std::size_t j = m; j <= n; ++j)
            if (std::fabs(a(j, m - 1)) > std::fabs(x)) {
                x = a(j, m - 1);
                i = j;
            }
        if (i != m) {
            for (std::size_t j = m - 1; j <= n; ++j) std::swap(a(i, j), a(m, j));
            // The same swap on the columns makes this a similarity; the row swap alone would
            // change the eigenvalues.
            for (std::size_t j = 1; j <= n; ++j) std::swap(a(j, i), a(j, m));
        }
        if (x == 0) continue;
        for (i = m + 1; i <= n; ++i) {
            double y = a(i, m - 1);
            if (y == 0) continue;
            y /= x;
            // The multiplier stays where a zero belongs, so the matrix is not clean below the
            // subdiagonal afterwards; hessenberg_eigenvalues clears the entries it goes on to use.
            a(i, m - 1) = y;
            for (std::size_t j = m; j <= n; ++j) a(i, j) -= y * a(m, j);
            // Undoes the row operation from the other side, which keeps the eigenvalues.
            for (std::size_t j = 1; j <= n; ++j) a(j, m) += y * a(j, i);
        }
    }
}

// Gives a the sign of b, with zero taken as positive: (3, -2) gives -3 and (3, 0) gives 3.
double sign_of(double a, double b) {
    return b >= 0 ? std::fabs(a) : -std::fabs(a);
}

// The eigenvalues of an upper Hessenberg matrix by Francis double-shift QR steps; false when
// a block does not split within the step limit.
bool hessenberg_eigenvalues(Matrix& a, std::vector<std::complex<double>>& out) {
    const auto n = static_cast<std::ptrdiff_t>(a.n());
    auto A = [&](std::ptrdiff_t i, std::ptrdiff_t j) -> double& {
        return a(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    };
    std::vector<double> wr(static_cast<std::size_t>(n) + 1), wi(static_cast<std::size_t>(n) + 1);
    double anorm = 0;
    for (std::ptrdiff_t i = 1; i <= n; ++i)
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(i - 1, 1); j <= n; ++j)
            anorm += std::fabs(A(i, j));
    std::ptrdiff_t nn = n, l = 0;
    // The sum of the exceptional shifts taken off the diagonal, added back to each eigenvalue when
    // it is found.
    double t = 0;
    while (nn >= 1) {
        int its = 0;
        do {
            // Walks up from row nn to a negligible subdiagonal entry; l ends as the first row of
            // the block still joined to nn, or 1 if there is no such entry.
            for (l = nn; l >= 2; --l) {
                double s = std::fabs(A(l - 1, l - 1)) + std::fabs(A(l, l));
                if (s == 0) s = anorm;
                // True when the entry is lost in rounding beside its diagonal neighbours: with s =
                // 1, an entry of 1e-17 changes nothing.
                if (std::fabs(A(l, l - 1)) + s == s) {
                    A(l, l - 1) = 0;
                    break;
                }
            }
            double x = A(nn, nn);
            if (l == nn) {
                wr[static_cast<std::size_t>(nn)] = x + t;
                wi[static_cast<std::size_t>(nn--)] = 0;
                // In a do-while, continue goes to the condition, which is false now that nn has
                // dropped; the outer loop then starts on the smaller block with its back at 0.
                continue;
            }
            double y = A(nn - 1, nn - 1);
            double w = A(nn, nn - 1) * A(nn - 1, nn);
            if (l == nn - 1) {
                const double p = 0.5 * (y - x);
                const double q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                x += t;
                const auto u = static_cast<std::size_t>(nn);
                if (q >= 0) {
                    // Adding numbers of one sign avoids cancellation, and the other root comes
                    // from w / z. For rows (2 1) and (1 2), p = 0, w = 1 and z = 1, giving 3 and
                    // then 2 - 1 = 1.
                    z = p + sign_of(z, p);
                    wr[u - 1] = wr[u] = x + z;
                    if (z != 0) wr[u] = x - w / z;
                    wi[u - 1] = wi[u] = 0;
                } else {
                    wr[u - 1] = wr[u] = x + p;
                    // A negative q means a conjugate pair. Rows (0 -1) and (1 0) give w = -1 and z
                    // = 1, so the values are -i and i.
                    wi[u - 1] = -(wi[u] = z);
                }
                nn -= 2;
                continue;
            }
            if (its == 60) return false;
            if (its == 10 || its == 20 || its == 40) {
                // An exceptional shift breaks the cycles the standard one can fall into.
                t += x;
                for (std::ptrdiff_t i = 1; i <= nn; ++i) A(i, i) -= x;
                const double s = std::fabs(A(nn, nn - 1)) + std::fabs(A(nn - 1, nn - 2));
                y = x = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            // The block has at least three rows here. The search runs upward for a row m where two
            // small subdiagonal entries let the step start below l, and p, q, r describe its first
            // reflection.
            std::ptrdiff_t m = nn - 2;
            double p = 0, q = 0, r = 0, z = 0;
            for (; m >= l; --m) {
                z = A(m, m);
                r = x - z;
                double s = y - z;
                p = (r * s - w) / A(m + 1, m) + A(m, m + 1);
                q = A(m + 1, m + 1) - z - r - s;
                r = A(m + 2, m + 1);
                // Only the ratios of p, q and r matter, so they are scaled to keep later products
                // in range.
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                // Must come before the test below, which reads column m - 1, and that does not
                // exist when m is 1.
                if (m == l) break;
                const double u = std::fabs(A(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                const double v = std::fabs(p) * (std::fabs(A(m - 1, m - 1)) + std::fabs(z) +
                                                 std::fabs(A(m + 1, m + 1)));
                if (u + v == v) break;
            }
            // Clears what elimination or earlier steps left below the subdiagonal, since the sweep
            // uses these places.
            for (std::ptrdiff_t i = m + 2; i <= nn; ++i) {
                A(i, i - 2) = 0;
                if (i != m + 2) A(i, i - 3) = 0;
            }
            // Each k reflects three neighbouring rows and columns, which pushes the unwanted
            // entries one row down until they leave the block.
            for (std::ptrdiff_t k = m; k <= nn - 1; ++k) {
                if (k != m) {
                    p = A(k, k - 1);
                    q = A(k + 1, k - 1);
                    r = 0;
                    // At the last k just two rows remain, so r stays 0 and row k + 2 is not
                    // touched.
                    if (k != nn - 1) r = A(k + 2, k - 1);
                    if ((x = std::fabs(p) + std::fabs(q) + std::fabs(r)) != 0) {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                const double s = sign_of(std::sqrt(p * p + q * q + r * r), p);
                if (s == 0) continue;
                if (k == m) {
                    if (l != m) A(k, k - 1) = -A(k, k - 1);
                } else {
                    A(k, k - 1) = -s * x;
                }
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                // Applies the reflection from the left, then to the columns below. Both stay
                // within rows and columns l to nn, which is enough as no eigenvectors are wanted.
                for (std::ptrdiff_t j = k; j <= nn; ++j) {
                    p = A(k, j) + q * A(k + 1, j);
                    if (k != nn - 1) {
                        p += r * A(k + 2, j);
                        A(k + 2, j) -= p * z;
                    }
                    A(k + 1, j) -= p * y;
                    A(k, j) -= p * x;
                }
                // The reflected columns have no entries below row k + 3, and the block ends at nn.
                const std::ptrdiff_t mmin = nn < k + 3 ? nn : k + 3;
                for (std::ptrdiff_t i = l; i <= mmin; ++i) {
                    p = x * A(i, k) + y * A(i, k + 1);
                    if (k != nn - 1) {
                        p += z * A(i, k + 2);
                        A(i, k + 2) -= p * r;
                    }
                    A(i, k + 1) -= p * q;
                    A(i, k) -= p;
                }
            }
        } while (l < nn - 1);
    }
    out.clear();
    // The values come in the order of their place on the diagonal, not sorted by size.
    for (std::ptrdiff_t i = 1; i <= n; ++i)
        out.emplace_back(wr[static_cast<std::size_t>(i)], wi[static_cast<std::size_t>(i)]);
    return true;
}

}  // namespace

// Takes the matrix by value because the steps overwrite it. An empty result means that n was 0 or
// a block did not split, so callers must allow for it.
std::vector<std::complex<double>> eigenvalues(std::vector<double> values, std::size_t n) {
    if (n == 0) return {};
    Matrix a(values, n);
    balance(a);
    to_hessenberg(a);
    std::vector<std::complex<double>> out;
    if (!hessenberg_eigenvalues(a, out)) return {};
    return out;
}

// Solves x^n = c[0] x^(n-1) + ... + c[n-1] through the eigenvalues of the companion matrix. For c
// = {3, -2} its rows are (3 -2) and (1 0), and the roots are 2 and 1. No coefficients, or a block
// that does not split, give an empty result.
std::vector<std::complex<double>> polynomial_roots(const std::vector<double>& c) {
    const std::size_t n = c.size();
    if (n == 0) return {};
    std::vector<double> values(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) values[j] = c[j];
    for (std::size_t i = 1; i < n; ++i) values[i * n + i - 1] = 1;
    // The companion matrix is already of Hessenberg form; balancing keeps it so.
    Matrix a(values, n);
    balance(a);
    std::vector<std::complex<double>> out;
    if (!hessenberg_eigenvalues(a, out)) return {};
    return out;
}

}  // namespace lifetable_core
