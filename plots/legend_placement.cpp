// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/legend_placement.h"

#include <algorithm>
#include <array>

namespace plot_utils {
namespace {

// Liang-Barsky clipping: does the segment a-b touch the box?
bool segment_crosses(const Box& box, Point a, Point b) {
    // The two bounds hold the stretch of a + t * (b - a) that is inside all edges tested so far,
    // starting with the whole segment.
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    // Distances of a inside the left, right, top and bottom edges, negative when it lies outside.
    // The point at t is within edge i when t * p[i] <= q[i].
    const std::array<double, 4> q{a.x - box.x, box.right() - a.x, a.y - box.y, box.bottom() - a.y};
    for (std::size_t i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is wholly outside or not limited by it.
        // With a == b all four take this path, and the result is a plain point-in-box test.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Negative p enters through the edge, positive leaves. For a box from x 10 to 30 and a
        // level segment from x 0 to 40, t runs from 0.25 to 0.75.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

int legend_badness(const Box& box, const Polylines& lines) {
    int badness = 0;
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A vertex inside also makes its adjoining segments count, so one in mid-line adds
            // three.
            if (box.contains(line[i])) ++badness;
            if (i > 0 && segment_crosses(box, line[i - 1], line[i])) ++badness;
        }
    }
    return badness;
}

Box best_legend_box(const Box& axes_box, double width, double height, double inset,
                    const Polylines& lines) {
    const double left = axes_box.x + inset;
    const double right = axes_box.right() - inset - width;
    const double hcenter = axes_box.x + (axes_box.w - width) / 2;
    const double top = axes_box.y + inset;
    const double bottom = axes_box.bottom() - inset - height;
    const double vcenter = axes_box.y + (axes_box.h - height) / 2;
    const std::array<Point, 10> corners{{
        {right, top},        // upper right
        {left, top},         // upper left
        {left, bottom},      // lower left
        {right, bottom},     // lower right
        {right, vcenter},    // right
        {left, vcenter},     // center left
        {right, vcenter},    // center right
        {hcenter, bottom},   // lower center
        {hcenter, top},      // upper center
        {hcenter, vcenter},  // center
    }};
    Box best{corners[0].x, corners[0].y, width, height};
    int best_badness = -1;
    for (const Point& c : corners) {
        const Box candidate{c.x, c.y, width, height};
        const int badness = legend_badness(candidate, lines);
        if (badness == 0) return candidate;
        // Strictly less, so a tie keeps the earlier corner.
        if (best_badness < 0 || badness < best_badness) {
            best = candidate;
            best_badness = badness;
        }
    }
    return best;
}

}  // namespace plot_utils
