// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A figure laid out at a raster resolution and cropped to its drawn content plus the margin.
// It is drawn straight into the caller's image, one band of rows at a time, so that no
// figure needs an image of its whole size nor a huge amount of memory.
#include <cairo.h>

#include <memory>
#include <span>

#include "plots/figure.h"
#include "plots/layout.h"
#include "plots/text.h"

namespace plot_utils {

class RasterFigure {
  public:
    // Every band draws the figure anew, yet on 600-dpi charts (bench_render) bands from 1 MB
    // to the whole figure take about the same time to draw and encode: a small band stays in
    // the processor's caches while the encoders read it. A few megabytes keep each worker's
    // memory small.
    static constexpr double default_band_bytes = 4.0 * 1024 * 1024;

    // `fig` must outlive this object, which is used on the thread that made it (its texts
    // are shaped with that thread's fonts).
    RasterFigure(const Figure& fig, double dpi, double band_bytes = default_band_bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    double dpi() const { return dpi_; }

    // Rows [first_row, first_row + rows) onto an opaque white RGB24 image of width() pixels
    // and at least `rows` rows.
    void render_rows(cairo_surface_t* band, int first_row, int rows) const;

    // Rows of one band; the last band may be shorter.
    int band_rows() const;

  private:
    const Figure& fig_;
    std::unique_ptr<TextEngine> text_;
    FigureLayout layout_;
    double dpi_;
    double band_bytes_;
    int width_ = 0;
    int height_ = 0;
    double origin_x_ = 0;  // where the figure's (0, 0) lands in the output, in pixels
    double origin_y_ = 0;
};

// Receives a raster's rows from top to bottom: cairo's RGB24 words, `stride` bytes apart.
class RowConsumer {
  public:
    virtual ~RowConsumer() = default;
    virtual void write_rows(const unsigned char* data, int stride, int rows) = 0;
};

// Draws every band of `raster` once and hands it to every consumer in turn, so that several
// encodings of one figure cost one rendering. The band's pixels live in a buffer the thread
// keeps for its next figure: an export draws hundreds of figures, and a fresh buffer for
// each costs page faults that stall every core of the process when it is given back.
void render_bands(const RasterFigure& raster, std::span<RowConsumer* const> consumers);

}  // namespace plot_utils
