// SPDX-License-Identifier: GPL-3.0-or-later
// The two-sex analysis and the data check, as the window's Two-sex tab and the command line
// run them.
#include "actions/twosex.h"

#include <algorithm>
#include <cmath>

namespace actions {

using lifetable_core::Table;

// Runs the two-sex analysis in two steps and describes its results as table rows. analyse_twosex
// builds the cohorts, estimates and optional curves, and bootstrap_twosex then resamples the
// cohorts of that same run and replaces its boot and comparison. Cohorts, estimates and filled
// curves share one index, the treatment order. The row and cell functions read the run without
// changing it, so they work after either step.
const Table* usable_stages(const workbook::LoadResult& loaded) {
    if (!loaded.stages || loaded.stages->ignored()) return nullptr;
    return &loaded.stages->table;
}

// The result points into `loaded`, which must outlive its use.
const Table* usable_consumption(const workbook::LoadResult& loaded) {
    if (!loaded.consumption || loaded.consumption->ignored()) return nullptr;
    return &loaded.consumption->table;
}

TwoSexRun analyse_twosex(const Table& df_ind, const Table& df_eggs, const Table* df_stages,
                         const TwoSexSettings& settings, const Table* df_consumption) {
    TwoSexRun run;
    run.settings = settings;
    run.cohorts = lifetable_core::build_twosex_cohorts(df_ind, df_eggs, df_stages, df_consumption);
    const auto& cohorts = run.cohorts.cohorts;
    // Sized before the loop so that each estimate can write its curves in place; otherwise the
    // vector stays empty and nullptr is passed.
    if (settings.curves) run.curves.resize(cohorts.size());
    for (std::size_t t = 0; t < cohorts.size(); ++t)
        run.estimates.push_back(lifetable_core::twosex_estimate(
            cohorts[t], settings.curves ? &run.curves[t] : nullptr));
    // run.boot is still empty here, so this comparison carries the estimates alone and the tables
    // can be shown before a bootstrap.
    run.comparison = stats_bootstrap::compare_twosex(cohorts, run.estimates, run.boot,
                                                     settings.alpha, settings.threads);
    return run;
}

void bootstrap_twosex(TwoSexRun& run, const Progress& progress) {
    stats_bootstrap::BootstrapOptions options;
    options.n_boot = run.settings.n_boot;
    options.random_state = run.settings.seed;
    options.threads = run.settings.threads;
    if (progress.report) options.progress = progress.report;
    if (progress.cancel) options.cancel = [cancel = progress.cancel] { return cancel->load(); };
    // If this throws, the run keeps its earlier boot and comparison. Once it succeeds, the
    // comparison must be rebuilt, since it is derived from boot.
    run.boot = stats_bootstrap::twosex_bootstrap(run.cohorts.cohorts, options);
    run.comparison = stats_bootstrap::compare_twosex(run.cohorts.cohorts, run.estimates, run.boot,
                                                     run.settings.alpha, run.settings.threads);
}

TwoSexRun run_twosex(const Table& df_ind, const Table& df_eggs, const Table* df_stages,
                     const TwoSexSettings& settings, const Progress& progress,
                     const Table* df_consumption) {
    TwoSexRun run = analyse_twosex(df_ind, df_eggs, df_stages, settings, df_consumption);
    bootstrap_twosex(run, progress);
    return run;
}

std::vector<lifetable_core::PaperRow> twosex_table_rows(const TwoSexRun& run) {
    return lifetable_core::twosex_table_rows(run.cohorts.cohorts, run.estimates);
}

std::vector<lifetable_core::PaperRow> twosex_pair_rows(const TwoSexRun& run) {
    std::vector<lifetable_core::PaperRow> rows = twosex_table_rows(run);
    // Searches the rows as they grow, so a key appended below is not added a second time.
    const auto listed = [&](const std::string& key) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.key == key; });
    };
    const auto& cohorts = run.cohorts.cohorts;
    const std::string stage_prefix = "consumption_stage[";
    bool consumption = false;
    for (const std::string& key : lifetable_core::twosex_key_union(cohorts)) {
        // Switches on at the first consumption key and stays on, so this relies on the key union
        // placing all consumption keys after the others.
        consumption = consumption || key == lifetable_core::kConsumptionParams[0].key;
        if (!consumption || listed(key)) continue;
        // The key itself is the fallback label, used when neither lookup below applies.
        std::string label = key;
        for (const auto& p : lifetable_core::kConsumptionParams)
            if (key == p.key) label = p.label;
        // Cuts the stage name out of the brackets: "consumption_stage[L1]" has 21 characters and
        // the prefix 18, so 21 - 18 - 1 = 2 characters remain, "L1".
        if (key.rfind(stage_prefix, 0) == 0)
            label = lifetable_core::consumption_stage_label(
                key.substr(stage_prefix.size(), key.size() - stage_prefix.size() - 1));
        // The decimals are chosen from all treatments' estimates together, so the row has one
        // precision; treatments without this parameter are left out.
        std::vector<double> estimates;
        for (const auto& t : run.comparison.treatments)
            if (const auto* s = stats_bootstrap::find_summary(t, key))
                estimates.push_back(s->estimate);
        rows.push_back({key, label, lifetable_core::consumption_decimals(estimates)});
    }
    return rows;
}

std::string twosex_table_cell(const TwoSexRun& run, std::size_t t,
                              const lifetable_core::PaperRow& row) {
    return stats_bootstrap::paper_table_cell(run.comparison, t, row);
}

const std::vector<lifetable_core::ParamDesc>& twosex_param_descs() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<lifetable_core::ParamDesc> descs = [] {
        std::vector<lifetable_core::ParamDesc> out;
        for (const auto& p : lifetable_core::kTwoSexParams)
            out.push_back({p.key, p.label,
                           p.quantity == lifetable_core::TwoSexQuantity::count
                               ? lifetable_core::NumberRule::count
                               : lifetable_core::NumberRule::real});
        return out;
    }();
    return descs;
}

std::vector<workbook::Finding> run_check(const workbook::LoadResult& loaded) {
    return workbook::data_check(loaded);
}

}  // namespace actions
