// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "stats/compare.h"

using namespace stats_bootstrap;

namespace {

const double kNaN = std::nan("");

// Only R0 carries test data. The other columns are set to 1.0 at the same length, so a replicate
// table has equally long columns whichever parameter is compared.
BootReplicates with_r0(std::vector<double> r0) {
    BootReplicates rep;
    rep.R0 = std::move(r0);
    // The size has to come from rep.R0, because r0 has been moved from by this point.
    rep.T = rep.rm = rep.lambda = rep.DT = std::vector<double>(rep.R0.size(), 1.0);
    return rep;
}

// Keeps the row order of the table, so expected letters are compared by position rather than by
// treatment name.
std::vector<std::string> letters_of(const LetterTable& t) {
    std::vector<std::string> out;
    for (const auto& r : t) out.push_back(r.Letras);
    return out;
}

// Builds a comparison row in which only the two labels and the p value vary. The estimate and
// interval are zero and the count is a fixed 10, since the letter tests steer the outcome through
// labels and p alone.
PairwiseRow pair(const std::string& a, const std::string& b, double p) {
    return {"R0", a, b, 0, 0, 0, p, 10};
}

}  // namespace

TEST(Percentile, LinearBetweenOrderStatistics) {
    struct Case {
        std::vector<double> sorted;
        double q, expected;
    };
    // The expected values interpolate at position (n - 1) * q / 100 in the sorted sample. For {1,
    // 2, 3, 4, 5} at 2.5 the position is 4 * 0.025 = 0.1, giving 1 + 0.1 = 1.1; for {-3, -1, 4, 4}
    // at 50 it is 1.5, halfway between -1 and 4, giving 1.5. A single value is its own percentile
    // for any q.
    const Case cases[] = {
        {{5}, 2.5, 5},
        {{5}, 97.5, 5},
        {{1, 2}, 50, 1.5},
        {{1, 2, 3, 4, 5}, 2.5, 1.1},
        {{1, 2, 3, 4, 5}, 97.5, 4.9},
        {{0, 10}, 0, 0},
        {{0, 10}, 100, 10},
        {{-3, -1, 4, 4}, 50, 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(percentile_sorted(c.sorted, c.q), c.expected) << c.q;

    std::vector<double> thousand(1000);
    // Each value equals its index, so the result is the interpolation position itself: 999 * 0.025
    // = 24.975 and 999 * 0.975 = 974.025.
    for (int i = 0; i < 1000; ++i) thousand[i] = i;
    EXPECT_DOUBLE_EQ(percentile_sorted(thousand, 2.5), 24.975);
    EXPECT_DOUBLE_EQ(percentile_sorted(thousand, 97.5), 974.025);
}

// The pair found together from a sample is bit for bit what one selection per percentile gives,
// whatever the shape of the values: ties, zeros of both signs, runs in order, heavy tails, a
// sample that misses the tail, and sizes on both sides of where the sampling starts.
TEST(Percentile, PairFoundTogetherIsExactlyEachFoundAlone) {
    std::mt19937_64 rng(5);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 5);
    std::cauchy_distribution<double> heavy;
    using Maker = std::function<double(std::size_t)>;
    // The makers that draw at random share one generator by reference, so adding, removing or
    // reordering a shape or a size changes the data of the ones after it. The fixed seed keeps a
    // run repeatable.
    const std::pair<const char*, Maker> shapes[] = {
        {"normal", [&](std::size_t) { return normal(rng); }},
        {"few values", [&](std::size_t) { return static_cast<double>(small(rng)); }},
        {"signed zeros", [&](std::size_t i) { return i % 3 == 0   ? -0.0
                                                     : i % 3 == 1 ? 0.0
                                                                  : 1.0; }},
        {"ascending", [](std::size_t i) { return static_cast<double>(i); }},
        {"descending", [](std::size_t i) { return -static_cast<double>(i); }},
        {"heavy tails", [&](std::size_t) { return heavy(rng); }},
        // Every sampled position holds 0; the tails live only between them.
        {"tails off the sample",
         [](std::size_t i) {
             // Away from multiples of 97 the sign alternates and the magnitude grows with the
             // index: 1 gives 1e9, 2 gives -2e9. Both extremes therefore sit late in the array, at
             // positions that are not multiples of 97.
             return i % 97 == 0 ? 0.0 : (i % 2 ? 1e9 : -1e9) * static_cast<double>(i);
         }},
    };
    for (const std::size_t n : {1u, 2u, 3u, 4095u, 4096u, 10007u, 100000u})
        for (const auto& [name, make] : shapes) {
            std::vector<double> values(n);
            for (std::size_t i = 0; i < n; ++i) values[i] = make(i);
            // The second pair asks for the minimum and the maximum, where there is no neighbour
            // beyond the selected value to interpolate with.
            for (const auto& [q_low, q_high] : {std::pair{2.5, 97.5}, std::pair{0.0, 100.0}}) {
                // Each call works on its own copy, so no result can depend on an order that an
                // earlier call left behind.
                auto a = values, b = values, c = values;
                const double low = percentile_unsorted(a, q_low);
                const double high = percentile_unsorted(b, q_high);
                const auto both = percentiles_unsorted(c, q_low, q_high);
                // Comparing bits tells -0.0 from 0.0, which an ordinary comparison of doubles
                // treats as equal.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(both.first),
                          std::bit_cast<std::uint64_t>(low))
                    << name << " " << n << " " << q_low;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(both.second),
                          std::bit_cast<std::uint64_t>(high))
                    << name << " " << n << " " << q_high;
            }
        }
}

