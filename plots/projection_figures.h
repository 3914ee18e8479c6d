// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures of a population projection, in the two-sex figures' style: the projected numbers
// by stage on a logarithmic axis (with the bootstrap band of the total shaded and the totals of
// the two lambda samples dashed), and the stable age-stage distribution. One panel per treatment.
#include <string>
#include <vector>

#include "plots/charts.h"
#include "plots/twosex_figures.h"
#include "stats/projection_run.h"

namespace plot_utils {

struct ProjectionFigureInput {
    const stats_bootstrap::TreatmentProjection* treatment = nullptr;
    // Its samples and bands; nullptr without a bootstrap.
    const stats_bootstrap::ProjectionUncertainty* uncertainty = nullptr;
};

// The inputs of every treatment of a run, in order.
std::vector<ProjectionFigureInput> projection_figure_inputs(
    const stats_bootstrap::ProjectionRun& run);

// The note under a projection figure: the start, the bands' replicates and what the lambda
// samples are.
std::string projection_figure_note(const stats_bootstrap::ProjectionRun& run);

// The projected numbers of every stage and the total by day; `note` (plain text) goes under
// the figure. Throws lifetable_core::Error when `treatments` is empty.
FigurePtr projection_figure(const std::vector<ProjectionFigureInput>& treatments,
                            const JournalSize& size, const std::string& note = {});

// The treatments of a run whose projection has the consumption series, in order.
std::vector<ProjectionFigureInput> consumption_figure_inputs(
    const stats_bootstrap::ProjectionRun& run);
std::string consumption_figure_note(const stats_bootstrap::ProjectionRun& run);

// The projected daily consumption and its running sum by day on a logarithmic axis, with the
// bootstrap band of the daily consumption shaded and that of the two lambda samples dashed.
// Throws lifetable_core::Error when `treatments` is empty or one lacks consumption data.
FigurePtr consumption_projection_figure(const std::vector<ProjectionFigureInput>& treatments,
                                        const JournalSize& size, const std::string& note = {});

// a_xj by age, one curve per stage; a treatment without one gets a panel that says so.
FigurePtr stable_distribution_figure(const std::vector<ProjectionFigureInput>& treatments,
                                     const JournalSize& size);

// The log axis of values from `smallest` to `largest` (positive): limits and ticks at powers
// of ten, every second or third power past eight decades, at most twelve decades below the top.
struct LogAxis {
    int lo = 0;  // decades: the axis runs from 10^lo to 10^hi
    int hi = 1;
    std::vector<int> ticks;
};
LogAxis log_axis(double smallest, double largest);
// "10³", "10⁻²", "1" for 10⁰.
std::string power_of_ten_label(int exponent);

}  // namespace plot_utils
