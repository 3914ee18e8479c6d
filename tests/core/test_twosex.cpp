// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "core/error.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "table_builders.h"

namespace {

using lifetable_core::CohortIssue;
using lifetable_core::CohortSheet;
using lifetable_core::Table;
using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexCurves;
using namespace test_tables;

Table stages(const std::vector<std::vector<CellValue>>& rows) {
    return Table{lifetable_core::stages_columns(), rows};
}

std::size_t stage_index(const TwoSexCohort& c, const std::string& name) {
    for (std::size_t j = 0; j < c.stages.size(); ++j)
        if (c.stages[j].name == name) return j;
    ADD_FAILURE() << "no stage " << name;
    return 0;
}

// Treatment A, worked by hand (stages Egg, Larva; ages 0 ... 7):
//   1 female  Egg 2, Larva 2, adult 3 days: lives ages 0-6, eggs 0, 5, 3 at ages 4, 5, 6
//   2 female  Egg 2, Larva 3, adult 2 days: lives ages 0-6, eggs 4, 2 at ages 5, 6
//             (ImmatureDays reads 6: the stage days, 5, win)
//   3 male    Egg 2, Larva 2, adult 4 days: lives ages 0-7
//   4 died    Egg 2, Larva 1:               lives ages 0-2 (its Sex "M" does not count)
// N = 4, alive n_x = 4 4 4 3 3 3 3 1; E_5 = 9, E_6 = 5, 14 eggs in all.
//   R0 = 14/4 = 3.5; F = 14/2 = 7 (= R0 N / Nf); GRR = m_5 + m_6 = 9/3 + 5/3 = 14/3
//   r solves 2.25 e^(-6r) + 1.25 e^(-7r) = 1: r = 0.197755908273515772 (to 30 digits by a
//   multiple-precision root finder), lambda = e^r = 1.218664891496820642, T = ln 3.5 / r =
//   6.334895272826307792, DT = ln 2 / r = 3.505064332142506368
//   preadult_survival 3/4, sex_ratio 2/3, preadult_days (4+5+4)/3, female 4.5, male 4,
//   adult longevity female (3+2)/2, male 4, total longevity (7+7+8+3)/4, female 7, male 8,
//   APOP (1+0)/2, TPOP (5+5)/2, oviposition days (2+2)/2,
//   stage days Egg 8/4 (all four completed it), Larva (2+3+2)/3 (the dead one did not).
// Treatment B has no stage rows: one pooled stage. Its two individuals share the ID 1; the
// first keeps it and gets the egg row. Egg rows left out in A: of a male, of a pre-adult
// death, a day outside the female's adult life, a negative count, an unknown and an empty ID.
struct HandWorked {
    Table ind = individuals({
        {txt("A"), num(1), txt(" F\xC3\x8AMEA "), num(4), num(3)},
        {txt("A"), num(2), txt("F"), num(6), num(2)},
        {txt("A"), num(3), txt("macho"), num(4), num(4)},
        {txt("A"), num(4), txt("M"), num(3), kEmpty},
        {txt("B"), num(1), txt("F"), num(2), num(2)},
        {txt("B"), num(1), txt("F"), num(3), num(1)},
    });
    Table egg = eggs({
        {txt("A"), num(1), num(1), num(0)},
        {txt("A"), num(1), num(2), num(5)},
        {txt("A"), txt(" 2"), num(1), num(4)},
        {txt("A"), num(1), num(3), num(3)},
        {txt("A"), num(2), num(2), num(2)},
        {txt("A"), num(3), num(1), num(7)},
        {txt("A"), num(4), num(1), num(7)},
        {txt("A"), num(2), num(3), num(7)},
        {txt("A"), num(1), num(2), num(-1)},
        {txt("A"), num(9), num(1), num(7)},
        {txt("A"), kEmpty, num(1), num(7)},
        {txt("A"), num(1), num(3), kEmpty},
        {txt("B"), num(1), num(1), num(3)},
        {txt("Z"), num(1), num(1), num(3)},
    });
    Table stage = stages({
        {txt("A"), num(1), txt("Egg"), num(2)},
        {txt("A"), num(1), txt("Larva"), num(2)},
        {txt("A"), num(2), txt("Egg"), num(2)},
        {txt("A"), num(2), txt("Larva"), num(3)},
        {txt("A"), num(3), txt("Egg"), num(2)},
        {txt("A"), num(3), txt("Larva"), num(2)},
        {txt("A"), num(4), txt("Egg"), num(2)},
        {txt("A"), num(4), txt("Larva"), num(1.7)},
        {txt("A"), num(8), txt("Pupa"), num(3)},
        {txt("Q"), num(1), txt("Egg"), num(1)},
    });
};

TEST(TwoSexCohort, HandWorkedCohortBuildsByEveryRule) {
    HandWorked w;
    const auto built = lifetable_core::build_twosex_cohorts(w.ind, w.egg, &w.stage);
    ASSERT_EQ(built.cohorts.size(), 2u);
    const TwoSexCohort& a = built.cohorts[0];
    const TwoSexCohort& b = built.cohorts[1];
    EXPECT_EQ(a.label, "A");
    std::vector<std::string> names;
    for (const auto& s : a.stages) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Egg", "Larva", "Female", "Male"}));
    names.clear();
    for (const auto& s : b.stages) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pre-adult", "Female"}));
    EXPECT_EQ(a.individuals[1].D, 5);
    EXPECT_EQ(a.individuals[3].adult, lifetable_core::AdultStage::none);
    EXPECT_EQ(a.eggs.size(), 5u);
    EXPECT_EQ(a.egg_rows_left_out, 6);
    ASSERT_EQ(b.eggs.size(), 1u);
    EXPECT_EQ(b.eggs[0].individual, 0u);

    struct Expected {
        CohortSheet sheet;
        std::size_t row;
        CohortIssue issue;
    };
    const std::vector<Expected> expected{
        {CohortSheet::individuals, 1, CohortIssue::stages_sum_differs},
        {CohortSheet::individuals, 5, CohortIssue::id_duplicate},
        {CohortSheet::eggs, 5, CohortIssue::egg_of_male},
        {CohortSheet::eggs, 6, CohortIssue::egg_of_preadult_death},
        {CohortSheet::eggs, 7, CohortIssue::egg_day_outside},
        {CohortSheet::eggs, 8, CohortIssue::egg_count_negative},
        {CohortSheet::eggs, 9, CohortIssue::egg_female_unknown},
        {CohortSheet::eggs, 10, CohortIssue::egg_female_id_empty},
        {CohortSheet::eggs, 13, CohortIssue::egg_treatment_without_individuals},
        {CohortSheet::stages, 8, CohortIssue::stages_unknown_id},
        {CohortSheet::stages, 9, CohortIssue::stages_unknown_id},
    };
    ASSERT_EQ(built.notices.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(built.notices[k].sheet, expected[k].sheet);
        EXPECT_EQ(built.notices[k].row, expected[k].row);
        EXPECT_EQ(built.notices[k].issue, expected[k].issue);
    }
}

TEST(TwoSexLifeTable, HandWorkedCohortGivesEveryParameter) {
    HandWorked w;
    const auto built = lifetable_core::build_twosex_cohorts(w.ind, w.egg, &w.stage);
    const TwoSexCohort& a = built.cohorts[0];
    TwoSexCurves curves;
    const auto est = lifetable_core::twosex_estimate(a, &curves);
    const std::vector<std::pair<const char*, double>> exact{
        {"N", 4},
        {"N_female", 2},
        {"N_male", 1},
        {"N_unsexed", 0},
        {"N_preadult_dead", 1},
        {"preadult_survival", 0.75},
        {"sex_ratio", 2.0 / 3},
        {"preadult_days", 13.0 / 3},
        {"preadult_days_female", 4.5},
        {"preadult_days_male", 4},
        {"adult_longevity_female", 2.5},
        {"adult_longevity_male", 4},
        {"total_longevity", 6.25},
        {"total_longevity_female", 7},
        {"total_longevity_male", 8},
        {"F", 7},
        {"APOP", 0.5},
        {"TPOP", 5},
        {"oviposition_days", 2},
        {"R0", 3.5},
        {"GRR", 14.0 / 3},
    };
    for (const auto& [key, value] : exact) EXPECT_DOUBLE_EQ(est[key], value) << key;
    EXPECT_NEAR(est["r"], 0.197755908273515772, 1e-12);
    EXPECT_NEAR(est["lambda"], 1.218664891496820642, 1e-12);
    EXPECT_NEAR(est["T"], 6.334895272826307792, 1e-10);
    EXPECT_NEAR(est["DT"], 3.505064332142506368, 1e-10);
    ASSERT_EQ(est.values.size(), lifetable_core::kTwoSexScalarCount + 2);
    EXPECT_DOUBLE_EQ(est.stage_days(0), 2);
    EXPECT_DOUBLE_EQ(est.stage_days(1), 7.0 / 3);

    const std::size_t egg = stage_index(a, "Egg"), larva = stage_index(a, "Larva"),
                      female = stage_index(a, "Female"), male = stage_index(a, "Male");
    ASSERT_EQ(curves.age.size(), 8u);
    EXPECT_EQ(curves.lx, (std::vector<double>{1, 1, 1, 0.75, 0.75, 0.75, 0.75, 0.25}));
    EXPECT_EQ(curves.lxmx, (std::vector<double>{0, 0, 0, 0, 0, 2.25, 1.25, 0}));
    EXPECT_DOUBLE_EQ(curves.mx[5], 3);
    EXPECT_DOUBLE_EQ(curves.fx[5], 4.5);
    EXPECT_DOUBLE_EQ(curves.fx[6], 2.5);
    EXPECT_DOUBLE_EQ(curves.sxj[larva][3], 0.75);
    EXPECT_DOUBLE_EQ(curves.sxj[larva][4], 0.25);
    EXPECT_DOUBLE_EQ(curves.sxj[female][4], 0.25);
    EXPECT_DOUBLE_EQ(curves.sxj[male][7], 0.25);
    // e: the male lives ages 4-7, so e at 4 of Male is 4; the four eggs live 6.25 days on average.
    EXPECT_DOUBLE_EQ(curves.exj[male][4], 4);
    EXPECT_DOUBLE_EQ(curves.exj[egg][0], 6.25);
    EXPECT_DOUBLE_EQ(curves.exj[larva][4], 3);
    // v of the females: 2.5 at 6 (f_6), 4.5 + 2.5 e^-r at 5, and 0 + that e^-r at 4.
    const double q = std::exp(-est["r"]);
    EXPECT_DOUBLE_EQ(curves.vxj[female][6], 2.5);
    EXPECT_DOUBLE_EQ(curves.vxj[female][5], 4.5 + 2.5 * q);
    EXPECT_DOUBLE_EQ(curves.vxj[female][4], q * (4.5 + 2.5 * q));
    EXPECT_NEAR(curves.vxj[egg][0], est["lambda"], 1e-12);
    EXPECT_EQ(curves.vxj[male][5], 0);
}

// A cohort of individuals that all start as eggs, pass up to three larval stages and
// either die in one of them or become adults that live at least a day.
struct Generated {
    Table ind{lifetable_core::individuals_columns(), {}};
    Table egg{lifetable_core::eggs_columns(), {}};
    Table stage{lifetable_core::stages_columns(), {}};
};

Generated generate(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Generated g;
    const char* names[] = {"Egg", "L1", "L2", "Pupa"};
    const int n = pick(5, 60);
    for (int i = 0; i < n; ++i) {
        const CellValue id = num(i + 1);
        int D = 0;
        const int reached = pick(0, 7);  // 4 and above: an adult
        for (int s = 0; s <= std::min(reached, 3); ++s) {
            const int days = pick(1, 4);
            D += days;
            g.stage.rows.push_back({txt("T"), id, txt(names[s]), num(days)});
        }
        const int A = reached >= 4 ? pick(1, 20) : 0;
        const bool female = pick(0, 1) == 1;
        g.ind.rows.push_back(
            {txt("T"), id, txt(female ? "F" : "M"), num(D), A > 0 ? num(A) : kEmpty});
        if (!female) continue;
        for (int d = 1; d <= A; ++d)
            if (pick(0, 3) > 0)
                g.egg.rows.push_back({txt("T"), id, num(d), num(pick(0, 12) + 0.25 * pick(0, 1))});
    }
    return g;
}

TEST(TwoSexLifeTable, InvariantsHoldOnGeneratedCohorts) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Generated g = generate(seed);
        const auto built = lifetable_core::build_twosex_cohorts(g.ind, g.egg, &g.stage);
        ASSERT_EQ(built.cohorts.size(), 1u);
        const TwoSexCohort& c = built.cohorts[0];
        TwoSexCurves curves;
        const auto est = lifetable_core::twosex_estimate(c, &curves);
        const double R0 = est["R0"];
        if (est["N_female"] > 0) {
            EXPECT_NEAR(R0, est["F"] * est["N_female"] / est["N"], 1e-12 * R0);
        }
        double lxmx_sum = 0, mx_sum = 0;
        for (std::size_t x = 0; x < curves.age.size(); ++x) {
            double stages_sum = 0;
            for (const auto& s : curves.sxj) stages_sum += s[x];
            EXPECT_NEAR(curves.lx[x], stages_sum, 1e-15);
            lxmx_sum += curves.lxmx[x];
            mx_sum += curves.mx[x];
        }
        EXPECT_NEAR(lxmx_sum, R0, 1e-12 * R0);
        EXPECT_NEAR(mx_sum, est["GRR"], 1e-12 * mx_sum);
        EXPECT_NEAR(curves.exj[0][0], est["total_longevity"], 1e-12);
        if (R0 == 0) {
            EXPECT_TRUE(std::isnan(est["r"]));
            continue;
        }
        EXPECT_NEAR(curves.vxj[0][0], est["lambda"], 1e-12 * est["lambda"]);
        // The root to 1e-12: the Euler-Lotka sum changes sign within 1e-12 of r.
        auto g_at = [&](double r) {
            double sum = 0;
            for (std::size_t x = 0; x < curves.age.size(); ++x)
                if (curves.lxmx[x] > 0)
                    sum += std::exp(-r * static_cast<double>(x + 1)) * curves.lxmx[x];
            return sum - 1;
        };
        if (std::fabs(std::log(R0)) < 1e-9) continue;
        EXPECT_GT(g_at(est["r"] - 1e-12), 0);
        EXPECT_LT(g_at(est["r"] + 1e-12), 0);
        EXPECT_NEAR(g_at(est["r"]), 0, 1e-12);
    }
}

