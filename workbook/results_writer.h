// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "core/lifetable.h"
#include "stats/summary.h"

namespace workbook {

// "results.xlsx": "summary" (external column names), one "series_<label>" sheet per
// treatment and, when bootstrap tables are given, "means_se" and "formatted_table".
// Creates the folder of `file` with its parents and replaces an existing file once complete;
// a failure midway leaves any earlier file of the name as it was. Throws lifetable_core::Error.
void write_results_workbook(const std::filesystem::path& file,
                            const std::vector<lifetable_core::SummaryRow>& summary,
                            const lifetable_core::SeriesMap& series_map,
                            const std::optional<stats_bootstrap::BootTables>& boot_tables);

// The full export's "results.xlsx": the "summary" sheet alone, with a fixed creation time so
// that the export's archive is the same bytes for the same data.
void write_summary_workbook(const std::filesystem::path& file,
                            const std::vector<lifetable_core::SummaryRow>& summary);

}  // namespace workbook
