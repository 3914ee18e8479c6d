// SPDX-License-Identifier: GPL-3.0-or-later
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

// A cell that holds a number or text keeps that type in the JSON; a cell that holds neither
// becomes null. std::get_if gives a null pointer for a type the variant does not hold, so the
// tests can simply follow each other.
ordered_json value_json(const lifetable_core::CellValue& value) {
    if (const double* d = std::get_if<double>(&value)) return json_number(*d);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return nullptr;
}

ordered_json finding_json(const Finding& f) {
    ordered_json row{{"severity", workbook::severity_name(f.severity)}, {"kind", f.kind}};
    // A finding of records files names its file; a text file has no sheet.
    if (!f.file.empty()) row["file"] = f.file;
    // The sheet is null only for a finding that names a file and has no sheet. A finding without a
    // file keeps its sheet as text, even when that text is empty.
    row["sheet"] = f.file.empty() || !f.sheet.empty() ? ordered_json(f.sheet) : nullptr;
    row["row"] = f.row;
    row["column"] = f.column;
    row["value"] = value_json(f.value);
    row["message"] = f.message;
    return row;
}

// The document {"findings": [...], "counts": {...}} as json_text prints it, written finding
// by finding: millions of findings never stand as one document in memory.
void write_check_json(std::ostream& out, const std::vector<Finding>& findings) {
    // With no findings the list is closed right here. Otherwise the last pass of the loop writes
    // the closing bracket.
    out << "{\n  \"findings\": " << (findings.empty() ? "[]" : "[\n");
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const std::string row = json_text(finding_json(findings[i]));
        out << "    ";
        // Each row is printed as a document of its own, so four spaces are added after each line
        // break to nest it. JSON escapes line breaks inside strings, so the ones found here are
        // layout only.
        for (const char c : row) {
            out << c;
            if (c == '\n') out << "    ";
        }
        out << (i + 1 < findings.size() ? ",\n" : "\n  ]");
    }
    const auto counts = workbook::count_findings(findings);
    const ordered_json tally{{"warning", counts.warning}, {"note", counts.note}};
    std::string counted = json_text(tally);
    // Each line break grows to three characters, and the search goes on after them. A break at
    // position 1 fills 1 to 3 and the next search starts at 4; starting again at 1 would find the
    // same break forever.
    for (std::size_t at = counted.find('\n'); at != std::string::npos;
         at = counted.find('\n', at + 3))
        counted.replace(at, 1, "\n  ");
    out << ",\n  \"counts\": " << counted << "\n}\n";
}

// Only 1 takes the singular: 0 gives "0 warnings", 1 gives "1 warning".
std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// A line opens with the file name when the finding has one, otherwise with the sheet name.
void write_check_text(std::ostream& out, const std::vector<Finding>& findings) {
    for (const auto& f : findings)
        out << terminal_text((f.file.empty() ? f.sheet : f.file) + " row " + std::to_string(f.row) +
                             ", " + f.column + " (" + workbook::severity_name(f.severity) + ", " +
                             f.kind + "): " + f.message)
            << "\n";
    if (findings.empty()) {
        out << "No findings: the two-sex analysis takes every row as it reads.\n";
        return;
    }
    const auto counts = workbook::count_findings(findings);
    out << plural(counts.warning, "warning") << ", " << plural(counts.note, "note") << ".\n";
}

}  // namespace

int cmd_check(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {}, {"json", "strict"}, 0);
    const auto loaded = load_workbook_input(args.files);
    if (!loaded) return 1;
    const auto findings = actions::run_check(*loaded);
    if (args.has("json"))
        write_check_json(std::cout, findings);
    else
        write_check_text(std::cout, findings);
    // The status 3 needs both --strict and at least one warning; notes alone still return 0. The
    // report is already written by then, so a strict run prints the same findings.
    return args.has("strict") && workbook::count_findings(findings).warning > 0 ? kExitWarnings : 0;
}

}  // namespace cli
