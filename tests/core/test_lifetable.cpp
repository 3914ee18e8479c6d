// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "core/lifetable.h"
#include "table_builders.h"

using namespace lifetable_core;
using namespace test_tables;

namespace {

// Lifespans are immature plus adult days: 5, 5, 3 and 4, with mean 17 / 4 = 4.25. The mean
// immature time is 2.5, which rounds to 2, so adult day 1 of the eggs falls on age 3.
Table worked_individuals() {
    return individuals({{txt("A"), num(1), txt("F"), num(2), num(3)},
                        {txt("A"), num(2), txt("F"), num(3), num(2)},
                        {txt("A"), num(3), txt("M"), num(2), num(1)},
                        {txt("A"), num(4), txt("M"), num(3), num(1)}});
}
// Divided by the two females, the eggs give mx = (4 + 2) / 2 = 3 at age 3, (6 + 4) / 2 = 5 at age
// 4 and 2 / 2 = 1 at age 5.
Table worked_eggs() {
    return eggs({{txt("A"), num(1), num(1), num(4)},
                 {txt("A"), num(1), num(2), num(6)},
                 {txt("A"), num(2), num(1), num(2)},
                 {txt("A"), num(2), num(2), num(4)},
                 {txt("A"), num(2), num(3), num(2)}});
}

TEST(LifeTable, WorkedExample) {
    const Analysis a = analyze_by_treatment(worked_individuals(), worked_eggs());
    ASSERT_EQ(a.summary.size(), 1u);
    const SummaryRow& r = a.summary[0];
    EXPECT_EQ(r.Tratamento, "A");
    // R0 sums lx times mx: 0.75 * 3 + 0.5 * 5 = 2.25 + 2.5 = 4.75; the egg at age 5 meets lx = 0.
    // T weights the same terms by age: (3 * 2.25 + 4 * 2.5) / 4.75.
    EXPECT_DOUBLE_EQ(r.R0, 4.75);
    EXPECT_DOUBLE_EQ(r.T, 16.75 / 4.75);
    EXPECT_NEAR(r.rm, 0.44898, 5e-6);
    // Puts the rate back into the equation it has to solve, the sum of lx mx e^(-r x) = 1, so the
    // root is checked apart from the rounded figure above.
    EXPECT_NEAR(2.25 * std::exp(-3 * r.rm) + 2.5 * std::exp(-4 * r.rm), 1.0, 1e-7);
    EXPECT_NEAR(r.lambda, 1.5667, 5e-5);
    EXPECT_NEAR(r.DT, 1.5438, 5e-5);
    EXPECT_DOUBLE_EQ(r.e0, 3.75);
    EXPECT_DOUBLE_EQ(r.vida_media, 4.25);
    EXPECT_EQ(r.n_individuos, 4);

    const Series& s = a.series_map.at(0).second;
    EXPECT_EQ(s.age, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    // lx counts those whose lifespan is greater than x: of 5, 5, 3 and 4 days, three exceed 3 and
    // two exceed 4, and at the oldest age it is 0.
    EXPECT_EQ(s.lx, (std::vector<double>{1, 1, 1, 0.75, 0.5, 0}));
    EXPECT_EQ(s.mx, (std::vector<double>{0, 0, 0, 3, 5, 1}));
    // ex sums the means of neighbouring lx values from age x on and divides by lx. At age 3 that
    // is (0.625 + 0.25) / 0.75; at age 5 lx is 0, and the result is 0 instead of a division by
    // zero.
    const std::vector<double> ex{3.75, 2.75, 1.75, 0.875 / 0.75, 0.5, 0};
    for (std::size_t i = 0; i < ex.size(); ++i) EXPECT_DOUBLE_EQ(s.ex[i], ex[i]) << "age " << i;
}

TEST(LifeTable, TreatmentOrderIsCodePointOrder) {
    const Table ind = individuals({{txt("b"), num(1), txt("F"), num(1), num(1)},
                                   {txt("2"), num(1), txt("F"), num(1), num(1)},
                                   {txt("B"), num(1), txt("F"), num(1), num(1)},
                                   {num(10), num(1), txt("F"), num(1), num(1)}});
    const Analysis a = analyze_by_treatment(ind, eggs({}));
    std::vector<std::string> labels;
    for (const auto& r : a.summary) labels.push_back(r.Tratamento);
    // The number 10 becomes the text "10" and sorts as text, before "2"; capitals come before
    // small letters.
    EXPECT_EQ(labels, (std::vector<std::string>{"10", "2", "B", "b"}));
    ASSERT_EQ(a.series_map.size(), 4u);
    EXPECT_EQ(a.series_map[0].first, "10");
}

// Treatment M has an egg row but no female to divide by, and N has a female but no eggs. Both must
// end with R0 = 0, and then rm = 0, lambda = e^0 = 1 and a doubling time that does not exist,
// given as NaN.
TEST(LifeTable, NoFemalesOrNoEggsGiveZeroFecundity) {
    const Table males = individuals({{txt("M"), num(1), txt("M"), num(2), num(3)},
                                     {txt("N"), num(2), txt("F"), num(2), num(3)}});
    const Table egg_rows = eggs({{txt("M"), num(1), num(1), num(5)}});
    const Analysis a = analyze_by_treatment(males, egg_rows);
    for (const auto& r : a.summary) {
        EXPECT_EQ(r.R0, 0);
        EXPECT_EQ(r.T, 0);
        EXPECT_EQ(r.rm, 0);
        EXPECT_EQ(r.lambda, 1);
        EXPECT_TRUE(std::isnan(r.DT));
        EXPECT_DOUBLE_EQ(r.e0, 4.5);  // lifespan 5: Lx sums to 4.5
    }
    for (const auto& [label, s] : a.series_map)
        for (double m : s.mx) EXPECT_EQ(m, 0) << label;
}

TEST(LifeTable, MissingAndFractionalDays) {
    // 3.9 + 2.9 gives lifespan 5; the missing individual lives 0 days but counts in n.
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(3.9), num(2.9)},
                                   {txt("A"), num(2), kEmpty, kEmpty, kEmpty}});
    // mean immature (3.9 + 0) / 2 = 1.95 rounds to 2, so day 1 is age 3.
    const Table e = eggs({{txt("A"), num(1), num(1), num(8)}, {txt("A"), num(1), num(1), kEmpty}});
    // Each part is cut to whole days before the sum: 3 + 2 = 5, although 3.9 + 2.9 is 6.8.
    const Analysis a = analyze_by_treatment(ind, e);
    const Series& s = a.series_map[0].second;
    ASSERT_EQ(s.age.size(), 6u);
    // One of two individuals outlives age 0, as a lifespan of 0 days does not count as alive at
    // that age.
    EXPECT_EQ(s.lx[0], 0.5);
    // The 8 eggs are divided by one female, since an empty sex is not female; the row with empty
    // eggs adds nothing.
    EXPECT_EQ(s.mx[3], 8.0);
    EXPECT_DOUBLE_EQ(a.summary[0].vida_media, 2.5);
    EXPECT_EQ(a.summary[0].n_individuos, 2);
}

