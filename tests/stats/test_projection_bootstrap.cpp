// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "bounded_draw.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_projection.h"
#include "engine.h"
#include "stats/compare.h"
#include "stats/projection_bootstrap.h"
#include "stats/twosex_bootstrap.h"
#include "table_builders.h"

namespace {

using namespace lifetable_core;
using namespace test_tables;
using stats_bootstrap::BootstrapOptions;
using stats_bootstrap::ProjectionBootstrap;
using stats_bootstrap::ProjectionRequest;

// Two treatments. "A" has small cohorts, so many replicates share a lambda; some of its
// individuals pass a stage "L1" that others skip. "B" is larger, with fractional eggs; its
// fastest samples pass the ceiling within the days asked. With `eats`, the workbook has
// consumption data: whole amounts in "A", fractional ones in "B" (their sums depend on the
// order), and some individuals without a row.
std::vector<TwoSexCohort> cohorts(bool eats = false) {
    // The fixed seed makes each call repeatable, but the amounts eaten in "A" come from the same
    // generator as the rest. The tables with and without consumption therefore drift apart after
    // the first eater and are not the same individuals with food added.
    std::mt19937_64 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Table ind{individuals_columns(), {}};
    Table egg{eggs_columns(), {}};
    Table stage{stages_columns(), {}};
    Table food{consumption_columns(), {}};
    for (const char* label : {"A", "B"}) {
        const int n = label[0] == 'A' ? 5 : 14;
        for (int i = 0; i < n; ++i) {
            const CellValue id = num(i + 1);
            // A is 0 about a quarter of the time, which yields a female without egg rows;
            // otherwise it is 1 to 4.
            const int D = pick(2, 4), A = pick(0, 3) == 0 ? 0 : pick(1, 4);
            const bool female = i % 2 == 0;
            ind.rows.push_back({txt(label), id, txt(female ? "F" : "M"), num(D), num(A)});
            stage.rows.push_back({txt(label), id, txt("Egg"), num(1)});
            // Every third individual spends D - 1 days in L1 and none in Pupa, the others the
            // reverse. With the one day as Egg, the stages add up to D either way.
            stage.rows.push_back({txt(label), id, txt("L1"), num(i % 3 == 0 ? D - 1 : 0)});
            stage.rows.push_back({txt(label), id, txt("Pupa"), num(i % 3 == 0 ? 0 : D - 1)});
            // Individuals 1, 5, 9 and so on have no consumption row at all. The others have one
            // for each day from 1 to D + A - 1.
            if (eats && i % 4 != 1)
                for (int x = 1; x < D + A; ++x)
                    food.rows.push_back({txt(label), id, num(x),
                                         num(label[0] == 'A' ? pick(0, 5) : 0.1 * x + 0.37)});
            // Males leave only here, after their stage and food rows have been added.
            if (!female) continue;
            for (int d = 1; d <= A; ++d)
                egg.rows.push_back({txt(label), id, num(d),
                                    num(label[0] == 'A' ? pick(0, 3) : 1e3 * pick(0, 9) + 0.3)});
        }
    }
    return build_twosex_cohorts(ind, egg, &stage, eats ? &food : nullptr).cohorts;
}

std::vector<std::string> names_of(const TwoSexCohort& c) {
    std::vector<std::string> out;
    for (const auto& s : c.stages) out.push_back(s.name);
    return out;
}

// Fills last_day by projecting each original, unresampled cohort over the days asked. An entry can
// be smaller than days when that projection stops early, and it sets how many days the bands
// cover.
ProjectionRequest request_for(const std::vector<TwoSexCohort>& c, std::vector<std::size_t> which,
                              ProjectionStart start, std::int64_t days) {
    ProjectionRequest r{std::move(which), std::move(start), days, {}};
    // Iterates over r.projected because which has been moved from. The entries of last_day line up
    // with it by position.
    for (const std::size_t t : r.projected) {
        const ProjectionTable table = projection_table(c[t]);
        const auto stages = start_stages(c[t], r.start);
        r.last_day.push_back(
            project(table, start_state(table, twosex_estimate(c[t])["r"], r.start, stages), days,
                    names_of(c[t]))
                .last_day);
    }
    return r;
}

// The seed must match the one given to the engine in reference(), or the two would draw different
// replicates.
BootstrapOptions options(std::int64_t n_boot, unsigned threads) {
    BootstrapOptions o;
    o.n_boot = n_boot;
    o.random_state = 2024;
    o.threads = threads;
    return o;
}

// What the pass must give, computed the slow way: every replicate drawn as the two-sex
// bootstrap draws it, resampled, tabled and projected; its percentiles by sorting.
struct Reference {
    std::vector<double> lambda;             // of the valid replicates with a lambda
    std::vector<std::int64_t> iteration;    // of the same
    // Entry s * width + d holds the values of series s on day d, one for each replicate used.
    std::vector<std::vector<double>> rows;  // series x day values of the replicates used
    std::int64_t n_valid = 0;
};

Reference reference(const std::vector<TwoSexCohort>& c, std::size_t t, const ProjectionRequest& r,
                    std::int64_t n_boot, std::int64_t cap) {
    stats_bootstrap::Engine engine(2024);
    Reference out;
    // Only the first entry of last_day is read, so the request must project a single treatment.
    const std::size_t width = static_cast<std::size_t>(r.last_day[0]) + 1;
    const std::size_t series = banded_series(projection_table(c[t]));
    out.rows.assign(series * width, {});
    for (std::int64_t b = 0; b < n_boot; ++b) {
        std::vector<std::uint32_t> mine;
        // Every treatment is drawn in turn, even those not projected, because all share one random
        // stream. Skipping one would shift each later draw. For the same reason the drawing comes
        // before any continue.
        for (std::size_t k = 0; k < c.size(); ++k) {
            std::vector<std::uint32_t> draws(c[k].individuals.size());
            stats_bootstrap::draw_many_below(engine, draws.size(), draws.size(), draws.data());
            if (k == t) mine = draws;
        }
        const TwoSexCohort sample = resample_cohort(c[t], mine);
        const double rate = twosex_estimate(sample)["r"];
        const ProjectionTable table = projection_table(sample);
        // The start stages are looked up in the original cohort, so they stay the same for every
        // replicate even when a sample has nobody passing through one of them.
        const auto n0 = start_state(table, rate, r.start, start_stages(c[t], r.start));
        // An empty start means that this sample cannot take the stage start. The replicate then
        // counts neither as valid nor towards lambda.
        if (!r.start.from_eggs() && n0.empty()) continue;
        // A replicate that starts from eggs stays valid without a growth rate. It still feeds the
        // bands, so n_valid can exceed the number of lambdas.
        if (!std::isnan(rate)) {
            out.lambda.push_back(std::exp(rate));
            out.iteration.push_back(b);
        }
        // The counter rises even for replicates past the cap. With a cap of 3 the first three
        // valid ones supply band values, while later ones are still counted and have already
        // contributed their lambda.
        if (out.n_valid++ >= cap) continue;
        const Projection p = project(table, n0, r.last_day[0], names_of(c[t]));
        std::vector<const DailySeries*> banded;
        for (const auto& s : p.series)
            if (s.banded) banded.push_back(&s);
        EXPECT_EQ(banded.size(), series);
        // Days after a sample's own last day are entered as infinity, so a projection that stopped
        // early weighs on the upper tail instead of dropping out of the percentile.
        for (std::size_t s = 0; s < series; ++s)
            for (std::size_t d = 0; d < width; ++d)
                out.rows[s * width + d].push_back(
                    d <= static_cast<std::size_t>(p.last_day) ? banded[s]->values[d] : HUGE_VAL);
    }
    return out;
}

double percentile_with_infinity(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double h = static_cast<double>(v.size() - 1) * q / 100;
    const auto l = static_cast<std::size_t>(std::floor(h));
    // A whole position needs no neighbour, so the value is returned before an infinite one above
    // it can matter.
    if (h == static_cast<double>(l) || l + 1 == v.size()) return v[l];
    // Interpolating towards infinity gives infinity, and between two infinities it would give NaN.
    // For {1, 2, 3, 4, inf} at 97.5 the position is 3.9, so the result is infinite, while at 2.5
    // it is the finite 1.1.
    if (std::isinf(v[l + 1])) return HUGE_VAL;
    return stats_bootstrap::percentile_sorted(v, q);
}

void expect_matches(const ProjectionBootstrap& got, const Reference& ref, std::int64_t n_boot) {
    ASSERT_EQ(got.n_completed, n_boot);
    const auto& u = got.treatments.at(0);
    EXPECT_EQ(u.bands_n_valid, ref.n_valid);
    EXPECT_EQ(u.lambda_n_valid, static_cast<std::int64_t>(ref.lambda.size()));
    // Ranks by (lambda, iteration): ties go by iteration.
    std::vector<std::size_t> order(ref.lambda.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(ref.lambda[a], ref.iteration[a]) <
               std::pair(ref.lambda[b], ref.iteration[b]);
    });
    const auto n = static_cast<std::int64_t>(order.size());
    for (const auto& [sample, rank] :
         {std::pair(&u.lower, stats_bootstrap::lower_lambda_rank(n)),
          std::pair(&u.upper, stats_bootstrap::upper_lambda_rank(n))}) {
        ASSERT_TRUE(sample->has_value());
        // Ranks count from 1 and positions from 0.
        const std::size_t at = order[static_cast<std::size_t>(rank - 1)];
        EXPECT_EQ((*sample)->rank, rank);
        EXPECT_EQ((*sample)->iteration, ref.iteration[at]);
        EXPECT_EQ((*sample)->lambda, ref.lambda[at]);
    }
    const auto used = static_cast<std::size_t>(u.bands_n_used);
    // Both sides must rest on the same number of replicates before the percentiles can be compared
    // exactly.
    ASSERT_EQ(used, ref.rows[0].size());
    const std::size_t width = u.bands[0].low.size();
    for (std::size_t col = 0; col < ref.rows.size(); ++col) {
        // Undoes the s * width + d layout: the quotient is the series and the remainder the day.
        const auto& band = u.bands[col / width];
        EXPECT_EQ(band.low[col % width], percentile_with_infinity(ref.rows[col], 2.5)) << col;
        EXPECT_EQ(band.high[col % width], percentile_with_infinity(ref.rows[col], 97.5)) << col;
    }
}

