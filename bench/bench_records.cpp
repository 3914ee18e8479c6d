// SPDX-License-Identifier: GPL-3.0-or-later
// Loading records files (one row per individual): 10 files of 1,000 individuals each, with four
// pre-adult stages and up to 30 days of eggs per female, read and converted to the long tables
// in one load; and the data check of that load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "workbook/data_check.h"
#include "workbook/records.h"

namespace {

// Times two things on the same ten generated files: loading them into the long tables, and running
// the data check on one finished load. The files are written once per process, on the first call
// to records_files, into a folder under the system's temporary directory; later calls return the
// same list. Both benchmarks call it before their timing loop, so making the files is not part of
// either measurement.
const std::vector<workbook::InputFile>& records_files() {
    static const std::vector<workbook::InputFile> files = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vantora_bench_records";
        std::filesystem::create_directories(dir);
        std::mt19937 rng(5);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<workbook::InputFile> out;
        for (int t = 0; t < 10; ++t) {
            char name[16];
            std::snprintf(name, sizeof name, "T%02d.csv", t + 1);
            std::ofstream csv(dir / name, std::ios::binary);
            csv << "ID,Egg,L1,L2,Pupa,Adult,Sex";
            for (int d = 1; d <= 30; ++d) csv << ',' << d;
            csv << '\n';
            for (int i = 1; i <= 1000; ++i) {
                const bool dies = pick(5) == 0;
                // Ranges from 5 to 30, so the last day with eggs can't pass the 30 day columns of
                // the header.
                const int adult = 5 + pick(26);
                // About 40% of individuals: four in five survive and half of those are female.
                const bool female = !dies && pick(2) == 0;
                csv << i << ',' << 2 + pick(3) << ',' << 3 + pick(3) << ',' << 3 + pick(4) << ','
                    << (dies ? "" : std::to_string(4 + pick(3))) << ','
                    << (dies ? "" : std::to_string(adult)) << ','
                    << (dies     ? "N"
                        : female ? "F"
                                 : "M");
                // One count per adult day, so a female with adult = 7 fills days 1 to 7 and her
                // row ends there. Rows of males and of the dead stop after Sex.
                if (female)
                    for (int d = 1; d <= adult; ++d) csv << ',' << pick(25);
                csv << '\n';
            }
            out.push_back({dir / name, (dir / name).string()});
        }
        std::fprintf(stderr, "records files: %s\n", dir.c_str());
        return out;
    }();
    return files;
}

void BM_LoadRecords(benchmark::State& state) {
    const auto& files = records_files();
    std::size_t egg_rows = 0;
    for (auto _ : state) {
        const workbook::LoadResult result = workbook::load_inputs(files);
        if (!result.ok()) {
            // SkipWithError doesn't leave a range-for loop by itself, so the return is needed.
            state.SkipWithError(result.error->c_str());
            return;
        }
        egg_rows = result.df_eggs->rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["egg_rows"] = static_cast<double>(egg_rows);
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

void BM_CheckRecords(benchmark::State& state) {
    // Loaded once, outside the loop, so only the check is timed.
    const workbook::LoadResult loaded = workbook::load_inputs(records_files());
    for (auto _ : state) benchmark::DoNotOptimize(workbook::data_check(loaded));
}
BENCHMARK(BM_CheckRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
