// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/eigenvalues.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_projection.h"
#include "core/twosex_stable.h"
#include "table_builders.h"

namespace {

using namespace lifetable_core;
using namespace test_tables;

// One individual of a small cohort: its sex word, pre-adult stages with their days (none: the
// pooled stage for `immature` days), adult days, eggs by adult day and what it ate by age (NaN:
// no row for that age).
struct Life {
    const char* sex;
    std::vector<std::pair<const char*, double>> stages;
    double immature;
    double adult;
    // Element d belongs to adult day d + 1, so those eggs are laid at age immature + d: with
    // immature 4, the third entry is laid at age 6.
    std::vector<double> eggs;
    // Indexed by age from 0, pre-adult days included, unlike eggs, which starts at the first adult
    // day.
    std::vector<double> eaten = {};
};

// Turns the short form into the input tables the library reads and returns the cohort built from
// them. Every row carries the treatment "T", so there is one cohort to take. Ids run from 1 in
// list order. Where stages are given, their days must add up to immature, as they do in all the
// cases here.
TwoSexCohort cohort_of(const std::vector<Life>& lives) {
    std::vector<Ind> ind;
    std::vector<Egg> egg;
    Table stage{stages_columns(), {}};
    Table food{consumption_columns(), {}};
    // Set by the first individual with an eaten list. If nobody has one, the builder gets a null
    // food table, so a cohort without consumption data differs from one that was observed to eat
    // nothing.
    bool eats = false;
    for (std::size_t i = 0; i < lives.size(); ++i) {
        const Life& l = lives[i];
        const auto id = num(static_cast<double>(i + 1));
        // An adult span of 0 becomes an empty cell, which is how an individual that never reached
        // adulthood is entered.
        ind.push_back(
            {txt("T"), id, txt(l.sex), num(l.immature), l.adult > 0 ? num(l.adult) : kEmpty});
        for (const auto& [name, days] : l.stages)
            stage.rows.push_back({txt("T"), id, txt(name), num(days)});
        // Egg rows count adult days from 1, whereas the consumption rows below count age from 0.
        for (std::size_t d = 0; d < l.eggs.size(); ++d)
            egg.push_back({txt("T"), id, num(static_cast<double>(d + 1)), num(l.eggs[d])});
        eats = eats || !l.eaten.empty();
        for (std::size_t x = 0; x < l.eaten.size(); ++x)
            if (!std::isnan(l.eaten[x]))
                food.rows.push_back({txt("T"), id, num(static_cast<double>(x)), num(l.eaten[x])});
    }
    return build_twosex_cohorts(individuals(ind), eggs(egg), &stage, eats ? &food : nullptr)
        .cohorts.at(0);
}

// The hand case: four individuals, stages Egg, Larva, Female, Male.
TwoSexCohort hand_case() {
    // Both females lay at ages 5 and 6: 4 + 3 = 7 eggs, then 2 + 1 = 3. Shared over all four
    // individuals that is l_x m_x = 1.75 at age 5 and 0.75 at age 6, the two numbers behind the
    // expected values of the hand test.
    return cohort_of({{"F", {{"Egg", 2}, {"Larva", 2}}, 4, 3, {0, 4, 2}},
                      {"M", {{"Egg", 2}, {"Larva", 3}}, 5, 2, {}},
                      {"", {{"Egg", 2}, {"Larva", 1}}, 3, 0, {}},
                      {"F", {{"Egg", 3}, {"Larva", 2}}, 5, 2, {3, 1}}});
}

// Stage names in index order, so that name j labels stage j of a table made from the same cohort.
std::vector<std::string> names_of(const TwoSexCohort& c) {
    std::vector<std::string> out;
    for (const auto& s : c.stages) out.push_back(s.name);
    return out;
}

// The tolerance is relative for expected values above 1 in size and absolute below that. With rel
// 1e-12, an expected 500 allows 5e-10 and an expected 0 still allows 1e-12, where a purely
// relative bound would demand an exact match.
void expect_near_rel(double actual, double expected, double rel, const std::string& what) {
    EXPECT_NEAR(actual, expected, rel * std::max(1.0, std::fabs(expected))) << what;
}

// The expected values follow from the four life histories, so a change in how ages, stages or egg
// days are counted shows up here as a wrong number, while the invariants of the next test might
// still agree with each other.
TEST(TwoSexProjection, HandCaseGivesEveryNumber) {
    const TwoSexCohort c = hand_case();
    const ProjectionTable t = projection_table(c);
    TwoSexCurves curves;
    const TwoSexEstimate e = twosex_estimate(c, &curves);
    const double lambda = e["lambda"];
    // Lambda solves 1.75 / lambda^6 + 0.75 / lambda^7 = 1. The powers are age + 1 because eggs
    // laid at age x are counted at age 0 on the following day.
    EXPECT_NEAR(lambda, 1.1569534123, 1e-10);

    const Projection p = project(t, egg_start(t, 10), 40, names_of(c));
    // The 10 eggs fall to 7.5 on day 3, when the individual that lived 3 days is gone. On day 6
    // the 17.5 newborns join them and make 25. On day 7 the first generation has died out and 7.5
    // more newborns keep the total at 25.
    const std::vector<double> totals{10, 10,     10,    7.5,   7.5,    7.5,  25,  25,
                                     25, 20.625, 18.75, 18.75, 49.375, 62.5, 62.5};
    const auto& total = p.find(SeriesKind::total)->values;
    for (std::size_t d = 0; d < totals.size(); ++d)
        EXPECT_NEAR(total[d], totals[d], 1e-12) << "day " << d;
    EXPECT_NEAR(total[30], 457.890625, 1e-9);
    // The population still shrinks from day 39 to day 40 although lambda is above 1. With a
    // damping ratio of about 1.016 the waves started by a single age group die away very slowly.
    EXPECT_NEAR(total[40] / total[39], 0.941, 5e-4);
    // Eggs of age 5 are counted on day 6: 10 * 1.75 = 17.5. Those of age 6 follow on day 7: 10 *
    // 0.75 = 7.5.
    const std::vector<double> births{10, 0, 0, 0, 0, 0, 17.5, 7.5};
    for (std::size_t d = 0; d < births.size(); ++d)
        EXPECT_NEAR(p.find(SeriesKind::births)->values[d], births[d], 1e-12) << "day " << d;
    // Looks a stage up by its name, so the checks below also prove that the names passed to
    // project landed on the right series.
    auto stage = [&](const char* name, std::size_t day) {
        return p.find(SeriesKind::stage_total, name)->values[day];
    };
    EXPECT_NEAR(stage("Egg", 6), 17.5, 1e-12);
    EXPECT_EQ(stage("Larva", 6), 0);
    EXPECT_NEAR(stage("Female", 6), 5, 1e-12);
    EXPECT_NEAR(stage("Male", 6), 2.5, 1e-12);
    // The 17.5 newborns of day 6 are now 2 days old, an age at which one individual in four is
    // still an egg: 17.5 / 4 = 4.375, plus the 7.5 born on day 7. The other 13.125 are larvae.
    EXPECT_NEAR(stage("Egg", 8), 11.875, 1e-12);
    EXPECT_NEAR(stage("Larva", 8), 13.125, 1e-12);

    const auto lxmx = t.lxmx();
    // The period is the greatest common divisor of age + 1 over the laying ages, here of 6 and 7.
    EXPECT_EQ(projection_period(lxmx), 1);
    EXPECT_NEAR(damping_ratio(lxmx, lambda), 1.0163499233, 1e-9);

    // Stable distribution and reproductive value, cell by cell (Egg 0, Larva 1, Female 2, Male 3).
    struct Cell {
        // The key of the cell. The library's matrices are indexed the other way round, stage first
        // and then age.
        std::size_t age, stage;
        // Expected share of the stable population and expected reproductive value. Males have a
        // share but value 0, since no eggs are credited to them.
        double a, v;
    };
    // Two rows can be checked by hand. At age 2 the shares of Egg and Larva stand 1 to 3, like the
    // four individuals. A female of age 6 is on her last day, so her value is just her mean eggs,
    // (2 + 1) / 2 = 1.5.
    const std::vector<Cell> cells{
        {0, 0, 0.238729, 1.156953}, {1, 0, 0.206342, 1.338541}, {2, 0, 0.044587, 2.064840},
        {2, 1, 0.133762, 1.376560}, {3, 1, 0.115616, 2.388923}, {4, 1, 0.066621, 2.072905},
        {4, 2, 0.033310, 4.145810}, {5, 2, 0.057583, 4.796509}, {5, 3, 0.028792, 0},
        {6, 2, 0.049771, 1.5},      {6, 3, 0.024886, 0}};
    const auto a = stable_age_stage_distribution(curves.sxj, e["r"]);
    for (const auto& cell : cells) {
        EXPECT_NEAR(a[cell.stage][cell.age], cell.a, 5e-7) << cell.age << "," << cell.stage;
        EXPECT_NEAR(curves.vxj[cell.stage][cell.age], cell.v, 5e-7)
            << cell.age << "," << cell.stage;
    }
    // The shares summed over age. For Egg that is 0.238729 + 0.206342 + 0.044587 = 0.489658.
    const std::vector<double> stable_stage{0.4896584887, 0.3159993790, 0.1406649166, 0.0536772157};
    for (std::size_t j = 0; j < 4; ++j) {
        double A = 0;
        for (double v : a[j]) A += v;
        EXPECT_NEAR(A, stable_stage[j], 1e-10) << c.stages[j].name;
    }

    // Six eggs and two females, spread by the stable structure within their stage.
    const auto n0 = stage_start(t, e["r"], {{0, 6.0}, {2, 2.0}});
    // Each stage's number is split in proportion to a within that stage. Eggs of age 0 get 6 *
    // 0.238729 / 0.489658 = 2.925, and the six eggs remain six in sum.
    const std::vector<std::pair<std::pair<int, std::size_t>, double>> spread{
        {{0, 0}, 2.9252460226}, {{1, 0}, 2.5284043345}, {{2, 0}, 0.5463496429},
        {{4, 2}, 0.4736146862}, {{5, 2}, 0.8187273250}, {{6, 2}, 0.7076579888}};
    for (const auto& [cell, value] : spread)
        for (std::size_t k = 0; k < t.size(); ++k)
            if (t.cell_age[k] == cell.first && t.cell_stage[k] == cell.second) {
                EXPECT_NEAR(n0[k], value, 1e-10) << cell.first << "," << cell.second;
            }
    const Projection ps = project(t, n0, 4, names_of(c));
    // Day 1 by hand: the 0.7077 females of age 6 die, leaving 7.2923. The females of age 5 lay 3.5
    // each and those of age 6 lay 1.5 each, which adds 2.8655 + 1.0615 newborns and gives 11.2194.
    const std::vector<double> stage_totals{8, 11.219375, 12.654289, 12.159784, 12.452842};
    for (std::size_t d = 0; d < stage_totals.size(); ++d)
        EXPECT_NEAR(ps.find(SeriesKind::total)->values[d], stage_totals[d], 5e-7) << "day " << d;
}

// The cases every invariant runs on: each shows a way a table can be unusual.
struct Case {
    // Goes into SCOPED_TRACE, so a failed invariant tells which cohort it failed on.
    const char* name;
    std::vector<Life> lives;
    std::int64_t period;  // 0: nobody lays
};

// The periods are worked out from the egg days: "imprimitive" lays at ages 9 and 11, so its period
// is gcd(10, 12) = 2, while "adult at birth" lays at ages 0, 2 and 3 and gets gcd(1, 3, 4) = 1.
std::vector<Case> cases() {
    return {
        {"hand",
         {{"F", {{"Egg", 2}, {"Larva", 2}}, 4, 3, {0, 4, 2}},
          {"M", {{"Egg", 2}, {"Larva", 3}}, 5, 2, {}},
          {"", {{"Egg", 2}, {"Larva", 1}}, 3, 0, {}},
          {"F", {{"Egg", 3}, {"Larva", 2}}, 5, 2, {3, 1}}},
         1},
        // L1 of 0 days: Egg goes straight to Pupa.
        {"skip",
         {{"F", {{"Egg", 2}, {"L1", 1}, {"Pupa", 2}}, 5, 3, {2, 3, 1}},
          {"F", {{"Egg", 2}, {"L1", 0}, {"Pupa", 3}}, 5, 2, {1, 2}},
          {"M", {{"Egg", 1}, {"L1", 2}, {"Pupa", 2}}, 5, 3, {}}},
         1},
        // Eggs only at ages 9 and 11.
        {"imprimitive", {{"F", {}, 9, 3, {2, 0, 1}}, {"M", {}, 9, 4, {}}}, 2},
        {"declining", {{"F", {}, 3, 2, {0.5, 0.25}}, {"M", {}, 3, 2, {}}, {"", {}, 2, 0, {}}}, 1},
        {"no eggs", {{"F", {}, 3, 2, {}}, {"M", {}, 4, 1, {}}}, 0},
        // An adult from age 0 that lays at age 0: b has a Female part.
        {"adult at birth", {{"F", {}, 0, 3, {1, 0, 1}}, {"F", {}, 2, 2, {1, 1}}}, 1},
        // A record with no day alive: l_0 < 1.
        {"no day alive", {{"F", {}, 2, 3, {1, 2, 1}}, {"", {}, 0, 0, {}}, {"M", {}, 3, 1, {}}}, 1},
    };
}

// A as a dense K x K matrix (row = to, column = from).
std::vector<double> dense(const ProjectionTable& t) {
    const std::size_t K = t.size();
    std::vector<double> A(K * K, 0.0);
    // The survival moves are stored by column: those leaving cell c occupy move_begin[c] up to,
    // but not including, move_begin[c + 1].
    for (std::size_t c = 0; c < K; ++c)
        for (std::uint32_t m = t.move_begin[c]; m < t.move_begin[c + 1]; ++m)
            A[t.move_to[m] * K + c] += t.move_p[m];
    // Reproduction is kept as two vectors. Its part of the matrix is their product: the eggs of a
    // fertile cell times the part of an egg that starts in each newborn cell.
    for (std::size_t f = 0; f < t.fertile.size(); ++f)
        for (std::size_t b = 0; b < t.newborn.size(); ++b)
            A[t.newborn[b] * K + t.fertile[f]] += t.newborn_b[b] * t.fertile_f[f];
    return A;
}

// Takes the table by value, so the caller's table keeps its eggs. Survival and the newborn cells
// stay as they are, which lets egg_start and projection_step work on the result.
ProjectionTable without_eggs(ProjectionTable t) {
    std::fill(t.fertile_f.begin(), t.fertile_f.end(), 0.0);
    return t;
}

// Each block checks the projection against a separate route to the same quantity: the life table
// curves, the renewal equation or the eigenvalues of the dense matrix. V1, V2 and V6 hold for any
// cohort. V3 to V5 need a growth rate and come after the exit for cohorts that lay nothing.
TEST(TwoSexProjection, InvariantsHoldOnEveryCase) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.name);
        const TwoSexCohort c = cohort_of(k.lives);
        const ProjectionTable t = projection_table(c);
        TwoSexCurves curves;
        const TwoSexEstimate e = twosex_estimate(c, &curves);
        const double r = e["r"], lambda = e["lambda"];
        const std::size_t K = t.size();
        // Reads a stage-by-age matrix at the place a cell of the table stands for, bridging the
        // two layouts.
        auto at = [&](const std::vector<std::vector<double>>& by_stage, std::size_t cell) {
            return by_stage[t.cell_stage[cell]][static_cast<std::size_t>(t.cell_age[cell])];
        };
        EXPECT_EQ(projection_period(t.lxmx()), k.period);

        // V1 cohort replay: without eggs, the eggs of day 0 are N0 s_xj on day x.
        const ProjectionTable barren = without_eggs(t);
        // Both vectors are used again in V3. projection_step writes the new day into next, and the
        // swap makes it the current one.
        std::vector<double> state = egg_start(t, 10), next;
        for (std::size_t day = 0; day < t.ages; ++day) {
            for (std::size_t cell = 0; cell < K; ++cell)
                if (static_cast<std::size_t>(t.cell_age[cell]) == day)
                    expect_near_rel(state[cell], 10 * t.share(cell), 1e-13, "V1");
            projection_step(barren, state, next);
            state.swap(next);
        }

        // V2 renewal: births are l_0 times the eggs U_t, U_{t+1} = sum U_{t-x} l_x m_x.
        const auto lxmx = t.lxmx();
        // Below 1 when some record has no day alive. Such eggs are laid but never counted as
        // newborns, so U and the births series differ by this factor.
        const double l0 = curves.lx.at(0);
        const Projection p = project(t, egg_start(t, 10), 30, names_of(c));
        // U holds eggs laid, before any loss at birth. Day 0 starts with the 10 eggs handed to
        // egg_start.
        std::vector<double> U{10};
        for (std::size_t day = 0; day < 30; ++day) {
            double u = 0;
            // In the hand case the pass for day 5 adds U[0] * lxmx[5] = 10 * 1.75 and so yields
            // U[6] = 17.5.
            for (std::size_t x = 0; x <= day && x < lxmx.size(); ++x) u += U[day - x] * lxmx[x];
            U.push_back(u);
        }
        for (std::size_t day = 0; day <= 30; ++day)
            expect_near_rel(p.find(SeriesKind::births)->values[day], l0 * U[day], 1e-12, "V2");

        // V6 life expectancy: one individual placed in a cell, without eggs, lives e_xj days.
        for (std::size_t cell = 0; cell < K; ++cell) {
            std::vector<double> one(K, 0.0);
            one[cell] = 1;
            const Projection life =
                project(barren, one, static_cast<std::int64_t>(t.ages), names_of(c));
            double days = 0;
            // Day 0 counts too, so an individual on its last day scores 1. Running for t.ages days
            // is long enough for every cell to empty.
            for (double v : life.find(SeriesKind::total)->values) days += v;
            expect_near_rel(days, at(curves.exj, cell), 1e-12, "V6");
        }

        // Without eggs there is no growth rate. The dependent results must then be NaN or empty,
        // and the population must be gone once the oldest possible age has passed. The remaining
        // checks divide by or multiply with lambda and are skipped.
        if (std::isnan(r)) {
            EXPECT_TRUE(std::isnan(damping_ratio(lxmx, lambda)));
            EXPECT_TRUE(stable_age_stage_distribution(curves.sxj, r).empty());
            const Projection barren_run = project(t, egg_start(t, 10), 40, names_of(c));
            const auto& total = barren_run.find(SeriesKind::total)->values;
            EXPECT_EQ(total[t.ages], 0);
            continue;
        }

        // V3 reproductive value grows by exactly lambda a day, from any start.
        const auto stage_n0 = stage_start(t, r, {{0, 3.0}, {c.stages.size() - 1, 1.5}});
        for (const auto& start : {egg_start(t, 10), stage_n0}) {
            state = start;
            // Total reproductive value, the numbers weighted by v. Since v A = lambda v, one step
            // multiplies it by lambda from the very first day, even while the plain total still
            // swings.
            auto value = [&](const std::vector<double>& n) {
                double V = 0;
                for (std::size_t cell = 0; cell < K; ++cell) V += at(curves.vxj, cell) * n[cell];
                return V;
            };
            for (int day = 0; day < 40; ++day) {
                projection_step(t, state, next);
                expect_near_rel(value(next), lambda * value(state), 1e-12, "V3");
                state.swap(next);
            }
        }

        // V4 a stable start grows geometrically, in total and stage by stage.
        const auto a = stable_age_stage_distribution(curves.sxj, r);
        std::vector<double> stable(K);
        double a_sum = 0;
        // Stores the cell's number and adds it in one go. The sum reaching 100 shows that the
        // table has a cell for every part of the distribution; a missing one would leave it short.
        for (std::size_t cell = 0; cell < K; ++cell) a_sum += stable[cell] = 100 * at(a, cell);
        EXPECT_NEAR(a_sum, 100, 1e-12);
        const Projection g = project(t, stable, 20, names_of(c));
        // Covers every series project returns, so births and stage totals must grow at the same
        // rate as the total.
        for (const auto& s : g.series)
            for (std::size_t day = 0; day + 1 < s.values.size(); ++day)
                expect_near_rel(s.values[day + 1], lambda * s.values[day], 1e-12, "V4 " + s.name);

        // V5 lambda, a and v are the eigen-triplet of A.
        const auto A = dense(t);
        // One pass per cell: row i of A against a gives the right eigenvector equation, column i
        // against v the left one.
        for (std::size_t i = 0; i < K; ++i) {
            double Aa = 0, vA = 0;
            for (std::size_t j = 0; j < K; ++j) {
                Aa += A[i * K + j] * at(a, j);
                vA += at(curves.vxj, j) * A[j * K + i];
            }
            expect_near_rel(Aa, lambda * at(a, i), 1e-12, "V5 right");
            expect_near_rel(vA, lambda * at(curves.vxj, i), 1e-12, "V5 left");
        }
        // An egg is worth lambda on the day after it is laid, which fixes the scale of v; the
        // eigenvector equation alone would accept any multiple of it.
        double bv = 0;
        for (std::size_t b = 0; b < t.newborn.size(); ++b)
            bv += t.newborn_b[b] * at(curves.vxj, t.newborn[b]);
        expect_near_rel(bv, lambda, 1e-12, "V5 sum b v");
        auto roots = eigenvalues(A, K);
        ASSERT_EQ(roots.size(), K);
        // Sorted by modulus, since the roots may be complex. The first is then the dominant one
        // and the second sets the damping.
        std::sort(roots.begin(), roots.end(),
                  [](auto x, auto y) { return std::abs(x) > std::abs(y); });
        expect_near_rel(std::abs(roots[0]), lambda, 1e-12, "V5 dominant");
        const double rho = damping_ratio(lxmx, lambda);
        // With a period above 1 several roots share the largest modulus. In the imprimitive case
        // the equation has even powers only, so -lambda solves it as well as lambda, and the ratio
        // must be exactly 1.
        if (k.period > 1) {
            EXPECT_EQ(rho, 1);
        }
        // A second root of 0 would make the expected ratio infinite, and a one-cell table has no
        // second root.
        if (roots.size() > 1 && std::abs(roots[1]) > 0) {
            expect_near_rel(rho, lambda / std::abs(roots[1]), 1e-9, "V5 damping ratio");
        }
    }
}

