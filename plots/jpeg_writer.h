#pragma once
// JPEG through libjpeg: quality 95, full-resolution colour, the resolution as JFIF density.
#include "plots/byte_sink.h"
#include "plots/raster.h"

namespace plot_utils {

void write_jpeg(const RasterFigure& raster, ByteSink& sink, int quality = 95);

}  // namespace plot_utils