TEST(ProjectionBootstrap, ReplicatesAreTheTwoSexBootstrapsAndBandsTheirPercentiles) {
    const auto plain = cohorts();
    const auto eating = cohorts(true);
    struct Run {
        std::size_t treatment;
        ProjectionStart start;
        std::int64_t days, n_boot, value_cap;
        bool eats = false;
    };
    // Egg starts with many ties in lambda; a stage start some samples cannot take (no L1); a
    // run past the ceiling; a cap far below the replicates, and enough replicates that only the
    // tails of each day's values are kept.
    const std::vector<Run> runs{
        {0, {10, {}}, 12, 300, stats_bootstrap::kBandValueCap},
        {0, {10, {{"L1", 4}, {"Egg", 1}}}, 9, 300, stats_bootstrap::kBandValueCap},
        {1, {3, {}}, 400, 200, stats_bootstrap::kBandValueCap},
        {0, {10, {}}, 5, 9000, 6 * 5 * 40},
        {0, {10, {}}, 4, 9000, stats_bootstrap::kBandValueCap},
        // Consumption: two more banded series, which count in the cap; fractional amounts and
        // samples past the ceiling.
        {1, {3, {}}, 400, 200, stats_bootstrap::kBandValueCap, true},
        {0, {10, {{"L1", 4}}}, 9, 300, stats_bootstrap::kBandValueCap, true},
        {0, {10, {}}, 5, 9000, 8 * 6 * 40, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.days);
        const auto& c = run.eats ? eating : plain;
        ProjectionRequest r = request_for(c, {run.treatment}, run.start, run.days);
        // The same cap goes into the request and into the reference, so both stop collecting band
        // values at the same replicate.
        r.band_value_cap = run.value_cap;
        const std::size_t series = banded_series(projection_table(c[run.treatment]));
        // One banded series comes on top of the stages, and consumption adds two more.
        EXPECT_EQ(series, c[run.treatment].stages.size() + (run.eats ? 3 : 1));
        const auto cap = stats_bootstrap::band_replicate_cap(run.days, series - 1, run.value_cap);
        const Reference ref = reference(c, run.treatment, r, run.n_boot, cap);
        const ProjectionBootstrap one = projection_bootstrap(c, r, options(run.n_boot, 1));
        expect_matches(one, ref, run.n_boot);
        EXPECT_EQ(one.treatments[0].bands.size(), series);
        EXPECT_EQ(one.treatments[0].bands_n_used, std::min<std::int64_t>(cap, ref.n_valid));
        // Six threads must give exactly the values of one, so the result cannot depend on how the
        // iterations are shared out.
        const ProjectionBootstrap many = projection_bootstrap(c, r, options(run.n_boot, 6));
        for (std::size_t s = 0; s < one.treatments[0].bands.size(); ++s) {
            EXPECT_EQ(one.treatments[0].bands[s].low, many.treatments[0].bands[s].low);
            EXPECT_EQ(one.treatments[0].bands[s].high, many.treatments[0].bands[s].high);
        }
        EXPECT_EQ(one.treatments[0].upper->projection.series[0].values,
                  many.treatments[0].upper->projection.series[0].values);
    }
}

