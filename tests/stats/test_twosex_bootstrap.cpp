// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

#include "bounded_draw.h"
#include "core/error.h"
#include "stats/twosex_bootstrap.h"
#include "table_builders.h"

namespace {

using lifetable_core::Table;
using lifetable_core::TwoSexCohort;
using stats_bootstrap::BootstrapOptions;
using stats_bootstrap::TwoSexBootstrap;
using namespace test_tables;

// Three treatments: in "B" some individuals pass a named stage, the others are pooled; "C"
// lays no egg at all, so its r is never a number. With fractions in the egg counts any change
// of summation order would show; whole counts take the exact shortcut.
std::vector<TwoSexCohort> cohorts(bool fractions = true) {
    // The seed fixes the cohorts within one build, but the standard leaves the algorithm of
    // uniform_int_distribution open, so another standard library may build other tables. Tests
    // must therefore not rest on particular counts or days from here.
    std::mt19937_64 rng(77);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Table ind{lifetable_core::individuals_columns(), {}};
    Table egg{lifetable_core::eggs_columns(), {}};
    Table stage{lifetable_core::stages_columns(), {}};
    for (const char* label : {"A", "B", "C"}) {
        const int n = pick(8, 25);
        for (int i = 0; i < n; ++i) {
            const CellValue id = num(i + 1);
            // D is at least 4, so the Larva stage below (D - 2) lasts at least 2 days. A is 0 for
            // about one individual in five, and such a female gets no egg row.
            const int D = pick(4, 9), A = pick(0, 4) == 0 ? 0 : pick(1, 12);
            const bool female = pick(0, 1) == 1;
            ind.rows.push_back({txt(label), id, txt(female ? "F" : "M"), num(D), num(A)});
            // In B the individuals with i = 0, 3, 6 (IDs 1, 4, 7) get no stage rows. For the
            // others Egg and Larva add up to ImmatureDays: D = 7 gives 2 + 5.
            if (label[0] == 'B' && i % 3 != 0) {
                stage.rows.push_back({txt(label), id, txt("Egg"), num(2)});
                stage.rows.push_back({txt(label), id, txt("Larva"), num(D - 2)});
            }
            // The individual's own row is already stored at this point, so males and all of C
            // still count in their cohorts and only the egg rows are skipped.
            if (!female || label[0] == 'C') continue;
            for (int d = 1; d <= A; ++d)
                egg.rows.push_back(
                    {txt(label), id, num(d), num(pick(0, 9) + (fractions ? 0.1 * pick(0, 9) : 0))});
        }
    }
    return lifetable_core::build_twosex_cohorts(ind, egg, &stage).cohorts;
}

// Compares bytes because == would call two NaN different and 0.0 and -0.0 the same. The size test
// comes first so that memcmp stays within both arrays, and empty vectors are settled before it
// because their data() may be null.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// A failed ASSERT leaves only this helper, and the calling test goes on. The sizes and keys are
// checked first since the loops index both runs by the positions of a.
void expect_same_runs(const TwoSexBootstrap& a, const TwoSexBootstrap& b) {
    ASSERT_EQ(a.n_completed, b.n_completed);
    ASSERT_EQ(a.replicates.size(), b.replicates.size());
    for (std::size_t t = 0; t < a.replicates.size(); ++t) {
        const auto& ra = a.replicates[t].second;
        const auto& rb = b.replicates[t].second;
        ASSERT_EQ(ra.keys, rb.keys);
        for (std::size_t p = 0; p < ra.keys.size(); ++p)
            EXPECT_TRUE(same_bits(ra.values[p], rb.values[p])) << ra.keys[p];
    }
}

// The seed 4242 is repeated where the draws are taken again by hand; change both together.
BootstrapOptions seeded(std::int64_t n_boot, unsigned threads) {
    BootstrapOptions o;
    o.n_boot = n_boot;
    o.random_state = 4242;
    o.threads = threads;
    return o;
}

TEST(TwoSexBootstrap, EveryThreadCountGivesTheSameBits) {
    const auto c = cohorts();
    const auto one = stats_bootstrap::twosex_bootstrap(c, seeded(300, 1));
    EXPECT_EQ(one.n_completed, 300);
    for (unsigned threads : {2u, 7u, 0u}) {
        SCOPED_TRACE(threads);
        auto o = seeded(300, threads);
        expect_same_runs(one, stats_bootstrap::twosex_bootstrap(c, o));
        // The second run shows that reporting progress does not disturb the results. last is
        // overwritten by every call, so the check below is on the final report, which has to be
        // the full 300.
        std::int64_t last = 0;
        o.progress = [&](std::int64_t done, std::int64_t) { last = done; };
        expect_same_runs(one, stats_bootstrap::twosex_bootstrap(c, o));
        EXPECT_EQ(last, 300);
    }
}

// Each replicate is the point estimate of the sample drawn: the draws are taken again here
// from the standard generator, iteration by iteration and treatment by treatment.
TEST(TwoSexBootstrap, ReplicatesAreTheEstimatesOfTheDrawnSamples) {
    for (const bool fractions : {true, false}) {
        SCOPED_TRACE(fractions);
        const auto c = cohorts(fractions);
        const auto boot = stats_bootstrap::twosex_bootstrap(c, seeded(60, 3));
        // One engine serves the whole run and is never seeded again. Its numbers are used up by
        // iteration, then treatment, then individual, so swapping the two loops would give other
        // samples, even though the run itself uses 3 threads.
        std::mt19937_64 engine(4242);
        std::size_t nan_r = 0;
        for (std::int64_t b = 0; b < 60; ++b) {
            for (std::size_t t = 0; t < c.size(); ++t) {
                // A sample has as many draws as the cohort has individuals, and the same
                // individual may be drawn more than once.
                std::vector<std::uint32_t> draws(c[t].individuals.size());
                for (auto& d : draws)
                    d = static_cast<std::uint32_t>(
                        stats_bootstrap::draw_below(engine, draws.size()));
                const auto est =
                    lifetable_core::twosex_estimate(lifetable_core::resample_cohort(c[t], draws));
                const auto& rep = boot.replicates[t].second;
                ASSERT_EQ(est.values.size(), rep.keys.size());
                // Bit patterns are compared because r can be NaN, which never equals itself.
                // ASSERT stops at the first difference instead of listing thousands.
                for (std::size_t p = 0; p < rep.keys.size(); ++p)
                    ASSERT_EQ(
                        std::bit_cast<std::uint64_t>(est.values[p]),
                        std::bit_cast<std::uint64_t>(rep.values[p][static_cast<std::size_t>(b)]))
                        << "iteration " << b << ", " << c[t].label << ", " << rep.keys[p];
                nan_r += std::isnan(est["r"]);
            }
        }
        EXPECT_GE(nan_r, 60u);  // treatment C never lays
    }
}

TEST(TwoSexBootstrap, CancelKeepsExactlyTheFirstIterations) {
    const auto c = cohorts();
    const auto full = stats_bootstrap::twosex_bootstrap(c, seeded(200, 4));
    for (int k : {0, 1, 37}) {
        SCOPED_TRACE(k);
        auto o = seeded(200, 4);
        int polls = 0;
        // True only on call k + 1: with k = 37 the first 37 polls return false and the next one
        // stops the run. Exactly k completed iterations thus also means one poll ahead of each
        // iteration.
        o.cancel = [&] { return polls++ == k; };
        const auto cut = stats_bootstrap::twosex_bootstrap(c, o);
        ASSERT_EQ(cut.n_completed, k);
        for (std::size_t t = 0; t < c.size(); ++t) {
            const auto& rep = cut.replicates[t].second;
            for (std::size_t p = 0; p < rep.keys.size(); ++p) {
                // same_bits compares lengths too, so the cut run must have shortened its columns
                // to k values, down to empty ones for k = 0.
                const auto& all = full.replicates[t].second.values[p];
                EXPECT_TRUE(
                    same_bits(rep.values[p], std::vector<double>(all.begin(), all.begin() + k)));
            }
        }
    }
}

// Memory running out in the middle of a run (here: where progress is reported) ends it with
// the user's message; any other failure passes through as it is.
TEST(TwoSexBootstrap, MemoryRunningOutIsAMessage) {
    for (const bool memory : {true, false}) {
        auto o = seeded(200, 4);
        o.progress = [&](std::int64_t done, std::int64_t) {
            if (done < 50) return;
            if (memory) throw std::bad_alloc();
            throw std::runtime_error("disk on fire");
        };
        try {
            stats_bootstrap::twosex_bootstrap(cohorts(), o);
            ADD_FAILURE() << "the run goes on";
        } catch (const lifetable_core::Error& e) {
            // The flag tells which exception was thrown, so an error translated wrongly fails in
            // either handler. The count in the message is the 200 iterations asked for, not the 50
            // reported done.
            EXPECT_TRUE(memory);
            EXPECT_STREQ(e.what(), "Out of memory while resampling (200 iterations).");
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(memory);
            EXPECT_STREQ(e.what(), "disk on fire");
        }
    }
}

TEST(TwoSexBootstrap, RefusesTooManyIterations) {
    try {
        stats_bootstrap::twosex_bootstrap(cohorts(),
                                          seeded(stats_bootstrap::kMaxIterations + 1, 1));
        FAIL();
    } catch (const lifetable_core::Error& e) {
        EXPECT_STREQ(e.what(), "Iteration count must be at most 10000000.");
    }
}

// Summaries, pairs and letters: a stage only B has gets no pairs and so no letters (nothing
// was compared); letters follow the estimates, largest first.
TEST(TwoSexBootstrap, ComparisonSkipsMissingStagesAndOrdersLettersByEstimate) {
    const auto c = cohorts();
    // Estimates are built in cohort order, as the comparison gets them beside the cohorts and the
    // replicates.
    std::vector<lifetable_core::TwoSexEstimate> estimates;
    for (const auto& cohort : c) estimates.push_back(lifetable_core::twosex_estimate(cohort));
    const auto boot = stats_bootstrap::twosex_bootstrap(c, seeded(400, 0));
    const auto cmp = stats_bootstrap::compare_twosex(c, estimates, boot, 0.05);

    ASSERT_EQ(cmp.treatments.size(), 3u);
    const auto& b_params = cmp.treatments[1].params;
    ASSERT_EQ(b_params.back().key, "stage_days[Larva]");
    for (const auto& s : cmp.treatments[0].params) {
        if (s.key != "R0") continue;
        EXPECT_EQ(s.n_valid, 400);
        EXPECT_LT(s.ci_low, s.estimate);
        EXPECT_GT(s.ci_high, s.estimate);
        EXPECT_GT(s.se, 0);
    }
    // Replicates that are NaN are not counted as valid, and for C that is every one.
    EXPECT_EQ(cmp.treatments[2].params[lifetable_core::twosex_index("r")].n_valid, 0);

    // Returns a reference into the list, so the loop must bind by reference as well. A missing key
    // throws, which keeps "absent" apart from "present but empty" in the checks below.
    auto find = [](const auto& list, const std::string& key) -> const auto& {
        for (const auto& [k, v] : list)
            if (k == key) return v;
        throw std::runtime_error("no " + key);
    };
    EXPECT_TRUE(find(cmp.pairwise, "stage_days[Larva]").empty());
    EXPECT_TRUE(find(cmp.letters, "stage_days[Larva]").empty());
    const auto& r_pairs = find(cmp.pairwise, "r");
    ASSERT_EQ(r_pairs.size(), 1u);  // C has no r
    EXPECT_EQ(r_pairs[0].A, "A");
    EXPECT_EQ(r_pairs[0].B, "B");

    const auto& letters = find(cmp.letters, "R0");
    ASSERT_EQ(letters.size(), 3u);
    EXPECT_EQ(letters[2].Tratamento, "C");  // no eggs: the smallest R0
    // Here "a" goes to the largest estimate, whereas the means tables of test_summary.cpp give it
    // to the smallest mean. Only the first character is compared because a treatment may carry
    // several letters.
    EXPECT_EQ(letters[0].Letras.substr(0, 1), "a");
    // Turns the label back into a cohort index, 0 for A and 1 for B. This works because C was just
    // found in last place, so 1 - first is the other of the two.
    const std::size_t first = letters[0].Tratamento == "A" ? 0 : 1;
    EXPECT_GE(estimates[first]["R0"], estimates[1 - first]["R0"]);
}

}  // namespace
