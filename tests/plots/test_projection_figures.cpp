// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_projection.h"
#include "core/twosex_stable.h"
#include "plots/figure.h"
#include "plots/projection_figures.h"
#include "plots/raster.h"
#include "plots/text.h"
#include "stats/projection_bootstrap.h"
#include "table_builders.h"

namespace {

using namespace plot_utils;
using namespace test_tables;
using lifetable_core::SeriesKind;

// Checks the figures drawn from a bootstrapped population projection: the log axis and its labels,
// the numbers and stable distribution figures, and the consumption figure. make_run builds two
// small treatments, runs the estimate, the projection and the bootstrap on them, and returns a
// Projected that the figure tests turn into inputs and then into figures. The assertions read
// axes, lines and bands from the figure object, where y values are exponents of ten. Rasterizing
// comes last and only has to finish without throwing.
TEST(ProjectionFigures, LogAxisSpansPowersOfTen) {
    struct Case {
        double smallest, largest;
        int lo, hi;
        std::vector<int> ticks;
    };
    const std::vector<Case> cases{
        {3, 450, 0, 3, {0, 1, 2, 3}},
        {1, 1000, 0, 3, {0, 1, 2, 3}},  // powers of ten are their own bounds
        {0.02, 5, -2, 1, {-2, -1, 0, 1}},
        {7, 7, 0, 1, {0, 1}},                               // one value still spans a decade
        {1e-3, 1e7, -3, 7, {-2, 0, 2, 4, 6}},               // ten decades: every second power
        {1e-40, 1e20, 8, 20, {8, 10, 12, 14, 16, 18, 20}},  // at most twelve below the top
        {1, 1e290, 278, 290, {278, 280, 282, 284, 286, 288, 290}},
    };
    for (const auto& c : cases) {
        // Each case has a different largest value, so it is enough to name the case that failed.
        SCOPED_TRACE(c.largest);
        const LogAxis a = log_axis(c.smallest, c.largest);
        // The bounds are the exponents around the data: 3 to 450 gives 0 and 3, since 450 lies
        // between 10^2 and 10^3.
        EXPECT_EQ(a.lo, c.lo);
        EXPECT_EQ(a.hi, c.hi);
        // Ticks may stop short of the bounds. From -3 to 7 every second power is an even one, so
        // the ticks run from -2 to 6.
        EXPECT_EQ(a.ticks, c.ticks);
    }
    EXPECT_EQ(power_of_ten_label(0), "10\u2070");
    EXPECT_EQ(power_of_ten_label(12), "10\u00b9\u00b2");
    EXPECT_EQ(power_of_ten_label(-3), "10\u207b\u00b3");
}

// Two treatments, the second without eggs: no stable distribution, a projection that dies out.
struct Projected {
    // The cohort field of each treatment in the run is an index into this vector, so the order
    // must not change after make_run.
    std::vector<lifetable_core::TwoSexCohort> cohorts;
    stats_bootstrap::ProjectionRun run;
};

// With `eats`, the individuals of A ate on every day but their first.
Projected make_run(bool eats = false) {
    Projected r;
    std::vector<Ind> ind;
    std::vector<Egg> egg;
    lifetable_core::Table food{lifetable_core::consumption_columns(), {}};
    for (const char* label : {"A", "B"})
        for (int i = 0; i < 6; ++i) {
            // Sexes alternate, so ids 1, 3 and 5 are female. The two last numbers vary with i to
            // keep the individuals from being identical: i = 0 gives 3 and 2, i = 1 gives 4 and 3.
            ind.push_back(
                {txt(label), num(i + 1), txt(i % 2 ? "M" : "F"), num(3 + i % 3), num(2 + i % 2)});
            // The bound is the sum of the two numbers given to the individual above: i = 0 has 3 +
            // 2 = 5, so its rows cover days 1 to 4. Day 0 has no row, which the consumption test
            // relies on.
            if (eats && label[0] == 'A')
                for (int x = 1; x < 5 + i % 3 + i % 2; ++x)
                    food.rows.push_back({txt(label), num(i + 1), num(x), num(1 + x % 3)});
            // Only the females of A lay, 4 eggs on each of two days. B gets no row at all, which
            // makes its projection end at zero.
            if (label[0] == 'A' && i % 2 == 0)
                for (int d = 1; d <= 2; ++d)
                    egg.push_back({txt(label), num(i + 1), num(d), num(4)});
        }
    // The food table is passed only when it was filled; a null pointer stands for a run without
    // consumption data.
    r.cohorts = lifetable_core::build_twosex_cohorts(individuals(ind), eggs(egg), nullptr,
                                                     eats ? &food : nullptr)
                    .cohorts;
    stats_bootstrap::ProjectionRequest request;
    // Must equal the day count passed to project below, so that the bootstrap covers the same days
    // as the point projection.
    request.days = 30;
    for (std::size_t t = 0; t < r.cohorts.size(); ++t) {
        const auto& c = r.cohorts[t];
        auto& tp = r.run.treatments.emplace_back();
        tp.cohort = t;
        tp.label = c.label;
        for (const auto& s : c.stages) tp.stages.push_back(s.name);
        lifetable_core::TwoSexCurves curves;
        // The estimate also fills curves, so it has to run before sxj is read for the stable
        // distribution.
        const double rate = lifetable_core::twosex_estimate(c, &curves)["r"];
        tp.axj = lifetable_core::stable_age_stage_distribution(curves.sxj, rate);
        const auto table = lifetable_core::projection_table(c);
        tp.projection =
            lifetable_core::project(table, lifetable_core::egg_start(table, 10), 30, tp.stages);
        // projected and last_day are parallel: both get one entry per treatment, in the same
        // order.
        request.projected.push_back(t);
        request.last_day.push_back(tp.projection.last_day);
    }
    stats_bootstrap::BootstrapOptions o;
    o.n_boot = 200;
    // A fixed seed keeps the bands the same from run to run.
    o.random_state = 4;
    // The run keeps its own copy of the replicate count, so change it together with o.n_boot.
    r.run.n_boot = 200;
    r.run.boot = stats_bootstrap::projection_bootstrap(r.cohorts, request, o);
    return r;
}

TEST(ProjectionFigures, DrawsStagesTotalBandAndSamplesOnALogAxis) {
    const Projected r = make_run();
    const auto inputs = projection_figure_inputs(r.run);
    const auto fig =
        projection_figure(inputs, JournalSize::single_column(), projection_figure_note(r.run));
    ASSERT_EQ(fig->axes().size(), 2u);
    const Axes& a = fig->axes()[0];
    EXPECT_TRUE(a.fixed_y);
    // Axis limits are exponents, so ylo converts straight to the power shown on the lowest tick.
    EXPECT_EQ(a.yticklabels.front(), power_of_ten_label(static_cast<int>(a.ylo)));
    // Stages, the total (thicker, black), then the two samples (thin, dashed).
    const std::size_t stages = r.run.treatments[0].stages.size();
    ASSERT_EQ(a.lines.size(), stages + 3);
    EXPECT_GT(a.lines[stages].width, 1);
    EXPECT_LT(a.lines[stages + 1].width, 1);
    EXPECT_FALSE(a.lines[stages + 1].dashes.empty());
    ASSERT_EQ(a.bands.size(), 1u);
    // B dies out: zeros are not drawn, and its band's lower edge at 0 lies on the axis.
    const Axes& b = fig->axes()[1];
    const auto& total = r.run.treatments[1].projection.find(SeriesKind::total)->values;
    // Guards the checks below: they mean something only if the projection of B really ends at
    // zero.
    ASSERT_EQ(total.back(), 0);
    // Zero has no logarithm, so the point is NaN and leaves a gap instead of a value of minus
    // infinity.
    EXPECT_TRUE(std::isnan(b.lines[stages].y.back()));
    ASSERT_EQ(b.bands.size(), 1u);
    EXPECT_EQ(b.bands[0].low.back(), b.ylo);
    EXPECT_NE(b.xlabel.find("2.5th and 97.5th percentiles"), std::string::npos);

    const auto stable = stable_distribution_figure(inputs, JournalSize::single_column());
    EXPECT_FALSE(stable->axes()[0].lines.empty());
    // The second treatment keeps its panel, empty, and the title tells the reader why.
    EXPECT_TRUE(stable->axes()[1].lines.empty());
    EXPECT_NE(stable->axes()[1].title.find("No stable distribution"), std::string::npos);

    const TextEngine text;
    for (const auto* f : {fig.get(), stable.get()}) {
        for (const auto& ax : f->axes()) {
            for (const auto* t : {&ax.ylabel, &ax.xlabel, &ax.title})
                EXPECT_EQ(text.unknown_glyphs(*t, {8, false, true}), 0) << *t;
            // Tick labels are made of superscript digits and the superscript minus, which a font
            // may lack.
            for (const auto& l : ax.yticklabels) EXPECT_EQ(text.unknown_glyphs(l, {8, false}), 0);
        }
        const RasterFigure drawn(*f, 150);
    }
}

TEST(ProjectionFigures, DrawsTheConsumptionOfTreatmentsWithDataOnItsOwnFigure) {
    const Projected r = make_run(true);
    // The numbers figure is unchanged: stages, total and samples only.
    const auto numbers =
        projection_figure(projection_figure_inputs(r.run), JournalSize::single_column());
    EXPECT_EQ(numbers->axes()[0].lines.size(), r.run.treatments[0].stages.size() + 3);

    const auto inputs = consumption_figure_inputs(r.run);
    // Stops here on a wrong count, since the panel and line checks below assume that A is the only
    // treatment.
    ASSERT_EQ(inputs.size(), 1u);  // B has no consumption row
    const auto fig = consumption_projection_figure(inputs, JournalSize::single_column(),
                                                   consumption_figure_note(r.run));
    ASSERT_EQ(fig->axes().size(), 1u);
    const Axes& a = fig->axes()[0];
    EXPECT_TRUE(a.fixed_y);
    // The daily line, the running sum and two dashed samples; there are no stage lines here.
    ASSERT_EQ(a.lines.size(), 4u);
    EXPECT_EQ(a.lines[0].label, "Per day");
    EXPECT_EQ(a.lines[1].label, "Running sum");
    EXPECT_FALSE(a.lines[2].dashes.empty());
    ASSERT_EQ(a.bands.size(), 1u);
    // Day 0 eats nothing (not drawn); the running sum is the log of the sum of the days.
    const auto& daily = r.run.treatments[0].projection.find(SeriesKind::consumption)->values;
    EXPECT_TRUE(std::isnan(a.lines[0].y[0]));
    // The sum is taken before the logarithm. Day 0 is left out because it adds nothing.
    EXPECT_DOUBLE_EQ(a.lines[1].y[3], std::log10(daily[1] + daily[2] + daily[3]));
    EXPECT_NE(a.xlabel.find("daily consumption"), std::string::npos);
    const TextEngine text;
    for (const auto* t : {&a.ylabel, &a.xlabel})
        EXPECT_EQ(text.unknown_glyphs(*t, {8, false, true}), 0) << *t;
    const RasterFigure drawn(*fig, 150);

    // Inputs made for the numbers figure must be refused with an Error, not drawn as consumption.
    EXPECT_THROW(consumption_projection_figure(projection_figure_inputs(r.run),
                                               JournalSize::single_column()),
                 lifetable_core::Error);
}

}  // namespace
