#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using cli_test::example_workbook;
using cli_test::run_cli;
using cli_test::shell_quote;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cmd_twosex_export" / name;
    fs::remove_all(dir);
    fs::create_directories(dir.parent_path());
    return dir;
}

TEST(CmdTwoSexExport, WritesTheFilesAndSaysWhere) {
    const fs::path out = fresh_dir("ok");
    const auto run = run_cli("twosex-export " + example_workbook() + " " +
                             shell_quote(out.string()) + " --n-boot 40 --seed 9 --threads 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Two-sex exports written. Folder: " + out.string() + "\n");
    EXPECT_EQ(run.err, "") << "no progress bar drawn into a file";
    EXPECT_TRUE(fs::is_regular_file(out / "twosex_results.xlsx"));
    EXPECT_TRUE(fs::is_regular_file(out / "TwoSex_Report.pdf"));
}

TEST(CmdTwoSexExport, BadUsageLoadAndExportFailures) {
    const std::string out = shell_quote(fresh_dir("unused").string());
    const struct {
        std::string args;
        int status;
        std::string err_start;
    } cases[] = {
        {example_workbook() + " " + out + " --alpha 2", 2, "vantora-cli twosex-export: --alpha"},
        {example_workbook(), 2, "vantora-cli twosex-export: "},
        {example_workbook() + " " + out + " --seed -1", 1, "Bootstrap error: "},
        {shell_quote(fresh_dir("missing").string() + ".xlsx") + " " + out, 1, "Load error: "},
    };
    for (const auto& c : cases) {
        const auto run = run_cli("twosex-export " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    const fs::path blocker = fresh_dir("blocked");
    std::ofstream(blocker) << "a file where the folder should be";
    const auto run = run_cli("twosex-export " + example_workbook() + " " +
                             shell_quote((blocker / "out").string()) + " --n-boot 0");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Export error: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
