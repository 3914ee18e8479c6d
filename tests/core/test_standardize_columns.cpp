// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/lifetable.h"
#include "table_builders.h"

using namespace lifetable_core;
using namespace test_tables;

namespace {

// Returns the message of the refusal, or an empty string when the tables are accepted, so a
// comparison with a message also fails if nothing was thrown.
std::string failure(const Table& ind, const Table& eggs) {
    try {
        standardize_columns(ind, eggs);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(StandardizeColumns, PortugueseNamesAreRenamedAndExtrasKept) {
    // The extra column stands first, so the other columns are not where the standard order has
    // them; they must be found by name and keep their places.
    Table ind{{"Extra", "Tratamento", "ID", "Sexo", "DiasImaturos", "DiasAdulto"},
              {{txt("x"), num(3), num(1), txt("F"), num(1), num(2)}}};
    Table eggs{{"Tratamento", "ID_femea", "DiaAdulto", "Ovos"}, {}};
    auto [si, se] = standardize_columns(ind, eggs);
    EXPECT_EQ(si.columns, (std::vector<std::string>{"Extra", "Treatment", "ID", "Sex",
                                                    "ImmatureDays", "AdultDays"}));
    EXPECT_EQ(si.rows[0][0], txt("x"));
    EXPECT_EQ(si.rows[0][1], txt("3"));  // a numeric label becomes its text
    // A sheet without rows is accepted, and its names are translated all the same.
    EXPECT_EQ(se.columns, eggs_columns());
}

TEST(StandardizeColumns, LabelsKeepTheirBlanks) {
    auto [si, se] = standardize_columns(
        individuals({{txt(" A "), num(1), txt("F"), num(1), num(1)}}), eggs({}));
    // Trimming would merge " A " with a treatment called "A".
    EXPECT_EQ(si.rows[0][0], txt(" A "));
}

TEST(StandardizeColumns, Rejections) {
    const Table good_eggs = eggs({});
    // Only the first letter of the first name differs, so names are matched with their case.
    Table lower{{"tratamento", "ID", "Sexo", "DiasImaturos", "DiasAdulto"}, {}};
    Table no_sex{{"Treatment", "ID", "ImmatureDays", "AdultDays"}, {}};
    // "AdultDays" is a column of the individuals sheet and is not accepted among the eggs.
    Table bad_eggs{{"Treatment", "FemaleID", "AdultDays", "Eggs"}, {}};
    EXPECT_EQ(failure(lower, good_eggs), "Individuals sheet has unexpected columns.");
    // Both tables are wrong here, which shows that the individuals are checked first.
    EXPECT_EQ(failure(no_sex, bad_eggs), "Individuals sheet has unexpected columns.");
    EXPECT_EQ(failure(individuals({}), bad_eggs), "Eggs sheet has unexpected columns.");
    EXPECT_EQ(failure(individuals({}), Table{}), "Eggs sheet has unexpected columns.");
}

}  // namespace