TEST(TwoSexProjection, EdgeCases) {
    // Every egg at age 7: period 8, and the population cycles for ever.
    const TwoSexCohort late = cohort_of({{"F", {}, 7, 2, {3}}, {"M", {}, 7, 2, {}}});
    // Age 7 is the sole laying age, so the divisor is 7 + 1 itself.
    EXPECT_EQ(projection_period(projection_table(late).lxmx()), 8);

    // Eggs at 9 and 11 never settle: day 400's ratios still alternate.
    const TwoSexCohort twice = cohort_of({{"F", {}, 9, 3, {2, 0, 1}}, {"M", {}, 9, 4, {}}});
    const ProjectionTable tt = projection_table(twice);
    const Projection periodic = project(tt, egg_start(tt, 10), 402, names_of(twice));
    const auto& total = periodic.find(SeriesKind::total)->values;
    const double lambda = twosex_estimate(twice)["lambda"];
    // The two sides are the growth factors of neighbouring days. In a settled population they
    // would agree to rounding; here they must differ by more than a thousandth of lambda.
    EXPECT_GT(std::fabs(total[401] / total[400] - total[402] / total[401]), 1e-3 * lambda);

    // R0 = 0.05 with a male of 3,000 days: e^(-r x) would pass the double range, a does not.
    std::vector<Life> lives{{"F", {}, 2, 2, {1}}, {"M", {}, 2, 2998, {}}};
    // One female with one egg among 20 individuals makes R0 = 1 / 20. Her egg comes at age 2, so r
    // = ln(0.05) / 3, about -1, and the exponent at age 2,999 is near 2,995, where a double
    // overflows past about 709.
    for (int i = 0; i < 18; ++i) lives.push_back({"", {}, 1, 0, {}});
    const TwoSexCohort old_male = cohort_of(lives);
    TwoSexCurves curves;
    const double r = twosex_estimate(old_male, &curves)["r"];
    ASSERT_LT(r, -0.2);
    const auto a = stable_age_stage_distribution(curves.sxj, r);
    double sum = 0;
    for (const auto& row : a)
        for (double v : row) {
            ASSERT_TRUE(std::isfinite(v));
            sum += v;
        }
    EXPECT_NEAR(sum, 1, 1e-12);

    // R0 exactly 1: lambda 1 and a in proportion to s_xj.
    const TwoSexCohort even = cohort_of({{"F", {}, 2, 2, {1, 1}}, {"M", {}, 2, 2, {}}});
    TwoSexCurves even_curves;
    EXPECT_EQ(twosex_estimate(even, &even_curves)["lambda"], 1);
    const auto ae = stable_age_stage_distribution(even_curves.sxj, 0);
    // Everyone lives through ages 0 and 1 and growth does not thin out the older age, so both
    // cells hold the same share.
    EXPECT_NEAR(ae[0][0] / ae[0][1], 1, 1e-15);

    // A record with no day alive is gone before the first count.
    const TwoSexCohort gone = cohort_of({{"F", {}, 2, 3, {1, 2, 1}}, {"", {}, 0, 0, {}}});
    const ProjectionTable tg = projection_table(gone);
    // One record in two has a day alive, so 10 eggs give 5 individuals.
    EXPECT_EQ(project(tg, egg_start(tg, 10), 1, names_of(gone)).find(SeriesKind::total)->values[0],
              5);
}

