// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "stats/summary.h"

using namespace stats_bootstrap;

namespace {

const double kNaN = std::nan("");

BootReplicates constant(std::size_t rows, double v) {
    BootReplicates rep;
    rep.R0 = rep.T = rep.rm = rep.lambda = rep.DT = std::vector<double>(rows, v);
    return rep;
}

// 200 replicates spread evenly around a centre (standard error 0.6085 x spread). Row k
// holds offset (k + phase) mod 20, so two tables of different phase differ row by row by
// more than their centres do.
BootReplicates around(double centre, double spread, std::size_t phase = 0) {
    BootReplicates rep;
    for (std::size_t k = 0; k < 200; ++k) {
        const double v = centre + spread * (static_cast<double>((k + phase) % 20) - 9.5) / 9.5;
        for (auto* col : {&rep.R0, &rep.T, &rep.rm, &rep.lambda, &rep.DT}) col->push_back(v);
    }
    return rep;
}

}  // namespace

TEST(Summary, MeanAndSampleStandardDeviationOfFiniteValues) {
    BootReplicates rep = constant(4, 1);
    rep.R0 = {1, 2, 3, 4};
    rep.T = {1, kNaN, INFINITY, 3};
    rep.rm = {5, kNaN, kNaN, kNaN};
    rep.DT = {-1, 0, 2, 4};
    const MeansTable t = summarize_boot({{"A", rep}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Tratamento, "A");
    EXPECT_DOUBLE_EQ(t[0].of("R0").mean, 2.5);
    EXPECT_DOUBLE_EQ(t[0].of("R0").se, std::sqrt(5.0 / 3));
    EXPECT_DOUBLE_EQ(t[0].of("T").mean, 2);
    EXPECT_DOUBLE_EQ(t[0].of("T").se, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(t[0].of("rm").mean, 5);
    EXPECT_TRUE(std::isnan(t[0].of("rm").se));
    EXPECT_DOUBLE_EQ(t[0].of("DT").mean, 3);  // DT not above 0 is left out
    EXPECT_DOUBLE_EQ(t[0].of("DT").se, std::sqrt(2.0));
    EXPECT_EQ(t[0].of("lambda").se, 0);
    EXPECT_TRUE(summarize_boot({}).empty());
}

TEST(Summary, NoTablesWithoutAMapOrTreatments) {
    EXPECT_FALSE(build_means_se_tables(std::nullopt, 0.05));
    EXPECT_FALSE(build_means_se_tables(BootMap{}, 0.05));
}

TEST(Summary, FormattedCells) {
    struct Case {
        const char* what;
        BootMap map;
        std::vector<std::vector<std::string>> formatted;
    };
    BootReplicates no_dt = around(12.3456, 0.751);
    no_dt.DT.assign(no_dt.rows(), kNaN);
    const Case cases[] = {
        {"no iterations",
         {{"A", constant(0, 0)}, {"B", constant(0, 0)}},
         {{"A", "–", "–", "–", "–", "–"}, {"B", "–", "–", "–", "–", "–"}}},
        {"one iteration",
         {{"A", constant(1, 2)}, {"B", constant(1, 3)}},
         {{"A", "–", "–", "–", "–", "–"}, {"B", "–", "–", "–", "–", "–"}}},
        {"single treatment, no letters",
         {{"A", around(12.3456, 0.751)}},
         {{"A", "12.3 ± 0.457", "12.3 ± 0.457", "12.3 ± 0.457", "12.3 ± 0.457", "12.3 ± 0.457"}}},
        {"letters follow the mean, DT without values stays a dash",
         {{"hi", around(20, 0.751)}, {"lo", no_dt}},
         {{"hi", "20 ± 0.457 b", "20 ± 0.457 b", "20 ± 0.457 b", "20 ± 0.457 b", "20 ± 0.457"},
          {"lo", "12.3 ± 0.457 a", "12.3 ± 0.457 a", "12.3 ± 0.457 a", "12.3 ± 0.457 a", "–"}}},
        {"several letters: only X and Z differ",
         {{"X", around(10, 1)}, {"Y", around(11, 1, 10)}, {"Z", around(12, 1)}},
         {{"X", "10 ± 0.609 a", "10 ± 0.609 a", "10 ± 0.609 a", "10 ± 0.609 a", "10 ± 0.609 a"},
          {"Y", "11 ± 0.609 ab", "11 ± 0.609 ab", "11 ± 0.609 ab", "11 ± 0.609 ab",
           "11 ± 0.609 ab"},
          {"Z", "12 ± 0.609 b", "12 ± 0.609 b", "12 ± 0.609 b", "12 ± 0.609 b", "12 ± 0.609 b"}}},
    };
    for (const auto& c : cases) {
        const auto tables = build_means_se_tables(c.map, 0.05);
        ASSERT_TRUE(tables) << c.what;
        EXPECT_EQ(tables->formatted, c.formatted) << c.what;
        EXPECT_EQ(tables->means.size(), c.map.size());
    }
}

TEST(Summary, LetterColumnsAndAlpha) {
    // A quarter of the differences are below 0: p = 0.5.
    const BootMap map{{"a", around(1, 1)}, {"b", around(2, 1, 5)}};
    const auto strict = build_means_se_tables(map, 0.05);
    const auto loose = build_means_se_tables(map, 0.6);
    ASSERT_TRUE(strict && loose);
    EXPECT_EQ(strict->means[1].of("R0").letter, "a");
    EXPECT_EQ(loose->means[0].of("DT").letter, "a");
    EXPECT_EQ(loose->means[1].of("DT").letter, "b");
    EXPECT_EQ(strict->means[1].of("R0").mean, loose->means[1].of("R0").mean);

    // Every column heads the value the row holds in that place: the label, the mean and error
    // of each parameter in turn, then the letters of each.
    const auto& cols = means_se_columns();
    const auto& row = strict->means[1];
    ASSERT_EQ(cols.size(), 1 + 3 * row.params.size());
    for (std::size_t p = 0; p < row.params.size(); ++p) {
        const std::string name = cols[1 + 2 * p].substr(0, cols[1 + 2 * p].size() - 5);
        EXPECT_EQ(cols[1 + 2 * p], name + "_mean");
        EXPECT_EQ(cols[2 + 2 * p], name + "_se");
        EXPECT_EQ(cols[1 + 2 * row.params.size() + p], name + "_letter");
        EXPECT_EQ(&row.of(name), &row.params[p]);
    }
    EXPECT_EQ(formatted_columns(), (std::vector<std::string>{"Treatment", "R0 (±SE)", "T (±SE)",
                                                             "rm (±SE)", "λ (±SE)", "DT (±SE)"}));
}

// The replicates, the means table and the views all walk the one description of the
// parameters; a parameter the replicates do not hold would leave a column without values.
TEST(BootParams, TheReplicatesHoldEveryDescribedParameter) {
    const auto params = lifetable_core::boot_params();
    ASSERT_EQ(params.size(), kParams.size());
    BootReplicates rep;
    for (std::size_t p = 0; p < params.size(); ++p) {
        EXPECT_EQ(params[p].desc.internal_name, kParams[p]);
        EXPECT_NE(rep.column(std::string(params[p].desc.internal_name)), nullptr);
    }
}
