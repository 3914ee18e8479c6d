// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Major ticks of a linear axis at "nice" values (steps 1, 2, 2.5, 5 and 10 times a power
// of ten), and their labels.
#include <string>
#include <utility>
#include <vector>

namespace plot_utils {

// Equal ends widened so that an axis always has a span: 0 by ±1, others by ±5% of |value|.
std::pair<double, double> nonsingular(double vmin, double vmax);

// How many intervals an axis of `length_pt` with tick labels of `label_size` points wants:
// one per three label heights along x, per two along y, between 1 and 9.
int tick_bins(double length_pt, double label_size, bool x_axis);

// The tick values for the view (vmin, vmax) with about `nbins` intervals; only the ticks
// inside the view are returned.
std::vector<double> nice_ticks(double vmin, double vmax, int nbins);

// Labels with one number of decimals for the whole axis (the fewest that show every tick
// exactly), a true minus sign for negatives.
std::vector<std::string> tick_labels(const std::vector<double>& ticks);

}  // namespace plot_utils