TEST(TwoSexProjection, StopsBeforeTheTotalPassesTheCeiling) {
    // Each female lays 1e6 eggs on her first adult day: the total multiplies by about 5e5 a day.
    const TwoSexCohort c = cohort_of({{"F", {}, 0, 1, {1e6}}, {"M", {}, 0, 1, {}}});
    const ProjectionTable t = projection_table(c);
    // Asks for ten years, far more than the ceiling allows, so the run has to end early and report
    // the last day it kept.
    const Projection p = project(t, egg_start(t, 10), 3650, names_of(c));
    ASSERT_TRUE(p.stopped);
    const auto& total = p.find(SeriesKind::total)->values;
    EXPECT_EQ(total.size(), static_cast<std::size_t>(p.last_day) + 1);
    EXPECT_LE(total.back(), kProjectionCeiling);
    // One more day of growth would have passed the ceiling, so the run did not stop too soon. The
    // factor 0.99 leaves room for rounding.
    EXPECT_GT(total.back() * 5e5 * 0.99, kProjectionCeiling);

    ProjectionScratch s;
    // The series lie one after another, each with days + 1 values. Asking for last_day + 2 days
    // gives a width of last_day + 3.
    std::vector<double> row(3 * (p.last_day + 3));
    project_banded(t, egg_start(t, 10), p.last_day + 2, s, row.data());
    const std::size_t width = static_cast<std::size_t>(p.last_day) + 3;
    for (std::size_t series = 0; series < 3; ++series) {
        // Column width - 3 is last_day itself, still an ordinary number. The two days after it are
        // filled with infinity instead of being cut off, so every row keeps its full length.
        EXPECT_TRUE(std::isfinite(row[series * width + width - 3]));
        EXPECT_EQ(row[series * width + width - 2], HUGE_VAL);
        EXPECT_EQ(row[series * width + width - 1], HUGE_VAL);
    }
}

