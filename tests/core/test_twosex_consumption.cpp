// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "core/twosex_stable.h"
#include "core/twosex_table.h"
#include "table_builders.h"

namespace {

using lifetable_core::CohortIssue;
using lifetable_core::CohortSheet;
using lifetable_core::Table;
using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexCurves;
using lifetable_core::TwoSexEstimate;
using namespace test_tables;

// Checks the food consumption side of the two-sex life table: what each individual ate becomes
// rates by age, totals by stage and sex, and amounts per offspring and per day of a stable
// population. Tables of rows go through build_twosex_cohorts, and a resulting cohort goes into
// twosex_estimate, which returns the values and can fill the curves. The first tests compare
// against a small cohort worked by hand and against single malformed rows. The later ones use
// seeded random cohorts, where identities between the results or a second way of computing them
// replace fixed numbers.
Table stages(const std::vector<std::vector<CellValue>>& rows) {
    return Table{lifetable_core::stages_columns(), rows};
}
// The column names come from the library, so a row's cells must follow its order: treatment, ID,
// age, amount. Passing no rows gives a sheet that has its columns yet records nothing, which
// differs from passing no sheet.
Table eaten(const std::vector<std::vector<CellValue>>& rows) {
    return Table{lifetable_core::consumption_columns(), rows};
}

// The position found here also indexes the sxj and cxj curves and stage_days. An unknown name
// fails the test but returns 0, so the caller carries on with the first stage.
std::size_t stage_index(const TwoSexCohort& c, const std::string& name) {
    for (std::size_t j = 0; j < c.stages.size(); ++j)
        if (c.stages[j].name == name) return j;
    ADD_FAILURE() << "no stage " << name;
    return 0;
}

// Equal value by value, NaN equal to NaN.
::testing::AssertionResult same_values(const std::vector<double>& a, const std::vector<double>& b) {
    // The sizes must agree before the loop, which reads b at the positions of a.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    // The comparison has no tolerance: a difference in the last bit of one value fails. NaN needs
    // its own test because NaN == NaN is false.
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k]))))
            return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " vs " << b[k];
    return ::testing::AssertionSuccess();
}

// The keys run parallel to the estimate's values, so a key's position is the value's position.
// Both must come from the same cohort, since the keys include one per pre-adult stage, such as
// consumption_stage[Egg].
double value_of(const TwoSexCohort& c, const TwoSexEstimate& e, const std::string& key) {
    const auto keys = lifetable_core::twosex_param_keys(c);
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) ADD_FAILURE() << "no key " << key;
    return e.values[static_cast<std::size_t>(at - keys.begin())];
}

