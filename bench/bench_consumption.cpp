// SPDX-License-Identifier: GPL-3.0-or-later
// The two-sex bootstrap with and without the consumption rates, on the generator's experiments
// (no stages sheet; prey counts on every feeding day): the rates should cost little beside
// the two-sex parameters. Arguments: treatments, individuals per treatment, iterations,
// threads (0 = all cores), consumption (0 = the same workbook without its consumption sheet,
// 1 = whole prey counts, 2 = the same amounts in fractions, as masses are, summed in draw
// order).
#include <benchmark/benchmark.h>

#include <map>
#include <tuple>

#include "core/twosex_cohort.h"
#include "stats/twosex_bootstrap.h"
#include "tools/example_data.h"

namespace {

using lifetable_core::TwoSexCohort;

const std::vector<TwoSexCohort>& cohorts(int treatments, int individuals, int consumption) {
    static std::map<std::tuple<int, int, int>, std::vector<TwoSexCohort>> made;
    const auto key = std::make_tuple(treatments, individuals, consumption);
    auto it = made.find(key);
    if (it == made.end()) {
        const auto [ind, eggs] = example_data::make_experiment({treatments, individuals, 2024});
        auto eaten = example_data::make_consumption(ind, nullptr, 2025);
        if (consumption == 2)
            for (auto& row : eaten.rows) row[3] = std::get<double>(row[3]) * 0.37;
        it = made.emplace(key, lifetable_core::build_twosex_cohorts(
                                   ind, eggs, nullptr, consumption > 0 ? &eaten : nullptr)
                                   .cohorts)
                 .first;
    }
    return it->second;
}

void BM_TwoSexBootstrapConsumption(benchmark::State& state) {
    const auto& c = cohorts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                            static_cast<int>(state.range(4)));
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = state.range(2);
    o.random_state = 2024;
    o.threads = static_cast<unsigned>(state.range(3));
    o.progress = [](std::int64_t done, std::int64_t) { benchmark::DoNotOptimize(done); };
    o.cancel = [] { return false; };
    for (auto _ : state) benchmark::DoNotOptimize(stats_bootstrap::twosex_bootstrap(c, o));
    state.counters["it/s"] =
        benchmark::Counter(static_cast<double>(o.n_boot) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Alternating, so that a busy machine slows both alike.
BENCHMARK(BM_TwoSexBootstrapConsumption)
    ->ArgNames({"trt", "ind", "n_boot", "threads", "consumption"})
    ->Apply([](auto* b) {
        for (int round = 0; round < 3; ++round)
            for (int with : {0, 1}) b->Args({5, 100, 100000, 1, with});
        for (int with : {0, 1}) b->Args({5, 100, 100000, 0, with});
        for (int with : {0, 2}) b->Args({5, 100, 100000, 1, with});
    }) -> Iterations(1) -> Unit(benchmark::kMillisecond) -> UseRealTime();

}  // namespace

BENCHMARK_MAIN();
