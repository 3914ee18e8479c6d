// SPDX-License-Identifier: GPL-3.0-or-later
// Bootstrap runs on realistic in-memory cohorts: about half the individuals are females that
// lay eggs on every adult day. Arguments: treatments, individuals per treatment, iterations,
// threads (0 = all cores).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "actions/actions.h"
#include "core/lifetable.h"
#include "stats/bootstrap.h"
#include "stats/detail/draw_stream.h"
#include "stats/detail/resample_plan.h"

namespace {

using lifetable_core::CellValue;
using lifetable_core::Table;

struct Cohort {
    Table individuals;
    Table eggs;
};

// Eggs of one day: a small Poisson-like count between 0 and 15.
double daily_eggs(std::mt19937_64& rng, double mean) {
    std::poisson_distribution<int> eggs(mean);
    return static_cast<double>(std::min(15, eggs(rng)));
}

Cohort make_cohort(int treatments, int per_treatment) {
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> immature(12, 20), adult(5, 30), coin(0, 1);
    Cohort c{{lifetable_core::individuals_columns(), {}}, {lifetable_core::eggs_columns(), {}}};
    for (int t = 0; t < treatments; ++t) {
        const CellValue label{"T" + std::to_string(t + 1)};
        const double fecundity = 3.0 + t * 0.7;
        for (int i = 0; i < per_treatment; ++i) {
            const bool female = coin(rng) == 1;
            const int days = adult(rng);
            c.individuals.rows.push_back(
                {label, CellValue{double(i + 1)}, CellValue{std::string(female ? "F" : "M")},
                 CellValue{double(immature(rng))}, CellValue{double(days)}});
            if (!female) continue;
            for (int d = 1; d <= days; ++d)
                c.eggs.rows.push_back({label, CellValue{double(i + 1)}, CellValue{double(d)},
                                       CellValue{daily_eggs(rng, fecundity)}});
        }
    }
    return c;
}

const Cohort& cohort(int treatments, int per_treatment) {
    static std::map<std::pair<int, int>, Cohort> made;
    auto key = std::make_pair(treatments, per_treatment);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, make_cohort(treatments, per_treatment)).first;
    return it->second;
}

stats_bootstrap::BootstrapOptions options(const benchmark::State& state) {
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = state.range(2);
    o.random_state = 2024;
    o.threads = static_cast<unsigned>(state.range(3));
    return o;
}

void run(benchmark::State& state, const stats_bootstrap::BootstrapOptions& o) {
    const Cohort& c = cohort(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(stats_bootstrap::bootstrap_params(c.individuals, c.eggs, o));
    state.counters["egg_rows"] = static_cast<double>(c.eggs.rows.size());
    state.counters["it/s"] =
        benchmark::Counter(static_cast<double>(o.n_boot) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_Bootstrap(benchmark::State& state) {
    run(state, options(state));
}

// As the window and the command line run it: a progress report every hundredth of the run,
// which waits for the work drawn so far, and a cancel poll per iteration.
void BM_BootstrapWithProgress(benchmark::State& state) {
    stats_bootstrap::BootstrapOptions o = options(state);
    std::int64_t reported = 0;
    o.progress = [&](std::int64_t done, std::int64_t) {
        benchmark::DoNotOptimize(reported = done);
    };
    o.cancel = [] { return false; };
    run(state, o);
}

// The floor to compare a run against: one thread, no hand-over, no collection of replicates;
// only the draws, the drawn records and their life table, iteration after iteration.
void BM_ClassicKernel(benchmark::State& state) {
    const Cohort& c = cohort(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto [ind, eggs] = lifetable_core::standardize_columns(c.individuals, c.eggs);
    const auto plan = stats_bootstrap::make_resample_plan(ind, eggs);
    std::vector<std::size_t> sizes;
    for (const auto& t : plan) {
        sizes.push_back(t.individuals.size());
        sizes.push_back(t.groups());
    }
    std::vector<lifetable_core::IndividualObs> drawn;
    std::vector<lifetable_core::EggObs> drawn_eggs;
    lifetable_core::LifeTableScratch scratch;
    for (auto _ : state) {
        stats_bootstrap::DrawStream stream(2024, sizes);
        std::vector<std::uint32_t> draws(stream.per_iteration());
        double checksum = 0;
        for (std::int64_t b = 0; b < state.range(2); ++b) {
            stream.next(1, draws.data());
            const std::uint32_t* d = draws.data();
            for (const auto& t : plan) {
                drawn.clear();
                for (std::size_t i = 0; i < t.individuals.size(); ++i)
                    drawn.push_back(t.individuals[d[i]]);
                drawn_eggs.clear();
                for (std::size_t g = 0; g < t.groups(); ++g) {
                    const auto group = t.group(d[t.individuals.size() + g]);
                    drawn_eggs.insert(drawn_eggs.end(), group.begin(), group.end());
                }
                checksum += lifetable_core::lifetable_params(drawn, drawn_eggs, scratch).rm;
                d += t.draws();
            }
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["it/s"] = benchmark::Counter(
        static_cast<double>(state.range(2)) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The report of a run (every pair of every parameter, letters, means ± SE) on `threads`
// threads. Arguments as above; the run itself is made once, outside the timing.
void BM_BootReport(benchmark::State& state) {
    const Cohort& c = cohort(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto o = options(state);
    o.threads = 0;
    const auto map = stats_bootstrap::bootstrap_params(c.individuals, c.eggs, o);
    for (auto _ : state)
        benchmark::DoNotOptimize(actions::boot_report(map, actions::boot_param_names(), 0.05,
                                                      static_cast<unsigned>(state.range(3))));
}

// Scaling over threads: 1, 2, 4, 8 and all cores (0).
void thread_sweep(benchmark::internal::Benchmark* b, int treatments, int individuals, int n_boot) {
    for (int threads : {1, 2, 4, 8, 0}) b->Args({treatments, individuals, n_boot, threads});
}

BENCHMARK(BM_Bootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) {
        // No iterations: the fixed cost of a run, standardising the tables and planning.
        b->Args({5, 100, 0, 1});
        b->Args({10, 1000, 0, 1});
        thread_sweep(b, 5, 100, 1000);
        thread_sweep(b, 10, 1000, 1000);
        thread_sweep(b, 5, 100, 10000);
    }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

BENCHMARK(BM_BootstrapWithProgress)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) {
        thread_sweep(b, 5, 100, 1000);
        thread_sweep(b, 10, 1000, 1000);
    }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// The longest runs: measured once per invocation.
BENCHMARK(BM_Bootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) {
        thread_sweep(b, 10, 1000, 10000);
        thread_sweep(b, 5, 100, 100000);
        b->Args({10, 1000, 100000, 0});
    }) -> Iterations(1) -> Unit(benchmark::kMillisecond) -> UseRealTime();

BENCHMARK(BM_BootReport)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) { thread_sweep(b, 5, 100, 100000); }) -> Unit(benchmark::kMillisecond)
        -> UseRealTime();

BENCHMARK(BM_ClassicKernel)
    ->ArgNames({"trt", "ind", "n_boot"})
    ->Args({5, 100, 10000})
    ->Args({5, 100, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
