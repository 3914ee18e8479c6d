// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "plots/text.h"

namespace {

using plot_utils::TextEngine;

// Checks that the text engine has glyphs for the symbols and accented letters used in charts, and
// that its measurements follow the point size.
TEST(Text, EveryCharacterOfTheChartTextsHasAGlyph) {
    const TextEngine text;
    for (const char* s : {"\u03bb \u00b1 \u2014 \u00ea", "lx \u2014 Overlays", "\u22120.5",
                          "Tratamento S\u00e3o Jo\u00e3o"}) {
        EXPECT_EQ(text.unknown_glyphs(s, {12, false}), 0) << s;
        EXPECT_EQ(text.unknown_glyphs(s, {16, true}), 0) << s;
    }
}

TEST(Text, SizesAreInPoints) {
    const TextEngine text;
    const auto small = text.measure("Age (days)", {10, false});
    const auto large = text.measure("Age (days)", {20, false});
    // Doubling the size should double the width; 5 percent is left for rounding.
    EXPECT_NEAR(large.width, 2 * small.width, 0.05 * large.width);
    EXPECT_GT(small.height, 10);  // a line is taller than the em
    EXPECT_LT(small.height, 14);
}

}  // namespace
