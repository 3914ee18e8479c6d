// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "comma_locale.h"
#include "plots/charts.h"

namespace {

using plot_utils::chart_file_name;
using plot_utils::current_figsize;
using plot_utils::FigSize;

// Checks the names given to saved chart files and how the texts of the two size fields become a
// figure size, also under a locale with a decimal comma.
TEST(ChartFiles, FileNames) {
    EXPECT_EQ(chart_file_name("lx", true, 600, "png"), "chart_lx_overlay_600dpi.png");
    EXPECT_EQ(chart_file_name("mx", false, 300, "eps"), "chart_mx_multi_300dpi.eps");
    EXPECT_EQ(chart_file_name("ex", true, 300, "JPG"), "chart_ex_overlay_300dpi.jpg");
    // A metric other than lx and mx is named as ex.
    EXPECT_EQ(chart_file_name("other", false, 600, "png"), "chart_ex_multi_600dpi.png");
}

TEST(ChartFiles, FigureSizeFromTheTwoFields) {
    struct Case {
        const char* width;
        const char* height;
        FigSize expected;
    };
    // An empty or blank field takes its own default, 8 wide or 6 high, and leaves the other as
    // typed. A text that is not a positive, finite decimal number resets both: "12" with "abc"
    // gives 8 x 6, not 12 x 6.
    const Case cases[] = {
        {"8", "6", {8, 6}},      {"", "10", {8, 10}},
        {"12", "", {12, 6}},     {"", "", {8, 6}},
        {"   ", "6", {8, 6}},    {"7,5", "6", {8, 6}},
        {"0", "6", {8, 6}},      {"-3", "6", {8, 6}},
        {"12", "abc", {8, 6}},   {" 7.5 ", "4.25", {7.5, 4.25}},
        {"1e1", "5", {10, 5}},   {"inf", "6", {8, 6}},
        {"nan", "6", {8, 6}},    {"1e999", "6", {8, 6}},
        {"0x10", "6", {8, 6}},   {".5", "5.", {0.5, 5}},
        {".", "6", {8, 6}},      {"+3", "2", {3, 2}},
        {"10", "1,000", {8, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(current_figsize(c.width, c.height), c.expected)
            << "'" << c.width << "' '" << c.height << "'";
}

TEST(ChartFiles, FigureSizeReadsThePointUnderACommaLocale) {
    const test_locale::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma on this system";
    EXPECT_EQ(current_figsize("7.5", "4.25"), (FigSize{7.5, 4.25}));
    // The comma is refused here too, so the width is the default 8.
    EXPECT_EQ(current_figsize("7,5", "6"), (FigSize{8, 6}));
}

}  // namespace
