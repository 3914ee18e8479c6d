#pragma once
// PNG through libpng: opaque RGB, the resolution in the pHYs chunk.
#include "plots/byte_sink.h"
#include "plots/raster.h"

namespace plot_utils {

struct PngOptions {
    int compression_level = 3;
    int filters = 0x08;  // PNG_FILTER_NONE
};

void write_png(const RasterFigure& raster, ByteSink& sink, PngOptions options = {});

}  // namespace plot_utils