// Treatment H, worked by hand: stages Egg and Larva, ages 0 ... 6.
//   1 female  Egg 2, Larva 2, adult 3 d, eggs 0, 4, 2; ate 2, 2 at ages 2, 3 and 3, 3, 3 at 4-6
//   2 male    Egg 2, Larva 3, adult 2 d;               ate 2, 2, 2 at ages 2-4 and 1, 1 at 5-6
//   3 died    Egg 2, Larva 1;                          ate 2 at age 2
//   4 female  Egg 3, Larva 2, adult 2 d, eggs 3, 1;    ate 2, 2 at ages 3, 4 and 3, 3 at 5-6
// l_x = 1 1 1 .75 .75 .75 .75, E_5 = 7, E_6 = 3: R0 = 2.5 and lambda solves
// (7/4) lambda^-6 + (3/4) lambda^-7 = 1. A_x = 0 0 6 6 7 7 7.
struct HandCase {
    // Each ImmatureDays equals the sum of that individual's stage days (5 = 2 + 3 for individual
    // 2), which keeps the build free of notices. Individual 3 has no adult days, so its "F" does
    // not make it a female.
    Table ind = individuals({
        {txt("H"), num(1), txt("F"), num(4), num(3)},
        {txt("H"), num(2), txt("M"), num(5), num(2)},
        {txt("H"), num(3), txt("F"), num(3), kEmpty},
        {txt("H"), num(4), txt("F"), num(5), num(2)},
    });
    // The third cell is the adult day, counted from 1, so the age is ImmatureDays + day - 1. Day 2
    // of individual 1 is age 4 + 2 - 1 = 5, where its 4 eggs join the 3 of individual 4 to give
    // E_5 = 7.
    Table egg = eggs({
        {txt("H"), num(1), num(1), num(0)},
        {txt("H"), num(1), num(2), num(4)},
        {txt("H"), num(1), num(3), num(2)},
        {txt("H"), num(4), num(1), num(3)},
        {txt("H"), num(4), num(2), num(1)},
    });
    Table stage = stages({
        {txt("H"), num(1), txt("Egg"), num(2)},
        {txt("H"), num(1), txt("Larva"), num(2)},
        {txt("H"), num(2), txt("Egg"), num(2)},
        {txt("H"), num(2), txt("Larva"), num(3)},
        {txt("H"), num(3), txt("Egg"), num(2)},
        {txt("H"), num(3), txt("Larva"), num(1)},
        {txt("H"), num(4), txt("Egg"), num(3)},
        {txt("H"), num(4), txt("Larva"), num(2)},
    });
    // The rows keep the order of these calls, and another test erases the fourth by position, so a
    // new row belongs at the end. The amounts add up to 13 + 8 + 2 + 10 = 33.
    Table food = [] {
        Table t = eaten({});
        // Unlike egg rows, food rows give the age from the start of life, not the adult day.
        const auto day = [&](int id, int age, double amount) {
            t.rows.push_back({txt("H"), num(id), num(age), num(amount)});
        };
        for (int x : {2, 3}) day(1, x, 2);
        for (int x : {4, 5, 6}) day(1, x, 3);
        for (int x : {2, 3, 4}) day(2, x, 2);
        for (int x : {5, 6}) day(2, x, 1);
        day(3, 2, 2);
        for (int x : {3, 4}) day(4, x, 2);
        for (int x : {5, 6}) day(4, x, 3);
        return t;
    }();
};

