// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's conventions: where help, version and usage go, the exit statuses, and the
// completion and manual page made from the same help table.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "actions/help_text.h"
#include "cli_run.h"

namespace {

using namespace cli_test;

// Compares what the built program prints with the texts of the help functions, and walks the same
// table of commands and options to test the bash completion and the manual pages. The program
// itself runs through run_cli, which keeps status, stdout and stderr apart, while bash and groff
// run through shell_output, which returns only text. Expected help is computed and not copied, so
// rewording it needs no change here, but the error lines are literals.
const std::string kUsage = help::cli_usage();
// Already quoted for the shell, so it is pasted into argument strings as it stands; a second
// quoting would make the quotes part of the file name.
const std::string kMissing = shell_quote(std::string(VANTORA_TEST_TMP) + "/nonexistent.xlsx");

struct Case {
    std::string args;
    int status;
    std::string out;  // exactly this on stdout
    std::string err;  // stderr starts with this and ends with the usage; "" means empty stderr
};

// The lookup result is dereferenced directly, so the name has to be one that the table holds.
std::string help_of(const std::string& command) {
    return help::command_help(*help::find_command(command));
}

TEST(CliConventions, StatusAndStreamsOfHelpVersionAndBadUsage) {
    // Asking for help or the version ends with 0 and writes to stdout alone; bad usage ends with 2
    // and leaves stdout empty.
    const std::vector<Case> cases = {
        {"", 2, "", "usage: "},
        {"--version", 0, "vantora-cli " VANTORA_VERSION "\n" + help::licence_notice(), ""},
        {"--help", 0, help::cli_help(), ""},
        {"-h", 0, help::cli_help(), ""},
        {"help", 0, help::cli_help(), ""},
        {"help chart", 0, help_of("chart"), ""},
        {"chart -h", 0, help_of("chart"), ""},
        // Help asked for after other words, even ones that would be bad usage.
        {"chart " + kMissing + " --metric lx --bogus --help", 0, help_of("chart"), ""},
        {"help bogus", 2, "", "vantora-cli help: unknown command 'bogus'\n"},
        {"help analyze chart", 2, "", "vantora-cli help: expected one command\n"},
        {"bogus", 2, "", "vantora-cli: unknown command 'bogus'\n"},
        {"--bogus", 2, "", "vantora-cli: unknown command '--bogus'\n"},
        {"analyze", 2, "", "vantora-cli analyze: expected 1 argument(s)\n"},
        {"analyze " + kMissing + " --bogus", 2, "",
         "vantora-cli analyze: unknown option --bogus\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vantora-cli " + c.args);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // next check covers the end, so text between the message and the usage is not pinned
            // down.
            EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
            EXPECT_TRUE(run.err.size() >= kUsage.size() && run.err.ends_with(kUsage)) << run.err;
        }
    }
    // "--help" as the value of an option is that value, not a request for help.
    EXPECT_EQ(run_cli("chart " + kMissing + " out --treatment --help").status, 1);
}

// Every command's help names each of its options, and each of them is one the command takes.
TEST(CliConventions, EveryCommandHelpsWithOptionsItAccepts) {
    const std::string outdir = shell_quote(std::string(VANTORA_TEST_TMP) + "/conventions_out");
    for (const auto& command : help::cli_program().commands) {
        SCOPED_TRACE(command.name);
        const CliRun by_help = run_cli("help " + command.name);
        const CliRun by_option = run_cli(command.name + " --help");
        EXPECT_EQ(by_help.status, 0);
        EXPECT_EQ(by_option.status, 0);
        EXPECT_EQ(by_help.out, by_option.out);
        // The two spaces before and the one after keep a name from matching inside a longer one: "
        // export " is not found in "  export-all ".
        EXPECT_NE(help::cli_help().find("  " + command.name + " "), std::string::npos);
        std::string operands;
        // Real operands are supplied so that the command line is complete apart from the option
        // under test. A workbook operand becomes the missing file and any other becomes outdir.
        for (const auto& operand : command.operands)
            operands += " " + (operand == "FILE..." ? kMissing : outdir);
        for (const auto& option : command.options) {
            SCOPED_TRACE(option.name);
            EXPECT_NE(by_help.out.find("--" + option.name), std::string::npos);
            // This option would print the help again, which by_option has already tested.
            if (option.name == "help") continue;
            // A flag gets no value. An option with choices gets the first of them, and any other
            // gets "1", which reads both as a number and as text.
            const std::string value =
                option.value.empty() ? ""
                                     : " " + (option.choices.empty() ? "1" : option.choices[0]);
            const CliRun run = run_cli(command.name + operands + " --" + option.name + value);
            // Only the message is checked, not the status, because the workbook does not exist and
            // the run may fail for that reason.
            EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << run.err;
        }
    }
}

