#pragma once
// Runs vantora-cli as a user would, from a shell, and keeps its status and both outputs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace cli_test {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `args` is passed to the shell as written; quote paths with shell_quote.
inline CliRun run_cli(const std::string& args) {
    static int runs = 0;
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cli_runs";
    fs::create_directories(dir);
    // Test cases run as parallel processes: the process id keeps their files apart.
    const std::string stem = std::to_string(::getpid()) + "_" + std::to_string(++runs);
    const fs::path out_file = dir / (stem + ".out");
    const fs::path err_file = dir / (stem + ".err");
    const std::string command = std::string(VANTORA_CLI) + " " + args + " >" +
                                shell_quote(out_file.string()) + " 2>" +
                                shell_quote(err_file.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out_file), read_file(err_file)};
}

inline std::string example_workbook() {
    return shell_quote(std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx");
}

}  // namespace cli_test
