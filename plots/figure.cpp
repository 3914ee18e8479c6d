// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/figure.h"

#include <algorithm>

#include "chart_style.h"

namespace plot_utils {

FigureStyle classic_figure_style() {
    FigureStyle st;
    st.title_size = style::title_size;
    st.label_size = style::label_size;
    st.tick_label_size = style::tick_label_size;
    st.legend_size = style::legend_size;
    st.panel_letter_size = style::label_size;
    st.line_width = style::line_width;
    st.marker_size = style::marker_size;
    st.marker_edge_width = style::marker_edge_width;
    st.title_pad = style::title_pad;
    st.label_pad = style::label_pad;
    st.tick_length = style::tick_length;
    st.tick_width = style::tick_width;
    st.tick_pad = style::tick_pad;
    st.spine_width = style::spine_width;
    st.grid_width = style::grid_width;
    st.layout_pad = style::layout_pad;
    st.panel_gap = style::panel_gap;
    st.crop_margin_in = style::crop_margin_in;
    return st;
}

FigureStyle journal_style(double width_mm) {
    // Up to a double column the text stays at 8 points (the legend at 7), as the journals ask
    // for at print size; lines and markers thicken a little with the width so that a wide figure
    // does not look faint. Past a double column the whole figure grows in proportion.
    constexpr double double_column_mm = 174;
    const double w = std::clamp(width_mm, 84.0, double_column_mm);
    const double thick = 1 + 0.25 * (w - 84) / (double_column_mm - 84);
    const double grow = std::max(1.0, width_mm / double_column_mm);
    FigureStyle st;
    st.title_size = 8 * grow;
    st.label_size = 8 * grow;
    st.tick_label_size = 8 * grow;
    st.legend_size = 7 * grow;  // so that a legend fits inside the panels of a column figure
    st.panel_letter_size = 9 * grow;
    st.line_width = 0.9 * thick * grow;
    st.marker_size = 3.6 * thick * grow;
    st.marker_edge_width = 0.5 * thick * grow;
    st.marker_spacing = 9 * grow;
    st.title_pad = 4 * grow;
    st.label_pad = 2.5 * grow;
    st.tick_length = 2.5 * grow;
    st.tick_width = 0.5 * thick * grow;
    st.tick_pad = 2 * grow;
    st.spine_width = 0.6 * thick * grow;
    st.grid_width = 0;  // no grid: the journals' figures go without
    st.layout_pad = 2 * grow;
    st.panel_gap = 5 * grow;
    st.crop_margin_in = 0.02;
    st.markup = true;
    return st;
}

void FigureDeleter::operator()(Figure* f) const {
    delete f;
}

Line& Axes::plot(std::vector<double> x, std::vector<double> y, std::string label) {
    const Rgb color = style::palette[lines.size() % style::palette.size()];
    lines.push_back(Line{std::move(x), std::move(y), std::move(label), color, Marker::circle, {}});
    return lines.back();
}

void Figure::add_column(std::size_t rows, bool sharex) {
    axes_.assign(rows, Axes{});
    sharex_ = sharex;
}

}  // namespace plot_utils
