// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/error.h"
#include "core/number_format.h"
#include "core/twosex_stable.h"

namespace actions {

using lifetable_core::Projection;
using lifetable_core::SeriesKind;
using lifetable_core::TwoSexCohort;

// Projects two-sex cohorts forward, optionally resamples those projections and lays one treatment
// out as text cells. project_twosex fills a ProjectionRun whose entries keep, in `cohort`, their
// index in the full cohort list, since a treatment filter makes the two orders differ.
// bootstrap_projection must follow on that run with the same cohorts: it reads the settings, those
// indices and the last days, and writes the run's n_boot, seed and boot. daily_table then pairs
// run.treatments[k] with run.boot.treatments[k] by position.
ProjectionRun project_twosex(const std::vector<TwoSexCohort>& cohorts,
                             const std::vector<lifetable_core::TwoSexEstimate>& estimates,
                             const ProjectionSettings& settings) {
    // Checked before anything is projected, because the filter below would silently skip a label
    // that matches no cohort.
    for (const auto& label : settings.treatments) {
        bool found = false;
        for (const auto& c : cohorts) found = found || c.label == label;
        if (!found) throw lifetable_core::Error("no treatment '" + label + "'.");
    }
    ProjectionRun run;
    run.settings = settings;
    // The flag looks at every cohort passed in, including those the filter leaves out.
    for (const auto& c : cohorts) run.consumption = run.consumption || c.consumption_analysed;
    for (std::size_t t = 0; t < cohorts.size(); ++t) {
        const TwoSexCohort& c = cohorts[t];
        // The output follows cohort order, not the order of the request: asking for {"C", "A"}
        // among A, B, C gives A with cohort 0, then C with cohort 2.
        if (!settings.treatments.empty() &&
            std::find(settings.treatments.begin(), settings.treatments.end(), c.label) ==
                settings.treatments.end())
            continue;
        const auto stages = lifetable_core::start_stages(c, settings.start);
        TreatmentProjection& p = run.treatments.emplace_back();
        p.cohort = t;
        p.label = c.label;
        for (const auto& s : c.stages) p.stages.push_back(s.name);
        lifetable_core::TwoSexCurves curves;
        lifetable_core::twosex_estimate(c, &curves);
        // Indexed by the cohort's place, so `estimates` needs an entry for each cohort in the same
        // order, skipped ones included.
        const double r = estimates[t]["r"];
        p.lambda = estimates[t]["lambda"];
        const auto table = lifetable_core::projection_table(c);
        const auto lxmx = table.lxmx();
        p.period = lifetable_core::projection_period(lxmx);
        p.damping_ratio = lifetable_core::damping_ratio(lxmx, p.lambda);
        p.axj = lifetable_core::stable_age_stage_distribution(curves.sxj, r);
        // Sums each row of axj into one share: a row of 0.2, 0.1 and 0.05 adds 0.35 to
        // stable_stage.
        for (const auto& row : p.axj) {
            double A = 0;
            for (const double a : row) A += a;
            p.stable_stage.push_back(A);
        }
        p.projection = lifetable_core::project(
            table, lifetable_core::start_state(table, r, settings.start, stages), settings.days,
            p.stages);
    }
    return run;
}

void bootstrap_projection(ProjectionRun& run, const std::vector<TwoSexCohort>& cohorts,
                          std::int64_t n_boot, std::optional<std::uint64_t> seed, unsigned threads,
                          const Progress& progress) {
    run.n_boot = std::max<std::int64_t>(0, n_boot);
    run.seed = seed;
    // Cleared before the count is judged, so results of an earlier bootstrap survive neither a
    // refused count nor a count of 0.
    run.boot = {};
    run.boot.n_boot = run.n_boot;
    // The message spells the limit out as text, so a change of kMaxIterations has to be repeated
    // there.
    if (run.n_boot > stats_bootstrap::kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    if (run.n_boot == 0) return;
    stats_bootstrap::ProjectionRequest request;
    request.start = run.settings.start;
    request.days = run.settings.days;
    // Entry k of both lists belongs to run.treatments[k]; the cohort index is sent because the
    // bootstrap receives the unfiltered cohorts.
    for (const auto& t : run.treatments) {
        request.projected.push_back(t.cohort);
        request.last_day.push_back(t.projection.last_day);
    }
    stats_bootstrap::BootstrapOptions options;
    options.n_boot = run.n_boot;
    options.random_state = seed;
    options.threads = threads;
    if (progress.report) options.progress = progress.report;
    // Captures the pointer, not the flag's value, so the flag must live until the bootstrap
    // returns.
    if (progress.cancel) options.cancel = [cancel = progress.cancel] { return cancel->load(); };
    run.boot = stats_bootstrap::projection_bootstrap(cohorts, request, options);
}

// k counts projected treatments, not cohorts; at() throws std::out_of_range for a k past the end.
DailyTable daily_table(const ProjectionRun& run, std::size_t k) {
    const TreatmentProjection& t = run.treatments.at(k);
    DailyTable out;
    out.headers.push_back("Day");
    for (const auto& s : t.stages) out.headers.push_back(s);
    out.headers.insert(out.headers.end(), {"Total", "Births"});
    const Projection& p = t.projection;
    // Decided per treatment, so two tables of the same run can differ in their columns.
    const bool eats = p.find(SeriesKind::consumption) != nullptr;
    if (eats) out.headers.insert(out.headers.end(), {"Consumption", "Consumption (cumulative)"});
    const bool resampled = run.resampled();
    const stats_bootstrap::ProjectionUncertainty* u =
        resampled ? &run.boot.treatments.at(k) : nullptr;
    if (u)
        out.headers.insert(out.headers.end(), {"Total 2.5%", "Total 97.5%", "Total \u03bb 2.5%",
                                               "Total \u03bb 97.5%"});
    if (u && eats) out.headers.insert(out.headers.end(), {"Consumption 2.5%", "Consumption 97.5%"});
    // An absent sample shows a dash. A sample's series may also stop early: with 50 values, day 49
    // still has a number and day 50 reads "> 1e300".
    auto sample_total = [](const std::optional<stats_bootstrap::ProjectionSample>& s,
                           std::size_t day) {
        if (!s) return std::string("\u2014");
        const auto& v = s->projection.find(SeriesKind::total)->values;
        return day < v.size() ? count_text(v[day]) : std::string("> 1e300");
    };
    auto band_of = [&](SeriesKind kind) -> const stats_bootstrap::ProjectionBand* {
        if (!u) return nullptr;
        for (const auto& b : u->bands)
            if (b.kind == kind) return &b;
        return nullptr;
    };
    const auto* total_band = band_of(SeriesKind::total);
    const auto* eaten_band = band_of(SeriesKind::consumption);
    // Day 0 and last_day both get a row, so a last_day of 3 gives four rows and each series and
    // band needs four values.
    for (std::size_t day = 0; day <= static_cast<std::size_t>(p.last_day); ++day) {
        std::vector<std::string> row{std::to_string(day)};
        // Cells follow the stored order of p.series, which the headers above must match: stages,
        // total, births, then consumption and its running sum.
        for (const auto& s : p.series) row.push_back(count_text(s.values[day]));
        // A missing band still pushes dashes, which keeps each row as wide as the headers.
        if (u) {
            row.push_back(total_band ? count_text(total_band->low[day]) : "\u2014");
            row.push_back(total_band ? count_text(total_band->high[day]) : "\u2014");
            row.push_back(sample_total(u->lower, day));
            row.push_back(sample_total(u->upper, day));
            if (eats) {
                row.push_back(eaten_band ? count_text(eaten_band->low[day]) : "\u2014");
                row.push_back(eaten_band ? count_text(eaten_band->high[day]) : "\u2014");
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace actions
