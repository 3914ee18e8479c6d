// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <span>

#include "bounded_draw.h"
#include "core/error.h"
#include "engine.h"
#include "stats/bootstrap.h"
#include "table_builders.h"

using namespace stats_bootstrap;
using namespace test_tables;
using lifetable_core::Error;

namespace {

// Bit-for-bit equality, NaN included.
bool same_bits(double a, double b) {
    // Comparing with == would call two NaN values different and would treat 0.0 and -0.0 as equal.
    // DT is NaN for a treatment without reproduction, so the first case does occur here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(const BootMap& a, const BootMap& b) {
    // Labels are compared by position, so two maps with the same treatments in another order count
    // as different. Row counts are checked before the values because the inner loop indexes both
    // columns by the length of the first.
    if (a.size() != b.size()) return false;
    for (std::size_t t = 0; t < a.size(); ++t) {
        if (a[t].first != b[t].first || a[t].second.rows() != b[t].second.rows()) return false;
        for (const char* p : kParams) {
            const auto& x = *a[t].second.column(p);
            const auto& y = *b[t].second.column(p);
            for (std::size_t k = 0; k < x.size(); ++k)
                if (!same_bits(x[k], y[k])) return false;
        }
    }
    return true;
}

// Works on its own copy, so the caller's full run stays intact. k must not exceed the number of
// rows, or resize would pad the columns with zeros.
BootMap first_rows(BootMap m, std::size_t k) {
    for (auto& [label, rep] : m)
        for (auto* col : {&rep.R0, &rep.T, &rep.rm, &rep.lambda, &rep.DT}) col->resize(k);
    return m;
}

// Several treatments with everything the resampling must keep apart: numeric and text
// FemaleIDs (3 and "3" are two females), the same FemaleID in two treatments, records
// without FemaleID beside groups, a treatment whose records name no female, one without
// eggs, missing and fractional values, and eggs of a treatment without individuals.
Table mixed_individuals() {
    std::vector<Ind> rows;
    // The list is shifted by one for treatment B, so the same ID has a different sex in the two
    // treatments. The lower-case "f" must be read alike by the bootstrap and by the reference.
    const char* sexes[] = {"F", "M", "F", "F", "M", "f"};
    for (int i = 0; i < 12; ++i) {
        rows.push_back({txt("A"), num(i), txt(sexes[i % 6]), num(3 + i % 3 + 0.5), num(4 + i % 5)});
        rows.push_back({txt("B"), num(i), txt(sexes[(i + 1) % 6]), num(2 + i % 4), num(3 + i % 7)});
    }
    // Here the treatment label is a number. It comes out as the text "10", which sorts before "A".
    for (int i = 0; i < 5; ++i) rows.push_back({num(10), num(i), txt("F"), num(2), num(5 + i)});
    // Treatment C has empty cells in the fourth column and no rows in mixed_eggs().
    for (int i = 0; i < 4; ++i)
        rows.push_back({txt("C"), num(i), txt(i % 2 ? "M" : "F"), kEmpty, num(6)});
    rows.push_back({txt("A"), num(99), kEmpty, num(4), kEmpty});
    return individuals(rows);
}

// Treatments A and B have four females each. The keys do not first appear in sorted order: in A
// they come as 3, "3", "b", 1 but sort as 1, 3, "3", "b". Code that numbered the groups by first
// appearance would therefore draw other females and fail the comparison.
Table mixed_eggs() {
    std::vector<Egg> rows;
    for (int day = 1; day <= 5; ++day) {
        rows.push_back({txt("A"), num(3), num(day), num(day % 4 + 1)});
        rows.push_back({txt("A"), txt("3"), num(day), num(2 * day % 5)});
        rows.push_back({txt("A"), txt("b"), num(day), num(7 - day)});
        rows.push_back({txt("A"), num(1.0), num(day), day == 3 ? kEmpty : num(3)});
        // A large count without a FemaleID, in a treatment that does have groups. If these records
        // slipped into a resample, R0 of treatment A would jump visibly.
        rows.push_back({txt("A"), kEmpty, num(day), num(50)});
        rows.push_back({txt("B"), num(1), num(day), num(day)});
        rows.push_back({txt("B"), txt("B"), num(day + 0.7), num(5)});
        rows.push_back({txt("B"), txt("a"), num(day), num(2)});
        // No record of treatment 10 names a female, so its eggs enter each iteration as they are.
        rows.push_back({num(10), kEmpty, num(day), num(4)});
        rows.push_back({txt("Z"), num(1), num(day), num(9)});
    }
    // Female 3 gets one more record away from her others, so a group cannot be found by taking
    // neighbouring rows.
    rows.push_back({txt("A"), num(3), num(6), num(8)});
    // This key comes last in the table but first in sorted order.
    rows.push_back({txt("B"), num(-2), num(2), num(1)});
    return eggs(rows);
}

Table one_female() {
    return individuals({{txt("A"), num(1), txt("F"), num(2), num(3)},
                        {txt("A"), num(2), txt("M"), num(2), num(2)}});
}
Table one_female_eggs() {
    return eggs({{txt("A"), num(1), num(1), num(4)}, {txt("A"), num(1), num(2), num(6)}});
}

// ---- The resampling as an iteration is defined on whole tables, written plainly. ----

bool names_female(const CellValue& id) {
    // An empty cell, an empty text and NaN all count as no FemaleID. The number is read last
    // because std::get throws if the cell holds another type.
    if (lifetable_core::is_empty(id)) return false;
    if (const auto* s = std::get_if<std::string>(&id)) return !s->empty();
    return !std::isnan(std::get<double>(id));
}

bool female_key_less(const CellValue& a, const CellValue& b) {
    using lifetable_core::is_number;
    // Numbers sort before texts, so 3 and "3" are never equal. NaN would break the strict ordering
    // that std::sort needs, which is why names_female() drops it before a key is stored.
    if (is_number(a) != is_number(b)) return is_number(a);
    if (is_number(a)) return std::get<double>(a) < std::get<double>(b);
    return std::get<std::string>(a) < std::get<std::string>(b);
}

std::vector<std::vector<lifetable_core::SummaryRow>> reference_iterations(const Table& df_ind,
                                                                          const Table& df_eggs,
                                                                          std::uint64_t seed,
                                                                          int iterations) {
    // Columns are standardised once, up front; the std::get<std::string> calls below depend on
    // treatment labels being text by then, including the numeric 10.
    const auto [ind, egg] = lifetable_core::standardize_columns(df_ind, df_eggs);
    const std::size_t it = *ind.column_index("Treatment"), et = *egg.column_index("Treatment");
    const std::size_t fid = *egg.column_index("FemaleID");
    // The set removes duplicates and sorts the labels, and that order decides which treatment
    // takes its random draws first.
    std::set<std::string> labels;
    for (const auto& r : ind.rows) labels.insert(std::get<std::string>(r[it]));

    // groups holds one block of egg records per female, in the order of the sorted keys. A draw
    // picks a block by its index.
    struct Split {
        std::vector<std::vector<CellValue>> individuals, eggs;
        std::vector<std::vector<std::vector<CellValue>>> groups;
    };
    std::vector<Split> split;
    for (const auto& label : labels) {
        Split s;
        for (const auto& r : ind.rows)
            if (std::get<std::string>(r[it]) == label) s.individuals.push_back(r);
        std::vector<CellValue> keys;
        for (const auto& r : egg.rows) {
            if (std::get<std::string>(r[et]) != label) continue;
            // Stored before the check for a FemaleID, because a treatment that names no female at
            // all later uses these records unchanged.
            s.eggs.push_back(r);
            if (!names_female(r[fid])) continue;
            // Equality of the cell values decides who is the same female: 3 and 3.0 are one, 3 and
            // "3" are two.
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const CellValue& k) { return k == r[fid]; }))
                keys.push_back(r[fid]);
        }
        std::sort(keys.begin(), keys.end(), female_key_less);
        for (const auto& k : keys) {
            auto& group = s.groups.emplace_back();
            for (const auto& r : s.eggs)
                if (r[fid] == k) group.push_back(r);
        }
        split.push_back(std::move(s));
    }

    // A single engine runs through all iterations. Draws are taken by iteration, then by
    // treatment, and within a treatment for the individuals before the females. Any other order
    // would give different samples from the same seed.
    std::mt19937_64 engine(seed);
    std::vector<std::vector<lifetable_core::SummaryRow>> out;
    for (int b = 0; b < iterations; ++b) {
        Table joined_ind{ind.columns, {}}, joined_eggs{egg.columns, {}};
        for (const auto& s : split) {
            // Draws as many individuals as the treatment has, with replacement, so a row can occur
            // several times or not at all.
            for (std::size_t k = 0; k < s.individuals.size(); ++k)
                joined_ind.rows.push_back(s.individuals[draw_below(engine, s.individuals.size())]);
            // Without groups no random number is used, so the next treatment goes on right after
            // the draws for the individuals.
            if (s.groups.empty()) {
                joined_eggs.rows.insert(joined_eggs.rows.end(), s.eggs.begin(), s.eggs.end());
                continue;
            }
            // Draws as many females as there are, with replacement, and copies each one's whole
            // block. A female drawn twice brings all her records twice.
            for (std::size_t k = 0; k < s.groups.size(); ++k) {
                const auto& g = s.groups[draw_below(engine, s.groups.size())];
                joined_eggs.rows.insert(joined_eggs.rows.end(), g.begin(), g.end());
            }
        }
        out.push_back(lifetable_core::analyze_by_treatment(joined_ind, joined_eggs).summary);
    }
    return out;
}

