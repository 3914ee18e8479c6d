// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Constrained layout: where every part of a figure goes, in points from the figure's top
// left corner, so that titles, labels, tick labels and legends fit without overlapping.
#include <string>
#include <vector>

#include "plots/figure.h"
#include "plots/legend_placement.h"
#include "plots/text.h"

namespace plot_utils {

struct AxisLayout {
    double lo = 0;  // view limits
    double hi = 1;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};

struct LegendLayout {
    Box box;
    double row_height = 0;
    std::vector<double> row_centers;  // y of each entry
};

struct TableLayout {
    Box box;
    std::vector<double> col_widths;  // left to right, summing to box.w
    double row_height = 0;
};

struct AxesLayout {
    Box box;
    AxisLayout x;
    AxisLayout y;
    bool legend = false;
    LegendLayout legend_box;
    std::vector<TableLayout> tables;
    double ylabel_x = 0;  // left edge of the rotated y label
    double xlabel_y = 0;  // top of the x label
    double title_baseline = 0;
    bool right_axis = false;  // a second y axis at the right
    AxisLayout y2;
    double right_ylabel_x = 0;  // left edge of its rotated label

    Point to_points(double x_value, double y_value) const;
    Point to_points_right(double x_value, double y_value) const;  // on the right axis
};

struct FigureLayout {
    double width = 0;  // the figure's nominal size in points
    double height = 0;
    std::vector<AxesLayout> axes;
};

// The drawn lines of one axes as polylines in points (non-finite points break a line), the
// right axis's after the left's.
Polylines line_paths(const Axes& ax, const AxesLayout& layout);
// One line's runs, on the left or the right y axis, added to `out`.
void add_line_paths(const Line& line, const AxesLayout& layout, bool right, Polylines& out);

FigureLayout layout_figure(const Figure& fig, const TextEngine& text);

}  // namespace plot_utils
