// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comma_locale.h"
#include "core/cell_value.h"
#include "core/number_format.h"

using namespace lifetable_core;

namespace {

// NaN never equals itself, but these tests compare only the texts made from it, so it can stand in
// the tables like any other value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberFormat, SixDigits) {
    // Six significant digits with trailing zeros dropped. An exponent appears from 1e6 upwards and
    // below 0.0001.
    const std::vector<std::pair<double, std::string>> cases{{0.5, "0.5"},
                                                            {2.0, "2"},
                                                            {30, "30"},
                                                            {1e6, "1e+06"},
                                                            {12.5, "12.5"},
                                                            {0.448979591, "0.44898"},
                                                            {1.23456789e-5, "1.23457e-05"},
                                                            {kNaN, "nan"},
                                                            {-2.5, "-2.5"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(format_g6(v), text) << v;
}

TEST(NumberFormat, ThreeDigits) {
    // The choice of an exponent follows the rounding: 999.4 becomes 999, but 999.7 rounds to 1000,
    // which has four digits before the point and so turns into 1e+03.
    const std::vector<std::pair<double, std::string>> cases{
        {12.345, "12.3"},
        {0.123456, "0.123"},
        {2.0, "2"},
        {100, "100"},
        {999.4, "999"},
        {999.7, "1e+03"},
        {1234.5, "1.23e+03"},
        {0.000123, "0.000123"},
        {0.0000123, "1.23e-05"},
        {-0.0123456, "-0.0123"},
        {0.45678, "0.457"},
        {0.125, "0.125"},
        {2.675, "2.67"}};  // 2.675 is stored just below the half
    for (const auto& [v, text] : cases) EXPECT_EQ(format_g3(v), text) << v;
}

TEST(NumberFormat, ShortestRoundTrip) {
    // The text has just enough digits to read back as the same double: 0.30000000000000004 needs
    // them all, since "0.3" is a different number. Whole numbers keep ".0", and exponents start
    // below 0.0001 and, between 1e15 and 1.5e16, at the upper end.
    const std::vector<std::pair<double, std::string>> cases{
        {2.0, "2.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1.5e16, "1.5e+16"},
        {1e15, "1000000000000000.0"},
        {123.456, "123.456"},
        {-0.5, "-0.5"},
        {kNaN, "nan"},
        {1e-07, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {0.30000000000000004, "0.30000000000000004"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(format_shortest(v), text) << v;
}

TEST(NumberFormat, RoundedToFourPlaces) {
    // The stored double is rounded, not its decimal spelling: 0.00015 lies just below the half and
    // gives 0.0001, while 0.00005 lies just above and rounds up. Zeros at the end are dropped down
    // to one decimal, so 2 gives "2.0".
    const std::vector<std::pair<double, std::string>> cases{
        {2.0, "2.0"},        {0.123456, "0.1235"}, {kNaN, "nan"},        {0.00005, "0.0001"},
        {0.00015, "0.0001"}, {1.44895, "1.4489"},  {-3.14159, "-3.1416"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(format_rounded(v, 4), text) << v;
}

TEST(NumberFormat, PValuesTakeTheRunsResolution) {
    // Enough decimals to show one part in the number of iterations, and at least two. 100 needs 2,
    // 101 already needs 3, and 3000 needs 4, since 1/3000 is about 0.00033.
    const std::vector<std::pair<std::int64_t, int>> decimals{
        {1, 2}, {100, 2}, {101, 3}, {1000, 3}, {3000, 4}, {100000, 5}, {10000000, 7}};
    for (const auto& [iterations, d] : decimals) EXPECT_EQ(p_value_decimals(iterations), d);

    // `n` belongs to the row and `decimals` to the run, so they may disagree. A p of 0 is shown as
    // 1/n rounded up: 1/99990 is slightly above 0.00001 and gives "< 0.00002", and 1/40 = 0.025
    // gives "< 0.03". With n = 0 there is no bound, so a dash stands there, as for NaN.
    struct Case {
        double p;
        std::int64_t n;
        int decimals;
        std::string text;
    };
    // A p of 0 is a bound from the pairs of its own row, never rounded below the truth.
    const std::vector<Case> cases{{0, 100000, 5, "< 0.00001"},
                                  {0, 99990, 5, "< 0.00002"},
                                  {0, 1000, 3, "< 0.001"},
                                  {0, 3000, 4, "< 0.0004"},
                                  {0, 40, 2, "< 0.03"},
                                  {0, 1, 2, "< 1.00"},
                                  {0.00002, 100000, 5, "0.00002"},
                                  {0.0426, 1000, 3, "0.043"},
                                  {1, 100000, 5, "1.00000"},
                                  {0.5, 40, 2, "0.50"},
                                  {kNaN, 100, 2, "—"},
                                  {0, 0, 2, "—"}};
    for (const auto& c : cases) EXPECT_EQ(format_p_value(c.p, c.n, c.decimals), c.text) << c.p;
}

TEST(NumberFormat, KeepsThePointUnderACommaLocale) {
    // Must stay alive through all the checks, because its destructor puts the earlier locale back;
    // it does so on the skip as well.
    const test_locale::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma on this system";
    EXPECT_EQ(format_g6(4.75), "4.75");
    EXPECT_EQ(format_g3(12.345), "12.3");
    EXPECT_EQ(format_shortest(0.5), "0.5");
    EXPECT_EQ(format_rounded(0.123456, 4), "0.1235");
    EXPECT_EQ(cell_text(CellValue{1.5}), "1.5");
}

// Unlike format_shortest, whole numbers lose their ".0", so a label typed as 2024 reads "2024".
// That form ends before 2^53 = 9007199254740992, which keeps the ".0"; from there on, a double can
// no longer tell all neighbouring whole numbers apart. Text comes back with its blanks.
TEST(CellText, Forms) {
    EXPECT_EQ(cell_text(CellValue{}), "");
    EXPECT_EQ(cell_text(CellValue{std::string(" a ")}), " a ");
    EXPECT_EQ(cell_text(CellValue{1.0}), "1");
    EXPECT_EQ(cell_text(CellValue{-3.0}), "-3");
    EXPECT_EQ(cell_text(CellValue{2024.0}), "2024");
    EXPECT_EQ(cell_text(CellValue{1.5}), "1.5");
    EXPECT_EQ(cell_text(CellValue{0.1}), "0.1");
    EXPECT_EQ(cell_text(CellValue{1e-07}), "1e-07");
    EXPECT_EQ(cell_text(CellValue{1.5e16}), "1.5e+16");
    EXPECT_EQ(cell_text(CellValue{9007199254740992.0}), "9007199254740992.0");
}

}  // namespace
