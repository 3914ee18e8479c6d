// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Automatic legend placement: the candidate box that hides the least data.
#include <vector>

namespace plot_utils {

struct Point {
    double x = 0;
    double y = 0;
};

// A rectangle in points, y growing downwards.
struct Box {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool contains(Point p) const {
        return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom();
    }
};

// The drawn polylines of an axes, in points; a break in a line starts a new polyline.
using Polylines = std::vector<std::vector<Point>>;

// Data vertices inside `box` plus line segments that cross it.
int legend_badness(const Box& box, const Polylines& lines);

// Tries upper right, upper left, lower left, lower right, right, center left, center right,
// lower center, upper center and center, each inset by `inset` from the axes box; returns
// the first that covers no data, or else the least bad (earlier ones win ties).
Box best_legend_box(const Box& axes_box, double width, double height, double inset,
                    const Polylines& lines);

}  // namespace plot_utils