TEST(Consumption, HandCaseGivesEveryValueAndCurve) {
    HandCase h;
    const auto built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &h.food);
    EXPECT_TRUE(built.consumption_sheet_used);
    // The Egg days have no food rows, yet nothing is reported: a stage nobody has a row for counts
    // as not recorded, not as forgotten.
    EXPECT_TRUE(built.notices.empty());
    const TwoSexCohort& c = built.cohorts[0];
    TwoSexCurves curves;
    const auto est = lifetable_core::twosex_estimate(c, &curves);
    const double lambda = 1.156953412329445;
    // A wrong lambda ends the test here, because the psi and omega expected below are derived from
    // it.
    ASSERT_NEAR(est["lambda"], lambda, 1e-12);
    // The four lives last 7, 7, 3 and 7 days: 24 / 4 = 6.
    EXPECT_NEAR(est["total_longevity"], 6, 1e-15);

    // kx divides what was eaten at an age by those still alive, qx by all four that started. At
    // age 3 the amount is 6 with three alive, so kx = 6 / 3 = 2 and qx = 6 / 4 = 1.5.
    const std::vector<double> kx{0, 0, 1.5, 2, 7.0 / 3, 7.0 / 3, 7.0 / 3};
    const std::vector<double> qx{0, 0, 1.5, 1.5, 1.75, 1.75, 1.75};
    const std::vector<double> cumulative{0, 0, 1.5, 3, 4.75, 6.5, 8.25};
    ASSERT_EQ(curves.kx.size(), 7u);
    for (std::size_t x = 0; x < 7; ++x) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(curves.kx[x], kx[x], 1e-15);
        EXPECT_NEAR(curves.qx[x], qx[x], 1e-15);
        EXPECT_NEAR(curves.qx_cumulative[x], cumulative[x], 1e-15);
    }
    // Each value is the mean over the individuals in that stage at that age. At age 4 individuals
    // 2 and 4 are larvae eating 2 each, and only individual 1 is a female, eating 3. An age with
    // nobody in the stage reads 0, not NaN.
    const std::vector<std::pair<std::string, std::vector<double>>> cxj{
        {"Egg", {0, 0, 0, 0, 0, 0, 0}},
        {"Larva", {0, 0, 2, 2, 2, 0, 0}},
        {"Female", {0, 0, 0, 0, 3, 3, 3}},
        {"Male", {0, 0, 0, 0, 0, 1, 1}},
    };
    for (const auto& [stage, expected] : cxj)
        EXPECT_EQ(curves.cxj[stage_index(c, stage)], expected) << stage;

    const double u = 1 / lambda;
    // The qx series over the lx series, both weighted by lambda^-x, worked out here apart from the
    // library. It is the mean daily amount per individual once the population has its stable age
    // distribution.
    const double psi = (1.5 * u * u + 1.5 * std::pow(u, 3) +
                        1.75 * (std::pow(u, 4) + std::pow(u, 5) + std::pow(u, 6))) /
                       (1 + u + u * u +
                        0.75 * (std::pow(u, 3) + std::pow(u, 4) + std::pow(u, 5) + std::pow(u, 6)));
    // C0 = 33 / 4, Qp = C0 / R0 = 8.25 / 2.5 and omega = lambda psi. The Larva value averages only
    // those that completed the stage, (4 + 6 + 4) / 3, so the 2 eaten by the dead individual
    // counts in C0 but not here. Adult females give (9 + 6) / 2, and over their whole lives (13 +
    // 10) / 2.
    const std::vector<std::pair<std::string, double>> values{
        {"C0", 8.25},
        {"Qp", 3.3},
        {"psi", 1.10767072354881},
        {"omega", 1.28152342334722},
        {"consumption_stage[Egg]", 0},
        {"consumption_stage[Larva]", 14.0 / 3},
        {"consumption_preadult", 14.0 / 3},
        {"consumption_adult_female", 7.5},
        {"consumption_adult_male", 2},
        {"consumption_total_female", 11.5},
        {"consumption_total_male", 8},
    };
    // The tolerance is relative above 1 and absolute below it, so an expected 0 still has some
    // room.
    for (const auto& [key, expected] : values)
        EXPECT_NEAR(value_of(c, est, key), expected, 1e-13 * std::max(1.0, expected)) << key;
    EXPECT_NEAR(est.consumption("psi"), psi, 1e-14);

    // Egg is not recorded: no row of it in the paper table.
    std::vector<std::string> labels;
    for (const auto& row : lifetable_core::twosex_table_rows(built.cohorts, {est}))
        labels.push_back(row.label);
    // Only the labels after the doubling time are compared, so the life table rows before it are
    // free to change.
    const auto from = std::find(labels.begin(), labels.end(), "DT (d)") + 1;
    EXPECT_EQ(std::vector<std::string>(from, labels.end()),
              (std::vector<std::string>{
                  "Larva consumption", "Pre-adult consumption", "Adult consumption ♀",
                  "Adult consumption ♂", "Total consumption ♀", "Total consumption ♂",
                  "C0 (per individual)", "Qp (per offspring)", "ψ (per day)", "ω (per day)"}));
}

TEST(Consumption, ForgottenDayCountsAsZeroAndIsNoted) {
    HandCase h;
    h.food.rows.erase(h.food.rows.begin() + 3);  // individual 1 at age 5, a Female day
    const auto built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &h.food);
    const auto est = lifetable_core::twosex_estimate(built.cohorts[0]);
    // The lost day held 3, so the sum falls from 33 to 30, while the divisor stays at four
    // individuals.
    EXPECT_NEAR(est.consumption("C0"), 30.0 / 4, 1e-15);
    ASSERT_EQ(built.notices.size(), 1u);
    // A missing day has no food row to point at, so the notice sits on the individual's own row.
    EXPECT_EQ(built.notices[0].sheet, CohortSheet::individuals);
    EXPECT_EQ(built.notices[0].row, 0u);
    EXPECT_EQ(built.notices[0].issue, CohortIssue::consumption_days_missing);
    // Which stages count as recorded is decided over all cohorts together. Egg is not among them,
    // so ages 0 and 1 of individual 1 are not listed as missing and age 5 stands alone.
    const auto recorded = lifetable_core::recorded_stages(built.cohorts);
    const auto missing = lifetable_core::unrecorded_feeding_ages(built.cohorts[0], recorded);
    EXPECT_EQ(missing[0], (std::vector<std::int64_t>{5}));
}

