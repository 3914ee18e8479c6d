// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "stats/projection_run.h"

namespace actions {

using stats_bootstrap::bands_text;
using stats_bootstrap::count_text;
using stats_bootstrap::kSamplesCaveat;
using stats_bootstrap::ProjectionRun;
using stats_bootstrap::ProjectionSettings;
using stats_bootstrap::samples_text;
using stats_bootstrap::stable_stage_text;
using stats_bootstrap::start_text;
using stats_bootstrap::TreatmentProjection;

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

// The daily table of projected treatment k: day, each stage, Total, Births, with consumption
// data the consumption and its running sum, and with a bootstrap the total's band, the two
// samples' totals and the consumption's band; cells as count_text.
struct DailyTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};
DailyTable daily_table(const ProjectionRun& run, std::size_t k);

}  // namespace actions
