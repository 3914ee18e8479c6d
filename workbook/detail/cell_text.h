// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the text of a cell is spelled in the parts: hexadecimal digits, the "_xHHHH_" escapes,
// text made well-formed, ISO dates as serial days. Inside the reader only; uses the cell
// rules of cell_parse.h.
#include <optional>
#include <string>
#include <string_view>

#include "core/cell_value.h"

namespace workbook::detail {

// The value of a hexadecimal digit, or -1.
int hex_value(char c);

// Spreadsheet programs write characters that XML cannot carry (carriage returns, control
// characters) as "_xHHHH_" UTF-16 escapes, and a literal "_x" as "_x005F_x".
std::string unescape_text(std::string_view s);

// Text as the rest of the program may rely on it: well-formed UTF-8, since the workbook
// writers, the window and the JSON output all refuse or mangle anything else. An empty text
// is an empty cell.
lifetable_core::CellValue text_cell(std::string text);

// Blanks, tabs and line ends removed from both ends.
std::string_view trimmed_ascii(std::string_view s);

// An ISO 8601 date cell ("2024-03-05", "2024-03-05T10:30:00") as the serial day number the
// workbook's other dates use.
std::optional<double> iso_date_serial(std::string_view s, bool date1904);

}  // namespace workbook::detail
