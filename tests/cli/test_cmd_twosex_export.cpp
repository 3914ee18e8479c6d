// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "actions/help_text.h"
#include "cli_run.h"
#include "plots/twosex_figures.h"

namespace {

namespace fs = std::filesystem;
using cli_test::example_workbook;
using cli_test::run_cli;
using cli_test::shell_quote;

// Runs the twosex-export command through run_cli and checks its exit status, both output streams
// and the files it leaves behind. Each test takes its path from fresh_dir, which removes what an
// earlier run left and creates only the parent folder, so the command has to make the export
// folder itself. The path is quoted for the shell and joined into one command string. Where
// success is expected, the status is asserted before the files, so a failed run shows its error
// text rather than a row of missing files.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cmd_twosex_export" / name;
    fs::remove_all(dir);
    // Only the parent is made. The last test relies on this when it puts a regular file at the
    // returned path, which a folder there would prevent.
    fs::create_directories(dir.parent_path());
    return dir;
}

TEST(CmdTwoSexExport, WritesTheFilesAndSaysWhere) {
    const fs::path out = fresh_dir("ok");
    const auto run = run_cli("twosex-export " + example_workbook() + " " +
                             shell_quote(out.string()) + " --n-boot 40 --seed 9 --threads 2");
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole of stdout is compared, so an extra line or a changed folder name fails as well.
    EXPECT_EQ(run.out, "Two-sex exports written. Folder: " + out.string() + "\n");
    EXPECT_EQ(run.err, "") << "no progress bar drawn into a file";
    EXPECT_TRUE(fs::is_regular_file(out / "twosex_results.xlsx"));
    EXPECT_TRUE(fs::is_regular_file(out / "TwoSex_Report.pdf"));
}

// The width in pixels of a PNG file, from its header.
std::uint32_t png_width(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[20] = {};
    // A PNG opens with an 8-byte signature, a 4-byte chunk length and the 4 letters IHDR, so the
    // width fills bytes 16 to 19. If the file cannot be opened, the zeroed header makes the width
    // 0 and the comparison fails.
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The bytes come most significant first: 0, 0, 3, 224 give 3 * 256 + 224 = 992. Widening to 32
    // unsigned bits before the shift keeps a high top byte from overflowing an int.
    return std::uint32_t{header[16]} << 24 | std::uint32_t{header[17]} << 16 |
           std::uint32_t{header[18]} << 8 | std::uint32_t{header[19]};
}

// Expected widths are millimetres / 25.4 * dpi, or inches * dpi for the WxH form: 84 / 25.4 * 300
// is about 992.1 and 5.0 * 300 is 1500. With no options the figure is expected to be 84 mm wide at
// 300 dpi.
TEST(CmdTwoSexExport, FiguresAtTheChosenSizeAndResolution) {
    const struct {
        std::string options;
        std::string png;
        double width_px;
    } cases[] = {
        {"", "twosex_sxj_300dpi.png", 84 / 25.4 * 300},
        {"--size 1.5 --dpi 600", "twosex_sxj_600dpi.png", 129 / 25.4 * 600},
        {"--size double", "twosex_sxj_300dpi.png", 174 / 25.4 * 300},
        {"--size 5x3.5", "twosex_sxj_300dpi.png", 5.0 * 300},
    };
    for (const auto& c : cases) {
        // Three of the cases expect the same file name, so the folder is cleared on every pass.
        // Otherwise a PNG from the case before could stand in for one that was not written.
        const fs::path out = fresh_dir("sized");
        const auto run = run_cli("twosex-export " + example_workbook() + " " +
                                 shell_quote(out.string()) + " --n-boot 0 " + c.options);
        ASSERT_EQ(run.status, 0) << c.options << "\n" << run.err;
        const fs::path png = out / "twosex_figures" / c.png;
        ASSERT_TRUE(fs::is_regular_file(png)) << c.options;
        // The image has a whole number of pixels while the computed width is usually a fraction,
        // hence the tolerance of one pixel.
        EXPECT_NEAR(png_width(png), c.width_px, 1) << c.options;
    }
}

// Every figure in every format asked for, each format once; by default PNG and PDF.
TEST(CmdTwoSexExport, FormatsAreChosenOnceEach) {
    // Repeated --format options add up, and tif and tiff name one format, so the last case lists
    // three names but expects two endings.
    const struct {
        std::string options;
        std::set<std::string> endings;
    } cases[] = {
        {"", {".png", ".pdf"}},
        {"--format tiff", {".tif"}},
        {"--format tiff,eps --format svg", {".tif", ".eps", ".svg"}},
        {"--format tif --format tiff,jpg", {".tif", ".jpg"}},
    };
    // The help, manual page and completion offer the formats the export writes.
    for (const auto& option : help::find_command("twosex-export")->options) {
        if (option.name != "format") continue;
        EXPECT_EQ(option.choices, plot_utils::twosex_formats());
    }
    for (const auto& c : cases) {
        const fs::path out = fresh_dir("formats");
        const auto run = run_cli("twosex-export " + example_workbook() + " " +
                                 shell_quote(out.string()) + " --n-boot 0 " + c.options);
        ASSERT_EQ(run.status, 0) << c.options << "\n" << run.err;
        // Counts the figures by file extension, for example .tif and .eps with one entry each.
        std::map<std::string, int> files;
        for (const auto& e : fs::directory_iterator(out / "twosex_figures"))
            ++files[e.path().extension().string()];
        std::set<std::string> endings;
        for (const auto& [ending, count] : files) {
            endings.insert(ending);
            // The counts are compared with each other and not with a fixed number, so a new figure
            // needs no change here as long as it is written in every chosen format.
            EXPECT_EQ(count, files.begin()->second) << c.options << ": every figure in " << ending;
        }
        EXPECT_EQ(endings, c.endings) << c.options;
    }
}