// Every row rule, each row stopped by the first rule that applies. Individual 1 of H lives
// ages 0 ... 6; treatment E has an individual and no counted row.
TEST(Consumption, RowsAreTakenByTheFirstRuleThatApplies) {
    HandCase h;
    // This becomes row 4 of the individuals, the row the last check looks for. Cohorts are ordered
    // by label, so E is cohort 0 and H cohort 1 although H comes first in the sheet.
    h.ind.rows.push_back({txt("E"), num(1), txt("M"), num(2), num(1)});
    // Ages are cut to whole days: 2.9 is age 2 and repeats row 0, and 3.5 is age 3. A negative age
    // is outside even at -0.4, which cutting alone would turn into 0. Rows 8 and 9 fail on their
    // amounts and so do not occupy age 3; row 10 takes it, and row 11 is then the duplicate.
    h.food = eaten({
        {txt("H"), num(1), num(2), num(2)},
        {txt("Z"), num(1), num(2), num(2)},
        {txt(" H "), kEmpty, num(2), num(2)},
        {txt("H"), num(9), num(2), num(2)},
        {txt("H"), num(1), kEmpty, num(2)},
        {txt("H"), num(1), num(-0.4), num(2)},
        {txt("H"), num(1), num(7), num(2)},
        {txt("H"), num(1), num(2.9), num(5)},
        {txt("H"), num(1), num(3), num(-1)},
        {txt("H"), num(1), num(3), num(INFINITY)},
        {txt("H"), num(1), num(3.5), num(NAN)},
        {txt("H"), num(1), num(3), num(7)},
        {txt("E"), num(1), txt("x"), num(1)},
    });
    const auto built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &h.food);
    const std::vector<std::pair<std::size_t, CohortIssue>> expected{
        {1, CohortIssue::consumption_treatment_without_individuals},
        {2, CohortIssue::consumption_id_empty},
        {3, CohortIssue::consumption_id_unknown},
        {4, CohortIssue::consumption_age_missing},
        {5, CohortIssue::consumption_age_outside},
        {6, CohortIssue::consumption_age_outside},
        {7, CohortIssue::consumption_duplicate},
        {8, CohortIssue::consumption_amount_negative},
        {9, CohortIssue::consumption_amount_negative},
        {11, CohortIssue::consumption_duplicate},
        {12, CohortIssue::consumption_age_missing},
    };
    // The individuals sheet gets notices of its own here, such as the one for treatment E, so only
    // those of the consumption sheet are compared.
    std::vector<std::pair<std::size_t, CohortIssue>> found;
    for (const auto& n : built.notices)
        if (n.sheet == CohortSheet::consumption) found.emplace_back(n.row, n.issue);
    EXPECT_EQ(found, expected);
    // Rows 0 and 10 count, the empty amount as 0; the unknown treatment's row is no row of H.
    const TwoSexCohort& c = built.cohorts[1];
    // The checks that follow index this cohort and its two records, so a different order or count
    // must stop the test.
    ASSERT_EQ(c.label, "H");
    ASSERT_EQ(c.consumption.size(), 2u);
    EXPECT_EQ(c.consumption[1].age, 3);
    EXPECT_EQ(c.consumption[1].amount, 0);
    // Of the eleven rows reported, the one of Z belongs to no cohort and the one of E is counted
    // there: 11 - 2 = 9.
    EXPECT_EQ(c.consumption_rows_left_out, 9);
    EXPECT_EQ(built.cohorts[0].consumption_rows_left_out, 1);
    // E has no counted row: its consumption is undefined, and it is warned about once.
    const auto est = lifetable_core::twosex_estimate(built.cohorts[0]);
    for (const auto& p : lifetable_core::kConsumptionParams)
        EXPECT_TRUE(std::isnan(est.consumption(p.key))) << p.key;
    EXPECT_TRUE(std::any_of(built.notices.begin(), built.notices.end(), [](const auto& n) {
        return n.sheet == CohortSheet::individuals && n.row == 4 &&
               n.issue == CohortIssue::consumption_treatment_missing;
    }));
}

