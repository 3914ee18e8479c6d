// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "actions/actions.h"
#include "actions/workbook_summary.h"
#include "core/error.h"
#include "stats/summary.h"

namespace {

using lifetable_core::Error;

// Exercises the reading of typed run settings, the bootstrap report with its tables, an early
// cancel, and the workbook summary text. Inputs are small and built in memory; two_treatments
// serves the report tests that need a clear difference, or a single treatment once one entry is
// dropped. The thread test takes a one-thread report and separately built tables as its references
// and expects other thread counts to reproduce them exactly.
TEST(ParseIterations, ReadsWholeNumbersAsTypedAndSaturates) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"1000", 1000},
        {" +25 ", 25},
        {"-3", -3},
        {"0", 0},
        {"99999999999999999999", max},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {"12.0", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(actions::parse_iterations(c.text), c.expected) << c.text;
}

TEST(ParseSeedField, EmptyOrNoneMeansNoSeedAndNegativeFails) {
    EXPECT_EQ(actions::parse_seed_field(""), std::nullopt);
    EXPECT_EQ(actions::parse_seed_field("None"), std::nullopt);
    EXPECT_EQ(actions::parse_seed_field("abc"), std::nullopt);
    EXPECT_EQ(actions::parse_seed_field(" 2024 "), 2024u);
    // A readable number outside the allowed range is an error, whereas unreadable text such as
    // "abc" above just means no seed.
    EXPECT_THROW(actions::parse_seed_field("-1"), Error);
}

// Two treatments whose R0 differ clearly; the report lists the lower mean first.
stats_bootstrap::BootMap two_treatments() {
    stats_bootstrap::BootReplicates a, b;
    for (int i = 0; i < 50; ++i) {
        for (auto* col : {&a.R0, &a.T, &a.rm, &a.lambda, &a.DT}) col->push_back(5.0 + i % 3);
        // R0 alternates between 1 and 2 here but cycles through 5, 6 and 7 in the other treatment,
        // so the ranges never meet. The other four parameters get identical series in both, which
        // leaves nothing to tell them apart.
        b.R0.push_back(1.0 + i % 2);
        for (auto* col : {&b.T, &b.rm, &b.lambda, &b.DT}) col->push_back(5.0 + i % 3);
    }
    // A comes first although its R0 mean is the higher one, so the order of the map and the order
    // of the letters can be told apart.
    return {{"A", a}, {"B", b}};
}

TEST(BootReport, ComparesEachParameterInOrderThenSummarises) {
    const auto map = two_treatments();
    const auto report = actions::boot_report(map, actions::boot_param_names(), 0.05);
    ASSERT_EQ(report.comparisons.size(), actions::boot_param_names().size());
    const auto& r0 = report.comparisons.front();
    EXPECT_EQ(r0.param, "R0");
    ASSERT_EQ(r0.pairs.size(), 1u);
    ASSERT_EQ(r0.letters.size(), 2u);
    EXPECT_EQ(r0.letters[0].Tratamento, "B") << "letters follow the ascending mean";
    EXPECT_NE(r0.letters[0].Letras, r0.letters[1].Letras);
    // Entry 1 is T, whose replicates are the same in both treatments, so both must share a letter.
    const auto& t = report.comparisons[1];
    EXPECT_EQ(t.letters[0].Letras, t.letters[1].Letras) << "T does not differ";
    ASSERT_TRUE(report.tables);
    EXPECT_EQ(report.tables->means.size(), 2u);
    // The formatted table keeps the order of the map, unlike the letters above, which start with
    // B.
    EXPECT_EQ(report.tables->formatted.front().front(), "A");
}

