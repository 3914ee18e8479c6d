// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "actions/projection.h"
#include "actions/twosex.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/projection_options.h"
#include "cli/twosex_input.h"
#include "core/error.h"
#include "core/number_format.h"

namespace cli {
namespace {

using lifetable_core::SeriesKind;
using nlohmann::ordered_json;

// Projects each treatment's population day by day from its two-sex estimates and prints the result
// as text or JSON. cmd_project fills one ProjectionRun in two steps, first the projections and
// then the bootstrap samples and bands, and the printing functions only read it. The index k picks
// the same treatment in run.treatments and run.boot.treatments, so both lists must keep the same
// order. The bootstrap part is read only when run.resampled() holds; without it the JSON shows
// null and the text leaves the line out.
ordered_json by_stage(const std::vector<std::string>& stages,
                      const std::vector<std::vector<double>>& values) {
    ordered_json out = ordered_json::object();
    // Row j of the values belongs to stage j, so there must be at least one row for each stage;
    // the index is not checked.
    for (std::size_t j = 0; j < stages.size(); ++j) out[stages[j]] = json_numbers(values[j]);
    return out;
}

// With consumption data (`eats`), a treatment without a counted row shows its consumption as
// null; a workbook without it has no such key.
ordered_json projection_json(const lifetable_core::Projection& p, bool eats) {
    ordered_json out;
    out["last_day"] = p.last_day;
    ordered_json days = ordered_json::array();
    // The last day is included: a last_day of 3 gives 0, 1, 2, 3. The axis follows last_day and
    // not the days asked for, because a projection may stop early.
    for (std::int64_t d = 0; d <= p.last_day; ++d) days.push_back(d);
    out["day"] = std::move(days);
    ordered_json stages = ordered_json::object();
    for (const auto& s : p.series)
        if (s.kind == SeriesKind::stage_total) stages[s.name] = json_numbers(s.values);
    out["stage_totals"] = std::move(stages);
    // Both series are used without a null check, so each projection must carry a total and a
    // births series. Consumption may be absent and is tested below.
    out["total"] = json_numbers(p.find(SeriesKind::total)->values);
    out["births"] = json_numbers(p.find(SeriesKind::births)->values);
    if (eats)
        for (const auto kind : {SeriesKind::consumption, SeriesKind::consumption_cumulative}) {
            const auto* s = p.find(kind);
            out[kind == SeriesKind::consumption ? "consumption" : "consumption_cumulative"] =
                s ? json_numbers(s->values) : ordered_json(nullptr);
        }
    return out;
}

// A bound without a sample becomes null, so the "lower" and "upper" keys are there in either case.
ordered_json sample_json(const std::optional<stats_bootstrap::ProjectionSample>& s, bool eats) {
    if (!s) return nullptr;
    return {{"rank", s->rank},
            {"iteration", s->iteration},
            {"lambda", json_number(s->lambda)},
            {"projection", projection_json(s->projection, eats)}};
}

ordered_json bands_json(const stats_bootstrap::ProjectionUncertainty& u, bool eats) {
    ordered_json out;
    out["n_valid"] = u.bands_n_valid;
    out["n_used"] = u.bands_n_used;
    // Without bands the same keys are written as null, so a reader finds them whether or not the
    // bands could be made. The two counts above are written in both cases.
    if (u.bands.empty()) {
        out["total"] = nullptr;
        out["stage_totals"] = nullptr;
        if (eats) {
            out["consumption"] = nullptr;
            out["consumption_cumulative"] = nullptr;
        }
        return out;
    }
    auto band = [](const stats_bootstrap::ProjectionBand& b) {
        return ordered_json{{"low", json_numbers(b.low)}, {"high", json_numbers(b.high)}};
    };
    // Stages and consumption are collected first and added after the loop. ordered_json keeps the
    // order of insertion, so their keys come out in a fixed order whatever the order of the bands.
    // Consumption starts as null and stays so if no band of that kind turns up.
    ordered_json stages = ordered_json::object();
    ordered_json eaten = nullptr, eaten_sum = nullptr;
    for (const auto& b : u.bands) {
        if (b.kind == SeriesKind::total) out["total"] = band(b);
        if (b.kind == SeriesKind::stage_total) stages[b.name] = band(b);
        if (b.kind == SeriesKind::consumption) eaten = band(b);
        if (b.kind == SeriesKind::consumption_cumulative) eaten_sum = band(b);
    }
    out["stage_totals"] = std::move(stages);
    if (eats) {
        out["consumption"] = std::move(eaten);
        out["consumption_cumulative"] = std::move(eaten_sum);
    }
    return out;
}

ordered_json treatment_json(const actions::ProjectionRun& run, std::size_t k) {
    const auto& t = run.treatments[k];
    ordered_json out;
    out["Treatment"] = t.label;
    out["stages"] = t.stages;
    out["lambda"] = json_number(t.lambda);
    out["damping_ratio"] = json_number(t.damping_ratio);
    // A period that is not above 0 is shown as null here and as a dash in the text.
    out["period"] = t.period > 0 ? ordered_json(t.period) : ordered_json(nullptr);
    // An empty axj means there is no stable distribution to show. The test also protects
    // axj.front() below, which needs at least one row.
    if (t.axj.empty()) {
        out["stable_stage"] = nullptr;
        out["stable_age_stage"] = nullptr;
    } else {
        ordered_json stable = ordered_json::object();
        for (std::size_t j = 0; j < t.stages.size(); ++j)
            stable[t.stages[j]] = json_number(t.stable_stage[j]);
        out["stable_stage"] = std::move(stable);
        ordered_json ages = ordered_json::array();
        // Ages are counted from the first stage's row, which stands for the length of all rows: 5
        // values give ages 0 to 4.
        for (std::size_t x = 0; x < t.axj.front().size(); ++x) ages.push_back(x);
        out["stable_age_stage"] = {{"age", std::move(ages)}, {"axj", by_stage(t.stages, t.axj)}};
    }
    const bool eats = run.consumption;
    out["projection"] = projection_json(t.projection, eats);
    // Returning here keeps run.boot.treatments from being indexed when nothing was resampled.
    if (!run.resampled()) {
        out["lambda_samples"] = nullptr;
        out["bands"] = nullptr;
        return out;
    }
    const auto& u = run.boot.treatments[k];
    out["lambda_samples"] = {{"n_valid", u.lambda_n_valid},
                             {"lower", sample_json(u.lower, eats)},
                             {"upper", sample_json(u.upper, eats)}};
    out["bands"] = bands_json(u, eats);
    return out;
}

ordered_json projection_run_json(const actions::ProjectionRun& run) {
    ordered_json out;
    out["method"] = "age-stage two-sex projection";
    out["days"] = run.settings.days;
    const auto& start = run.settings.start;
    // The start has one of two shapes, an egg count or an object of counts by stage, and the key
    // inside tells which.
    if (start.from_eggs()) {
        out["start"] = {{"eggs", start.eggs}};
    } else {
        ordered_json stages = ordered_json::object();
        for (const auto& [stage, count] : start.stages) stages[stage] = count;
        out["start"] = {{"stages", std::move(stages)}};
    }
    out["n_boot"] = run.n_boot;
    // This can be lower than n_boot when the bootstrap was interrupted, so both numbers are given.
    out["n_completed"] = run.n_completed();
    out["seed"] = run.seed ? ordered_json(*run.seed) : ordered_json(nullptr);
    ordered_json treatments = ordered_json::array();
    for (std::size_t k = 0; k < run.treatments.size(); ++k)
        treatments.push_back(treatment_json(run, k));
    out["treatments"] = std::move(treatments);
    return out;
}

// NaN and infinity have no useful digits for a table reader and become a dash.
std::string g6(double v) {
    return std::isfinite(v) ? lifetable_core::format_g6(v) : "\u2014";
}

std::string projection_text(const actions::ProjectionRun& run) {
    std::string out = "Population projection from " + actions::start_text(run.settings.start) +
                      " over " + std::to_string(run.settings.days) +
                      (run.settings.days == 1 ? " day" : " days") +
                      " (age-stage, two-sex life table)\n";
    for (std::size_t k = 0; k < run.treatments.size(); ++k) {
        const auto& t = run.treatments[k];
        out += "\nTreatment " + terminal_text(t.label) + ": lambda " + g6(t.lambda) +
               ", damping ratio " + g6(t.damping_ratio) + ", period " +
               (t.period > 0 ? std::to_string(t.period) : "\u2014") + "\n";
        out += "Stable stage distribution: " + terminal_text(actions::stable_stage_text(t)) + "\n";
        if (run.resampled()) {
            const auto& u = run.boot.treatments[k];
            out += "Bootstrap samples: " + actions::samples_text(u) + "; bands from " +
                   actions::bands_text(u) + "\n";
        }
        const auto table = actions::daily_table(run, k);
        out += text_table(table.headers, table.rows);
    }
    return out;
}

}  // namespace

// The steps build on each other: options, two-sex analysis, projection, bootstrap, output.
// Failures in the seed, the projection or the bootstrap each print their own message and return 1
// before anything goes to standard output.
int cmd_project(int argc, char** argv) {
    const Args args = parse_file_args(
        argc, argv, {"days", "eggs", "start", "treatment", "n-boot", "seed", "threads"},
        {"json", "progress"}, 0);
    actions::ProjectionSettings settings;
    read_projection_options(args, settings);
    settings.treatments = args.all("treatment");
    actions::TwoSexSettings twosex;
    // Without --n-boot the count stays 0, so resampling has to be asked for.
    twosex.n_boot = 0;
    if (auto n = args.get("n-boot")) twosex.n_boot = n_boot_option(*n);
    twosex.threads = parse_threads(args);
    try {
        twosex.seed = seed_option(args);
    } catch (const lifetable_core::Error& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    // The count is moved out of the settings before the analysis, which therefore sees 0
    // iterations. With --n-boot 1000, n_boot holds 1000 for bootstrap_projection below while
    // twosex.n_boot is 0.
    const std::int64_t n_boot = twosex.n_boot;
    twosex.n_boot = 0;
    auto input = analyse_twosex_input(args.files, twosex);
    if (!input) return 1;
    // This refers into input, which must therefore stay alive until the bootstrap is done.
    const auto& cohorts = input->run.cohorts.cohorts;

    actions::ProjectionRun run;
    try {
        run = actions::project_twosex(cohorts, input->run.estimates, settings);
    } catch (const lifetable_core::Error& e) {
        print_failure("Projection error: ", e, "projecting the population");
        return 1;
    }
    // A projection that stopped early is not a failure: the days it reached are still printed. The
    // notice goes to standard error, so JSON on standard output stays readable by a program.
    for (const auto& t : run.treatments)
        if (t.projection.stopped)
            std::cerr << "Projection of '" << terminal_text(t.label) << "' stopped after day "
                      << t.projection.last_day << ": the next day's total would pass 1e300.\n";

    bool stopped = false;
    try {
        // A negative count is raised to 0 for the progress total only: -5 gives a total of 0,
        // while bootstrap_projection receives -5 itself.
        stopped =
            run_interruptible(args.has("progress"), std::max<std::int64_t>(0, n_boot),
                              [&](const actions::Progress& progress) {
                                  actions::bootstrap_projection(run, cohorts, n_boot, twosex.seed,
                                                                twosex.threads, progress);
                                  // Read after the bootstrap returns, so it tells how many
                                  // iterations were really finished.
                                  return run.n_completed();
                              });
    } catch (const std::exception& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    // An interrupted run also gets here and prints what it has; only the exit status below tells
    // it from a complete one.
    if (args.has("json"))
        std::cout << json_text(projection_run_json(run)) << "\n";
    else
        std::cout << projection_text(run);
    return stopped ? interrupted_status() : 0;
}

}  // namespace cli