TEST(Consumption, UndefinedWithoutEggsOrRows) {
    HandCase h;
    // Without eggs R0 is 0 and there is no growth rate, so Qp, psi and omega have no value. C0 and
    // the stage amounts do not depend on eggs and stay as in the hand case.
    h.egg.rows.clear();
    TwoSexCurves curves;
    auto built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &h.food);
    auto est = lifetable_core::twosex_estimate(built.cohorts[0], &curves);
    EXPECT_NEAR(est.consumption("C0"), 8.25, 1e-15);
    EXPECT_NEAR(est.consumption_stage(1), 14.0 / 3, 1e-15);
    for (const char* key : {"Qp", "psi", "omega"})
        EXPECT_TRUE(std::isnan(est.consumption(key))) << key;

    // With its columns present but no rows, the sheet leaves consumption undefined rather than 0.
    const Table none = eaten({});
    built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &none);
    est = lifetable_core::twosex_estimate(built.cohorts[0], &curves);
    EXPECT_TRUE(std::isnan(est.consumption("C0")));
    EXPECT_TRUE(std::isnan(est.consumption_stage(0)));
    // The curves keep one value per age and one row per stage even when undefined, so code that
    // indexes them by age or stage needs no special case.
    ASSERT_EQ(curves.qx.size(), curves.age.size());
    EXPECT_TRUE(
        std::all_of(curves.qx.begin(), curves.qx.end(), [](double v) { return std::isnan(v); }));
    EXPECT_EQ(curves.cxj.size(), built.cohorts[0].stages.size());

    // A sheet lacking a column changes no key.
    const Table lacking{{"Treatment", "ID", "Age"}, {}};
    built = lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage, &lacking);
    EXPECT_FALSE(built.consumption_sheet_used);
    EXPECT_TRUE(
        same_values(lifetable_core::twosex_estimate(built.cohorts[0]).values,
                    lifetable_core::twosex_estimate(
                        lifetable_core::build_twosex_cohorts(h.ind, h.egg, &h.stage).cohorts[0])
                        .values));
}

// A cohort of individuals passing up to three larval stages, eating fractional amounts on
// most days of the later stages; rows come in shuffled order.
struct Generated {
    Table ind{lifetable_core::individuals_columns(), {}};
    Table egg{lifetable_core::eggs_columns(), {}};
    Table stage{lifetable_core::stages_columns(), {}};
    Table food = eaten({});
};