TEST(TwoSexProjection, SampleTableIsTheResampledCohortsTable) {
    // Fractional eggs and amounts: their sums depend on the order, which must be the draw
    // order. The last individual has no consumption row.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const TwoSexCohort c =
        cohort_of({{"F", {{"Egg", 2}, {"L1", 1}}, 3, 3, {0.1, 0.7, 0.2}, {0, 0.3, 1.7, 0.1, 0.1}},
                   {"F", {{"Egg", 1}, {"L1", 0}}, 1, 4, {0.3, 0.6, 0.3, 1e-3}, {0.7, none, 0.9}},
                   {"M", {{"Egg", 2}, {"L1", 2}}, 4, 1, {}, {0.2, 0.2, 1.3, 0.6, 1e-3}},
                   {"", {{"Egg", 1}}, 1, 0, {}}});
    const ProjectionPlan plan = make_projection_plan(c);
    // The scratch and the sample table are reused for all the draws, so anything left over from an
    // earlier draw would spoil a later comparison.
    ProjectionScratch s;
    ProjectionTable sample;
    // The draws cover repeats out of order, a sample without any female, the cohort itself and a
    // sample without a male.
    for (const std::vector<std::uint32_t>& draws :
         {std::vector<std::uint32_t>{1, 0, 1, 3}, {2, 2, 3, 3}, {0, 1, 2, 3}, {1, 1, 1, 0}}) {
        sample_projection_table(plan, draws.data(), s, sample);
        const TwoSexCohort resampled = resample_cohort(c, draws);
        const ProjectionTable reference = projection_table(resampled);
        const auto names = names_of(c);
        const Projection a = project(sample, egg_start(sample, 7), 25, names);
        const Projection b = project(reference, egg_start(reference, 7), 25, names);
        ASSERT_NE(a.find(SeriesKind::consumption_cumulative), nullptr);
        ASSERT_EQ(a.series.size(), b.series.size());
        // Exact equality, with no tolerance: adding the drawn individuals' values in another order
        // could change the last bits and fail here.
        for (std::size_t k = 0; k < a.series.size(); ++k)
            EXPECT_EQ(a.series[k].values, b.series[k].values) << a.series[k].name;
    }
}

