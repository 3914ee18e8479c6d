// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "actions/help_text.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"

namespace {

// Runs one subcommand and turns its outcome into the process's exit status. A request that
// help::answer_cli_request settles ends there; otherwise argv[1] is looked up in a table of names
// and functions. Bad usage and an unknown name give 2, another standard exception gives 1, and
// main passes the status through CheckedOutput before returning it.
struct Command {
    const char* name;
    int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"analyze", cli::cmd_analyze},
    {"bootstrap", cli::cmd_bootstrap},
    {"export", cli::cmd_export},
    {"export-all", cli::cmd_export_all},
    {"chart", cli::cmd_chart},
    {"template", cli::cmd_template},
    {"twosex", cli::cmd_twosex},
    {"check", cli::cmd_check},
    {"twosex-export", cli::cmd_twosex_export},
    {"convert", cli::cmd_convert},
    {"project", cli::cmd_project},
};

int run_command(int argc, char** argv) {
    if (const auto status = help::answer_cli_request(argc, argv, std::cout, std::cerr))
        return *status;
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        try {
            // The command sees neither the program's name nor its own: for `chart a b`, argc is 4
            // and run gets 2, with argv starting at `a`.
            return c.run(argc - 2, argv + 2);
        } catch (const cli::UsageError& e) {
            // The message can quote the user's own argument, so it goes through terminal_text, as
            // the unknown name does below.
            std::cerr << "vantora-cli " << c.name << ": " << cli::terminal_text(e.message) << "\n"
                      << help::cli_usage();
            return 2;
        } catch (const std::exception& e) {
            // Whatever a command did not turn into its own message still ends in one line.
            cli::print_failure("vantora-cli " + std::string(c.name) + ": ", e,
                               "running " + std::string(c.name));
            return 1;
        }
    }
    std::cerr << "vantora-cli: unknown command '" << cli::terminal_text(argv[1]) << "'\n"
              << help::cli_usage();
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    cli::CheckedOutput output;
    return output.finish(run_command(argc, argv));
}