TEST(Pairwise, PairOrderMeanIntervalAndCount) {
    const BootMap map{
        {"10", with_r0({1, 2, 3})}, {"2", with_r0({2, 4, 6})}, {"3", with_r0({1, 1, 1, 1})}};
    const PairwiseTable t = pairwise_compare(map);
    ASSERT_EQ(t.size(), 3u);
    // The labels are joined without a separator, so "102" means "10" against "2". The pairs follow
    // the order of the labels as text, which is also the order given here; numeric order would
    // have put "2" first.
    EXPECT_EQ(t[0].A + t[0].B + " " + t[1].A + t[1].B + " " + t[2].A + t[2].B, "102 103 23");
    EXPECT_EQ(t[0].param, "R0");
    EXPECT_DOUBLE_EQ(t[0].diff, 2);  // differences 1, 2, 3
    // With differences 1, 2, 3 the interval ends lie at positions 2 * 0.025 = 0.05 and 2 * 0.975 =
    // 1.95, which gives 1.05 and 2.95.
    EXPECT_DOUBLE_EQ(t[0].ci_low, 1.05);
    EXPECT_DOUBLE_EQ(t[0].ci_high, 2.95);
    // No difference is at or below zero, so the smaller tail is empty and p is exactly 0.
    EXPECT_EQ(t[0].p_bootstrap, 0);
    EXPECT_EQ(t[2].n_boot, 3);  // the shorter table sets the paired rows
}

