// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG: opaque RGB, the resolution in the pHYs chunk. Unfiltered images at the default strategy
// (what every figure uses) are written without libpng, byte for byte as libpng writes them but
// with libdeflate's checksums: zlib's Adler-32 of the raw rows was a quarter of the encoding time
// of a 600-dpi figure (bench_render BM_PngSetting600/3/8/0: 71 -> 53 ms). Other settings go
// through libpng.
#include <memory>

#include "plots/byte_sink.h"
#include "plots/raster.h"

namespace plot_utils {

// libpng's filter flags, so that callers need not include png.h.
enum PngFilter : int {
    png_filter_none = 0x08,
    png_filter_sub = 0x10,
    png_filter_up = 0x20,
    png_filter_all = 0xf8
};

// Level 3 without filtering: measured on 600-dpi charts (bench_render), level 6 makes files
// about 30% smaller for about 1.6 times the time, level 9 and the adaptive filters cost two
// to four times the time; the export writes hundreds of these files.
// zlib's strategies, for the same reason.
enum PngStrategy : int {
    png_strategy_default = 0,
    png_strategy_filtered = 1,
    png_strategy_rle = 3
};

struct PngOptions {
    int compression_level = 3;
    int filters = png_filter_none;
    int strategy = png_strategy_default;
};

// One PNG of `raster`'s size from the rows handed to it, into `sink`.
class PngEncoder final : public RowConsumer {
  public:
    PngEncoder(const RasterFigure& raster, ByteSink& sink, PngOptions options = {});
    ~PngEncoder() override;
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    void write_rows(const unsigned char* data, int stride, int rows) override;
    // After the last row.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

void write_png(const RasterFigure& raster, ByteSink& sink, PngOptions options = {});

}  // namespace plot_utils
