// SPDX-License-Identifier: GPL-3.0-or-later
// The full export (figures at 300 and 600 dpi in PNG, JPEG and EPS, the summary workbook, the
// PDF report and the archive) of 2 and of 5 treatments, on one thread and on every core.
// Arguments: treatments, threads (0 = every core). Peak RSS is the process's high-water mark
// so far; run one case per process (--benchmark_filter) for a clean figure, or time the CLI
// with /usr/bin/time -v.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "actions/full_export.h"
#include "actions/twosex.h"
#include "actions/twosex_export.h"
#include "core/lifetable.h"
#include "plots/chart_texts.h"
#include "plots/charts.h"
#include "tools/example_data.h"

namespace {

namespace fs = std::filesystem;

void BM_FullExport(benchmark::State& state) {
    const int treatments = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const auto [ind, eggs] = example_data::make_experiment({treatments, 60, 7});
    const auto analysis = lifetable_core::analyze_by_treatment(ind, eggs);
    const fs::path folder = fs::temp_directory_path() / "vantora_bench_export_all";
    for (auto _ : state) {
        fs::remove_all(folder);
        auto message = actions::run_full_export(folder, analysis.summary, analysis.series_map,
                                                &plot_utils::window_chart_labels(), {}, threads);
        benchmark::DoNotOptimize(message);
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) bytes += e.file_size();
    fs::remove_all(folder);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["files"] = static_cast<double>(18 * (treatments + 1) + 3);
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["threads"] =
        threads != 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_FullExport)
    ->ArgNames({"treatments", "threads"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The two-sex export (results workbook, every two-sex figure as PNG and PDF at 300 dpi, the
// report) of a run of 200 iterations. Arguments: treatments, threads (0 = every core).
void BM_TwoSexExport(benchmark::State& state) {
    const int treatments = static_cast<int>(state.range(0));
    const auto [ind, eggs] = example_data::make_experiment({treatments, 60, 7});
    const fs::path folder = fs::temp_directory_path() / "vantora_bench_twosex_export";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path workbook_file = folder / "input.xlsx";
    example_data::write_input_workbook(workbook_file, ind, eggs);
    actions::TwoSexSettings settings;
    settings.n_boot = 200;
    settings.seed = 7;
    settings.curves = true;
    const auto run = actions::run_twosex(ind, eggs, nullptr, settings);
    const auto inputs = actions::twosex_export_inputs(workbook_file, run, {});
    actions::TwoSexExportSettings export_settings;
    export_settings.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        fs::remove_all(folder / "out");
        benchmark::DoNotOptimize(
            actions::run_twosex_export(folder / "out", inputs, export_settings, {}));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_TwoSexExport)
    ->ArgNames({"treatments", "threads"})
    ->Args({5, 1})
    ->Args({5, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What the full export tries before its first file: every figure of the set laid out and
// measured at both resolutions in every format, on one thread. The export pays this once
// per figure on top of drawing and encoding it.
void BM_FigureCheck(benchmark::State& state) {
    const int treatments = static_cast<int>(state.range(0));
    const auto [ind, eggs] = example_data::make_experiment({treatments, 60, 7});
    const auto analysis = lifetable_core::analyze_by_treatment(ind, eggs);
    const auto& labels = plot_utils::window_chart_labels();
    std::vector<plot_utils::SeriesMap> sets{analysis.series_map};
    for (const auto& entry : analysis.series_map) sets.push_back({entry});
    for (auto _ : state) {
        for (const auto& set : sets)
            for (const char* metric : {"lx", "mx", "ex"}) {
                const auto fig = plot_utils::fig_metric(metric, set, {}, true, &labels, {});
                for (int dpi : {300, 600})
                    plot_utils::check_figure_formats(*fig, dpi, {"png", "jpg", "eps"});
            }
    }
    state.counters["figures"] = static_cast<double>(3 * sets.size());
}
BENCHMARK(BM_FigureCheck)
    ->ArgNames({"treatments"})
    ->Arg(5)
    ->Arg(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
