// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "comma_locale.h"
#include "tick_locator.h"

namespace {

using plot_utils::nice_ticks;
using plot_utils::tick_bins;
using plot_utils::tick_labels;

// Checks how axis ticks are chosen and written: nice_ticks picks round values for a range,
// tick_bins limits the number of intervals by the axis length, and tick_labels turns the values
// into text. Expected ticks stay inside the given range, except that a range of zero width is
// widened first.
TEST(Ticks, NiceValuesForRanges) {
    struct Case {
        double lo, hi;
        int nbins;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {20, 100, 5, {20, 40, 60, 80, 100}},
        {0, 0.001, 5, {0, 0.0002, 0.0004, 0.0006, 0.0008, 0.001}},
        {-1e15, 1e15, 5, {-1e15, -5e14, 0, 5e14, 1e15}},
        {-0.05, 1.05, 9, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},  // lx with the 5% margins
        {-1.02, 52.02, 9, {0, 10, 20, 30, 40, 50}},      // ages 0..51 with the 2% margins
        {-0.635, 13.335, 9, {0, 2, 4, 6, 8, 10, 12}},
        {0.3, 0.7, 4, {0.3, 0.4, 0.5, 0.6, 0.7}},
        {-1, 1, 5, {-1, -0.5, 0, 0.5, 1}},
        {3, 3, 5, {2.9, 3.0, 3.1}},  // a single value gets a span
    };
    for (const auto& c : cases) {
        const auto ticks = nice_ticks(c.lo, c.hi, c.nbins);
        // Stops on a different count, because the loop below indexes both lists together.
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << ".." << c.hi;
        // The tolerance grows with the value: 1e-9 up to 1, but 1e6 at 1e15.
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9 * std::max(1.0, std::abs(c.expected[i])))
                << c.lo << ".." << c.hi << " tick " << i;
    }
}

TEST(Ticks, BinsFromAxisLength) {
    EXPECT_EQ(tick_bins(500, 12, true), 9);  // capped
    EXPECT_EQ(tick_bins(150, 12, true), 4);
    // The flag changes the room a label needs: the same length gives 6 intervals here and 4 above.
    EXPECT_EQ(tick_bins(150, 12, false), 6);
    EXPECT_EQ(tick_bins(5, 12, false), 1);  // at least one interval
    EXPECT_EQ(tick_bins(0, 12, true), 1);
}

TEST(Ticks, LabelsShareDecimalsWithTrueMinus) {
    struct Case {
        std::vector<double> ticks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{0, 0.2, 0.4, 1.0}, {"0.0", "0.2", "0.4", "1.0"}},
        {{0, 10, 20}, {"0", "10", "20"}},
        {{0, 0.25, 0.5}, {"0.00", "0.25", "0.50"}},
        {{-1, -0.5, 0}, {"\u22121.0", "\u22120.5", "0.0"}},
        {{0, 0.0002, 0.0004}, {"0.0000", "0.0002", "0.0004"}},
        {{-1e15, 0, 1e15}, {"\u22121e+15", "0e+00", "1e+15"}},
    };
    // The tick needing most decimals decides for all: 0.25 turns 0 into "0.00".
    for (const auto& c : cases) EXPECT_EQ(tick_labels(c.ticks), c.expected);
}

TEST(Ticks, LabelsKeepThePointUnderACommaLocale) {
    const test_locale::CommaLocale comma;
    // Without such a locale the check would prove nothing, so it is skipped, not passed.
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma on this system";
    EXPECT_EQ(tick_labels({0, 0.5, 1}), (std::vector<std::string>{"0.0", "0.5", "1.0"}));
}

}  // namespace
