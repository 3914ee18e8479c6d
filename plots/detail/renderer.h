// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws a laid-out figure onto any Cairo context whose user space is in points.
#include <cairo.h>

#include "plots/figure.h"
#include "plots/layout.h"
#include "plots/text.h"

namespace plot_utils {

// Everything but the background, which the output paints itself. Every colour is opaque,
// so PostScript output stays pure vector.
void draw_figure(cairo_t* cr, const Figure& fig, const FigureLayout& layout,
                 const TextEngine& text);

}  // namespace plot_utils
