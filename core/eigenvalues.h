// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

namespace lifetable_core {

// The eigenvalues of the n x n real matrix `a` (row by row), in no particular order: balanced,
// reduced to Hessenberg form and solved by the shifted QR iteration, which is backward stable.
// Empty when the iteration does not converge.
std::vector<std::complex<double>> eigenvalues(std::vector<double> a, std::size_t n);

// The roots of mu^M - sum_{x < M} c[x] mu^(M - 1 - x) (M = c.size()), as the eigenvalues of its
// balanced companion matrix. Empty when the iteration does not converge.
std::vector<std::complex<double>> polynomial_roots(const std::vector<double>& c);

}  // namespace lifetable_core