TEST(LifeTable, AverageImmatureRoundsHalfToEven) {
    struct Case {
        double imm1, imm2;
        std::size_t age_of_day0;
    };
    // Means 2.5 -> 2 and 3.5 -> 4.
    for (const Case c : {Case{2, 3, 2}, Case{3, 4, 4}}) {
        const Table ind = individuals({{txt("A"), num(1), txt("F"), num(c.imm1), num(10)},
                                       {txt("A"), num(2), txt("F"), num(c.imm2), num(10)}});
        const Analysis a = analyze_by_treatment(ind, eggs({{txt("A"), num(1), num(0), num(6)}}));
        const Series& s = a.series_map[0].second;
        for (std::size_t x = 0; x < s.mx.size(); ++x)
            EXPECT_EQ(s.mx[x], x == c.age_of_day0 ? 3.0 : 0.0) << c.imm1 << " age " << x;
    }
}

TEST(LifeTable, EggsOutsideTheAgesAreDropped) {
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(0), num(3)}});
    // With no immature days, an egg day is the age itself and the ages run from 0 to 3. Day -1
    // lies before them and day 4 after them, while day 3 is the last one kept.
    const Table e = eggs({{txt("A"), num(1), num(-1), num(100)},
                          {txt("A"), num(1), num(3), num(7)},
                          {txt("A"), num(1), num(4), num(100)},
                          {txt("Z"), num(1), num(1), num(100)}});
    const Analysis a = analyze_by_treatment(ind, e);
    // Treatments come from the individuals alone: the eggs of Z do not create one.
    ASSERT_EQ(a.summary.size(), 1u);
    const Series& s = a.series_map[0].second;
    EXPECT_EQ(s.mx, (std::vector<double>{0, 0, 0, 7}));
    EXPECT_EQ(a.summary[0].R0, 0);  // eggs at the oldest age meet lx = 0
    EXPECT_EQ(s.ex.back(), 0);
}

