// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/table.h"

namespace test_tables {

using lifetable_core::CellValue;
using lifetable_core::Table;

// A default-constructed cell holds no value; tests use it for a missing entry.
inline const CellValue kEmpty{};
inline CellValue num(double v) {
    return CellValue{v};
}
inline CellValue txt(const char* s) {
    return CellValue{std::string(s)};
}

// The members follow the column order of the sheet, and individuals() copies them by position, so
// both must change together.
struct Ind {
    CellValue treatment, id, sex, immature, adult;
};
struct Egg {
    CellValue treatment, female, day, eggs;
};

// Cells go in unchecked, so a test may put text, an empty cell or an absurd number in any column.
inline Table individuals(const std::vector<Ind>& rows) {
    Table t{lifetable_core::individuals_columns(), {}};
    for (const auto& r : rows) t.rows.push_back({r.treatment, r.id, r.sex, r.immature, r.adult});
    return t;
}
inline Table eggs(const std::vector<Egg>& rows) {
    Table t{lifetable_core::eggs_columns(), {}};
    for (const auto& r : rows) t.rows.push_back({r.treatment, r.female, r.day, r.eggs});
    return t;
}

}  // namespace test_tables
