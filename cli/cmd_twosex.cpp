// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "actions/twosex.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/twosex_input.h"
#include "core/error.h"

namespace cli {
namespace {

using lifetable_core::TwoSexCohort;
using nlohmann::ordered_json;

// Analyses the input as an age-stage, two-sex life table and prints one result per treatment, as a
// text table or as JSON. cmd_twosex gets a TwoSexRun from the analysis, lets the bootstrap add to
// that same run, and then hands it to one of the two printers. The cohorts, estimates, curves and
// bootstrap summaries are separate lists matched by the treatment's index, so their order must
// stay the same. The JSON goes out through a JsonWriter piece by piece, and only small parts are
// built as documents first.
std::string twosex_text(const actions::TwoSexRun& run) {
    const auto& cohorts = run.cohorts.cohorts;
    std::vector<std::string> headers{"Parameter"};
    for (const auto& c : cohorts) headers.push_back(c.label);
    std::vector<std::vector<std::string>> rows;
    // The table is turned round from the way the run is stored: a row is one parameter, and each
    // cohort adds one cell under its own header.
    for (const auto& row : actions::twosex_table_rows(run)) {
        std::vector<std::string> cells{row.label};
        for (std::size_t t = 0; t < cohorts.size(); ++t)
            cells.push_back(actions::twosex_table_cell(run, t, row));
        rows.push_back(std::move(cells));
    }
    std::string out = "Age-stage, two-sex life table";
    // Without a finished iteration there are no standard errors or letters to explain, so the
    // title stays short.
    if (run.n_completed() > 0)
        out += " (estimate \u00b1 SE of " + std::to_string(run.n_completed()) +
               " bootstrap iterations; treatments sharing a letter do not differ)";
    out += "\n" + text_table(headers, rows);
    // An empty label is shown as a pair of quotes, so that the line still names a treatment.
    // Consumption has a loop of its own, which keeps all egg lines ahead of the consumption lines.
    for (const auto& c : cohorts)
        if (c.egg_rows_left_out > 0)
            out += "Egg rows left out in " + terminal_text(c.label.empty() ? "\"\"" : c.label) +
                   ": " + std::to_string(c.egg_rows_left_out) + " (vantora-cli check lists them)\n";
    for (const auto& c : cohorts)
        if (c.consumption_rows_left_out > 0)
            out += "Consumption rows left out in " +
                   terminal_text(c.label.empty() ? "\"\"" : c.label) + ": " +
                   std::to_string(c.consumption_rows_left_out) +
                   " (vantora-cli check lists them)\n";
    return out;
}

// Value i of the estimate belongs to description i, so the two lists must keep the same order and
// length.
ordered_json parameters_json(const TwoSexCohort& cohort,
                             const lifetable_core::TwoSexEstimate& estimate) {
    ordered_json out = ordered_json::object();
    const auto& descs = actions::twosex_param_descs();
    for (std::size_t i = 0; i < descs.size(); ++i) {
        const double v = estimate.values[i];
        const std::string key(descs[i].internal_name);
        // A count is written as a whole number, 25 and not 25.0. The finite test has to come
        // first, because casting NaN or infinity to an integer is undefined; such values go
        // through json_number instead.
        if (descs[i].rule == lifetable_core::NumberRule::count && std::isfinite(v))
            out[key] = static_cast<std::int64_t>(v);
        else
            out[key] = json_number(v);
    }
    // ordered_json keeps its members in a vector, so adding another key to out can move them and
    // leave this reference dangling. The stage days must be filled in completely before the next
    // key is added.
    ordered_json& stage_days = out["stage_days"] = ordered_json::object();
    const auto stages = lifetable_core::preadult_stage_names(cohort);
    for (std::size_t s = 0; s < stages.size(); ++s)
        stage_days[stages[s]] = json_number(estimate.stage_days(s));
    // Without consumption values the keys below are left out altogether, not written as null.
    if (!estimate.has_consumption_values()) return out;
    for (const auto& p : lifetable_core::kConsumptionParams)
        out[p.key] = json_number(estimate.consumption(p.key));
    // The same limit on the reference holds here: no key may be added to out until this object is
    // filled.
    ordered_json& eaten = out["consumption_stage"] = ordered_json::object();
    for (std::size_t s = 0; s < stages.size(); ++s)
        eaten[stages[s]] = json_number(estimate.consumption_stage(s));
    return out;
}

// Each parameter carries its own n_valid, since the number of usable iterations can differ between
// parameters.
ordered_json bootstrap_json(const stats_bootstrap::TwoSexTreatmentSummary& summary) {
    ordered_json out = ordered_json::object();
    for (const auto& p : summary.params)
        out[p.key] = {{"mean", json_number(p.mean)},
                      {"se", json_number(p.se)},
                      {"ci_low", json_number(p.ci_low)},
                      {"ci_high", json_number(p.ci_high)},
                      {"n_valid", p.n_valid}};
    return out;
}

void write_curves(JsonWriter& w, const TwoSexCohort& cohort,
                  const lifetable_core::TwoSexCurves& curves) {
    const auto by_stage = [&](const std::vector<std::vector<double>>& per_stage) {
        w.begin_object();
        // The loop ends at the shorter list, so 5 stages with 4 rows write the first 4 and never
        // read past the end.
        for (std::size_t s = 0; s < cohort.stages.size() && s < per_stage.size(); ++s) {
            w.key(cohort.stages[s].name);
            w.numbers(per_stage[s]);
        }
        w.end_object();
    };
    w.begin_object();
    w.key("age");
    w.begin_array();
    for (const auto age : curves.age) w.integer(age);
    w.end_array();
    // The pairs hold pointers, so no curve is copied, and their order here is the order of the
    // keys in the output.
    for (const auto& [key, values] :
         {std::pair{"lx", &curves.lx}, std::pair{"mx", &curves.mx}, std::pair{"lxmx", &curves.lxmx},
          std::pair{"fx", &curves.fx}}) {
        w.key(key);
        w.numbers(*values);
    }
    w.key("sxj");
    by_stage(curves.sxj);
    w.key("exj");
    by_stage(curves.exj);
    w.key("vxj");
    by_stage(curves.vxj);
    // The consumption curves appear only for a cohort whose consumption was analysed; for others
    // the keys are missing.
    if (cohort.consumption_analysed) {
        w.key("cxj");
        by_stage(curves.cxj);
        for (const auto& [key, values] : {std::pair{"kx", &curves.kx}, std::pair{"qx", &curves.qx},
                                          std::pair{"qx_cumulative", &curves.qx_cumulative}}) {
            w.key(key);
            w.numbers(*values);
        }
    }
    w.end_object();
}

// Keys and values must alternate strictly, since each w.key names whatever is written next.
void write_treatment(JsonWriter& w, const actions::TwoSexRun& run, std::size_t t) {
    const auto& cohort = run.cohorts.cohorts[t];
    w.begin_object();
    w.key("Treatment");
    w.string(cohort.label);
    w.key("stages");
    w.begin_array();
    for (const auto& s : cohort.stages) w.string(s.name);
    w.end_array();
    w.key("parameters");
    w.value(parameters_json(cohort, run.estimates[t]));
    w.key("bootstrap");
    // The summaries are indexed only when at least one iteration finished. Otherwise "bootstrap"
    // is an empty object, so the key is present either way.
    w.value(run.n_completed() > 0 ? bootstrap_json(run.comparison.treatments[t])
                                  : ordered_json::object());
    // run.curves is read only when --curves asked for it.
    if (run.settings.curves) {
        w.key("curves");
        write_curves(w, cohort, run.curves[t]);
    }
    w.key("egg_rows_left_out");
    w.integer(static_cast<std::int64_t>(cohort.egg_rows_left_out));
    if (cohort.consumption_analysed) {
        w.key("consumption_rows_left_out");
        w.integer(static_cast<std::int64_t>(cohort.consumption_rows_left_out));
    }
    w.end_object();
}

void write_twosex_json(const actions::TwoSexRun& run) {
    JsonWriter w(std::cout);
    w.begin_object();
    w.key("method");
    w.string("age-stage two-sex");
    w.key("n_boot");
    // The number asked for and the number finished are written side by side, because an interrupt
    // can make the second one smaller.
    w.integer(run.boot.n_boot);
    w.key("n_completed");
    w.integer(run.n_completed());
    w.key("seed");
    // A run without a seed shows null, which keeps it apart from a run seeded with 0.
    if (run.settings.seed)
        w.unsigned_integer(*run.settings.seed);
    else
        w.null();
    w.key("alpha");
    w.number(run.settings.alpha);
    w.key("treatments");
    w.begin_array();
    for (std::size_t t = 0; t < run.cohorts.cohorts.size(); ++t) write_treatment(w, run, t);
    w.end_array();
    w.key("pairwise");
    w.begin_object();
    for (const auto& [key, pairs] : run.comparison.pairwise) {
        w.key(key);
        w.value(pairwise_json(pairs));
    }
    w.end_object();
    w.key("letters");
    w.begin_object();
    for (const auto& [key, letters] : run.comparison.letters) {
        w.key(key);
        w.value(letters_json(letters));
    }
    w.end_object();
    w.end_object();
    // The newline below goes straight to std::cout, so the writer has to hand over its text first;
    // anything it still held would come out after the newline.
    w.flush();
    std::cout << "\n";
}

}  // namespace

int cmd_twosex(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {"n-boot", "seed", "alpha", "threads"},
                                      {"json", "curves", "progress"}, 0);
    actions::TwoSexSettings settings;
    settings.curves = args.has("curves");
    // A false result ends the command with status 1 before any input is read.
    if (!read_twosex_options(args, settings)) return 1;
    auto input = analyse_twosex_input(args.files, settings);
    if (!input) return 1;
    // The reference is not const because the bootstrap writes its results into this run, which
    // input continues to own.
    actions::TwoSexRun& run = input->run;

    bool stopped = false;
    try {
        stopped = run_interruptible(args.has("progress"), settings.n_boot,
                                    [&](const actions::Progress& progress) {
                                        actions::bootstrap_twosex(run, progress);
                                        return run.n_completed();
                                    });
    } catch (const std::exception& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    // Output follows even after an interrupt, with the iterations finished so far; the status
    // returned below reports the interrupt.
    if (args.has("json"))
        write_twosex_json(run);
    else
        std::cout << twosex_text(run);
    return stopped ? interrupted_status() : 0;
}

}  // namespace cli