TEST(Pairwise, NonFiniteValuesDropOutButStayCounted) {
    const double inf = INFINITY;
    BootReplicates a = with_r0({1, 1, 1, 1}), b = with_r0({2, 2, 2, 2}), c = with_r0({3, 3, 3, 3});
    // Row by row: the first is lost to the NaN in a, the second to the NaN in b, and the fourth
    // because 6 - inf is not finite. The third leaves 4 - 2 = 2.
    a.DT = {kNaN, 1, 2, inf};
    b.DT = {5, kNaN, 4, 6};
    c.DT = {kNaN, kNaN, kNaN, kNaN};
    const PairwiseTable t = pairwise_compare({{"a", a}, {"b", b}, {"c", c}}, "DT");
    ASSERT_EQ(t.size(), 1u);  // every pair with "c" is skipped
    EXPECT_EQ(t[0].A + t[0].B, "ab");
    EXPECT_DOUBLE_EQ(t[0].diff, 2);  // only the third row is kept
    EXPECT_EQ(t[0].n_boot, 4);

    // Four ways to end up with no rows: a parameter for which with_r0 sets no values, a single
    // treatment that has no partner, treatments without replicates, and no treatments at all.
    EXPECT_TRUE(pairwise_compare({{"a", a}, {"b", b}}, "e0").empty());
    EXPECT_TRUE(pairwise_compare({{"a", a}}).empty());
    EXPECT_TRUE(pairwise_compare({{"a", with_r0({})}, {"b", with_r0({})}}).empty());
    EXPECT_TRUE(pairwise_compare({}).empty());
}

// The expected p is twice the smaller of two shares, the differences at or below zero and those at
// or above zero, capped at 1.
TEST(Pairwise, PValue) {
    struct Case {
        const char* what;
        std::vector<double> diffs;  // B - A
        double p;
    };
    std::vector<double> mixed(1000);
    // The first 300 values run from -1 to -300 and the rest from 301 to 1000, so none is zero. The
    // smaller tail is 0.3, doubled to 0.6.
    for (int i = 0; i < 1000; ++i) mixed[i] = i < 300 ? -1.0 - i : 1.0 + i;
    std::vector<double> with_zeros(1000, 1.0);
    // The 100 zeros are the whole lower tail: 100 / 1000 doubled is 0.2. If zeros were left out of
    // the tails, p would be 0.
    for (int i = 0; i < 100; ++i) with_zeros[i] = 0;
    // In the last case three of the four values are at or below zero and three at or above, so the
    // doubled share of 1.5 is cut to 1.
    const Case cases[] = {
        {"all positive", {1, 2, 3}, 0},
        {"all negative", {-1, -2, -3}, 0},
        {"300 of 1000 below 0", mixed, 0.6},
        {"zeros count in both tails", with_zeros, 0.2},
        {"all zero: capped at 1", {0, 0, 0, 0}, 1},
        {"half zero", {0, 0, 1, -1}, 1},
    };
    for (const auto& c : cases) {
        // A stays flat at 10 and B is 10 + d, so each paired difference B - A gives back d. The
        // values are small integers, so the subtraction is exact and a zero stays exactly zero.
        std::vector<double> a(c.diffs.size(), 10.0), b;
        for (double d : c.diffs) b.push_back(10.0 + d);
        const PairwiseTable t = pairwise_compare({{"A", with_r0(a)}, {"B", with_r0(b)}});
        ASSERT_EQ(t.size(), 1u);
        EXPECT_DOUBLE_EQ(t[0].p_bootstrap, c.p) << c.what;
    }
}