BootMap run(const Table& ind, const Table& egg, std::int64_t n_boot,
            std::optional<std::uint64_t> seed, unsigned threads = 0) {
    BootstrapOptions o;
    o.n_boot = n_boot;
    o.random_state = seed;
    o.threads = threads;
    return bootstrap_params(ind, egg, o);
}

}  // namespace

TEST(Bootstrap, EveryIterationIsTheAnalysisOfTheJoinedResampledTables) {
    const Table ind = mixed_individuals(), egg = mixed_eggs();
    // Copies taken beforehand show that the bootstrap leaves its input tables as they were.
    const Table ind_before = ind, egg_before = egg;
    constexpr int kIterations = 6;
    const auto expected = reference_iterations(ind, egg, 2024, kIterations);
    const BootMap got = run(ind, egg, kIterations, 2024, 4);

    EXPECT_EQ(ind, ind_before);
    EXPECT_EQ(egg, egg_before);
    ASSERT_EQ(got.size(), 4u);  // "10", "A", "B", "C"; "Z" has no individuals
    for (int b = 0; b < kIterations; ++b) {
        ASSERT_EQ(expected[b].size(), got.size());
        for (std::size_t t = 0; t < got.size(); ++t) {
            const auto& row = expected[b][t];
            const auto& rep = got[t].second;
            EXPECT_EQ(got[t].first, row.Tratamento);
            // Bitwise equality is stricter than a tolerance: sums must be formed in the same order
            // as in the plain analysis, since another order could change the last bits.
            EXPECT_TRUE(same_bits(rep.R0[b], row.R0) && same_bits(rep.T[b], row.T) &&
                        same_bits(rep.rm[b], row.rm) && same_bits(rep.lambda[b], row.lambda) &&
                        same_bits(rep.DT[b], row.DT))
                << "iteration " << b << ", treatment " << row.Tratamento << ": R0 " << rep.R0[b]
                << " vs " << row.R0;
        }
    }
}

