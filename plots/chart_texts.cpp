// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/chart_texts.h"

namespace plot_utils {

// Builds the label table once, on the first call, and hands every caller the same constant map.
// Its keys are the ones the curve figures form from a metric's name.
const ChartLabels& window_chart_labels() {
    static const ChartLabels labels{
        {"age_days", "Age (days)"},
        {"lx_label", "lx"},
        {"mx_label", "mx"},
        {"ex_label", "ex"},
        {"lx_title", "Survivorship (lx)"},
        {"mx_title", "Fecundity (mx)"},
        {"ex_title", "Life expectancy (ex)"},
        {"lx_overlay_title", "Survivorship"},
        {"mx_overlay_title", "Fecundity"},
        {"ex_overlay_title", "Life expectancy"},
    };
    return labels;
}

}  // namespace plot_utils
