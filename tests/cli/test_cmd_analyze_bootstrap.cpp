// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace {

using cli_test::example_workbook;
using cli_test::run_cli;
using cli_test::shell_quote;
using nlohmann::json;

// Runs analyze and bootstrap on fixture and example workbooks and checks the exit status, the
// error text and the JSON on stdout. Output is parsed for values and counts, but compared as raw
// text where key order or exact repeatability matters. Status 1 stands for input that was
// understood but refused or could not be analysed, and 2 for a wrong command line.
TEST(CmdAnalyze, JsonHoldsSummaryAndSeriesInTreatmentOrder) {
    const auto run =
        run_cli("analyze " +
                shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/worked_example_openpyxl.xlsx") +
                " --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc["summary"].size(), 1u);
    const json& row = doc["summary"][0];
    // nlohmann's default json keeps object keys sorted, capitals before small letters, so this
    // list shows which keys exist but not the order they were printed in. The search in run.out
    // further down covers that order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"DT", "R0", "T", "Treatment", "e0", "lambda",
                                        "mean_lifespan", "n_individuals", "rm"}));  // json sorts
    // 4.75 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(row["R0"].get<double>(), 4.75);
    EXPECT_EQ(row["n_individuals"].get<int>(), 4);
    // With 4 individuals survival moves in quarters: 0.75 is three alive, 0.5 is two.
    EXPECT_EQ(doc["series"]["A"]["lx"], json::parse("[1.0, 1.0, 1.0, 0.75, 0.5, 0.0]"));
    EXPECT_NE(run.out.find("\"Treatment\": \"A\",\n      \"R0\""), std::string::npos)
        << "keys keep the summary's column order";
}

TEST(CmdAnalyze, FailuresCarryTheWindowsMessages) {
    const auto wrong = run_cli("analyze " + shell_quote(std::string(VANTORA_FIXTURES_DIR) +
                                                        "/wrong_sheet_names_libreoffice.xlsx"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Load error: Sheets must be 'individuals' and 'eggs'.\n");
    // The empty template has the right sheets, so it gets past loading and fails one stage later,
    // with a different prefix.
    const auto blank =
        run_cli("analyze " + shell_quote(std::string(VANTORA_SOURCE_DIR) +
                                         "/assets/templates/lifetable_template.xlsx"));
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.err, "Analysis error: Individuals sheet has no data rows.\n");
    EXPECT_EQ(run_cli("analyze").status, 2);
    EXPECT_EQ(run_cli("analyze " + example_workbook() + " --bogus").status, 2);
}

TEST(CmdBootstrap, SeededRunsAreIdenticalWhateverTheThreads) {
    const std::string base = "bootstrap " + example_workbook() + " --n-boot 60 --seed 2024 --json";
    const auto one = run_cli(base + " --threads 1");
    const auto many = run_cli(base + " --threads 7");
    ASSERT_EQ(one.status, 0) << one.err;
    // The whole text is compared, so a result in another order or a difference in a last printed
    // digit fails, not just a different mean.
    EXPECT_EQ(one.out, many.out);

    const json doc = json::parse(one.out);
    EXPECT_EQ(doc["n_completed"].get<int>(), 60);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"formatted", "letters", "means_se", "n_completed",
                                              "pairwise", "replicates"}));
    // One replicate is kept per iteration, so this follows --n-boot.
    EXPECT_EQ(doc["replicates"]["Control"]["DT"].size(), 60u);
    EXPECT_EQ(doc["pairwise"]["R0"].size(), 6u);  // four treatments, six pairs
    EXPECT_EQ(doc["pairwise"]["R0"][0]["A"], "Control");
    EXPECT_EQ(doc["pairwise"]["R0"][0]["n_boot"].get<int>(), 60);
    EXPECT_EQ(doc["letters"]["T"].size(), 4u);
    EXPECT_EQ(doc["means_se"][0]["Tratamento"], "Control");
    EXPECT_EQ(doc["means_se"][0].size(), 16u);
    EXPECT_TRUE(doc["formatted"][0].contains("\u03bb (\u00b1SE)"));
}

TEST(CmdBootstrap, ZeroIterationsGiveEmptyComparisonsAndDashes) {
    const auto run = run_cli("bootstrap " + example_workbook() + " --n-boot 0 --seed 1 --json");
    // Zero iterations count as success; the tables are present but hold no comparisons.
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["n_completed"].get<int>(), 0);
    EXPECT_TRUE(doc["pairwise"]["R0"].empty());
    EXPECT_TRUE(doc["letters"]["R0"].empty());
    // A missing estimate is an en dash in the table made for reading and null in the numeric one.
    EXPECT_EQ(doc["formatted"][0]["R0 (\u00b1SE)"], "\u2013");
    EXPECT_TRUE(doc["means_se"][0]["R0_mean"].is_null());
}

TEST(CmdBootstrap, BadInputEndsWithOneLine) {
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold, and 10000001
    // is one above the allowed count. These and -1 are refused with status 1, while words that are
    // not numbers and an alpha of 0 or 2 end with 2. An empty err means the message is not
    // compared.
    const std::vector<Case> cases{
        {"--seed -1", 1, "Bootstrap error: Seed must be a non-negative whole number.\n"},
        {"--seed 18446744073709551616", 1,
         "Bootstrap error: Seed must be a non-negative whole number.\n"},
        {"--n-boot 10000001", 1, "Bootstrap error: Iteration count must be at most 10000000.\n"},
        {"--seed abc", 2, ""},
        {"--n-boot x", 2, ""},
        {"--alpha 2", 2, ""},
        {"--alpha 0", 2, ""},
    };
    for (const auto& c : cases) {
        const auto run = run_cli("bootstrap " + example_workbook() + " " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << c.args;
        }
        EXPECT_TRUE(run.out.empty()) << c.args;
    }
}

}  // namespace
