// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The uncertainty of a population projection from the two-sex bootstrap's replicates: the two
// samples at the 2.5th and 97.5th percentiles of lambda, projected, and the pointwise 2.5 and 97.5
// percentile bands of every banded daily series over the valid replicates.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/twosex_cohort.h"
#include "core/twosex_projection.h"
#include "stats/bootstrap.h"

namespace stats_bootstrap {

// The most values a treatment's bands may rest on: 2^26 doubles, 512 MiB.
inline constexpr std::int64_t kBandValueCap = std::int64_t{1} << 26;

// The most replicates a treatment's bands use: the cap over (days + 1) x (stages + 1), where
// `stages` + 1 is the count of banded series (two more than the stages and the total with
// consumption data).
std::int64_t band_replicate_cap(std::int64_t days, std::size_t stages,
                                std::int64_t value_cap = kBandValueCap);

// The 1-based nearest ranks of the 2.5th and 97.5th percentiles among n values: ceil(n / 40)
// and ceil(39 n / 40), in whole numbers.
std::int64_t lower_lambda_rank(std::int64_t n);
std::int64_t upper_lambda_rank(std::int64_t n);

struct ProjectionSample {
    std::int64_t rank = 0;       // k_lo or k_hi among the replicates ordered by (lambda, iteration)
    std::int64_t iteration = 0;  // 0-based, in the bootstrap's draw order
    double lambda = 0;
    lifetable_core::Projection projection;
};

// A band of a daily series, day by day to the observed projection's last day; +infinity where
// the percentile needs a replicate past the ceiling.
struct ProjectionBand {
    lifetable_core::SeriesKind kind = lifetable_core::SeriesKind::total;
    std::string name;
    std::vector<double> low, high;
};

struct ProjectionUncertainty {
    std::int64_t lambda_n_valid = 0;  // valid replicates with a lambda
    std::optional<ProjectionSample> lower, upper;
    std::int64_t bands_n_valid = 0;     // valid replicates
    std::int64_t bands_n_used = 0;      // the first of them, up to the cap
    std::vector<ProjectionBand> bands;  // the banded series in the projection's order; empty
                                        // when no replicate is used
};

struct ProjectionBootstrap {
    std::int64_t n_boot = 0;
    std::int64_t n_completed = 0;
    std::vector<ProjectionUncertainty> treatments;  // one per projected treatment, in order
};

struct ProjectionRequest {
    std::vector<std::size_t> projected;  // indices into the cohorts, ascending
    lifetable_core::ProjectionStart start;
    std::int64_t days = 60;
    std::vector<std::int64_t> last_day;  // of each projected treatment's observed projection
    std::int64_t band_value_cap = kBandValueCap;
};

// Draws exactly the two-sex bootstrap's samples (options.random_state, every cohort in treatment
// order, iteration by iteration), so that iteration b here is iteration b of twosex_bootstrap,
// and computes on every sample of a projected treatment its lambda and its projection. Threads,
// progress and cancel as there: the result never depends on the thread count, and a cancel keeps
// the iterations completed. Throws lifetable_core::Error for more than kMaxIterations.
ProjectionBootstrap projection_bootstrap(const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                                         const ProjectionRequest& request,
                                         const BootstrapOptions& options);

}  // namespace stats_bootstrap