// `unit` 1 gives whole amounts, which a sample sums by draw counts; others, in draw order.
Generated generate(std::uint64_t seed, double constant = -1, double unit = 0.37) {
    // One generator serves all choices, so adding or moving a single pick changes everything drawn
    // after it. The standard does not fix how uniform_int_distribution maps its numbers, so
    // cohorts may differ between standard libraries, and tests should rely on identities rather
    // than on values for a seed.
    std::mt19937_64 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Generated g;
    const char* names[] = {"Egg", "L1", "L2", "Pupa"};
    const int n = pick(5, 40);
    for (int i = 0; i < n; ++i) {
        const CellValue id = num(i + 1);
        int D = 0;
        // Values 0 to 3 name the stage the individual dies in, and 4 to 7 make it an adult, so
        // about half reach adulthood. With 1 it gets Egg and L1 rows and no adult days.
        const int reached = pick(0, 7);
        for (int s = 0; s <= std::min(reached, 3); ++s) {
            const int days = pick(1, 4);
            D += days;
            g.stage.rows.push_back({txt("T"), id, txt(names[s]), num(days)});
        }
        const int A = reached >= 4 ? pick(1, 15) : 0;
        // A third of the individuals have a sex that is neither F nor M, so the identities are
        // also tried on adults outside both sexes.
        const int sex = pick(0, 2);
        g.ind.rows.push_back({txt("T"), id,
                              txt(sex == 0   ? "F"
                                  : sex == 1 ? "M"
                                             : "?"),
                              num(D), A > 0 ? num(A) : kEmpty});
        for (int x = 0; x < D + A; ++x) {
            // A constant of 0 or more gives a row to every day of life, so no day is missing. The
            // default of -1 selects random amounts with gaps.
            if (constant >= 0) {
                g.food.rows.push_back({txt("T"), id, num(x), num(constant)});
            } else if (x >= 1 && pick(0, 4) > 0) {
                // Age 0 never gets a row in this mode. The tests that append a row of 0 for
                // individual 1 at age 0 depend on that, since it would otherwise be a possible
                // duplicate.
                g.food.rows.push_back({txt("T"), id, num(x), num(pick(0, 40) * unit)});
            }
        }
        // Only females get egg rows, so a cohort may have none at all and the callers must expect
        // an undefined r.
        if (sex != 0) continue;
        for (int d = 1; d <= A; ++d)
            if (pick(0, 2) > 0) g.egg.rows.push_back({txt("T"), id, num(d), num(pick(0, 9))});
    }
    std::shuffle(g.food.rows.begin(), g.food.rows.end(), rng);
    return g;
}

TEST(Consumption, IdentitiesHoldOnGeneratedCohorts) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Even seeds give whole amounts and odd seeds multiples of 0.37, so both ways of summing
        // are exercised.
        const Generated g = generate(seed, -1, seed % 2 == 0 ? 1.0 : 0.37);
        const auto built = lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food);
        const TwoSexCohort& c = built.cohorts[0];
        TwoSexCurves curves;
        const auto est = lifetable_core::twosex_estimate(c, &curves);
        const double C0 = est.consumption("C0");
        // Totals per individual are summed straight from the records, giving C0 by a route that
        // uses neither ages nor stages.
        std::vector<double> T(c.individuals.size(), 0.0);
        for (const auto& rec : c.consumption) T[rec.individual] += rec.amount;
        const double N = static_cast<double>(c.individuals.size());
        EXPECT_NEAR(C0, std::accumulate(T.begin(), T.end(), 0.0) / N, 1e-12 * C0);
        EXPECT_NEAR(curves.qx_cumulative.back(), C0, 1e-12 * C0);
        for (std::size_t x = 0; x < curves.age.size(); ++x) {
            // The share in each stage times its mean amount must add up to qx, so no amount is
            // lost or counted twice between stages.
            double weighted = 0;
            for (std::size_t j = 0; j < c.stages.size(); ++j)
                weighted += curves.sxj[j][x] * curves.cxj[j][x];
            EXPECT_NEAR(weighted, curves.qx[x], 1e-12);
            EXPECT_NEAR(curves.lx[x] * curves.kx[x], curves.qx[x], 1e-12);
        }
        if (est["R0"] > 0) {
            EXPECT_NEAR(est.consumption("Qp") * est["R0"], C0, 1e-12 * C0);
        }
        if (std::isnan(est["r"])) continue;
        EXPECT_NEAR(est.consumption("omega") / est.consumption("psi"), est["lambda"], 1e-14);
        // psi = sum over age and stage of a_xj c_xj.
        const auto a = lifetable_core::stable_age_stage_distribution(curves.sxj, est["r"]);
        // The same psi by another route: the stable distribution gives the share of the population
        // at each age and stage, and each share is multiplied by what that group eats.
        double psi = 0;
        for (std::size_t j = 0; j < a.size(); ++j)
            for (std::size_t x = 0; x < a[j].size(); ++x) psi += a[j][x] * curves.cxj[j][x];
        EXPECT_NEAR(est.consumption("psi"), psi, 1e-12 * psi);
    }
}

