#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "core/lifetable.h"
#include "stats/summary.h"

namespace workbook {

// "results.xlsx": "summary" (external column names), one "series_<label>" sheet per
// treatment and, when bootstrap tables are given, "means_se" and "formatted_table".
// Creates the folder of `file` with its parents and replaces an existing file. The workbook
// is closed on every path, so a failure midway leaves a valid file with the sheets written
// before it. Throws lifetable_core::Error.
void write_results_workbook(const std::filesystem::path& file,
                            const std::vector<lifetable_core::SummaryRow>& summary,
                            const lifetable_core::SeriesMap& series_map,
                            const std::optional<stats_bootstrap::BootTables>& boot_tables);

// The full export's "results.xlsx": the "summary" sheet alone.
void write_summary_workbook(const std::filesystem::path& file,
                            const std::vector<lifetable_core::SummaryRow>& summary);

}  // namespace workbook
