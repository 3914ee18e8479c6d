// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the result workbooks of a large experiment: 10 treatments x 1,000 individuals,
// every curve (about 60 days per treatment) and the bootstrap tables.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/lifetable.h"
#include "stats/bootstrap.h"
#include "stats/summary.h"
#include "tools/example_data.h"
#include "workbook/formatted_table_writer.h"
#include "workbook/results_writer.h"

namespace {

// Times the writing of two workbooks, the full results and the formatted table, from one set of
// results held in memory. The analysis and the bootstrap tables are made on the first call to
// results and shared by both benchmarks, which fetch them before their loops, so only the writing
// is measured.
struct Results {
    lifetable_core::Analysis analysis;
    std::optional<stats_bootstrap::BootTables> tables;
};

const Results& results() {
    static const Results r = [] {
        const auto [ind, eggs] = example_data::make_experiment({10, 1000, 11});
        stats_bootstrap::BootstrapOptions options;
        // Few resamples keep the setup short; the bootstrap itself isn't what is timed here.
        options.n_boot = 50;
        options.random_state = 1;
        const auto cache = stats_bootstrap::bootstrap_params(ind, eggs, options);
        return Results{lifetable_core::analyze_by_treatment(ind, eggs),
                       stats_bootstrap::build_means_se_tables(cache, 0.05)};
    }();
    return r;
}

// Each iteration writes to the same path under this folder, so from the second one on the target
// file already has a predecessor.
const std::filesystem::path kFolder =
    std::filesystem::temp_directory_path() / "vantora_bench_writers";

void BM_WriteResultsWorkbook(benchmark::State& state) {
    const Results& r = results();
    for (auto _ : state)
        workbook::write_results_workbook(kFolder / "results.xlsx", r.analysis.summary,
                                         r.analysis.series_map, r.tables);
}
BENCHMARK(BM_WriteResultsWorkbook)->Unit(benchmark::kMillisecond);

void BM_WriteFormattedTable(benchmark::State& state) {
    const Results& r = results();
    for (auto _ : state)
        workbook::write_formatted_table(kFolder / "final_table_formatted.xlsx",
                                        r.tables->formatted);
}
BENCHMARK(BM_WriteFormattedTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
