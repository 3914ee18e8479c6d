// SPDX-License-Identifier: GPL-3.0-or-later
// Projection samples and bands over the two-sex bootstrap on the generator's experiments (one
// pooled pre-adult stage). Arguments: treatments, individuals per treatment, iterations, days,
// threads (0 = all cores). "peak_MiB" is the process's peak resident memory after the run: the
// bands keep only the values a percentile can still need, far below the cap of 2^26 values.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_projection.h"
#include "stats/projection_bootstrap.h"
#include "tools/example_data.h"

namespace {

using lifetable_core::TwoSexCohort;

const std::vector<TwoSexCohort>& cohorts(int treatments, int individuals) {
    static std::map<std::pair<int, int>, std::vector<TwoSexCohort>> made;
    const auto key = std::make_pair(treatments, individuals);
    auto it = made.find(key);
    if (it == made.end()) {
        const auto [ind, eggs] = example_data::make_experiment({treatments, individuals, 2024});
        it = made.emplace(key, lifetable_core::build_twosex_cohorts(ind, eggs).cohorts).first;
    }
    return it->second;
}

// Every treatment from 10 eggs, to its own last day.
stats_bootstrap::ProjectionRequest request_for(const std::vector<TwoSexCohort>& c,
                                               std::int64_t days) {
    stats_bootstrap::ProjectionRequest r;
    r.days = days;
    for (std::size_t t = 0; t < c.size(); ++t) {
        std::vector<std::string> names;
        for (const auto& s : c[t].stages) names.push_back(s.name);
        const auto table = lifetable_core::projection_table(c[t]);
        r.projected.push_back(t);
        r.last_day.push_back(
            lifetable_core::project(table, lifetable_core::egg_start(table, 10), days, names)
                .last_day);
    }
    return r;
}

void BM_ProjectionBootstrap(benchmark::State& state) {
    const auto& c = cohorts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto request = request_for(c, state.range(3));
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = state.range(2);
    o.random_state = 2024;
    o.threads = static_cast<unsigned>(state.range(4));
    o.progress = [](std::int64_t done, std::int64_t) { benchmark::DoNotOptimize(done); };
    o.cancel = [] { return false; };
    std::int64_t used = 0;
    for (auto _ : state) {
        const auto out = stats_bootstrap::projection_bootstrap(c, request, o);
        used = out.treatments[0].bands_n_used;
        benchmark::DoNotOptimize(out);
    }
    state.counters["it/s"] =
        benchmark::Counter(static_cast<double>(o.n_boot) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bands_used"] = static_cast<double>(used);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_ProjectionBootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "days", "threads"})
    ->Apply([](auto* b) {
        for (int threads : {1, 2, 4, 8, 0}) b->Args({5, 100, 10000, 60, threads});
    }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// The run of the target, and ten years of days, where the cap holds the bands to the
// first replicates: measured once per invocation.
BENCHMARK(BM_ProjectionBootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "days", "threads"})
    ->Args({5, 100, 100000, 60, 0})
    ->Args({5, 100, 5000, 3650, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
