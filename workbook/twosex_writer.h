// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "stats/projection_run.h"
#include "stats/twosex_bootstrap.h"

namespace workbook {

// One finding of the data check, as the workbook lists it.
struct CheckRow {
    std::string severity;  // "warning" or "note"
    std::string kind;      // "egg_female_unknown", ...
    std::string sheet;
    int row = 0;  // spreadsheet row, 1-based
    std::string column;
    std::string value;  // the cell as read
    std::string message;
};

// How the results were made, for the "run" sheet and the report.
struct TwoSexRunInfo {
    std::int64_t n_boot = 0;       // iterations asked for
    std::int64_t n_completed = 0;  // iterations done
    std::optional<std::uint64_t> seed;
    double alpha = 0.05;
    std::string input_name;    // the workbook's file name
    std::string input_sha256;  // of its bytes, lower-case hexadecimal
    std::string version;       // of Vantora
    std::string date;          // of the export, YYYY-MM-DD (UTC)
    // What became of the consumption sheet ("120 rows counted, 3 left out"); empty without one.
    std::string consumption_sheet;
};

inline constexpr const char* kTwoSexMethod = "age-stage, two-sex life table";

// Everything a two-sex analysis hands its writers; the vectors follow the cohorts.
struct TwoSexResults {
    const std::vector<lifetable_core::TwoSexCohort>& cohorts;
    const std::vector<lifetable_core::TwoSexEstimate>& estimates;
    const std::vector<lifetable_core::TwoSexCurves>& curves;
    const stats_bootstrap::TwoSexComparison& comparison;
    const std::vector<CheckRow>& findings;
    const TwoSexRunInfo& run;
    // The population projection of the analysis; none: no projection sheets.
    const stats_bootstrap::ProjectionRun* projection = nullptr;
};

// "twosex_results.xlsx": "parameters" (the paper table: a row per parameter, a column per
// treatment, estimate ± SE and letters), "parameters_raw" (estimate, mean, SE, interval and
// valid replicates per treatment and parameter), "pairwise" (the mean of the paired differences
// B − A, its interval, p as a number shown as the report prints it, and that text), one
// "life_table_<label>" and one "age_stage_<label>" sheet per treatment (a cell right of the
// table names the treatment in full), with a projection "projection" (a row per projected
// treatment: its rates, stable stage distribution, samples and bands) and one
// "projection_<label>" (day by day) and one "stable_<label>" sheet per projected treatment,
// "data_check" ("No findings." when clean) and "run" (the seed a number while a spreadsheet
// holds it exactly). Undefined numbers are empty cells.
// Creates the folder with its parents, replaces an existing file. Throws lifetable_core::Error.
void write_twosex_results(const std::filesystem::path& file, const TwoSexResults& results);

// Throws lifetable_core::Error, before anything is built or written, when a sheet of the
// results would need more rows or columns than a workbook sheet holds.
void check_twosex_results(const TwoSexResults& results);

// The same for the pairwise sheet of a bootstrap of these cohorts, before the bootstrap runs:
// a pair of treatments compared on every parameter both have, which for a thousand treatments
// is millions of rows that no sheet holds.
void check_twosex_pairwise_rows(const std::vector<lifetable_core::TwoSexCohort>& cohorts);

}  // namespace workbook
