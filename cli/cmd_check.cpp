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

ordered_json value_json(const lifetable_core::CellValue& value) {
    if (const double* d = std::get_if<double>(&value)) return json_number(*d);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return nullptr;
}

ordered_json check_json(const std::vector<Finding>& findings) {
    ordered_json out;
    out["findings"] = ordered_json::array();
    for (const auto& f : findings) {
        ordered_json row{{"severity", workbook::severity_name(f.severity)}, {"kind", f.kind}};
        // A finding of records files names its file; a text file has no sheet.
        if (!f.file.empty()) row["file"] = f.file;
        row["sheet"] = f.file.empty() || !f.sheet.empty() ? ordered_json(f.sheet) : nullptr;
        row["row"] = f.row;
        row["column"] = f.column;
        row["value"] = value_json(f.value);
        row["message"] = f.message;
        out["findings"].push_back(std::move(row));
    }
    const auto counts = workbook::count_findings(findings);
    out["counts"] = {{"warning", counts.warning}, {"note", counts.note}};
    return out;
}

std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string check_text(const std::vector<Finding>& findings) {
    std::string out;
    for (const auto& f : findings)
        out += terminal_text((f.file.empty() ? f.sheet : f.file) + " row " + std::to_string(f.row) +
                             ", " + f.column + " (" + workbook::severity_name(f.severity) + ", " +
                             f.kind + "): " + f.message) +
               "\n";
    if (findings.empty()) return "No findings: the two-sex analysis takes every row as it reads.\n";
    const auto counts = workbook::count_findings(findings);
    return out + plural(counts.warning, "warning") + ", " + plural(counts.note, "note") + ".\n";
}

}  // namespace

int cmd_check(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {}, {"json", "strict"}, 0);
    const auto loaded = load_workbook_input(args.files);
    if (!loaded) return 1;
    const auto findings = actions::run_check(*loaded);
    if (args.has("json"))
        std::cout << json_text(check_json(findings)) << "\n";
    else
        std::cout << check_text(findings);
    return args.has("strict") && workbook::count_findings(findings).warning > 0 ? kExitWarnings : 0;
}

}  // namespace cli
