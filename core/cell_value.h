// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core unit is the life-table engine: tables of cells, column standardisation, life
// tables and number texts. It uses only the C++ standard library.
// This header: one spreadsheet cell (empty, number or text) and its text and number forms.
#include <cmath>
#include <string>
#include <variant>

namespace lifetable_core {

// A workbook cell as read: empty, number or text. Missing numbers are quiet NaN.
using CellValue = std::variant<std::monostate, double, std::string>;

inline bool is_empty(const CellValue& v) {
    return std::holds_alternative<std::monostate>(v);
}
inline bool is_number(const CellValue& v) {
    return std::holds_alternative<double>(v);
}
inline bool is_text(const CellValue& v) {
    return std::holds_alternative<std::string>(v);
}

// The number a numeric column holds: the double, or NaN for anything else.
inline double number_or_nan(const CellValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nan("");
}

// Text form of a cell: text as is; a whole number below 2^53 in magnitude as plain digits;
// any other number as its shortest round-trip text; an empty cell as "".
std::string cell_text(const CellValue& v);

// Equality of cell values as the female groups see it: same kind and same value.
bool same_cell(const CellValue& a, const CellValue& b);

}  // namespace lifetable_core
