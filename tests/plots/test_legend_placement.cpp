// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "plots/legend_placement.h"

namespace {

using plot_utils::best_legend_box;
using plot_utils::Box;
using plot_utils::legend_badness;
using plot_utils::Polylines;

const Box axes{0, 0, 400, 300};
constexpr double w = 80, h = 60, inset = 5;

// A polyline through the points, y growing downwards as on the page.
Polylines line(std::initializer_list<plot_utils::Point> pts) {
    return {std::vector<plot_utils::Point>(pts)};
}

TEST(LegendPlacement, FirstFreeCandidateWins) {
    struct Case {
        const char* name;
        Polylines lines;
        double x, y;  // expected top-left corner
    };
    const Case cases[] = {
        {"no data: upper right", {}, 400 - inset - w, inset},
        {"flat across the top, then down the right edge: lower left is free",
         line({{0, 20}, {200, 20}, {400, 20}, {400, 300}}), inset, 300 - inset - h},
        {"rising diagonal: upper left is free", line({{0, 300}, {400, 0}}), inset, inset},
        {"lx shape: high on the left, falling, flat at zero; upper right free",
         line({{0, 10}, {150, 10}, {250, 290}, {400, 290}}), 400 - inset - w, inset},
    };
    for (const auto& c : cases) {
        const Box b = best_legend_box(axes, w, h, inset, c.lines);
        EXPECT_DOUBLE_EQ(b.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(b.y, c.y) << c.name;
        EXPECT_EQ(legend_badness(b, c.lines), 0) << c.name;
    }
}

TEST(LegendPlacement, LeastBadWhenNoCandidateIsFree) {
    // Dense lines across the middle and the bottom, and along the top only on the right:
    // every candidate covers data, the upper left least (one segment crosses it).
    auto dense = [](double y, double from) {
        std::vector<plot_utils::Point> pts;
        for (double x = from; x <= 400; x += 10) pts.push_back({x, y});
        return pts;
    };
    std::vector<plot_utils::Point> top{{0, 20}};
    for (const auto& p : dense(20, 200)) top.push_back(p);
    const Polylines lines{top, dense(150, 0), dense(280, 0)};
    const Box b = best_legend_box(axes, w, h, inset, lines);
    EXPECT_DOUBLE_EQ(b.x, inset);
    EXPECT_DOUBLE_EQ(b.y, inset);
    EXPECT_EQ(legend_badness(b, lines), 1);
}

TEST(LegendPlacement, BadnessCountsVerticesAndCrossingSegments) {
    const Box box{10, 10, 10, 10};
    EXPECT_EQ(legend_badness(box, line({{0, 15}, {30, 15}})), 1);  // crosses, no vertex inside
    EXPECT_EQ(legend_badness(box, line({{15, 15}, {30, 15}})),
              2);  // a vertex inside and its segment
    EXPECT_EQ(legend_badness(box, line({{0, 0}, {30, 0}, {30, 30}})), 0);  // passes by
}

}  // namespace
