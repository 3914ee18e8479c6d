// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../workbook/writer_probe.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CliRun;
using cli_test::run_cli;
using nlohmann::json;

// Runs the export and template commands into emptied folders and checks the files, printed paths
// and messages they leave. Workbooks are read back as JSON through writer_probe, so their sheets
// and cells can be compared with fixed names or with what analyze reports for the same input. Each
// test passes its own name to fresh_dir; sharing one would let a test delete another's files,
// since test cases run as parallel processes.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cmd_export" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes as they are, which the template comparison needs. A file that cannot
// be opened reads as an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string q(const fs::path& p) {
    return writer_probe::shell_quote(p.string());
}

const fs::path kWorkedExample = fs::path(VANTORA_FIXTURES_DIR) / "worked_example_openpyxl.xlsx";
const fs::path kAwkwardLabels = fs::path(VANTORA_SOURCE_DIR) / "examples" / "awkward_labels.xlsx";

TEST(CmdExport, WithoutBootstrapWritesTheSummaryAndCurvesOnly) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path dir = fresh_dir("plain");
    // Neither of the two levels exists yet, so the export has to create the parent as well.
    const fs::path out = dir / "new" / "out";
    const CliRun run = run_cli("export " + q(kWorkedExample) + " " + q(out));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (out / "results.xlsx").string() + "\n");
    // This file belongs to the bootstrap results, which were not asked for here.
    EXPECT_FALSE(fs::exists(out / "final_table_formatted.xlsx"));

    const json wb = writer_probe::read_workbook(out / "results.xlsx");
    // The indexing below needs an array with a summary and at least one series sheet, so these
    // checks stop the test instead of letting it run on.
    ASSERT_TRUE(wb.is_array());
    ASSERT_GE(wb.size(), 2u);
    EXPECT_EQ(wb[0]["name"], "summary");
    for (std::size_t s = 1; s < wb.size(); ++s)
        EXPECT_EQ(wb[s]["name"].get<std::string>().rfind("series_", 0), 0u) << wb[s]["name"];

    // The summary holds what the analysis computes, as numbers (the file keeps 16 digits).
    const CliRun analysis = run_cli("analyze --json " + q(kWorkedExample));
    ASSERT_EQ(analysis.status, 0) << analysis.err;
    const json summary = json::parse(analysis.out)["summary"];
    const json& rows = wb[0]["rows"];
    // The sheet has a header row on top of the summary's rows, which is why the loop reads row r +
    // 1 for entry r.
    ASSERT_EQ(rows.size(), summary.size() + 1);
    for (std::size_t r = 0; r < summary.size(); ++r) {
        const json& expected = summary[r];
        for (std::size_t c = 0; c < rows[0].size(); ++c) {
            // Cells are matched by the header's text because the parsed JSON sorts its keys while
            // the sheet keeps its own column order. Each header therefore has to be a key of the
            // summary.
            const json& want = expected[rows[0][c].get<std::string>()];
            const json& got = rows[r + 1][c];
            // The tolerance is relative, since rounding to 16 digits grows with the value: 4.75
            // may differ by 4.75e-14, while a zero has to match exactly.
            if (want.is_number())
                EXPECT_NEAR(got.get<double>(), want.get<double>(),
                            1e-14 * std::fabs(want.get<double>()))
                    << "row " << r << " col " << c;
            else
                EXPECT_EQ(got, want) << "row " << r << " col " << c;
        }
    }
}

