// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "actions/progress.h"
#include "cli/args.h"
#include "core/lifetable.h"
#include "core/table.h"
#include "stats/compare.h"
#include "workbook/loader.h"

namespace cli {

struct InputTables {
    lifetable_core::Table df_ind;
    lifetable_core::Table df_eggs;
};

// Loads one workbook, or one or more records files in the order given, as the window does; on
// failure prints "Load error: ..." on stderr and returns nothing.
std::optional<InputTables> load_input(const std::vector<std::string>& paths);

// The whole load (tables, where their rows came from, the stages sheet), for the two-sex
// commands and the data check; on failure prints "Load error: ..." and returns nothing.
std::optional<workbook::LoadResult> load_workbook_input(const std::vector<std::string>& paths);

// The analysis of loaded tables as "Run analysis" makes it; on failure prints
// "Analysis error: ..." on stderr and returns nothing.
std::optional<lifetable_core::Analysis> analyze_input(const InputTables& input);

// The value of option `name`, `fallback` when it is absent; throws UsageError
// "--name must be a|b|c, not 'value'" for a value not among `choices`.
std::string one_of(const Args& args, const std::string& name,
                   const std::vector<std::string>& choices, const std::string& fallback);

// --n-boot as the window's iteration field reads it; throws UsageError for other text.
std::int64_t n_boot_option(const std::string& text);

// --seed, absent when not given; throws UsageError for a text that is not a whole number and
// lifetable_core::Error for a negative one.
std::optional<std::uint64_t> seed_option(const Args& args);

// Runs a bootstrap of `n_boot` iterations, `work`, which returns the iterations it completed,
// with Ctrl-C as its cancel and, when `draw_bar`, the progress bar on stderr (on a terminal
// only). After a Ctrl-C it says on stderr how far the run got and returns true. An exception of
// `work` passes through once the bar's line is ended.
bool run_interruptible(bool draw_bar, std::int64_t n_boot,
                       const std::function<std::int64_t(const actions::Progress&)>& work);

// Runs an export, `work`, which writes files, reports them to its progress (files written of
// the total) and returns its message, with the progress bar on stderr and Ctrl-C or SIGTERM as
// its cancel. Prints the message on success, "Export error: ..." on a failure (status 1), or
// after a stop which files are complete (status 130 or 143): a file being written when the
// signal came is removed, every file under its final name is whole. A signal that comes once
// every file is written still ends the command with its status.
int run_export(const std::function<std::string(const actions::Progress&)>& work);

// A JSON number, or null for NaN and infinities.
nlohmann::ordered_json json_number(double v);
nlohmann::ordered_json json_numbers(const std::vector<double>& v);

// Pairwise rows and letter rows as the bootstrap and two-sex JSON print them.
nlohmann::ordered_json pairwise_json(const stats_bootstrap::PairwiseTable& pairs);
nlohmann::ordered_json letters_json(const stats_bootstrap::LetterTable& letters);

// The document indented by two, any malformed UTF-8 in its texts shown as U+FFFD.
std::string json_text(const nlohmann::ordered_json& doc);

// A text as a terminal may show it: every control character (C0, DEL, C1) and every byte
// that is not part of UTF-8 text as "\xHH", one escape per byte; other text unchanged.
std::string terminal_text(const std::string& text);

// "<prefix><message>" on stderr, the message as terminal_text shows it; memory running out
// reads "Out of memory while <doing>.".
void print_failure(const std::string& prefix, const std::exception& e, const std::string& doing);

// A text table with a header row, columns padded to their widest cell; every cell as
// terminal_text shows it.
std::string text_table(const std::vector<std::string>& headers,
                       const std::vector<std::vector<std::string>>& rows);

// Standard output for the life of a command, through a buffer that keeps the system's reason
// when a write fails (the C library's own drops it). finish() flushes it and gives the exit
// status: when the output could not be written (a full disk, a closed pipe), "Write error:
// standard output: <reason>." on stderr and status 1 instead of success; a failure to write
// stderr fails a successful command too.
class CheckedOutput {
  public:
    CheckedOutput();
    ~CheckedOutput();
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;
    int finish(int status);

  private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::streambuf* previous_ = nullptr;
};

}  // namespace cli
