// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the three tables of the Statistics tab show: a table of typed cells whose text form
// is fixed here, so that 0.0, 1e-05 and 1000 read the same wherever they appear.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "stats/compare.h"
#include "stats/summary.h"

namespace app {

// Text as is; a count in decimal digits; a double in its shortest round-trip form.
using StatsCell = std::variant<std::string, std::int64_t, double>;

struct StatsTable {
    std::vector<std::string> columns;
    std::vector<std::vector<StatsCell>> rows;
    // The leading columns that name things (treatments, letters); the rest hold numbers, also
    // when they come as text ("12.3 ± 0.457 a"), and are aligned right.
    int label_columns = 0;
};

std::string stats_cell_text(const StatsCell& cell);

// Headed by the field names: param, A, B, diff, ci_low, ci_high, p_bootstrap, n_boot.
StatsTable pairs_view(const stats_bootstrap::PairwiseTable& pairs);
// Headed "Treatment", "Letters", rows in the order given.
StatsTable letters_view(const stats_bootstrap::LetterTable& letters);
// Headed by the formatted table's own column names.
StatsTable formatted_view(const stats_bootstrap::FormattedTable& formatted);

}  // namespace app
