// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sizes a figure may be drawn at: every output checks them first, so that an absurd
// size gives a message instead of an exhausted machine.
#include "plots/figure.h"

namespace plot_utils {

// Throws lifetable_core::Error when the figure's size is not a positive finite number of
// inches or would exceed `max_pixels` on a side at `dpi`.
void check_drawable(const Figure& fig, double dpi, double max_pixels);

}  // namespace plot_utils
