#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using cli_test::example_workbook;
using cli_test::read_file;
using cli_test::run_cli;
using namespace std::chrono_literals;

// True once `pid` catches SIGINT, that is once its run is under way and a Ctrl-C cancels it.
bool catches_interrupt(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}

// Processor time `pid` has used so far, in seconds: it has done work, however loaded the machine.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; user and system time are the 12th and 13th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) rest >> field;
    long long user = 0, system = 0;
    rest >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(CmdBootstrap, CtrlCPrintsTheCompletedIterationsAndExits130) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "interrupt";
    fs::create_directories(dir);
    const fs::path out = dir / (std::to_string(::getpid()) + ".out");
    const fs::path err = dir / (std::to_string(::getpid()) + ".err");
    const std::string workbook =
        std::string(VANTORA_SOURCE_DIR) + "/examples/example_lifetable.xlsx";

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{VANTORA_CLI, "bootstrap", workbook,    "--n-boot",
                                   "10000000",  "--seed",    "7",         "--threads",
                                   "2",         "--json",    "--progress"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VANTORA_CLI, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!catches_interrupt(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // Half a second of work: many iterations on this workbook, even under a sanitizer.
    const double start = cpu_seconds(pid);
    while (cpu_seconds(pid) < start + 0.5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(raw), 130);

    const auto doc = nlohmann::json::parse(read_file(out));
    const auto completed = doc["n_completed"].get<std::int64_t>();
    EXPECT_GT(completed, 0);
    EXPECT_LT(completed, 10000000);
    EXPECT_EQ(doc["replicates"]["Control"]["R0"].size(), static_cast<std::size_t>(completed));
    EXPECT_EQ(doc["pairwise"]["R0"][0]["n_boot"].get<std::int64_t>(), completed);
    // Stderr is a file: no bar, only the one line saying where the run stopped.
    EXPECT_EQ(read_file(err),
              "Cancelled: " + std::to_string(completed) + " of 10000000 iterations completed.\n");
}

TEST(CmdBootstrap, NoProgressBarIntoAFile) {
    const auto run =
        run_cli("bootstrap " + example_workbook() + " --n-boot 300 --seed 1 --json --progress");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
