// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "chart_style.h"
#include "core/error.h"
#include "plots/charts.h"
#include "plots/figure.h"
#include "series_builders.h"

namespace {

using namespace plot_utils;
using test_series::map_of;

// Checks the figures that fig_lx, fig_mx, fig_ex and fig_metric build, mostly by reading their
// axes without drawing them. The curves come from map_of, which gives each label its own scale, so
// mx and ex tell the treatments apart while lx does not. These texts serve the tests that need a
// full label set; the others pass none or a partial one and so meet the fallback texts.
const ChartLabels window_texts{{"age_days", "Age (days)"},
                               {"lx_label", "lx"},
                               {"mx_label", "mx"},
                               {"ex_label", "ex"},
                               {"lx_title", "Survivorship (lx)"},
                               {"mx_title", "Fecundity (mx)"},
                               {"ex_title", "Life expectancy (ex)"},
                               {"lx_overlay_title", "Survivorship"},
                               {"mx_overlay_title", "Fecundity"},
                               {"ex_overlay_title", "Life expectancy"}};

std::vector<std::string> legend_labels(const Axes& ax) {
    std::vector<std::string> out;
    for (const auto& l : ax.lines) out.push_back(l.label);
    return out;
}

TEST(CurveFigures, FallbackTextsWithoutLabels) {
    const auto m = map_of({"A", "B"});
    const auto overlay = fig_lx(m);
    ASSERT_EQ(overlay->axes().size(), 1u);
    const Axes& ax = overlay->axes()[0];
    EXPECT_EQ(ax.title, "lx \u2014 Overlays");
    EXPECT_EQ(ax.ylabel, "lx");
    EXPECT_EQ(ax.xlabel, "Age (days)");

    // With overlay false the title names the treatment of the panel instead of the overlay.
    const auto stacked = fig_mx(m, {"A"}, false);
    EXPECT_EQ(stacked->axes()[0].title, "mx \u2014 A");
    EXPECT_EQ(stacked->axes()[0].ylabel, "mx");

    // A partial set replaces just the texts it holds: the missing age_days falls back, and both
    // {trt} marks in the title are filled in.
    const ChartLabels partial{{"ex_label", "Expectancy"}, {"ex_title", "{trt}: ex of {trt}"}};
    const auto ex = fig_ex(m, {"B"}, false, &partial);
    EXPECT_EQ(ex->axes()[0].ylabel, "Expectancy");
    EXPECT_EQ(ex->axes()[0].title, "B: ex of B");
    EXPECT_EQ(ex->axes()[0].xlabel, "Age (days)");
}

TEST(CurveFigures, StackedPanelsWithWindowTexts) {
    const auto fig = fig_lx(map_of({"A", "B"}), {"A", "B"}, false, &window_texts);
    ASSERT_EQ(fig->axes().size(), 2u);
    EXPECT_TRUE(fig->sharex());
    for (const Axes& ax : fig->axes()) {
        EXPECT_EQ(ax.title, "Survivorship (lx)");
        EXPECT_EQ(ax.ylabel, "lx");
        EXPECT_EQ(ax.xlabel, "Age (days)");
        EXPECT_TRUE(ax.legend);
        EXPECT_EQ(ax.xmargin, style::xmargin);
        EXPECT_EQ(ax.ymargin, style::ymargin);
        ASSERT_EQ(ax.lines.size(), 1u);
        EXPECT_EQ(ax.lines[0].color, style::palette[0]);  // the palette restarts in every panel
    }
    EXPECT_EQ(legend_labels(fig->axes()[0]), std::vector<std::string>{"A"});
    EXPECT_EQ(legend_labels(fig->axes()[1]), std::vector<std::string>{"B"});
    // The panels share one x axis, so the tick labels stand under the bottom panel alone, though
    // both panels keep their axis title.
    EXPECT_FALSE(fig->axes()[0].show_xticklabels);
    EXPECT_TRUE(fig->axes()[1].show_xticklabels);
}

TEST(CurveFigures, OrderFollowsTheListGiven) {
    const auto m = map_of({"A", "B", "C"});
    // An empty selection draws all treatments in the order of the map.
    const auto all = fig_mx(m, {}, true, &window_texts);
    EXPECT_EQ(all->axes()[0].title, "Fecundity");
    EXPECT_EQ(legend_labels(all->axes()[0]), (std::vector<std::string>{"A", "B", "C"}));

    const auto reversed = fig_mx(m, {"B", "A"});
    const Axes& ax = reversed->axes()[0];
    EXPECT_EQ(legend_labels(ax), (std::vector<std::string>{"B", "A"}));
    // Colours follow the position in the list, not the treatment: B, listed first, takes the first
    // colour.
    EXPECT_EQ(ax.lines[0].color, style::palette[0]);
    EXPECT_EQ(ax.lines[1].color, style::palette[1]);
    // B has scale 2, so its mx differs from A's; comparing lx would not show a mix-up.
    EXPECT_EQ(ax.lines[0].y, m[1].second.mx);  // B's own curve

    const auto stacked = fig_ex(m, {"C", "A"}, false);
    EXPECT_EQ(legend_labels(stacked->axes()[0]), std::vector<std::string>{"C"});
    EXPECT_EQ(stacked->axes()[0].lines[0].y, m[2].second.ex);
}

TEST(CurveFigures, StackedHeights) {
    struct Case {
        double height;
        std::size_t rows;
        double expected;
    };
    // The values fit 0.95 of the given height per panel, with a floor of 3.2 for the whole figure:
    // one panel of 3 gives 2.85 and is raised to 3.2, while two panels of 2 give 3.8, not twice
    // the floor.
    const Case cases[] = {{6, 1, 5.7},  {6, 2, 11.4}, {6, 3, 17.1},
                          {6, 5, 28.5}, {3, 1, 3.2},  {2, 2, 3.8}};
    const std::vector<std::string> names{"A", "B", "C", "D", "E"};
    const auto m = map_of(names);
    for (const auto& c : cases) {
        const std::vector<std::string> chosen(names.begin(),
                                              names.begin() + static_cast<long>(c.rows));
        const auto fig = fig_lx(m, chosen, false, nullptr, {8, c.height});
        EXPECT_DOUBLE_EQ(fig->size().height, c.expected) << c.height << " x " << c.rows;
        EXPECT_EQ(fig->size().width, 8);
        EXPECT_EQ(fig->axes().size(), c.rows);
    }
    // An overlay has one axes whatever the number of curves, so it keeps the size it was given.
    EXPECT_EQ(fig_lx(m, {"A", "B"}, true, nullptr, {8, 6})->size(), (FigSize{8, 6}));
}

TEST(CurveFigures, SingleAgeIsOneMarkerAndUnknownTreatmentFails) {
    // The lone age 0 gives an x range of zero width, which the rendering below has to cope with.
    lifetable_core::SeriesMap m{{"A", test_series::ramp(1)}};
    const auto fig = fig_lx(m);
    ASSERT_EQ(fig->axes()[0].lines.size(), 1u);
    EXPECT_EQ(fig->axes()[0].lines[0].x, std::vector<double>{0});
    EXPECT_NO_THROW(render_png(*fig, 72));

    EXPECT_THROW(fig_lx(m, {"Z"}), lifetable_core::Error);
    // One unknown name fails the whole call, even beside a known one.
    EXPECT_THROW(fig_mx(m, {"A", "Z"}, false), lifetable_core::Error);
}

TEST(CurveFigures, MetricChoosesTheBuilder) {
    const auto m = map_of({"A"});
    EXPECT_EQ(fig_metric("lx", m, {}, true, &window_texts, {})->axes()[0].title, "Survivorship");
    EXPECT_EQ(fig_metric("mx", m, {}, true, &window_texts, {})->axes()[0].title, "Fecundity");
    // Any name but lx and mx falls through to the ex figure.
    EXPECT_EQ(fig_metric("anything", m, {}, true, &window_texts, {})->axes()[0].title,
              "Life expectancy");
}

}  // namespace
