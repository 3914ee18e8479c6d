#include <iostream>

#include "actions/twosex.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/twosex_input.h"
#include "core/error.h"

namespace cli {
namespace {

using lifetable_core::TwoSexCohort;
using nlohmann::ordered_json;

std::string twosex_text(const actions::TwoSexRun& run) {
    const auto& cohorts = run.cohorts.cohorts;
    std::vector<std::string> headers{"Parameter"};
    for (const auto& c : cohorts) headers.push_back(c.label);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : actions::twosex_table_rows(run)) {
        std::vector<std::string> cells{row.label};
        for (std::size_t t = 0; t < cohorts.size(); ++t)
            cells.push_back(actions::twosex_table_cell(run, t, row));
        rows.push_back(std::move(cells));
    }
    std::string out = "Age-stage, two-sex life table";
    if (run.n_completed() > 0)
        out += " (estimate \u00b1 SE of " + std::to_string(run.n_completed()) +
               " bootstrap iterations; treatments sharing a letter do not differ)";
    out += "\n" + text_table(headers, rows);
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

ordered_json parameters_json(const TwoSexCohort& cohort,
                             const lifetable_core::TwoSexEstimate& estimate) {
    ordered_json out = ordered_json::object();
    const auto& descs = actions::twosex_param_descs();
    for (std::size_t i = 0; i < descs.size(); ++i) {
        const double v = estimate.values[i];
        const std::string key(descs[i].internal_name);
        if (descs[i].rule == lifetable_core::NumberRule::count && std::isfinite(v))
            out[key] = static_cast<std::int64_t>(v);
        else
            out[key] = json_number(v);
    }
    ordered_json& stage_days = out["stage_days"] = ordered_json::object();
    const auto stages = lifetable_core::preadult_stage_names(cohort);
    for (std::size_t s = 0; s < stages.size(); ++s)
        stage_days[stages[s]] = json_number(estimate.stage_days(s));
    if (!estimate.has_consumption_values()) return out;
    for (const auto& p : lifetable_core::kConsumptionParams)
        out[p.key] = json_number(estimate.consumption(p.key));
    ordered_json& eaten = out["consumption_stage"] = ordered_json::object();
    for (std::size_t s = 0; s < stages.size(); ++s)
        eaten[stages[s]] = json_number(estimate.consumption_stage(s));
    return out;
}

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

ordered_json curves_json(const TwoSexCohort& cohort, const lifetable_core::TwoSexCurves& curves) {
    const auto by_stage = [&](const std::vector<std::vector<double>>& per_stage) {
        ordered_json out = ordered_json::object();
        for (std::size_t s = 0; s < cohort.stages.size() && s < per_stage.size(); ++s)
            out[cohort.stages[s].name] = json_numbers(per_stage[s]);
        return out;
    };
    ordered_json out = {{"age", curves.age},
                        {"lx", json_numbers(curves.lx)},
                        {"mx", json_numbers(curves.mx)},
                        {"lxmx", json_numbers(curves.lxmx)},
                        {"fx", json_numbers(curves.fx)},
                        {"sxj", by_stage(curves.sxj)},
                        {"exj", by_stage(curves.exj)},
                        {"vxj", by_stage(curves.vxj)}};
    if (!cohort.consumption_analysed) return out;
    out["cxj"] = by_stage(curves.cxj);
    out["kx"] = json_numbers(curves.kx);
    out["qx"] = json_numbers(curves.qx);
    out["qx_cumulative"] = json_numbers(curves.qx_cumulative);
    return out;
}

ordered_json twosex_json(const actions::TwoSexRun& run) {
    ordered_json out;
    out["method"] = "age-stage two-sex";
    out["n_boot"] = run.boot.n_boot;
    out["n_completed"] = run.n_completed();
    out["seed"] = run.settings.seed ? ordered_json(*run.settings.seed) : ordered_json(nullptr);
    out["alpha"] = run.settings.alpha;
    ordered_json& treatments = out["treatments"] = ordered_json::array();
    const auto& cohorts = run.cohorts.cohorts;
    for (std::size_t t = 0; t < cohorts.size(); ++t) {
        ordered_json entry;
        entry["Treatment"] = cohorts[t].label;
        entry["stages"] = ordered_json::array();
        for (const auto& s : cohorts[t].stages) entry["stages"].push_back(s.name);
        entry["parameters"] = parameters_json(cohorts[t], run.estimates[t]);
        entry["bootstrap"] = run.n_completed() > 0 ? bootstrap_json(run.comparison.treatments[t])
                                                   : ordered_json::object();
        if (run.settings.curves) entry["curves"] = curves_json(cohorts[t], run.curves[t]);
        entry["egg_rows_left_out"] = cohorts[t].egg_rows_left_out;
        if (cohorts[t].consumption_analysed)
            entry["consumption_rows_left_out"] = cohorts[t].consumption_rows_left_out;
        treatments.push_back(std::move(entry));
    }
    out["pairwise"] = ordered_json::object();
    for (const auto& [key, pairs] : run.comparison.pairwise)
        out["pairwise"][key] = pairwise_json(pairs);
    out["letters"] = ordered_json::object();
    for (const auto& [key, letters] : run.comparison.letters)
        out["letters"][key] = letters_json(letters);
    return out;
}

}  // namespace

int cmd_twosex(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {"n-boot", "seed", "alpha", "threads"},
                                      {"json", "curves", "progress"}, 0);
    actions::TwoSexSettings settings;
    settings.curves = args.has("curves");
    if (!read_twosex_options(args, settings)) return 1;
    auto input = analyse_twosex_input(args.files, settings);
    if (!input) return 1;
    actions::TwoSexRun& run = input->run;

    bool stopped = false;
    try {
        stopped = run_interruptible(args.has("progress"), settings.n_boot,
                                    [&](const actions::Progress& progress) {
                                        actions::bootstrap_twosex(run, progress);
                                        return run.n_completed();
                                    });
    } catch (const std::exception& e) {
        std::cerr << "Bootstrap error: " << e.what() << "\n";
        return 1;
    }
    if (args.has("json"))
        std::cout << json_text(twosex_json(run)) << "\n";
    else
        std::cout << twosex_text(run);
    return stopped ? kExitInterrupted : 0;
}

}  // namespace cli