// The special cases of r: no egg at all, and a cohort that exactly replaces itself.
TEST(TwoSexLifeTable, GrowthRateSpecialCases) {
    struct Case {
        const char* name;
        std::vector<Egg> eggs;
        double R0, r, lambda, T;
    };
    const double nan = std::nan("");
    // Two individuals; the female lays 2 eggs at age 3 (adult day 1) for R0 = 1, and
    // T = (3 + 1) * 1 / 1.
    const std::vector<Case> cases{
        {"no eggs", {{txt("A"), num(1), num(1), num(0)}}, 0, nan, nan, nan},
        {"replacement", {{txt("A"), num(1), num(1), num(2)}}, 1, 0, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = lifetable_core::build_twosex_cohorts(
            individuals({{txt("A"), num(1), txt("F"), num(3), num(2)},
                         {txt("A"), num(2), txt("M"), num(3), num(2)}}),
            eggs(c.eggs));
        const auto est = lifetable_core::twosex_estimate(built.cohorts[0]);
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_EQ(est["R0"], c.R0);
        EXPECT_TRUE(same(est["r"], c.r)) << est["r"];
        EXPECT_TRUE(same(est["lambda"], c.lambda)) << est["lambda"];
        EXPECT_TRUE(same(est["T"], c.T)) << est["T"];
        EXPECT_TRUE(std::isnan(est["DT"]));
        EXPECT_EQ(est["GRR"], c.R0);
    }
}

TEST(TwoSexCohort, WithoutStagesEveryoneHasThePooledStage) {
    const auto ind = individuals({{txt("B"), num(1), txt("female"), num(3), num(2)},
                                  {txt("A"), num(1), txt("x"), num(2), num(1)},
                                  {txt("A"), num(2), kEmpty, num(2), num(0)}});
    const auto built = lifetable_core::build_twosex_cohorts(ind, eggs({}));
    ASSERT_EQ(built.cohorts.size(), 2u);
    EXPECT_EQ(built.cohorts[0].label, "A");
    EXPECT_EQ(built.cohorts[0].stages.size(), 2u);
    EXPECT_EQ(built.cohorts[0].stages[1].name, "Unsexed adult");
    ASSERT_EQ(built.notices.size(), 1u);
    EXPECT_EQ(built.notices[0].issue, CohortIssue::sex_unrecognised);
    const auto est = lifetable_core::twosex_estimate(built.cohorts[0]);
    EXPECT_EQ(est["N_unsexed"], 1);
    EXPECT_TRUE(std::isnan(est["sex_ratio"]));
    EXPECT_EQ(est.stage_days(0), 2);
    EXPECT_THROW(lifetable_core::build_twosex_cohorts(individuals({}), eggs({})),
                 lifetable_core::Error);
}

// In a treatment the stages sheet mentions, an individual without stage rows spends its
// days in the pooled stage; a stages sheet without one of its columns is not read at all.
TEST(TwoSexCohort, StagesSheetMentionsSomeIndividuals) {
    const auto ind = individuals({{txt("A"), num(1), txt("M"), num(4), num(2)},
                                  {txt("A"), num(2), txt("M"), num(3), num(2)}});
    const auto rows =
        stages({{txt("A"), num(1), txt("Egg"), num(1)}, {txt("A"), num(1), txt("Pupa"), num(3)}});
    const auto built = lifetable_core::build_twosex_cohorts(ind, eggs({}), &rows);
    EXPECT_TRUE(built.stages_sheet_used);
    const TwoSexCohort& a = built.cohorts[0];
    std::vector<std::string> names;
    for (const auto& s : a.stages) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pre-adult", "Egg", "Pupa", "Male"}));
    ASSERT_EQ(built.notices.size(), 1u);
    EXPECT_EQ(built.notices[0].row, 1u);
    EXPECT_EQ(built.notices[0].issue, CohortIssue::stages_missing_individual);
    const auto est = lifetable_core::twosex_estimate(a);
    EXPECT_EQ(est.stage_days(0), 3);
    EXPECT_EQ(est.stage_days(2), 3);

    Table no_days = rows;
    no_days.columns[3] = "Dias";
    const auto ignored = lifetable_core::build_twosex_cohorts(ind, eggs({}), &no_days);
    EXPECT_FALSE(ignored.stages_sheet_used);
    EXPECT_TRUE(ignored.notices.empty());
    EXPECT_EQ(ignored.cohorts[0].stages.size(), 2u);
}

// A row repeating a stage the individual went through is left out, so the stage counts one
// completion; a pre-adult stage named like an adult one is renamed; both say so.
TEST(TwoSexCohort, RepeatedStagesCountOnceAndAdultNamesAreKeptApart) {
    const auto ind = individuals({{txt("A"), num(1), txt("F"), num(7), num(2)},
                                  {txt("A"), num(2), txt("M"), num(7), num(2)}});
    const auto rows = stages({{txt("A"), num(1), txt("Egg"), num(3)},
                              {txt("A"), num(1), txt("Egg"), num(3)},
                              {txt("A"), num(1), txt("female"), num(4)},
                              {txt("A"), num(2), txt("Egg"), num(4)},
                              {txt("A"), num(2), txt("female"), num(2)},
                              {txt("A"), num(2), txt("Egg"), num(1)}});
    const auto built = lifetable_core::build_twosex_cohorts(ind, eggs({}), &rows);
    const TwoSexCohort& a = built.cohorts[0];
    std::vector<std::string> names;
    for (const auto& s : a.stages) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Egg", "female (pre-adult)", "Female", "Male"}));
    const std::vector<std::pair<std::size_t, CohortIssue>> expected{
        {1, CohortIssue::stages_sum_differs},
        {1, CohortIssue::stages_repeated},
        {2, CohortIssue::stages_name_clash},
        {5, CohortIssue::stages_repeated}};
    ASSERT_EQ(built.notices.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(built.notices[k].row, expected[k].first) << k;
        EXPECT_EQ(built.notices[k].issue, expected[k].second) << k;
    }
    const auto est = lifetable_core::twosex_estimate(a);
    EXPECT_EQ(est.stage_days(stage_index(a, "Egg")), 3.5);
    EXPECT_EQ(est.stage_days(stage_index(a, "female (pre-adult)")), 3);
}

// Sums of day counts and of eggs never wrap: what no life table can hold is a notice on its
// row and the cohorts' refusal, which the analyses throw.
TEST(TwoSexCohort, SumsPastWhatALifeTableHoldsAreRefusedAtTheirRow) {
    const double huge = 9.2e18;
    struct Case {
        const char* what;
        Table ind;
        Table egg;
        Table stage_rows;
        CohortSheet sheet;
        std::size_t row;
        CohortIssue issue;
        const char* message;
    };
    const Case cases[] = {
        {"stage days that would wrap to a small sum",
         individuals({{txt("A"), num(1), txt("F"), num(5), num(1)},
                      {txt("A"), num(2), txt("F"), num(5), num(1)}}),
         eggs({}),
         stages({{txt("A"), num(2), txt("Egg"), num(huge)},
                 {txt("A"), num(2), txt("L1"), num(huge)},
                 {txt("A"), num(2), txt("L2"), num(-1.0)}}),
         CohortSheet::individuals, 1, CohortIssue::lifespan_too_long,
         "Lifespans above 100000 days are not supported."},
        {"a day count past every limit",
         individuals({{txt("A"), num(1), txt("F"), num(1e300), num(1e300)}}), eggs({}), stages({}),
         CohortSheet::individuals, 0, CohortIssue::lifespan_too_long,
         "Lifespans above 100000 days are not supported."},
        {"eggs past what a sample can add up",
         individuals({{txt("A"), num(1), txt("F"), num(1), num(3)},
                      {txt("A"), num(2), txt("F"), num(1), num(3)}}),
         eggs({{txt("A"), num(1), num(1), num(1e307)},
               {txt("A"), num(1), num(2), num(1e308)},
               {txt("A"), num(2), num(1), num(1e308)}}),
         stages({}), CohortSheet::eggs, 1, CohortIssue::eggs_too_many,
         "The eggs of treatment A add up to more than an analysis can count."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto kept =
            lifetable_core::build_twosex_cohorts(c.ind, c.egg, &c.stage_rows, nullptr, true);
        EXPECT_EQ(kept.refused, c.message);
        const auto notice = std::find_if(kept.notices.begin(), kept.notices.end(),
                                         [&](const auto& n) { return n.issue == c.issue; });
        ASSERT_NE(notice, kept.notices.end());
        EXPECT_EQ(notice->sheet, c.sheet);
        EXPECT_EQ(notice->row, c.row);
        try {
            lifetable_core::build_twosex_cohorts(c.ind, c.egg, &c.stage_rows);
            ADD_FAILURE() << "not refused";
        } catch (const lifetable_core::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