TEST(Bootstrap, EngineGivesTheSequenceOfTheStandardTwister) {
    // The seeds include both ends of the 64-bit range, and 5000 outputs renew the 312-word state
    // many times over.
    for (std::uint64_t seed : {0ull, 1ull, 2024ull, 18446744073709551615ull}) {
        std::mt19937_64 standard(seed);
        Engine engine(seed);
        for (int k = 0; k < 5000; ++k)
            ASSERT_EQ(engine(), standard()) << "seed " << seed << ", output " << k;
    }
}

// Outputs in blocks (of four unless said), so that runs of draws cross block ends.
struct ScriptedEngine {
    // The outputs are fixed in advance, so a test can put a rejected value exactly where a block
    // ends. Asking for more than there are throws through at().
    std::vector<std::uint64_t> outputs;
    std::size_t next = 0;
    std::size_t block = 4;
    std::uint64_t operator()() { return outputs.at(next++); }
    std::span<const std::uint64_t> pending() const {
        // End of the block that contains next, cut at the end of the script. With blocks of 4 and
        // next at 5 the end is 8, leaving three values; with next at 4 a whole new block is
        // offered. Nothing is used up until consume() is called.
        const std::size_t end = std::min(outputs.size(), (next / block + 1) * block);
        return {outputs.data() + next, end - next};
    }
    void consume(std::size_t k) { next += k; }
};

