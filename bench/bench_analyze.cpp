// SPDX-License-Identifier: GPL-3.0-or-later
// The life-table analysis of a large experiment: 10 treatments x 1,000 individuals with
// daily egg counts (about 150,000 egg rows).
#include <benchmark/benchmark.h>

#include "core/lifetable.h"
#include "tools/example_data.h"

namespace {

void BM_AnalyzeByTreatment(benchmark::State& state) {
    const auto [ind, eggs] = example_data::make_experiment(
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 11});
    for (auto _ : state) {
        auto analysis = lifetable_core::analyze_by_treatment(ind, eggs);
        benchmark::DoNotOptimize(analysis);
    }
    state.counters["egg_rows"] = static_cast<double>(eggs.rows.size());
}
BENCHMARK(BM_AnalyzeByTreatment)->Args({5, 100})->Args({10, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