TEST(CmdExport, WithBootstrapExportsEveryLabelAndTheFormattedTable) {
    SKIP_WITHOUT_OPENPYXL();
    const fs::path dir = fresh_dir("boot");
    const fs::path out = dir / "out";
    const std::string args =
        "export " + q(kAwkwardLabels) + " " + q(out) + " --n-boot 20 --seed 7 --alpha 0.1";
    // The second pass writes over the files of the first and has to succeed with the same output.
    for (int pass = 0; pass < 2; ++pass) {
        const CliRun run = run_cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, (out / "results.xlsx").string() + "\n" +
                               (out / "final_table_formatted.xlsx").string() + "\n");
    }

    const json wb = writer_probe::read_workbook(out / "results.xlsx");
    ASSERT_TRUE(wb.is_array());
    // Excel allows 31 characters in a sheet name, forbids "/" and ignores case. So the two Neem
    // labels are cut to 31 including "series_", "25°C/70%RH" gets an underscore, and "a" becomes
    // "a~2" because "A" is taken.
    EXPECT_EQ(
        writer_probe::sheet_names(wb),
        (std::vector<std::string>{"summary", "series_..", "series_25°C_70%RH", "series_A",
                                  "series_A_B", "series_CON", "series_Neem extract 0.5% (field",
                                  "series_Neem extract 0.5% (lab s", "series_a~2", "series_overlay",
                                  "means_se", "formatted_table"}));
    // There are nine treatments, as many as the series sheets, and each table adds a header row.
    // Indexes 10 and 11 below are means_se and formatted_table in the list above, so a new sheet
    // before them shifts both.
    const std::size_t n = 9;
    EXPECT_EQ(wb[0]["rows"].size(), n + 1);
    EXPECT_EQ(wb[10]["rows"].size(), n + 1);
    EXPECT_EQ(wb[10]["rows"][0].size(), 16u);
    // The cell keeps the label as entered; only the sheet name is altered.
    EXPECT_EQ(wb[10]["rows"][2][0], "25°C/70%RH");
    EXPECT_EQ(wb[11]["rows"].size(), n + 1);

    const json table = writer_probe::read_workbook(out / "final_table_formatted.xlsx");
    ASSERT_TRUE(table.is_array());
    ASSERT_EQ(writer_probe::sheet_names(table), std::vector<std::string>{"table"});
    // The separate file has to hold the same cells as the last sheet of results.xlsx.
    EXPECT_EQ(table[0]["rows"], wb[11]["rows"]);
}

// One failing command line and its expected outcome. what only labels the case in failure
// messages, and err_start is just the beginning of stderr because the rest can hold paths that
// vary.
struct FailureCase {
    const char* what;
    std::string args;
    int status;
    std::string err_start;
};

TEST(CmdExport, FailuresReportOneLine) {
    const fs::path dir = fresh_dir("failures");
    std::ofstream(dir / "plain.txt") << "not a folder";
    const std::string wb = q(kWorkedExample);
    // A seed without --n-boot is a usage error and ends with 2; the other cases are well-formed
    // commands that fail while running and end with 1.
    const std::vector<FailureCase> cases{
        {"folder through a file", "export " + wb + " " + q(dir / "plain.txt" / "out"), 1,
         "Export error: Cannot create folder "},
        {"negative seed", "export " + wb + " " + q(dir / "o") + " --n-boot 5 --seed -1", 1,
         "Bootstrap error: Seed must be a non-negative whole number."},
        {"seed without a run", "export " + wb + " " + q(dir / "o") + " --seed 3", 2,
         "vantora-cli export: "},
        {"missing workbook", "export " + q(dir / "none.xlsx") + " " + q(dir / "o"), 1,
         "Load error: "},
        {"template into a file", "template " + q(dir / "plain.txt"), 1,
         "Export error: Cannot create folder "},
    };
    for (const auto& c : cases) {
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << c.what << "\n" << run.err;
        // For status 1 the first newline has to be the last character, which means exactly one
        // line. Usage errors are left out because they print the usage after the message.
        if (c.status == 1) {
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << "\n" << run.err;
        }
        EXPECT_EQ(run.out, "") << c.what;
    }
    // Three of the cases name this folder as their target, so the check comes after all runs: a
    // refused export leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir / "o"));
}

TEST(CmdTemplate, SavesTheShippedTemplateUnchanged) {
    const fs::path shipped =
        fs::path(VANTORA_SOURCE_DIR) / "assets" / "templates" / "lifetable_template.xlsx";
    if (!fs::exists(shipped)) GTEST_SKIP() << "no template in the source tree";
    const fs::path dir = fresh_dir("template");
    const fs::path out = dir / "a" / "b";
    const CliRun run = run_cli("template " + q(out));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Template saved at: " + (out / "lifetable_template.xlsx").string() + "\n");
    // Comparing bytes shows that the template is copied as it is and not written anew.
    EXPECT_EQ(read_file(out / "lifetable_template.xlsx"), read_file(shipped));
}

TEST(CmdExport, NegativeIterationCountsAskForNone) {
    const fs::path dir = fresh_dir("negative");
    const CliRun run =
        run_cli("export " + q(kWorkedExample) + " " + q(dir / "out") + " --n-boot -5 --seed 1");
    EXPECT_EQ(run.status, 0) << run.err;
    // Unlike leaving out --n-boot, a negative count still asks for a bootstrap, so the formatted
    // table is written and the seed is accepted.
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "final_table_formatted.xlsx"));
}

}  // namespace