TEST(Bootstrap, BlockDrawsEqualSingleDrawsAlsoWhenRejecting) {
    // For n = 3, 0 is rejected (its low half is below 2^64 mod 3 = 1) and 0x5555555555555556
    // has a low half of 2: below n, yet accepted.
    const std::vector<std::uint64_t> outputs{
        5, 0, 0x5555555555555556ull, ~0ull, 0, 0, 7, 1ull << 63, 0, 12, 3, 99, 4, 4};
    // Four of the outputs are zeros and get skipped. Three draws use up 4 outputs and stop exactly
    // at a block end, six use 10, and nine use 13 and finish inside the last, shortened block.
    for (std::size_t count : {1u, 3u, 6u, 9u}) {
        ScriptedEngine single{outputs}, block{outputs};
        std::vector<std::uint32_t> expected, got(count);
        for (std::size_t k = 0; k < count; ++k)
            expected.push_back(static_cast<std::uint32_t>(draw_below(single, 3)));
        draw_many_below(block, 3, count, got.data());
        EXPECT_EQ(got, expected) << count;
        // Equal values are not enough: both ways must also leave the engine at the same place, or
        // the draws that follow would drift apart.
        EXPECT_EQ(block.next, single.next) << count;
    }
}

TEST(Bootstrap, LongBlockDrawsEqualSingleDraws) {
    // Long blocks take the vector path; zeros are rejected for every n that is not a power
    // of two, 0x5555555555555556 is a suspect but accepted value for n = 3.
    std::mt19937_64 rng(5);
    // 2900 draws and nine planted zeros need 2909 outputs, so 3000 leave some to spare.
    std::vector<std::uint64_t> outputs(3000);
    for (auto& x : outputs) x = rng();
    // The zeros cover the very first output, neighbouring pairs, a run of three, and 311 with 312,
    // which lie on either side of the first block end when blocks hold 312.
    for (std::size_t at : {0u, 17u, 18u, 311u, 312u, 1000u, 1001u, 1002u, 2047u}) outputs[at] = 0;
    outputs[500] = 0x5555555555555556ull;
    struct Case {
        std::uint64_t n;
        std::size_t block;
    };
    // 4096 and 4294967296 are powers of two, where nothing is rejected and zeros count as ordinary
    // outputs. 4294967296 is also the largest n whose draws, up to n - 1, still fit in 32 bits.
    // Blocks of 37 leave an uneven rest for code that handles several values at a time.
    for (const Case c : {Case{3, 312}, Case{1000, 312}, Case{1000, 37}, Case{4096, 312},
                         Case{4294967295u, 312}, Case{4294967296u, 312}}) {
        ScriptedEngine single{outputs}, block{outputs, 0, c.block};
        const std::size_t count = 2900;
        std::vector<std::uint32_t> expected, got(count);
        for (std::size_t k = 0; k < count; ++k)
            expected.push_back(static_cast<std::uint32_t>(draw_below(single, c.n)));
        draw_many_below(block, c.n, count, got.data());
        EXPECT_EQ(got, expected) << c.n << " in blocks of " << c.block;
        EXPECT_EQ(block.next, single.next) << c.n << " in blocks of " << c.block;
    }
}

TEST(Bootstrap, ThreadCountNeverChangesTheResult) {
    const Table ind = mixed_individuals(), egg = mixed_eggs();
    const BootMap one = run(ind, egg, 450, 7, 1);
    // Makes sure there are rows to compare, since two empty results would count as equal.
    ASSERT_EQ(one.front().second.rows(), 450u);
    for (unsigned threads : {2u, 3u, 8u, 0u})
        EXPECT_TRUE(same_bits(one, run(ind, egg, 450, 7, threads))) << threads;
}

