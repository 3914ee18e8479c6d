// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "chart_style.h"
#include "core/error.h"
#include "figure_bounds.h"
#include "font_lock.h"
#include "renderer.h"

namespace plot_utils {
namespace {

// Cairo's image surfaces stop at 32767 pixels a side; bands lift that limit for the height.
constexpr double max_image_side = 32767;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

struct Buffer {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// The buffer a thread keeps between figures. A lease takes it (or makes a larger one) and
// gives it back when done, so that two rasters alive at once on one thread never share it.
Buffer& spare_buffer() {
    thread_local Buffer spare;
    return spare;
}

class BufferLease {
  public:
    explicit BufferLease(std::size_t bytes) {
        Buffer& spare = spare_buffer();
        if (spare.size >= bytes) {
            buffer_ = std::move(spare);
            // Moving empties the pointer but leaves the old size, so the spare is reset; otherwise
            // a second lease would take a null buffer for a large one.
            spare = Buffer{};
            return;
        }
        // The bytes start uninitialised; render_rows paints its rows white before drawing.
        buffer_.data.reset(new unsigned char[bytes]);
        buffer_.size = bytes;
    }
    ~BufferLease() {
        Buffer& spare = spare_buffer();
        // The larger buffer survives: with a 3 MB spare, a 4 MB lease allocates its own and
        // replaces the spare at the end, while a smaller one is freed.
        if (buffer_.size > spare.size) spare = std::move(buffer_);
    }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;
    unsigned char* data() const { return buffer_.data.get(); }

  private:
    Buffer buffer_;
};

}  // namespace

RasterFigure::RasterFigure(const Figure& fig, double dpi, double band_bytes)
    : fig_(fig), text_(std::make_unique<TextEngine>()), dpi_(dpi), band_bytes_(band_bytes) {
    const detail::FontLock lock(detail::font_lock());
    check_drawable(fig, dpi, 4e6);
    layout_ = layout_figure(fig, *text_);
    // Recorded in pixels, so the ink box below is exact to the pixel.
    SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
                         &cairo_surface_destroy);
    cairo_t* cr = cairo_create(recording.get());
    cairo_scale(cr, dpi / 72, dpi / 72);
    draw_figure(cr, fig, layout_, *text_);
    cairo_destroy(cr);
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
    const double pad = std::round(fig.style().crop_margin_in * dpi);
    const double x0 = std::floor(x), y0 = std::floor(y);
    double out_w = std::ceil(x + w) - x0 + 2 * pad;
    double out_h = std::ceil(y + h) - y0 + 2 * pad;
    // A page size to reach: white shared out on both sides of the ink, in whole pixels.
    const double page_w = std::round(fig.style().page_width_in * dpi);
    const double page_h = std::round(fig.style().page_height_in * dpi);
    const double grow_x = std::max(0.0, page_w - out_w);
    const double grow_y = std::max(0.0, page_h - out_h);
    out_w += grow_x;
    out_h += grow_y;
    if (cairo_surface_status(recording.get()) != CAIRO_STATUS_SUCCESS ||
        !(out_w <= max_image_side) || !(out_h <= 4e6))
        throw lifetable_core::Error("Figure is too large for an image at " +
                                    std::to_string(std::lround(dpi)) + " dpi.");
    width_ = static_cast<int>(out_w);
    height_ = static_cast<int>(out_h);
    origin_x_ = pad - x0 + std::floor(grow_x / 2);
    origin_y_ = pad - y0 + std::floor(grow_y / 2);
}

int RasterFigure::band_rows() const {
    const double stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width_);
    const double rows = band_bytes_ / stride;
    // A 2500-pixel row takes 10000 bytes, so 4 MB holds 419 rows. At least one row is used even if
    // it exceeds band_bytes_, and max(height_, 1) keeps the upper bound from falling below the
    // lower one.
    return static_cast<int>(std::clamp(rows, 1.0, static_cast<double>(std::max(height_, 1))));
}

void RasterFigure::render_rows(cairo_surface_t* band, int first_row, int rows) const {
    const detail::FontLock lock(detail::font_lock());
    cairo_t* cr = cairo_create(band);
    cairo_rectangle(cr, 0, 0, width_, rows);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The translation is whole pixels, so every band draws exactly what the recording that
    // fixed the crop box held.
    cairo_translate(cr, origin_x_, origin_y_ - first_row);
    cairo_scale(cr, dpi_ / 72, dpi_ / 72);
    draw_figure(cr, fig_, layout_, *text_);
    cairo_destroy(cr);
    cairo_surface_flush(band);
}

void render_bands(const RasterFigure& raster, std::span<RowConsumer* const> consumers) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, raster.width());
    const int band_rows = raster.band_rows();
    // Declared before the surface, so that the surface is destroyed before its memory goes back to
    // the thread.
    const BufferLease buffer(static_cast<std::size_t>(stride) *
                             static_cast<std::size_t>(band_rows));
    SurfacePtr band(cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_RGB24,
                                                        raster.width(), band_rows, stride),
                    &cairo_surface_destroy);
    if (cairo_surface_status(band.get()) != CAIRO_STATUS_SUCCESS)
        throw lifetable_core::Error("Out of memory for a figure of " +
                                    std::to_string(raster.width()) + " x " +
                                    std::to_string(raster.height()) + " pixels.");
    // With 1000 rows and bands of 419, the bands have 419, 419 and 162 rows.
    for (int y = 0; y < raster.height(); y += band_rows) {
        const int rows = std::min(band_rows, raster.height() - y);
        raster.render_rows(band.get(), y, rows);
        // Each consumer must be done with the pixels when it returns, as the next band overwrites
        // them.
        for (RowConsumer* consumer : consumers) consumer->write_rows(buffer.data(), stride, rows);
    }
}

}  // namespace plot_utils
