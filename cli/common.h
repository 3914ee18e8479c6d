#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/lifetable.h"
#include "core/table.h"

namespace cli {

struct InputTables {
    lifetable_core::Table df_ind;
    lifetable_core::Table df_eggs;
};

// Loads a workbook as "Open filled workbook..." does; on failure prints "Load error: ..."
// on stderr and returns nothing.
std::optional<InputTables> load_input(const std::string& path);

// The analysis of loaded tables as "Run analysis" makes it; on failure prints
// "Analysis error: ..." on stderr and returns nothing.
std::optional<lifetable_core::Analysis> analyze_input(const InputTables& input);

// A JSON number, or null for NaN and infinities.
nlohmann::ordered_json json_number(double v);
nlohmann::ordered_json json_numbers(const std::vector<double>& v);

// The document indented by two, any malformed UTF-8 in its texts shown as U+FFFD.
std::string json_text(const nlohmann::ordered_json& doc);

// A text table with a header row, columns padded to their widest cell.
std::string text_table(const std::vector<std::string>& headers,
                       const std::vector<std::vector<std::string>>& rows);

}  // namespace cli