TEST(Bootstrap, SeedFixesTheRunAndEarlyRowsDoNotDependOnTheCount) {
    const Table ind = mixed_individuals(), egg = mixed_eggs();
    const BootMap a = run(ind, egg, 200, 42);
    EXPECT_TRUE(same_bits(a, run(ind, egg, 200, 42)));
    EXPECT_FALSE(same_bits(a, run(ind, egg, 200, 43)));
    // Without a seed, two runs must not repeat each other.
    EXPECT_FALSE(same_bits(run(ind, egg, 50, std::nullopt), run(ind, egg, 50, std::nullopt)));

    // The first 30 rows of a run of 200 match a run of 30, so the draws of an iteration must not
    // depend on how many iterations were asked for.
    EXPECT_TRUE(same_bits(first_rows(a, 30), run(ind, egg, 30, 42)));
}

TEST(Bootstrap, ProgressCalls) {
    struct Case {
        std::int64_t n_boot;
        std::int64_t first, step, count;  // the calls during the loop
    };
    // The step is n_boot / 100 in whole numbers, but at least 1. For 250 it is 2, which gives
    // calls at 1, 3, ... 249, or 125 of them; for 1000 it is 10, giving 1, 11, ... 991.
    const Case cases[] = {{0, 0, 0, 0},     {-4, 0, 0, 0},    {1, 1, 1, 1},
                          {150, 1, 1, 150}, {250, 1, 2, 125}, {1000, 1, 10, 100}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> expected, calls;
        for (std::int64_t i = 0; i < c.count; ++i)
            expected.emplace_back(c.first + i * c.step, c.n_boot);
        // One closing call comes on top in every case. A run of one iteration thus reports (1, 1)
        // twice, and a count of -4 reports (-4, -4) although nothing ran.
        expected.emplace_back(c.n_boot, c.n_boot);
        BootstrapOptions o;
        o.n_boot = c.n_boot;
        o.random_state = 1;
        o.threads = 4;
        // The vector is filled without a lock, so this test depends on callbacks not running at
        // the same time, even with four threads.
        o.progress = [&](std::int64_t done, std::int64_t total) {
            calls.emplace_back(done, total);
        };
        const BootMap m = bootstrap_params(one_female(), one_female_eggs(), o);
        EXPECT_EQ(calls, expected) << c.n_boot;
        // A negative count gives the treatment zero rows, not an error.
        EXPECT_EQ(m.at(0).second.rows(),
                  static_cast<std::size_t>(std::max<std::int64_t>(0, c.n_boot)));
    }
}

TEST(Bootstrap, CancelAndProgressInterleaveAsInASequentialRun) {
    std::string log, expected;
    constexpr std::int64_t n = 250;
    auto progress_entry = [](std::int64_t done) { return std::to_string(done).append(" "); };
    for (std::int64_t b = 0; b < n; ++b) {
        // Cancel is asked before each iteration and progress follows every second one, as 250 /
        // 100 is 2. The log starts "c1 cc3 cc5 " and ends with the closing "250 ", even though
        // eight threads share the work.
        expected += 'c';
        if (b % 2 == 0) expected += progress_entry(b + 1);
    }
    expected += progress_entry(n);
    BootstrapOptions o;
    o.n_boot = n;
    o.random_state = 3;
    o.threads = 8;
    o.cancel = [&] {
        log += "c";
        return false;
    };
    o.progress = [&](std::int64_t done, std::int64_t) { log += progress_entry(done); };
    bootstrap_params(mixed_individuals(), mixed_eggs(), o);
    EXPECT_EQ(log, expected);
}

