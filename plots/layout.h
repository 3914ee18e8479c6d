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

    Point to_points(double x_value, double y_value) const;
};

struct FigureLayout {
    double width = 0;  // the figure's nominal size in points
    double height = 0;
    std::vector<AxesLayout> axes;
};

// The drawn lines of one axes as polylines in points (non-finite points break a line).
Polylines line_paths(const Axes& ax, const AxesLayout& layout);

FigureLayout layout_figure(const Figure& fig, const TextEngine& text);

}  // namespace plot_utils