// Pairs compared on many threads, and letters made once for the comparisons and the tables:
// the same report as one thread making everything on its own.
TEST(BootReport, SameOnAnyThreadCountAndAsTheTablesAlone) {
    stats_bootstrap::BootMap map;
    for (const char* label : {"A", "B", "C", "D"}) {
        stats_bootstrap::BootReplicates r;
        for (int i = 0; i < 400; ++i) {
            // Fixed formulas make the data repeatable. The labels give the sine factors 1.5, 2.5,
            // 3.5 and 4.5 and the shifts 0, 0.02, 0.04 and 0.06, so each treatment has its own
            // series with only a slight offset.
            const double x = std::sin(i * (label[0] - 'A' + 1.5)) + 0.02 * (label[0] - 'A');
            for (auto* col : {&r.R0, &r.T, &r.rm, &r.lambda, &r.DT}) col->push_back(x);
        }
        // One missing replicate per treatment brings the handling of NaN into the comparison
        // across thread counts.
        r.DT[7] = std::numeric_limits<double>::quiet_NaN();
        map.emplace_back(label, r);
    }
    const auto one = actions::boot_report(map, actions::boot_param_names(), 0.05, 1);
    // Called without known letters and on the default single thread, so the tables make each
    // letter themselves.
    const auto alone = stats_bootstrap::build_means_se_tables(map, 0.05);
    ASSERT_TRUE(one.tables && alone);
    EXPECT_EQ(one.tables->formatted, alone->formatted);
    for (const unsigned threads : {2u, 8u, 0u}) {
        // Only two parameters are requested, and in reverse order. The tables must still hold all
        // of them, so the letters of the other three have to be made for the tables alone.
        const auto many = actions::boot_report(map, {"DT", "R0"}, 0.05, threads);
        ASSERT_EQ(many.comparisons.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            const auto& got = many.comparisons[c];
            // Matches the reversed request to the full report: DT is its entry 4 and R0 its entry
            // 0.
            const auto& want = one.comparisons[c == 0 ? 4 : 0];
            EXPECT_EQ(got.param, want.param);
            // A fatal check, because the loop below indexes both lists by the same k.
            ASSERT_EQ(got.pairs.size(), want.pairs.size());
            for (std::size_t k = 0; k < got.pairs.size(); ++k) {
                EXPECT_EQ(got.pairs[k].A + got.pairs[k].B, want.pairs[k].A + want.pairs[k].B);
                // Exact equality is intended: the thread count may not change even the last bit of
                // a result.
                EXPECT_EQ(got.pairs[k].ci_low, want.pairs[k].ci_low);
                EXPECT_EQ(got.pairs[k].p_bootstrap, want.pairs[k].p_bootstrap);
            }
            ASSERT_EQ(got.letters.size(), want.letters.size());
            for (std::size_t k = 0; k < got.letters.size(); ++k)
                EXPECT_EQ(got.letters[k].Letras, want.letters[k].Letras);
        }
        EXPECT_EQ(many.tables->formatted, alone->formatted) << threads;
    }
}

TEST(BootReport, OneTreatmentHasNoPairsAndNoLetters) {
    auto map = two_treatments();
    // Leaves only treatment A, so there is no second one to pair it with.
    map.pop_back();
    const auto c = actions::compare_param(map, "R0", 0.05);
    EXPECT_TRUE(c.pairs.empty());
    EXPECT_TRUE(c.letters.empty());
    // Without a map there are no tables at all, rather than empty ones.
    EXPECT_FALSE(actions::boot_tables(std::nullopt, 0.05));
}

TEST(RunBootstrap, ACancelBeforeTheFirstIterationReturnsNone) {
    lifetable_core::Table ind{{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"},
                              {{std::string("A"), 1.0, std::string("F"), 5.0, 4.0},
                               {std::string("A"), 2.0, std::string("M"), 5.0, 3.0}}};
    lifetable_core::Table eggs{{"Treatment", "FemaleID", "AdultDay", "Eggs"},
                               {{std::string("A"), 1.0, 1.0, 3.0}}};
    // Already set when the run starts. The run receives its address, so the flag has to live until
    // the call returns.
    const std::atomic<bool> cancel{true};
    const auto map = actions::run_bootstrap(ind, eggs, {50, 7, 1}, {{}, &cancel});
    EXPECT_EQ(actions::completed_iterations(map), 0u);
}

}  // namespace