TEST(Bootstrap, CancelKeepsExactlyTheCompletedIterations) {
    const Table ind = mixed_individuals(), egg = mixed_eggs();
    const BootMap full = run(ind, egg, 1000, 11, 1);
    for (int k : {0, 1, 37, 500}) {
        int calls = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> progress;
        BootstrapOptions o;
        o.n_boot = 1000;
        o.random_state = 11;
        o.threads = 6;
        // Answers no k times and then yes. With k = 37 the 38th question stops the run, leaving 37
        // complete iterations.
        o.cancel = [&] { return ++calls > k; };
        o.progress = [&](std::int64_t done, std::int64_t total) {
            progress.emplace_back(done, total);
        };
        const BootMap got = bootstrap_params(ind, egg, o);
        EXPECT_EQ(calls, k + 1);
        ASSERT_EQ(got.size(), full.size());
        // The kept rows must be the first k of the full run. Results that other threads may have
        // finished beyond that point have to be dropped.
        EXPECT_TRUE(same_bits(got, first_rows(full, static_cast<std::size_t>(k)))) << k;
        ASSERT_FALSE(progress.empty());
        // A cancelled run still closes with the full count, so a progress display reaches its end.
        // With k = 0 that is the only call.
        EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{1000}, std::int64_t{1000}));
        if (k == 0) {
            EXPECT_EQ(progress.size(), 1u);
        }
    }
}

TEST(Bootstrap, FemaleGroups) {
    // Two long-lived females per treatment, so R0 is the drawn eggs divided by 2 and tells
    // exactly which groups an iteration drew. Treatment B reuses FemaleID 1 and "Z" has no
    // individuals: neither may leak into A.
    struct Case {
        const char* what;
        std::vector<Egg> a_eggs;
        std::set<double> r0;
    };
    // In the first case female 1 has 4 + 6 = 10 eggs and female 2 has 1 + 2 = 3. Two draws give 6,
    // 13 or 20 eggs, and halved 3, 6.5 or 10. Any other value would mean that a female's records
    // were split up. In the last case nothing is drawn and all 6 eggs count, so R0 is always 3.
    const Case cases[] = {
        {"a female's records stay together",
         {{txt("A"), num(1), num(1), num(4)},
          {txt("A"), num(2), num(1), num(1)},
          {txt("A"), num(1), num(2), num(6)},
          {txt("A"), num(2), num(2), num(2)}},
         {3, 6.5, 10}},
        {"a number and a text are two females",
         {{txt("A"), num(3), num(1), num(10)}, {txt("A"), txt("3"), num(1), num(2)}},
         {2, 6, 10}},
        {"equal numbers are one female wherever they stand",
         {{txt("A"), num(3), num(1), num(4)},
          {txt("A"), num(1), num(1), num(1)},
          {txt("A"), num(3.0), num(2), num(6)}},
         {1, 5.5, 10}},
        {"records without FemaleID beside groups never enter",
         {{txt("A"), num(1), num(1), num(4)},
          {txt("A"), kEmpty, num(1), num(1000)},
          {txt("A"), txt(""), num(2), num(500)},
          {txt("A"), num(2), num(2), num(2)}},
         {2, 3, 4}},
        {"records that name no female enter unchanged",
         {{txt("A"), kEmpty, num(1), num(4)}, {txt("A"), kEmpty, num(2), num(2)}},
         {3}},
    };
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(0), num(10)},
                                   {txt("A"), num(2), txt("F"), num(0), num(10)},
                                   {txt("B"), num(1), txt("F"), num(0), num(10)},
                                   {txt("B"), num(2), txt("F"), num(0), num(10)}});
    for (const auto& c : cases) {
        std::vector<Egg> rows = c.a_eggs;
        // Female 1 is the only one laying in B, so both draws can differ in number but not in
        // kind: her single group is drawn once and gives 100 / 2 = 50 in each iteration.
        rows.push_back({txt("B"), num(1), num(1), num(100)});
        rows.push_back({txt("Z"), num(1), num(1), num(77)});
        // Each mixed pair has a chance of 1/2 and each double of 1/4, so 300 iterations are ample
        // for all the listed values to appear.
        const BootMap m = run(ind, eggs(rows), 300, 5);
        ASSERT_EQ(m.size(), 2u);
        const std::set<double> seen(m[0].second.R0.begin(), m[0].second.R0.end());
        EXPECT_EQ(seen, c.r0) << c.what;
        EXPECT_EQ(std::set<double>(m[1].second.R0.begin(), m[1].second.R0.end()),
                  std::set<double>{50})
            << c.what;
    }
}

