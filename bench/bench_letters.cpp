// SPDX-License-Identifier: GPL-3.0-or-later
// Letter displays and pairwise comparisons for many treatments. Letter patterns: "random"
// makes each pair differ by a coin toss (no structure: far more largest alike groups than
// treatments); "window" orders treatments by mean and makes two differ when more than 20
// places apart (about as many groups as treatments); "blocks" makes blocks of 10 alike
// treatments that differ from every other block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "stats/compare.h"

namespace {

using namespace stats_bootstrap;

std::vector<std::string> labels(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("T" + std::to_string(i + 1));
    return out;
}

template <class Differs>
PairwiseTable rows(const std::vector<std::string>& order, Differs differs) {
    PairwiseTable out;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j)
            out.push_back({"R0", order[i], order[j], 0, 0, 0, differs(i, j) ? 0.001 : 0.5, 1000});
    return out;
}

void run_letters(benchmark::State& state, const std::vector<std::string>& order,
                 const PairwiseTable& comp) {
    LetterTable t;
    for (auto _ : state) {
        t = cld_from_pmatrix(order, comp, 0.05);
        benchmark::DoNotOptimize(t.data());
    }
    // Letters shown in all and distinct letters (one per group).
    std::set<std::string> distinct;
    std::size_t shown = 0;
    for (const auto& r : t)
        for (std::size_t k = 0; k < r.Letras.size();) {
            std::size_t len = 1;
            while (k + len < r.Letras.size() &&
                   (static_cast<unsigned char>(r.Letras[k + len]) & 0xC0) == 0x80)
                ++len;
            distinct.insert(r.Letras.substr(k, len));
            ++shown;
            k += len;
        }
    state.counters["letters_shown"] = static_cast<double>(shown);
    state.counters["groups"] = static_cast<double>(distinct.size());
}

void BM_LettersRandom(benchmark::State& state) {
    const auto order = labels(static_cast<int>(state.range(0)));
    std::mt19937_64 rng(7);
    run_letters(state, order,
                rows(order, [&](std::size_t, std::size_t) { return rng() % 2 == 0; }));
}
BENCHMARK(BM_LettersRandom)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LettersWindow(benchmark::State& state) {
    const auto order = labels(static_cast<int>(state.range(0)));
    run_letters(state, order, rows(order, [](std::size_t i, std::size_t j) { return j - i > 20; }));
}
BENCHMARK(BM_LettersWindow)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LettersBlocks(benchmark::State& state) {
    const auto order = labels(static_cast<int>(state.range(0)));
    run_letters(state, order,
                rows(order, [](std::size_t i, std::size_t j) { return i / 10 != j / 10; }));
}
BENCHMARK(BM_LettersBlocks)->Arg(1000)->Unit(benchmark::kMillisecond);

// Pairwise comparison of every pair: arguments treatments, iterations.
void BM_Pairwise(benchmark::State& state) {
    const auto order = labels(static_cast<int>(state.range(0)));
    const auto iterations = static_cast<std::size_t>(state.range(1));
    std::mt19937_64 rng(11);
    std::normal_distribution<double> noise(0, 1);
    BootMap map;
    for (std::size_t t = 0; t < order.size(); ++t) {
        BootReplicates rep;
        for (std::size_t b = 0; b < iterations; ++b)
            rep.R0.push_back(static_cast<double>(t) * 0.01 + noise(rng));
        rep.T = rep.rm = rep.lambda = rep.DT = rep.R0;
        map.emplace_back(order[t], std::move(rep));
    }
    for (auto _ : state) {
        const PairwiseTable pairs = pairwise_compare(map, "R0");
        const LetterTable letters = cld_from_pmatrix(mean_order(map, "R0"), pairs, 0.05);
        benchmark::DoNotOptimize(letters.data());
    }
}
BENCHMARK(BM_Pairwise)
    ->Args({300, 10})
    ->Args({1000, 10})
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
