// SPDX-License-Identifier: GPL-3.0-or-later
// Two-sex bootstrap on the generator's experiments (no stages sheet: one pooled pre-adult
// stage). Arguments: treatments, individuals per treatment, iterations, threads (0 = all
// cores). BM_TwoSexKernel is the floor to compare one thread against: only the draws, the
// eggs by age (whole counts: by times drawn) and the root search for r, on the same arrays.
#include <benchmark/benchmark.h>

#include <map>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "stats/detail/bounded_draw.h"
#include "stats/detail/engine.h"
#include "stats/twosex_bootstrap.h"
#include "tools/example_data.h"

namespace {

using lifetable_core::TwoSexCohort;

// Measures the two-sex bootstrap, a bare one-thread kernel of the same resampling, and the
// comparison of treatments that follows a run. Cohorts are built once for each pair of treatment
// and individual counts and then shared, so building them stays outside the timing. The
// registrations at the end pass their arguments by position, and each benchmark reads them back
// with state.range in that same order.
const std::vector<TwoSexCohort>& cohorts(int treatments, int individuals) {
    // References handed out earlier stay valid when another size is added, because a std::map
    // doesn't move its elements on insertion.
    static std::map<std::pair<int, int>, std::vector<TwoSexCohort>> made;
    const auto key = std::make_pair(treatments, individuals);
    auto it = made.find(key);
    if (it == made.end()) {
        const auto [ind, eggs] = example_data::make_experiment({treatments, individuals, 2024});
        it = made.emplace(key, lifetable_core::build_twosex_cohorts(ind, eggs).cohorts).first;
    }
    return it->second;
}

// Multiplies by the timing loop's own count and lets the library divide by the elapsed time: 1000
// resamples in 20 passes over 4 s show as 5000 it/s. Call it after the loop, when iterations() is
// final.
void count_rate(benchmark::State& state, std::int64_t n_boot) {
    state.counters["it/s"] =
        benchmark::Counter(static_cast<double>(n_boot) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_TwoSexBootstrap(benchmark::State& state) {
    const auto& c = cohorts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = state.range(2);
    o.random_state = 2024;
    o.threads = static_cast<unsigned>(state.range(3));
    // As the window and the command line run it: progress every hundredth, cancel polled.
    o.progress = [](std::int64_t done, std::int64_t) { benchmark::DoNotOptimize(done); };
    o.cancel = [] { return false; };
    for (auto _ : state) benchmark::DoNotOptimize(stats_bootstrap::twosex_bootstrap(c, o));
    count_rate(state, o.n_boot);
}

void BM_TwoSexKernel(benchmark::State& state) {
    const auto& c = cohorts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::int64_t n_boot = state.range(2);
    std::vector<lifetable_core::TwoSexSamplePlan> plans;
    // The scratch arrays are sized for the largest cohort and the highest egg age, so all
    // treatments share them and nothing is allocated inside the loop.
    std::size_t largest = 0, ages = 0;
    for (const auto& cohort : c) {
        plans.push_back(lifetable_core::make_sample_plan(cohort));
        largest = std::max(largest, plans.back().size());
        ages = std::max(ages, static_cast<std::size_t>(plans.back().egg_age_max + 1));
    }
    std::vector<std::uint32_t> draws(largest), times(largest);
    std::vector<double> E(ages), t(ages), w(ages);
    for (auto _ : state) {
        // Seeded anew in each pass, so every pass does the same work on the same draws.
        stats_bootstrap::Engine engine(2024);
        // Adding up the rates and handing over the sum keeps the compiler from dropping the
        // calculation.
        double checksum = 0;
        for (std::int64_t b = 0; b < n_boot; ++b) {
            for (const auto& p : plans) {
                const std::size_t n = p.size();
                stats_bootstrap::draw_many_below(engine, n, n, draws.data());
                std::fill(E.begin(), E.end(), 0.0);
                std::fill(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n), 0u);
                // Turns the draws into how often each individual was drawn: with n = 4, draws 2,
                // 0, 2, 3 give times 1, 0, 2, 1.
                for (std::size_t k = 0; k < n; ++k) ++times[draws[k]];
                double total = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    if (times[i] == 0) continue;
                    const auto m = static_cast<double>(times[i]);
                    // An individual's egg counts are the slice dense_begin[i] to dense_begin[i +
                    // 1] of dense_eggs, the first belonging to age dense_age[i]. With dense_age
                    // 12, counts 5, 0, 7 and two draws, E[12] to E[14] grow by 10, 0 and 14.
                    double* at = E.data() + p.dense_age[i];
                    for (std::uint32_t k = 0; k < p.dense_begin[i + 1] - p.dense_begin[i]; ++k)
                        at[k] += m * p.dense_eggs[p.dense_begin[i] + k];
                    total += m * p.egg_total[i];
                }
                std::size_t terms = 0;
                for (std::size_t x = 0; x < ages; ++x) {
                    // Ages without eggs add nothing to the sum the root search works on, so t and
                    // w are packed without them. Age x enters as x + 1: x = 12 with E = 10 and n =
                    // 100 becomes t = 13, w = 0.1.
                    if (!(E[x] > 0)) continue;
                    t[terms] = static_cast<double>(x + 1);
                    w[terms++] = E[x] / static_cast<double>(n);
                }
                // Just the first terms entries are passed, as the rest of t and w may hold values
                // from an earlier resample.
                checksum += lifetable_core::twosex_intrinsic_rate(
                    {t.data(), terms}, {w.data(), terms}, total / static_cast<double>(n));
            }
        }
        benchmark::DoNotOptimize(checksum);
    }
    count_rate(state, n_boot);
}

// The comparison after a run (every summary, every pair of every parameter, letters) on
// `threads` threads; the run is made once, outside the timing.
void BM_TwoSexCompare(benchmark::State& state) {
    const auto& c = cohorts(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = state.range(2);
    o.random_state = 2024;
    const auto boot = stats_bootstrap::twosex_bootstrap(c, o);
    std::vector<lifetable_core::TwoSexEstimate> estimates;
    // Kept in the order of the cohorts, which are passed alongside.
    for (const auto& cohort : c) estimates.push_back(lifetable_core::twosex_estimate(cohort));
    for (auto _ : state)
        benchmark::DoNotOptimize(stats_bootstrap::compare_twosex(
            c, estimates, boot, 0.05, static_cast<unsigned>(state.range(3))));
}

void thread_sweep(benchmark::internal::Benchmark* b, int treatments, int individuals, int n_boot) {
    // The 0 stands for all cores and comes last, after the fixed thread counts.
    for (int threads : {1, 2, 4, 8, 0}) b->Args({treatments, individuals, n_boot, threads});
}

// Real time is used because the CPU time of the main thread would leave out the work done on other
// threads.
BENCHMARK(BM_TwoSexBootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) {
        thread_sweep(b, 5, 100, 1000);
        thread_sweep(b, 10, 1000, 1000);
    }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

BENCHMARK(BM_TwoSexCompare)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) { thread_sweep(b, 5, 100, 100000); }) -> Unit(benchmark::kMillisecond)
        -> UseRealTime();

// The same sizes as the bootstrap's first two sweeps, so each row has a one-thread row to be
// compared with.
BENCHMARK(BM_TwoSexKernel)
    ->ArgNames({"trt", "ind", "n_boot"})
    ->Args({5, 100, 1000})
    ->Args({10, 1000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The longest runs: measured once per invocation.
BENCHMARK(BM_TwoSexBootstrap)
    ->ArgNames({"trt", "ind", "n_boot", "threads"})
    ->Apply([](auto* b) {
        thread_sweep(b, 5, 100, 100000);
        // The large experiment at this length runs on all cores only, not as a sweep.
        b->Args({10, 1000, 100000, 0});
    }) -> Iterations(1) -> Unit(benchmark::kMillisecond) -> UseRealTime();

BENCHMARK(BM_TwoSexKernel)
    ->ArgNames({"trt", "ind", "n_boot"})
    ->Args({5, 100, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
