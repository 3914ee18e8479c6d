// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "core/twosex_table.h"

namespace {

using lifetable_core::paper_cell;
using lifetable_core::twosex_paper_rows;

// Checks which rows twosex_paper_rows returns for given stage names and how many decimals they
// carry, and how paper_cell joins an estimate, its error and its letters into one text.
TEST(TwoSexTable, NamedStagesLeadAndThePooledStageAddsNoRow) {
    const auto pooled = twosex_paper_rows({"Pre-adult"});
    ASSERT_FALSE(pooled.empty());
    EXPECT_EQ(pooled.front().key, "preadult_days");
    EXPECT_EQ(pooled.back().key, "DT");

    const auto named = twosex_paper_rows({"Egg", "L1", "Pupa"});
    // Three names add three rows in front, while the single name of the pooled call adds none.
    ASSERT_EQ(named.size(), pooled.size() + 3);
    EXPECT_EQ(named[0].key, "stage_days[Egg]");
    EXPECT_EQ(named[2].label, "Pupa (d)");
    EXPECT_EQ(named[3].key, "preadult_days");
    for (const auto& row : named) {
        if (row.key == "r" || row.key == "lambda")
            EXPECT_EQ(row.decimals, 4) << row.key;
        else if (row.key == "preadult_survival" || row.key == "sex_ratio")
            EXPECT_EQ(row.decimals, 3);
        else
            EXPECT_EQ(row.decimals, 2) << row.key;
    }
}

TEST(TwoSexTable, CellsKeepTheirDecimals) {
    // A NaN error drops the "±" part, a NaN estimate leaves a lone dash without letters, and
    // -0.0001 at two decimals must lose its minus sign.
    const double nan = std::nan("");
    struct Case {
        double estimate, se;
        const char* letters;
        int decimals;
        const char* text;
    } cases[] = {
        {12.3, 0.456, "ab", 2, "12.30 ± 0.46 ab"},
        {0.21049, 0.0031, "", 4, "0.2105 ± 0.0031"},
        {0.5, nan, "", 3, "0.500"},
        {nan, 0.1, "a", 2, "—"},
        {-0.0001, 0.0, "", 2, "0.00 ± 0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paper_cell(c.estimate, c.se, c.letters, c.decimals), c.text) << c.text;
}

}  // namespace