TEST(LifeTable, AllLifespansNegative) {
    // The lifespans are -4 and -2 days. With no age from 0 up to list, the series is empty and the
    // rates take the values of a treatment without eggs, but the mean lifespan stays -3.
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(-5), num(1)},
                                   {txt("A"), num(2), txt("F"), num(-2), num(0)}});
    const Analysis a = analyze_by_treatment(ind, eggs({{txt("A"), num(1), num(1), num(3)}}));
    const SummaryRow& r = a.summary[0];
    EXPECT_TRUE(a.series_map[0].second.age.empty());
    EXPECT_EQ(r.R0, 0);
    EXPECT_EQ(r.rm, 0);
    EXPECT_EQ(r.lambda, 1);
    EXPECT_EQ(r.e0, 0);
    EXPECT_TRUE(std::isnan(r.DT));
    EXPECT_DOUBLE_EQ(r.vida_media, -3.0);
}

TEST(LifeTable, OldAgesStillGiveTheTrueRate) {
    // The oldest age is 720 days: the e^(-r x) of its empty term overflows at r = -1,
    // which must not hide the root.
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(10), num(5)},
                                   {txt("A"), num(2), txt("F"), num(10), num(710)}});
    // Day 2 falls on age 10 + 2 = 12, where both individuals, with lifespans of 15 and 720 days,
    // are still alive; 20 eggs for two females make 10 each.
    const Table e = eggs({{txt("A"), num(1), num(2), num(20)}});
    const Analysis a = analyze_by_treatment(ind, e);
    const SummaryRow& r = a.summary[0];
    // lx = 1 at age 12 and mx = 10: 10 e^(-12 r) = 1.
    EXPECT_NEAR(r.rm, std::log(10.0) / 12, 1e-9);
    EXPECT_GT(r.DT, 0);
}

TEST(LifeTable, FemaleWords) {
    struct Case {
        CellValue sex;
        bool female;
    };
    // The first letter decides, in either case, and leading blanks are not skipped. The ligature
    // counts because its full Unicode upper case is "FI", which begins with F.
    const std::vector<Case> cases{
        {txt("F"), true}, {txt("female"), true}, {txt("Fx"), true},           {txt(" F"), false},
        {kEmpty, false},  {num(1), false},       {txt("\xEF\xAC\x81"), true},  // the ligature fi
        {txt("M"), false}};
    for (const auto& c : cases) {
        const Table ind = individuals({{txt("A"), num(1), c.sex, num(0), num(2)}});
        const Analysis a = analyze_by_treatment(ind, eggs({{txt("A"), num(1), num(1), num(2)}}));
        // R0 serves as the signal: the eggs fall on age 1, where the one individual is alive, so
        // R0 is 2 if it counts as female and 0 if not.
        EXPECT_EQ(a.summary[0].R0 > 0, c.female) << lifetable_core::cell_text(c.sex);
    }
}

TEST(LifeTable, NoRowsFails) {
    try {
        analyze_by_treatment(individuals({}), eggs({}));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Individuals sheet has no data rows.");
    }
}

TEST(LifeTable, AbsurdLifespanIsRefusedNotAllocated) {
    // A series holds one entry for each day of age, so a lifespan of 1e12 days has to be refused
    // before any memory is taken for it.
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(1e12), num(1)}});
    EXPECT_THROW(analyze_by_treatment(ind, eggs({})), Error);
}