TEST(WorkbookSummary, CountsWhatALoadHolds) {
    using lifetable_core::Table;
    // Builds an individuals table from treatment and sex pairs, numbering the IDs from 1 and
    // fixing both day columns at 5, since only the counts matter here.
    const auto individuals = [](std::vector<std::pair<const char*, const char*>> rows) {
        Table t{lifetable_core::individuals_columns(), {}};
        double id = 1;
        for (const auto& [treatment, sex] : rows)
            t.rows.push_back({std::string(treatment), id++, std::string(sex), 5.0, 5.0});
        return t;
    };
    const Table eggs{lifetable_core::eggs_columns(), {{std::string("A"), 1.0, 1.0, 3.0}}};
    const Table stages{{"Treatment"}, {{std::string("A")}, {std::string("A")}}};
    // The cases cover singular and plural wording, an empty and an unknown sex both counted as
    // neither, and a list cut after eight names, where ten treatments leave "2 more". The last has
    // no individuals, so the list of names disappears while the egg row still counts.
    const struct {
        Table ind;
        const Table* stages;
        const char* text;
    } cases[] = {
        {individuals({{"A", "F"}, {"B", "M"}, {"A", "F"}}), nullptr,
         "2 treatments (A, B); 3 individuals: 2 females, 1 male; 1 egg row; no stages sheet."},
        {individuals({{"C", "F"}, {"C", ""}, {"C", "x"}}), &stages,
         "1 treatment (C); 3 individuals: 1 female, 0 males, 2 neither F nor M; 1 egg row; 2 "
         "stage rows."},
        {individuals({{"1", "F"},
                      {"2", "F"},
                      {"3", "F"},
                      {"4", "F"},
                      {"5", "F"},
                      {"6", "F"},
                      {"7", "F"},
                      {"8", "F"},
                      {"9", "F"},
                      {"10", "F"}}),
         nullptr,
         "10 treatments (1, 2, 3, 4, 5, 6, 7, 8 and 2 more); 10 individuals: 10 females, 0 "
         "males; 1 egg row; no stages sheet."},
        {individuals({}), nullptr,
         "0 treatments; 0 individuals: 0 females, 0 males; 1 egg row; no stages sheet."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actions::summary_text(actions::summarize_workbook(c.ind, eggs, c.stages)),
                  c.text);

    // Per treatment, in order of first appearance; rows of a treatment nobody has count in the
    // totals only.
    const Table more_eggs{lifetable_core::eggs_columns(),
                          {{std::string("B"), 2.0, 1.0, 3.0},
                           {std::string("A"), 1.0, 1.0, 3.0},
                           {std::string("B"), 2.0, 2.0, 1.0},
                           {std::string("Z"), 9.0, 1.0, 1.0}}};
    const Table some_stages{{"Treatment", "ID"}, {{std::string("B"), 2.0}}};
    // B appears first among the individuals, so it must lead per_treatment although A sorts before
    // it.
    const auto s = actions::summarize_workbook(individuals({{"B", "F"}, {"A", "M"}, {"B", "M"}}),
                                               more_eggs, &some_stages);
    ASSERT_EQ(s.per_treatment.size(), 2u);
    const auto& b = s.per_treatment[0];
    const auto& a = s.per_treatment[1];
    EXPECT_EQ(b.label, "B");
    EXPECT_EQ(std::tie(b.individuals, b.females, b.males, b.egg_rows),
              std::make_tuple(std::size_t{2}, std::size_t{1}, std::size_t{1}, std::size_t{2}));
    EXPECT_EQ(b.stage_rows, std::optional<std::size_t>(1));
    EXPECT_EQ(a.label, "A");
    EXPECT_EQ(std::tie(a.individuals, a.females, a.males, a.egg_rows),
              std::make_tuple(std::size_t{1}, std::size_t{0}, std::size_t{1}, std::size_t{1}));
    // With a stages sheet present, a treatment without rows in it reports 0 rather than no value.
    EXPECT_EQ(a.stage_rows, std::optional<std::size_t>(0));
    // B has 2 egg rows, A has 1, and Z, which has no individuals, adds 1 to the total only: 2 + 1
    // + 1 = 4.
    EXPECT_EQ(s.egg_rows, 4u);
}
