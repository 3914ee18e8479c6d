// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one description of both programs' command lines: the help they print, their manual pages
// and their shell completion are all made from these tables, so that they cannot drift apart.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace help {

struct Option {
    std::string name;                  // without the leading "--"
    std::string value;                 // the value's placeholder; empty for a switch
    std::string text;                  // what it does, one sentence or two
    std::vector<std::string> choices;  // the only values it takes, when they are fixed
    // Values completion offers for an option that also takes others (a size as WxH, say).
    std::vector<std::string> suggestions = {};
};

// A command line of the manual's EXAMPLES, with what it does.
struct Example {
    std::string command;
    std::string text;
};

struct Command {
    std::string name;
    std::vector<std::string> synopsis;  // the usage lines after the name (arguments and options)
    std::vector<std::string> operands;  // the positional arguments, e.g. "WORKBOOK", "OUTDIR"
    std::string summary;                // one line
    std::string description;            // paragraphs separated by "\n\n"
    std::vector<Option> options;
};

struct Program {
    std::string name;
    std::string summary;                // one line, for NAME in the manual
    std::vector<std::string> synopsis;  // whole usage lines after the program's name
    std::string description;            // paragraphs separated by "\n\n"
    std::vector<Command> commands;      // empty for a program without commands
    std::vector<Option> options;        // the options of the program itself
    std::string exit_status;            // paragraphs separated by "\n\n"
    std::vector<Example> examples;
};

// The version of the project, as its build declares it.
const std::string& version();
// What --version prints after the program's name and version: copyright and licence.
const std::string& licence_notice();

const Program& cli_program();
const Program& window_program();
const Command* find_command(const std::string& name);

// The usage summary that bad usage prints on stderr.
std::string cli_usage();
// `vantora-cli help` and `vantora-cli help COMMAND`.
std::string cli_help();
std::string command_help(const Command& command);
// `vantora --help`.
std::string window_help();

// Answers the help and version requests of vantora-cli's command line and the call without a
// command. Returns the exit status when it answered, nothing when a command should run.
std::optional<int> answer_cli_request(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same for the window's --help and --version.
std::optional<int> answer_window_request(int argc, char** argv, std::ostream& out);

}  // namespace help