// Treatments of two individuals each, one of them living `days` days in all.
Table long_lived(int treatments, double days) {
    std::vector<Ind> rows;
    for (int t = 0; t < treatments; ++t) {
        const CellValue label{"T" + std::to_string(1000 + t)};
        // The first individual sets the length of the series, provided that `days` is above 30,
        // the lifespan of the second.
        rows.push_back({label, num(1), txt("F"), num(10), num(days - 10)});
        rows.push_back({label, num(2), txt("M"), num(10), num(20)});
    }
    return individuals(rows);
}

TEST(LifeTable, SeriesOfAllTreatmentsHaveOneBudget) {
    // Five series of 100,000 age-days (days 0 to 99,999) fill the budget exactly.
    const Analysis full = analyze_by_treatment(long_lived(5, 99999), eggs({}));
    ASSERT_EQ(full.series_map.size(), 5u);
    EXPECT_EQ(full.series_map[4].second.lx.size(), 100000u);
    // One more treatment makes 600,000 age-days, above the 500,000 allowed for all of them
    // together.
    EXPECT_THROW(analyze_by_treatment(long_lived(6, 99999), eggs({})), Error);

    try {
        // Each treatment needs 99,000 + 1 ages, so 2000 of them need 198,002,000, the figure the
        // message must name.
        analyze_by_treatment(long_lived(2000, 99000), eggs({}));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Life-table series too long: 198002000 age-days in 2000 treatments; at most "
                     "500000 age-days in all treatments.");
    }
    // A lifespan beyond the age limit is named as such, whatever the other treatments hold.
    Table beyond = long_lived(30, 99000);
    // Column 4 holds the adult days. The 30 treatments already exceed the budget with 30 * 99,001
    // = 2,970,030 age-days, so this shows that the age limit is checked first.
    beyond.rows[0][4] = num(200000);
    try {
        analyze_by_treatment(beyond, eggs({}));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Lifespans above 100000 days are not supported.");
    }
}

TEST(LifeTable, DayCountsNearTheDoubleRangeStayDefined) {
    // Lifespans cancel to 0 and 5, while the mean immature time is far beyond any whole
    // number of days: every egg row falls outside the ages.
    const Table ind = individuals({{txt("A"), num(1), txt("F"), num(-1e300), num(1e300)},
                                   {txt("A"), num(2), txt("F"), num(-1e300), num(1e300)},
                                   {txt("A"), num(3), txt("F"), num(2), num(3)}});
    const Analysis a = analyze_by_treatment(ind, eggs({{txt("A"), num(1), num(1), num(9)}}));
    ASSERT_EQ(a.summary.size(), 1u);
    EXPECT_EQ(a.summary[0].R0, 0);
    // The longest lifespan, 5 days, gives the six ages 0 to 5, all without eggs.
    EXPECT_EQ(a.series_map[0].second.mx, std::vector<double>(6, 0.0));
}

TEST(LifeTable, ManyHugeNegativeLifespansAverageWithoutOverflow) {
    // Each lifespan is about -2e15 days; their sum lies beyond the range of a 64-bit integer.
    std::vector<Ind> rows(5000, Ind{txt("A"), num(1), txt("M"), num(-1e300), num(-1e300)});
    // Each part is held to -1e15 days, so 5000 lifespans of -2e15 add up to -1e19, while a signed
    // 64-bit integer ends near -9.2e18.
    const Analysis a = analyze_by_treatment(individuals(rows), eggs({}));
    EXPECT_DOUBLE_EQ(a.summary[0].vida_media, -2e15);
    EXPECT_TRUE(a.series_map[0].second.age.empty());
}

TEST(LifeTable, InputsAreUnchanged) {
    const Table ind = worked_individuals();
    Table ind_copy = ind;
    // A numeric label is turned into text during the analysis, so a conversion made in the
    // caller's table instead of a copy would show in the comparison.
    ind_copy.rows[0][0] = num(7);
    const Table before = ind_copy;
    analyze_by_treatment(ind_copy, worked_eggs());
    EXPECT_EQ(ind_copy, before);
}

}  // namespace
