// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stats_table.h"

#include "core/number_format.h"

namespace app {
namespace {

// Turns the bootstrap results into the cell tables of the Statistics tab, in which values keep
// their types and become text only through stats_cell_text.
struct CellText {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(double v) const { return lifetable_core::format_shortest(v); }
};

}  // namespace

std::string stats_cell_text(const StatsCell& cell) {
    // The variant holds exactly the three types CellText takes, so a count never passes through
    // the double overload.
    return std::visit(CellText{}, cell);
}

StatsTable pairs_view(const stats_bootstrap::PairwiseTable& pairs) {
    StatsTable out{
        {"param", "A", "B", "diff", "ci_low", "ci_high", "p_bootstrap", "n_boot"}, {}, 3};
    // With no pairs the table keeps its headers and has no rows.
    for (const auto& r : pairs)
        out.rows.push_back(
            {r.param, r.A, r.B, r.diff, r.ci_low, r.ci_high, r.p_bootstrap, r.n_boot});
    return out;
}

StatsTable letters_view(const stats_bootstrap::LetterTable& letters) {
    StatsTable out{{"Treatment", "Letters"}, {}, 2};
    for (const auto& r : letters) out.rows.push_back({r.Tratamento, r.Letras});
    return out;
}

StatsTable formatted_view(const stats_bootstrap::FormattedTable& formatted) {
    StatsTable out{stats_bootstrap::formatted_columns(), {}, 1};
    // Each text of a row becomes a string cell, numbers included, so only label_columns tells how
    // to align them.
    for (const auto& texts : formatted) out.rows.emplace_back(texts.begin(), texts.end());
    return out;
}

}  // namespace app
