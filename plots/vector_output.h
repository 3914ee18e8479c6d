// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Vector outputs (EPS, PDF pages): the figure drawn in points, translated so that its ink
// box plus the margin becomes the page.
#include <cairo.h>

#include <string>

#include "plots/byte_sink.h"
#include "plots/figure.h"

namespace plot_utils {

// A Cairo stream that writes into a sink and remembers the first failure.
struct CairoStream {
    ByteSink* sink = nullptr;
    std::string error;
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length);
};

// The page size of the cropped figure, and where the figure's origin goes on it.
struct VectorPage {
    double width = 0;
    double height = 0;
    double origin_x = 0;
    double origin_y = 0;
};

VectorPage vector_page(const Figure& fig);

// Paints the white page and draws the figure on the current page of `cr`.
void draw_vector_page(cairo_t* cr, const Figure& fig, const VectorPage& page);

void write_eps(const Figure& fig, ByteSink& sink);

// SVG 1.1 in points, the page as for EPS.
void write_svg(const Figure& fig, ByteSink& sink);

// Throws the stream's or the surface's error, if any.
void check_cairo(cairo_surface_t* surface, const CairoStream& stream);

}  // namespace plot_utils
