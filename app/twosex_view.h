#pragma once
// What the Two-sex tab shows of a finished two-sex analysis, as plain text tables: the
// parameter table as a paper prints it, the pairs of one parameter, and the tab-separated form
// a word processor pastes as a table.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_table.h"
#include "stats/twosex_bootstrap.h"
#include "workbook/twosex_writer.h"

namespace app {

// One two-sex analysis as the tab ran it: the cohorts, their estimates and curves, and the
// bootstrap's summaries, pairs and letters (estimates only when no iteration completed).
struct TwoSexRun {
    // The workbook the run read and its data check, for the export.
    std::filesystem::path workbook_file;
    std::vector<workbook::CheckRow> findings;
    std::vector<lifetable_core::TwoSexCohort> cohorts;
    std::vector<lifetable_core::TwoSexEstimate> estimates;
    std::vector<lifetable_core::TwoSexCurves> curves;
    stats_bootstrap::TwoSexComparison comparison;
    std::int64_t n_boot = 0;
    std::int64_t n_completed = 0;
    std::optional<std::uint64_t> seed;
    // The field was empty: the seed was drawn at random, and shown so the run can be repeated.
    bool seed_drawn = false;
    double alpha = 0.05;
};

struct TextTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// The rows of the run's paper table: the named pre-adult stages of every treatment, in order
// of first appearance, then the fixed rows.
std::vector<lifetable_core::PaperRow> paper_rows(const TwoSexRun& run);

// Headed "Parameter", then a column per treatment, "Control (n = 40)"; a row per paper row,
// each cell "estimate ± SE letters" with the row's decimals, "—" where undefined.
TextTable paper_table(const TwoSexRun& run);

// The pairs of one parameter: A, B, the mean difference B − A, its 95 % interval and the
// bootstrap p. Differences keep the parameter's decimals; p has four.
TextTable pairwise_table(const TwoSexRun& run, const lifetable_core::PaperRow& row);

// Headers then rows, cells joined by tabs, each line ended by a newline.
std::string tab_separated(const TextTable& table);

// The run in one line: iterations done of those asked, the seed and α.
std::string run_summary(const TwoSexRun& run);

}  // namespace app
