// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_table.h"
#include "stats/bootstrap.h"
#include "stats/compare.h"
#include "stats/detail/draw_stream.h"

namespace stats_bootstrap {

// One treatment's replicates: values[p][b] is parameter keys[p] on iteration b; the keys
// are those of lifetable_core::twosex_param_keys for its cohort.
struct TwoSexReplicates {
    std::vector<std::string> keys;
    std::vector<std::vector<double>> values;

    // The replicates of a key, or nullptr when the treatment has no such parameter.
    const std::vector<double>* column(std::string_view key) const;
    bool operator==(const TwoSexReplicates&) const = default;
};

struct TwoSexBootstrap {
    std::int64_t n_boot = 0;       // iterations asked for
    std::int64_t n_completed = 0;  // iterations done: fewer after a cancel
    TreatmentMap<TwoSexReplicates> replicates;
};

// Resamples whole individuals, each with its stages and counted eggs, within every cohort
// (given in treatment order) and computes every parameter on every sample. Draws come from
// the one generator in a fixed order: iteration by iteration, cohort by cohort, N draws over
// 0 ... N - 1. Threads, progress and cancel as in bootstrap_params: the result never depends
// on the thread count, and a cancel keeps exactly the iterations completed before it.
// Throws lifetable_core::Error for more than kMaxIterations iterations.
TwoSexBootstrap twosex_bootstrap(const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                                 const BootstrapOptions& options);

// The draws of twosex_bootstrap on these cohorts with this seed, iteration after iteration:
// for each cohort in order, N draws over 0 ... N - 1 (the positions of the drawn individuals).
// A pass that must see the bootstrap's very samples takes them from here.
DrawStream twosex_draw_stream(const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                              const std::optional<std::uint64_t>& seed);

// One parameter of one treatment: the estimate on the whole cohort and, over the replicates
// that are numbers (n_valid of them), their mean, standard deviation (the bootstrap SE) and
// 2.5 and 97.5 percentiles; NaN where there are too few.
struct TwoSexParamSummary {
    std::string key;
    double estimate = 0;
    double mean = 0;
    double se = 0;
    double ci_low = 0;
    double ci_high = 0;
    std::int64_t n_valid = 0;
};

struct TwoSexTreatmentSummary {
    std::string label;
    std::vector<TwoSexParamSummary> params;  // in the order of the treatment's keys
};

struct TwoSexComparison {
    std::vector<TwoSexTreatmentSummary> treatments;
    // Per parameter key (the scalars, then every stage's days in order of first appearance):
    // the pairs (A before B in treatment order) that both have replicates of it, and the
    // letters of every treatment in the order of the estimates, largest first.
    std::vector<std::pair<std::string, PairwiseTable>> pairwise;
    std::vector<std::pair<std::string, LetterTable>> letters;
};

// The summary of parameter `key` of a treatment; nullptr when it has none (a stage it lacks).
const TwoSexParamSummary* find_summary(const TwoSexTreatmentSummary& treatment,
                                       const std::string& key);
// The pairs of parameter `key`; nullptr without completed iterations.
const PairwiseTable* find_pairs(const TwoSexComparison& comparison, const std::string& key);
// The letters of treatment `label` on parameter `key`; empty without completed iterations.
std::string letters_of(const TwoSexComparison& comparison, const std::string& key,
                       const std::string& label);

// The cell of treatment t (an index into comparison.treatments) in a row of the paper table:
// the estimate, then "± SE" and the letters once there are replicates; "—" when undefined or
// when the treatment has no such parameter.
std::string paper_table_cell(const TwoSexComparison& comparison, std::size_t t,
                             const lifetable_core::PaperRow& row);

// Summaries, pairwise differences and letters at `alpha` of a bootstrap run; estimates[t] is
// twosex_estimate of cohorts[t]. Without completed iterations only the estimates are set,
// and there are no pairs and no letters. `threads` (0: every core) share the work; the
// result never depends on it.
TwoSexComparison compare_twosex(const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                                const std::vector<lifetable_core::TwoSexEstimate>& estimates,
                                const TwoSexBootstrap& boot, double alpha, unsigned threads = 0);

}  // namespace stats_bootstrap
