// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both front ends do, free of any toolkit: load a workbook, analyse it, run the bootstrap
// and build its report, write the exports (results workbook, formatted table, a single chart,
// the template; the full export and its archive are in actions/full_export.h and
// actions/archive.h). The window and the command line read their inputs, call one of these
// and show what it returns; each adds only its chooser or options and its message.
// This unit may use plots/, workbook/, stats/ and core/; nothing below it uses it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/progress.h"
#include "core/lifetable.h"
#include "core/table.h"
#include "plots/charts.h"
#include "stats/bootstrap.h"
#include "stats/compare.h"
#include "stats/summary.h"
#include "workbook/loader.h"

namespace actions {

namespace fs = std::filesystem;
using lifetable_core::Analysis;
using lifetable_core::SummaryRow;
using lifetable_core::Table;
using stats_bootstrap::BootMap;

// ---- Load and analyse ----

// The workbook as "Open filled workbook..." reads it; a failure is in the result's `error`.
workbook::LoadResult load(const fs::path& file);

// The life tables of every treatment. Throws lifetable_core::Error.
Analysis analyse(const Table& df_ind, const Table& df_eggs);

// ---- Bootstrap ----

// The iteration count as typed (stats/bootstrap.h): a whole decimal number, optional sign and
// blanks around; a value beyond the count's range saturates. Nothing for any other text.
using stats_bootstrap::parse_iterations;

// A seed field as typed: no seed for an empty text or "None"; otherwise
// stats_bootstrap::parse_seed (no seed for a text that is not a whole number; throws
// lifetable_core::Error for a negative one or one above 2^64-1).
std::optional<std::uint64_t> parse_seed_field(const std::string& text);

struct BootSettings {
    std::int64_t n_boot = 1000;
    std::optional<std::uint64_t> seed;  // absent: fresh entropy
    unsigned threads = 0;               // 0: every core; the result never depends on it
};

// The replicates of every treatment. Progress reports iterations done of n_boot on the calling
// thread; a cancel returns the iterations completed so far as a normal result.
// Throws lifetable_core::Error with the user's message on bad input.
BootMap run_bootstrap(const Table& df_ind, const Table& df_eggs, const BootSettings& settings,
                      const Progress& progress = {});

// Iterations held by a result (those completed when a run was cancelled).
std::size_t completed_iterations(const BootMap& boot_map);

// One parameter compared across treatments: every pair, then the letter groups of the
// treatments in ascending order of their means (no letters when there are no pairs).
struct ParamComparison {
    std::string param;
    stats_bootstrap::PairwiseTable pairs;
    stats_bootstrap::LetterTable letters;
};

// The statistics report: the comparisons of `params` in the order given, then the means ± SE
// with letters and the formatted table (absent when the result holds no treatment).
struct BootReport {
    std::vector<ParamComparison> comparisons;
    std::optional<stats_bootstrap::BootTables> tables;
};

ParamComparison compare_param(const BootMap& boot_map, const std::string& param, double alpha);
// The comparisons of `params` and the means ± SE tables, made on up to `threads` threads
// (0: every core); the report never depends on it.
BootReport boot_report(const BootMap& boot_map, const std::vector<std::string>& params,
                       double alpha, unsigned threads = 0);
// Every bootstrap parameter's internal name, in order (R0, T, rm, lambda, DT).
std::vector<std::string> boot_param_names();

// ---- Exports ----

// The means ± SE tables of a result, when there is one with treatments.
std::optional<stats_bootstrap::BootTables> boot_tables(const std::optional<BootMap>& boot_map,
                                                       double alpha);

// "<folder>/results.xlsx" with the summary, the curves and, when given, the bootstrap sheets.
// Returns the file. Throws lifetable_core::Error.
fs::path export_results(const fs::path& folder, const std::vector<SummaryRow>& summary,
                        const lifetable_core::SeriesMap& series_map,
                        const std::optional<stats_bootstrap::BootTables>& tables);

// "<folder>/final_table_formatted.xlsx" from a formatted means ± SE table. Returns the file.
fs::path export_formatted_table(const fs::path& folder,
                                const stats_bootstrap::FormattedTable& table);

// One chart as the Charts tab describes it.
struct ChartRequest {
    std::string metric = "lx";  // "lx", "mx" or "ex"
    bool overlay = true;
    int dpi = 600;
    std::string format = "png";           // "png", "jpg" or "eps"
    std::vector<std::string> treatments;  // empty: every treatment
    plot_utils::FigSize size;
};

// The figure of the request, with the window's chart texts.
plot_utils::FigurePtr build_chart(const lifetable_core::SeriesMap& series_map,
                                  const ChartRequest& request);

// Writes `fig` into `folder` (created with its parents) under the request's file name
// ("chart_lx_overlay_600dpi.png"). Returns the file. A figure that cannot be drawn is
// refused before anything is created.
fs::path save_chart(const plot_utils::Figure& fig, const fs::path& folder,
                    const ChartRequest& request);

// Copies the blank input workbook `template_file` into `folder`. Returns the copy.
fs::path save_template(const fs::path& template_file, const fs::path& folder);

}  // namespace actions