TEST(Bootstrap, EmptyEggsSheetGivesNoReproduction) {
    // With no eggs R0, T and rm are 0, lambda as e to the power of rm is 1, and DT has no value,
    // which is reported as NaN. The treatments still get all their rows.
    const BootMap m = run(mixed_individuals(), eggs({}), 20, 1);
    for (const auto& [label, rep] : m) {
        ASSERT_EQ(rep.rows(), 20u);
        for (std::size_t k = 0; k < rep.rows(); ++k) {
            EXPECT_EQ(rep.R0[k], 0);
            EXPECT_EQ(rep.T[k], 0);
            EXPECT_EQ(rep.rm[k], 0);
            EXPECT_EQ(rep.lambda[k], 1);
            EXPECT_TRUE(std::isnan(rep.DT[k]));
        }
    }
}

TEST(Bootstrap, Failures) {
    Table no_sex = one_female();
    no_sex.columns[2] = "Sexo";
    struct Case {
        const char* what;
        Table ind;
        std::int64_t n_boot;
        const char* message;  // nullptr: only the error type is checked
    };
    // In the last case the failing row is drawn in three of four iterations, so 200 iterations
    // practically always meet it. The Error then has to travel from the worker to the calling
    // thread, where this test can catch it.
    const Case cases[] = {
        {"iteration limit", one_female(), kMaxIterations + 1,
         "Iteration count must be at most 10000000."},
        {"no individuals", individuals({}), 5, "Individuals sheet has no data rows."},
        {"unexpected columns", no_sex, 5, "Individuals sheet has unexpected columns."},
        {"analysis failure on a worker",
         individuals({{txt("A"), num(1), txt("F"), num(2), num(3)},
                      {txt("A"), num(2), txt("F"), num(2), num(5e5)}}),
         200, nullptr},
    };
    for (const auto& c : cases) {
        int callbacks = 0;
        BootstrapOptions o;
        o.n_boot = c.n_boot;
        o.random_state = 9;
        o.threads = 4;
        o.progress = [&](std::int64_t, std::int64_t) { ++callbacks; };
        try {
            bootstrap_params(c.ind, one_female_eggs(), o);
            // Reached only if nothing was thrown. An exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
        // Too high a count must be refused before any work starts, so not even the closing
        // progress call may come.
        if (c.n_boot > kMaxIterations) {
            EXPECT_EQ(callbacks, 0);
        }
    }
}

TEST(Bootstrap, NoIndividualsAndNoIterationsIsAnEmptyMap) {
    std::vector<std::int64_t> calls;
    BootstrapOptions o;
    o.n_boot = 0;
    o.progress = [&](std::int64_t done, std::int64_t) { calls.push_back(done); };
    // The same empty table is an error when iterations are asked for, as in the failures above.
    // With none it gives an empty map and just the closing progress call.
    EXPECT_TRUE(bootstrap_params(individuals({}), eggs({}), o).empty());
    EXPECT_EQ(calls, std::vector<std::int64_t>{0});
}

TEST(ParseSeed, Texts) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> seed;
        bool refused;
    };
    // Three outcomes are kept apart. Whole numbers from 0 to 2^64 - 1 are taken, with surrounding
    // blanks or a plus sign allowed. Whole numbers outside that range are refused. Text that is no
    // whole number, such as "12.5" or "1e3", means no seed and is not cut down to 12 or 1.
    const Case cases[] = {
        {"2024", 2024, false},
        {" 7\t", 7, false},
        {"+5", 5, false},
        {"-0", 0, false},
        {"18446744073709551615", 18446744073709551615ull, false},
        {"", std::nullopt, false},
        {"None", std::nullopt, false},
        {"12.5", std::nullopt, false},
        {"1e3", std::nullopt, false},
        {"- 1", std::nullopt, false},
        {"-1", std::nullopt, true},
        {"18446744073709551616", std::nullopt, true},
        {"-99999999999999999999999", std::nullopt, true},
    };
    for (const auto& c : cases) {
        if (c.refused) {
            try {
                parse_seed(c.text);
                ADD_FAILURE() << c.text;
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "Seed must be a non-negative whole number.");
            }
            // A refused text has no seed to compare, and calling parse_seed again below would
            // throw out of the test.
            continue;
        }
        EXPECT_EQ(parse_seed(c.text), c.seed) << c.text;
    }
}
