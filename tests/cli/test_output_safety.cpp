// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/common.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using cli_test::example_workbook;
using cli_test::read_file;
using cli_test::shell_quote;

// Checks what the command-line program shows and leaves behind when text holds control characters,
// stdout is full, a figure is too large, an export folder is a link or memory runs out. Escaping
// is tested both directly on the cli functions and through a real command. Failed runs must end
// with status 1 and a message naming the problem, and the tests on folders also check that nothing
// was created. One test needs its own redirection of stdout, so it goes through run_into_dev_full
// instead of run_cli.
TEST(TerminalText, ControlCharactersAndBrokenBytesAreEscaped) {
    struct Case {
        std::string label;
        std::string shown;
    };
    // Escaping works byte by byte: the two bytes c2 9b encode a control character and are both
    // escaped, while c2 a0, a no-break space, stays. Overlong forms and encoded surrogates are not
    // valid UTF-8 and are escaped too. The literal before 31m is split because a hex escape would
    // otherwise swallow the digits that follow.
    const Case cases[] = {
        {"Control", "Control"},
        {"25\u00b0C \u03bb \u2014 \U0001F41D", "25\u00b0C \u03bb \u2014 \U0001F41D"},
        {"A\x1b[2J\x07", "A\\x1b[2J\\x07"},
        {"tab\there\nnew\r", "tab\\x09here\\x0anew\\x0d"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"bad \xff\xc3 \xe2\x82", "bad \\xff\\xc3 \\xe2\\x82"},
        {"overlong \xc0\xaf \xed\xa0\x80", "overlong \\xc0\\xaf \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::terminal_text(c.label), c.shown) << c.label;
    // Columns are measured on the escaped text: A\x1b shows as 5 characters, so 6 spaces fill it
    // to the 9 of Treatment plus a gap of 2.
    EXPECT_EQ(cli::text_table({"Treatment", "n"}, {{"A\x1b", "1"}, {"Bee", "22"}}),
              "Treatment  n\nA\\x1b      1\nBee        22\n");
}

struct FullRun {
    int status = -1;
    std::string err;
};

// Every write to /dev/full fails as if the disk were full, while stderr goes to a file that is
// read once the command has ended.
FullRun run_into_dev_full(const std::string& args) {
    const fs::path err = fs::path(VANTORA_TEST_TMP) / "dev_full.err";
    fs::create_directories(err.parent_path());
    const std::string command = std::string(VANTORA_CLI) + " " + args + " >/dev/full 2>" +
                                shell_quote(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    // A command killed by a signal gives -1, so a crash cannot pass for the expected status 1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
}

TEST(CheckedOutput, AnOutputThatCannotBeWrittenFailsTheCommand) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::string& args :
         {"analyze " + example_workbook(), "analyze " + example_workbook() + " --json",
          "bootstrap " + example_workbook() + " --n-boot 300 --seed 1 --json",
          std::string("--help")}) {
        const FullRun run = run_into_dev_full(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(run.err, "Write error: standard output: No space left on device.\n") << args;
    }
    // Loading fails before there is any output, so the load error has to come first and not a
    // write error.
    const FullRun failed = run_into_dev_full("analyze /nonexistent.xlsx");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.rfind("Load error: ", 0), 0u) << "nothing was printed, nothing lost";
}

TEST(CmdChart, AFigureThatCannotBeDrawnCreatesNothing) {
    // Neither this folder nor its parent exists, so a folder made before the size is checked would
    // show up below.
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "chart_too_large" / "new";
    fs::remove_all(dir.parent_path());
    const cli_test::CliRun run = cli_test::run_cli("chart " + example_workbook() + " " +
                                                   shell_quote(dir.string()) + " --width 60");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Export error: Figure is too large for an image at 600 dpi.\n");
    EXPECT_FALSE(fs::exists(dir));
}

TEST(ExportFolders, ALinkAtAFolderBelowTheChosenOneIsRefusedBeforeAnyFile) {
    struct Case {
        std::string command;
        std::string folder;
        std::string options;
    };
    const Case cases[] = {
        {"twosex-export", "twosex_figures", " --n-boot 0"},
        {"export-all", "figures", ""},
    };
    for (const auto& c : cases) {
        const fs::path root = fs::path(VANTORA_TEST_TMP) / ("linked_" + c.folder);
        fs::remove_all(root);
        fs::create_directories(root / "out");
        // The link's target starts empty, so any file written through the link is noticed.
        fs::create_directories(root / "elsewhere");
        fs::create_directory_symlink(root / "elsewhere", root / "out" / c.folder);
        const cli_test::CliRun run =
            cli_test::run_cli(c.command + " " + example_workbook() + " " +
                              shell_quote((root / "out").string()) + c.options);
        EXPECT_EQ(run.status, 1) << c.command;
        EXPECT_NE(run.err.find(c.folder + " is a link;"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(root / "elsewhere")) << c.command;
        std::size_t entries = 0;
        // The link counts as one entry and is not followed; the loop variable only drives the
        // count.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "out")) ++entries;
        EXPECT_EQ(entries, 1u) << c.command << ": only the link itself";
    }
}

// The folder a user typed is echoed as a terminal may show it.
TEST(TerminalText, AnEchoedFolderHasItsControlCharactersEscaped) {
    const fs::path root = fs::path(VANTORA_TEST_TMP) / "echoed_folder";
    fs::remove_all(root);
    // The raw control bytes are part of the real folder name, and the export must succeed with
    // them. Only the echoed text is escaped.
    const fs::path out = root / "out\x1b[31m\x07";
    const cli_test::CliRun run = cli_test::run_cli("twosex-export " + example_workbook() + " " +
                                                   shell_quote(out.string()) + " --n-boot 0");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Two-sex exports written. Folder: " + (root / "out").string() + "\\x1b[31m\\x07\n");
}

// Memory running out is a message and exit 1, never an abort. (A sanitizer's runtime needs
// more address space than the limit leaves, so this runs in the plain build only.)
TEST(OutOfMemory, EndsWithAMessageSayingWhatRanOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The feature test has an #if of its own because a compiler without __has_feature could not
    // parse the call in a combined condition.
    GTEST_SKIP() << "address sanitizer";
#endif
#endif
    // The shell's ulimit -v counts in KiB, so the command gets about 684 MiB of address space for
    // ten million iterations.
    const cli_test::CliRun run = cli_test::run_cli(
        "bootstrap " + example_workbook() + " --n-boot 10000000 --seed 1 --threads 1",
        "ulimit -v 700000;");
    EXPECT_EQ(run.status, 1);
    // Without a start position rfind finds the last match, so the prefix must stand at the
    // beginning and appear only once.
    EXPECT_EQ(run.err.rfind("Bootstrap error: "), 0u) << run.err;
    // The text of a standard exception, such as std::bad_alloc, must not reach the user.
    EXPECT_EQ(run.err.find("std::"), std::string::npos) << "the library's word: " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
