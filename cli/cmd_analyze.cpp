#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "core/lifetable.h"
#include "core/number_format.h"

namespace cli {
namespace {

using lifetable_core::Analysis;

nlohmann::ordered_json analysis_json(const Analysis& a) {
    nlohmann::ordered_json out;
    out["summary"] = nlohmann::ordered_json::array();
    for (const auto& r : a.summary) {
        out["summary"].push_back({{"Treatment", r.Tratamento},
                                  {"R0", json_number(r.R0)},
                                  {"T", json_number(r.T)},
                                  {"rm", json_number(r.rm)},
                                  {"lambda", json_number(r.lambda)},
                                  {"DT", json_number(r.DT)},
                                  {"e0", json_number(r.e0)},
                                  {"mean_lifespan", json_number(r.vida_media)},
                                  {"n_individuals", r.n_individuos}});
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
    using lifetable_core::format_g6;
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : a.summary) {
        rows.push_back({r.Tratamento, format_g6(r.R0), format_g6(r.T), format_g6(r.rm),
                        format_g6(r.lambda), format_g6(r.DT), format_g6(r.e0),
                        format_g6(r.vida_media), format_g6(static_cast<double>(r.n_individuos))});
    }
    return text_table(lifetable_core::summary_external_columns(), rows);
}

}  // namespace

int cmd_analyze(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {}, {"json"}, 1);
    auto input = load_input(args.positional[0]);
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
