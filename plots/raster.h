#pragma once
// A figure recorded at a raster resolution and cropped to its drawn content plus the
// margin. It is rasterised in bands of rows, so that tall stacked figures need neither a
// huge image nor a huge amount of memory.
#include <cairo.h>

#include <algorithm>
#include <memory>

#include "plots/figure.h"

namespace plot_utils {

class RasterFigure {
public:
    RasterFigure(const Figure& fig, double dpi);
    ~RasterFigure();
    RasterFigure(const RasterFigure&) = delete;
    RasterFigure& operator=(const RasterFigure&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    double dpi() const { return dpi_; }

    // Rows [first_row, first_row + rows) onto an opaque white RGB24 image of width() pixels
    // and at least `rows` rows.
    void render_rows(cairo_surface_t* band, int first_row, int rows) const;

    using Band = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    // An RGB24 image of width() pixels and band_rows() rows.
    Band make_band() const;
    int band_rows() const;

private:
    cairo_surface_t* recording_ = nullptr;
    double dpi_;
    int width_ = 0;
    int height_ = 0;
    double origin_x_ = 0;  // where the recording's (0, 0) lands in the output
    double origin_y_ = 0;
};

}  // namespace plot_utils