// Lines longer than the buffer arrive in pieces of up to 255 characters and are joined again. The
// exit status is dropped, and a pipe that cannot be opened gives an empty string, for which the
// deleter is not called.
std::string shell_output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

// What bash offers after the words typed so far (the last one is the word being completed).
std::string completions(const std::string& typed) {
    // Sets up by hand the variables bash fills before calling a completion function. Typing
    // "vantora-cli help ex" makes three words, so COMP_CWORD is 2; a typed '' stands for an empty
    // last word. Each offer is printed with a space after it, hence the trailing space in the
    // expected strings.
    const std::string script =
        "source " + shell_quote(std::string(VANTORA_DOCS_DIR) + "/vantora-cli.bash") +
        "; COMP_WORDS=(" + typed +
        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_vantora_cli; for w in \"${COMPREPLY[@]}\"; do printf '%s ' \"$w\"; done";
    // The script passes through two shells, so it is quoted once more as a whole. Merging stderr
    // into the result makes a bash error break the comparison instead of vanishing.
    return shell_output("bash -c " + shell_quote(script) + " 2>&1");
}

// Code points, not bytes: the help holds "α" and "λ".
std::size_t columns(const std::string& line) {
    std::size_t n = 0;
    // In UTF-8 each byte after the first of a character has the top bits 10. "λ" is CE BB: CE
    // counts, BB & C0 is 80 and does not, so the result is 1.
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(CliConventions, HelpFitsATerminalOf80Columns) {
    std::vector<std::string> texts = {help::cli_help(), help::cli_usage(), help::window_help()};
    for (const auto& c : help::cli_program().commands) texts.push_back(help::command_help(c));
    for (const auto& text : texts) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // A last line without a newline ends at the end of the text; start then passes the
            // size and the loop stops.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            // The limit is 79 because some terminals wrap once the last column is filled.
            EXPECT_LE(columns(line), 79u) << line;
            start = end + 1;
        }
    }
}

TEST(CliConventions, CompletionOffersTheTablesCommandsOptionsAndValues) {
    std::string commands;
    // Offers are expected in the table's own order, so reordering the table changes this string
    // along with the completion.
    for (const auto& c : help::cli_program().commands) commands += c.name + " ";
    EXPECT_EQ(completions("vantora-cli ''"), commands + "help --help --version ");
    EXPECT_EQ(completions("vantora-cli help ex"), "export export-all ");
    EXPECT_EQ(completions("vantora-cli chart a b --metric ''"), "lx mx ex ");
    EXPECT_EQ(completions("vantora-cli chart a b --format j"), "jpg ");
    EXPECT_EQ(completions("vantora-cli twosex-export a b --format t"), "tiff ");
    // A seed is a free value, so nothing is offered.
    EXPECT_EQ(completions("vantora-cli bootstrap a --seed ''"), "");
    EXPECT_EQ(completions("vantora-cli twosex-export a b --size ''"), "single 1.5 double ");
    for (const auto& c : help::cli_program().commands) {
        std::string options;
        for (const auto& o : c.options) options += "--" + o.name + " ";
        EXPECT_EQ(completions("vantora-cli " + c.name + " a --"), options) << c.name;
    }
}

TEST(CliConventions, ManualPagesRenderWithoutWarnings) {
    // Without groff the checks below would report misleading failures, so the test stops here.
    ASSERT_FALSE(shell_output("command -v groff").empty())
        << "groff is missing: scripts/setup-deps installs it";
    for (const std::string program : {"vantora-cli", "vantora"}) {
        const std::string page =
            shell_quote(std::string(VANTORA_DOCS_DIR) + "/" + program + ".1.gz");
        // With -z groff prints no page and -ww turns on every warning, so whatever is left in the
        // output is a diagnostic.
        EXPECT_EQ(shell_output("zcat " + page + " | groff -man -Tutf8 -ww -z 2>&1"), "") << program;
        // The -cbou options go to the terminal driver and turn off colour escapes and
        // overstriking, which would otherwise split the words searched for below.
        const std::string text =
            shell_output("zcat " + page + " | groff -man -Tutf8 -P-cbou 2>/dev/null");
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << program;
        EXPECT_NE(text.find("EXAMPLES"), std::string::npos) << program;
        if (program != "vantora-cli") continue;
        for (const auto& c : help::cli_program().commands) {
            // The first 8 characters of the synopsis are enough to recognise the usage, and a line
            // break that groff puts further along does not matter.
            EXPECT_NE(text.find("vantora-cli " + c.name + " " + c.synopsis[0].substr(0, 8)),
                      std::string::npos)
                << c.name;
            // A continued synopsis line shows under its usage, never as a usage of its own.
            if (c.synopsis.size() > 1) {
                EXPECT_EQ(text.find("vantora-cli " + c.name + " " + c.synopsis[1].substr(0, 8)),
                          std::string::npos)
                    << c.name;
            }
        }
    }
}

}  // namespace
