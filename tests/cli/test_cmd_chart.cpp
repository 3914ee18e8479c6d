// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

// Runs vantora-cli chart with the example workbook.
cli_test::CliRun chart(const fs::path& out_dir, const std::string& options) {
    // The options go to the shell unquoted so that it splits them into words; the folder is quoted
    // because it has to stay one word.
    return cli_test::run_cli("chart " + cli_test::example_workbook() + " " +
                             cli_test::shell_quote(out_dir.string()) + " " + options);
}

// Clears what an earlier run left but creates only the parent, so the returned path does not exist
// yet. The tests rely on this: the command has to make the folder itself, and one test puts a
// plain file in its place.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cmd_chart" / name;
    fs::remove_all(dir);
    fs::create_directories(dir.parent_path());
    return dir;
}

TEST(CmdChart, WritesOneFileNamedLikeTheChartsTab) {
    struct Case {
        const char* options;
        const char* file;
    };
    // File names combine metric, layout, resolution and format. The first case passes no options
    // and so pins the defaults: lx, overlay, 600 dpi and png.
    const Case cases[] = {
        {"", "chart_lx_overlay_600dpi.png"},
        {"--metric mx --multi --dpi 300 --format eps", "chart_mx_multi_300dpi.eps"},
        {"--metric ex --format jpg --dpi 300 --treatment Spinosad --treatment Control --width 4 "
         "--height 3",
         "chart_ex_overlay_300dpi.jpg"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir =
            fresh_dir("ok" + std::to_string(n++)) / "nested";  // parents are created
        const cli_test::CliRun run = chart(dir, c.options);
        EXPECT_EQ(run.status, 0) << c.options << ": " << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir / c.file)) << c.options;
        // Counting the entries shows that nothing else, such as a temporary file, is left beside
        // the chart.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << c.options;
    }
}

TEST(CmdChart, BadUsageAndFailures) {
    const cli_test::CliRun unknown = chart(fresh_dir("unknown"), "--treatment Nope");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("Nope"), std::string::npos) << unknown.err;
    EXPECT_EQ(chart(fresh_dir("dpi"), "--dpi 150").status, 2);
    EXPECT_EQ(chart(fresh_dir("format"), "--format gif").status, 2);
    EXPECT_EQ(chart(fresh_dir("metric"), "--metric qx").status, 2);

    const fs::path blocked = fresh_dir("blocked");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // command tries to create a folder below it.
    std::ofstream(blocked.string()) << "a file where the folder should be";
    const cli_test::CliRun failed = chart(blocked / "sub", "");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.rfind("Export error: ", 0), 0u) << failed.err;
}

}  // namespace
