// Rendering and encoding one 8 x 6 in overlay of five treatments at 600 dpi, per format,
// and the PNG compression settings measured against each other (size as a counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "plots/byte_sink.h"
#include "plots/charts.h"
#include "plots/figure.h"
#include "plots/jpeg_writer.h"
#include "plots/png_writer.h"
#include "plots/raster.h"
#include "plots/vector_output.h"

namespace {

using namespace plot_utils;

// Five survivorship curves of 36 to 52 days, shaped like a real cohort's.
SeriesMap five_treatments() {
    SeriesMap m;
    for (int t = 0; t < 5; ++t) {
        lifetable_core::Series s;
        const int days = 36 + 4 * t;
        for (int a = 0; a < days; ++a) {
            s.age.push_back(a);
            s.lx.push_back(a + 1 == days ? 0 : 1 / (1 + std::exp((a - (20.0 + 2.5 * t)) / 2.5)));
            s.mx.push_back(a < 10 ? 0 : (12.7 - 1.5 * t) * std::exp(-std::pow((a - 15.0 - t) / 4.0, 2)));
            s.ex.push_back((days - a) * 0.6);
        }
        m.emplace_back("T0" + std::to_string(t + 1), std::move(s));
    }
    return m;
}

const FigurePtr& figure() {
    static const FigurePtr fig = fig_lx(five_treatments(), {}, true, nullptr, {8, 6});
    return fig;
}

void BM_Rasterise600(benchmark::State& state) {
    for (auto _ : state) {
        const RasterFigure raster(*figure(), 600);
        auto band = raster.make_band();
        for (int y = 0; y < raster.height(); y += raster.band_rows())
            raster.render_rows(band.get(), y, std::min(raster.band_rows(), raster.height() - y));
        benchmark::DoNotOptimize(band);
    }
}

void BM_Png600(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = render_png(*figure(), 600).size();
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
}

void BM_Jpeg600(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const RasterFigure raster(*figure(), 600);
        MemorySink sink;
        write_jpeg(raster, sink);
        bytes = sink.bytes.size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
}

void BM_Eps(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        write_eps(*figure(), sink);
        bytes = sink.bytes.size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
}

// Arguments: zlib level, libpng filter set.
void BM_PngSetting600(benchmark::State& state) {
    const PngOptions options{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const RasterFigure raster(*figure(), 600);
    std::size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        write_png(raster, sink, options);
        bytes = sink.bytes.size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
}

}  // namespace

BENCHMARK(BM_Rasterise600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSetting600)
    ->ArgsProduct({{1, 3, 6, 9}, {png_filter_none, png_filter_sub, png_filter_up, png_filter_all}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
