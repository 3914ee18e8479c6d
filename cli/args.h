// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Command-line words of one subcommand: positional words and "--name value" options
// (an option may repeat); flags named in `switches` take no value.
struct Args {
    std::vector<std::string> positional;
    // Of a command that reads input files (parse_file_args): the positional words before the
    // `trailing` ones, in the order given.
    std::vector<std::string> files;
    std::multimap<std::string, std::string> options;

    bool has(const std::string& name) const { return options.count(name) > 0; }
    std::optional<std::string> get(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
};

// Throws UsageError for an unknown option, a missing value or a wrong positional count.
Args parse_args(int argc, char** argv, const std::vector<std::string>& value_options,
                const std::vector<std::string>& switches, std::size_t positional_count);

// For a command taking FILE... and then `trailing` further positional words (an output folder
// or file): at least one file is needed.
Args parse_file_args(int argc, char** argv, const std::vector<std::string>& value_options,
                     const std::vector<std::string>& switches, std::size_t trailing);

struct UsageError {
    std::string message;
};

// Number parsing for option values; throw UsageError on bad text.
long long parse_integer(const std::string& name, const std::string& text);
double parse_double(const std::string& name, const std::string& text);
unsigned parse_threads(const Args& args);

}  // namespace cli
