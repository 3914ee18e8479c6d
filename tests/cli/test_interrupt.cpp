// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace {

using cli_test::example_workbook;
using cli_test::run_cli;
namespace fs = std::filesystem;

// Interrupts running commands with a signal and checks that what they report agrees with what they
// finished. The count of completed iterations or files has to be the same in the JSON or on disk
// and in the single line on stderr, and the exit status is 128 plus the signal number. The
// interrupted runs take their arguments as a list, so example_path returns the path without shell
// quoting.
std::string example_path() {
    return std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx";
}

TEST(CmdBootstrap, CtrlCPrintsTheCompletedIterationsAndExits130) {
    const auto run =
        cli_test::run_cli_interrupted({"bootstrap", example_path(), "--n-boot", "10000000",
                                       "--seed", "7", "--threads", "2", "--json", "--progress"});
    // 128 + 2, the number of SIGINT.
    EXPECT_EQ(run.status, 130);

    const auto doc = nlohmann::json::parse(run.out);
    const auto completed = doc["n_completed"].get<std::int64_t>();
    // With no iteration completed the comparisons below would have nothing to compare, so the test
    // stops here.
    ASSERT_GT(completed, 0);
    // The total has to be large enough that the run cannot finish before the signal arrives.
    EXPECT_LT(completed, 10000000);
    // One replicate is kept for each completed iteration, with no empty places for those that
    // never ran.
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
    // At the top level n_boot stays the number asked for, while n_boot in a pairwise entry is the
    // number completed.
    EXPECT_EQ(doc["n_boot"], 1000000);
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

// A stop during an export leaves every file under its final name whole and no temporary
// file, says how many files are complete, and exits as the signal's status.
TEST(CmdExportAll, CtrlCOrSigtermStopsTheExportAndSaysWhatIsComplete) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // Each signal gets its own folder, named by its number, so the second count cannot include
        // files of the first run.
        const fs::path out =
            fs::path(VANTORA_TEST_TMP) / "interrupted_export" / std::to_string(signal);
        fs::remove_all(out);
        const auto run =
            cli_test::run_cli_interrupted({"export-all", example_path(), out.string(), "--width",
                                           "16", "--height", "12", "--threads", "2"},
                                          signal);
        EXPECT_EQ(run.status, 128 + signal);
        std::size_t files = 0;
        // The iterator throws if the folder does not exist, so the export must have created it
        // before it stopped.
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (!e.is_regular_file()) continue;
            ++files;
            EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file " << e.path();
        }
        // The number in the message must equal the files counted on disk. The total of 93 belongs
        // to this workbook and these options, and has to follow any change in what export-all
        // writes.
        EXPECT_EQ(run.err.rfind("Stopped: " + std::to_string(files) +
                                    " of 93 files were written "
                                    "and are complete;",
                                0),
                  0u)
            << run.err;
    }
}

}  // namespace
