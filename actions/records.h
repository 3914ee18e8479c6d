// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening one or several input files (a long workbook, or records files of one row per
// individual) and writing the long workbook records files describe, as the window's "Open
// records files..." and "Save as Vantora workbook..." and the command line do them.
#include <filesystem>
#include <string>
#include <vector>

#include "workbook/loader.h"
#include "workbook/records.h"

namespace actions {

// The inputs as the command line or the window names them: one long workbook, or one or more
// records files read in the order given. A failure is in the result's `error`.
workbook::LoadResult load(const std::vector<workbook::InputFile>& files);

// Inputs named by the paths as given.
std::vector<workbook::InputFile> input_files(const std::vector<std::string>& paths);

// Whether two paths name one file (the same file reached by two paths included).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Refuses an output that is one of the inputs, so that a records workbook is never replaced
// by its conversion: throws lifetable_core::Error "the output <out> is one of the input files.".
void check_output_not_input(const std::vector<workbook::InputFile>& files,
                            const std::filesystem::path& out);

// Writes the long workbook of loaded records files to `out` (after check_output_not_input),
// atomically. Throws lifetable_core::Error.
void save_records_workbook(const workbook::RecordsOrigin& origin,
                           const std::vector<workbook::InputFile>& files,
                           const std::filesystem::path& out);

// "Converted N file(s) into <out>: I individuals, E egg rows, S stage rows."
std::string converted_message(const workbook::RecordsOrigin& origin,
                              const std::filesystem::path& out);

}  // namespace actions
