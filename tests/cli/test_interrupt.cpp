/*
 * Interrupts long bootstrap and twosex runs and checks that they still print a complete JSON
 * document built from the iterations done so far, with status 130, the shell convention for SIGINT
 * (128 + 2). The count of completed iterations varies from run to run, so it is read from the
 * document and the other numbers are compared with it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace {

using cli_test::example_workbook;
using cli_test::run_cli;

// Not quoted for a shell, since run_cli_interrupted takes its arguments as a list instead of one
// command string.
std::string example_path() {
    return std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx";
}

TEST(CmdBootstrap, CtrlCPrintsTheCompletedIterationsAndExits130) {
    const auto run =
        cli_test::run_cli_interrupted({"bootstrap", example_path(), "--n-boot", "10000000",
                                       "--seed", "7", "--threads", "2", "--json", "--progress"});
    EXPECT_EQ(run.status, 130);

    const auto doc = nlohmann::json::parse(run.out);
    const auto completed = doc["n_completed"].get<std::int64_t>();
    // Stops the test here if nothing was completed, as the lookups below need results. The upper
    // bound shows that the run really was cut short.
    ASSERT_GT(completed, 0);
    EXPECT_LT(completed, 10000000);
    EXPECT_EQ(doc["replicates"]["Control"]["R0"].size(), static_cast<std::size_t>(completed));
    EXPECT_EQ(doc["pairwise"]["R0"][0]["n_boot"].get<std::int64_t>(), completed);
    // Stderr is a file: no bar, only the one line saying where the run stopped.
    EXPECT_EQ(run.err,
              "Cancelled: " + std::to_string(completed) + " of 10000000 iterations completed.\n");
}

TEST(CmdTwoSex, CtrlCReportsTheCompletedIterationsAndExits130) {
    const auto run =
        cli_test::run_cli_interrupted({"twosex", example_path(), "--n-boot", "1000000", "--seed",
                                       "7", "--threads", "2", "--json", "--progress"});
    EXPECT_EQ(run.status, 130);
    const auto doc = nlohmann::ordered_json::parse(run.out);
    const auto completed = doc["n_completed"].get<std::int64_t>();
    ASSERT_GT(completed, 0);
    EXPECT_LT(completed, 1000000);
    EXPECT_EQ(doc["n_boot"], 1000000);
    // The statistics must rest on the completed iterations, not on the requested number, which
    // "n_boot" at the top level still reports.
    EXPECT_EQ(doc["treatments"][0]["bootstrap"]["R0"]["n_valid"].get<std::int64_t>(), completed);
    EXPECT_EQ(doc["pairwise"]["R0"][0]["n_boot"].get<std::int64_t>(), completed);
    EXPECT_EQ(run.err,
              "Cancelled: " + std::to_string(completed) + " of 1000000 iterations completed.\n");
}

TEST(CmdBootstrap, NoProgressBarIntoAFile) {
    const auto run =
        run_cli("bootstrap " + example_workbook() + " --n-boot 300 --seed 1 --json --progress");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
