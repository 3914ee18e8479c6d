// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stats unit summarises bootstrap replicates; it uses core and the standard library.
// This header: pairwise comparisons, letter groups and percentiles.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "stats/bootstrap.h"

namespace stats_bootstrap {

struct PairwiseRow {
    std::string param;
    std::string A;
    std::string B;
    double diff = 0;
    double ci_low = 0;
    double ci_high = 0;
    double p_bootstrap = 0;
    std::int64_t n_boot = 0;
};
using PairwiseTable = std::vector<PairwiseRow>;

struct LetterRow {
    std::string Tratamento;
    std::string Letras;
};
using LetterTable = std::vector<LetterRow>;

// Every pair of treatments (i < j in treatment order) on one parameter.
PairwiseTable pairwise_compare(const BootMap& boot_map, const std::string& param = "R0");

// The pairs of every parameter of `params`, in that order: every pair of every parameter is
// compared on its own, on up to `threads` threads (0: every core); the result never depends
// on it.
std::vector<PairwiseTable> pairwise_compare_all(const BootMap& boot_map,
                                                const std::vector<std::string>& params,
                                                unsigned threads);

// One pair on one parameter from the replicates of the same iterations: the mean, 95%
// percentile interval and two-sided bootstrap p of the differences b - a, over the
// iterations where both are finite, into `row` (its labels are left as they are). False,
// and `row` untouched, when there is no such iteration.
bool compare_replicates(std::span<const double> a, std::span<const double> b, PairwiseRow& row);

// Compact letter display: two treatments share a letter exactly when they do not differ.
LetterTable cld_from_pmatrix(const std::vector<std::string>& trt_order,
                             const PairwiseTable& comp_df, double alpha = 0.05);

// The map's treatments by ascending mean of one parameter's replicates (NaN skipped);
// treatments without a numeric mean go last; ties keep treatment order.
std::vector<std::string> mean_order(const BootMap& boot_map, const std::string& param);

// The q-th percentile (q in percent, 2.5 for the 2.5th) of ascending values, by linear
// interpolation between order statistics; NaN for no values.
double percentile_sorted(const std::vector<double>& sorted, double q);

// The percentile percentile_sorted gives for these values once sorted, without sorting them:
// only the one or two order statistics it lies between are looked for (a bootstrap report
// asks for two percentiles of each of many long runs of replicates). Reorders the values.
double percentile_unsorted(std::vector<double>& values, double q);

// Two percentiles of the same values (no NaN among them), exactly as percentile_unsorted gives
// each, found together: long runs are bracketed from a sample in one pass. May reorder them.
std::pair<double, double> percentiles_unsorted(std::vector<double>& values, double q_low,
                                               double q_high);

}  // namespace stats_bootstrap
