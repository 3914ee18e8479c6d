// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs vantora-cli as a user would, from a shell, and keeps its status and both outputs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// `args` is passed to the shell as written; quote paths with shell_quote. `before` runs in
// the same shell first (a limit such as "ulimit -v N;").
inline CliRun run_cli(const std::string& args, const std::string& before = "") {
    static int runs = 0;
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "cli_runs";
    fs::create_directories(dir);
    // Test cases run as parallel processes: the process id keeps their files apart.
    const std::string stem = std::to_string(::getpid()) + "_" + std::to_string(++runs);
    const fs::path out_file = dir / (stem + ".out");
    const fs::path err_file = dir / (stem + ".err");
    const std::string command = before + std::string(VANTORA_CLI) + " " + args + " >" +
                                shell_quote(out_file.string()) + " 2>" +
                                shell_quote(err_file.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out_file), read_file(err_file)};
}

// True once `pid` catches SIGINT, that is once its run is under way and a Ctrl-C cancels it.
inline bool catches_interrupt(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}

// Processor seconds `pid` has used so far.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) return 0;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 come before utime and stime (14 and 15).
    for (int i = 3; i <= 13; ++i) fields >> field;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs vantora-cli with `words` and presses Ctrl-C once its run is under way and has worked
// for a while (half a processor second, so that some iterations complete even in a slow
// build on a busy machine). `status` is -1 when it ended by a signal.
inline CliRun run_cli_interrupted(std::vector<std::string> words, int signal = SIGINT) {
    using namespace std::chrono_literals;
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "interrupt";
    fs::create_directories(dir);
    static int runs = 0;
    const std::string stem = std::to_string(::getpid()) + "_" + std::to_string(++runs);
    const fs::path out = dir / (stem + ".out");
    const fs::path err = dir / (stem + ".err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    words.insert(words.begin(), VANTORA_CLI);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VANTORA_CLI, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return {};

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!catches_interrupt(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const double started = cpu_seconds(pid);
    while (cpu_seconds(pid) < started + 0.5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ::kill(pid, signal);
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid) return {};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

inline std::string example_workbook() {
    return shell_quote(std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx");
}

}  // namespace cli_test
