// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TIFF through libtiff: opaque 8-bit RGB, LZW compressed, the resolution in the file (pixels per
// inch), as journals' figure guidelines ask for.
#include <memory>

#include "plots/byte_sink.h"
#include "plots/raster.h"

namespace plot_utils {

// One TIFF of `raster`'s size from the rows handed to it; the file's bytes go to `sink` at
// `finish`, so a failed encoding writes nothing.
class TiffEncoder final : public RowConsumer {
  public:
    TiffEncoder(const RasterFigure& raster, ByteSink& sink);
    ~TiffEncoder() override;
    TiffEncoder(const TiffEncoder&) = delete;
    TiffEncoder& operator=(const TiffEncoder&) = delete;

    void write_rows(const unsigned char* data, int stride, int rows) override;
    // After the last row.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

void write_tiff(const RasterFigure& raster, ByteSink& sink);

}  // namespace plot_utils
