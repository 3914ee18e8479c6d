// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "core/lifetable.h"
#include "workbook/data_check.h"
#include "workbook/loader.h"
#include "xlsx_test_files.h"

namespace {

using lifetable_core::CellValue;
using workbook::Finding;
using workbook::Severity;
using namespace xlsx_test_files;

// One expected finding. Rows are counted as in the spreadsheet, with the header as row 1 and the
// first record as row 2. Severity is not listed here, since the tests derive it from the kind.
struct Expected {
    const char* sheet;
    int row;
    const char* column;
    const char* kind;
    CellValue value;
};

// A default-constructed value stands for a cell that holds nothing, as opposed to text or a
// number.
const CellValue kEmpty;

// Puts a finding on one line for the failure output, so a mismatch shows which cell and message it
// came from.
std::string describe(const Finding& f) {
    return f.sheet + " row " + std::to_string(f.row) + " " + f.column + " " + f.kind + " (" +
           lifetable_core::cell_text(f.value) + "): " + f.message;
}

// The fixture holds one case of every finding (tools/make_assets every-finding), in the order
// a user reads them: sheet by sheet, row by row.
TEST(DataCheck, ListsEveryFindingOfTheFixtureAtItsSpreadsheetRow) {
    const auto loaded =
        workbook::load_workbook(std::string(VANTORA_FIXTURES_DIR) + "/every_finding.xlsx");
    // The error is dereferenced only when the assertion fails, because the streamed part is not
    // evaluated otherwise.
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    // The order is part of the expectation, as the lists are compared index by index. One row can
    // give several findings: individuals row 17 is listed for its Treatment and then for its
    // ImmatureDays.
    const std::vector<Expected> expected{
        {"individuals", 4, "Sex", "sex_unrecognised", std::string("Fem")},
        {"individuals", 5, "Sex", "adult_sex_empty", kEmpty},
        {"individuals", 7, "ID", "id_duplicate", 1.0},
        {"individuals", 8, "ImmatureDays", "days_missing", std::string("abc")},
        {"individuals", 9, "ImmatureDays", "days_negative", -2.0},
        {"individuals", 10, "ImmatureDays", "days_fractional", 10.5},
        {"individuals", 11, "AdultDays", "days_missing", std::string("x")},
        {"individuals", 12, "AdultDays", "days_negative", -3.0},
        {"individuals", 13, "AdultDays", "days_fractional", 7.5},
        {"individuals", 15, "ImmatureDays", "stages_sum_differs", 10.0},
        {"individuals", 16, "ID", "stages_missing_individual", 3.0},
        {"individuals", 17, "Treatment", "treatment_empty", std::string("")},
        {"individuals", 17, "ImmatureDays", "days_missing", kEmpty},
        {"eggs", 3, "Eggs", "egg_count_fractional", 2.5},
        {"eggs", 4, "Treatment", "egg_treatment_without_individuals", std::string("C")},
        {"eggs", 5, "FemaleID", "egg_female_id_empty", kEmpty},
        {"eggs", 6, "FemaleID", "egg_female_unknown", 77.0},
        {"eggs", 7, "FemaleID", "egg_of_male", 2.0},
        {"eggs", 8, "FemaleID", "egg_of_unsexed", 3.0},
        {"eggs", 9, "FemaleID", "egg_of_preadult_death", 5.0},
        {"eggs", 10, "AdultDay", "egg_day_outside", 25.0},
        {"eggs", 11, "Eggs", "egg_count_negative", -1.0},
        {"eggs", 12, "Eggs", "formula_without_value", kEmpty},
        // A row that is several egg_* cases at once gets the first only.
        {"eggs", 13, "FemaleID", "egg_female_unknown", 88.0},
        {"eggs", 14, "Treatment", "treatment_empty", std::string("")},
        {"eggs", 14, "FemaleID", "egg_female_unknown", 1.0},
        {"stages", 8, "ID", "stages_unknown_id", 99.0},
    };
    const auto findings = workbook::data_check(loaded);
    // Must stop the test on a mismatch, since the loop indexes findings by the positions of
    // expected.
    ASSERT_EQ(findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& f = findings[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(describe(f));
        EXPECT_EQ(f.sheet, e.sheet);
        EXPECT_EQ(f.row, e.row);
        EXPECT_EQ(f.column, e.column);
        EXPECT_EQ(f.kind, e.kind);
        EXPECT_TRUE(lifetable_core::same_cell(f.value, e.value));
        // Fractional numbers are the only notes among these kinds; everything else in the fixture
        // has to be a warning.
        const bool note = f.kind == "days_fractional" || f.kind == "egg_count_fractional";
        EXPECT_EQ(f.severity, note ? Severity::note : Severity::warning);
        // One plain sentence.
        ASSERT_FALSE(f.message.empty());
        // The cast is needed because isupper is undefined for a negative char, which a byte
        // outside ASCII can be.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(f.message.front())));
        EXPECT_EQ(f.message.back(), '.');
        // A full stop followed by a space would begin a second sentence. A decimal such as 10.5
        // passes, as no space follows its point.
        EXPECT_EQ(f.message.find(". "), std::string::npos);
    }
    // Index 16 is eggs row 6: the 13 findings on individuals take 0 to 12, and eggs rows 3, 4 and
    // 5 take 13 to 15. A new entry above it in the table shifts this index.
    EXPECT_EQ(findings[16].message,
              "FemaleID 77 names no individual of treatment A, so this egg row is left out.");
    const auto counts = workbook::count_findings(findings);
    // The 27 expected entries split into 24 warnings and 3 notes, the notes being individuals rows
    // 10 and 13 and eggs row 3. The totals must follow when the fixture gains a case.
    EXPECT_EQ(counts.warning, 24u);
    EXPECT_EQ(counts.note, 3u);
}

// One case of every consumption finding (tools/make_assets every-consumption-finding): each
// row gets the first kind that applies, the individuals' findings come first.
TEST(DataCheck, ListsEveryConsumptionFindingInSheetOrder) {
    const auto loaded = workbook::load_workbook(std::string(VANTORA_FIXTURES_DIR) +
                                                "/every_consumption_finding.xlsx");
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    // Rows 3 and 4 of individuals come before any consumption row although they are about
    // consumption, because a finding is listed under the sheet it points to. Consumption row 17
    // appears twice: the blank Treatment is reported by itself, next to the first consumption kind
    // that applies.
    const std::vector<Expected> expected{
        {"individuals", 3, "ID", "consumption_days_missing", 2.0},
        {"individuals", 4, "Treatment", "consumption_treatment_missing", std::string("B")},
        {"consumption", 7, "Treatment", "consumption_treatment_without_individuals",
         std::string("Z")},
        {"consumption", 8, "ID", "consumption_id_empty", kEmpty},
        {"consumption", 9, "ID", "consumption_id_unknown", 9.0},
        {"consumption", 10, "Age", "consumption_age_missing", std::string("abc")},
        {"consumption", 11, "Age", "consumption_age_outside", 7.0},
        {"consumption", 12, "Age", "consumption_duplicate", 2.0},
        {"consumption", 13, "Amount", "consumption_amount_negative", -1.0},
        {"consumption", 14, "Amount", "consumption_amount_unreadable", std::string("n/a")},
        {"consumption", 15, "Age", "consumption_age_fractional", 4.5},
        {"consumption", 16, "Amount", "formula_without_value", kEmpty},
        {"consumption", 17, "Treatment", "treatment_empty", std::string("")},
        {"consumption", 17, "Treatment", "consumption_treatment_without_individuals",
         std::string("")},
    };
    const auto findings = workbook::data_check(loaded);
    ASSERT_EQ(findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& f = findings[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(describe(f));
        EXPECT_EQ(f.sheet, e.sheet);
        EXPECT_EQ(f.row, e.row);
        EXPECT_EQ(f.column, e.column);
        EXPECT_EQ(f.kind, e.kind);
        EXPECT_TRUE(lifetable_core::same_cell(f.value, e.value));
        // The notes are a missing day, which counts as 0, and a fractional age. An amount or age
        // that cannot be read remains a warning.
        const bool note =
            f.kind == "consumption_days_missing" || f.kind == "consumption_age_fractional";
        EXPECT_EQ(f.severity, note ? Severity::note : Severity::warning);
        EXPECT_EQ(f.message.back(), '.');
        EXPECT_EQ(f.message.find(". "), std::string::npos);
    }
    // The wording is checked in full because it is put together from the data: the number of days,
    // here in the singular, and the ages concerned.
    EXPECT_EQ(findings[0].message,
              "ID 2 of treatment A has no consumption row on 1 day of stages whose feeding was "
              "recorded (age 3), so it counts as 0.");
}

// A fractional Age is the day it truncates to: the duplicate names that day, not the cell.
TEST(DataCheck, AConsumptionDuplicateNamesTheDayTheAgeIsTakenAs) {
    const auto file = temp_path("consumption_duplicate_day.xlsx");
    // The individual lives 3 + 3 = 6 days, ages 0 to 5, and the first six consumption rows cover
    // each age once. No day is missing, so the last two rows, 3.7 and the text "5", are the only
    // ones to report.
    write_workbook(
        file,
        {{"individuals",
          {{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}, {"A", 1.0, "F", 3.0, 3.0}}},
         {"eggs", {{"Treatment", "FemaleID", "AdultDay", "Eggs"}, {"A", 1.0, 1.0, 4.0}}},
         {"consumption",
          {{"Treatment", "ID", "Age", "Amount"},
           {"A", 1.0, 0.0, 1.0},
           {"A", 1.0, 1.0, 1.0},
           {"A", 1.0, 2.0, 1.0},
           {"A", 1.0, 3.0, 2.0},
           {"A", 1.0, 4.0, 2.0},
           {"A", 1.0, 5.0, 2.0},
           {"A", 1.0, 3.7, 9.0},
           {"A", 1.0, "5", 9.0}}}});
    const auto loaded = workbook::load_workbook(file);
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    const auto findings = workbook::data_check(loaded);
    // Two findings for two rows: 3.7 is reported as a duplicate only and not as a fractional age
    // as well, since a row gets the first kind that applies.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].kind, "consumption_duplicate");
    // The header is row 1 and ages 0 to 5 fill rows 2 to 7, which puts 3.7 in row 8.
    EXPECT_EQ(findings[0].row, 8);
    EXPECT_EQ(findings[0].message,
              "ID 1 already has a consumption row for age 3 above (Age 3.7 is day 3), so this "
              "consumption row is left out.");
    // The text "5" is read as the number 5. The day equals what the cell says, so the message has
    // no explanation in brackets like the one for 3.7.
    EXPECT_EQ(findings[1].message,
              "ID 1 already has a consumption row for age 5 above, so this consumption row is "
              "left out.");
}

TEST(DataCheck, AConsumptionSheetLackingColumnsIsOneFindingPerColumnAndNothingElse) {
    const auto file = temp_path("consumption_lacking.xlsx");
    // Age and Amount are absent, while the heading "Tratamento" is taken as the Treatment column
    // and so gives no finding. ID 7 names no individual, but with the sheet ignored its rows are
    // not checked.
    write_workbook(
        file,
        {{"individuals",
          {{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}, {"A", 1.0, "F", 10.0, 5.0}}},
         {"eggs", {{"Treatment", "FemaleID", "AdultDay", "Eggs"}, {"A", 1.0, 1.0, 4.0}}},
         {"consumption", {{"Tratamento", "ID", "Prey"}, {"A", 7.0, 3.0}}}});
    const auto loaded = workbook::load_workbook(file);
    // A consumption sheet without its columns does not make loading fail; it only shows up in the
    // findings.
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    const auto findings = workbook::data_check(loaded);
    ASSERT_EQ(findings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(findings[i].kind, "consumption_sheet_ignored");
        EXPECT_EQ(findings[i].sheet, "consumption");
        // The finding points at row 1, the header, because that is where the column is lacking.
        EXPECT_EQ(findings[i].row, 1);
    }
    EXPECT_EQ(findings[0].column, "Age");
    EXPECT_EQ(findings[1].column, "Amount");
}

TEST(DataCheck, AStagesSheetLackingColumnsIsOneFindingPerColumnAndNothingElse) {
    const auto file = temp_path("stages_lacking.xlsx");
    // ID 7 has no individual and would be a stages_unknown_id if the rows were checked. Exactly
    // two findings show that a sheet without Stage and Days is passed over as a whole.
    write_workbook(
        file,
        {{"individuals",
          {{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}, {"A", 1.0, "F", 10.0, 5.0}}},
         {"eggs", {{"Treatment", "FemaleID", "AdultDay", "Eggs"}, {"A", 1.0, 1.0, 4.0}}},
         {"stages", {{"Treatment", "ID"}, {"A", 1.0}, {"A", 7.0}}}});
    const auto loaded = workbook::load_workbook(file);
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    const auto findings = workbook::data_check(loaded);
    ASSERT_EQ(findings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(findings[i].kind, "stages_sheet_ignored");
        EXPECT_EQ(findings[i].sheet, "stages");
        EXPECT_EQ(findings[i].row, 1);
    }
    EXPECT_EQ(findings[0].column, "Stage");
    EXPECT_EQ(findings[1].column, "Days");
}

// What the check must not report: the example workbook is clean, and blanks in AdultDays are
// the record of a death before emerging.
TEST(DataCheck, FindsNothingInOrdinaryRecords) {
    const auto example = workbook::load_workbook(std::string(VANTORA_SOURCE_DIR) +
                                                 "/examples/example_lifetable.xlsx");
    ASSERT_TRUE(example.ok());
    // Makes sure the sheet was really loaded; otherwise an empty list of findings would say
    // nothing about stage rows.
    ASSERT_TRUE(example.stages.has_value());
    EXPECT_TRUE(workbook::data_check(example).empty());
    const auto predator = workbook::load_workbook(std::string(VANTORA_SOURCE_DIR) +
                                                  "/examples/example_predator.xlsx");
    ASSERT_TRUE(predator.consumption.has_value());
    // Fails once per finding with its text, which tells more than a bare check for an empty list.
    for (const auto& f : workbook::data_check(predator)) ADD_FAILURE() << describe(f);

    const auto file = temp_path("death_before_emerging.xlsx");
    // The blank AdultDays come in two forms: spaces only for ID 2, and a row that ends before the
    // column for ID 3. The empty Sex of ID 2 is no finding either, as it never became an adult.
    // The text "n/a" as an egg count is accepted too.
    write_workbook(
        file, {{"individuals",
                {{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"},
                 {"A", 1.0, "F", 10.0, 5.0},
                 {"A", 2.0, "", 4.0, "  "},
                 {"A", 3.0, "M", 3.0}}},
               {"eggs", {{"Treatment", "FemaleID", "AdultDay", "Eggs"}, {"A", 1.0, 1.0, "n/a"}}}});
    const auto loaded = workbook::load_workbook(file);
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    for (const auto& f : workbook::data_check(loaded)) ADD_FAILURE() << describe(f);
}

TEST(DataCheck, AnIndividualsSheetWithoutRecordsLeavesEveryEggRowWithoutItsTreatment) {
    const auto file = temp_path("no_individuals.xlsx");
    // The individuals sheet has its header and nothing below, which still loads.
    write_workbook(
        file, {{"individuals", {{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}}},
               {"eggs", {{"Treatment", "FemaleID", "AdultDay", "Eggs"}, {"A", 1.0, 1.0, 4.0}}}});
    const auto loaded = workbook::load_workbook(file);
    ASSERT_TRUE(loaded.ok()) << *loaded.error;
    const auto findings = workbook::data_check(loaded);
    // The egg row is reported for its treatment only. That its FemaleID is unknown as well adds no
    // second finding.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "egg_treatment_without_individuals");
    EXPECT_EQ(findings[0].row, 2);
}

// The check reports everything it can: what the analyses refuse is a finding of its own beside
// the others, and stage rows are checked even without a single individual.
TEST(DataCheck, WhatTheAnalysesRefuseIsAFindingBesideTheRest) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Rows>> sheets;
        // Row numbers start again with each sheet, so they can go down within one list. The sheet
        // is not compared here; it appears only in the trace.
        std::vector<std::pair<int, std::string>> findings;  // row and kind, in order
    };
    // Each of these is a list holding a single row. It serves whole as a sheet without records,
    // and its element [0] as the first row of a sheet that has some.
    const Rows individual_header{{"Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"}};
    const Rows egg_header{{"Treatment", "FemaleID", "AdultDay", "Eggs"}};
    // In the first case row 3 repeats ID 1, and row 4 lives 10 + 200000 days, past the limit. The
    // egg rows name females 2 and 9, which do not exist, and must still be reported: the life that
    // is too long does not end the check.
    const Case cases[] = {
        {"a life over 100000 days",
         {{"individuals",
           {individual_header[0],
            {"A", 1.0, "F", 10.0, 5.0},
            {"A", 1.0, "M", 10.0, 5.0},
            {"A", 3.0, "F", 10.0, 200000.0}}},
          {"eggs", {egg_header[0], {"A", 2.0, 1.0, 4.0}, {"A", 9.0, 1.0, 4.0}}}},
         {{3, "id_duplicate"},
          {4, "lifespan_too_long"},
          {2, "egg_female_unknown"},
          {3, "egg_female_unknown"}}},
        {"stage rows without any individual",
         {{"individuals", individual_header},
          {"eggs", egg_header},
          {"stages",
           {{"Treatment", "ID", "Stage", "Days"}, {"A", 1.0, "Egg", 3.0}, {"A", 2.0, "Egg", 2.0}}}},
         {{2, "stages_unknown_id"}, {3, "stages_unknown_id"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the same file name, so the workbook has to be written again before it is
        // loaded.
        const auto file = temp_path("refused.xlsx");
        write_workbook(file, c.sheets);
        const auto loaded = workbook::load_workbook(file);
        ASSERT_TRUE(loaded.ok()) << *loaded.error;
        const auto found = workbook::data_check(loaded);
        // Guards the indexing of c.findings below, which runs over the positions of found.
        ASSERT_EQ(found.size(), c.findings.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(describe(found[i]));
            EXPECT_EQ(found[i].row, c.findings[i].first);
            EXPECT_EQ(found[i].kind, c.findings[i].second);
            EXPECT_EQ(found[i].message.find(". "), std::string::npos);
        }
    }
}

}  // namespace
