// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/records.h"

#include <system_error>

#include "core/error.h"

namespace actions {

namespace fs = std::filesystem;

// Turns paths into loader inputs and writes loaded records out as a long workbook. Saving goes
// through check_output_not_input, which compares the output with each input by same_file, so an
// input is refused as the target before the writer is called.
workbook::LoadResult load(const std::vector<workbook::InputFile>& files) {
    return workbook::load_inputs(files);
}

std::vector<workbook::InputFile> input_files(const std::vector<std::string>& paths) {
    std::vector<workbook::InputFile> files;
    for (const auto& p : paths) files.push_back({p, p});
    return files;
}

// equivalent can only match files that exist, while an output often does not yet. The fallback
// compares resolved paths, so /d/x/../out.xlsx equals /d/out.xlsx when x is a plain directory. A
// path that cannot be resolved counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

void check_output_not_input(const std::vector<workbook::InputFile>& files, const fs::path& out) {
    for (const auto& f : files)
        if (same_file(f.path, out))
            throw lifetable_core::Error("the output " + out.string() +
                                        " is one of the input files.");
}

void save_records_workbook(const workbook::RecordsOrigin& origin,
                           const std::vector<workbook::InputFile>& files, const fs::path& out) {
    // Has to come before the write, which would otherwise replace the input.
    check_output_not_input(files, out);
    workbook::write_long_workbook(out, origin);
}

std::string converted_message(const workbook::RecordsOrigin& origin, const fs::path& out) {
    const auto n = origin.files.size();
    return "Converted " + std::to_string(n) + (n == 1 ? " file" : " files") + " into " +
           out.string() + ": " + std::to_string(origin.individuals.rows.size()) + " individuals, " +
           std::to_string(origin.eggs.rows.size()) + " egg rows, " +
           std::to_string(origin.stages.rows.size()) + " stage rows.";
}

}  // namespace actions