TEST(Consumption, ConstantAmountGivesTheLongevityAndLambda) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        const Generated g = generate(seed, 1.5);
        const auto built = lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food);
        EXPECT_TRUE(built.notices.empty() ||
                    std::none_of(built.notices.begin(), built.notices.end(), [](const auto& n) {
                        // Other notices are allowed, as the generated sexes include one that is
                        // neither F nor M.
                        return n.issue == CohortIssue::consumption_days_missing;
                    }));
        TwoSexCurves curves;
        const auto est = lifetable_core::twosex_estimate(built.cohorts[0], &curves);
        // Everyone eats 1.5 on each day lived, so a life of 10 days adds 15, and the mean is 1.5
        // times the mean lifespan.
        EXPECT_NEAR(est.consumption("C0"), 1.5 * est["total_longevity"], 1e-12);
        for (std::size_t x = 0; x < curves.age.size(); ++x)
            if (curves.lx[x] > 0) {
                EXPECT_NEAR(curves.kx[x], 1.5, 1e-14);
            }
        if (std::isnan(est["r"])) continue;
        // psi is a weighted mean of daily amounts, and the mean of a constant is that constant
        // whatever the growth rate.
        EXPECT_NEAR(est.consumption("psi"), 1.5, 1e-13);
        EXPECT_NEAR(est.consumption("omega"), 1.5 * est["lambda"], 1e-13);
    }
}

// A sample costs one pass over its draws, yet gives what the sample gives as a cohort of its
// own; and a row of 0 for a day without a row changes no value.
TEST(Consumption, SampleValuesAreThoseOfTheSampleAsACohort) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Generated g = generate(seed, -1, seed % 2 == 0 ? 1.0 : 0.37);
        const auto built = lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food);
        const TwoSexCohort& c = built.cohorts[0];
        const auto plan = lifetable_core::make_sample_plan(c);
        lifetable_core::TwoSexScratch scratch;
        std::mt19937_64 rng(seed);
        // One index per individual, drawn with replacement: some appear several times and others
        // not at all, while the sample keeps the cohort's size.
        std::vector<std::uint32_t> draws(c.individuals.size());
        for (auto& d : draws) d = static_cast<std::uint32_t>(rng() % c.individuals.size());
        // The sample function writes through a bare pointer, so the buffer must already hold
        // plan.values() entries.
        std::vector<double> values(plan.values());
        lifetable_core::twosex_sample_values(plan, draws.data(), scratch, values.data());
        const auto as_cohort =
            lifetable_core::twosex_estimate(lifetable_core::resample_cohort(c, draws));
        ASSERT_EQ(values.size(), as_cohort.values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            // A sample may lack eggs or a whole sex, which leaves some values undefined. Those
            // must be undefined by both routes, and NaN would never pass EXPECT_NEAR.
            if (std::isnan(as_cohort.values[k]))
                EXPECT_TRUE(std::isnan(values[k])) << k;
            else
                EXPECT_NEAR(values[k], as_cohort.values[k], 1e-12 * std::fabs(values[k])) << k;
        }

        g.food.rows.push_back({txt("T"), num(1), num(0), num(0)});
        const auto with_zero =
            lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food);
        EXPECT_TRUE(same_values(lifetable_core::twosex_estimate(with_zero.cohorts[0]).values,
                                lifetable_core::twosex_estimate(c).values));
    }
}

