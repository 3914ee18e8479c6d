/*
 * Runs the check on a workbook and prints the findings, as a JSON document with --json or else as
 * one line each followed by the totals. Both forms read the same list, but the JSON one also
 * carries the cell's value. Findings leave the exit status at 0 unless --strict is given and at
 * least one of them is a warning; notes never change it. A workbook that does not load ends with 1
 * before the check starts.
 */
#include <iostream>

#include "actions/twosex.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"

namespace cli {
namespace {

using nlohmann::ordered_json;
using workbook::Finding;

// A strict check fails a script's step when the workbook holds a warning.
constexpr int kExitWarnings = 3;

// A cell holding neither a number nor text becomes null, and so does a number that is not finite,
// through json_number.
ordered_json value_json(const lifetable_core::CellValue& value) {
    if (const double* d = std::get_if<double>(&value)) return json_number(*d);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return nullptr;
}

ordered_json check_json(const std::vector<Finding>& findings) {
    ordered_json out;
    // Set before the loop so that a workbook without findings prints [] and the key is still
    // there.
    out["findings"] = ordered_json::array();
    for (const auto& f : findings)
        out["findings"].push_back({{"severity", workbook::severity_name(f.severity)},
                                   {"kind", f.kind},
                                   {"sheet", f.sheet},
                                   {"row", f.row},
                                   {"column", f.column},
                                   {"value", value_json(f.value)},
                                   {"message", f.message}});
    const auto counts = workbook::count_findings(findings);
    out["counts"] = {{"warning", counts.warning}, {"note", counts.note}};
    return out;
}

// 1 gives "1 warning"; 0 and 2 give "0 warnings" and "2 warnings".
std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string check_text(const std::vector<Finding>& findings) {
    std::string out;
    // The newline is added after terminal_text has run, because that function would turn it into
    // the four characters \x0a.
    for (const auto& f : findings)
        out +=
            terminal_text(f.sheet + " row " + std::to_string(f.row) + ", " + f.column + " (" +
                          workbook::severity_name(f.severity) + ", " + f.kind + "): " + f.message) +
            "\n";
    if (findings.empty()) return "No findings: the two-sex analysis takes every row as it reads.\n";
    const auto counts = workbook::count_findings(findings);
    return out + plural(counts.warning, "warning") + ", " + plural(counts.note, "note") + ".\n";
}

}  // namespace

int cmd_check(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {}, {"json", "strict"}, 1);
    const auto loaded = load_workbook_input(args.positional[0]);
    if (!loaded) return 1;
    const auto findings = actions::run_check(*loaded);
    if (args.has("json"))
        std::cout << json_text(check_json(findings)) << "\n";
    else
        std::cout << check_text(findings);
    return args.has("strict") && workbook::count_findings(findings).warning > 0 ? kExitWarnings : 0;
}

}  // namespace cli
