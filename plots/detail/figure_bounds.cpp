// SPDX-License-Identifier: GPL-3.0-or-later
#include "figure_bounds.h"

#include <cmath>

#include "core/error.h"
#include "core/number_format.h"

namespace plot_utils {

// Rejects an impossible size or resolution by throwing. Both are proved finite and positive first,
// so that the pixel test compares real numbers and a NaN cannot slip through it. A side may equal
// the limit: 8 inches at 600 dpi passes a limit of 4800.
void check_drawable(const Figure& fig, double dpi, double max_pixels) {
    const FigSize s = fig.size();
    if (!(std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0))
        throw lifetable_core::Error("Figure size must be a positive number of inches.");
    if (!(std::isfinite(dpi) && dpi > 0))
        throw lifetable_core::Error("Resolution must be a positive number.");
    if (s.width * dpi > max_pixels || s.height * dpi > max_pixels)
        throw lifetable_core::Error("Figure of " + lifetable_core::format_g6(s.width) + " x " +
                                    lifetable_core::format_g6(s.height) +
                                    " in is too large to draw at " +
                                    lifetable_core::format_g6(dpi) + " dpi.");
}

}  // namespace plot_utils
