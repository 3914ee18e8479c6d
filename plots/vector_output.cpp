// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/vector_output.h"

#include <cairo-ps.h>
#include <cairo-svg.h>

#include <cmath>
#include <memory>

#include "chart_style.h"
#include "core/error.h"
#include "figure_bounds.h"
#include "font_lock.h"
#include "plots/layout.h"
#include "plots/text.h"
#include "renderer.h"

namespace plot_utils {
namespace {

// PostScript and PDF pages reach about 200 inches; a figure must fit one.
constexpr double max_page_points = 14400;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

}  // namespace

// Cairo calls this from C code, which an exception must not cross, so a sink failure becomes a
// stored text and an error status. `closure` must be the CairoStream given when the surface was
// made.
cairo_status_t CairoStream::write(void* closure, const unsigned char* data, unsigned int length) {
    auto* stream = static_cast<CairoStream*>(closure);
    // Once a failure is stored, later blocks are refused without reaching the sink, so the text
    // stays that of the first failure.
    if (!stream->error.empty()) return CAIRO_STATUS_WRITE_ERROR;
    try {
        stream->sink->write(data, length);
    } catch (const std::exception& e) {
        stream->error = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void check_cairo(cairo_surface_t* surface, const CairoStream& stream) {
    // The stream's text goes first: a refused write also puts the surface in an error state, whose
    // general message would hide the cause.
    if (!stream.error.empty()) throw lifetable_core::Error(stream.error);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw lifetable_core::Error(std::string("Drawing failed: ") +
                                    cairo_status_to_string(status) + ".");
}

// Draws the whole figure once onto a recording surface, only to measure the ink that
// draw_vector_page will later place.
VectorPage vector_page(const Figure& fig) {
    const detail::FontLock lock(detail::font_lock());
    check_drawable(fig, 72, max_page_points);
    const TextEngine text;
    const FigureLayout layout = layout_figure(fig, text);
    // With null extents the recording is unbounded, so ink outside the figure's nominal area is
    // measured instead of clipped.
    SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
                         &cairo_surface_destroy);
    cairo_t* cr = cairo_create(recording.get());
    draw_figure(cr, fig, layout, text);
    cairo_destroy(cr);
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
    const double pad = fig.style().crop_margin_in * 72;
    // The origin moves the ink's corner to (pad, pad). With x = -5, w = 200 and pad = 3 the page
    // is 206 wide and origin_x is 8, so the ink runs from 3 to 203.
    VectorPage page{w + 2 * pad, h + 2 * pad, pad - x, pad - y};
    // A page size to reach: white shared out on both sides of the ink.
    const double grow_x = std::max(0.0, fig.style().page_width_in * 72 - page.width);
    // A requested size can only enlarge the page: at 0, or below the ink's size, the growth is 0
    // and nothing is cropped. A width of 216 over 206 grows by 10, adding 5 on each side.
    const double grow_y = std::max(0.0, fig.style().page_height_in * 72 - page.height);
    page.width += grow_x;
    page.height += grow_y;
    page.origin_x += grow_x / 2;
    page.origin_y += grow_y / 2;
    // The negated test also refuses a NaN size, which a plain "greater than" would let through.
    if (!(page.width <= max_page_points && page.height <= max_page_points))
        throw lifetable_core::Error("Figure is too large for a vector page.");
    return page;
}

// The layout is computed again here, so `page` must come from vector_page on the same, unchanged
// figure, or the ink misses its margins. The save and restore keep the translation and source
// colour from the caller's context.
void draw_vector_page(cairo_t* cr, const Figure& fig, const VectorPage& page) {
    const detail::FontLock lock(detail::font_lock());
    const TextEngine text;
    const FigureLayout layout = layout_figure(fig, text);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, page.origin_x, page.origin_y);
    draw_figure(cr, fig, layout, text);
    cairo_restore(cr);
}

namespace {

// One page of a single-page vector format: `create` makes the surface of the page's size on
// the stream and sets it up.
void write_one_page(const Figure& fig, ByteSink& sink,
                    cairo_surface_t* (*create)(CairoStream& stream, const VectorPage& page)) {
    // Held across measuring and drawing. Both called functions take the lock again on this thread,
    // so it has to allow nesting.
    const detail::FontLock lock(detail::font_lock());
    const VectorPage page = vector_page(fig);
    // Declared before the surface so that it is destroyed after it: destroying an unfinished
    // surface can still write to the stream.
    CairoStream stream{&sink, {}};
    SurfacePtr surface(create(stream, page), &cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    draw_vector_page(cr, fig, page);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes out what the surface still holds, so errors are checked only afterwards; an
    // earlier check could miss a failed last write.
    cairo_surface_finish(surface.get());
    check_cairo(surface.get(), stream);
}

}  // namespace

void write_eps(const Figure& fig, ByteSink& sink) {
    write_one_page(fig, sink, [](CairoStream& stream, const VectorPage& page) {
        cairo_surface_t* surface = cairo_ps_surface_create_for_stream(&CairoStream::write, &stream,
                                                                      page.width, page.height);
        // Has to be set before anything is drawn on the page.
        cairo_ps_surface_set_eps(surface, TRUE);
        return surface;
    });
}

void write_svg(const Figure& fig, ByteSink& sink) {
    write_one_page(fig, sink, [](CairoStream& stream, const VectorPage& page) {
        cairo_surface_t* surface = cairo_svg_surface_create_for_stream(&CairoStream::write, &stream,
                                                                       page.width, page.height);
        // Sized in points, so the file states the figure's printed size.
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
        return surface;
    });
}

}  // namespace plot_utils
