// SPDX-License-Identifier: GPL-3.0-or-later
// The replicates document of a bootstrap run (treatments x five parameters x iterations of
// replicates, as `bootstrap --json` prints them): written as it is made, its columns formatted
// on `threads` threads, against the document tree of before. Arguments: treatments,
// iterations, threads (0 = all cores; the tree ignores it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <streambuf>

#include "cli/common.h"
#include "cli/json_writer.h"
#include "plots/task_pool.h"

namespace {

// Counts what it is given and keeps nothing, as a pipe to a fast reader would.
class CountingBuffer : public std::streambuf {
  public:
    std::size_t bytes = 0;

  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++bytes;
        return c;
    }
};

std::vector<std::vector<double>> columns(int treatments, int n_boot) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(treatments) * 5);
    for (std::size_t c = 0; c < out.size(); ++c)
        for (int b = 0; b < n_boot; ++b)
            out[c].push_back(std::exp(std::sin(b * 0.37 + static_cast<double>(c))) * 41.3);
    return out;
}

void count_bytes(benchmark::State& state, std::size_t bytes) {
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_ReplicatesStreamed(benchmark::State& state) {
    const auto cols = columns(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto threads = static_cast<unsigned>(state.range(2));
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        cli::JsonWriter w(out);
        w.begin_object();
        w.key("replicates");
        w.begin_object();
        const unsigned workers = plot_utils::worker_count(threads, cols.size(), 0);
        std::vector<std::string> texts(cols.size());
        plot_utils::run_tasks(cols.size(), workers, [&](std::size_t c) {
            texts[c] = cli::number_array_text(cols[c], 3);
        });
        for (std::size_t t = 0; t < cols.size() / 5; ++t) {
            w.key("T" + std::to_string(t));
            w.begin_object();
            for (std::size_t p = 0; p < 5; ++p) {
                w.key("R0");
                w.preformatted(texts[t * 5 + p]);
            }
            w.end_object();
        }
        w.end_object();
        w.end_object();
        w.flush();
        bytes = sink.bytes;
    }
    count_bytes(state, bytes);
}

void BM_ReplicatesTree(benchmark::State& state) {
    const auto cols = columns(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::ordered_json doc;
        for (std::size_t t = 0; t < cols.size() / 5; ++t)
            for (std::size_t p = 0; p < 5; ++p)
                doc["replicates"]["T" + std::to_string(t)]["R0" + std::to_string(p)] =
                    cli::json_numbers(cols[t * 5 + p]);
        bytes = cli::json_text(doc).size();
    }
    count_bytes(state, bytes);
}

BENCHMARK(BM_ReplicatesStreamed)
    ->ArgNames({"trt", "n_boot", "threads"})
    ->Args({5, 100000, 1})
    ->Args({5, 100000, 4})
    ->Args({5, 100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ReplicatesTree)
    ->ArgNames({"trt", "n_boot", "threads"})
    ->Args({5, 100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
