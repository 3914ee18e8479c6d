// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_stable.h"

#include <algorithm>
#include <cmath>

namespace lifetable_core {

std::vector<double> stable_age_weights(double r, std::size_t ages, std::size_t first,
                                       std::size_t last) {
    if (std::isnan(r)) return {};
    std::vector<double> w(ages);
    stable_age_weights(r, first, last, w);
    return w;
}

void stable_age_weights(double r, std::size_t first, std::size_t last, std::span<double> w) {
    // One exponential per block of kBlock ages, times the steps within a block: each weight
    // is within two units in the last place of its exponential, for a fraction of the cost
    // (a bootstrap needs the weights of every sample).
    constexpr std::size_t kBlock = 8;
    const double shift = static_cast<double>(r >= 0 ? first : last);
    double step[kBlock];
    for (std::size_t j = 0; j < kBlock; ++j) step[j] = std::exp(-r * static_cast<double>(j));
    for (std::size_t b = 0; b < w.size(); b += kBlock) {
        const double anchor = std::exp(-r * (static_cast<double>(b) - shift));
        for (std::size_t j = 0; j < kBlock && b + j < w.size(); ++j) w[b + j] = anchor * step[j];
    }
}

std::vector<std::vector<double>> stable_age_stage_distribution(
    const std::vector<std::vector<double>>& sxj, double r) {
    if (std::isnan(r)) return {};
    std::size_t ages = 0;
    for (const auto& row : sxj) ages = std::max(ages, row.size());
    std::size_t first = ages, last = 0;
    for (const auto& row : sxj)
        for (std::size_t x = 0; x < row.size(); ++x)
            if (row[x] > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (first == ages) return {};
    const std::vector<double> w = stable_age_weights(r, ages, first, last);
    // The total in ascending age, stage by stage within an age, as the cells are ordered.
    double total = 0;
    for (std::size_t x = 0; x < ages; ++x)
        for (const auto& row : sxj)
            if (x < row.size() && row[x] > 0) total += w[x] * row[x];
    std::vector<std::vector<double>> a(sxj.size());
    for (std::size_t j = 0; j < sxj.size(); ++j) {
        a[j].assign(sxj[j].size(), 0.0);
        for (std::size_t x = 0; x < sxj[j].size(); ++x)
            if (sxj[j][x] > 0) a[j][x] = w[x] * sxj[j][x] / total;
    }
    return a;
}

}  // namespace lifetable_core
