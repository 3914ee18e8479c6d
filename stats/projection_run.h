// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A population projection of a two-sex analysis as every writer and view shows it: its settings,
// every projected treatment's results and the uncertainty from the bootstrap, with the texts
// that name them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/twosex_projection.h"
#include "stats/projection_bootstrap.h"

namespace stats_bootstrap {

struct ProjectionSettings {
    lifetable_core::ProjectionStart start;
    std::int64_t days = 60;
    std::vector<std::string> treatments;  // empty: every treatment

    bool operator==(const ProjectionSettings&) const = default;
};

struct TreatmentProjection {
    std::size_t cohort = 0;  // index into the run's cohorts
    std::string label;
    std::vector<std::string> stages;
    double lambda = 0;
    double damping_ratio = 0;
    std::int64_t period = 0;               // 0: undefined (no egg laid)
    std::vector<std::vector<double>> axj;  // [stage][age]; empty when undefined
    std::vector<double> stable_stage;      // A_j; empty when undefined
    lifetable_core::Projection projection;
};

struct ProjectionRun {
    ProjectionSettings settings;
    std::vector<TreatmentProjection> treatments;  // in treatment order
    std::int64_t n_boot = 0;                      // asked for
    std::optional<std::uint64_t> seed;            // as asked: absent when unseeded
    ProjectionBootstrap boot;                     // no treatments without iterations
    // The workbook has consumption data: every treatment shows the consumption series, those
    // without a counted row as undefined.
    bool consumption = false;

    std::int64_t n_completed() const { return boot.n_completed; }
    bool resampled() const { return boot.n_completed > 0; }
};

// ---- Texts every front end shows ----

// "10 eggs", "Egg 20, Pupa 5".
std::string start_text(const lifetable_core::ProjectionStart& start);
// A projected count: six significant digits, "—" when undefined, "> 1e300" past the ceiling.
std::string count_text(double v);
// "M of n valid replicates", and "(memory limit: the first M in iteration order)" when capped.
std::string bands_text(const ProjectionUncertainty& u);
// "Egg 48.97%, Larva 31.60%, ..." or "—".
std::string stable_stage_text(const TreatmentProjection& t, int decimals = 2);
// The two samples: "λ 2.5%: iteration b (rank k, λ 1.15695), 97.5%: iteration b (...) of n",
// λ to six significant digits as every number of the text output.
std::string samples_text(const ProjectionUncertainty& u);

inline constexpr const char* kSamplesCaveat =
    "The samples at the 2.5th and 97.5th percentiles of \u03bb rank long-run growth. On a given "
    "day they need not bound the projected numbers, and the first days follow development "
    "timing.";

}  // namespace stats_bootstrap
