#include "plots/raster.h"

#include <cmath>
#include <string>

#include "core/error.h"
#include "plots/chart_style.h"
#include "plots/figure_bounds.h"
#include "plots/layout.h"
#include "plots/renderer.h"
#include "plots/text.h"

namespace plot_utils {
namespace {

// Cairo's image surfaces stop at 32767 pixels a side; bands lift that limit for the height.
constexpr double max_image_side = 32767;
constexpr double max_band_bytes = 16.0 * 1024 * 1024;

}  // namespace

RasterFigure::RasterFigure(const Figure& fig, double dpi) : dpi_(dpi) {
    check_drawable(fig, dpi, 4e6);
    const TextEngine text;
    const FigureLayout layout = layout_figure(fig, text);
    recording_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording_);
    // Recorded in pixels, so the ink box below is exact to the pixel.
    cairo_scale(cr, dpi / 72, dpi / 72);
    draw_figure(cr, fig, layout, text);
    cairo_destroy(cr);
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording_, &x, &y, &w, &h);
    const double pad = std::round(style::crop_margin_in * dpi);
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double out_w = std::ceil(x + w) - x0 + 2 * pad;
    const double out_h = std::ceil(y + h) - y0 + 2 * pad;
    if (cairo_surface_status(recording_) != CAIRO_STATUS_SUCCESS || !(out_w <= max_image_side) ||
        !(out_h <= 4e6)) {
        cairo_surface_destroy(recording_);
        throw lifetable_core::Error("Figure is too large for an image at " +
                                    std::to_string(std::lround(dpi)) + " dpi.");
    }
    width_ = static_cast<int>(out_w);
    height_ = static_cast<int>(out_h);
    origin_x_ = pad - x0;
    origin_y_ = pad - y0;
}

RasterFigure::~RasterFigure() { cairo_surface_destroy(recording_); }

int RasterFigure::band_rows() const {
    const double rows = max_band_bytes / (4.0 * width_);
    return static_cast<int>(std::clamp(rows, 1.0, static_cast<double>(std::max(height_, 1))));
}

RasterFigure::Band RasterFigure::make_band() const {
    return Band(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, band_rows()),
                &cairo_surface_destroy);
}

void RasterFigure::render_rows(cairo_surface_t* band, int first_row, int rows) const {
    cairo_t* cr = cairo_create(band);
    cairo_rectangle(cr, 0, 0, width_, rows);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, recording_, origin_x_, origin_y_ - first_row);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(band);
}

}  // namespace plot_utils
