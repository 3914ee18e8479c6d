// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace lifetable_core {

// Weights e^(-r (x - s)) for the ages x = 0 ... ages - 1 of a population growing at the rate r,
// with s = `first` when r >= 0 and s = `last` when r < 0: the largest weight over the ages
// first ... last is then 1 and none of them overflows. Empty when r is not a number.
std::vector<double> stable_age_weights(double r, std::size_t ages, std::size_t first,
                                       std::size_t last);
// The same weights into `w` (w.size() ages), for callers that reuse their storage.
void stable_age_weights(double r, std::size_t first, std::size_t last, std::span<double> w);

// The stable age-stage distribution a_xj = e^(-r x) s_xj / sum e^(-r y) s_yk over every
// occupied age and stage, indexed as `sxj` is ([stage][age]); the exponent is shifted by the
// youngest occupied age (r >= 0) or the oldest (r < 0). A value that underflows is 0. Empty
// when r is not a number or no cell is occupied.
std::vector<std::vector<double>> stable_age_stage_distribution(
    const std::vector<std::vector<double>>& sxj, double r);

}  // namespace lifetable_core