// c_xj, the day's consumption and its running sum, computed the slow way: amounts and counts
// by (age, stage) from every individual's days, the state stepped day by day.
TEST(TwoSexProjection, ConsumptionIsEveryCellsAmountTimesItsNumbers) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    struct Eating {
        const char* name;
        std::vector<Life> lives;
        double constant;  // every day of every individual eats this; NaN: the amounts given
    };
    const std::vector<Eating> eating{
        // The hand case with what each ate (an unsexed one that died, a day without a row).
        {"hand",
         {{"F", {{"Egg", 2}, {"Larva", 2}}, 4, 3, {0, 4, 2}, {0, 0, 2, 2, 3, 3, 3}},
          {"M", {{"Egg", 2}, {"Larva", 3}}, 5, 2, {}, {0, 0, 2, 2, 2, 1, none}},
          {"", {{"Egg", 2}, {"Larva", 1}}, 3, 0, {}, {0, 0, 2}},
          {"F", {{"Egg", 3}, {"Larva", 2}}, 5, 2, {3, 1}, {0, 0, 0, 2.5, 2.25, 3, 3.125}}},
         none},
        // A skipped stage, fractional amounts, one individual without any row.
        {"skip",
         {{"F",
           {{"Egg", 2}, {"L1", 1}, {"Pupa", 2}},
           5,
           3,
           {2, 3, 1},
           {0.1, 0.2, 0.7, 0, 0, 1.9, 2.3, 0.4}},
          {"F", {{"Egg", 2}, {"L1", 0}, {"Pupa", 3}}, 5, 2, {1, 2}, {}},
          {"M",
           {{"Egg", 1}, {"L1", 2}, {"Pupa", 2}},
           5,
           3,
           {},
           {0.3, 1.1, 1.3, 0, 0, 0.6, 0.6, 0.7}}},
         none},
        {"constant, adult at birth", {{"F", {}, 0, 3, {1, 0, 1}}, {"F", {}, 2, 2, {1, 1}}}, 2.5},
        {"constant, imprimitive", {{"F", {}, 9, 3, {2, 0, 1}}, {"M", {}, 9, 4, {}}}, 0.75},
    };
    for (const Eating& e : eating) {
        SCOPED_TRACE(e.name);
        std::vector<Life> lives = e.lives;
        // One amount for each day lived, so consumption must come out as that amount times the
        // population.
        if (!std::isnan(e.constant))
            for (Life& l : lives)
                l.eaten.assign(static_cast<std::size_t>(l.immature + l.adult), e.constant);
        const TwoSexCohort c = cohort_of(lives);
        // The same lives without food, built from e.lives, to show later that consumption leaves
        // the other series untouched.
        std::vector<Life> fasting = e.lives;
        for (Life& l : fasting) l.eaten.clear();
        const TwoSexCohort uneaten = cohort_of(fasting);
        const ProjectionTable t = projection_table(c);
        const std::size_t S = c.stages.size();
        std::vector<double> amount(t.ages * S, 0.0), count(t.ages * S, 0.0);
        // Counts every living individual, including those without a consumption row, so a missing
        // row weighs as 0 in the mean. The male of the hand case has none at age 6, which makes
        // his cell's amount 0 / 1.
        for (std::size_t i = 0; i < c.individuals.size(); ++i)
            for (std::int64_t x = 0; x < c.individuals[i].D + c.individuals[i].A; ++x)
                count[static_cast<std::size_t>(x) * S + stage_at_age(c, i, x)] += 1;
        for (const auto& r : c.consumption)
            amount[static_cast<std::size_t>(r.age) * S + stage_at_age(c, r.individual, r.age)] +=
                r.amount;
        const std::int64_t days = 30;
        const Projection p = project(t, egg_start(t, 10), days, names_of(c));
        const auto& eaten = p.find(SeriesKind::consumption)->values;
        const auto& sum = p.find(SeriesKind::consumption_cumulative)->values;
        const auto& total = p.find(SeriesKind::total)->values;
        std::vector<double> state = egg_start(t, 10), next;
        double running = 0;
        for (std::int64_t day = 0; day <= days; ++day) {
            double expected = 0;
            for (std::size_t k = 0; k < t.size(); ++k) {
                const std::size_t at =
                    static_cast<std::size_t>(t.cell_age[k]) * S + t.cell_stage[k];
                // The mean amount of a cell times its numbers: females of age 6 in the hand case
                // eat (3 + 3.125) / 2 = 3.0625 each.
                expected += amount[at] / count[at] * state[k];
            }
            const auto d = static_cast<std::size_t>(day);
            expect_near_rel(eaten[d], expected, 1e-13, "C_" + std::to_string(day));
            // Adds the projected values, not the expected ones, in day order. The running sum can
            // then be compared exactly.
            running += eaten[d];
            EXPECT_EQ(sum[d], running) << day;
            if (!std::isnan(e.constant))
                expect_near_rel(eaten[d], e.constant * total[d], 1e-13, "c N_t");
            projection_step(t, state, next);
            state.swap(next);
        }
        // From the stable distribution the population eats the stable consumption rate per
        // individual on every day.
        TwoSexCurves curves;
        const TwoSexEstimate est = twosex_estimate(c, &curves);
        const auto a = stable_age_stage_distribution(curves.sxj, est["r"]);
        std::vector<double> stable(t.size());
        for (std::size_t k = 0; k < t.size(); ++k)
            stable[k] = 100 * a[t.cell_stage[k]][static_cast<std::size_t>(t.cell_age[k])];
        const Projection g = project(t, stable, 20, names_of(c));
        for (std::size_t d = 0; d <= 20; ++d)
            expect_near_rel(g.find(SeriesKind::consumption)->values[d],
                            est.consumption("psi") * g.find(SeriesKind::total)->values[d], 1e-12,
                            "psi N_t");
        // The consumption series add to the others, which stay as they were.
        const ProjectionTable tu = projection_table(uneaten);
        const Projection pu = project(tu, egg_start(tu, 10), days, names_of(uneaten));
        // The two consumption series come after all the others, so the shared ones can be compared
        // by index.
        ASSERT_EQ(p.series.size(), pu.series.size() + 2);
        for (std::size_t k = 0; k < pu.series.size(); ++k)
            EXPECT_EQ(p.series[k].values, pu.series[k].values) << pu.series[k].name;
        // The fast path gives the same banded series, bit for bit.
        ProjectionScratch s;
        const std::size_t width = days + 1;
        std::vector<double> row(banded_series(t) * width);
        project_banded(t, egg_start(t, 10), days, s, row.data());
        // The last two rows of the buffer are the day's consumption and then its running sum.
        EXPECT_EQ(std::vector<double>(row.end() - 2 * width, row.end() - width), eaten);
        EXPECT_EQ(std::vector<double>(row.end() - width, row.end()), sum);
    }
}

