// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using cli_test::run_cli;
using cli_test::shell_quote;

// Runs the export-all command on a fixture workbook and judges it by exit status, by both output
// streams and by the files left on disk, once for a successful export and once for a target path
// that cannot become a folder.
const std::string kWorkedExample =
    shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/worked_example_openpyxl.xlsx");

// Deletes what an earlier run left and creates only the parent, so the returned path does not
// exist yet: the command has to create it, or a test can put a file there.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cmd_export_all" / name;
    fs::remove_all(dir);
    fs::create_directories(dir.parent_path());
    return dir;
}

TEST(CmdExportAll, WritesTheExportFolderAndSaysWhere) {
    const fs::path out = fresh_dir("ok");
    const auto run = run_cli("export-all " + kWorkedExample + " " + shell_quote(out.string()) +
                             " --width 3 --height 2 --threads 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "All exports generated. Folder: " + out.string() +
                           " | ZIP: " + (out / "LifeTable_Outputs.zip").string() + "\n");
    EXPECT_EQ(run.err, "") << "no progress bar drawn into a file";
    std::size_t figures = 0;
    for (const auto& entry : fs::directory_iterator(out / "figures"))
        figures += entry.is_regular_file();
    EXPECT_EQ(figures, 36u);  // one treatment: 6 figures x 2 resolutions x 3 formats
    for (const char* file : {"results.xlsx", "LifeTable_Report.pdf", "LifeTable_Outputs.zip"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
}

TEST(CmdExportAll, AnUnwritableFolderIsAnExportError) {
    const fs::path blocker = fresh_dir("blocked");
    std::ofstream(blocker) << "a file where the folder should be";
    const auto run = run_cli("export-all " + kWorkedExample + " " +
                             shell_quote((blocker / "out").string()) + " --width 3 --height 2");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Export error: ", 0), 0u) << run.err;
    // An empty err would also pass here, as npos equals size() - 1 wrapped below zero; the prefix
    // check before it rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
