#pragma once
// The population projection of a two-sex run, as the command line, the export and the window
// make it: every projected treatment's growth rate, damping ratio, period, stable distribution
// and daily numbers, and with a bootstrap its lambda-percentile samples and pointwise bands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/progress.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_projection.h"
#include "stats/projection_bootstrap.h"

namespace actions {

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
    stats_bootstrap::ProjectionBootstrap boot;    // no treatments without iterations

    std::int64_t n_completed() const { return boot.n_completed; }
    bool resampled() const { return boot.n_completed > 0; }
};

// The observed projections of the treatments settings.treatments names (all when empty), from
// cohorts and their estimates in treatment order. Throws lifetable_core::Error "no treatment
// '<label>'." or "treatment '<label>' has no stage ..." (shown behind "Projection error: ").
ProjectionRun project_twosex(const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                             const std::vector<lifetable_core::TwoSexEstimate>& estimates,
                             const ProjectionSettings& settings);

// The samples and bands of `n_boot` iterations of the two-sex bootstrap with `seed`; progress
// and cancel as there (a cancel keeps the completed iterations). An unseeded run draws its seed
// once and replays from it. Throws lifetable_core::Error for a count the bootstrap refuses.
void bootstrap_projection(ProjectionRun& run,
                          const std::vector<lifetable_core::TwoSexCohort>& cohorts,
                          std::int64_t n_boot, std::optional<std::uint64_t> seed, unsigned threads,
                          const Progress& progress = {});

// ---- Texts every front end shows ----

// "10 eggs", "Egg 20, Pupa 5".
std::string start_text(const lifetable_core::ProjectionStart& start);
// A projected count: six significant digits, "—" when undefined, "> 1e300" past the ceiling.
std::string count_text(double v);
// "M of n valid replicates", and "(memory limit: the first M in iteration order)" when capped.
std::string bands_text(const stats_bootstrap::ProjectionUncertainty& u);
// "Egg 48.97%, Larva 31.60%, ..." or "—".
std::string stable_stage_text(const TreatmentProjection& t, int decimals = 2);
// The two samples: "lambda 2.5%: iteration b (lambda 1.1234) and 97.5%: iteration b (...) of n".
std::string samples_text(const stats_bootstrap::ProjectionUncertainty& u);

inline constexpr const char* kSamplesCaveat =
    "The samples at the 2.5th and 97.5th percentiles of \u03bb rank long-run growth. On a given "
    "day they need not bound the projected numbers, and the first days follow development "
    "timing.";

// The daily table of projected treatment k: day, each stage, Total, Births and, with a
// bootstrap, the total's band and the two samples' totals; cells as count_text.
struct DailyTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};
DailyTable daily_table(const ProjectionRun& run, std::size_t k);

}  // namespace actions