TEST(TwoSexProjection, ConsumptionNeitherStopsNorOutlivesTheProjection) {
    // A vast appetite does not end the projection; past the ceiling every banded series,
    // the consumption included, is above every number.
    const TwoSexCohort c =
        cohort_of({{"F", {}, 0, 1, {1e6}, {1e250}}, {"M", {}, 0, 1, {}, {1e250}}});
    const ProjectionTable t = projection_table(c);
    const Projection p = project(t, egg_start(t, 10), 3650, names_of(c));
    const TwoSexCohort plain = cohort_of({{"F", {}, 0, 1, {1e6}}, {"M", {}, 0, 1, {}}});
    const ProjectionTable tp = projection_table(plain);
    // The same cohort without food must stop on the same day: the ceiling is tested on the
    // numbers, not on the amounts eaten, which are already 10 * 1e250 on day 0.
    EXPECT_EQ(p.last_day, project(tp, egg_start(tp, 10), 3650, names_of(plain)).last_day);
    EXPECT_EQ(p.find(SeriesKind::consumption)->values.size(),
              static_cast<std::size_t>(p.last_day) + 1);
    ProjectionScratch s;
    // Room for exactly one day past the last one kept, the column checked below.
    const std::size_t width = static_cast<std::size_t>(p.last_day) + 2;
    std::vector<double> row(banded_series(t) * width);
    project_banded(t, egg_start(t, 10), p.last_day + 1, s, row.data());
    for (std::size_t series = 0; series < banded_series(t); ++series)
        EXPECT_EQ(row[series * width + width - 1], HUGE_VAL) << series;
}

}  // namespace
