// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ten chart texts that every drawing action of the window and the command line hands to
// the figure builders, so that a chart looks the same wherever it is made.
#include "plots/charts.h"

namespace plot_utils {

const ChartLabels& window_chart_labels();

}  // namespace plot_utils