// A sample's psi comes from a short series about the cohort's own rate when its rate is
// near, and from its days one by one when it is far: both are the stable distribution's
// sum over age and stage of a_xj c_xj for the sample as a cohort, and a row of 0 added for
// a day without a row changes no bit of either.
TEST(Consumption, SamplePsiNearAndFarFromTheCohortsRateIsTheStableSum) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        Generated g = generate(seed, -1, seed % 2 == 0 ? 1.0 : 0.37);
        const auto built = lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food);
        const TwoSexCohort& c = built.cohorts[0];
        const auto plan = lifetable_core::make_sample_plan(c);
        // The row goes in after the first cohort was built, so the two plans differ only by this
        // zero.
        g.food.rows.push_back({txt("T"), num(1), num(0), num(0)});
        const auto zero_plan = lifetable_core::make_sample_plan(
            lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage, &g.food).cohorts[0]);
        lifetable_core::TwoSexScratch scratch;
        std::mt19937_64 rng(seed);
        const auto n = static_cast<std::uint32_t>(c.individuals.size());
        for (int sample = 0; sample < 12; ++sample) {
            // Every individual once with `swaps` of them replaced: the first samples lie
            // near the cohort, the later ones anywhere.
            std::vector<std::uint32_t> draws(n);
            std::iota(draws.begin(), draws.end(), 0u);
            // Samples 0 to 5 replace 0, 0, 1, 1, 2 and 2 positions, the later ones make n
            // replacements. Positions are picked at random and may repeat, so even then some
            // individuals can stay in place.
            const int swaps = sample < 6 ? sample / 2 : static_cast<int>(n);
            for (int k = 0; k < swaps; ++k)
                draws[rng() % n] = static_cast<std::uint32_t>(rng() % n);
            // The sample function fills a plain array. Placing it in an estimate with the plan's
            // number of pre-adult stages lets the values be read by key.
            TwoSexEstimate values;
            values.values.resize(plan.values());
            values.preadult_stages = plan.preadult_stages;
            lifetable_core::twosex_sample_values(plan, draws.data(), scratch, values.values.data());
            std::vector<double> with_zero(plan.values());
            // Both plans share one scratch, so a result that depended on what the previous call
            // left there would show up as a difference.
            lifetable_core::twosex_sample_values(zero_plan, draws.data(), scratch,
                                                 with_zero.data());
            EXPECT_TRUE(same_values(with_zero, values.values)) << sample;
            TwoSexCurves curves;
            // Only the curves of the resampled cohort are needed; its estimate is dropped.
            lifetable_core::twosex_estimate(lifetable_core::resample_cohort(c, draws), &curves);
            if (std::isnan(values["r"])) {
                EXPECT_TRUE(std::isnan(values.consumption("psi")));
                continue;
            }
            // The distribution is taken at the sample's own r, not at the cohort's, because the
            // sample's psi belongs to the sample's growth rate.
            const auto a = lifetable_core::stable_age_stage_distribution(curves.sxj, values["r"]);
            double psi = 0;
            for (std::size_t j = 0; j < a.size(); ++j)
                for (std::size_t x = 0; x < a[j].size(); ++x) psi += a[j][x] * curves.cxj[j][x];
            EXPECT_NEAR(values.consumption("psi"), psi, 1e-12 * psi) << sample;
        }
    }
}

TEST(Consumption, DecimalsFollowTheSmallestEstimate) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> estimates;
        int decimals;
    };
    // The smallest nonzero magnitude decides, ignoring sign, zeros and NaN: at least 2 decimals,
    // and below 1 enough for three significant digits. So 0.5 needs 3, 0.0123 and -0.05 need 4,
    // and 1e-9 stops at the limit of 6. With nothing defined the answer is 2.
    const std::vector<Case> cases{
        {{12.3, 4.5}, 2}, {{0, 1.0}, 2},  {{0.5, 7}, 3},   {{0.0123, nan}, 4},
        {{-0.05, 3}, 4},  {{1e-9, 2}, 6}, {{nan, nan}, 2}, {{0.999}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lifetable_core::consumption_decimals(c.estimates), c.decimals) << c.estimates[0];
}

}  // namespace
