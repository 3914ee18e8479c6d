// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering and encoding one 8 x 6 in overlay of five treatments at 600 dpi, per format and
// both raster formats from one rendering at several band sizes, and the PNG compression
// settings measured against each other (size as a counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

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
            s.mx.push_back(
                a < 10 ? 0 : (12.7 - 1.5 * t) * std::exp(-std::pow((a - 15.0 - t) / 4.0, 2)));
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

// Drawing alone: the bands handed to nobody.
void BM_Rasterise600(benchmark::State& state) {
    for (auto _ : state) {
        const RasterFigure raster(*figure(), 600);
        render_bands(raster, {});
        benchmark::DoNotOptimize(raster);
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

// PNG and JPEG of one figure as the full export writes them: from one rendering, in bands of
// the given size (argument: kilobytes; the largest holds the whole figure).
void BM_PngAndJpeg600(benchmark::State& state) {
    const double band_bytes = static_cast<double>(state.range(0)) * 1024;
    for (auto _ : state) {
        const RasterFigure raster(*figure(), 600, band_bytes);
        MemorySink png_sink, jpeg_sink;
        PngEncoder png(raster, png_sink);
        JpegEncoder jpeg(raster, jpeg_sink);
        RowConsumer* consumers[] = {&png, &jpeg};
        render_bands(raster, consumers);
        png.finish();
        jpeg.finish();
        benchmark::DoNotOptimize(jpeg_sink.bytes.data());
    }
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

// The whole raster of the figure, kept so that encoders can be timed without the drawing.
struct RasterCopy final : RowConsumer {
    void write_rows(const unsigned char* data, int row_stride, int rows) override {
        stride = row_stride;
        pixels.insert(pixels.end(), data, data + static_cast<std::ptrdiff_t>(rows) * row_stride);
    }
    std::vector<unsigned char> pixels;
    int stride = 0;
};

// Encoding alone. Arguments: zlib level, libpng filter set, zlib strategy.
void BM_PngSetting600(benchmark::State& state) {
    const PngOptions options{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                             static_cast<int>(state.range(2))};
    const RasterFigure raster(*figure(), 600);
    RasterCopy copy;
    RowConsumer* consumers[] = {&copy};
    render_bands(raster, consumers);
    std::size_t bytes = 0;
    for (auto _ : state) {
        MemorySink sink;
        PngEncoder png(raster, sink, options);
        png.write_rows(copy.pixels.data(), copy.stride, raster.height());
        png.finish();
        bytes = sink.bytes.size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
}

}  // namespace

BENCHMARK(BM_Rasterise600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngAndJpeg600)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(131072)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSetting600)
    ->ArgsProduct({{1, 3, 6},
                   {png_filter_none, png_filter_sub, png_filter_up, png_filter_all},
                   {png_strategy_default, png_strategy_rle}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
