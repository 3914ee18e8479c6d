// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a large input workbook: 10 treatments x 1,000 individuals with daily egg counts
// (about 150,000 egg rows), written once by the seeded generator.
//
// Peak memory of one load, for the record: write the workbook with
//   bench_load --benchmark_filter=none   (it stays in the temporary folder, path printed)
// and run `/usr/bin/time -v vantora-cli analyze FILE --json > /dev/null`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "tools/example_data.h"
#include "workbook/loader.h"

namespace {

const std::filesystem::path& workbook_file(int treatments, int individuals) {
    static std::map<std::pair<int, int>, std::filesystem::path> files;
    auto& file = files[{treatments, individuals}];
    if (file.empty()) {
        file = std::filesystem::temp_directory_path() /
               ("vantora_bench_load_" + std::to_string(treatments) + "x" +
                std::to_string(individuals) + ".xlsx");
        const auto [ind, eggs] = example_data::make_experiment({treatments, individuals, 11});
        example_data::write_input_workbook(file, ind, eggs);
        std::fprintf(stderr, "workbook: %s\n", file.c_str());
    }
    return file;
}

void BM_LoadWorkbook(benchmark::State& state) {
    const auto& file =
        workbook_file(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t egg_rows = 0;
    for (auto _ : state) {
        const workbook::LoadResult result = workbook::load_workbook(file);
        if (!result.ok()) {
            state.SkipWithError(result.error->c_str());
            return;
        }
        egg_rows = result.df_eggs->rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["egg_rows"] = static_cast<double>(egg_rows);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_LoadWorkbook)->Args({5, 100})->Args({10, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    workbook_file(10, 1000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
