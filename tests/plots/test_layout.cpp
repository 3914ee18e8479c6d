// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "chart_style.h"
#include "plots/charts.h"
#include "plots/figure.h"
#include "plots/layout.h"
#include "plots/text.h"
#include "series_builders.h"

namespace {

using namespace plot_utils;

// Checks the positions that layout_figure computes, without drawing anything. Each test builds a
// figure, lays it out with a TextEngine and compares boxes, axis ranges and text positions, with y
// growing downwards. Text sizes are measured with the same engine, so most limits follow the font
// instead of being fixed numbers. Stacked panels, flat or missing data, a legend too large for its
// axes and the table page are each covered.
struct Case {
    FigSize size;
    std::size_t rows;
    bool overlay;
};

// With overlay set, rows counts the curves in a single axes; otherwise it counts the panels, and
// fig_mx derives the figure's height from c.size.height and that count. The 55 ages make the tick
// labels reach two digits.
FigurePtr build(const Case& c) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.rows; ++i) names.push_back("T" + std::to_string(i + 1));
    return fig_mx(test_series::map_of(names, 55), {}, c.overlay, nullptr, c.size);
}

// Only x is of use here; the low end of the y axis merely completes the point.
double tick_pos(const AxesLayout& al, double t) {
    return al.to_points(t, al.y.lo).x;
}

// For the sizes the Charts tab commonly gets, everything stays inside the figure and no
// neighbours overlap.
TEST(Layout, FitsAndDoesNotOverlap) {
    const Case cases[] = {{{8, 6}, 5, true},   {{4, 3}, 5, true},  {{12, 4}, 5, true},
                          {{8, 6}, 1, false},  {{8, 6}, 5, false}, {{4, 3}, 3, false},
                          {{12, 4}, 2, false}, {{3, 2}, 1, true}};
    const TextEngine text;
    for (const auto& c : cases) {
        const auto fig = build(c);
        const FigureLayout layout = layout_figure(*fig, text);
        const std::string name = std::to_string(c.size.width) + "x" +
                                 std::to_string(c.size.height) + " rows " + std::to_string(c.rows);
        // Bottom edge of the panel above. It starts at 0, the top of the figure, so the first
        // title is held inside the page by the same check as the later ones.
        double previous_bottom = 0;
        for (std::size_t i = 0; i < layout.axes.size(); ++i) {
            const AxesLayout& al = layout.axes[i];
            const Axes& ax = fig->axes()[i];
            const TextExtent title = text.measure(ax.title, {style::title_size, false});
            // The baseline from measure is the distance down from the top of the text, so the
            // difference is the title's top edge.
            EXPECT_GT(al.title_baseline - title.baseline, previous_bottom) << name;
            EXPECT_GE(al.ylabel_x, 0) << name;
            EXPECT_GT(al.box.w, 0) << name;
            EXPECT_GT(al.box.h, 0) << name;
            EXPECT_LE(al.box.right(), layout.width) << name;
            // xlabel_y is the top of the label, so adding the height gives the lowest point of
            // this panel.
            previous_bottom =
                al.xlabel_y + text.measure(ax.xlabel, {style::label_size, false}).height;
            // Neighbouring x tick labels keep apart.
            for (std::size_t t = 1; t < al.x.ticks.size(); ++t) {
                // Labels are centred on their ticks, so two of them touch when the gap equals half
                // the sum of their widths: widths of 14 and 16 need more than 15.
                const double gap = tick_pos(al, al.x.ticks[t]) - tick_pos(al, al.x.ticks[t - 1]);
                const double half_widths = (text.measure(al.x.labels[t], {12, false}).width +
                                            text.measure(al.x.labels[t - 1], {12, false}).width) /
                                           2;
                EXPECT_GT(gap, half_widths) << name;
            }
            EXPECT_GE(al.legend_box.box.x, al.box.x) << name;
            EXPECT_LE(al.legend_box.box.right(), al.box.right()) << name;
        }
        // After the loop this is the bottom of the last panel, which must still lie on the page.
        EXPECT_LE(previous_bottom, layout.height) << name;
    }
}

TEST(Layout, SharedXAxisAndAlignedPanels) {
    // The curves end at ages 9 and 39, so a shared axis has to take its range from the longer one,
    // in whichever panel it stands.
    lifetable_core::SeriesMap m{{"A", test_series::ramp(10)}, {"B", test_series::ramp(40)}};
    const auto fig = fig_lx(m, {}, false);
    const TextEngine text;
    const FigureLayout layout = layout_figure(*fig, text);
    ASSERT_EQ(layout.axes.size(), 2u);
    const AxesLayout& top = layout.axes[0];
    const AxesLayout& bottom = layout.axes[1];
    EXPECT_EQ(top.x.lo, bottom.x.lo);
    EXPECT_EQ(top.x.hi, bottom.x.hi);
    // The margin is 2 % of the range 0 to 39, that is 0.78, so both axes end at 39.78.
    EXPECT_NEAR(bottom.x.hi, 39 + 0.02 * 39, 1e-9);
    EXPECT_EQ(top.box.x, bottom.box.x);
    EXPECT_EQ(top.box.w, bottom.box.w);
    EXPECT_EQ(top.box.h, bottom.box.h);
    EXPECT_LT(top.box.bottom(), bottom.box.y);
}

