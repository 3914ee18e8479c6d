// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "core/lifetable.h"

namespace cli {
namespace {

using lifetable_core::Analysis;
using lifetable_core::classic_params;

// Runs the life table analysis on the input files and prints it as JSON or as a text table. Both
// forms take their columns from the same parameter list, so a parameter added there shows up in
// both. Loading and analysis each return an empty result on failure, which ends the command with
// status 1 before anything goes to standard output.
nlohmann::ordered_json analysis_json(const Analysis& a) {
    nlohmann::ordered_json out;
    // Set up front so that an empty summary is written as [] and not as null; the series object
    // below is treated the same way.
    out["summary"] = nlohmann::ordered_json::array();
    const auto columns = lifetable_core::summary_external_columns();
    for (const auto& r : a.summary) {
        nlohmann::ordered_json row;
        row[columns[0]] = r.Tratamento;
        for (const auto& p : classic_params()) {
            const std::string key(p.desc.external_name);
            // Counts are held as floating-point values in the row; the cast makes them whole
            // numbers in the JSON.
            if (p.desc.rule == lifetable_core::NumberRule::count)
                row[key] = static_cast<std::int64_t>(p.value(r));
            else
                row[key] = json_number(p.value(r));
        }
        out["summary"].push_back(std::move(row));
    }
    out["series"] = nlohmann::ordered_json::object();
    for (const auto& [label, s] : a.series_map) {
        out["series"][label] = {{"age", s.age},
                                {"lx", json_numbers(s.lx)},
                                {"mx", json_numbers(s.mx)},
                                {"ex", json_numbers(s.ex)}};
    }
    return out;
}

std::string analysis_text(const Analysis& a) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : a.summary)
        rows.push_back(lifetable_core::param_cells(r.Tratamento, r, classic_params(),
                                                   lifetable_core::CellForm::display));
    return text_table(lifetable_core::summary_external_columns(), rows);
}

}  // namespace

int cmd_analyze(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {}, {"json"}, 0);
    auto input = load_input(args.files);
    if (!input) return 1;
    const auto analysis = analyze_input(*input);
    if (!analysis) return 1;
    if (args.has("json"))
        std::cout << json_text(analysis_json(*analysis)) << "\n";
    else
        std::cout << analysis_text(*analysis);
    return 0;
}

}  // namespace cli
