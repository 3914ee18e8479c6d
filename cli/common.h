#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/args.h"
#include "core/lifetable.h"
#include "core/table.h"
#include "workbook/loader.h"

namespace cli {

struct InputTables {
    lifetable_core::Table df_ind;
    lifetable_core::Table df_eggs;
};

// Loads a workbook as "Open filled workbook..." does; on failure prints "Load error: ..."
// on stderr and returns nothing.
std::optional<InputTables> load_input(const std::string& path);

// The whole load (tables, where their rows came from, the stages sheet), for the two-sex
// commands and the data check; on failure prints "Load error: ..." and returns nothing.
std::optional<workbook::LoadResult> load_workbook_input(const std::string& path);

// The analysis of loaded tables as "Run analysis" makes it; on failure prints
// "Analysis error: ..." on stderr and returns nothing.
std::optional<lifetable_core::Analysis> analyze_input(const InputTables& input);

// --n-boot as the window's iteration field reads it; throws UsageError for other text.
std::int64_t n_boot_option(const std::string& text);

// --seed, absent when not given; throws UsageError for a text that is not a whole number and
// lifetable_core::Error for a negative one.
std::optional<std::uint64_t> seed_option(const Args& args);

// A JSON number, or null for NaN and infinities.
nlohmann::ordered_json json_number(double v);
nlohmann::ordered_json json_numbers(const std::vector<double>& v);

// The document indented by two, any malformed UTF-8 in its texts shown as U+FFFD.
std::string json_text(const nlohmann::ordered_json& doc);

// A text as a terminal may show it: every control character (C0, DEL, C1) and every byte
// that is not part of UTF-8 text as "\xHH", one escape per byte; other text unchanged.
std::string terminal_text(const std::string& text);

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
