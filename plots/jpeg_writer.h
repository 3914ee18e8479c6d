// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG through libjpeg: quality 95, full-resolution colour, the resolution as JFIF density.
#include <memory>

#include "plots/byte_sink.h"
#include "plots/raster.h"

namespace plot_utils {

// Throws lifetable_core::Error when `raster` is larger than a JPEG image can be.
void check_jpeg_size(const RasterFigure& raster);

// One JPEG of `raster`'s size from the rows handed to it; the file's bytes go to `sink` at
// `finish`, so a failed encoding writes nothing.
class JpegEncoder final : public RowConsumer {
  public:
    JpegEncoder(const RasterFigure& raster, ByteSink& sink, int quality = 95);
    ~JpegEncoder() override;
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    void write_rows(const unsigned char* data, int stride, int rows) override;
    // After the last row.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

void write_jpeg(const RasterFigure& raster, ByteSink& sink, int quality = 95);

}  // namespace plot_utils
