// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "actions/records.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "core/error.h"
#include "workbook/cell_parse.h"

namespace cli {

// Turns the given records files into one .xlsx workbook at the path that comes last on the command
// line. The output path is checked before the records are read, and the workbook is written only
// after all of them have loaded. A wrong extension leaves as a UsageError, while the later steps
// print their own message and return 1.
int cmd_convert(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {}, {}, 1);
    const std::filesystem::path out = args.positional.back();
    // The name is lowercased first, so "Out.XLSX" passes too.
    if (!workbook::lower_text(out.filename().string()).ends_with(".xlsx"))
        throw UsageError{"the output must be an .xlsx file, not '" + out.string() + "'"};
    const auto files = actions::input_files(args.files);
    try {
        actions::check_output_not_input(files, out);
    } catch (const lifetable_core::Error& e) {
        print_failure("Convert error: ", e, "checking the output");
        return 1;
    }
    workbook::RecordsOrigin origin;
    try {
        origin = workbook::read_records(files);
    } catch (const std::exception& e) {
        print_failure("Load error: ", e, "loading the records");
        return 1;
    }
    try {
        actions::save_records_workbook(origin, files, out);
    } catch (const std::exception& e) {
        print_failure("Convert error: ", e, "writing the workbook");
        return 1;
    }
    std::cout << actions::converted_message(origin, out) << "\n";
    return 0;
}

}  // namespace cli