TEST(ProjectionBootstrap, LambdaOfEveryReplicateIsTheTwoSexBootstraps) {
    const auto c = cohorts();
    const auto twosex = stats_bootstrap::twosex_bootstrap(c, options(400, 3));
    // Index 1 is "B", the treatment requested below. The two runs share a seed but use different
    // thread counts, and one projects only "B" although both treatments are drawn.
    const auto& lambdas = *twosex.replicates[1].second.column("lambda");
    const ProjectionRequest r = request_for(c, {1}, {10, {}}, 20);
    const auto got = projection_bootstrap(c, r, options(400, 5)).treatments[0];
    for (const auto* sample : {&got.lower, &got.upper})
        EXPECT_EQ((*sample)->lambda, lambdas[static_cast<std::size_t>((*sample)->iteration)]);
    // The samples are projected over the days asked, each with its own table.
    EXPECT_EQ(got.upper->projection.series[0].values.size(),
              static_cast<std::size_t>(got.upper->projection.last_day) + 1);
}

TEST(ProjectionBootstrap, CancelKeepsTheCompletedIterations) {
    const auto c = cohorts();
    const ProjectionRequest r = request_for(c, {0, 1}, {10, {}}, 10);
    BootstrapOptions o = options(20000, 4);
    int calls = 0;
    // Lets the first two calls pass and asks to stop from the third on.
    o.cancel = [&] { return ++calls > 2; };
    const auto stopped = projection_bootstrap(c, r, o);
    ASSERT_GT(stopped.n_completed, 0);
    // The run must have stopped partway, otherwise the comparison below would show nothing about
    // cancelling.
    ASSERT_LT(stopped.n_completed, 20000);
    // A fresh run of just that many iterations gives the same results only if the completed ones
    // are the first in sequence, without gaps.
    const auto whole = projection_bootstrap(c, r, options(stopped.n_completed, 2));
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(stopped.treatments[t].bands_n_used, whole.treatments[t].bands_n_used);
        EXPECT_EQ(stopped.treatments[t].lower->iteration, whole.treatments[t].lower->iteration);
        EXPECT_EQ(stopped.treatments[t].bands.back().high, whole.treatments[t].bands.back().high);
    }
}

TEST(ProjectionBootstrap, LambdaRanksAreNearestRanks) {
    // Each row holds n, the lower rank and the upper rank, with n * 0.025 and n * 0.975 rounded
    // up. For 41 these are 1.025 and 39.975, giving 2 and 40; for a single replicate both ranks
    // are 1.
    const std::vector<std::array<std::int64_t, 3>> ranks{
        {100000, 2500, 97500}, {1000, 25, 975}, {40, 1, 39}, {1, 1, 1}, {41, 2, 40}};
    for (const auto& [n, lo, hi] : ranks) {
        EXPECT_EQ(stats_bootstrap::lower_lambda_rank(n), lo) << n;
        EXPECT_EQ(stats_bootstrap::upper_lambda_rank(n), hi) << n;
    }
    EXPECT_EQ(stats_bootstrap::band_replicate_cap(3650, 5), 3063);
}

}  // namespace