TEST(Layout, MarginsAndDegenerateRanges) {
    // One series gives three kinds of range: lx a normal one, mx a flat one at 2, and ex none at
    // all, as its values are NaN.
    lifetable_core::Series s;
    s.age = {0, 10};
    s.lx = {1, 0};
    s.mx = {2, 2};
    s.ex = {std::nan(""), std::nan("")};
    const lifetable_core::SeriesMap m{{"A", s}};
    const TextEngine text;
    const auto lx = layout_figure(*fig_lx(m), text).axes[0];
    // Ages 0 to 10 get 2 % on either side, hence -0.2 and 10.2; lx from 0 to 1 gets 5 %, hence
    // -0.05 and 1.05.
    EXPECT_NEAR(lx.x.lo, -0.2, 1e-12);
    EXPECT_NEAR(lx.x.hi, 10.2, 1e-12);
    EXPECT_NEAR(lx.y.lo, -0.05, 1e-12);
    EXPECT_NEAR(lx.y.hi, 1.05, 1e-12);
    const auto mx = layout_figure(*fig_mx(m), text).axes[0];
    // A share of a zero range is still zero, so the axis must be widened around the value in some
    // other way to leave a height to scale by.
    EXPECT_LT(mx.y.lo, 2);
    EXPECT_GT(mx.y.hi, 2);
    const auto ex = layout_figure(*fig_ex(m), text).axes[0];  // nothing drawable
    EXPECT_LT(ex.y.lo, ex.y.hi);
}

}  // namespace

namespace {

TEST(Layout, LegendThatFitsNowhereInsideGoesBeside) {
    std::vector<std::string> names;
    // Nine long labels make a legend that is too large for a figure of 6 x 3.
    for (int i = 0; i < 9; ++i) names.push_back("Neem 0.5% (field) " + std::to_string(i));
    const TextEngine text;
    const auto fig = fig_mx(test_series::map_of(names, 40), {}, true, nullptr, {6, 3});
    const auto layout = layout_figure(*fig, text);
    const AxesLayout& al = layout.axes[0];
    // The legend starts to the right of the axes and still ends inside the figure, so the axes
    // must leave it that width.
    EXPECT_GT(al.legend_box.box.x, al.box.right());
    EXPECT_LE(al.legend_box.box.right(), layout.width);

    // A curve that leaves the upper right free keeps its legend there, inside.
    const auto lx = fig_lx(test_series::map_of({"A", "B"}, 40), {}, true, nullptr, {8, 6});
    const auto lx_layout = layout_figure(*lx, text).axes[0];
    EXPECT_LT(lx_layout.legend_box.box.right(), lx_layout.box.right());
    // y grows downwards, so this keeps the legend within 20 points of the top edge.
    EXPECT_LT(lx_layout.legend_box.box.y, lx_layout.box.y + 20);
}

}  // namespace

namespace {

// The report's summary table: every text inside its own cell, whatever the labels, and the
// table centred in its hidden axes.
TEST(Layout, TableColumnsHoldTheirTexts) {
    const std::vector<std::string> headers{
        "Tratamento", "R0", "T", "rm", "lambda", "DT", "e0", "vida_media", "n_individuos"};
    auto row = [](const std::string& label) {
        return std::vector<std::string>{label, "119.5231", "20.6038", "0.2592", "1.2959",
                                        "nan", "39.95",    "40.45",   "20"};
    };
    const std::string very_long(160, 'W');
    struct TableCase {
        std::vector<std::string> labels;
        bool equal_widths;
    };
    // Short labels leave all columns equally wide, while a long label must widen its own column,
    // up to 160 letters and more.
    const TableCase cases[] = {{{"Control", "Neem 0.5%"}, true},
                               {{"A", "Neem extract 0.5% (field strain)"}, false},
                               {{very_long, very_long + "x"}, false}};
    const TextEngine text;
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> cells;
        for (const auto& label : c.labels) cells.push_back(row(label));
        const auto fig = table_page("Life Table Summary", headers, cells);
        const AxesLayout al = layout_figure(*fig, text).axes[0];
        ASSERT_EQ(al.tables.size(), 1u);
        const TableLayout& tl = al.tables[0];
        // Cut to 40 characters to keep the failure messages readable.
        const std::string name = c.labels.back().substr(0, 40);
        ASSERT_EQ(tl.col_widths.size(), headers.size()) << name;

        const TextStyle ts{8, false};
        double sum = 0;
        for (std::size_t col = 0; col < headers.size(); ++col) {
            const double w = tl.col_widths[col];
            sum += w;
            EXPECT_GT(w, text.measure(headers[col], ts).width) << name << " col " << col;
            // Body texts end a tenth of the width in from the right border.
            for (const auto& r : cells)
                EXPECT_LT(text.measure(r[col], ts).width, 0.9 * w) << name << " col " << col;
        }
        // The columns must fill the table's box exactly, with no gap or overhang.
        EXPECT_NEAR(sum, tl.box.w, 1e-6) << name;
        // The table may outgrow its axes but never be narrower; centring is checked next for
        // either case.
        EXPECT_GE(tl.box.w, al.box.w - 1e-6) << name;
        EXPECT_NEAR(tl.box.x + tl.box.w / 2, al.box.x + al.box.w / 2, 1e-6) << name;
        EXPECT_NEAR(tl.box.y + tl.box.h / 2, al.box.y + al.box.h / 2, 1e-6) << name;
        EXPECT_NEAR(tl.row_height, 10 * 1.2 * 1.2, 1e-12) << name;
        const auto [narrow, wide] = std::minmax_element(tl.col_widths.begin(), tl.col_widths.end());
        // The spread between the widest and narrowest column decides both ways, so unequal widths
        // are required where equal_widths is false.
        EXPECT_EQ(*wide - *narrow < 1e-9, c.equal_widths) << name;
    }
}

}  // namespace
