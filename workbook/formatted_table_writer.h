// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>

#include "stats/summary.h"

namespace workbook {

// "final_table_formatted.xlsx": sheet "table" with the styled means ± SE table.
// Creates the folder with its parents, replaces an existing file. Throws lifetable_core::Error.
void write_formatted_table(const std::filesystem::path& file,
                           const stats_bootstrap::FormattedTable& table);

}  // namespace workbook