// The names looked for cover the figures of all treatments together and one figure each for two
// single treatments.
TEST(CmdTwoSexExport, ProjectsWithTheRunsBootstrap) {
    const fs::path out = fresh_dir("projection");
    const auto run =
        run_cli("twosex-export " + example_workbook() + " " + shell_quote(out.string()) +
                " --n-boot 30 --seed 5 --days 20 --start Pupa=4 --format pdf");
    ASSERT_EQ(run.status, 0) << run.err;
    // After the figures of every treatment, then with each treatment's own.
    for (const char* name : {"twosex_projection.pdf", "twosex_stable.pdf",
                             "twosex_projection_Control.pdf", "twosex_stable_Spinosad.pdf"})
        EXPECT_TRUE(fs::is_regular_file(out / "twosex_figures" / name)) << name;
    // The example workbook must give no consumption figure; the next test is the counterpart, with
    // a workbook that does.
    EXPECT_FALSE(fs::exists(out / "twosex_figures" / "twosex_projection_consumption.pdf"));
}

// With consumption data the projection's consumption gets its figure (of the treatments with
// data), its report caption and its columns.
TEST(CmdTwoSexExport, ProjectsTheConsumptionOfAWorkbookWithData) {
    const fs::path out = fresh_dir("projection_consumption");
    const std::string fixture =
        shell_quote(std::string(VANTORA_FIXTURES_DIR) + "/every_consumption_finding.xlsx");
    const auto run = run_cli("twosex-export " + fixture + " " + shell_quote(out.string()) +
                             " --n-boot 30 --seed 5 --days 12 --format pdf");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out / "twosex_figures" / "twosex_projection_consumption.pdf"));
    std::string report;
    {
        // The final dash makes pdftotext write to its standard output, which the pipe reads. The
        // tool has to be installed: without it the pipe still opens, but the report stays empty
        // and the searches below fail.
        const std::string command =
            "pdftotext " + shell_quote((out / "TwoSex_Report.pdf").string()) + " -";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        // fread does not end the buffer with a zero byte, so exactly n bytes are appended. A
        // result of 0 means end of data or a read error and ends the loop.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            report.append(buffer, n);
        pclose(pipe);
    }
    // A phrase is found only if the extracted text keeps it on one line, so a change in the
    // report's line breaks can fail this too.
    EXPECT_NE(report.find("Projected daily consumption and its running sum"), std::string::npos);
    EXPECT_NE(report.find("the projected daily consumption is the sum"), std::string::npos);
}

// Status 2 goes with a command line that is refused, status 1 with a run that fails later, while
// loading, bootstrapping, projecting or exporting. That is why --seed -1 expects 1 although it is
// an option value.
TEST(CmdTwoSexExport, BadUsageLoadAndExportFailures) {
    const std::string out = shell_quote(fresh_dir("unused").string());
    const struct {
        std::string args;
        int status;
        std::string err_start;
    } cases[] = {
        {example_workbook() + " " + out + " --alpha 2", 2, "vantora-cli twosex-export: --alpha"},
        {example_workbook(), 2, "vantora-cli twosex-export: "},
        {example_workbook() + " " + out + " --dpi 150", 2,
         "vantora-cli twosex-export: --dpi must be 300|600, not '150'"},
        {example_workbook() + " " + out + " --size wide", 2,
         "vantora-cli twosex-export: --size must be single|1.5|double|WxH"},
        {example_workbook() + " " + out + " --size 5x", 2,
         "vantora-cli twosex-export: --size must be"},
        {example_workbook() + " " + out + " --size 0x3", 2,
         "vantora-cli twosex-export: --size must be"},
        {example_workbook() + " " + out + " --format gif", 2,
         "vantora-cli twosex-export: --format must be png|jpg|tiff|eps|pdf|svg"},
        {example_workbook() + " " + out + " --format png,", 2,
         "vantora-cli twosex-export: --format must be"},
        {example_workbook() + " " + out + " --seed -1", 1, "Bootstrap error: "},
        {example_workbook() + " " + out + " --days 0", 2, "vantora-cli twosex-export: --days"},
        {example_workbook() + " " + out + " --eggs 3 --start Egg=1", 2,
         "vantora-cli twosex-export: --eggs and --start"},
        {example_workbook() + " " + out + " --start Adult=2", 1,
         "Projection error: treatment 'Control' has no stage 'Adult'"},
        {shell_quote(fresh_dir("missing").string() + ".xlsx") + " " + out, 1, "Load error: "},
    };
    for (const auto& c : cases) {
        const auto run = run_cli("twosex-export " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // text begins with the expected words.
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // A regular file takes the place of a parent folder, so the export folder below it cannot be
    // created.
    const fs::path blocker = fresh_dir("blocked");
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // command starts.
    std::ofstream(blocker) << "a file where the folder should be";
    const auto run = run_cli("twosex-export " + example_workbook() + " " +
                             shell_quote((blocker / "out").string()) + " --n-boot 0");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Export error: ", 0), 0u) << run.err;
    // The first newline must be the last character. An empty text would also satisfy this, as both
    // sides would wrap to npos, but the prefix check above rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