TEST(MeanOrder, AscendingStableNotANumberLast) {
    const BootMap map{{"a", with_r0({3, kNaN})}, {"b", with_r0({kNaN})}, {"c", with_r0({1, 2})},
                      {"d", with_r0({3})},       {"e", with_r0({})},     {"f", with_r0({-1})}};
    // The NaN in "a" is skipped, leaving a mean of 3 that ties with "d", and the tie keeps the map
    // order. "b" has only a NaN and "e" has no values, so neither has a mean and both go last,
    // again in map order.
    EXPECT_EQ(mean_order(map, "R0"), (std::vector<std::string>{"f", "c", "a", "d", "b", "e"}));
    // With an unknown parameter no treatment has a mean, so the whole map order is kept.
    EXPECT_EQ(mean_order(map, "nope"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST(Letters, Examples) {
    struct Case {
        const char* what;
        PairwiseTable comp;
        double alpha;
        std::vector<std::string> letters;
    };
    // Expected letters are listed for X, Y, Z in that order. When only X and Z differ, the groups
    // are {X, Y} and {Y, Z}, so Y carries both letters. A pair without a row counts as not
    // different: with alpha 0.10, X and Z have no row and so share "a" while Y stands alone.
    const Case cases[] = {
        {"none differ",
         {pair("X", "Y", 0.5), pair("X", "Z", 0.5), pair("Y", "Z", 0.5)},
         0.05,
         {"a", "a", "a"}},
        {"all differ",
         {pair("X", "Y", 0.01), pair("X", "Z", 0.01), pair("Y", "Z", 0.01)},
         0.05,
         {"a", "b", "c"}},
        {"only X and Z",
         {pair("X", "Y", 0.5), pair("X", "Z", 0.01), pair("Y", "Z", 0.5)},
         0.05,
         {"a", "ab", "b"}},
        {"only X and Y",
         {pair("X", "Y", 0.01), pair("X", "Z", 0.5), pair("Y", "Z", 0.5)},
         0.05,
         {"a", "b", "ab"}},
        {"rows name the pair either way", {pair("Z", "X", 0.01)}, 0.05, {"a", "ab", "b"}},
        {"p equal to alpha does not differ",
         {pair("X", "Y", 0.05), pair("Y", "Z", 0.05)},
         0.05,
         {"a", "a", "a"}},
        {"alpha decides", {pair("X", "Y", 0.03), pair("Y", "Z", 0.08)}, 0.01, {"a", "a", "a"}},
        {"alpha 0.10", {pair("X", "Y", 0.03), pair("Y", "Z", 0.08)}, 0.10, {"a", "b", "a"}},
        {"unknown treatments ignored", {pair("X", "Q", 0.0)}, 0.05, {"a", "a", "a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(letters_of(cld_from_pmatrix({"X", "Y", "Z"}, c.comp, c.alpha)), c.letters)
            << c.what;

    // A lone treatment with no comparisons still gets a letter.
    const LetterTable one = cld_from_pmatrix({"only"}, {}, 0.05);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Tratamento, "only");
    EXPECT_EQ(one[0].Letras, "a");
}

TEST(Letters, MoreGroupsThanTheAlphabetGoOnInCodeOrder) {
    std::vector<std::string> order;
    PairwiseTable comp;
    // Starting at 100 keeps the names the same width, so their text order agrees with their
    // position order.
    for (int i = 0; i < 28; ++i) order.push_back("t" + std::to_string(100 + i));
    // Every pair differs, so each treatment forms a group of its own and 28 letters are needed.
    // Letters continue by character code: 'a' + 26 is '{' and 'a' + 27 is '|'.
    for (int i = 0; i < 28; ++i)
        for (int j = i + 1; j < 28; ++j) comp.push_back(pair(order[i], order[j], 0.0));
    const auto letters = letters_of(cld_from_pmatrix(order, comp, 0.05));
    EXPECT_EQ(letters[0], "a");
    EXPECT_EQ(letters[25], "z");
    EXPECT_EQ(letters[26], "{");
    EXPECT_EQ(letters[27], "|");
}

TEST(Letters, ShareALetterExactlyWhenNotDifferent) {
    std::mt19937 rng(77);
    for (int round = 0; round < 400; ++round) {
        // Sizes cycle through 2 to 8 treatments.
        const int n = 2 + round % 7;
        std::vector<std::string> order;
        // Names run backwards against position, so three treatments are called C, B, A. Letters
        // that followed the names instead of the given order would show up here.
        for (int i = 0; i < n; ++i)
            order.push_back(std::string(1, static_cast<char>('A' + n - 1 - i)));
        std::vector<std::vector<bool>> differs(n, std::vector<bool>(n));
        PairwiseTable comp;
        // The density is drawn anew each round, from 0 (no pair differs) to 99 (nearly all do).
        const int density = static_cast<int>(rng() % 100);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                // The skipped pair keeps its false entry in differs, so the check below expects
                // the two treatments to share a letter.
                if (rng() % 8 == 0) continue;  // a pair without a row does not differ
                const bool d = static_cast<int>(rng() % 100) < density;
                differs[i][j] = differs[j][i] = d;
                // The p values 0.01 and 0.3 lie on either side of alpha 0.05, and the row names
                // the pair in a random direction because the result must not depend on it.
                comp.push_back(rng() % 2 ? pair(order[i], order[j], d ? 0.01 : 0.3)
                                         : pair(order[j], order[i], d ? 0.01 : 0.3));
            }
        const auto letters = letters_of(cld_from_pmatrix(order, comp, 0.05));
        ASSERT_EQ(letters.size(), static_cast<std::size_t>(n));
        // Letters are handed out in the order given, so the first treatment must start with 'a'.
        EXPECT_EQ(letters[0].front(), 'a');
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(std::is_sorted(letters[i].begin(), letters[i].end()));
            for (int j = i + 1; j < n; ++j) {
                // This looks for any common byte, which is enough while each letter is a single
                // byte. Larger patterns go through split_letters instead.
                const bool share = letters[i].find_first_of(letters[j]) != std::string::npos;
                EXPECT_EQ(share, !differs[i][j]) << "round " << round << ": " << i << " "
                                                 << letters[i] << " vs " << j << " " << letters[j];
            }
        }
    }
}

namespace {

// A difference pattern over treatments named by position, with its comparison rows.
struct Pattern {
    std::vector<std::string> order;
    // Symmetric with a false diagonal. A true entry needs a row in comp, while a false one may
    // lack it, since a missing row means not different.
    std::vector<std::vector<bool>> differs;
    PairwiseTable comp;
};

Pattern random_pattern(std::mt19937& rng, int n, int percent_differ) {
    Pattern p;
    for (int i = 0; i < n; ++i) p.order.push_back("t" + std::to_string(i));
    p.differs.assign(n, std::vector<bool>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const bool d = static_cast<int>(rng() % 100) < percent_differ;
            p.differs[i][j] = p.differs[j][i] = d;
            // Differing pairs always get a row; about a quarter of the others get none. The second
            // draw happens only when d is false, so changing this condition shifts all later
            // patterns from the same generator.
            if (d || rng() % 4 != 0)
                p.comp.push_back(pair(p.order[i], p.order[j], d ? 0.001 : 0.4));
        }
    return p;
}

// The letters of one treatment's text, one code point each.
std::vector<std::string> split_letters(const std::string& text) {
    std::vector<std::string> out;
    // In UTF-8 a continuation byte has the form 10xxxxxx, so masking with 0xC0 leaves 0x80 and the
    // byte joins the letter before it. The bytes C3 A9 thus become one letter. The text must begin
    // with a lead byte, because back() needs an existing entry.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            out.emplace_back(1, static_cast<char>(c));
        else
            out.back() += static_cast<char>(c);
    return out;
}

// Checks the display is a true one: two treatments share a letter exactly when they do not
// differ, every treatment has a letter, and no letter's group lies within another's.
void expect_true_display(const Pattern& p, const LetterTable& table, const std::string& what) {
    const std::size_t n = p.order.size();
    // A failed assertion leaves this helper only, not the calling test. The size is checked first
    // because the rows are indexed by position below.
    ASSERT_EQ(table.size(), n) << what;
    // The same group in two forms: holds answers membership at once, and members lists the
    // treatments for walking through them.
    struct Group {
        std::vector<bool> holds;
        std::vector<std::size_t> members;
    };
    std::map<std::string, Group> groups;
    std::vector<std::vector<std::string>> held(n);
    for (std::size_t t = 0; t < n; ++t) {
        ASSERT_EQ(table[t].Tratamento, p.order[t]) << what;
        held[t] = split_letters(table[t].Letras);
        ASSERT_FALSE(held[t].empty()) << what << ": " << t;
        // Byte order of UTF-8 strings agrees with code point order, so this also holds for letters
        // longer than one byte.
        ASSERT_TRUE(std::is_sorted(held[t].begin(), held[t].end())) << what << ": " << t;
        for (const auto& l : held[t]) {
            auto& g = groups[l];
            // Sizes the flags when a letter is first met and changes nothing afterwards.
            g.holds.resize(n);
            g.holds[t] = true;
            g.members.push_back(t);
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            bool share = false;
            for (const auto& l : held[i]) share = share || groups[l].holds[j];
            ASSERT_EQ(share, !p.differs[i][j]) << what << ": " << i << " " << table[i].Letras
                                               << " vs " << j << " " << table[j].Letras;
        }
    for (const auto& [a, ga] : groups)
        for (const auto& [b, gb] : groups) {
            // A group is not compared with itself, as it would trivially lie within. Two different
            // letters with equal groups do fail, so a redundant duplicate is caught as well as a
            // strict subset.
            bool within = a != b;
            for (std::size_t k = 0; k < ga.members.size() && within; ++k)
                within = gb.holds[ga.members[k]];
            ASSERT_FALSE(within) << what << ": group " << a << " lies within " << b;
        }
}

// Split-and-absorb as written: one column of all; every differing pair, in order, splits
// each column holding both into the column without the later and the one without the
// earlier treatment; columns within or equal to others go; then the columns are sorted.
std::vector<std::vector<int>> split_and_absorb(const std::vector<std::vector<bool>>& differs) {
    const int n = static_cast<int>(differs.size());
    std::vector<std::vector<int>> columns(1);
    // Columns start in ascending order and removing an element keeps them so. The binary search
    // and the subset test below both rely on this.
    for (int t = 0; t < n; ++t) columns[0].push_back(t);
    auto holds = [](const std::vector<int>& c, int t) {
        return std::binary_search(c.begin(), c.end(), t);
    };
    auto without = [](std::vector<int> c, int t) {
        // The treatment must be present, since erasing at end() is undefined. The caller checks
        // that the column holds both before splitting it.
        c.erase(std::find(c.begin(), c.end(), t));
        return c;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (!differs[i][j]) continue;
            std::vector<std::vector<int>> split;
            // With three treatments that all differ, pair (0, 1) turns {0, 1, 2} into {0, 2} and
            // {1, 2}. Pair (0, 2) then gives {0}, {2} and {1, 2}, where {2} is absorbed, and pair
            // (1, 2) leaves {0}, {1}, {2}.
            for (const auto& c : columns) {
                if (holds(c, i) && holds(c, j)) {
                    split.push_back(without(c, j));
                    split.push_back(without(c, i));
                } else {
                    split.push_back(c);
                }
            }
            columns.clear();
            for (std::size_t a = 0; a < split.size(); ++a) {
                bool drop = false;
                for (std::size_t b = 0; b < split.size() && !drop; ++b) {
                    const bool within = std::includes(split[b].begin(), split[b].end(),
                                                      split[a].begin(), split[a].end());
                    // Among equal columns only the first stays, since a later one finds an equal
                    // with a smaller index. A column compared with itself is not dropped, because
                    // neither condition holds.
                    drop = within && (split[a].size() < split[b].size() || b < a);
                }
                if (!drop) columns.push_back(split[a]);
            }
        }
    // Lexicographic order gives the first letter to the column with the earliest treatments.
    std::sort(columns.begin(), columns.end());
    return columns;
}

std::vector<std::string> letters_from_columns(const std::vector<std::vector<int>>& columns,
                                              std::size_t n) {
    std::vector<std::string> out(n);
    // Going through the columns in order appends letters in ascending order, so each text comes
    // out sorted. One byte per letter suffices because the caller passes no more columns than
    // treatments, at most 12.
    for (std::size_t g = 0; g < columns.size(); ++g)
        for (int t : columns[g]) out[static_cast<std::size_t>(t)] += static_cast<char>('a' + g);
    return out;
}

}  // namespace

TEST(Letters, SameAsSplitAndAbsorbWheneverItNeedsNoMoreLettersThanTreatments) {
    std::mt19937 rng(2024);
    int compared = 0, beyond = 0;
    for (int round = 0; round < 600; ++round) {
        const int n = 2 + round % 11;
        const Pattern p = random_pattern(rng, n, static_cast<int>(rng() % 100));
        const auto columns = split_and_absorb(p.differs);
        const LetterTable table = cld_from_pmatrix(p.order, p.comp, 0.05);
        // The display is checked before the skip below, so patterns that are not compared letter
        // by letter must still be correct.
        expect_true_display(p, table, "round " + std::to_string(round));
        // With more columns than treatments the letters need not equal the reference, so only the
        // check above applies.
        if (columns.size() > static_cast<std::size_t>(n)) {
            ++beyond;
            continue;
        }
        ++compared;
        EXPECT_EQ(letters_of(table), letters_from_columns(columns, p.order.size()))
            << "round " << round;
    }
    EXPECT_GT(compared, 400);  // both kinds of pattern were drawn
    EXPECT_GT(beyond, 10);
}

TEST(Letters, FewLettersEvenWhenTheSplitsPassThroughExponentiallyMany) {
    // Twenty alike treatments A0..A19, then B0..B19 that all differ from each other, Bk also
    // from Ak. Halfway through the pairs there are 2^20 columns; at the end 21: all of A,
    // and every A but Ak with Bk (sorted: the one without A19 first).
    const int m = 20;
    Pattern p;
    for (int i = 0; i < m; ++i) p.order.push_back("A" + std::to_string(i));
    for (int i = 0; i < m; ++i) p.order.push_back("B" + std::to_string(i));
    p.differs.assign(2 * m, std::vector<bool>(2 * m));
    // Starting j at m or later leaves out the pairs within A, which never differ. What remains is
    // each pair within B and each Ai with its own Bi.
    for (int i = 0; i < 2 * m; ++i)
        for (int j = std::max(i + 1, m); j < 2 * m; ++j)
            if (i >= m || j == i + m) {
                p.differs[i][j] = p.differs[j][i] = true;
                p.comp.push_back(pair(p.order[i], p.order[j], 0.0));
            }
    std::vector<std::string> expected(2 * m, "a");
    for (int k = 0; k < m; ++k) {
        // The column without A19 comes right after the full A column, so B19 gets 'b' and B0 gets
        // 'u'. Bk carries this letter alone, replacing the initial "a", while every A except Ak
        // adds it.
        const char name = static_cast<char>('a' + m - k);
        expected[m + k] = std::string(1, name);
        for (int i = 0; i < m; ++i)
            if (i != k) expected[i] += name;
    }
    // Letters were added from 'u' downwards, so each text has to be put in ascending order.
    for (auto& e : expected) std::sort(e.begin(), e.end());
    const LetterTable table = cld_from_pmatrix(p.order, p.comp, 0.05);
    EXPECT_EQ(letters_of(table), expected);
    expect_true_display(p, table, "halfway exponential");
}

TEST(Letters, TrueDisplayWithoutStructure) {
    std::mt19937 rng(99);
    for (int round = 0; round < 120; ++round) {
        // Sizes run from 13 to 60, beyond those compared with split_and_absorb. Only the truth of
        // the display is checked here, not particular letters.
        const int n = 13 + round % 48;
        const Pattern p = random_pattern(rng, n, static_cast<int>(rng() % 100));
        expect_true_display(p, cld_from_pmatrix(p.order, p.comp, 0.05),
                            "round " + std::to_string(round));
    }
    const Pattern half = random_pattern(rng, 300, 50);
    expect_true_display(half, cld_from_pmatrix(half.order, half.comp, 0.05),
                        "300, half of the pairs differ");
}
