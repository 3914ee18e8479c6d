// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The age-stage, two-sex analysis and the data check, as both front ends run them: the
// cohorts of a loaded workbook, their parameters and curves, the bootstrap of whole
// individuals with its summaries, pairwise differences and letters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/progress.h"
#include "core/params.h"
#include "core/table.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_table.h"
#include "stats/twosex_bootstrap.h"
#include "workbook/data_check.h"
#include "workbook/loader.h"

namespace actions {

// The stages table of a load when the analysis is to read it: nullptr when the workbook has no
// stages sheet or when that sheet is ignored (a column lacking, or a damaged sheet).
const lifetable_core::Table* usable_stages(const workbook::LoadResult& loaded);
// The same for the consumption sheet: with it the analysis adds the consumption rates.
const lifetable_core::Table* usable_consumption(const workbook::LoadResult& loaded);

struct TwoSexSettings {
    std::int64_t n_boot = 100000;       // 0: estimates only
    std::optional<std::uint64_t> seed;  // absent: fresh entropy
    double alpha = 0.05;
    unsigned threads = 0;  // 0: every core; the result never depends on it
    bool curves = false;   // also the curves by age and stage of every treatment
};

// Everything a two-sex run shows or writes; every vector is in treatment order.
struct TwoSexRun {
    TwoSexSettings settings;  // as asked (n_boot is the count asked for)
    lifetable_core::TwoSexCohorts cohorts;
    std::vector<lifetable_core::TwoSexEstimate> estimates;
    std::vector<lifetable_core::TwoSexCurves> curves;  // empty unless settings.curves
    stats_bootstrap::TwoSexBootstrap boot;             // no treatments when n_boot is 0
    // Estimates of every treatment and parameter; with completed iterations also the bootstrap
    // mean, SE, interval, pairs and letters.
    stats_bootstrap::TwoSexComparison comparison;

    std::int64_t n_completed() const { return boot.n_completed; }
};

// The cohorts, estimates and, when settings.curves, the curves of loaded tables (stages and
// consumption may be nullptr), with no bootstrap yet. Throws lifetable_core::Error with the
// user's message (shown behind "Analysis error: ").
TwoSexRun analyse_twosex(const lifetable_core::Table& df_ind, const lifetable_core::Table& df_eggs,
                         const lifetable_core::Table* df_stages, const TwoSexSettings& settings,
                         const lifetable_core::Table* df_consumption = nullptr);

// Runs the bootstrap of run.settings on an analysed run and compares the treatments. Progress
// reports iterations done of n_boot; a cancel keeps the iterations completed so far and is a
// normal result. Throws lifetable_core::Error with the user's message for an iteration count
// or seed the bootstrap refuses (shown behind "Bootstrap error: ").
void bootstrap_twosex(TwoSexRun& run, const Progress& progress = {});

// Both steps at once.
TwoSexRun run_twosex(const lifetable_core::Table& df_ind, const lifetable_core::Table& df_eggs,
                     const lifetable_core::Table* df_stages, const TwoSexSettings& settings,
                     const Progress& progress = {},
                     const lifetable_core::Table* df_consumption = nullptr);

// ---- The parameter table of a run, as the window, the workbook, the report and the command
// line show it ----

// The rows of the run's parameter table: lifetable_core::twosex_table_rows of its treatments.
std::vector<lifetable_core::PaperRow> twosex_table_rows(const TwoSexRun& run);

// The parameters whose pairs a run shows, one after the other: the table's rows, then every
// consumption value the table leaves out (a stage, or a sex, whose feeding was not recorded).
std::vector<lifetable_core::PaperRow> twosex_pair_rows(const TwoSexRun& run);

// The cell of treatment t in `row`: the estimate, then "± SE" and the letters once the run has
// completed iterations; "—" when undefined or when the treatment has no such parameter.
std::string twosex_table_cell(const TwoSexRun& run, std::size_t t,
                              const lifetable_core::PaperRow& row);

// The parameters of the two-sex analysis described as every other analysis's are: the scalar
// ones, in table order (counts shown as whole numbers).
const std::vector<lifetable_core::ParamDesc>& twosex_param_descs();

// The data check of a loaded workbook (workbook/data_check.h); empty for a failed load.
std::vector<workbook::Finding> run_check(const workbook::LoadResult& loaded);

}  // namespace actions
